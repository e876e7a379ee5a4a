/*
 * Tests the scheduler that follows ServerSettings: the check box and the minutes start, stop and
 * re-time its MailTimer, a tick emits runRequested unless suspended, and POP client states and
 * counts become status texts. beginRun and endRun bracket a run: during it the tray shows image 5,
 * the check button is disabled and the timer is stopped; endRun restores the timer as the settings
 * then say and works out the resting image from the pending requests and the message count. While
 * suspended the image is 3, and new requests or counts reach the image only when the scheduler
 * next comes to rest.
 */
#include "core/config/ServerSettings.h"
#include "core/config/SettingsStore.h"
#include "core/session/MailScheduler.h"

#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A scheduler following server settings of its own, as the workspace's follows its own.
struct Scheduled
{
    // Members are built in this order and destroyed in reverse, so the store exists before the
    // settings that read it, and the scheduler is gone before the settings it follows.
    QTemporaryDir dir;
    SettingsStore store{dir.filePath("s.ini")};
    ServerSettings servers{store};
    MailScheduler s{servers};
};

} // namespace

class SchedulerTest : public QObject
{
    Q_OBJECT

private slots:
    void restingImage_data();
    void restingImage();
    void startsIdle();
    void startsWithTheSettings();
    void intervalRule_data();
    void intervalRule();
    void spinnerRestartsCountdown();
    void checkBoxSwitchesTimer();
    void suspensionToggle_data();
    void suspensionToggle();
    void ticksWhileSuspendedStartNothing();
    void statusAndCount();
    void countAloneKeepsImage();
    void runBracketRestoresTimer_data();
    void runBracketRestoresTimer();
    void runEndsSuspension();
    void secondStartLeavesRunAlone();
    void checkBoxDuringRun_data();
    void checkBoxDuringRun();
    void suspendDuringRun();
};

void SchedulerTest::restingImage_data()
{
    QTest::addColumn<int>("requests");
    QTest::addColumn<qint32>("messages");
    QTest::addColumn<int>("image");
    // Resting images: 0 for nothing, 1 for requests alone, 2 for messages alone, 4 for both; a
    // negative count gives 4 with requests but 0 without them, not 2.
    QTest::newRow("nothing") << 0 << 0 << 0;
    QTest::newRow("requests only") << 2 << 0 << 1;
    QTest::newRow("messages only") << 0 << 3 << 2;
    QTest::newRow("both") << 1 << 1 << 4;
    QTest::newRow("requests, negative count") << 1 << -1 << 4;
    QTest::newRow("no requests, negative count") << 0 << -1 << 0;
}

void SchedulerTest::restingImage()
{
    QFETCH(int, requests);
    QFETCH(qint32, messages);
    QFETCH(int, image);
    QCOMPARE(MailScheduler::restingImage(requests, messages), image);
}

void SchedulerTest::startsIdle()
{
    Scheduled f;
    MailScheduler& s = f.s;
    // A new scheduler is disconnected, has seen no count, and keeps its timer off at the
    // one-minute default of 60000 ms.
    QCOMPARE(s.PopStatusText(), QStringLiteral("Status: Disconnected"));
    QCOMPARE(s.GoodMessagesText(), QStringLiteral("<Unknown>"));
    QCOMPARE(s.MessageCount(), 0);
    QCOMPARE(s.trayImage(), 0);
    QCOMPARE(s.mailTimerInterval(), 60000);
    QVERIFY(!s.mailTimerEnabled());
    QVERIFY(!s.Suspended());
    QVERIFY(s.checkMessagesEnabled());
    QVERIFY(!s.MailTimer().isActive());
}

void SchedulerTest::startsWithTheSettings()
{
    // Settings loaded before the scheduler exists (quorvexctl, a restart) are followed at once.
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("s.ini"));
    ServerSettings servers(store);
    servers.setCheckMinutes(9);
    servers.setCheckMail(true);
    // The scheduler is built after the settings changed, so only its constructor can have read the
    // 9 minutes: 9 × 60000 = 540000 ms.
    MailScheduler s(servers);
    QVERIFY(s.mailTimerEnabled());
    QVERIFY(s.MailTimer().isActive());
    QCOMPARE(s.MailTimer().interval(), 9 * 60000);
}

void SchedulerTest::intervalRule_data()
{
    // Minutes outside 1..60 never reach the scheduler: ServerSettings holds them in range.
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("interval");
    // Each minute is 60000 ms: 5 gives 300000, 60 gives 3600000.
    QTest::newRow("one minute") << 1 << 60000;
    QTest::newRow("five") << 5 << 300000;
    QTest::newRow("sixty") << 60 << 3600000;
}

void SchedulerTest::intervalRule()
{
    QFETCH(int, minutes);
    QFETCH(int, interval);
    Scheduled f;
    MailScheduler& s = f.s;
    f.servers.setCheckMinutes(minutes);
    f.servers.setCheckMail(true);
    QVERIFY(s.mailTimerEnabled());
    QCOMPARE(s.mailTimerInterval(), interval);
    QVERIFY(s.MailTimer().isActive());
    QCOMPARE(s.MailTimer().interval(), interval);
}

void SchedulerTest::spinnerRestartsCountdown()
{
    Scheduled f;
    MailScheduler& s = f.s;
    f.servers.setCheckMinutes(5);
    f.servers.setCheckMail(true);
    // Stepping from 5 by 1 gives 6 minutes, 360000 ms, and restarts the countdown.
    f.servers.stepMinutes(1);
    QVERIFY(s.MailTimer().isActive());
    QCOMPARE(s.MailTimer().interval(), 360000);
    // A countdown of six minutes has begun: more is left than the old interval allowed.
    QVERIFY(s.MailTimer().remainingTime() > 300000);
}

void SchedulerTest::checkBoxSwitchesTimer()
{
    Scheduled f;
    MailScheduler& s = f.s;
    f.servers.setCheckMinutes(5);
    QVERIFY(!s.MailTimer().isActive());
    f.servers.setCheckMail(true);
    QVERIFY(s.MailTimer().isActive());
    f.servers.setCheckMail(false);
    QVERIFY(!s.MailTimer().isActive());
    QVERIFY(!s.mailTimerEnabled());
    // Stepping while off changes the interval but starts nothing.
    f.servers.stepMinutes(1);
    QVERIFY(!s.MailTimer().isActive());
    // Switching back on picks up the interval stepped while off: 6 minutes, 360000 ms.
    f.servers.setCheckMail(true);
    QVERIFY(s.MailTimer().isActive());
    QCOMPARE(s.MailTimer().interval(), 360000);
}

void SchedulerTest::suspensionToggle_data()
{
    QTest::addColumn<int>("requests");
    QTest::addColumn<qint32>("messages");
    QTest::addColumn<int>("resting");
    QTest::newRow("two requests, no messages") << 2 << 0 << 1;
    QTest::newRow("no requests, three messages") << 0 << 3 << 2;
    QTest::newRow("nothing") << 0 << 0 << 0;
    QTest::newRow("both") << 1 << 4 << 4;
}

void SchedulerTest::suspensionToggle()
{
    QFETCH(int, requests);
    QFETCH(qint32, messages);
    QFETCH(int, resting);
    // QStringList(n, "x") holds n copies, so the model's row count is the request count.
    QStringListModel pending(QStringList(requests, QStringLiteral("x")));
    Scheduled f;
    MailScheduler& s = f.s;
    s.setRequests(&pending);
    s.PopClientRefreshMessageCount(messages);
    // The spy starts after the count is set, so it sees only the images of the two toggles; the
    // last one carries the resting image.
    QSignalSpy images(&s, &MailScheduler::trayImageChanged);
    s.SuspendQuorvex1Click();
    QVERIFY(s.Suspended());
    // Suspended shows image 3 whatever the requests and the count.
    QCOMPARE(s.trayImage(), 3);
    s.SuspendQuorvex1Click();
    QVERIFY(!s.Suspended());
    QCOMPARE(s.trayImage(), resting);
    QCOMPARE(images.last().first().toInt(), resting);
}

void SchedulerTest::ticksWhileSuspendedStartNothing()
{
    Scheduled f;
    MailScheduler& s = f.s;
    f.servers.setCheckMinutes(5);
    f.servers.setCheckMail(true);
    QSignalSpy runs(&s, &MailScheduler::runRequested);
    // A tick while not suspended asks for exactly one run.
    s.MailTimerTimer();
    QCOMPARE(runs.size(), 1);
    s.suspend();
    // Ticks while suspended ask for nothing: the run count stays at 1.
    s.MailTimerTimer();
    s.MailTimerTimer();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(s.trayImage(), 3);
    // The timer keeps counting while suspended.
    QVERIFY(s.MailTimer().isActive());
}

void SchedulerTest::statusAndCount()
{
    Scheduled f;
    MailScheduler& s = f.s;
    QSignalSpy status(&s, &MailScheduler::popStatusChanged);
    // The state word gets the prefix "Status: ", and each change emits popStatusChanged once.
    s.PopClientStateChanged(QStringLiteral("Connected"));
    QCOMPARE(s.PopStatusText(), QStringLiteral("Status: Connected"));
    s.PopClientStateChanged(QStringLiteral("Disconnected"));
    QCOMPARE(s.PopStatusText(), QStringLiteral("Status: Disconnected"));
    QCOMPARE(status.size(), 2);

    QSignalSpy count(&s, &MailScheduler::messageCountChanged);
    s.PopClientRefreshMessageCount(3);
    QCOMPARE(s.MessageCount(), 3);
    // Once a count has come, its text is the plain number, "0" included; only before any count
    // does it read <Unknown>.
    QCOMPARE(s.GoodMessagesText(), QStringLiteral("3"));
    s.PopClientRefreshMessageCount(0);
    QCOMPARE(s.GoodMessagesText(), QStringLiteral("0"));
    QCOMPARE(count.size(), 2);
}

void SchedulerTest::countAloneKeepsImage()
{
    QStringListModel pending;
    Scheduled f;
    MailScheduler& s = f.s;
    s.setRequests(&pending);
    s.PopClientRefreshMessageCount(5);
    pending.setStringList({"a"});
    // Neither a new count nor a new request changes the image before the next rest.
    QCOMPARE(s.trayImage(), 0);
    QVERIFY(s.beginRun());
    s.endRun();
    // Resting after the run, 1 request and 5 messages give image 4.
    QCOMPARE(s.trayImage(), 4);
}

void SchedulerTest::runBracketRestoresTimer_data()
{
    QTest::addColumn<bool>("timed");
    QTest::newRow("timer on") << true;
    QTest::newRow("timer off") << false;
}

void SchedulerTest::runBracketRestoresTimer()
{
    QFETCH(bool, timed);
    Scheduled f;
    MailScheduler& s = f.s;
    f.servers.setCheckMinutes(5);
    f.servers.setCheckMail(timed);
    QSignalSpy button(&s, &MailScheduler::checkMessagesEnabledChanged);
    // beginRun returns true when no run is under way.
    QVERIFY(s.beginRun());
    QVERIFY(s.running());
    QCOMPARE(s.trayImage(), 5);
    QVERIFY(!s.checkMessagesEnabled());
    QVERIFY(!s.MailTimer().isActive());
    // A count arriving mid-run leaves image 5; at endRun, with no requests model set, 0 requests
    // and 2 messages give image 2.
    s.PopClientRefreshMessageCount(2);
    s.endRun();
    QVERIFY(!s.running());
    QVERIFY(s.checkMessagesEnabled());
    QCOMPARE(s.MailTimer().isActive(), timed);
    QCOMPARE(s.trayImage(), 2);
    // Two changes of the button: disabled by beginRun, enabled again by endRun.
    QCOMPARE(button.size(), 2);
}

void SchedulerTest::runEndsSuspension()
{
    Scheduled f;
    MailScheduler& s = f.s;
    s.suspend();
    // The spy starts after the suspension, so it counts only the change that beginRun makes.
    QSignalSpy suspended(&s, &MailScheduler::suspendedChanged);
    QVERIFY(s.beginRun());
    QVERIFY(!s.Suspended());
    QCOMPARE(suspended.size(), 1);
    s.endRun();
    // With no requests and no count, the rest image is 0.
    QCOMPARE(s.trayImage(), 0);
}

void SchedulerTest::secondStartLeavesRunAlone()
{
    Scheduled f;
    MailScheduler& s = f.s;
    f.servers.setCheckMinutes(5);
    f.servers.setCheckMail(true);
    QVERIFY(s.beginRun());
    s.suspend();
    // A start from the tray menu while the run works: it ends the suspension, but the run in
    // progress keeps its busy image, its disabled button and its stopped timer.
    QVERIFY(!s.beginRun());
    QVERIFY(!s.Suspended());
    QCOMPARE(s.trayImage(), 5);
    QVERIFY(!s.checkMessagesEnabled());
    QVERIFY(!s.MailTimer().isActive());
    s.endRun();
    // endRun restarts the timer because the check box is still on.
    QVERIFY(s.MailTimer().isActive());
    QVERIFY(s.checkMessagesEnabled());
    QCOMPARE(s.trayImage(), 0);
}

void SchedulerTest::checkBoxDuringRun_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("during");
    QTest::newRow("switched off during the run") << true << false;
    QTest::newRow("switched on during the run") << false << true;
}

void SchedulerTest::checkBoxDuringRun()
{
    QFETCH(bool, before);
    QFETCH(bool, during);
    Scheduled f;
    MailScheduler& s = f.s;
    f.servers.setCheckMinutes(5);
    f.servers.setCheckMail(before);
    QVERIFY(s.beginRun());
    f.servers.setCheckMail(during);
    // No tick may come while the run works.
    QVERIFY(!s.MailTimer().isActive());
    s.endRun();
    // After the run the timer follows the check box as last set, not as it was at beginRun.
    QCOMPARE(s.MailTimer().isActive(), during);
    QCOMPARE(f.servers.checkMail(), during);
}

void SchedulerTest::suspendDuringRun()
{
    QStringListModel pending(QStringList{"a"});
    Scheduled f;
    MailScheduler& s = f.s;
    s.setRequests(&pending);
    QVERIFY(s.beginRun());
    s.SuspendQuorvex1Click();
    QVERIFY(s.Suspended());
    QCOMPARE(s.trayImage(), 5); // the run is still in progress
    s.endRun();
    // Ending a run while suspended rests on the suspended image 3.
    QCOMPARE(s.trayImage(), 3);
    s.SuspendQuorvex1Click();
    // Unsuspending rests on image 1: one pending request and no count.
    QCOMPARE(s.trayImage(), 1);
}

QTEST_GUILESS_MAIN(SchedulerTest)
#include "tst_scheduler.moc"
