// When codes were issued and requests arrived: times.dat read and written beside the code and
// request files, entries without a time, the cutoff, and expired codes leaving their files in
// one rewrite while the rest keep their order.
#include "core/data/DataFile.h"
#include "core/filter/CodeBook.h"
#include "core/filter/IssueTimes.h"

#include "TempDataRoot.h"

#include <QTest>

namespace {

using Kind = IssueTimes::Kind;
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1796000000);

} // namespace

class IssueTimesTest : public QObject
{
    Q_OBJECT

private slots:
    void expired_data();
    void expired();
    void fileKeepsOnlyOutstandingEntries();
    void expiredCodesLeaveTheirFile();
};

void IssueTimesTest::expired_data()
{
    QTest::addColumn<int>("ageSeconds"); // -1: no time recorded
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("expired");
    const int day = 24 * 3600;
    QTest::newRow("a day short of the limit") << 29 * day << 30 << false;
    QTest::newRow("exactly at the limit") << 30 * day << 30 << false;
    QTest::newRow("a second past the limit") << 30 * day + 1 << 30 << true;
    QTest::newRow("no limit") << 4000 * day << 0 << false;
    QTest::newRow("no recorded time") << -1 << 1 << false;
    QTest::newRow("issued in the future (clock set back)") << -day << 1 << false;
}

void IssueTimesTest::expired()
{
    QFETCH(int, ageSeconds);
    QFETCH(int, days);
    QFETCH(bool, expired);
    IssueTimes times;
    if (ageSeconds != -1)
        times.stamp(Kind::RequestCode, "ABCDEFGHIJKLMNOP", kNow.addSecs(-ageSeconds));
    const QDateTime cutoff = IssueTimes::cutoff(days, kNow);
    QCOMPARE(times.expired(Kind::RequestCode, "ABCDEFGHIJKLMNOP", cutoff), expired);
    // Kinds are apart: the same key as another kind has no time.
    QVERIFY(!times.expired(Kind::ReturnCode, "ABCDEFGHIJKLMNOP", cutoff));
}

void IssueTimesTest::fileKeepsOnlyOutstandingEntries()
{
    TempDataRoot root;
    const QString path = root.file(IssueTimes::fileName());
    // Hand-edited and damaged lines are passed over.
    root.write(IssueTimes::fileName(), "request 1700000000 ABCDEFGHIJKLMNOP\r\n"
                                       "return 1700000001 QRSTUVWXYZABCDEF\r\n"
                                       "pending 1700000002 Ann Example <ann@example.org>\r\n"
                                       "request notanumber ZZZZZZZZZZZZZZZZ\r\n"
                                       "unknown 1700000003 XYZ\r\n"
                                       "request 1700000004\r\n"
                                       "\r\n");
    IssueTimes times;
    QVERIFY(times.load(path).ok());
    QCOMPARE(times.issued(Kind::RequestCode, "ABCDEFGHIJKLMNOP"),
             QDateTime::fromSecsSinceEpoch(1700000000));
    QCOMPARE(times.issued(Kind::PendingRequest, "Ann Example <ann@example.org>"),
             QDateTime::fromSecsSinceEpoch(1700000002));
    QVERIFY(!times.issued(Kind::RequestCode, "ZZZZZZZZZZZZZZZZ"));

    // Entries that came before times were kept get one; those with a time keep theirs.
    QCOMPARE(
        times.stampMissing(Kind::RequestCode, {"ABCDEFGHIJKLMNOP", "NEWNEWNEWNEWNEWN", ""}, kNow),
        1);
    QCOMPARE(times.issued(Kind::RequestCode, "NEWNEWNEWNEWNEWN"), kNow);

    // Retired codes and answered requests go with the next save.
    QVERIFY(times
                .save(path, {"NEWNEWNEWNEWNEWN", "ABCDEFGHIJKLMNOP"}, {},
                      {"Ann Example <ann@example.org>"})
                .ok());
    QCOMPARE(root.read(IssueTimes::fileName()),
             "request " + QByteArray::number(kNow.toSecsSinceEpoch()) +
                 " NEWNEWNEWNEWNEWN\r\n"
                 "request 1700000000 ABCDEFGHIJKLMNOP\r\n"
                 "pending 1700000002 Ann Example <ann@example.org>\r\n");
    QVERIFY(!times.issued(Kind::ReturnCode, "QRSTUVWXYZABCDEF"));

    // A data root of an older version has no such file: nothing has a time yet.
    IssueTimes fresh;
    QVERIFY(fresh.load(root.file("no-such-file.dat")).ok());
    QVERIFY(!fresh.issued(Kind::RequestCode, "ABCDEFGHIJKLMNOP"));
}

void IssueTimesTest::expiredCodesLeaveTheirFile()
{
    TempDataRoot root;
    root.write("reqcodes.dat", "AAAAAAAAAAAAAAAA\r\nBBBBBBBBBBBBBBBB\r\nnot a code\r\n"
                               "CCCCCCCCCCCCCCCC\r\n");
    IssueTimes times;
    CodeBook codes;
    codes.setDataRoot(root.root());
    codes.setIssueTimes(&times);
    QVERIFY(codes.LoadRequestCodes().ok());
    times.stamp(Kind::RequestCode, "AAAAAAAAAAAAAAAA", kNow.addDays(-40));
    times.stamp(Kind::RequestCode, "BBBBBBBBBBBBBBBB", kNow.addDays(-10));
    times.stamp(Kind::RequestCode, "CCCCCCCCCCCCCCCC", kNow.addDays(-31));
    times.stamp(Kind::RequestCode, "not a code", kNow.addDays(-40));
    const QDateTime cutoff = IssueTimes::cutoff(30, kNow);

    // An expired code matches nothing, even first in the list.
    const QList<QByteArray> lines{"x AAAAAAAAAAAAAAAA y", "BBBBBBBBBBBBBBBB"};
    QCOMPARE(codes.FindCode(CodeBook::Kind::Request, lines, cutoff).value_or(-1), 1);
    QCOMPARE(codes.FindCode(CodeBook::Kind::Request, lines).value_or(-1), 0);
    QVERIFY(!codes.FindCode(CodeBook::Kind::Request, {"CCCCCCCCCCCCCCCC"}, cutoff));

    const auto gone = codes.retireExpired(CodeBook::Kind::Request, cutoff);
    QVERIFY(gone.ok());
    QCOMPARE(*gone, 2);
    // A line that is no code stays in the file whatever its age, and the order stays.
    QCOMPARE(root.read("reqcodes.dat"), QByteArray("BBBBBBBBBBBBBBBB\r\nnot a code\r\n"));
    QCOMPARE(codes.RequestCodes(), (QList<QByteArray>{"BBBBBBBBBBBBBBBB", "not a code"}));
    QCOMPARE(*codes.retireExpired(CodeBook::Kind::Request, cutoff), 0);

    // A new code gets its time as it is issued.
    const auto issued = codes.IssueReturnCode();
    QVERIFY(issued.ok());
    QVERIFY(times.issued(Kind::ReturnCode, *issued).has_value());
}

QTEST_GUILESS_MAIN(IssueTimesTest)
#include "tst_issuetimes.moc"
