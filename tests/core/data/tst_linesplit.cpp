#include "core/data/LineSplit.h"

#include <QTest>

// Every way a line is cut or its break rewritten, checked against one table, so that the
// copies, the views, the reader and the CR LF variants cannot come to disagree.
class LineSplitTest : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void viewsPointIntoTheBytes();
    void readerStopsAnywhere();
};

void LineSplitTest::table_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("crLf");        // toCrLf
    QTest::addColumn<QByteArray>("crLfJoining"); // toCrLfJoiningLfCr
    using L = QList<QByteArray>;
    QTest::newRow("empty") << QByteArray() << L{} << QByteArray() << QByteArray();
    QTest::newRow("no final break")
        << QByteArray("a") << L{"a"} << QByteArray("a") << QByteArray("a");
    QTest::newRow("lf") << QByteArray("a\nb\n") << L{"a", "b"} << QByteArray("a\r\nb\r\n")
                        << QByteArray("a\r\nb\r\n");
    QTest::newRow("cr") << QByteArray("a\rb\r") << L{"a", "b"} << QByteArray("a\r\nb\r\n")
                        << QByteArray("a\r\nb\r\n");
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << L{"a", "b"} << QByteArray("a\r\nb\r\n")
                          << QByteArray("a\r\nb\r\n");
    QTest::newRow("crlf, empty line") << QByteArray("a\r\n\r\nb") << L{"a", "", "b"}
                                      << QByteArray("a\r\n\r\nb") << QByteArray("a\r\n\r\nb");
    // LF CR is two breaks when split and for mail, one break in a kept text.
    QTest::newRow("lfcr") << QByteArray("a\n\rb") << L{"a", "", "b"} << QByteArray("a\r\n\r\nb")
                          << QByteArray("a\r\nb");
    QTest::newRow("lfcr at the end")
        << QByteArray("a\n\r") << L{"a", ""} << QByteArray("a\r\n\r\n") << QByteArray("a\r\n");
    QTest::newRow("bare cr run") << QByteArray("a\r\r\rb\n") << L{"a", "", "", "b"}
                                 << QByteArray("a\r\n\r\n\r\nb\r\n")
                                 << QByteArray("a\r\n\r\n\r\nb\r\n");
    QTest::newRow("cr cr lf") << QByteArray("a\r\r\nb") << L{"a", "", "b"}
                              << QByteArray("a\r\n\r\nb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("only breaks") << QByteArray("\r\n\n\r") << L{"", "", ""}
                                 << QByteArray("\r\n\r\n\r\n") << QByteArray("\r\n\r\n");
    QTest::newRow("nul kept") << QByteArray("a\0b\r\n\0", 6)
                              << L{QByteArray("a\0b", 3), QByteArray(1, '\0')}
                              << QByteArray("a\0b\r\n\0", 6) << QByteArray("a\0b\r\n\0", 6);
    QTest::newRow("8-bit and control kept")
        << QByteArray("caf\xe9\x01\tx\x7f\n\xff") << L{"caf\xe9\x01\tx\x7f", "\xff"}
        << QByteArray("caf\xe9\x01\tx\x7f\r\n\xff") << QByteArray("caf\xe9\x01\tx\x7f\r\n\xff");
}

void LineSplitTest::table()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, crLf);
    QFETCH(QByteArray, crLfJoining);
    QCOMPARE(LineSplit::lines(bytes), lines);
    QCOMPARE(LineSplit::views(bytes), lines);
    QList<QByteArray> read;
    LineSplit::Reader reader(bytes);
    for (QByteArrayView line; reader.next(line);)
        read.append(line.toByteArray());
    QCOMPARE(read, lines);
    QCOMPARE(LineSplit::toCrLf(bytes), crLf);
    QCOMPARE(LineSplit::toCrLfJoiningLfCr(bytes), crLfJoining);
    // A text already in CR LF form stays as it is.
    QCOMPARE(LineSplit::toCrLf(crLf), crLf);
    QCOMPARE(LineSplit::toCrLfJoiningLfCr(crLfJoining), crLfJoining);
}

void LineSplitTest::viewsPointIntoTheBytes()
{
    // A message of many bare CRs and long lines: the views share its bytes, nothing is copied.
    QByteArray bytes = QByteArray(100000, '\r') + QByteArray(5000, 'x') + "\r\ny";
    const QList<QByteArray> lines = LineSplit::views(bytes);
    QCOMPARE(lines.size(), 100002);
    QCOMPARE(lines.at(100000), QByteArray(5000, 'x'));
    QCOMPARE(lines.at(100000).constData(), bytes.constData() + 100000);
    QCOMPARE(lines.last().constData(), bytes.constData() + bytes.size() - 1);
}

void LineSplitTest::readerStopsAnywhere()
{
    // The header reader stops at the first empty line; what follows is not looked at.
    LineSplit::Reader reader("Subject: x\r\n\r\nbody\r\n");
    QByteArrayView line;
    QVERIFY(reader.next(line));
    QCOMPARE(line, QByteArrayView("Subject: x"));
    QVERIFY(reader.next(line));
    QVERIFY(line.isEmpty());
    QVERIFY(reader.next(line));
    QCOMPARE(line, QByteArrayView("body"));
    QVERIFY(!reader.next(line));
    QVERIFY(!reader.next(line));
}

QTEST_GUILESS_MAIN(LineSplitTest)
#include "tst_linesplit.moc"
