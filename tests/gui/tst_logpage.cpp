/*
 * Checks the log page against the EventLog it watches. Fixture builds a page over a log with a
 * fixed clock, using settings in a temporary root, and checkViewMatchesLog compares the text view
 * with the log after each change. The tests cover widget names and labels, trimming to the cap as
 * entries arrive, how the cap field treats typed or pasted text, how the arrows stop at both ends
 * of the range, clearing the log without touching the file until it is saved, and a hidden page
 * catching up once it is shown again.
 */
#include "TempDataRoot.h"
#include "core/config/SettingsStore.h"
#include "core/session/EventLog.h"
#include "gui/LogPage.h"

#include <QAbstractSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

QByteArray lines(int from, int to)
{
    QByteArray text;
    for (int i = from; i <= to; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    return text;
}

// What the view must show for a log text: one line per entry, no empty line after the last.
QString shownFor(QByteArray text)
{
    // Drops one final CRLF and turns the rest into LF, as the text view reports it: "a\r\nb\r\n"
    // gives "a\nb".
    if (text.endsWith("\r\n"))
        text.chop(2);
    return QString::fromUtf8(text).replace("\r\n", "\n");
}

// Members build in declaration order: settings needs root and page needs log, so reordering them
// would use unbuilt members.
struct Fixture
{
    TempDataRoot root;
    SettingsStore settings{root.settingsFile()};
    EventLog log;
    LogPage page{log};

    Fixture()
    {
        // The fixed clock makes every entry's timestamp text known, as viewFollowsEntries checks.
        log.setClock([] { return QDateTime(QDate(2026, 12, 1), QTime(8, 7, 6)); });
    }
    QPlainTextEdit* view() { return page.findChild<QPlainTextEdit*>("LogText"); }
    QLineEdit* cap() { return page.findChild<QLineEdit*>("ClearAfterText"); }
    QAbstractSpinBox* arrows() { return page.findChild<QAbstractSpinBox*>("ClearAfterUpDown"); }
    void checkViewMatchesLog()
    {
        QCOMPARE(view()->toPlainText(), shownFor(log.text()));
        // An empty document still has one block, so it counts as 0; a log holding only "\r\n"
        // counts one line but shows nothing, so 0 is expected there too.
        QCOMPARE(view()->document()->isEmpty() ? 0 : view()->blockCount(),
                 log.lineCount() == 1 && log.text() == "\r\n" ? 0 : log.lineCount());
    }
};

} // namespace

class LogPageTest : public QObject
{
    Q_OBJECT

private slots:
    void controlsAsNamed();
    void viewFollowsEntries_data();
    void viewFollowsEntries();
    void capField_data();
    void capField();
    void arrowsStopAtBothEnds_data();
    void arrowsStopAtBothEnds();
    void clearLogNowThenMinimise();
    void hiddenPageCatchesUpWhenShown_data();
    void hiddenPageCatchesUpWhenShown();
};

void LogPageTest::controlsAsNamed()
{
    Fixture f;
    QCOMPARE(f.page.objectName(), QString("LogTab"));
    QVERIFY(f.view());
    QVERIFY(f.view()->isReadOnly());
    QCOMPARE(f.view()->lineWrapMode(), QPlainTextEdit::NoWrap);
    auto* box = qobject_cast<QGroupBox*>(f.view()->parentWidget());
    QVERIFY(box);
    QCOMPARE(box->title(), QString("Event Log"));
    auto* clear = f.page.findChild<QPushButton*>("ClearLogNow");
    QVERIFY(clear);
    QCOMPARE(clear->text(), QString("Clear Log Now"));
    QCOMPARE(clear->parentWidget(), box);
    // The cap starts at 1.
    QCOMPARE(f.cap()->text(), QString("1"));
    QVERIFY(f.arrows());
    QStringList labels;
    for (const QLabel* label : f.page.findChildren<QLabel*>())
        labels << label->text();
    // Labels in the order findChildren returns them.
    QCOMPARE(labels, (QStringList{"Information about automatically deleted messages is stored here",
                                  "Store", "&entries"}));
}

void LogPageTest::viewFollowsEntries_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("cap");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("linesAfter");
    QTest::newRow("empty log, room") << QByteArray() << "10" << 3 << 3;
    // The new entry pushes out the oldest line, so three remain.
    QTest::newRow("cap 3, three lines") << lines(1, 3) << "3" << 1 << 3;
    // One entry trims the 50 lines down to 10.
    QTest::newRow("50 lines, cap 10") << lines(1, 50) << "10" << 1 << 10;
    // Cap 0 keeps nothing, not even the new entries.
    QTest::newRow("cap 0") << lines(1, 5) << "0" << 2 << 0;
    // "a\r\nb" counts as two lines, and two entries make four, under the cap of 5.
    QTest::newRow("file without final break") << QByteArray("a\r\nb") << "5" << 2 << 4;
    // The empty line counts as one, so one entry makes two.
    QTest::newRow("one empty line in the file") << QByteArray("\r\n") << "5" << 1 << 2;
    // With an empty cap nothing is trimmed: 4 + 2 = 6.
    QTest::newRow("empty cap keeps everything") << lines(1, 4) << "" << 2 << 6;
}

void LogPageTest::viewFollowsEntries()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, cap);
    QFETCH(int, entries);
    QFETCH(int, linesAfter);
    Fixture f;
    f.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    f.root.write("log.dat", file);
    QVERIFY(f.log.load(f.root.root(), f.settings).ok());
    f.checkViewMatchesLog();
    f.cap()->setText(cap);
    // The field's text reaches the log unchanged.
    QCOMPARE(f.log.clearAfterText(), cap);
    for (int i = 0; i < entries; ++i) {
        f.log.AddLogEntry("Deleted message " + QByteArray::number(i));
        f.checkViewMatchesLog();
    }
    QCOMPARE(f.log.lineCount(), linesAfter);
    // The newest entry is numbered entries - 1 and carries the fixed clock's time.
    if (linesAfter > 0)
        QVERIFY(f.view()->toPlainText().endsWith(
            QString(" 8:07:06 (12/1/2026) -- Deleted message %1").arg(entries - 1)));
}

void LogPageTest::capField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("keyByKey"); // else pasted whole
    QTest::addColumn<QString>("shown");
    // A change that is no integer turns the field into 1000, and later keys append to that.
    QTest::newRow("letters typed") << "abc" << true << "1000";
    // Leading zeros are dropped as each key arrives.
    QTest::newRow("leading zeros typed") << "007" << true << "7";
    QTest::newRow("junk after digits typed") << "12x" << true << "1000";
    // Typing above 1000 is kept; only the arrows clamp.
    QTest::newRow("large typed") << "5000" << true << "5000";
    // A sign alone is no integer, so it only survives when it arrives with its digits.
    QTest::newRow("plus typed") << "+5" << true << "10005";
    QTest::newRow("plus pasted") << "+5" << false << "5";
    // A pasted negative value stays.
    QTest::newRow("negative pasted") << "-3" << false << "-3";
    // A $ prefix reads as hexadecimal: $10 is 16.
    QTest::newRow("hex pasted") << "$10" << false << "16";
}

void LogPageTest::capField()
{
    // Typed key by key, as a person would; each change is judged at once.
    QFETCH(QString, typed);
    QFETCH(bool, keyByKey);
    QFETCH(QString, shown);
    Fixture f;
    f.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    // Clearing the field leaves both it and the log's cap text empty.
    f.cap()->selectAll();
    QTest::keyClick(f.cap(), Qt::Key_Backspace);
    QCOMPARE(f.cap()->text(), QString());
    QCOMPARE(f.log.clearAfterText(), QString());
    if (keyByKey)
        QTest::keyClicks(f.cap(), typed);
    else
        f.cap()->insert(typed);
    QCOMPARE(f.cap()->text(), shown);
    QCOMPARE(f.log.clearAfterText(), shown);
}

void LogPageTest::arrowsStopAtBothEnds_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("shown");
    QTest::newRow("up one") << "5" << 1 << "6";
    QTest::newRow("down one") << "5" << -1 << "4";
    // The upper end is 1000, with no wrap-around.
    QTest::newRow("stops at 1000") << "1000" << 1 << "1000";
    QTest::newRow("stops at 0") << "0" << -1 << "0";
    // Five steps down from 2 stop at 0 and go no further.
    QTest::newRow("no wrap down") << "2" << -5 << "0";
    // A typed 5000 steps down to 1000, not 4999.
    QTest::newRow("typed above the range, down") << "5000" << -1 << "1000";
}

void LogPageTest::arrowsStopAtBothEnds()
{
    QFETCH(QString, start);
    QFETCH(int, steps);
    QFETCH(QString, shown);
    Fixture f;
    // The page is not shown; stepping works on the hidden widget.
    f.cap()->setText(start);
    f.arrows()->stepBy(steps);
    QCOMPARE(f.cap()->text(), shown);
    QCOMPARE(f.log.clearAfterText(), shown);
}

void LogPageTest::clearLogNowThenMinimise()
{
    Fixture f;
    f.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    f.root.write("log.dat", lines(1, 3));
    QVERIFY(f.log.load(f.root.root(), f.settings).ok());
    QTest::mouseClick(f.page.findChild<QPushButton*>("ClearLogNow"), Qt::LeftButton);
    // Clearing empties the view and the log at once.
    QCOMPARE(f.view()->toPlainText(), QString());
    QCOMPARE(f.log.text(), QByteArray());
    // The file keeps its lines until save.
    QCOMPARE(f.root.read("log.dat"), lines(1, 3));
    QVERIFY(f.log.save(f.root.root(), f.settings).ok());
    QCOMPARE(f.root.read("log.dat"), QByteArray());
    f.log.AddLogEntry("after");
    f.checkViewMatchesLog();
}

void LogPageTest::hiddenPageCatchesUpWhenShown_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("cap");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("clearFirst");
    QTest::newRow("appends") << lines(1, 3) << "100" << 4 << false;
    QTest::newRow("appends and trims") << lines(1, 20) << "5" << 7 << false;
    // Cap 0 while hidden: the view must come back empty.
    QTest::newRow("cap 0") << lines(1, 3) << "0" << 2 << false;
    QTest::newRow("cleared, then appends") << lines(1, 3) << "100" << 2 << true;
    QTest::newRow("from an empty log") << QByteArray() << "100" << 3 << false;
    QTest::newRow("one empty line") << QByteArray("\r\n") << "100" << 2 << false;
    // 6000 entries on top of 10 lines stay under the cap of 8000, so all are kept.
    QTest::newRow("many while hidden") << lines(1, 10) << "8000" << 6000 << false;
}

void LogPageTest::hiddenPageCatchesUpWhenShown()
{
    // The window sits in the notification area while runs add entries.
    QFETCH(QByteArray, file);
    QFETCH(QString, cap);
    QFETCH(int, entries);
    QFETCH(bool, clearFirst);
    Fixture f;
    f.root.write("log.dat", file);
    QVERIFY(f.log.load(f.root.root(), f.settings).ok());
    f.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    f.checkViewMatchesLog();
    // Changes made while hidden must be picked up when the page is shown again.
    f.page.hide();
    f.log.setClearAfterText(cap);
    if (clearFirst)
        f.log.clear();
    for (int i = 0; i < entries; ++i)
        f.log.AddLogEntry("while hidden " + QByteArray::number(i));
    f.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    f.checkViewMatchesLog();
}

QTEST_MAIN(LogPageTest)
#include "tst_logpage.moc"
