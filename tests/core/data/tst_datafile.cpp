/*
 * Tests the layer that reads and writes the program's line-based data files inside a temporary
 * data root. Reading splits on CR, LF or CR LF and keeps every other byte, NUL included; writing
 * ends each entry with CR LF and leaves the group and other permission bits clear. An append
 * happens only when the file's size matches what the caller expects, and otherwise the caller must
 * rewrite the file whole. Streamed writes go through a scratch file that reaches the target only
 * at commit. Failures come back as results whose error text names the path, writes refuse symbolic
 * links inside the root, and while a LoadNotes object lives, unexpected bytes found by reads are
 * reported to it.
 */
#include "TempDataRoot.h"
#include "core/data/DataFile.h"
#include "core/data/LineSplit.h"
#include "core/data/LoadNotes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Every slot that touches files makes its own TempDataRoot or QTemporaryDir, so no case sees
// another case's files.
class DataFileTest : public QObject
{
    Q_OBJECT

private slots:
    void lineList_data();
    void lineList();
    void wholeText_data();
    void wholeText();
    void failedWriteKeepsOldFile();
    void canonicalSize_data();
    void canonicalSize();
    void appendLines_data();
    void appendLines();
    void failedAppendLeavesNoHalfLine();
    void deferredSync();
    void unexpectedBytes_data();
    void unexpectedBytes();
    void notesOncePerLoad();
    void asOneLine_data();
    void asOneLine();
    void linksAreNeverFollowed_data();
    void linksAreNeverFollowed();
    void scratchFileIsMadeAfresh();
    void streamedWrite_data();
    void streamedWrite();
    void addedNameIsPrivate();
    void privateFolder_data();
    void privateFolder();
};

void DataFileTest::lineList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::addColumn<QByteArray>("written");
    using L = QList<QByteArray>;
    // Each of CR LF, a lone LF and a lone CR ends one entry, so "x\r\n\r\ny" gives three entries
    // with an empty one in the middle. Writing them back puts CR LF after every entry, the last
    // one included.
    QTest::newRow("crlf with empty entry")
        << QByteArray("x\r\n\r\ny") << L{"x", "", "y"} << QByteArray("x\r\n\r\ny\r\n");
    QTest::newRow("empty file") << QByteArray() << L{} << QByteArray();
    // A final break does not start an empty entry: "a\n" reads as one entry, not two.
    QTest::newRow("final break adds nothing") << QByteArray("a\n") << L{"a"} << QByteArray("a\r\n");
    QTest::newRow("cr only") << QByteArray("a\rb\r") << L{"a", "b"} << QByteArray("a\r\nb\r\n");
    // Here LF followed by CR counts as two breaks and leaves an empty entry between a and b;
    // readText treats the same pair as one break.
    QTest::newRow("mixed") << QByteArray("a\n\rb") << L{"a", "", "b"}
                           << QByteArray("a\r\n\r\nb\r\n");
    // Nothing after a NUL is lost: the byte stays in its entry, and the file reads back whole.
    QTest::newRow("nul kept") << QByteArray("a\r\nb\0c\r\nd", 9)
                              << L{"a", QByteArray("b\0c", 3), "d"}
                              << QByteArray("a\r\nb\0c\r\nd\r\n", 11);
    // The lengths are given explicitly because a QByteArray built from a literal stops at the
    // first NUL. This 4-byte input is one entry holding only a NUL, followed by x.
    QTest::newRow("nul line") << QByteArray("\0\r\nx", 4) << L{QByteArray(1, '\0'), "x"}
                              << QByteArray("\0\r\nx\r\n", 6);
    QTest::newRow("control bytes kept")
        << QByteArray("a\x01\tb\x7f\r\n") << L{"a\x01\tb\x7f"} << QByteArray("a\x01\tb\x7f\r\n");
    // Bytes above 0x7f pass through unchanged in both directions, so no text decoding takes place
    // on the way.
    QTest::newRow("8-bit kept") << QByteArray("caf\xe9\r\n\xff") << L{"caf\xe9", "\xff"}
                                << QByteArray("caf\xe9\r\n\xff\r\n");
}

void DataFileTest::lineList()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, entries);
    QFETCH(QByteArray, written);
    TempDataRoot root;
    root.write("goodaddr.dat", bytes);
    const auto read = DataFile::readLines(root.file("goodaddr.dat"));
    QVERIFY(read.ok());
    QCOMPARE(*read, entries);
    // The write takes the entries just read, so a round trip turns every break style into CR LF
    // and adds one after an unterminated last entry, as the written column shows.
    QVERIFY(DataFile::writeLines(root.file("goodaddr.dat"), *read).ok());
    QCOMPARE(root.read("goodaddr.dat"), written);
    // The 0x0077 mask keeps only the group and other read, write and execute flags of
    // QFileDevice::Permissions; an empty result means only the owner can reach the file.
    QCOMPARE(QFile::permissions(root.file("goodaddr.dat")) & 0x0077, QFileDevice::Permissions());
}

void DataFileTest::wholeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    // readText returns one block with every break turned into CR LF, so the 4 bytes "a\nb\n"
    // become the 6 bytes "a\r\nb\r\n".
    QTest::newRow("lf") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    // Unlike readLines, readText treats LF followed by CR as a single break, so "a\n\rb" gets one
    // CR LF rather than two.
    QTest::newRow("lf cr pair") << QByteArray("a\n\rb") << QByteArray("a\r\nb");
    QTest::newRow("cr lf cr lf") << QByteArray("a\r\n\r\nb") << QByteArray("a\r\n\r\nb");
    // No break is added at the end of text that lacked one.
    QTest::newRow("no final break") << QByteArray("a") << QByteArray("a");
    QTest::newRow("nul kept") << QByteArray("ab\0cd\nef", 8) << QByteArray("ab\0cd\r\nef", 9);
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void DataFileTest::wholeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    TempDataRoot root;
    root.write("unknown.txt", bytes);
    const auto read = DataFile::readText(root.file("unknown.txt"));
    QVERIFY(read.ok());
    QCOMPARE(*read, text);
}

void DataFileTest::failedWriteKeepsOldFile()
{
    // A directory where the file should be: the write must fail, name the file, and leave
    // what was there untouched (root ignores permission bits, so this is the portable fault).
    TempDataRoot root;
    // The remove must succeed, so a fresh TempDataRoot already holds log.dat. A folder with an
    // entry inside then takes over that name.
    QVERIFY(QFile::remove(root.file("log.dat")));
    QVERIFY(QDir().mkpath(root.file("log.dat") + "/in-the-way"));
    const auto written = DataFile::writeText(root.file("log.dat"), "new");
    QVERIFY(!written.ok());
    QVERIFY2(written.errorText().contains("log.dat"), qPrintable(written.errorText()));
    // The folder and its entry still being there shows that the failed write removed nothing at
    // the target.
    QVERIFY(QFileInfo(root.file("log.dat") + "/in-the-way").isDir());
}

void DataFileTest::canonicalSize_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size");
    QTest::newRow("empty") << QByteArray() << qint64(0);
    // canonicalSize returns the byte count only when the bytes are exactly the entries, each
    // followed by CR LF. Here a, the empty entry and bc take their lengths plus 2 each, so 3 + 2 +
    // 4 = 9.
    QTest::newRow("crlf lines") << QByteArray("a\r\n\r\nbc\r\n") << qint64(9);
    // An LF-only or CR-only break, or a last entry without a break, gives -1, the value
    // appendLines treats as a size that is not known.
    QTest::newRow("lf only") << QByteArray("a\nb\n") << qint64(-1);
    QTest::newRow("cr only") << QByteArray("a\r") << qint64(-1);
    QTest::newRow("no final break") << QByteArray("a\r\nb") << qint64(-1);
    // A NUL counts as an ordinary byte: "a" plus 2 and "\0b" plus 2 make 7.
    QTest::newRow("nul inside is one more byte") << QByteArray("a\r\n\0b\r\n", 7) << qint64(7);
}

void DataFileTest::canonicalSize()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QCOMPARE(DataFile::canonicalSize(bytes, LineSplit::lines(bytes)), size);
}

void DataFileTest::appendLines_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<qint64>("expectedSize");
    QTest::addColumn<bool>("appended");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("to an empty file")
        << QByteArray() << qint64(0) << true << QByteArray("x\r\ny\r\n");
    QTest::newRow("after the lines read")
        << QByteArray("a\r\n") << qint64(3) << true << QByteArray("a\r\nx\r\ny\r\n");
    // Anything but exactly what the caller knows is left alone for a whole rewrite.
    QTest::newRow("file grew since")
        << QByteArray("a\r\nb\r\n") << qint64(3) << false << QByteArray("a\r\nb\r\n");
    // A 6-byte file checked against 3, or a 1-byte file checked against 3, gives ok with false and
    // leaves the bytes as they were; the false tells the caller to rewrite the whole file.
    QTest::newRow("file shrank since") << QByteArray("a") << qint64(3) << false << QByteArray("a");
    // -1 never matches a real size, so no append happens.
    QTest::newRow("size not known")
        << QByteArray("a\r\n") << qint64(-1) << false << QByteArray("a\r\n");
}

void DataFileTest::appendLines()
{
    QFETCH(QByteArray, before);
    QFETCH(qint64, expectedSize);
    QFETCH(bool, appended);
    QFETCH(QByteArray, after);
    TempDataRoot root;
    root.write("reqcodes.dat", before);
    const auto result = DataFile::appendLines(root.file("reqcodes.dat"), expectedSize, {"x", "y"});
    // ok() only says whether an error occurred; the dereferenced bool says separately whether
    // anything was appended.
    QVERIFY(result.ok());
    QCOMPARE(*result, appended);
    QCOMPARE(root.read("reqcodes.dat"), after);

    // A missing file is not created by an append: the caller writes it whole.
    QVERIFY(QFile::remove(root.file("reqcodes.dat")));
    // Even an expected size of 0, which would match an empty file, gives ok with false for a
    // missing file, and no file is created.
    const auto missing = DataFile::appendLines(root.file("reqcodes.dat"), 0, {"x"});
    QVERIFY(missing.ok());
    QVERIFY(!*missing);
    QVERIFY(!QFile::exists(root.file("reqcodes.dat")));
}

void DataFileTest::failedAppendLeavesNoHalfLine()
{
    // A full disk: the write fails and is reported with the file's name.
    const auto full = DataFile::appendLines(QStringLiteral("/dev/full"), 0, {"x"});
    // Unlike a size mismatch, a failed write gives an error result rather than ok with false.
    QVERIFY(!full.ok());
    QVERIFY2(full.errorText().contains("/dev/full"), qPrintable(full.errorText()));

    // In the way of an append: a folder. The error names it and nothing is written.
    TempDataRoot root;
    QVERIFY(QFile::remove(root.file("retcodes.dat")));
    QVERIFY(QDir().mkpath(root.file("retcodes.dat")));
    const auto blocked = DataFile::appendLines(root.file("retcodes.dat"), 0, {"x"});
    QVERIFY(!blocked.ok());
    QVERIFY2(blocked.errorText().contains("retcodes.dat"), qPrintable(blocked.errorText()));
}

void DataFileTest::deferredSync()
{
    TempDataRoot root;
    QVERIFY(!DataFile::syncDeferred());
    {
        // Deferral lasts exactly as long as this object, as the syncDeferred checks before and
        // after the scope show.
        DataFile::DeferredSync deferred(root.path());
        QVERIFY(DataFile::syncDeferred());
        // The lines are in the file at once (a crash of the program loses nothing), only the
        // wait for the disk is left to the sync.
        QVERIFY(*DataFile::appendLines(root.file("reqcodes.dat"), 0, {"x"}));
        QCOMPARE(root.read("reqcodes.dat"), QByteArray("x\r\n"));
        QVERIFY(deferred.sync().ok());
    }
    QVERIFY(!DataFile::syncDeferred());

    // A sync that cannot be made is reported, naming the place; with nothing written there is
    // nothing to make durable.
    const QString gone = root.path() + "/gone";
    // The folder named here does not exist.
    DataFile::DeferredSync idle(gone);
    // With no write noted, sync has nothing to make durable, so it succeeds even though the folder
    // is missing.
    QVERIFY(idle.sync().ok());
    // noteDeferredWrite marks a write as pending without writing anything, so the next sync has to
    // reach the absent folder and fails.
    DataFile::noteDeferredWrite();
    const auto failed = idle.sync();
    QVERIFY(!failed.ok());
    QVERIFY2(failed.errorText().contains(gone), qPrintable(failed.errorText()));
    QVERIFY(QDir().mkpath(gone));
    QVERIFY(idle.sync().ok()); // the failed sync is tried again
}

void DataFileTest::unexpectedBytes_data()
{
    QTest::addColumn<int>("content");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("told"); // empty: nothing is said
    // The Content kinds are stored as ints because the data table holds them in an int column;
    // unexpectedBytes casts them back.
    const int entries = int(DataFile::Content::Entries);
    const int records = int(DataFile::Content::Records);
    const int text = int(DataFile::Content::Text);
    // A tab and an 8-bit byte are not reported in a list; there only NUL and the other control
    // bytes are.
    QTest::newRow("clean list") << entries << QByteArray("a\r\n\tb\r\n\xe9\r\n") << QString();
    QTest::newRow("nul in list") << entries << QByteArray("a\r\nb\0\r\nc\r\n", 10)
                                 << "holds a NUL byte in line 2. It was kept as it is, but an "
                                    "entry with such a byte matches only text";
    // Two NULs in one line still name that line only once.
    QTest::newRow("two nuls, one line")
        << entries << QByteArray("\0\0\r\n", 4) << "a NUL byte in line 1.";
    QTest::newRow("lines counted as read: lf, cr, cr lf")
        << entries << QByteArray("a\nb\rc\r\n\0", 8) << "a NUL byte in line 4.";
    QTest::newRow("control byte in list")
        << entries << QByteArray("ok\r\nbad\x1b\r\n") << "a control byte in line 2";
    QTest::newRow("nul and control") << entries << QByteArray("\x01\r\n\0\r\n\x02\r\n", 9)
                                     << "a NUL byte in line 2 and a control byte in lines 1 and 3.";
    // There are seven LF-ended NUL lines; the note lists the first five line numbers and counts
    // the rest as "2 more".
    QTest::newRow("many lines named briefly")
        << entries << QByteArray("\0\n\0\n\0\n\0\n\0\n\0\n\0\n", 14)
        << "a NUL byte in lines 1, 2, 3, 4, 5 and 2 more.";
    // Fields from mail may hold control bytes; only a NUL is out of place there.
    QTest::newRow("control byte in records")
        << records << QByteArray("a\r\nsub\x1bject\r\n") << QString();
    // Records and text report a NUL with the shorter "kept as it is" wording checked in these
    // rows.
    QTest::newRow("nul in records") << records << QByteArray("a\r\n\0\r\n", 6)
                                    << "holds a NUL byte in line 2. It was kept as it is.";
    QTest::newRow("nul in text") << text << QByteArray("Hello\r\nwor\0ld", 13)
                                 << "holds a NUL byte in line 2. It was kept as it is.";
    // A control byte in text is not reported at all.
    QTest::newRow("control byte in text") << text << QByteArray("a\x0c b") << QString();
}

void DataFileTest::unexpectedBytes()
{
    QFETCH(int, content);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, told);
    // The path only goes into the message; no file is read.
    const QString path = QStringLiteral("/root/data/goodaddr.dat");
    const QString note = DataFile::unexpected(path, bytes, static_cast<DataFile::Content>(content));
    if (told.isEmpty()) {
        QCOMPARE(note, QString());
        return;
    }
    // Every note begins with the quoted path followed by "holds", and the expected text may appear
    // anywhere after that.
    QVERIFY2(note.startsWith("The file \"" + path + "\" holds "), qPrintable(note));
    QVERIFY2(note.contains(told), qPrintable(note));
}

void DataFileTest::notesOncePerLoad()
{
    TempDataRoot root;
    // The file holds three CR LF lines, the second with a NUL inside. 25 is its byte count (10 + 5
    // + 10), given so the literal is not cut at the NUL.
    root.write("goodaddr.dat", QByteArray("friend@a\r\nx\0y\r\nfriend@b\r\n", 25));
    QStringList told;
    {
        // Notes from reads made while this object lives are gathered into it. The scope closes
        // before the checks, so they see only what was collected.
        LoadNotes notes;
        const auto lines = DataFile::readLines(root.file("goodaddr.dat"));
        QVERIFY(lines.ok());
        QCOMPARE(lines->size(), 3);
        QCOMPARE(lines->at(2), QByteArray("friend@b")); // nothing after the NUL is lost
        // Read twice in one load: still one note.
        QVERIFY(DataFile::readLines(root.file("goodaddr.dat")).ok());
        told = notes.notes();
    }
    // The single note names the file's full path and the line holding the NUL.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(root.file("goodaddr.dat")), qPrintable(told.first()));
    QVERIFY2(told.first().contains("line 2"), qPrintable(told.first()));
    // Outside a load nobody is told, and nothing is kept for later.
    QVERIFY(DataFile::readLines(root.file("goodaddr.dat")).ok());
    LoadNotes later;
    QCOMPARE(later.notes(), QStringList());
}

void DataFileTest::asOneLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << QByteArray("a b") << QByteArray("a b");
    // Each break byte becomes one space, so CR LF turns into two spaces and the 8 bytes of
    // "a\r\nb\rc\nd" stay 8 bytes.
    QTest::newRow("breaks") << QByteArray("a\r\nb\rc\nd") << QByteArray("a  b c d");
    // A NUL also becomes a space.
    QTest::newRow("nul") << QByteArray("a\0b", 3) << QByteArray("a b");
    QTest::newRow("tab and 8-bit kept") << QByteArray("a\t\xe9") << QByteArray("a\t\xe9");
}

void DataFileTest::asOneLine()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, line);
    QCOMPARE(DataFile::asOneLine(text), line);
    // One line it is, and it stays one line through a file.
    TempDataRoot root;
    // Reading back exactly one entry holds only because asOneLine left no CR or LF in the text.
    QVERIFY(DataFile::writeLines(root.file("badaddr.dat"), {DataFile::asOneLine(text)}).ok());
    QCOMPARE(*DataFile::readLines(root.file("badaddr.dat")), QList<QByteArray>{line});
}

void DataFileTest::linksAreNeverFollowed_data()
{
    QTest::addColumn<QString>("write");
    QTest::newRow("whole file") << "whole";
    QTest::newRow("append") << "append";
    QTest::newRow("scratch file") << "scratch";
}

void DataFileTest::linksAreNeverFollowed()
{
    QFETCH(QString, write);
    // The data root itself reached through a link (people move it): allowed. A link inside it,
    // pointing outside: refused, named, and neither it nor its target is touched.
    QTemporaryDir place;
    TempDataRoot real;
    const QString movedRoot = place.filePath("moved");
    // movedRoot is a symbolic link to the real root; a link at the root itself is accepted for all
    // three write paths.
    QVERIFY(QFile::link(real.path(), movedRoot));
    const QString outside = place.filePath("outside.txt");
    {
        QFile f(outside);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not Quorvex's\n");
    }
    // The outside file is made readable by others, so a permission change by DataFile would show
    // up as a lost ReadOther bit.
    QVERIFY(QFile::setPermissions(outside, QFile::permissions(outside) | QFileDevice::ReadOther));
    const QString dataFile = movedRoot + "/data/goodaddr.dat";
    const QString link = movedRoot + "/data/temp.dat.part";

    // Through the linked data root, writing a real file works.
    switch (write == "whole" ? 0 : write == "append" ? 1 : 2) {
    case 0:
        QVERIFY(DataFile::writeLines(dataFile, {"a"}).ok());
        break;
    case 1:
        QVERIFY(*DataFile::appendLines(dataFile, 0, {"a"}));
        break;
    default: {
        // Writer::open takes the target, a wait mode and a scratch path; commit puts the written
        // bytes at the target.
        auto writer = DataFile::Writer::open(dataFile, DataFile::Wait::Never, dataFile + ".part");
        QVERIFY(writer.ok());
        writer->write("a\r\n");
        QVERIFY(writer->commit().ok());
    }
    }
    // real.read looks under the real root, so the write made through movedRoot landed in the real
    // data folder.
    QCOMPARE(real.read("goodaddr.dat"), QByteArray("a\r\n"));

    // The scratch name temp.dat.part now becomes a link to the file outside the root.
    QVERIFY(QFile::link(outside, link));
    QString error;
    if (write == "whole") {
        error = DataFile::writeLines(link, {"remote content"}).errorText();
    } else if (write == "append") {
        // 14 is the byte length of the outside file's text, so the size check alone would allow
        // this append; the refusal can only come from the link.
        const auto appended = DataFile::appendLines(link, 14, {"remote content"});
        QVERIFY(!appended.ok());
        error = appended.errorText();
    } else {
        // Here the target is an ordinary new name and only the scratch path is the link, so open
        // itself must already fail.
        const auto writer =
            DataFile::Writer::open(movedRoot + "/data/temp.dat", DataFile::Wait::Never, link);
        QVERIFY(!writer.ok());
        error = writer.errorText();
    }
    QVERIFY2(error.contains(link), qPrintable(error));
    QVERIFY2(error.contains("symbolic link"), qPrintable(error));
    // The link is left in place, not replaced by a regular file.
    QVERIFY(QFileInfo(link).isSymLink());
    QFile target(outside);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), QByteArray("not Quorvex's\n"));
    QVERIFY(QFile::permissions(outside) & QFileDevice::ReadOther); // not made 0600 either
}

void DataFileTest::scratchFileIsMadeAfresh()
{
    // A file left from before may be a second name of a held copy: it is replaced, never
    // rewritten in place.
    TempDataRoot root;
    root.write("temp.dat.part", "old message");
    const QString copy = root.path() + "/held";
    // ::link makes a hard link, so held and the scratch file are two names of one file; writing
    // into that file in place would change held as well.
    QVERIFY(::link(QFile::encodeName(root.file("temp.dat.part")).constData(),
                   QFile::encodeName(copy).constData()) == 0);
    auto writer = DataFile::Writer::open(root.file("temp.dat"), DataFile::Wait::Never,
                                         root.file("temp.dat.part"));
    QVERIFY(writer.ok());
    writer->write("new");
    QVERIFY(writer->commit().ok());
    QCOMPARE(root.read("temp.dat"), QByteArray("new"));
    QVERIFY(!QFile::exists(root.file("temp.dat.part")));
    QFile held(copy);
    QVERIFY(held.open(QIODevice::ReadOnly));
    QCOMPARE(held.readAll(), QByteArray("old message"));
    QCOMPARE(QFile::permissions(root.file("temp.dat")) & 0x0077, QFileDevice::Permissions());
}

void DataFileTest::streamedWrite_data()
{
    QTest::addColumn<QString>("end");  // how the writer is finished
    QTest::addColumn<QString>("temp"); // its file name until then; empty for a unique one
    // An empty temp column passes a null QString, and the writer then picks a unique scratch name
    // itself.
    QTest::newRow("committed, unique name") << "commit" << QString();
    QTest::newRow("committed, known name") << "commit"
                                           << "temp.dat.part";
    QTest::newRow("abandoned") << "abandon"
                               << "temp.dat.part";
    QTest::newRow("dropped") << "drop" << QString();
    QTest::newRow("write fails") << "fail"
                                 << "temp.dat.part";
}

void DataFileTest::streamedWrite()
{
    // Pieces of every size, small lines and one larger than the writer gathers, arrive whole
    // and in order, or not at all: until the commit the old file stays as it was.
    QFETCH(QString, end);
    QFETCH(QString, temp);
    TempDataRoot root;
    root.write("temp.dat", "old message");
    const QString path = root.file("temp.dat");
    QByteArray expected;
    {
        auto writer = DataFile::Writer::open(path, DataFile::Wait::WithRun,
                                             temp.isEmpty() ? QString() : root.file(temp));
        QVERIFY(writer.ok());
        // 3000 short lines and one 200 KiB block of 204800 bytes go through the writer, and
        // expected is built in the same order for the final comparison.
        for (int i = 0; i < 3000; ++i) {
            const QByteArray line = "line " + QByteArray::number(i) + "\r\n";
            writer->write(line);
            expected += line;
        }
        const QByteArray large(200 * 1024, 'x');
        writer->write(large);
        expected += large;
        writer->write("end\r\n");
        expected += "end\r\n";
        QCOMPARE(root.read("temp.dat"), QByteArray("old message"));
        if (end == "commit") {
            QVERIFY(writer->commit().ok());
        } else if (end == "abandon") {
            writer->abandon();
            // After abandon there is nothing to commit, so commit fails.
            QVERIFY(!writer->commit().ok()); // nothing left to commit
        } else if (end == "fail") {
            // The file's place taken by a folder: the rename fails and names the file.
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkpath(path + "/in-the-way"));
            const auto committed = writer->commit();
            QVERIFY(!committed.ok());
            QVERIFY2(committed.errorText().contains(path), qPrintable(committed.errorText()));
        }
    }
    if (end == "commit") {
        QCOMPARE(root.read("temp.dat"), expected);
        QCOMPARE(QFile::permissions(path) & 0x0077, QFileDevice::Permissions());
    } else if (end == "fail") {
        QVERIFY(QFileInfo(path + "/in-the-way").isDir());
    } else {
        QCOMPARE(root.read("temp.dat"), QByteArray("old message"));
    }
    // Nothing is left beside the file, whatever the end.
    QCOMPARE(QDir(root.path() + "/data").entryList({"temp.dat?*"}, QDir::Files), QStringList());
}

void DataFileTest::addedNameIsPrivate()
{
    TempDataRoot root;
    root.write("temp.dat", "message");
    // The source gets ReadOther so it is visible whether the new name takes those bits over.
    QVERIFY(QFile::setPermissions(root.file("temp.dat"), QFileDevice::ReadOwner |
                                                             QFileDevice::WriteOwner |
                                                             QFileDevice::ReadOther));
    const QString second = root.path() + "/second";
    QVERIFY(DataFile::addName(root.file("temp.dat"), second, DataFile::Wait::WithRun).ok());
    // 7 is the length of "message", so the new name reaches the same bytes.
    QCOMPARE(QFileInfo(second).size(), qint64(7));
    QCOMPARE(QFile::permissions(second) & 0x0077, QFileDevice::Permissions());
    // A name taken already is refused, and a link there is named.
    QVERIFY(!DataFile::addName(root.file("temp.dat"), second, DataFile::Wait::WithRun).ok());
    const QString link = root.path() + "/link";
    // The link points at a path that does not exist; refusing it must not create that path, as the
    // last check confirms.
    QVERIFY(QFile::link(root.path() + "/nowhere", link));
    const auto linked = DataFile::addName(root.file("temp.dat"), link, DataFile::Wait::Disk);
    QVERIFY(!linked.ok());
    QVERIFY2(linked.errorText().contains("symbolic link"), qPrintable(linked.errorText()));
    QVERIFY(!QFileInfo::exists(root.path() + "/nowhere"));
}

void DataFileTest::privateFolder_data()
{
    QTest::addColumn<bool>("existed");
    QTest::addColumn<int>("existing"); // DataFile::Existing
    QTest::addColumn<bool>("isPrivate");
    // A folder that did not exist is created private whatever the Existing mode.
    QTest::newRow("made") << false << int(DataFile::Existing::Keep) << true;
    // With Keep, an existing folder keeps its ReadOther and ExeOther bits; MakePrivate clears all
    // group and other bits.
    QTest::newRow("kept as it was") << true << int(DataFile::Existing::Keep) << false;
    QTest::newRow("made private again") << true << int(DataFile::Existing::MakePrivate) << true;
}

void DataFileTest::privateFolder()
{
    QFETCH(bool, existed);
    QFETCH(int, existing);
    QFETCH(bool, isPrivate);
    QTemporaryDir dir;
    // a/b needs two levels, so makeFolder also creates missing parents.
    const QString folder = dir.filePath("a/b");
    if (existed) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
    }
    QVERIFY(DataFile::makeFolder(folder, DataFile::Existing(existing)).ok());
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE((QFile::permissions(folder) & 0x0077) == QFileDevice::Permissions(), isPrivate);

    // A file in a folder's place is named.
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // This call uses makeFolder's default Existing mode; a regular file at the path must give an
    // error naming it.
    const auto made = DataFile::makeFolder(dir.filePath("file"));
    QVERIFY(!made.ok());
    QVERIFY2(made.errorText().contains(dir.filePath("file")), qPrintable(made.errorText()));
}

QTEST_GUILESS_MAIN(DataFileTest)
#include "tst_datafile.moc"
