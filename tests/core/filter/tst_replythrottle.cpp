/*
 * Drives ReplyThrottle with fixed clock times instead of the real clock, so period and day
 * boundaries can be hit exactly. Each test first loads the throttle from a file under a temporary
 * data root, then calls check and record. The tests expect four things: a second reply to the same
 * sender within the period is refused, challenges per day are capped, state carries over to a new
 * object loading the same file, and replies whose period is over do not pile up in that file.
 */
#include "TempDataRoot.h"
#include "core/filter/ReplyThrottle.h"

#include <QTest>

using Verdict = ReplyThrottle::Verdict;

class ReplyThrottleTest : public QObject
{
    Q_OBJECT

private slots:
    void oneReplyPerPeriod_data();
    void oneReplyPerPeriod();
    void dailyChallengeCap();
    void survivesRestart();
    void fileStaysSmall();
};

// Each row gives the second sender, how many hours after the first reply it is checked, and the
// expected verdict, held as int in the data column.
void ReplyThrottleTest::oneReplyPerPeriod_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("hoursLater");
    QTest::addColumn<int>("verdict");
    QTest::newRow("same sender soon")
        << QByteArray("ann@example.org") << 1 << int(Verdict::RecentlyAnswered);
    // Address matching ignores case and surrounding blanks, and 23 hours is still inside the
    // default period, while the next row shows it is over at exactly 24 hours.
    QTest::newRow("other case and blanks")
        << QByteArray(" Ann@Example.ORG ") << 23 << int(Verdict::RecentlyAnswered);
    QTest::newRow("after the period")
        << QByteArray("ann@example.org") << 24 << int(Verdict::Allowed);
    QTest::newRow("other sender") << QByteArray("bob@example.org") << 1 << int(Verdict::Allowed);
}

void ReplyThrottleTest::oneReplyPerPeriod()
{
    QFETCH(QByteArray, second);
    QFETCH(int, hoursLater);
    QFETCH(int, verdict);
    TempDataRoot root;
    ReplyThrottle throttle;
    QVERIFY(throttle.load(root.file(ReplyThrottle::fileName())).ok());
    const QDateTime start(QDate(2026, 3, 7), QTime(9, 0));
    // Nothing is recorded yet, so the first check is allowed; record then stores the reply at
    // start.
    QCOMPARE(throttle.check("ann@example.org", true, start), Verdict::Allowed);
    QVERIFY(throttle.record("ann@example.org", true, start).ok());
    // The verdict is compared as int because the data column stores it as int.
    QCOMPARE(int(throttle.check(second, true, start.addSecs(hoursLater * 3600))), verdict);
}

void ReplyThrottleTest::dailyChallengeCap()
{
    TempDataRoot root;
    ReplyThrottle throttle;
    // The second limit is the daily challenge cap that the loop below runs into.
    throttle.setLimits({24, 200});
    QVERIFY(throttle.load(root.file(ReplyThrottle::fileName())).ok());
    const QDateTime morning(QDate(2026, 3, 7), QTime(8, 0));
    int sent = 0;
    // Every sender is distinct, so only the daily cap can refuse: of 250 attempts, 200 are
    // recorded and 50 are skipped.
    for (int i = 0; i < 250; ++i) {
        const QByteArray sender = "stranger" + QByteArray::number(i) + "@example.net";
        if (throttle.check(sender, true, morning) != Verdict::Allowed)
            continue;
        QVERIFY(throttle.record(sender, true, morning).ok());
        ++sent;
    }
    QCOMPARE(sent, 200);
    QCOMPARE(throttle.check("late@example.net", true, morning), Verdict::DailyLimitReached);
    // Replies that are not challenges are not capped by the daily limit.
    QCOMPARE(throttle.check("late@example.net", false, morning), Verdict::Allowed);
    // A new day starts a new count.
    QCOMPARE(throttle.check("late@example.net", true, morning.addDays(1)), Verdict::Allowed);
}

void ReplyThrottleTest::survivesRestart()
{
    TempDataRoot root;
    const QString path = root.file(ReplyThrottle::fileName());
    const QDateTime now(QDate(2026, 3, 7), QTime(8, 0));
    {
        ReplyThrottle throttle;
        QVERIFY(throttle.load(path).ok());
        QVERIFY(throttle.record("ann@example.org", true, now).ok());
        // Ann's reply is recorded as a challenge and Bob's as a plain reply, so the day's
        // challenge count below is 1.
        QVERIFY(throttle.record("bob@example.org", false, now).ok());
    }
    ReplyThrottle reloaded;
    QVERIFY(reloaded.load(path).ok());
    // Checked 60 seconds later, both senders are still within the period, whichever kind of reply
    // they got.
    QCOMPARE(reloaded.check("ann@example.org", false, now.addSecs(60)), Verdict::RecentlyAnswered);
    QCOMPARE(reloaded.check("bob@example.org", false, now.addSecs(60)), Verdict::RecentlyAnswered);
    QCOMPARE(reloaded.challengesOn(now.date()), 1);
}

void ReplyThrottleTest::fileStaysSmall()
{
    // Every reply reaches the file at once, yet replies whose period is over do not pile up:
    // a year of strangers leaves a file the size of one period's.
    TempDataRoot root;
    const QString path = root.file(ReplyThrottle::fileName());
    ReplyThrottle throttle;
    // The first limit is set to 1 here, against 24 above, so replies fall out of the period
    // quickly while 3000 replies ten minutes apart span 500 hours.
    throttle.setLimits({1, 200});
    QVERIFY(throttle.load(path).ok());
    const QDateTime start(QDate(2026, 3, 7), QTime(8, 0));
    QDateTime now = start;
    // record is called without check, so every reply is written regardless of verdict.
    for (int i = 0; i < 3000; ++i) {
        now = start.addSecs(i * 600);
        QVERIFY(throttle.record("s" + QByteArray::number(i) + "@example.net", true, now).ok());
    }
    // 3000 replies must leave fewer than 600 lines, which only holds if expired replies are
    // dropped as new ones are written; on failure the start of the file is printed.
    QVERIFY2(root.read(ReplyThrottle::fileName()).count('\n') < 600,
             root.read(ReplyThrottle::fileName()).left(200).constData());

    ReplyThrottle reloaded;
    reloaded.setLimits({1, 200});
    QVERIFY(reloaded.load(path).ok());
    // s2999 was recorded at now and is still inside the period; s2990 was recorded 9 × 600 = 5400
    // seconds earlier, which this test expects to be past it.
    QCOMPARE(reloaded.check("s2999@example.net", false, now), Verdict::RecentlyAnswered);
    QCOMPARE(reloaded.check("s2990@example.net", false, now), Verdict::Allowed);
    // Dropping expired replies must not lose the day's challenge count: the reloaded object
    // reports the same number as the live one.
    QCOMPARE(reloaded.challengesOn(now.date()), throttle.challengesOn(now.date()));
}

QTEST_GUILESS_MAIN(ReplyThrottleTest)
#include "tst_replythrottle.moc"
