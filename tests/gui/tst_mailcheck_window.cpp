// Mail check runs started the ways a person starts them in the real window (offscreen): the
// "Check for messages now" button, the tray's "Process Mail Now" and a tick of the timer,
// against the local Dovecot and SMTP sink.
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/data/DataFile.h"
#include "core/data/LineSplit.h"
#include "core/session/MailCheck.h"
#include "core/session/Workspace.h"
#include "gui/DesktopSession.h"
#include "gui/MainWindow.h"
#include "gui/NotificationTray.h"
#include "gui/ServersPage.h"

#include <QAction>
#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

QByteArray message(const QByteArray& from, const QByteArray& subject)
{
    return "From: " + from + "\r\nTo: me@quorvex.test\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n\r\nhello\r\n";
}

// The program as quorvex puts it together (DesktopSession), on a temporary data root and a
// fresh mailbox.
struct Program
{
    TempDataRoot root;
    TestServers::Mailbox box;
    QByteArray friendAddress = TestServers::uniqueAddress("friends.test");
    QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    ScriptedPerson person;
    // The program as quorvex assembles it; workspace and window are its own.
    std::unique_ptr<DesktopSession> session;
    Workspace* workspace = nullptr;
    MainWindow* window = nullptr;
    MailCheck* check = nullptr;

    bool start()
    {
        auto& servers = TestServers::instance();
        box = servers.newMailbox();
        {
            SettingsStore store(root.settingsFile());
            store.WriteString("Directories", "DataRoot", root.path());
            store.WriteBool("First Time", "First Time", false);
            store.WriteString("Servers", "POP3 Server", servers.popPlain());
            store.WriteString("Servers", "SMTP Server", servers.smtpPlain());
            store.WriteString("Servers", "User Name", QString::fromLatin1(box.user));
            store.WriteString("Servers", "MailPassword", QString::fromLatin1(box.password));
            store.WriteBool("Servers", "Save Password", true);
            store.WriteString("Servers", "Return Address", "me@quorvex.test");
            store.WriteBool("Servers", "Check Mail", true);
            store.WriteInteger("Servers", "Check Minutes", 5);
            store.WriteInteger("Log", "Clear After", 100);
            if (!store.sync().ok())
                return false;
        }
        root.write("goodaddr.dat", friendAddress + "\r\n");
        servers.putMessage(box, message(friendAddress, "lunch"));
        servers.putMessage(box, message(stranger, "offer"));

        session = std::make_unique<DesktopSession>(
            std::make_unique<SettingsStore>(root.settingsFile()), &person);
        workspace = &session->workspace();
        window = &session->window();
        if (!QCoro::waitFor(session->start()))
            return false;
        check = session->mailCheck();
        return check != nullptr;
    }

    QPushButton* button() const { return window->serversPage()->CheckMessages(); }
    QString label(const char* name) const
    {
        return window->findChild<QLabel*>(QLatin1String(name))->text();
    }
};

} // namespace

class MailCheckWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void starts_data();
    void starts();
    void tickWhileSuspendedStartsNothing();
    void closeDuringRunStopsIt();
    void knownMessagesAndFullCheck();
};

void MailCheckWindowTest::starts_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("button") << "button";
    QTest::newRow("tray menu, suspended") << "tray";
    QTest::newRow("timer tick") << "timer";
}

void MailCheckWindowTest::starts()
{
    QFETCH(QString, how);
    Program p;
    QVERIFY(p.start());
    MailScheduler& scheduler = p.workspace->scheduler();
    QCOMPARE(p.label("GoodMessagesLabel"), QStringLiteral("<Unknown>"));
    QVERIFY(scheduler.MailTimer().isActive());
    if (how == QLatin1String("tray"))
        p.window->TrayIcon1().SuspendQuorvex1()->trigger();
    QSignalSpy finished(p.check, &MailCheck::finished);

    if (how == QLatin1String("button"))
        QTest::mouseClick(p.button(), Qt::LeftButton);
    else if (how == QLatin1String("tray"))
        p.window->TrayIcon1().ProcessMailNow1()->trigger();
    else
        scheduler.MailTimerTimer();

    // The run is under way: busy image, button off, timer stopped, suspension over.
    QCOMPARE(p.window->TrayIcon1().imageIndex(), int(MailScheduler::RunInProgress));
    QVERIFY(!p.button()->isEnabled());
    QVERIFY(!scheduler.MailTimer().isActive());
    QVERIFY(!p.window->TrayIcon1().SuspendQuorvex1()->isChecked());
    QVERIFY(finished.wait(60000));
    QVERIFY2(p.check->lastReport().ok(), qPrintable(p.check->lastReport().reason));

    // The friend stays, the stranger is answered and gone.
    QCOMPARE(TestServers::instance().messageCount(p.box), 1);
    QCOMPARE(TestServers::instance().sentTo(p.stranger).size(), 1);
    QVERIFY(p.person.told.isEmpty());
    // What the window shows afterwards.
    QVERIFY(p.button()->isEnabled());
    QVERIFY(scheduler.MailTimer().isActive());
    QCOMPARE(p.label("PopStatus"), QStringLiteral("Status: Disconnected"));
    QCOMPARE(p.label("GoodMessagesLabel"), QStringLiteral("1"));
    QCOMPARE(p.window->TrayIcon1().imageIndex(), int(MailScheduler::MessagesWaiting));
    QVERIFY(p.workspace->log().text().contains(p.stranger));
    // Written before the logout, not only at the next save.
    QVERIFY(p.root.read("log.dat").contains(p.stranger));
    QCOMPARE(LineSplit::lines(p.root.read("reqcodes.dat")).size(), 1);
}

void MailCheckWindowTest::tickWhileSuspendedStartsNothing()
{
    Program p;
    QVERIFY(p.start());
    p.window->TrayIcon1().SuspendQuorvex1()->trigger();
    QCOMPARE(p.window->TrayIcon1().imageIndex(), int(MailScheduler::SuspendedImage));
    QSignalSpy requested(p.window, &MainWindow::processMailRequested);
    p.workspace->scheduler().MailTimerTimer();
    QCOMPARE(requested.size(), 0);
    QVERIFY(!p.check->running());
    QCOMPARE(TestServers::instance().messageCount(p.box), 2);
}

void MailCheckWindowTest::closeDuringRunStopsIt()
{
    Program p;
    QVERIFY(p.start());
    QSignalSpy finished(p.check, &MailCheck::finished);
    QSignalSpy closed(p.window, &MainWindow::closed);
    p.button()->click();
    QVERIFY(p.check->running());
    // Asked whether to stop the check: yes. The check ends in order and the window closes.
    p.person.answers.enqueue(true);
    QVERIFY(!p.window->close());
    QVERIFY(finished.wait(60000));
    QCOMPARE(p.check->lastReport().outcome, MailCheck::Outcome::Stopped);
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(p.person.prompts.size(), 1);
    QVERIFY(p.person.prompts.first().endsWith(MainWindow::stopCheckText()));
    QVERIFY(p.person.told.isEmpty());
    // Nothing was deleted and nothing held; the log says why.
    QCOMPARE(TestServers::instance().messageCount(p.box), 2);
    QCOMPARE(p.workspace->quarantine().count(), 0);
    QVERIFY(p.root.read("log.dat").contains("The mail check was stopped"));
}

void MailCheckWindowTest::knownMessagesAndFullCheck()
{
    Program p;
    QVERIFY(p.start());
    QSignalSpy finished(p.check, &MailCheck::finished);
    ServersPage* page = p.window->serversPage();
    QCOMPARE(p.label("LastCheckLabel"), QString());
    p.button()->click();
    QVERIFY(finished.wait(60000));
    QCOMPARE(p.label("LastCheckLabel"), QStringLiteral("2 new, 0 known"));

    // The friend's message stays and is known: the next check leaves it unfetched.
    p.button()->click();
    QVERIFY(finished.wait(60000));
    QCOMPARE(p.check->lastReport().known, 1);
    QCOMPARE(p.label("LastCheckLabel"), QStringLiteral("0 new, 1 known"));

    // "Check every message again" goes off with the other button while a check runs.
    QPushButton* all = page->CheckAllMessages();
    QVERIFY(all->isEnabled());
    QTest::mouseClick(all, Qt::LeftButton);
    QVERIFY(!all->isEnabled());
    QVERIFY(!p.button()->isEnabled());
    QVERIFY(finished.wait(60000));
    QVERIFY(all->isEnabled());
    QVERIFY(p.check->lastReport().full);
    QCOMPARE(p.label("LastCheckLabel"), QStringLiteral("0 new, 0 known, 1 decided again"));
    QCOMPARE(TestServers::instance().messageCount(p.box), 1);
}

QTEST_MAIN(MailCheckWindowTest)
#include "tst_mailcheck_window.moc"
