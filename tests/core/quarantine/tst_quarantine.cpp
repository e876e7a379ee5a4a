/*
 * Checks that the quarantine keeps held messages byte for byte on disk and that they survive a
 * reopen. Each test opens a Quarantine on a fresh TempDataRoot, holds messages with facts, then
 * inspects the files under new/, tmp/ and index/ directly or through a second Quarantine opened on
 * the same root. The tests also cover permissions, day-by-day index files, purging by age, and
 * recovery after a crash or a write failure. They check that symbolic links are refused and that
 * the keep-days setting is stored. A Quarantine must be opened before hold, read or purge calls;
 * most tests rely on this.
 */
#include "TempDataRoot.h"
#include "core/config/SettingsStore.h"
#include "core/quarantine/Quarantine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A literal with its NUL bytes kept.
template <size_t N> QByteArray bytes(const char (&text)[N])
{
    // N counts the terminating NUL, so N - 1 drops only that byte while embedded NULs stay;
    // bytes("a\0b") has N = 4 and yields 3 bytes.
    return QByteArray(text, N - 1);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A marker instead of an empty array makes a missing or unreadable copy fail the comparison,
    // even in the row where the expected message is itself empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// With the default null time, the held entry still ends up with a UTC heldAt, as
// privateFilesAndFolders checks. The subject is derived from the sender so entries can be told
// apart.
Quarantine::Facts facts(const QByteArray& sender, const QDateTime& when = QDateTime())
{
    return {"Refused", "On Address Refuse List", sender, "Subject of " + sender, "Sat, 7 Mar 2026",
            when};
}

QStringList namesIn(const QString& dir)
{
    // Hidden files are listed too, so a stray dot-file still shows up as a leftover. Sorting by
    // name makes the list comparable to a literal.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class QuarantineTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void holdsTheRetrievedFileWithoutCopyingIt();
    void factsSurviveReopen_data();
    void factsSurviveReopen();
    void privateFilesAndFolders();
    void orderSizeAndSignals();
    void removeSeveral();
    void oneIndexFilePerDay();
    void purgeByAge_data();
    void purgeByAge();
    void purgeExpiredFollowsKeepDays_data();
    void purgeExpiredFollowsKeepDays();
    void copyThatCannotBeWritten_data();
    void copyThatCannotBeWritten();
    void linksAreNeverWrittenThrough_data();
    void linksAreNeverWrittenThrough();
    void crashLeftovers();
    void unknownIndexFormatIsNotOverwritten();
    void resolvePrefix();
    void keepDaysSetting();
};

// Rows cover line-break styles, binary bytes, dot-stuffing-like lines, a roughly two megabyte body
// and an empty message, none of which may be altered.
void QuarantineTest::roundTrip_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("crlf") << QByteArray("From: a@example.org\r\nSubject: hi\r\n\r\nbody\r\n.\r\n");
    QTest::newRow("bare lf") << QByteArray("From: a@example.org\n\nline\n");
    QTest::newRow("no final break") << QByteArray("From: a@example.org\r\n\r\nno end");
    QTest::newRow("nul and 8-bit") << bytes("From: \xff\xfe <x@y>\r\n\r\n\0\x01\x80 tail\r\n");
    QTest::newRow("dot lines and mixed breaks")
        << QByteArray("Subject: x\r\n\r\n..stuffed?\r.\n\r\n..\r\n");
    QByteArray big("From: big@example.org\r\n\r\n");
    for (int i = 0; i < 40000; ++i)
        big += "line " + QByteArray::number(i) + " with some text to make it long enough\r\n";
    QTest::newRow("two megabytes") << big;
    QTest::newRow("empty") << QByteArray();
}

// Each message is checked three ways: the raw file, read(), and the recorded size. It is then
// checked again through a second instance opened on the same root.
void QuarantineTest::roundTrip()
{
    QFETCH(QByteArray, message);
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    const auto id = q.hold(message, facts("a@example.org"));
    QVERIFY2(id.ok(), qPrintable(id.errorText()));
    QCOMPARE(fileBytes(q.messagePath(*id)), message);
    QCOMPARE(q.read(*id).value(), message);
    QCOMPARE(q.find(*id)->size, qint64(message.size()));

    Quarantine again;
    QVERIFY(again.open(root.path()).ok());
    QCOMPARE(again.count(), 1);
    QCOMPARE(again.read(*id).value(), message);
    // Nothing was left behind in tmp/.
    QCOMPARE(namesIn(root.path() + "/quarantine/tmp"), QStringList());
}

// hold may take the already-retrieved file as the held copy, but only when its contents equal the
// message bytes; otherwise it writes the bytes itself.
void QuarantineTest::holdsTheRetrievedFileWithoutCopyingIt()
{
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    const QByteArray message = bytes("From: a@example.org\r\n\r\nbody \0\xff\r\n");
    const QString retrieved = root.file("temp.dat");
    root.write("temp.dat", message);

    // The run's retrieved copy becomes the held copy, private and byte for byte; the next
    // retrieval replaces the retrieved file, which leaves the held copy alone.
    const auto moved = q.hold(message, facts("a@example.org"), retrieved);
    QVERIFY2(moved.ok(), qPrintable(moved.errorText()));
    // The retrieved path still has the full message size right after the hold, before the next
    // retrieval replaces it.
    QCOMPARE(QFileInfo(retrieved).size(), qint64(message.size()));
    root.write("next.part", "the next message");
    // Mimic the next retrieval by replacing temp.dat through remove and rename, then show the held
    // copy keeps the first message.
    QVERIFY(QFile::remove(retrieved));
    QVERIFY(QFile::rename(root.file("next.part"), retrieved));
    QCOMPARE(fileBytes(q.messagePath(*moved)), message);
    // In QFileDevice::Permissions, 0x0077 masks every group and other bit, so any bit left here
    // would mean the copy is readable beyond its owner.
    QCOMPARE(QFile::permissions(q.messagePath(*moved)) & 0x0077, QFileDevice::Permissions());

    // A file that does not hold the message (or none at all) is not taken: the bytes are.
    root.write("temp.dat", "something else");
    // temp.dat now differs from the message, so hold must write its own copy and leave temp.dat as
    // it is.
    const auto written = q.hold(message, facts("b@example.org"), retrieved);
    QVERIFY(written.ok());
    QCOMPARE(root.read("temp.dat"), QByteArray("something else"));
    QCOMPARE(fileBytes(q.messagePath(*written)), message);
    // A path that does not exist is no error; the bytes are written instead.
    const auto none = q.hold(message, facts("c@example.org"), root.file("nothing.dat"));
    QVERIFY(none.ok());
    QCOMPARE(fileBytes(q.messagePath(*none)), message);

    Quarantine again;
    QVERIFY(again.open(root.path()).ok());
    // All three holds appear after a reopen, whichever way each copy was made.
    QCOMPARE(again.count(), 3);
    QCOMPARE(again.find(*moved)->sender, QByteArray("a@example.org"));
}

// Each text is put into every fact field to show the index format escapes tabs, line breaks,
// backslashes, NULs and high bytes so they load back intact.
void QuarantineTest::factsSurviveReopen_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain") << QByteArray("Ann <ann@example.org>");
    QTest::newRow("tab, breaks and backslashes") << QByteArray("a\tb\r\nc\\t\\\\d\n");
    QTest::newRow("nul and high bytes") << bytes("x\0y\xe9\xff");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("trailing backslash") << QByteArray("ends in \\");
}

// The first Quarantine sits in its own block so it is destroyed before the reopen, which must then
// read everything from disk.
void QuarantineTest::factsSurviveReopen()
{
    QFETCH(QByteArray, text);
    TempDataRoot root;
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 30, 15));
    QByteArray id;
    {
        Quarantine q;
        QVERIFY(q.open(root.path()).ok());
        const Quarantine::Facts f{"Decision " + text, "Reason " + text, text,
                                  "S " + text,        "D " + text,      when};
        id = q.hold("From: x@y\r\n\r\nbody\r\n", f).value();
    }
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    const Quarantine::Entry* e = q.find(id);
    QVERIFY(e);
    QCOMPARE(e->decision, "Decision " + text);
    QCOMPARE(e->reason, "Reason " + text);
    QCOMPARE(e->sender, text);
    QCOMPARE(e->subject, "S " + text);
    QCOMPARE(e->date, "D " + text);
    QCOMPARE(e->heldAt, when);
    // The body "From: x@y\r\n\r\nbody\r\n" is 9 + 2 + 2 + 4 + 2 = 19 bytes.
    QCOMPARE(e->size, qint64(19));
}

// Folders must be owner-only rwx and files owner-only rw. QFileInfo reports both the Owner and the
// User flags for the current owner.
void QuarantineTest::privateFilesAndFolders()
{
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    const QByteArray id = q.hold("From: a@b\r\n\r\nx\r\n", facts("a@b")).value();
    const auto dirMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    const auto fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                          QFileDevice::WriteUser;
    for (const char* sub : {"", "/new", "/tmp", "/index"})
        QCOMPARE(QFileInfo(q.path() + sub).permissions(), dirMode);
    QCOMPARE(QFileInfo(q.messagePath(id)).permissions(), fileMode);
    // The day file is named by the copy's own UTC day, which need not be today's date by the
    // time this line runs (a hold just before midnight).
    const Quarantine::Entry* held = q.find(id);
    QVERIFY(held);
    QCOMPARE(held->heldAt.timeSpec(), Qt::UTC);
    const QString day = held->heldAt.date().toString(Qt::ISODate);
    QCOMPARE(QFileInfo(q.path() + "/index/" + day + ".dat").permissions(), fileMode);
    // The id becomes a file name, so it must not contain path or drive separators.
    QVERIFY(!id.contains('/') && !id.contains(':'));
}

// Twenty holds run back to back, so several fall within one second. The set of ids must still
// reach 20 distinct names.
void QuarantineTest::orderSizeAndSignals()
{
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    QSignalSpy appended(&q, &Quarantine::appended);
    // startCounting sets the zero point for countedSinceStart; calling it again resets the count,
    // as checked after the loop.
    q.startCounting();
    QSet<QByteArray> ids;
    qint64 total = 0;
    for (int i = 0; i < 20; ++i) {
        const QByteArray message = "Subject: " + QByteArray::number(i) + "\r\n\r\n";
        // Several copies within one second still get names of their own.
        ids.insert(q.hold(message, facts("s" + QByteArray::number(i))).value());
        total += message.size();
    }
    QCOMPARE(ids.size(), 20);
    QCOMPARE(q.count(), 20);
    QCOMPARE(q.totalSize(), total);
    QCOMPARE(appended.size(), 20);
    QCOMPARE(q.countedSinceStart(), 20);
    // Entries keep hold order, with the first sender first and the last one last.
    QCOMPARE(q.entries().first().sender, QByteArray("s0"));
    QCOMPARE(q.entries().last().sender, QByteArray("s19"));
    q.startCounting();
    QCOMPARE(q.countedSinceStart(), 0);
    QCOMPARE(namesIn(q.path() + "/new").size(), 20);
}

// Messages "m0" to "m4" are two bytes each. After removing ids 1 and 3, three remain, totalling 6
// bytes.
void QuarantineTest::removeSeveral()
{
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    QList<QByteArray> ids;
    for (int i = 0; i < 5; ++i)
        ids.append(q.hold("m" + QByteArray::number(i), facts("s" + QByteArray::number(i))).value());
    QSignalSpy reset(&q, &Quarantine::resetDone);
    // An unknown id in the list does not fail the call. A multi-id removal emits resetDone once,
    // not once per id.
    QVERIFY(q.remove({ids[1], ids[3], "no-such-id"}).ok());
    QCOMPARE(reset.size(), 1);
    QCOMPARE(q.count(), 3);
    QCOMPARE(q.totalSize(), qint64(6));
    QVERIFY(!QFile::exists(q.messagePath(ids[1])));
    QVERIFY(QFile::exists(q.messagePath(ids[2])));
    QVERIFY(!q.read(ids[3]).ok());
    // Remaining order is 0, 2, 4, so ids[4] now sits at index 2.
    QCOMPARE(q.indexOf(ids[4]), 2);

    Quarantine again;
    QVERIFY(again.open(root.path()).ok());
    QCOMPARE(again.count(), 3);
    QCOMPARE(again.entries().at(1).id, ids[2]);
}

// The index is split into one file per UTC day of heldAt. A third hold is stamped a minute before
// the second, on the same day.
void QuarantineTest::oneIndexFilePerDay()
{
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    const QDateTime day1(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);
    const QDateTime day2(QDate(2026, 3, 6), QTime(23, 59, 59), Qt::UTC);
    const QByteArray a = q.hold("a", facts("a", day1)).value();
    const QByteArray b = q.hold("b", facts("b", day2)).value();
    const QByteArray c = q.hold("c", facts("c", day2.addSecs(-60))).value();
    const QString index = q.path() + "/index";
    QCOMPARE(namesIn(index), (QStringList{"2026-03-05.dat", "2026-03-06.dat"}));
    // Index records are tab separated, so the sender "c" appears between tabs in its day's file.
    QVERIFY(fileBytes(index + "/2026-03-06.dat").contains("\tc\t"));

    // Held out of order within a day, loaded back in time order.
    Quarantine again;
    QVERIFY(again.open(root.path()).ok());
    QCOMPARE(again.entries().at(0).id, a);
    QCOMPARE(again.entries().at(1).id, c);
    QCOMPARE(again.entries().at(2).id, b);

    // A day whose last copy goes leaves no index file behind.
    QVERIFY(q.remove({a}).ok());
    QCOMPARE(namesIn(index), QStringList{"2026-03-06.dat"});
}

// Ages are in days before the test's fixed now. For "some old" with keep 30, only 40 and 31 go, so
// 2 are purged. For "all old" with keep 7, 9 and 8 go and 7 stays. For "one day", 3 and 2 go.
void QuarantineTest::purgeByAge_data()
{
    QTest::addColumn<QList<int>>("ageDays");
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<int>("purged");
    QTest::newRow("nothing old") << QList<int>{0, 1, 29} << 30 << 0;
    QTest::newRow("some old") << QList<int>{40, 31, 30, 2, 0} << 30 << 2;
    QTest::newRow("all old") << QList<int>{9, 8, 7} << 7 << 2;
    QTest::newRow("one day") << QList<int>{3, 2, 1, 0} << 1 << 2;
    QTest::newRow("empty") << QList<int>{} << 30 << 0;
}

void QuarantineTest::purgeByAge()
{
    QFETCH(QList<int>, ageDays);
    QFETCH(int, keepDays);
    QFETCH(int, purged);
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    const QDateTime now(QDate(2026, 3, 7), QTime(12, 0));
    QList<QByteArray> ids;
    for (int age : ageDays)
        ids.append(q.hold("age " + QByteArray::number(age), facts("x", now.addDays(-age))).value());
    // A copy exactly keepDays old is kept; older ones go.
    const auto result = q.purgeOlderThan(now.addDays(-keepDays));
    QVERIFY(result.ok());
    QCOMPARE(*result, purged);
    QCOMPARE(q.count(), int(ageDays.size()) - purged);
    for (int i = 0; i < ageDays.size(); ++i)
        QCOMPARE(QFile::exists(q.messagePath(ids[i])), ageDays[i] <= keepDays);
    // Purged copies are deleted from new/ as well, so file count and entry count stay equal.
    QCOMPARE(namesIn(q.path() + "/new").size(), q.count());
}

// -1 leaves the default of 30 in place. With ages 100, 45, 10 and 1: keep 30 leaves 2, keep 7
// leaves 1, and keep 365 leaves all 4. Keep 0 means no expiry at all.
void QuarantineTest::purgeExpiredFollowsKeepDays_data()
{
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<int>("left");
    QTest::newRow("default 30") << -1 << 2;
    QTest::newRow("7 days") << 7 << 1;
    QTest::newRow("0 keeps everything") << 0 << 4;
    QTest::newRow("365 days") << 365 << 4;
}

void QuarantineTest::purgeExpiredFollowsKeepDays()
{
    QFETCH(int, keepDays);
    QFETCH(int, left);
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    QCOMPARE(q.keepDays(), 30);
    if (keepDays >= 0)
        q.setKeepDays(keepDays);
    const QDateTime now(QDate(2026, 3, 7), QTime(12, 0));
    for (int age : {100, 45, 10, 1})
        QVERIFY(q.hold("x", facts("x", now.addDays(-age))).ok());
    // purgeExpired derives its cutoff from keepDays and the given now, unlike purgeOlderThan,
    // which takes the cutoff directly.
    const auto purged = q.purgeExpired(now);
    QVERIFY(purged.ok());
    QCOMPARE(*purged, 4 - left);
    QCOMPARE(q.count(), left);
}

// Each row replaces one of the quarantine's folders with a plain file, so the next hold fails at a
// different step.
void QuarantineTest::copyThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("blocked"); // replaced by something that cannot be written to
    QTest::newRow("tmp is a file") << QStringLiteral("tmp");
    QTest::newRow("index folder is a file") << QStringLiteral("index");
    QTest::newRow("new is a file") << QStringLiteral("new");
}

// The earlier copy must survive untouched, and the failed hold must leave nothing in new/ or tmp/
// that a later open could mistake for a held message.
void QuarantineTest::copyThatCannotBeWritten()
{
    QFETCH(QString, blocked);
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    const QByteArray first = q.hold("first", facts("a")).value();
    const QString path = q.path() + u'/' + blocked;
    if (QFileInfo(path).isDir())
        QVERIFY(QDir(path).removeRecursively());
    else
        QVERIFY(QFile::remove(path));
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));

    QSignalSpy reset(&q, &Quarantine::resetDone);
    const auto held = q.hold("second", facts("b"));
    QVERIFY(!held.ok());
    // The error text names a path inside the quarantine folder.
    QVERIFY2(held.errorText().contains(q.path()), qPrintable(held.errorText()));
    // The failed copy leaves no trace that could later pass for a held message.
    QCOMPARE(q.count(), 1);
    QCOMPARE(q.entries().first().id, first);
    QCOMPARE(q.totalSize(), qint64(5));
    // The folder replaced by a file cannot be listed, so its check is skipped.
    if (blocked != "new")
        QCOMPARE(namesIn(q.path() + "/new"), QStringList{QString::fromUtf8(first)});
    if (blocked != "tmp")
        QCOMPARE(namesIn(q.path() + "/tmp"), QStringList());
}

// Each row plants a symbolic link at one place in the tree, pointing outside it. The quarantine
// must refuse to use the link rather than write through it.
void QuarantineTest::linksAreNeverWrittenThrough_data()
{
    QTest::addColumn<QString>("link"); // under the quarantine folder ("" is the folder itself)
    QTest::addColumn<bool>("atOpen");  // planted before the open (else before the next copy)
    QTest::addColumn<bool>("folder");  // the link points to a folder outside
    QTest::newRow("the quarantine folder") << "" << true << true;
    QTest::newRow("new/ at the open") << "/new" << true << true;
    QTest::newRow("tmp/ at the open") << "/tmp" << true << true;
    QTest::newRow("index/ at the open") << "/index" << true << true;
    QTest::newRow("new/ before a copy") << "/new" << false << true;
    QTest::newRow("tmp/ before a copy") << "/tmp" << false << true;
    // Today's UTC date is used because the hold below uses the default time, which lands in
    // today's UTC index file.
    QTest::newRow("today's index file")
        << "/index/" + QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate) + ".dat"
        << false << false;
    // COPY is replaced at run time by the real path of the first held copy.
    QTest::newRow("a held copy") << "/new/COPY" << false << false;
}

// For atOpen rows the Quarantine is not opened until after the link is planted; otherwise a first
// copy is held beforehand.
void QuarantineTest::linksAreNeverWrittenThrough()
{
    QFETCH(QString, link);
    QFETCH(bool, atOpen);
    QFETCH(bool, folder);
    TempDataRoot root;
    QTemporaryDir outside;
    const QString target = outside.filePath("target");
    if (folder) {
        QVERIFY(QDir().mkpath(target));
    } else {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not Quorvex's\n");
    }
    const QString dir = root.path() + "/quarantine";
    Quarantine q;
    QByteArray first;
    if (!atOpen) {
        QVERIFY(q.open(root.path()).ok());
        first = q.hold("first", facts("a")).value();
    }
    QString path = dir + link;
    if (link.endsWith("COPY"))
        path = q.messagePath(first);
    if (QFileInfo(path).isDir())
        QVERIFY(QDir(path).removeRecursively());
    else
        QFile::remove(path);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(QFile::link(target, path));

    QString error;
    if (atOpen) {
        const auto opened = q.open(root.path());
        QVERIFY(!opened.ok());
        error = opened.errorText();
    } else if (link.endsWith("COPY")) {
        const auto read = q.read(first);
        QVERIFY(!read.ok());
        error = read.errorText();
    } else {
        const auto held = q.hold("stranger's bytes", facts("b"));
        QVERIFY(!held.ok());
        error = held.errorText();
        QCOMPARE(q.count(), 1); // the failed copy is undone, the earlier one kept
    }
    // The error must name the offending path and say it is a symbolic link. Afterwards the link is
    // still there and its target is unchanged.
    QVERIFY2(error.contains(path) && error.contains("symbolic link"), qPrintable(error));
    QVERIFY(QFileInfo(path).isSymLink());
    if (folder)
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    else
        QCOMPARE(fileBytes(target), QByteArray("not Quorvex's\n"));
}

// Three kinds of leftover are simulated: a copy with no index entry, an index entry whose copy is
// gone, and temporary files of different ages. A reopen must repair all three and persist the
// repair.
void QuarantineTest::crashLeftovers()
{
    TempDataRoot root;
    QByteArray kept;
    QByteArray lost;
    {
        Quarantine q;
        QVERIFY(q.open(root.path()).ok());
        kept = q.hold("kept", facts("k")).value();
        lost = q.hold("lost", facts("l")).value();
    }
    const QString dir = root.path() + "/quarantine";
    // A copy whose index entry was never written, as after a crash between the two writes.
    const QByteArray orphan = "From: =?UTF-8?Q?J=C3=BCrgen?= <j@example.org>\r\n"
                              "Reply-To: reply@example.org\r\nSubject: Lost\r\n"
                              "Date: Fri, 6 Mar 2026 10:00:00 +0100\r\n\r\nbody\r\n";
    // The file name has the same shape as a quarantine id, so recovery can adopt it under that
    // name.
    QFile f(dir + "/new/1700000000.M1P1Q1.host");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(orphan);
    f.close();
    // A copy removed behind our back, and a half-written temporary file from long ago.
    QVERIFY(QFile::remove(dir + "/new/" + lost));
    QFile old(dir + "/tmp/half");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("half");
    old.flush();
    // Backdating by two days marks this temporary file as stale. The empty "fresh" file below has
    // a current time and must survive.
    old.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime);
    old.close();
    QFile fresh(dir + "/tmp/fresh");
    QVERIFY(fresh.open(QIODevice::WriteOnly));
    fresh.close();

    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    QCOMPARE(q.count(), 2);
    QVERIFY(q.find(kept));
    QVERIFY(!q.find(lost));
    const Quarantine::Entry* e = q.find("1700000000.M1P1Q1.host");
    QVERIFY(e);
    // For a recovered copy, the sender is taken from Reply-To rather than From, as this
    // expectation shows. Subject and Date are taken verbatim from the headers.
    QCOMPARE(e->sender, QByteArray("reply@example.org"));
    QCOMPARE(e->subject, QByteArray("Lost"));
    QCOMPARE(e->date, QByteArray("Fri, 6 Mar 2026 10:00:00 +0100"));
    QCOMPARE(e->size, qint64(orphan.size()));
    // Recovered copies get the decision "Recovered" because their original facts are lost.
    QCOMPARE(e->decision, QByteArray("Recovered"));
    QCOMPARE(q.read(e->id).value(), orphan);
    QCOMPARE(namesIn(dir + "/tmp"), QStringList{"fresh"});

    // The repaired index is written, so a third open sees the same.
    Quarantine third;
    QVERIFY(third.open(root.path()).ok());
    QCOMPARE(third.count(), 2);
    QCOMPARE(third.find(e->id)->reason, e->reason);
}

// An index file that does not match the expected format makes open fail with its path in the
// error. The file's bytes are left exactly as they were.
void QuarantineTest::unknownIndexFormatIsNotOverwritten()
{
    TempDataRoot root;
    QDir().mkpath(root.path() + "/quarantine/index");
    const QString index = root.path() + "/quarantine/index/2026-03-07.dat";
    QFile f(index);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Something else entirely\r\nrecord\r\n");
    f.close();
    Quarantine q;
    const auto opened = q.open(root.path());
    QVERIFY(!opened.ok());
    QVERIFY(opened.errorText().contains(index));
    QCOMPARE(fileBytes(index), QByteArray("Something else entirely\r\nrecord\r\n"));
}

// resolve matches ids by prefix: a full id gives one match, a shared prefix gives both, and an
// empty or foreign prefix gives none.
void QuarantineTest::resolvePrefix()
{
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    const QByteArray a = q.hold("a", facts("a")).value();
    const QByteArray b = q.hold("b", facts("b")).value();
    QCOMPARE(q.resolve(a), QList<QByteArray>{a});
    qsizetype common = 0;
    // Count the leading bytes the two ids share; the test requires at least one.
    while (common < a.size() && common < b.size() && a[common] == b[common])
        ++common;
    QVERIFY(common > 0);
    QCOMPARE(q.resolve(a.left(common)), (QList<QByteArray>{a, b}));
    // The prefix runs up to the first '.' after the first 'Q' in b. The test expects that prefix
    // to select b alone.
    QCOMPARE(q.resolve(b.left(b.indexOf('.', b.indexOf('Q')))), QList<QByteArray>{b});
    QVERIFY(q.resolve("").isEmpty());
    QVERIFY(q.resolve("zzz").isEmpty());
}

// The default is 30 and 0 is stored as is. A negative value in the settings file falls back to 30.
void QuarantineTest::keepDaysSetting()
{
    TempDataRoot root;
    SettingsStore settings(root.settingsFile());
    QCOMPARE(Quarantine::readKeepDays(settings), 30);
    Quarantine::writeKeepDays(settings, 7);
    QCOMPARE(Quarantine::readKeepDays(settings), 7);
    Quarantine::writeKeepDays(settings, 0);
    QCOMPARE(Quarantine::readKeepDays(settings), 0);
    settings.WriteString("Technique", "Quarantine Days", "-4");
    QCOMPARE(Quarantine::readKeepDays(settings), 30);
}

QTEST_GUILESS_MAIN(QuarantineTest)
#include "tst_quarantine.moc"
