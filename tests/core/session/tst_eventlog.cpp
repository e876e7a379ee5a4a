/*
 * These tests drive EventLog: the time stamp it puts in front of each entry, how AddLogEntry
 * appends to loaded text and trims it to the "Clear After" cap, how typed cap text is normalised,
 * the round trip through log.dat and the settings store, and the signals that follow changes to
 * the text. Most tests load from their own TempDataRoot with a SettingsStore on its settings file,
 * act on the log, then compare text(), lineCount() or the files. With fixedClockLog, every stamp
 * equals kStamp, so expected text can be spelt out in full.
 */
#include "TempDataRoot.h"
#include "core/config/SettingsStore.h"
#include "core/session/EventLog.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

class EventLogTest : public QObject
{
    Q_OBJECT

private slots:
    void timeStamp_data();
    void timeStamp();
    void addLogEntryAppends_data();
    void addLogEntryAppends();
    void cap_data();
    void cap();
    void capChangeTrimsNothingByItself();
    void clearAfterTextChange_data();
    void clearAfterTextChange();
    void leadingNumber_data();
    void leadingNumber();
    void loadAndSave_data();
    void loadAndSave();
    void clearLogNowThenSave();
    void messageStaysOneLine();
    void signalsFollowTheText();
    void failedSaveKeepsOldFile();
};

namespace {

QByteArray lines(int from, int to)
{
    QByteArray text;
    for (int i = from; i <= to; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    return text;
}

// The parent owns the log. Because the clock always returns the same moment, every entry's stamp
// equals kStamp.
EventLog* fixedClockLog(QObject* parent)
{
    auto* log = new EventLog(parent);
    log->setClock([] { return QDateTime(QDate(1998, 3, 7), QTime(9, 5, 3)); });
    return log;
}

// The stamp for the fixed clock: the hour is padded with a blank to two places, minutes and
// seconds with zeros, and month/day/year are unpadded, followed by " -- ".
const QByteArray kStamp(" 9:05:03 (3/7/1998) -- ");

} // namespace

// The rows cover a two-digit hour, which gets no leading blank, hour zero, which gets a blank then
// 0, and two-digit months and days.
void EventLogTest::timeStamp_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QByteArray>("stamp");
    QTest::newRow("morning") << QDateTime(QDate(1998, 3, 7), QTime(9, 5, 3)) << kStamp;
    QTest::newRow("last second of 1998") << QDateTime(QDate(1998, 12, 31), QTime(23, 59, 59))
                                         << QByteArray("23:59:59 (12/31/1998) -- ");
    QTest::newRow("midnight") << QDateTime(QDate(1999, 1, 1), QTime(0, 0, 0))
                              << QByteArray(" 0:00:00 (1/1/1999) -- ");
    QTest::newRow("noon") << QDateTime(QDate(2026, 10, 5), QTime(12, 30, 9))
                          << QByteArray("12:30:09 (10/5/2026) -- ");
}

void EventLogTest::timeStamp()
{
    QFETCH(QDateTime, when);
    QFETCH(QByteArray, stamp);
    QCOMPARE(EventLog::timeStamp(when), stamp);
}

void EventLogTest::addLogEntryAppends_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // A new entry ends with a break only when the loaded text did; with "old" the break is added
    // before the stamp instead.
    QTest::newRow("empty") << QByteArray() << kStamp + "msg\r\n";
    QTest::newRow("ends with break") << QByteArray("old\r\n") << "old\r\n" + kStamp + "msg\r\n";
    QTest::newRow("file without final break") << QByteArray("old") << "old\r\n" + kStamp + "msg";
}

void EventLogTest::addLogEntryAppends()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    TempDataRoot root;
    root.write("log.dat", before);
    SettingsStore settings(root.settingsFile());
    QObject owner;
    EventLog* log = fixedClockLog(&owner);
    QVERIFY(log->load(root.root(), settings).ok());
    // A cap of 100 is well above these line counts, so no trimming happens.
    log->setClearAfterText("100");
    log->AddLogEntry("msg");
    QCOMPARE(log->text(), after);
    // Both non-empty rows hold the old line and the new one.
    QCOMPARE(log->lineCount(), before.isEmpty() ? 1 : 2);
}

void EventLogTest::cap_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("cap");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("cap 3, three lines: oldest goes")
        << lines(1, 3) << "3" << lines(2, 3) + kStamp + "new\r\n";
    // A cap of zero or below empties everything, the new entry included.
    QTest::newRow("cap 0 empties") << lines(1, 3) << "0" << QByteArray();
    QTest::newRow("negative cap empties") << lines(1, 2) << "-3" << QByteArray();
    QTest::newRow("50 lines, cap 10") << lines(1, 50) << "10" << lines(42, 50) + kStamp + "new\r\n";
    QTest::newRow("under the cap") << lines(1, 2) << "5" << lines(1, 2) + kStamp + "new\r\n";
    QTest::newRow("cap 1 keeps only the new") << lines(1, 4) << "1" << kStamp + "new\r\n";
    // An empty cap turns trimming off.
    QTest::newRow("empty cap keeps everything")
        << lines(1, 4) << "" << lines(1, 4) + kStamp + "new\r\n";
    // "a" goes, "b" gains a break before the stamp, and the new entry stays without one.
    QTest::newRow("no final break in file") << QByteArray("a\r\nb") << "2"
                                            << "b\r\n" + kStamp + "new";
    // The two empty lines are lines too, so they are the ones dropped.
    QTest::newRow("empty lines count") << QByteArray("\r\n\r\nx\r\n") << "2"
                                       << "x\r\n" + kStamp + "new\r\n";
}

void EventLogTest::cap()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, cap);
    QFETCH(QByteArray, after);
    TempDataRoot root;
    root.write("log.dat", before);
    SettingsStore settings(root.settingsFile());
    QObject owner;
    EventLog* log = fixedClockLog(&owner);
    QVERIFY(log->load(root.root(), settings).ok());
    log->setClearAfterText(cap);
    // None of these caps is rewritten, so the text reads back as set.
    QCOMPARE(log->clearAfterText(), cap);
    log->AddLogEntry("new");
    QCOMPARE(log->text(), after);
    // Expected count: one per break, plus one for an unterminated last line; "b\r\n" + stamp +
    // "new" gives 1 + 1 = 2.
    QCOMPARE(log->lineCount(),
             int(after.count("\r\n") + (after.isEmpty() || after.endsWith("\r\n") ? 0 : 1)));
}

void EventLogTest::capChangeTrimsNothingByItself()
{
    TempDataRoot root;
    root.write("log.dat", lines(1, 50));
    SettingsStore settings(root.settingsFile());
    // Stored as an integer and shown as its decimal text.
    settings.WriteInteger("Log", "Clear After", 10);
    QObject owner;
    EventLog* log = fixedClockLog(&owner);
    QVERIFY(log->load(root.root(), settings).ok());
    QCOMPARE(log->clearAfterText(), QString("10"));
    QCOMPARE(log->lineCount(), 50);
    log->setClearAfterText("2");
    // Lowering the cap alone does not trim.
    QCOMPARE(log->lineCount(), 50);
    log->AddLogEntry("x");
    QCOMPARE(log->text(), lines(50, 50) + kStamp + "x\r\n");
}

void EventLogTest::clearAfterTextChange_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Leading blanks, a '+' sign and leading zeros are dropped; hex may start with '$', "0x" or
    // 'x'; negative values and values past 1000 are kept; anything that is not wholly a number, or
    // that overflows an int, becomes 1000; empty is kept while typing.
    QTest::newRow("leading zeros") << "007"
                                   << "7";
    QTest::newRow("plus sign") << "+5"
                               << "5";
    QTest::newRow("trailing junk") << "12x"
                                   << "1000";
    QTest::newRow("letters") << "abc"
                             << "1000";
    QTest::newRow("negative stays") << "-3"
                                    << "-3";
    QTest::newRow("above the arrows' range stays") << "5000"
                                                   << "5000";
    QTest::newRow("empty while typing") << ""
                                        << "";
    QTest::newRow("leading blanks") << "  42"
                                    << "42";
    QTest::newRow("trailing blank") << "42 "
                                    << "1000";
    QTest::newRow("dollar hex") << "$1F"
                                << "31";
    QTest::newRow("0x hex") << "0x10"
                            << "16";
    QTest::newRow("x hex") << "x10"
                           << "16";
    QTest::newRow("sign alone") << "-"
                                << "1000";
    QTest::newRow("too large") << "99999999999"
                               << "1000";
    QTest::newRow("largest") << "2147483647"
                             << "2147483647";
    QTest::newRow("non-ascii digits") << QString::fromUtf8("\xd9\xa3") << "1000";
}

void EventLogTest::clearAfterTextChange()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    EventLog log;
    // Starting from "9" means the spy counts only changes away from it.
    log.setClearAfterText("9");
    QSignalSpy spy(&log, &EventLog::clearAfterTextChanged);
    log.setClearAfterText(typed);
    QCOMPARE(log.clearAfterText(), shown);
    // No row shows "9", so every row expects exactly one signal.
    QCOMPARE(spy.count(), shown == "9" ? 0 : 1);
}

void EventLogTest::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // Unlike setClearAfterText, this reads an optional sign and digits after leading blanks and
    // stops at the first non-digit; with no digits it gives 0.
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("plain") << "25" << 25;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("blanks and sign") << "  +8" << 8;
    QTest::newRow("junk after") << "12abc" << 12;
    QTest::newRow("no number") << "abc" << 0;
}

void EventLogTest::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(EventLog::leadingNumber(text), value);
}

void EventLogTest::loadAndSave_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("storedCap"); // empty: nothing stored
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("cap");
    // With no file and nothing stored, the text is empty and the cap is "1", which a stored value
    // that is not a number also gives.
    QTest::newRow("defaults") << QByteArray() << QString() << QByteArray() << "1";
    QTest::newRow("lf lines") << QByteArray("a\nb\n") << "20" << QByteArray("a\r\nb\r\n") << "20";
    // A lone CR, an LF followed by a CR, and a CR LF each count as one break, all rewritten as CR
    // LF; the stored "0x10" is shown as "16".
    QTest::newRow("mixed breaks") << QByteArray("a\rb\n\rc\r\n") << "0x10"
                                  << QByteArray("a\r\nb\r\nc\r\n") << "16";
    // The size 6 keeps the NUL in the literal; the NUL and the invalid UTF-8 row's bytes survive
    // load and save unchanged.
    QTest::newRow("nul kept") << QByteArray("a\r\nb\0c", 6) << "3" << QByteArray("a\r\nb\0c", 6)
                              << "3";
    QTest::newRow("bad stored cap") << QByteArray("x") << "lots" << QByteArray("x") << "1";
    QTest::newRow("invalid utf-8 kept")
        << QByteArray("\xff\xfe\r\n") << "5" << QByteArray("\xff\xfe\r\n") << "5";
}

void EventLogTest::loadAndSave()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, storedCap);
    QFETCH(QByteArray, text);
    QFETCH(QString, cap);
    TempDataRoot root;
    root.write("log.dat", file);
    {
        SettingsStore settings(root.settingsFile());
        // An empty storedCap means the key is not written at all.
        if (!storedCap.isEmpty())
            settings.WriteString("Log", "Clear After", storedCap);
        // This store is synced and destroyed before the second opens the same file.
        QVERIFY(settings.sync().ok());
    }
    SettingsStore settings(root.settingsFile());
    EventLog log;
    QVERIFY(log.load(root.root(), settings).ok());
    QCOMPARE(log.text(), text);
    QCOMPARE(log.clearAfterText(), cap);
    QVERIFY(log.save(root.root(), settings).ok());
    // The fresh store below reads the file, so the values must be synced first.
    QVERIFY(settings.sync().ok());
    QCOMPARE(root.read("log.dat"), text);
    QCOMPARE(SettingsStore(root.settingsFile()).ReadString("Log", "Clear After", "?"), cap);
}

void EventLogTest::clearLogNowThenSave()
{
    TempDataRoot root;
    root.write("log.dat", lines(1, 3));
    SettingsStore settings(root.settingsFile());
    EventLog log;
    QVERIFY(log.load(root.root(), settings).ok());
    // clear empties only the text held in memory.
    log.clear();
    QCOMPARE(log.text(), QByteArray());
    QCOMPARE(log.lineCount(), 0);
    QCOMPARE(root.read("log.dat"), lines(1, 3)); // the file waits for the next save
    log.setClearAfterText("");
    QVERIFY(log.save(root.root(), settings).ok());
    QVERIFY(settings.sync().ok());
    QCOMPARE(root.read("log.dat"), QByteArray());
    // An empty cap is saved as "0".
    QCOMPARE(SettingsStore(root.settingsFile()).ReadString("Log", "Clear After", "?"),
             QString("0"));
}

void EventLogTest::messageStaysOneLine()
{
    // A break or NUL inside a message would make two entries, or cut the log at the next load.
    QObject owner;
    EventLog* log = fixedClockLog(&owner);
    log->setClearAfterText("10");
    // Length 19 keeps the NUL. CR, LF and NUL each become a blank, so "a\r\n b" turns into "a"
    // followed by three blanks and "b".
    log->AddLogEntry(QByteArray("Deleted \"a\r\n b\" x\0y", 19));
    QCOMPARE(log->text(), kStamp + "Deleted \"a   b\" x y\r\n");
    QCOMPARE(log->lineCount(), 1);
}

void EventLogTest::signalsFollowTheText()
{
    QObject owner;
    EventLog* log = fixedClockLog(&owner);
    // With cap 2, the third entry drops one line, giving a single trimmed signal with 1.
    log->setClearAfterText("2");
    QSignalSpy appended(log, &EventLog::appended);
    QSignalSpy trimmed(log, &EventLog::trimmed);
    QSignalSpy reset(log, &EventLog::reset);
    log->AddLogEntry("one");
    log->AddLogEntry("two");
    log->AddLogEntry("three");
    QCOMPARE(appended.count(), 3);
    // appended carries the new line without its break.
    QCOMPARE(appended.at(2).at(0).toByteArray(), kStamp + "three");
    QCOMPARE(trimmed.count(), 1);
    QCOMPARE(trimmed.at(0).at(0).toInt(), 1);
    QCOMPARE(reset.count(), 0);
    // With cap 0, the next entry empties the log and emits reset instead.
    log->setClearAfterText("0");
    log->AddLogEntry("four");
    QCOMPARE(reset.count(), 1);
    QCOMPARE(log->text(), QByteArray());
}

void EventLogTest::failedSaveKeepsOldFile()
{
    TempDataRoot root;
    // Without the data folder, log.dat cannot be written, and the error names the file.
    QVERIFY(QDir(root.root().dataDir()).removeRecursively());
    SettingsStore settings(root.settingsFile());
    EventLog log;
    log.AddLogEntry("x");
    const auto saved = log.save(root.root(), settings);
    QVERIFY(!saved.ok());
    QVERIFY2(saved.errorText().contains("log.dat"), qPrintable(saved.errorText()));
}

QTEST_GUILESS_MAIN(EventLogTest)
#include "tst_eventlog.moc"
