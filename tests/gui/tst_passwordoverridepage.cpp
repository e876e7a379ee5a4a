/*
 * Exercises the password override page against a real password list and a scripted person who
 * answers its prompts. Each test builds a fresh Fixture, which wires the page to both and finds
 * the controls by object name. The test then drives the page with clicks, keys or direct
 * selection, and checks the list's entries, the view's rows and which buttons are enabled. Adding
 * runs from a click to a person prompt and then into the list, so answers must be queued on the
 * person before the click that asks for them.
 */
#include "ScriptedPerson.h"
#include "core/lists/PasswordList.h"
#include "gui/PasswordOverridePage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

using Entries = QList<QByteArray>;

namespace {

struct Fixture
{
    PasswordList passwords;
    ScriptedPerson person;
    // Declared after passwords and person, so both exist before the page is built from them and
    // are destroyed only after it.
    PasswordOverridePage page{passwords, person};

    // Every test depends on the page keeping these object names; controlsAsNamed checks them
    // together with their captions.
    QListView* list() { return page.findChild<QListView*>("PasswordsList"); }
    QPushButton* add() { return page.findChild<QPushButton*>("PasswordAdd"); }
    QPushButton* remove() { return page.findChild<QPushButton*>("PasswordRemove"); }
    QCheckBox* disable() { return page.findChild<QCheckBox*>("DisablePasswordOverride"); }
    // Adds each given row to the view's selection without clearing what is already selected; the
    // indexes come from the list itself, which is the view's model.
    void select(const QList<int>& rows)
    {
        for (int row : rows)
            list()->selectionModel()->select(passwords.index(row), QItemSelectionModel::Select);
    }
};

} // namespace

class PasswordOverridePageTest : public QObject
{
    Q_OBJECT

private slots:
    void controlsAsNamed();
    void explanationLines();
    void addSorted_data();
    void addSorted();
    void removeFollowsSelection();
    void enterPressesAddUnlessAnotherButtonHasFocus();
    void disableOverrideBound();
};

void PasswordOverridePageTest::controlsAsNamed()
{
    Fixture f;
    QCOMPARE(f.page.objectName(), QString("PasswordOverrideTab"));
    QVERIFY(f.list());
    QCOMPARE(f.list()->model(), &f.passwords);
    // Extended selection lets several passwords be removed with one click, which
    // removeFollowsSelection relies on.
    QCOMPARE(f.list()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(f.add()->text(), QString("&Add..."));
    // As the default button, Add is what Return triggers while no other button has focus.
    QVERIFY(f.add()->isDefault());
    QCOMPARE(f.remove()->text(), QString("&Remove"));
    QVERIFY(!f.remove()->isEnabled());
    QCOMPARE(f.disable()->text(), QString("&Disable Password Override"));
    QVERIFY(!f.disable()->isChecked());
    // The list sits directly inside a titled group box, so its parent widget carries the heading.
    auto* box = qobject_cast<QGroupBox*>(f.list()->parentWidget());
    QVERIFY(box);
    QCOMPARE(box->title(), QString("Always accept messages containing the following passwords:"));
}

void PasswordOverridePageTest::explanationLines()
{
    Fixture f;
    QStringList shown;
    // Collects every QLabel on the page in the order findChildren returns them, so the lines must
    // be separate labels in this order with no other labels present.
    for (const QLabel* label : f.page.findChildren<QLabel*>())
        shown << label->text();
    const QStringList expected{
        "Password Override has many uses.  If you have a friend who is constantly",
        "changing e-mail addresses, you can give him/her a password to use to avoid",
        "Acceptance Request notices.  If you actuallly enjoy receiving unsolicited mail",
        "on a certain topic, add that topic as a password.  If you have a friend you hope",
        "to receive e-mail from (but don't know their e-mail address) you can add their",
        "name as a password.  You should give a different password to each person.",
        "This way, if someone gives out their password to an un-trusted source, you ",
        "can remove that password, and your other passwords are not affected."};
    QCOMPARE(shown, expected);
}

void PasswordOverridePageTest::addSorted_data()
{
    QTest::addColumn<Entries>("answers"); // one "&Add..." click per answer
    QTest::addColumn<Entries>("shown");
    // Sorting ignores case: byte order would put Mango first because uppercase letters sort before
    // lowercase, but apple, Mango, zebra is expected.
    QTest::newRow("zebra, Mango, apple")
        << Entries{"zebra", "Mango", "apple"} << Entries{"apple", "Mango", "zebra"};
    // An empty answer still costs a click and a prompt but leaves the list unchanged; kiwi and fig
    // are then sorted.
    QTest::newRow("empty or cancelled adds nothing")
        << Entries{"kiwi", "", "fig"} << Entries{"fig", "kiwi"};
    // The same text added twice gives two rows; nothing is de-duplicated.
    QTest::newRow("duplicate kept") << Entries{"same", "same"} << Entries{"same", "same"};
    // Leading and trailing spaces are kept; the answer is stored as typed.
    QTest::newRow("typed as is") << Entries{" Top Secret "} << Entries{" Top Secret "};
}

void PasswordOverridePageTest::addSorted()
{
    QFETCH(Entries, answers);
    QFETCH(Entries, shown);
    Fixture f;
    for (const QByteArray& answer : answers) {
        // Queued before the click because the prompt is answered during the click from this queue.
        f.person.values.enqueue(answer);
        QTest::mouseClick(f.add(), Qt::LeftButton);
    }
    // One prompt per click, including clicks whose answer was empty.
    QCOMPARE(f.person.prompts, QStringList(answers.size(), "Add Password:"));
    QCOMPARE(f.passwords.entries(), shown);
    QStringList rows;
    // Reads what the view displays through its model, which must be the UTF-8 decoding of each
    // stored entry.
    for (int i = 0; i < f.list()->model()->rowCount(); ++i)
        rows << f.list()->model()->index(i, 0).data().toString();
    QStringList expected;
    for (const QByteArray& p : shown)
        expected << QString::fromUtf8(p);
    QCOMPARE(rows, expected);
}

void PasswordOverridePageTest::removeFollowsSelection()
{
    Fixture f;
    // insertSorted keeps the list ordered, so inserting d, c, b, a gives rows a, b, c, d.
    for (const QByteArray& p : Entries{"d", "c", "b", "a"})
        f.passwords.insertSorted(p);
    QVERIFY(!f.remove()->isEnabled());
    f.select({1});
    QVERIFY(f.remove()->isEnabled());
    f.list()->selectionModel()->clear();
    QVERIFY(!f.remove()->isEnabled());
    // Rows 0 and 2 are a and c, so removing them leaves b and d.
    f.select({0, 2});
    QVERIFY(f.remove()->isEnabled());
    QTest::mouseClick(f.remove(), Qt::LeftButton);
    QCOMPARE(f.passwords.entries(), (Entries{"b", "d"}));
    // Nothing is selected any more, so "&Remove" has nothing to do.
    QVERIFY(!f.remove()->isEnabled());
}

void PasswordOverridePageTest::enterPressesAddUnlessAnotherButtonHasFocus()
{
    Fixture f;
    f.passwords.insertSorted("x");
    // Shown and exposed so that focus and key presses reach its widgets.
    f.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    f.list()->setFocus();
    f.person.values.enqueue("fromEnter");
    // Return in the list goes to the default Add button, which prompts once and inserts fromEnter
    // ahead of x in sorted order.
    QTest::keyClick(f.list(), Qt::Key_Return);
    QCOMPARE(f.person.prompts.size(), 1);
    QCOMPARE(f.passwords.entries(), (Entries{"fromEnter", "x"}));

    // Row 1 is now x. With Remove focused, Return presses Remove rather than the default button,
    // so no second prompt appears and only x goes.
    f.select({1});
    f.remove()->setFocus();
    QTest::keyClick(f.remove(), Qt::Key_Return);
    QCOMPARE(f.person.prompts.size(), 1);
    QCOMPARE(f.passwords.entries(), Entries{"fromEnter"});
}

void PasswordOverridePageTest::disableOverrideBound()
{
    Fixture f;
    // The checkbox and the list's flag are bound both ways: a click sets the flag, and clearing
    // the flag directly unchecks the box.
    QTest::mouseClick(f.disable(), Qt::LeftButton);
    QVERIFY(f.passwords.disableOverride());
    f.passwords.setDisableOverride(false);
    QVERIFY(!f.disable()->isChecked());
}

QTEST_MAIN(PasswordOverridePageTest)
#include "tst_passwordoverridepage.moc"
