/*
 * Checks AutoResponsesPage, which shows the five reply texts of a ReplyTexts model in tabs and
 * keeps the editors and the model in step both ways. Typing in an editor writes to the model at
 * once, and setText or load on the model updates the editor. The model keeps CRLF line ends while
 * the editors show LF, and a text is re-encoded as UTF-8 only when its own editor changes it. The
 * offense tab also holds a check box bound to repeatOffendersNoMessage. Every test builds its own
 * model and page.
 */
#include "TempDataRoot.h"
#include "core/config/SettingsStore.h"
#include "gui/AutoResponsesPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

using Reply = ReplyTexts::Reply;

class AutoResponsesPageTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the tab index, the page and editor object names, the tab caption and the
    // label texts in the order findChildren returns them. Every page except offense ends with the
    // same note about the default technique.
    void pagesAsNamed_data();
    void pagesAsNamed();
    void offenseSwitch();
    void loadedTextsShown();
    void typingReachesTheModelAtOnce_data();
    void typingReachesTheModelAtOnce();
    void untouchedTextKeepsItsBytes();
    void modelChangeShowsInEditor();
};

void AutoResponsesPageTest::pagesAsNamed_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QStringList>("lines");
    // This shared note is the last label of four of the five pages.
    const QString note = "This message is only used if the default \"Technique\" is selected";
    QTest::newRow("unknown")
        << 0 << "ResponsesUnknownPage"
        << "Unknown Sender"
        << "ResponsesUnknownText"
        << QStringList{
               "This message is sent to any sender who is neither in your \"Accept\" lists nor",
               "your \"Refuse\" lists.  Instructions for sending an acceptance request will be ",
               "automatically appended to the message.  You should keep this message",
               "polite and aplogize for the inconvenience.  If this message is undeliverable,",
               "(bulk e-mailers often use phony addresses) the \"Returned Mail\" message",
               "will automatically be deleted (does not affect other \"Returned Mail\")",
               note};
    QTest::newRow("acceptance")
        << 1 << "ResponsesAcceptancePage"
        << "Acceptance"
        << "ResponsesAcceptanceText"
        << QStringList{"This message is sent to any sender who has sent you an acceptance request",
                       "which you have chosen to accept via form letter.", note};
    QTest::newRow("refusal")
        << 2 << "ResponsesRefusalPage"
        << "Refusal"
        << "ResponsesRefusalText"
        << QStringList{"This message is sent to any sender who has sent you an acceptance request",
                       "which you have chosen to refuse via form letter.", note};
    // The offense page has no trailing note; its last line points at the check box tested in
    // offenseSwitch.
    QTest::newRow("offense")
        << 3 << "ResponsesRepeatOffensePage"
        << "Offense"
        << "ResponsesRepeatOffenseText"
        << QStringList{
               "This message is sent whenever you receive mail from someone already in",
               "your \"Refuse\" lists.  Since their message will automatically be deleted, you",
               "must use the \"Log\" tab to identify repeat offenders.  Check the box below",
               "to disable this feature."};
    QTest::newRow("pending")
        << 4 << "ResponsesPendingPage"
        << "Pending"
        << "ResponsesPendingText"
        << QStringList{"This message is sent when you receive a message from someone who is",
                       "already in your list of pending acceptance requests.", note};
}

void AutoResponsesPageTest::pagesAsNamed()
{
    QFETCH(int, tab);
    QFETCH(QString, page);
    QFETCH(QString, caption);
    QFETCH(QString, editor);
    QFETCH(QStringList, lines);
    ReplyTexts texts;
    AutoResponsesPage p(texts);
    QCOMPARE(p.objectName(), QString("AutoResponsesTab"));
    auto* control = p.findChild<QTabWidget*>("ResponsesPageControl");
    QVERIFY(control);
    // There must be exactly five tabs, in the order unknown, acceptance, refusal, offense,
    // pending; the tab index in each row depends on that order.
    QCOMPARE(control->count(), 5);
    QCOMPARE(control->widget(tab)->objectName(), page);
    QCOMPARE(control->tabText(tab), caption);
    auto* edit = control->widget(tab)->findChild<QPlainTextEdit*>(editor);
    QVERIFY(edit);
    QCOMPARE(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QStringList shown;
    // Labels are gathered from the whole page subtree, so one more label anywhere on the page
    // would break the comparison.
    for (const QLabel* label : control->widget(tab)->findChildren<QLabel*>())
        shown << label->text();
    QCOMPARE(shown, lines);
}

void AutoResponsesPageTest::offenseSwitch()
{
    ReplyTexts texts;
    AutoResponsesPage p(texts);
    auto* box = p.findChild<QCheckBox*>("RepeatOffendersNoMessage");
    QVERIFY(box);
    QCOMPARE(box->parentWidget()->objectName(), QString("ResponsesRepeatOffensePage"));
    QCOMPARE(box->text(), QString("&Do not automatically send messages to offenders"));
    // The box starts clear for a fresh model. Clicking it writes straight to the model, and a
    // later model change moves the box back, so the binding works both ways.
    QVERIFY(!box->isChecked());
    box->click();
    QVERIFY(texts.repeatOffendersNoMessage());
    texts.setRepeatOffendersNoMessage(false);
    QVERIFY(!box->isChecked());
}

void AutoResponsesPageTest::loadedTextsShown()
{
    TempDataRoot root;
    // unknown.txt has bare LF line ends, while pending.txt has CRLF and non-ASCII letters; both
    // must reach the editors with LF.
    root.write("unknown.txt", "Hello,\nplease reply.");
    root.write("pending.txt", QString::fromUtf8("Grüße\r\n").toUtf8());
    SettingsStore settings(root.settingsFile());
    ReplyTexts texts;
    // The page is built before load(), so the editors can get the loaded texts only through the
    // model's change notifications.
    AutoResponsesPage p(texts);
    QVERIFY(texts.load(root.root(), settings).ok());
    QCOMPARE(p.findChild<QPlainTextEdit*>("ResponsesUnknownText")->toPlainText(),
             QString("Hello,\nplease reply."));
    // A trailing CRLF shows as a single LF.
    QCOMPARE(p.findChild<QPlainTextEdit*>("ResponsesPendingText")->toPlainText(),
             QString::fromUtf8("Grüße\n"));
    // Showing them changed nothing.
    QCOMPARE(texts.text(Reply::Unknown), QByteArray("Hello,\r\nplease reply."));
}

// Each row gives the model text before typing and the bytes expected after ' there' is typed at
// its end. A CRLF already in the text stays as it is, and an empty model text just takes the typed
// characters.
void AutoResponsesPageTest::typingReachesTheModelAtOnce_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("reply");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("unknown, typed at the end") << "ResponsesUnknownText" << int(Reply::Unknown)
                                               << QByteArray("Hi") << QByteArray("Hi there");
    QTest::newRow("refusal, new line")
        << "ResponsesRefusalText" << int(Reply::Refusal) << QByteArray("No.\r\nBye")
        << QByteArray("No.\r\nBye there");
    QTest::newRow("pending, empty before")
        << "ResponsesPendingText" << int(Reply::Pending) << QByteArray() << QByteArray(" there");
}

void AutoResponsesPageTest::typingReachesTheModelAtOnce()
{
    QFETCH(QString, editor);
    QFETCH(int, reply);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    ReplyTexts texts;
    texts.setText(Reply(reply), before);
    AutoResponsesPage p(texts);
    // The page is shown and exposed so that the key clicks reach a visible editor.
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    auto* edit = p.findChild<QPlainTextEdit*>(editor);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, " there");
    QCOMPARE(texts.text(Reply(reply)), after);
    // Return typed in the editor must reach the model as CRLF, matching the line ends the model
    // keeps.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "x");
    QCOMPARE(texts.text(Reply(reply)), after + "\r\nx");
}

void AutoResponsesPageTest::untouchedTextKeepsItsBytes()
{
    // Editing one text re-encodes only that one; the others keep bytes that are no UTF-8.
    ReplyTexts texts;
    // Both texts hold bytes that are not valid UTF-8. Acceptance is never edited, so its bytes
    // must come back identical.
    texts.setText(Reply::Acceptance, "Welcome \xe9t\xe9\r\n");
    texts.setText(Reply::Refusal, "Go \xff");
    AutoResponsesPage p(texts);
    auto* edit = p.findChild<QPlainTextEdit*>("ResponsesRefusalText");
    edit->moveCursor(QTextCursor::End);
    // Appends a non-ASCII dash and a no-break space to the end of the refusal editor.
    edit->insertPlainText(QString::fromUtf8(" – ok\u00a0!"));
    QCOMPARE(texts.text(Reply::Acceptance), QByteArray("Welcome \xe9t\xe9\r\n"));
    // The refusal text was decoded for its editor, where QString::fromUtf8 replaces the invalid
    // byte. After the edit the model therefore holds the whole editor text as valid UTF-8.
    QCOMPARE(texts.text(Reply::Refusal), QString::fromUtf8("Go \xef\xbf\xbd – ok\u00a0!").toUtf8());
}

void AutoResponsesPageTest::modelChangeShowsInEditor()
{
    ReplyTexts texts;
    AutoResponsesPage p(texts);
    auto* edit = p.findChild<QPlainTextEdit*>("ResponsesRepeatOffenseText");
    // setPlainText counts as an edit just as typing does, so the model is updated without any key
    // events.
    edit->setPlainText("typed");
    QCOMPARE(texts.text(Reply::RepeatOffense), QByteArray("typed"));
    // A model change overwrites what was typed. The editor gets LF line ends while the model keeps
    // the exact CRLF bytes it was given, so the editor update does not flow back into the model as
    // a re-encoding.
    texts.setText(Reply::RepeatOffense, "from file\r\nline 2");
    QCOMPARE(edit->toPlainText(), QString("from file\nline 2"));
    QCOMPARE(texts.text(Reply::RepeatOffense), QByteArray("from file\r\nline 2"));
}

QTEST_MAIN(AutoResponsesPageTest)
#include "tst_autoresponsespage.moc"
