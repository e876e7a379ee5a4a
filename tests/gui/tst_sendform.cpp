/*
 * Checks the reply-composing form: its widgets and tab order, that the recipient is shown as plain
 * text, how each way of closing it decides whether a subject and text come back, and how typed
 * text becomes the bytes to send. Most cases build a form directly and read composed() afterwards.
 * The closing case opens a form through SendForm::compose on an owner widget, finds it among the
 * top-level widgets with openForm, ends it in one of five ways, and waits for the continuation to
 * fill result. Each _data slot supplies rows to the slot with the same stem.
 */
#include "gui/SendForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// Lets std::optional of the composed result travel through QTest data columns and QFETCH in the
// closing rows.
Q_DECLARE_METATYPE(std::optional<Person::Composed>)

namespace {

// The ways the closing test ends the form. Rows store them as int, and closing casts back with
// Close(how). By the rows, the first two return a result and the last three return an empty
// optional.
enum class Close
{
    SendButton,
    EnterInSubject,
    Escape,
    CloseBox,
    OwnerDestroyed
};

// Finds the form that compose opened, since the test holds no pointer to it. It looks first for a
// visible SendForm among the top-level widgets, then for a visible one nested inside any top-level
// widget. It returns nullptr when none is visible, which closing uses to confirm the window is
// gone.
SendForm* openForm()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<SendForm*>(w); form && form->isVisible())
            return form;
    for (QWidget* w : QApplication::topLevelWidgets())
        for (auto* form : w->findChildren<SendForm*>())
            if (form->isVisible())
                return form;
    return nullptr;
}

} // namespace

class SendFormTest : public QObject
{
    Q_OBJECT

private slots:
    void controls();
    void recipientShownLiterally_data();
    void recipientShownLiterally();
    void closing_data();
    void closing();
    void enterInTextStartsNewLine();
    void textForSending_data();
    void textForSending();
};

void SendFormTest::controls()
{
    // The form is not shown yet, so these checks read only what construction set up.
    SendForm form("Ann <ann@example.org>");
    // The object names checked here and below are the handles every other test passes to
    // findChild, so renaming a widget breaks them.
    QCOMPARE(form.objectName(), QStringLiteral("TSendForm"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvex"));
    QCOMPARE(form.findChild<QLabel*>("Label1")->text(),
             QStringLiteral("Compose your personalized response"));
    QCOMPARE(form.findChild<QLabel*>("SubjectLabel")->text(), QStringLiteral("Subject:"));
    auto* subject = form.findChild<QLineEdit*>("Subject");
    auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
    auto* send = form.findChild<QPushButton*>("MessageSend");
    // All three are checked before any is dereferenced, so a missing child fails the test instead
    // of crashing it.
    QVERIFY(subject && memo && send);
    QVERIFY(subject->text().isEmpty());
    QVERIFY(memo->toPlainText().isEmpty());
    QCOMPARE(send->text(), QStringLiteral("Send"));
    // The EnterInSubject row expects Return in the single-line subject to send, which needs a
    // default button.
    QVERIFY(send->isDefault());
    QVERIFY(!form.composed());

    // Writing starts in the text area; Tab leads to "Send", then to the subject.
    form.show();
    // Focus checks need a truly active window, so the test waits for activation before reading
    // focusWidget.
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Initial focus is the memo, even though the Tab chain reaches the subject only after Send.
    QCOMPARE(QApplication::focusWidget(), memo);
    QTest::keyClick(memo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), send);
    QTest::keyClick(send, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), subject);
}

void SendFormTest::recipientShownLiterally_data()
{
    QTest::addColumn<QByteArray>("recipient");
    QTest::addColumn<QString>("shown");
    // Each row gives the raw recipient bytes and the exact label text, which always starts with
    // "To: ".
    QTest::newRow("name and brackets") << QByteArray("Ann Lee <ann@example.org>")
                                       << QStringLiteral("To: Ann Lee <ann@example.org>");
    QTest::newRow("bare address") << QByteArray("bob@example.org")
                                  << QStringLiteral("To: bob@example.org");
    // Tags must appear literally, and the PlainText check in the test keeps a recipient from
    // styling the label.
    QTest::newRow("markup stays text") << QByteArray("<b>Eve</b> <eve@example.org>")
                                       << QStringLiteral("To: <b>Eve</b> <eve@example.org>");
    // The row's bytes must be read as UTF-8 to give the expected label text.
    QTest::newRow("utf-8 name") << QByteArray("J\xc3\xbcrgen <j@example.de>")
                                << QStringLiteral("To: J\u00fcrgen <j@example.de>");
    // An empty recipient still yields the prefix, with nothing after it.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("To: ");
}

void SendFormTest::recipientShownLiterally()
{
    QFETCH(QByteArray, recipient);
    QFETCH(QString, shown);
    SendForm form(recipient);
    auto* label = form.findChild<QLabel*>("SendLabel");
    QCOMPARE(label->text(), shown);
    // A matching text alone would also pass if the label rendered rich text, so the format is
    // checked as well.
    QCOMPARE(label->textFormat(), Qt::PlainText);
}

void SendFormTest::closing_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<Person::Composed>>("expected");
    using C = Person::Composed;
    // Builds an expected result. C is initialised in field order, subject then text, matching what
    // closing compares.
    const auto sent = [](QByteArray s, QByteArray t) {
        return std::optional<Person::Composed>(C{std::move(s), std::move(t)});
    };
    // A typed newline becomes CRLF in the stored text, while the subject is kept as typed.
    QTest::newRow("send button") << int(Close::SendButton) << "Hello"
                                 << "Line one\nLine two" << sent("Hello", "Line one\r\nLine two");
    QTest::newRow("enter in subject sends") << int(Close::EnterInSubject) << "Re: you"
                                            << "Hi" << sent("Re: you", "Hi");
    // Sending with both fields empty still gives a value, which differs from an empty optional.
    QTest::newRow("send with both empty") << int(Close::SendButton) << ""
                                          << "" << sent("", "");
    // Each of the two breaks is converted, and no break is added after the last line.
    QTest::newRow("three lines, none after the last") << int(Close::SendButton) << "s"
                                                      << "a\nb\nc" << sent("s", "a\r\nb\r\nc");
    QTest::newRow("non-ascii as utf-8")
        << int(Close::SendButton) << QStringLiteral("Gr\u00fc\u00dfe \u2603")
        << QStringLiteral("Sch\u00f6n, dich zu h\u00f6ren\n\u65e5\u672c")
        << sent("Gr\xc3\xbc\xc3\x9f"
                "e \xe2\x98\x83",
                "Sch\xc3\xb6n, dich zu h\xc3\xb6ren\r\n\xe6\x97\xa5\xe6\x9c\xac");
    // Escape discards everything typed: the expected value is empty even though both fields were
    // filled.
    QTest::newRow("escape stores nothing") << int(Close::Escape) << "typed"
                                           << "typed" << std::optional<Person::Composed>();
    QTest::newRow("close box stores nothing") << int(Close::CloseBox) << "typed"
                                              << "typed" << std::optional<Person::Composed>();
    // Destroying the owner must still run the continuation, with no result.
    QTest::newRow("owner gone stores nothing") << int(Close::OwnerDestroyed) << "x"
                                               << "y" << std::optional<Person::Composed>();
}

void SendFormTest::closing()
{
    QFETCH(int, how);
    QFETCH(QString, subject);
    QFETCH(QString, text);
    QFETCH(std::optional<Person::Composed>, expected);

    // The owner is held on the heap so the OwnerDestroyed row can delete it in the middle of the
    // test.
    auto owner = std::make_unique<QWidget>();
    owner->show();
    bool done = false;
    std::optional<Person::Composed> result;
    // The lambda captures done and result by reference and sets done only after storing the
    // result. The test expects it to run once the form ends.
    auto task = SendForm::compose(owner.get(), "Ann <ann@example.org>")
                    .then([&](std::optional<Person::Composed> c) {
                        result = std::move(c);
                        done = true;
                    });

    // The test expects compose to have shown the form before it returns.
    SendForm* form = openForm();
    QVERIFY(form);
    // The form is parented to owner, which is how deleting the owner in the last row also removes
    // the form.
    QCOMPARE(form->parentWidget(), owner.get());
    QVERIFY(form->isModal());
    QCOMPARE(form->focusWidget(), form->findChild<QPlainTextEdit*>("Memo1"));
    auto* subjectEdit = form->findChild<QLineEdit*>("Subject");
    // The fields are filled directly rather than typed, so only the way of closing differs between
    // rows.
    subjectEdit->setText(subject);
    form->findChild<QPlainTextEdit*>("Memo1")->setPlainText(text);

    switch (Close(how)) {
    case Close::SendButton:
        QTest::mouseClick(form->findChild<QPushButton*>("MessageSend"), Qt::LeftButton);
        break;
    case Close::EnterInSubject:
        // Focus leaves the memo first, because Return there adds a line instead of sending.
        subjectEdit->setFocus();
        QTest::keyClick(subjectEdit, Qt::Key_Return);
        break;
    case Close::Escape:
        QTest::keyClick(form, Qt::Key_Escape);
        break;
    case Close::CloseBox:
        // close() plays the part of the window's close box.
        form->close();
        break;
    case Close::OwnerDestroyed:
        owner.reset();
        break;
    }
    // Spins the event loop until the continuation has run, since the answer can arrive after the
    // closing action.
    QTRY_VERIFY(done);
    // Presence is compared first, so the member comparisons below run only when both sides hold a
    // value.
    QCOMPARE(result.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(result->subject, expected->subject);
        QCOMPARE(result->text, expected->text);
    }
    // The window is gone once the click has its answer: none is reused.
    QTRY_COMPARE(openForm(), nullptr);
}

void SendFormTest::enterInTextStartsNewLine()
{
    SendForm form("bob@example.org");
    form.show();
    auto* memo = form.findChild<QPlainTextEdit*>("Memo1");
    memo->setFocus();
    QTest::keyClicks(memo, "one");
    // Return inside the memo inserts a break and leaves the form open and empty of any result.
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "two");
    QVERIFY(form.isVisible());
    QVERIFY(!form.composed());
    QTest::mouseClick(form.findChild<QPushButton*>("MessageSend"), Qt::LeftButton);
    // Send hides the form and fills composed(). The memo's break is stored as CRLF.
    QVERIFY(!form.isVisible());
    QVERIFY(form.composed());
    QCOMPARE(form.composed()->text, QByteArray("one\r\ntwo"));
}

void SendFormTest::textForSending_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QByteArray>("stored");
    // The static conversion is tested apart from any widget: each row maps memo text to the stored
    // bytes.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("one line") << QStringLiteral("x") << QByteArray("x");
    // A trailing newline is kept and converted, not trimmed, so the result ends in CRLF.
    QTest::newRow("trailing break kept as typed") << QStringLiteral("x\n") << QByteArray("x\r\n");
    // Each of several consecutive breaks becomes its own CRLF, so blank lines are not collapsed.
    QTest::newRow("empty lines kept") << QStringLiteral("a\n\n\nb") << QByteArray("a\r\n\r\n\r\nb");
    // A lone CR also counts as a break, and an existing CRLF is not doubled: "a\rb\r\nc" gives
    // "a\r\nb\r\nc".
    QTest::newRow("stray cr") << QStringLiteral("a\rb\r\nc") << QByteArray("a\r\nb\r\nc");
}

void SendFormTest::textForSending()
{
    QFETCH(QString, memo);
    QFETCH(QByteArray, stored);
    QCOMPARE(SendForm::textForSending(memo), stored);
}

QTEST_MAIN(SendFormTest)
#include "tst_sendform.moc"
