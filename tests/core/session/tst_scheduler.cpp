#include "core/session/MailScheduler.h"

#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

class SchedulerTest : public QObject
{
    Q_OBJECT

private slots:
    void restingImage_data();
    void restingImage();
    void leadingInteger_data();
    void leadingInteger();
    void startsIdle();
    void intervalRule_data();
    void intervalRule();
    void spinnerSteps_data();
    void spinnerSteps();
    void spinnerRestartsCountdown();
    void zeroIntervalNeverTicks();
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

void SchedulerTest::leadingInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("value");
    QTest::newRow("plain") << "5" << 5;
    QTest::newRow("leading blanks and sign") << "  +7" << 7;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("trailing text") << "12abc" << 12;
    QTest::newRow("no number") << "ten" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("hex is not read") << "0x0A" << 0;
    QTest::newRow("too large") << "99999999999" << 2147483647;
}

void SchedulerTest::leadingInteger()
{
    QFETCH(QString, text);
    QFETCH(qint32, value);
    QCOMPARE(MailScheduler::leadingInteger(text), value);
}

void SchedulerTest::startsIdle()
{
    MailScheduler s;
    QCOMPARE(s.PopStatusText(), QStringLiteral("Status: Disconnected"));
    QCOMPARE(s.GoodMessagesText(), QStringLiteral("<Unknown>"));
    QCOMPARE(s.MessageCount(), 0);
    QCOMPARE(s.trayImage(), 0);
    QCOMPARE(s.MinutesText(), QStringLiteral("1"));
    QVERIFY(!s.ProcessMailEvery());
    QVERIFY(!s.Suspended());
    QVERIFY(s.checkMessagesEnabled());
    QVERIFY(!s.MailTimer().isActive());
}

void SchedulerTest::intervalRule_data()
{
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("ticks");
    QTest::newRow("one minute") << "1" << 60000 << true;
    QTest::newRow("five") << "5" << 300000 << true;
    QTest::newRow("sixty") << "60" << 3600000 << true;
    QTest::newRow("stored beyond the spinner") << "90" << 5400000 << true;
    QTest::newRow("zero") << "0" << 0 << false;
    QTest::newRow("negative means no timed runs") << "-4" << 0 << false;
    QTest::newRow("huge is held at the longest") << "100000000" << 2147483647 << true;
}

void SchedulerTest::intervalRule()
{
    QFETCH(QString, minutes);
    QFETCH(int, interval);
    QFETCH(bool, ticks);
    MailScheduler s;
    s.setMinutesText(minutes);
    s.ProcessMailEveryClick(true);
    QCOMPARE(s.MinutesText(), minutes);
    QVERIFY(s.mailTimerEnabled());
    QCOMPARE(std::max(s.mailTimerInterval(), 0), interval);
    QCOMPARE(s.MailTimer().isActive(), ticks);
    if (ticks)
        QCOMPARE(s.MailTimer().interval(), interval);
}

void SchedulerTest::spinnerSteps_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("shown");
    QTest::newRow("up") << "5" << 1 << "6";
    QTest::newRow("down") << "5" << -1 << "4";
    QTest::newRow("stops at sixty") << "60" << 1 << "60";
    QTest::newRow("stops at one") << "1" << -1 << "1";
    QTest::newRow("zero repaired") << "0" << 1 << "1";
    QTest::newRow("negative repaired") << "-9" << 1 << "1";
    QTest::newRow("stored value above range") << "90" << -1 << "60";
}

void SchedulerTest::spinnerSteps()
{
    QFETCH(QString, start);
    QFETCH(int, step);
    QFETCH(QString, shown);
    MailScheduler s;
    s.setMinutesText(start);
    QSignalSpy changed(&s, &MailScheduler::minutesTextChanged);
    s.MinutesUpDownClick(step);
    QCOMPARE(s.MinutesText(), shown);
    QCOMPARE(s.mailTimerInterval(), shown.toInt() * 60000);
    QCOMPARE(changed.size(), shown == start ? 0 : 1);
}

void SchedulerTest::spinnerRestartsCountdown()
{
    MailScheduler s;
    s.setMinutesText("5");
    s.ProcessMailEveryClick(true);
    s.MinutesUpDownClick(1);
    QVERIFY(s.MailTimer().isActive());
    QCOMPARE(s.MailTimer().interval(), 360000);
    // A countdown of six minutes has begun: more is left than the old interval allowed.
    QVERIFY(s.MailTimer().remainingTime() > 300000);
}

void SchedulerTest::zeroIntervalNeverTicks()
{
    MailScheduler s;
    s.setMinutesText("0");
    s.ProcessMailEveryClick(true);
    QVERIFY(s.mailTimerEnabled());
    QVERIFY(!s.MailTimer().isActive());
    s.MinutesUpDownClick(1);
    QCOMPARE(s.MinutesText(), QStringLiteral("1"));
    QVERIFY(s.MailTimer().isActive());
    QCOMPARE(s.MailTimer().interval(), 60000);
}

void SchedulerTest::checkBoxSwitchesTimer()
{
    MailScheduler s;
    QSignalSpy box(&s, &MailScheduler::processMailEveryChanged);
    s.setMinutesText("5");
    QVERIFY(!s.MailTimer().isActive());
    s.ProcessMailEveryClick(true);
    QVERIFY(s.MailTimer().isActive());
    s.ProcessMailEveryClick(false);
    QVERIFY(!s.MailTimer().isActive());
    QVERIFY(!s.mailTimerEnabled());
    // Stepping while off changes the interval but starts nothing.
    s.MinutesUpDownClick(1);
    QVERIFY(!s.MailTimer().isActive());
    s.ProcessMailEveryClick(true);
    QVERIFY(s.MailTimer().isActive());
    QCOMPARE(s.MailTimer().interval(), 360000);
    QCOMPARE(box.size(), 3);
    QCOMPARE(box.last().first().toBool(), true);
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
    QStringListModel pending(QStringList(requests, QStringLiteral("x")));
    MailScheduler s;
    s.setRequests(&pending);
    s.PopClientRefreshMessageCount(messages);
    QSignalSpy images(&s, &MailScheduler::trayImageChanged);
    s.SuspendQuorvex1Click();
    QVERIFY(s.Suspended());
    QCOMPARE(s.trayImage(), 3);
    s.SuspendQuorvex1Click();
    QVERIFY(!s.Suspended());
    QCOMPARE(s.trayImage(), resting);
    QCOMPARE(images.last().first().toInt(), resting);
}

void SchedulerTest::ticksWhileSuspendedStartNothing()
{
    MailScheduler s;
    s.setMinutesText("5");
    s.ProcessMailEveryClick(true);
    QSignalSpy runs(&s, &MailScheduler::runRequested);
    s.MailTimerTimer();
    QCOMPARE(runs.size(), 1);
    s.suspend();
    s.MailTimerTimer();
    s.MailTimerTimer();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(s.trayImage(), 3);
    // The timer keeps counting while suspended.
    QVERIFY(s.MailTimer().isActive());
}

void SchedulerTest::statusAndCount()
{
    MailScheduler s;
    QSignalSpy status(&s, &MailScheduler::popStatusChanged);
    s.PopClientStateChanged(QStringLiteral("Connected"));
    QCOMPARE(s.PopStatusText(), QStringLiteral("Status: Connected"));
    s.PopClientStateChanged(QStringLiteral("Disconnected"));
    QCOMPARE(s.PopStatusText(), QStringLiteral("Status: Disconnected"));
    QCOMPARE(status.size(), 2);

    QSignalSpy count(&s, &MailScheduler::messageCountChanged);
    s.PopClientRefreshMessageCount(3);
    QCOMPARE(s.MessageCount(), 3);
    QCOMPARE(s.GoodMessagesText(), QStringLiteral("3"));
    s.PopClientRefreshMessageCount(0);
    QCOMPARE(s.GoodMessagesText(), QStringLiteral("0"));
    QCOMPARE(count.size(), 2);
}

void SchedulerTest::countAloneKeepsImage()
{
    QStringListModel pending;
    MailScheduler s;
    s.setRequests(&pending);
    s.PopClientRefreshMessageCount(5);
    pending.setStringList({"a"});
    // Neither a new count nor a new request changes the image before the next rest.
    QCOMPARE(s.trayImage(), 0);
    QVERIFY(s.beginRun());
    s.endRun();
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
    MailScheduler s;
    s.setMinutesText("5");
    s.ProcessMailEveryClick(timed);
    QSignalSpy button(&s, &MailScheduler::checkMessagesEnabledChanged);
    QVERIFY(s.beginRun());
    QVERIFY(s.running());
    QCOMPARE(s.trayImage(), 5);
    QVERIFY(!s.checkMessagesEnabled());
    QVERIFY(!s.MailTimer().isActive());
    s.PopClientRefreshMessageCount(2);
    s.endRun();
    QVERIFY(!s.running());
    QVERIFY(s.checkMessagesEnabled());
    QCOMPARE(s.MailTimer().isActive(), timed);
    QCOMPARE(s.trayImage(), 2);
    QCOMPARE(button.size(), 2);
}

void SchedulerTest::runEndsSuspension()
{
    MailScheduler s;
    s.suspend();
    QSignalSpy suspended(&s, &MailScheduler::suspendedChanged);
    QVERIFY(s.beginRun());
    QVERIFY(!s.Suspended());
    QCOMPARE(suspended.size(), 1);
    s.endRun();
    QCOMPARE(s.trayImage(), 0);
}

void SchedulerTest::secondStartLeavesRunAlone()
{
    MailScheduler s;
    s.setMinutesText("5");
    s.ProcessMailEveryClick(true);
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
    MailScheduler s;
    s.setMinutesText("5");
    s.ProcessMailEveryClick(before);
    QVERIFY(s.beginRun());
    s.ProcessMailEveryClick(during);
    // No tick may come while the run works.
    QVERIFY(!s.MailTimer().isActive());
    s.endRun();
    QCOMPARE(s.MailTimer().isActive(), during);
    QCOMPARE(s.ProcessMailEvery(), during);
}

void SchedulerTest::suspendDuringRun()
{
    QStringListModel pending(QStringList{"a"});
    MailScheduler s;
    s.setRequests(&pending);
    QVERIFY(s.beginRun());
    s.SuspendQuorvex1Click();
    QVERIFY(s.Suspended());
    QCOMPARE(s.trayImage(), 5); // the run is still in progress
    s.endRun();
    QCOMPARE(s.trayImage(), 3);
    s.SuspendQuorvex1Click();
    QCOMPARE(s.trayImage(), 1);
}

QTEST_GUILESS_MAIN(SchedulerTest)
#include "tst_scheduler.moc"
