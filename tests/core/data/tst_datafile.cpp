#include "TempDataRoot.h"
#include "core/data/DataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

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
};

void DataFileTest::lineList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::addColumn<QByteArray>("written");
    using L = QList<QByteArray>;
    QTest::newRow("crlf with empty entry")
        << QByteArray("x\r\n\r\ny") << L{"x", "", "y"} << QByteArray("x\r\n\r\ny\r\n");
    QTest::newRow("empty file") << QByteArray() << L{} << QByteArray();
    QTest::newRow("final break adds nothing") << QByteArray("a\n") << L{"a"} << QByteArray("a\r\n");
    QTest::newRow("cr only") << QByteArray("a\rb\r") << L{"a", "b"} << QByteArray("a\r\nb\r\n");
    QTest::newRow("mixed") << QByteArray("a\n\rb") << L{"a", "", "b"}
                           << QByteArray("a\r\n\r\nb\r\n");
    QTest::newRow("nul stops") << QByteArray("a\r\nb\0c\r\n", 8) << L{"a", "b"}
                               << QByteArray("a\r\nb\r\n");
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
    QVERIFY(DataFile::writeLines(root.file("goodaddr.dat"), *read).ok());
    QCOMPARE(root.read("goodaddr.dat"), written);
    QCOMPARE(QFile::permissions(root.file("goodaddr.dat")) & 0x0077, QFileDevice::Permissions());
}

void DataFileTest::wholeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("lf") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("lf cr pair") << QByteArray("a\n\rb") << QByteArray("a\r\nb");
    QTest::newRow("cr lf cr lf") << QByteArray("a\r\n\r\nb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("no final break") << QByteArray("a") << QByteArray("a");
    QTest::newRow("nul stops") << QByteArray("ab\0cd", 5) << QByteArray("ab");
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
    QVERIFY(QFile::remove(root.file("log.dat")));
    QVERIFY(QDir().mkpath(root.file("log.dat") + "/in-the-way"));
    const auto written = DataFile::writeText(root.file("log.dat"), "new");
    QVERIFY(!written.ok());
    QVERIFY2(written.errorText().contains("log.dat"), qPrintable(written.errorText()));
    QVERIFY(QFileInfo(root.file("log.dat") + "/in-the-way").isDir());
}

void DataFileTest::canonicalSize_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size");
    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("crlf lines") << QByteArray("a\r\n\r\nbc\r\n") << qint64(9);
    QTest::newRow("lf only") << QByteArray("a\nb\n") << qint64(-1);
    QTest::newRow("cr only") << QByteArray("a\r") << qint64(-1);
    QTest::newRow("no final break") << QByteArray("a\r\nb") << qint64(-1);
    QTest::newRow("nul inside") << QByteArray("a\r\n\0b\r\n", 6) << qint64(-1);
}

void DataFileTest::canonicalSize()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QCOMPARE(DataFile::canonicalSize(bytes, DataFile::splitLines(bytes)), size);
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
    QTest::newRow("file shrank since") << QByteArray("a") << qint64(3) << false << QByteArray("a");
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
    QVERIFY(result.ok());
    QCOMPARE(*result, appended);
    QCOMPARE(root.read("reqcodes.dat"), after);

    // A missing file is not created by an append: the caller writes it whole.
    QVERIFY(QFile::remove(root.file("reqcodes.dat")));
    const auto missing = DataFile::appendLines(root.file("reqcodes.dat"), 0, {"x"});
    QVERIFY(missing.ok());
    QVERIFY(!*missing);
    QVERIFY(!QFile::exists(root.file("reqcodes.dat")));
}

void DataFileTest::failedAppendLeavesNoHalfLine()
{
    // A full disk: the write fails and is reported with the file's name.
    const auto full = DataFile::appendLines(QStringLiteral("/dev/full"), 0, {"x"});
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
    DataFile::DeferredSync idle(gone);
    QVERIFY(idle.sync().ok());
    DataFile::noteDeferredWrite();
    const auto failed = idle.sync();
    QVERIFY(!failed.ok());
    QVERIFY2(failed.errorText().contains(gone), qPrintable(failed.errorText()));
    QVERIFY(QDir().mkpath(gone));
    QVERIFY(idle.sync().ok()); // the failed sync is tried again
}

QTEST_GUILESS_MAIN(DataFileTest)
#include "tst_datafile.moc"
