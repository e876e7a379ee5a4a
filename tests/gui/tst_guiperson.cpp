/*
 * Tests GuiPerson's prompts (tell, ask, askValue and signInAgain) against the dialogs they really
 * open. Each test starts a coroutine task, finds the dialog among the visible top-level widgets,
 * and checks its title, text, icon and buttons. It then clicks a button or presses a key and waits
 * on the task for the answer. The task is checked to be still pending while its dialog is open, so
 * the prompts do not block. A shown window is passed in so dialogs get it as parent, and the last
 * test checks that a hidden window yields a parentless dialog.
 */
#include "gui/AddValueDialog.h"
#include "gui/GuiPerson.h"

#include <QApplication>
#include <QCoroTask>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace {

// Returns the first visible top-level widget of type T, or null when none is shown; hidden widgets
// are skipped, so a dialog closed earlier no longer counts.
template <typename T> T* openDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

} // namespace

class GuiPersonTest : public QObject
{
    Q_OBJECT

private slots:
    void tell_data();
    void tell();
    void ask_data();
    void ask();
    void askValue_data();
    void askValue();
    void signInAgain_data();
    void signInAgain();
    void dialogsStandAloneWhileWindowIsHidden();
};

// Runs tell once with the information icon and once with the error icon.
void GuiPersonTest::tell_data()
{
    QTest::addColumn<bool>("error");
    QTest::newRow("information") << false;
    QTest::newRow("error") << true;
}

void GuiPersonTest::tell()
{
    QFETCH(bool, error);
    QWidget window;
    // The window is shown so GuiPerson parents its box to it; the hidden-window test covers the
    // other case.
    window.show();
    GuiPerson person(&window);
    auto task = person.tell("Quorvex Error!", "Error #002: Data Files Missing",
                            error ? Person::Icon::Error : Person::Icon::Information);
    // tell has already opened the box when it returns its task, so it can be looked up at once.
    QMessageBox* box = openDialog<QMessageBox>();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Quorvex Error!"));
    QCOMPARE(box->text(), QStringLiteral("Error #002: Data Files Missing"));
    QCOMPARE(box->icon(), error ? QMessageBox::Critical : QMessageBox::Information);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->parentWidget(), &window);
    QVERIFY(!task.isReady()); // waits for the person
    box->button(QMessageBox::Ok)->click();
    QCoro::waitFor(std::move(task));
    // QTRY_VERIFY polls while processing events, since the box may vanish only after the event
    // loop has run.
    QTRY_VERIFY(!openDialog<QMessageBox>());
}

void GuiPersonTest::signInAgain_data()
{
    QTest::addColumn<bool>("withSignIn"); // the window gave the button something to start
    QTest::addColumn<bool>("press");      // "Sign in..." rather than "Close"
    QTest::newRow("sign in") << true << true;
    QTest::newRow("closed") << true << false;
    // Without a sign-in action the box offers Close alone, so press must stay false here: signIn
    // is null.
    QTest::newRow("nothing to start: no button") << false << false;
}

void GuiPersonTest::signInAgain()
{
    QFETCH(bool, withSignIn);
    QFETCH(bool, press);
    QWidget window;
    window.show();
    GuiPerson person(&window);
    int started = 0;
    if (withSignIn)
        person.setSignIn([&started] { ++started; });
    auto task = person.signInAgain("Quorvex", "The mail provider no longer accepts it.");
    QMessageBox* box = openDialog<QMessageBox>();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("The mail provider no longer accepts it."));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    auto* signIn = box->findChild<QPushButton*>(QStringLiteral("SignInButton"));
    QCOMPARE(signIn != nullptr, withSignIn);
    // Close plus Sign in... when an action is set, Close alone otherwise.
    QCOMPARE(box->buttons().size(), withSignIn ? 2 : 1);
    if (signIn) {
        QCOMPARE(signIn->text(), QStringLiteral("Sign in..."));
        QCOMPARE(box->defaultButton(), signIn);
    }
    QVERIFY(!task.isReady());
    QCOMPARE(started, 0); // nothing starts before the person chose
    if (press)
        signIn->click();
    else
        box->button(QMessageBox::Close)->click();
    QCoro::waitFor(std::move(task));
    // Checked after the task finished: the action ran once for Sign in... and never for Close.
    QCOMPARE(started, press ? 1 : 0);
    QTRY_VERIFY(!openDialog<QMessageBox>());
}

void GuiPersonTest::ask_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << "yes" << true;
    QTest::newRow("no") << "no" << false;
    // Escape is answered as no, the same as the No button.
    QTest::newRow("escape") << "escape" << false;
}

void GuiPersonTest::ask()
{
    QFETCH(QString, press);
    QFETCH(bool, answer);
    QWidget window;
    window.show();
    GuiPerson person(&window);
    auto task = person.ask("Quorvex", "Are you sure you want to exit Quorvex?");
    QMessageBox* box = openDialog<QMessageBox>();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Are you sure you want to exit Quorvex?"));
    QCOMPARE(box->icon(), QMessageBox::Information);
    QVERIFY(box->button(QMessageBox::Yes));
    QVERIFY(box->button(QMessageBox::No));
    if (press == "yes")
        box->button(QMessageBox::Yes)->click();
    else if (press == "no")
        box->button(QMessageBox::No)->click();
    else
        QTest::keyClick(box, Qt::Key_Escape);
    // The task's result is the person's answer.
    QCOMPARE(QCoro::waitFor(std::move(task)), answer);
}

void GuiPersonTest::askValue_data()
{
    QTest::addColumn<bool>("masked");
    QTest::addColumn<bool>("add");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("added") << false << true << QByteArray("friend@example.com");
    QTest::newRow("masked password") << true << true << QByteArray("friend@example.com");
    // Cancel yields an empty byte array even though text was typed.
    QTest::newRow("cancelled") << false << false << QByteArray();
}

void GuiPersonTest::askValue()
{
    QFETCH(bool, masked);
    QFETCH(bool, add);
    QFETCH(QByteArray, value);
    QWidget window;
    window.show();
    GuiPerson person(&window);
    auto task = person.askValue("Add Address To Accept:", masked);
    auto* dialog = openDialog<AddValueDialog>();
    QVERIFY(dialog);
    auto* edit = dialog->findChild<QLineEdit*>("AddText");
    // A masked prompt turns the field into a password field that hides what is typed.
    QCOMPARE(edit->echoMode(), masked ? QLineEdit::Password : QLineEdit::Normal);
    // The password is entered, not added to a list.
    QCOMPARE(dialog->findChild<QPushButton*>("AddButton")->text(),
             masked ? QStringLiteral("&OK") : QStringLiteral("&Add"));
    edit->setText("friend@example.com");
    // The Add or OK button returns the typed text; the cancel button discards it.
    dialog->findChild<QPushButton*>(add ? "AddButton" : "CancelAdd")->click();
    QCOMPARE(QCoro::waitFor(std::move(task)), value);
}

void GuiPersonTest::dialogsStandAloneWhileWindowIsHidden()
{
    QWidget window; // never shown: the program waits in the notification area
    GuiPerson person(&window);
    auto task = person.tell("Quorvex", "hello");
    QMessageBox* box = openDialog<QMessageBox>();
    QVERIFY(box);
    // With the window hidden the box has no parent, so it shows on its own instead of attaching to
    // an invisible window.
    QCOMPARE(box->parentWidget(), nullptr);
    box->button(QMessageBox::Ok)->click();
    QCoro::waitFor(std::move(task));
}

// Creates the QApplication that widgets need and runs every private slot.
QTEST_MAIN(GuiPersonTest)
#include "tst_guiperson.moc"
