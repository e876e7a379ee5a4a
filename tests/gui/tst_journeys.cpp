// The shipped programs as a person uses them: the built `quorvex` started as a process on a
// private X display with a notification area (Xvfb and trayer), its boxes answered and its
// buttons and menu items reached with xdotool, `quorvexctl` setting it up, and the outcome read
// from the real files, the Dovecot mailbox and the SMTP sink.
#include "JourneyAccount.h"
#include "JourneyDesktop.h"
#include "JourneyProgram.h"
#include "TestServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Builds a minimal message with CRLF line ends, a fixed recipient and the body "hello". The
// journeys tell messages apart only by the sender and the Subject header, which
// windowButtonAndTrayDecideMail later finds with "Subject: lunch".
QByteArray message(const QByteArray& from, const QByteArray& subject)
{
    return "From: " + from + "\r\nTo: me@journey.test\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n\r\nhello\r\n";
}

} // namespace

// Every slot starts from a Desktop of its own, and all but the demo journey from an Account of its
// own, so the journeys share no display or settings. Only the TestServers singleton is shared
// between them.
class JourneysTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstStartThenExitFromTheTray();
    void startThatCannotGoOn_data();
    void startThatCannotGoOn();
    void windowButtonAndTrayDecideMail();
    void timerDecidesMail();
    void demoWindowDecidesTheDemoMailbox();
};

void JourneysTest::initTestCase()
{
    // A missing tool fails the whole run rather than skipping it, so a machine without Xvfb,
    // trayer or xdotool shows a failure instead of a quiet pass.
    for (const char* tool : {"Xvfb", "trayer", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing (scripts/deps --test installs it)")
                                 .arg(QLatin1String(tool))));
    }
    // The shipped program must already be built at the path binary() gives, because every journey
    // starts that file as a process.
    QVERIFY(QFileInfo::exists(binary(QStringLiteral("quorvex"))));
    // Obtains the shared TestServers singleton before any journey runs, so whatever its first use
    // costs falls here and not inside a journey's timeouts.
    TestServers::instance();
}

void JourneysTest::firstStartThenExitFromTheTray()
{
    Desktop desktop;
    QVERIFY(desktop.isValid());
    Account account;
    // The account is set up for this desktop, and env(desktop) below joins the account's settings
    // to this private display, so the program reads only this account's files.
    QVERIFY(account.setup(desktop));
    Program quorvex;
    quorvex.start(account.env(desktop));

    // A fresh account has never started, so the first start shows the Welcome! box, and Return
    // accepts it.
    const QString welcome = desktop.waitForWindow(QStringLiteral("Welcome!"));
    QVERIFY2(!welcome.isEmpty(), "no welcome box");
    desktop.keys(welcome, QStringLiteral("Return"));
    // The window comes up and the program goes on running.
    QVERIFY(!desktop.waitForWindow(QStringLiteral("Quorvex")).isEmpty());
    // Waiting a second lets an early crash after the window appears show up in running().
    QTest::qWait(1000);
    QVERIFY(quorvex.running());
    // Right after the welcome, "First Time/First Time" is stored as "0" while MagicNumber is still
    // empty. It is set after the exit below, so that change is what shows that exiting saved.
    QCOMPARE(account.setting(QStringLiteral("First Time/First Time")), QStringLiteral("0"));
    QVERIFY(account.setting(QStringLiteral("MagicNumber/MagicNumber")).isEmpty());

    // "Exit Quorvex" from the notification area, then Yes: saved and ended with status 0.
    desktop.trayMenu(QStringLiteral("x"));
    // The tray item "x" asks for confirmation, and Alt+Y answers Yes in that box.
    desktop.answerQuorvex(QStringLiteral("alt+y"));
    // endedCleanly is checked first because an exit code means something only for a normal exit,
    // not for one ended by a signal.
    QVERIFY(quorvex.endedCleanly());
    QCOMPARE(quorvex.process.exitCode(), 0);
    QVERIFY(!account.setting(QStringLiteral("MagicNumber/MagicNumber")).isEmpty());
}

void JourneysTest::startThatCannotGoOn_data()
{
    // how picks the setup below, and caption is the title of the box that must appear.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("no data root") << "noroot"
                                  << "Quorvex Error!"
                                  << "Error #001: DataRoot Missing From Registry  ";
    QTest::newRow("data file missing") << "missing"
                                       << "Quorvex Error!"
                                       << "Error #002: Data Files Missing";
    QTest::newRow("second instance") << "second"
                                     << "Quorvex"
                                     << "";
}

// Each row must show one box, end normally with exit code 1 once Return is pressed and, in the
// "second" row, leave the instance already running untouched.
void JourneysTest::startThatCannotGoOn()
{
    QFETCH(QString, how);
    QFETCH(QString, caption);
    Desktop desktop;
    QVERIFY(desktop.isValid());
    Account account;
    Program first;
    // "noroot" skips setup, so there is no data root at all. "missing" sets the account up and
    // then removes the single file temp.dat from it.
    if (how != QLatin1String("noroot"))
        QVERIFY(account.setup(desktop));
    if (how == QLatin1String("missing"))
        QVERIFY(QFile::remove(account.root() + QStringLiteral("/data/temp.dat")));
    if (how == QLatin1String("second")) {
        // Setting First Time to "0" makes the first instance start hidden, so the only window with
        // the caption "Quorvex" that can appear is the second instance's box.
        QVERIFY(account.ctl(desktop,
                            {QStringLiteral("config"), QStringLiteral("set"),
                             QStringLiteral("First Time/First Time"), QStringLiteral("0")}) == 0);
        first.start(account.env(desktop));
        // The first one starts hidden in the notification area and holds the data root.
        QTRY_VERIFY_WITH_TIMEOUT(
            !account.setting(QStringLiteral("MagicNumber/MagicNumber")).isEmpty(), 30000);
    }
    // In the "second" row this start happens only after the first instance has saved, so it meets
    // a data root that is already held.
    Program quorvex;
    quorvex.start(account.env(desktop));
    const QString box = desktop.waitForWindow(caption);
    QVERIFY2(!box.isEmpty(), "no box");
    // A short pause lets the box take input before Return is sent.
    QTest::qWait(300);
    desktop.keys(box, QStringLiteral("Return"));
    // endedCleanly fails both on a hang and on a signal, so the exit code 1 checked next comes
    // from a normal exit.
    QVERIFY2(quorvex.endedCleanly(), "did not end, or ended by a signal");
    QCOMPARE(quorvex.process.exitCode(), 1);
    if (how == QLatin1String("second"))
        QVERIFY(first.running());
}

void JourneysTest::windowButtonAndTrayDecideMail()
{
    Desktop desktop;
    QVERIFY(desktop.isValid());
    TestServers& servers = TestServers::instance();
    const TestServers::Mailbox box = servers.newMailbox();
    Account account;
    QVERIFY(account.setup(desktop));
    // configure gets false here and true in timerDecidesMail, the journey that waits for the timer
    // to process mail.
    QVERIFY(account.configure(desktop, box, false));
    const QByteArray friendAddress = TestServers::uniqueAddress("friends.test");
    {
        // The list is written and closed inside its own block before the program starts, so the
        // friend's address, one per line with CRLF, is already on disk when mail is decided.
        QFile list(account.root() + QStringLiteral("/data/goodaddr.dat"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(friendAddress + "\r\n");
    }
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    // The box now holds two messages, and the decision below must bring it down to one.
    servers.putMessage(box, message(friendAddress, "lunch"));
    servers.putMessage(box, message(stranger, "offer"));

    Program quorvex;
    quorvex.start(account.env(desktop));
    const QString welcome = desktop.waitForWindow(QStringLiteral("Welcome!"));
    QVERIFY(!welcome.isEmpty());
    desktop.keys(welcome, QStringLiteral("Return"));
    const QString window = desktop.waitForWindow(QStringLiteral("Quorvex"));
    QVERIFY(!window.isEmpty());
    QTest::qWait(500);

    // "Check for messages now" (Alt+N): the friend stays, the stranger is deleted and challenged.
    desktop.keys(window, QStringLiteral("alt+n"));
    // The count falls to 1 once the stranger's message is deleted. The challenge and the log entry
    // may come later, so each of them gets a wait of its own.
    QTRY_COMPARE_WITH_TIMEOUT(servers.messageCount(box), 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(servers.sentTo(stranger).size(), 1, 30000);
    // first() is the only message left, and its Subject shows that the one kept is the friend's.
    QVERIFY(servers.messages(box).first().contains("Subject: lunch"));
    QTRY_VERIFY_WITH_TIMEOUT(account.file(QStringLiteral("log.dat")).contains(stranger), 30000);
    QVERIFY(quorvex.running());

    // The tray's "Process Mail Now" decides the next stranger the same way.
    const QByteArray second = TestServers::uniqueAddress("stranger.test");
    // The box again holds the friend's message and one stranger's, so the count rises to 2 and
    // must fall back to 1.
    servers.putMessage(box, message(second, "another offer"));
    // "p" reaches "Process Mail Now" by its accelerator letter.
    desktop.trayMenu(QStringLiteral("p"));
    QTRY_COMPARE_WITH_TIMEOUT(servers.messageCount(box), 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(servers.sentTo(second).size(), 1, 30000);
    QVERIFY(quorvex.running());
}

void JourneysTest::timerDecidesMail()
{
    Desktop desktop;
    QVERIFY(desktop.isValid());
    TestServers& servers = TestServers::instance();
    const TestServers::Mailbox box = servers.newMailbox();
    Account account;
    QVERIFY(account.setup(desktop));
    QVERIFY(account.configure(desktop, box, true));
    // With First Time set to "0" the program starts hidden and shows no welcome, so only its timer
    // can process the mail.
    QVERIFY(account.ctl(desktop, {QStringLiteral("config"), QStringLiteral("set"),
                                  QStringLiteral("First Time/First Time"), QStringLiteral("0")}) ==
            0);
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    servers.putMessage(box, message(stranger, "offer"));

    // A later start: hidden in the notification area; the timer's first tick comes a minute on.
    Program quorvex;
    quorvex.start(account.env(desktop));
    // The 120 s timeout covers the minute before the first tick plus the check itself. The count
    // reaches 0 because the only message came from a stranger.
    QTRY_COMPARE_WITH_TIMEOUT(servers.messageCount(box), 0, 120000);
    QTRY_COMPARE_WITH_TIMEOUT(servers.sentTo(stranger).size(), 1, 30000);
    QVERIFY(quorvex.running());
}

void JourneysTest::demoWindowDecidesTheDemoMailbox()
{
    Desktop desktop;
    QVERIFY(desktop.isValid());
    const QString source = qEnvironmentVariable("QUORVEX_SOURCE_DIR");
    QProcessEnvironment env = desktop.env();
    // The programs of this build, not a Release build of their own.
    env.insert(QStringLiteral("QUORVEX_RUN_BUILD"), qEnvironmentVariable("QUORVEX_BINARY_DIR"));
    QProcess demo;
    demo.setProcessEnvironment(env);
    // Error output goes straight to the test's own stderr, while standard output stays captured so
    // the data root line can be read below.
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.start(source + QStringLiteral("/scripts/run"), {QStringLiteral("--demo")});
    QVERIFY(demo.waitForStarted(10000));
    // The wait is longer here because the script prepares its data and servers before the window
    // comes up.
    const QString window = desktop.waitForWindow(QStringLiteral("Quorvex"), 120000);
    QVERIFY2(!window.isEmpty(), "the demo window did not come up");
    // By the time the window shows, the script is expected to have printed its root line. An empty
    // match fails the test and prints what was said.
    const QString said = QString::fromLocal8Bit(demo.readAllStandardOutput());
    // The greedy \S+ backs off to leave the final period, so "demo data root /tmp/a.b/root." gives
    // "/tmp/a.b/root".
    const QRegularExpression rootLine(QStringLiteral("demo data root (\\S+)\\."));
    const QString root = rootLine.match(said).captured(1);
    QVERIFY2(!root.isEmpty(), qPrintable(said));
    // The Maildir sits beside the data root: the root /tmp/x/root gives
    // /tmp/x/servers/home/alice/Maildir.
    const QString maildir = QFileInfo(root).path() + QStringLiteral("/servers/home/alice/Maildir");
    // QDir::count includes "." and "..", hence the -2 for each folder. A message counts whether it
    // is still in new or already in cur.
    const auto count = [&maildir] {
        return QDir(maildir + QStringLiteral("/new")).count() - 2 +
               QDir(maildir + QStringLiteral("/cur")).count() - 2;
    };
    // The demo mailbox starts with eight messages, and after the check only the two friends'
    // messages may remain.
    QCOMPARE(count(), 8);
    QTest::qWait(500);
    desktop.keys(window, QStringLiteral("alt+n"));
    // The two friends stay; everything else is decided and deleted.
    QTRY_COMPARE_WITH_TIMEOUT(count(), 2, 60000);
    // A non-empty log.dat in the demo's data root shows that decisions were written.
    QFile log(root + QStringLiteral("/data/log.dat"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(!log.readAll().isEmpty());

    // Leaving the demo from the tray ends the script and removes its folder.
    desktop.trayMenu(QStringLiteral("x"));
    desktop.answerQuorvex(QStringLiteral("alt+y"));
    // The script ends when the program exits. A normal exit with 0, followed by a missing root,
    // shows that the script removed its folder.
    QVERIFY(demo.waitForFinished(30000));
    QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(demo.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(root));
}

// The test process itself needs no GUI, since every window belongs to a child process on the Xvfb
// display.
QTEST_GUILESS_MAIN(JourneysTest)
#include "tst_journeys.moc"
