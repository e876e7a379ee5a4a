// The shipped programs as a person uses them: the built `quorvex` started as a process on a
// private X display with a notification area (Xvfb and trayer), its boxes answered and its
// buttons and menu items reached with xdotool, `quorvexctl` setting it up, and the outcome read
// from the real files, the Dovecot mailbox and the SMTP sink.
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

QString binary(const QString& name)
{
    return qEnvironmentVariable("QUORVEX_BINARY_DIR") + u'/' + name;
}

// Runs a helper program to its end and returns its standard output.
QByteArray run(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
               int* exitCode = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

QByteArray message(const QByteArray& from, const QByteArray& subject)
{
    return "From: " + from + "\r\nTo: me@journey.test\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n\r\nhello\r\n";
}

// A private X display with a notification area, and the person's hands on it (xdotool).
class Desktop
{
public:
    Desktop()
    {
        // Xvfb picks a free display itself and writes its number once it listens.
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1024x768x24"),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_xvfb.waitForStarted(10000))
            return;
        QElapsedTimer clock;
        clock.start();
        while (!m_xvfb.canReadLine() && clock.elapsed() < 15000)
            m_xvfb.waitForReadyRead(500);
        const QByteArray number = m_xvfb.readLine().trimmed();
        if (number.isEmpty())
            return;
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
        m_trayer.setProcessEnvironment(env());
        // The panel must be there before a program looks for a notification area. On a busy
        // machine trayer now and then ends before it has mapped its window: it is started
        // again then.
        for (int attempt = 0; attempt < 3 && trayWindow().isEmpty(); ++attempt) {
            if (m_trayer.state() != QProcess::NotRunning) {
                m_trayer.kill();
                m_trayer.waitForFinished(5000);
            }
            m_trayer.start(QStringLiteral("trayer"),
                           {QStringLiteral("--edge"), QStringLiteral("top"),
                            QStringLiteral("--align"), QStringLiteral("left"),
                            QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                            QStringLiteral("--width"), QStringLiteral("120"),
                            QStringLiteral("--height"), QStringLiteral("24")});
            m_trayer.waitForStarted(10000);
            QElapsedTimer waited;
            waited.start();
            while (trayWindow().isEmpty() && waited.elapsed() < 15000 &&
                   m_trayer.state() == QProcess::Running)
                QTest::qWait(200);
        }
        QVERIFY(!trayWindow().isEmpty());
    }
    ~Desktop()
    {
        for (QProcess* p : {&m_trayer, &m_xvfb}) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(2000);
        }
    }

    bool isValid() const { return !m_display.isEmpty(); }

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), m_display);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return e;
    }

    QByteArray xdotool(const QStringList& arguments) const
    {
        return run(QStringLiteral("xdotool"), arguments, env()).trimmed();
    }

    // The visible windows whose title matches `title` exactly.
    QStringList windows(const QString& title) const
    {
        const QByteArray found =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), u'^' + QRegularExpression::escape(title) + u'$'});
        return QString::fromLatin1(found).split(u'\n', Qt::SkipEmptyParts);
    }
    QString waitForWindow(const QString& title, int ms = 60000) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            const QStringList ids = windows(title);
            if (!ids.isEmpty())
                return ids.last();
            QTest::qWait(200);
        }
        return {};
    }
    // Gives `window` the keyboard and types `keys` (xdotool names: Return, alt+n).
    void keys(const QString& window, const QString& keys) const
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    }
    QString trayWindow() const
    {
        const QByteArray found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--class"), QStringLiteral("trayer")});
        return QString::fromLatin1(found).split(u'\n', Qt::SkipEmptyParts).value(0);
    }
    // Opens the notification-area menu with the right button and picks an item by its
    // underlined letter.
    void trayMenu(const QString& letter) const
    {
        // The only icon in the area sits at its left end.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), trayWindow(),
                 QStringLiteral("10"), QStringLiteral("12")});
        xdotool({QStringLiteral("click"), QStringLiteral("3")});
        QTest::qWait(700);
        xdotool({QStringLiteral("key"), letter});
    }

    // Answers the box captioned "Quorvex" that has just opened: the keys go to every window of
    // that title, and the main window takes none of them.
    void answerQuorvex(const QString& keys) const
    {
        QTest::qWait(1000);
        for (const QString& id : windows(QStringLiteral("Quorvex")))
            this->keys(id, keys);
    }

private:
    QProcess m_xvfb;
    QProcess m_trayer;
    QString m_display;
};

// A person's account: settings of its own, a data root made by `quorvexctl setup`.
struct Account
{
    QTemporaryDir home;
    QString config() const { return home.path() + QStringLiteral("/config"); }
    QString root() const { return home.path() + QStringLiteral("/root"); }
    QString settingsFile() const { return config() + QStringLiteral("/Brennick/Quorvex.ini"); }

    QProcessEnvironment env(const Desktop& desktop) const
    {
        QProcessEnvironment e = desktop.env();
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        return e;
    }
    int ctl(const Desktop& desktop, const QStringList& arguments,
            const QString& password = {}) const
    {
        QProcessEnvironment e = env(desktop);
        if (!password.isEmpty())
            e.insert(QStringLiteral("QUORVEX_PASSWORD"), password);
        int status = -1;
        run(binary(QStringLiteral("quorvexctl")), arguments, e, &status);
        return status;
    }
    bool setup(const Desktop& desktop) const
    {
        return ctl(desktop, {QStringLiteral("setup"), root()}) == 0;
    }
    QString setting(const QString& key) const
    {
        return QSettings(settingsFile(), QSettings::IniFormat).value(key).toString();
    }
    // Points the account at a fresh mailbox on the test servers.
    bool configure(const Desktop& desktop, const TestServers::Mailbox& box, bool timed) const
    {
        TestServers& servers = TestServers::instance();
        const QList<QStringList> sets{
            {QStringLiteral("Servers/POP3 Server"), servers.popPlain()},
            {QStringLiteral("Servers/SMTP Server"), servers.smtpPlain()},
            {QStringLiteral("Servers/User Name"), QString::fromLatin1(box.user)},
            {QStringLiteral("Servers/Return Address"), QStringLiteral("me@journey.test")},
            {QStringLiteral("Servers/Save Password"), QStringLiteral("1")},
            {QStringLiteral("Servers/Check Mail"),
             timed ? QStringLiteral("1") : QStringLiteral("0")},
            {QStringLiteral("Servers/Check Minutes"), QStringLiteral("1")},
        };
        for (const QStringList& set : sets) {
            if (ctl(desktop, QStringList{QStringLiteral("config"), QStringLiteral("set")} + set) !=
                0)
                return false;
        }
        return ctl(desktop,
                   {QStringLiteral("config"), QStringLiteral("set"),
                    QStringLiteral("Servers/MailPassword")},
                   QString::fromLatin1(box.password)) == 0;
    }
    QByteArray file(const QString& name) const
    {
        QFile f(root() + QStringLiteral("/data/") + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The desktop program as a process.
struct Program
{
    QProcess process;

    void start(const QProcessEnvironment& env, const QString& program = binary("quorvex"),
               const QStringList& arguments = {})
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        process.waitForStarted(10000);
    }
    bool running() const { return process.state() == QProcess::Running; }
    // Waits for the end; false when it did not end or ended by a signal.
    bool endedCleanly(int ms = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (running() && clock.elapsed() < ms)
            QTest::qWait(100);
        return !running() && process.exitStatus() == QProcess::NormalExit;
    }
    ~Program()
    {
        if (running()) {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(2000);
        }
    }
};

} // namespace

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
    for (const char* tool : {"Xvfb", "trayer", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing (scripts/deps --test installs it)")
                                 .arg(QLatin1String(tool))));
    }
    QVERIFY(QFileInfo::exists(binary(QStringLiteral("quorvex"))));
    TestServers::instance();
}

void JourneysTest::firstStartThenExitFromTheTray()
{
    Desktop desktop;
    QVERIFY(desktop.isValid());
    Account account;
    QVERIFY(account.setup(desktop));
    Program quorvex;
    quorvex.start(account.env(desktop));

    const QString welcome = desktop.waitForWindow(QStringLiteral("Welcome!"));
    QVERIFY2(!welcome.isEmpty(), "no welcome box");
    desktop.keys(welcome, QStringLiteral("Return"));
    // The window comes up and the program goes on running.
    QVERIFY(!desktop.waitForWindow(QStringLiteral("Quorvex")).isEmpty());
    QTest::qWait(1000);
    QVERIFY(quorvex.running());
    QCOMPARE(account.setting(QStringLiteral("First Time/First Time")), QStringLiteral("0"));
    QVERIFY(account.setting(QStringLiteral("MagicNumber/MagicNumber")).isEmpty());

    // "Exit Quorvex" from the notification area, then Yes: saved and ended with status 0.
    desktop.trayMenu(QStringLiteral("x"));
    desktop.answerQuorvex(QStringLiteral("alt+y"));
    QVERIFY(quorvex.endedCleanly());
    QCOMPARE(quorvex.process.exitCode(), 0);
    QVERIFY(!account.setting(QStringLiteral("MagicNumber/MagicNumber")).isEmpty());
}

void JourneysTest::startThatCannotGoOn_data()
{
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

void JourneysTest::startThatCannotGoOn()
{
    QFETCH(QString, how);
    QFETCH(QString, caption);
    Desktop desktop;
    QVERIFY(desktop.isValid());
    Account account;
    Program first;
    if (how != QLatin1String("noroot"))
        QVERIFY(account.setup(desktop));
    if (how == QLatin1String("missing"))
        QVERIFY(QFile::remove(account.root() + QStringLiteral("/data/temp.dat")));
    if (how == QLatin1String("second")) {
        QVERIFY(account.ctl(desktop,
                            {QStringLiteral("config"), QStringLiteral("set"),
                             QStringLiteral("First Time/First Time"), QStringLiteral("0")}) == 0);
        first.start(account.env(desktop));
        // The first one starts hidden in the notification area and holds the data root.
        QTRY_VERIFY_WITH_TIMEOUT(
            !account.setting(QStringLiteral("MagicNumber/MagicNumber")).isEmpty(), 30000);
    }
    Program quorvex;
    quorvex.start(account.env(desktop));
    const QString box = desktop.waitForWindow(caption);
    QVERIFY2(!box.isEmpty(), "no box");
    QTest::qWait(300);
    desktop.keys(box, QStringLiteral("Return"));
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
    QVERIFY(account.configure(desktop, box, false));
    const QByteArray friendAddress = TestServers::uniqueAddress("friends.test");
    {
        QFile list(account.root() + QStringLiteral("/data/goodaddr.dat"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(friendAddress + "\r\n");
    }
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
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
    QTRY_COMPARE_WITH_TIMEOUT(servers.messageCount(box), 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(servers.sentTo(stranger).size(), 1, 30000);
    QVERIFY(servers.messages(box).first().contains("Subject: lunch"));
    QTRY_VERIFY_WITH_TIMEOUT(account.file(QStringLiteral("log.dat")).contains(stranger), 30000);
    QVERIFY(quorvex.running());

    // The tray's "Process Mail Now" decides the next stranger the same way.
    const QByteArray second = TestServers::uniqueAddress("stranger.test");
    servers.putMessage(box, message(second, "another offer"));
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
    QVERIFY(account.ctl(desktop, {QStringLiteral("config"), QStringLiteral("set"),
                                  QStringLiteral("First Time/First Time"), QStringLiteral("0")}) ==
            0);
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    servers.putMessage(box, message(stranger, "offer"));

    // A later start: hidden in the notification area; the timer's first tick comes a minute on.
    Program quorvex;
    quorvex.start(account.env(desktop));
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
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.start(source + QStringLiteral("/scripts/run"), {QStringLiteral("--demo")});
    QVERIFY(demo.waitForStarted(10000));
    const QString window = desktop.waitForWindow(QStringLiteral("Quorvex"), 120000);
    QVERIFY2(!window.isEmpty(), "the demo window did not come up");
    const QString said = QString::fromLocal8Bit(demo.readAllStandardOutput());
    const QRegularExpression rootLine(QStringLiteral("demo data root (\\S+)\\."));
    const QString root = rootLine.match(said).captured(1);
    QVERIFY2(!root.isEmpty(), qPrintable(said));
    const QString maildir = QFileInfo(root).path() + QStringLiteral("/servers/home/alice/Maildir");
    const auto count = [&maildir] {
        return QDir(maildir + QStringLiteral("/new")).count() - 2 +
               QDir(maildir + QStringLiteral("/cur")).count() - 2;
    };
    QCOMPARE(count(), 8);
    QTest::qWait(500);
    desktop.keys(window, QStringLiteral("alt+n"));
    // The two friends stay; everything else is decided and deleted.
    QTRY_COMPARE_WITH_TIMEOUT(count(), 2, 60000);
    QFile log(root + QStringLiteral("/data/log.dat"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(!log.readAll().isEmpty());

    // Leaving the demo from the tray ends the script and removes its folder.
    desktop.trayMenu(QStringLiteral("x"));
    desktop.answerQuorvex(QStringLiteral("alt+y"));
    QVERIFY(demo.waitForFinished(30000));
    QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
    QCOMPARE(demo.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(root));
}

QTEST_GUILESS_MAIN(JourneysTest)
#include "tst_journeys.moc"
