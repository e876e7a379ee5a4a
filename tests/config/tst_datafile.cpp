/*
 * Tests DataFile reading and writing on files in a temporary data root. readLines splits on CR,
 * LF, CRLF or LF followed by CR, stops at a NUL and keeps 8-bit bytes. writeLines ends each entry
 * with CRLF and leaves no group or other permission bits. readText turns line breaks into CRLF. A
 * failed writeText names the file and leaves whatever stood in its place.
 */
#include "config/DataFile.h"
#include "TempDataRoot.h"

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
};

void DataFileTest::lineList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::addColumn<QByteArray>("written");
    using L = QList<QByteArray>;
    // The empty line between two CRLFs stays an entry, and the last entry, which had no break,
    // gets CRLF when written.
    QTest::newRow("crlf with empty entry") << QByteArray("x\r\n\r\ny") << L{"x", "", "y"}
                                           << QByteArray("x\r\n\r\ny\r\n");
    QTest::newRow("empty file") << QByteArray() << L{} << QByteArray();
    // A final break ends the last entry without adding an empty one after it.
    QTest::newRow("final break adds nothing") << QByteArray("a\n") << L{"a"} << QByteArray("a\r\n");
    QTest::newRow("cr only") << QByteArray("a\rb\r") << L{"a", "b"} << QByteArray("a\r\nb\r\n");
    // As lines, LF followed by CR counts as two breaks and yields an empty entry; wholeText below
    // reads the same pair as one break.
    QTest::newRow("mixed") << QByteArray("a\n\rb") << L{"a", "", "b"}
                           << QByteArray("a\r\n\r\nb\r\n");
    // The explicit length keeps the NUL inside the array; reading stops there, so c is dropped.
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
    // The 0x0077 mask covers the group and other bits of QFileDevice::Permissions, so only the
    // owner may have access.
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
    // Length 5 keeps the NUL; the text ends before it.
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
    // TempDataRoot has already created log.dat, since this removal is expected to succeed.
    QVERIFY(QFile::remove(root.file("log.dat")));
    // A directory named log.dat, with a child, stands where the file would be written.
    QVERIFY(QDir().mkpath(root.file("log.dat") + "/in-the-way"));
    const auto written = DataFile::writeText(root.file("log.dat"), "new");
    QVERIFY(!written.ok());
    QVERIFY2(written.errorText().contains("log.dat"), qPrintable(written.errorText()));
    // The failed write left the directory and its child in place.
    QVERIFY(QFileInfo(root.file("log.dat") + "/in-the-way").isDir());
}

QTEST_GUILESS_MAIN(DataFileTest)
#include "tst_datafile.moc"
