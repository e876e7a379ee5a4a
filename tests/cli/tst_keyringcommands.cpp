// quorvexctl with the mail password in a real desktop keyring (GNOME Keyring on a private
// session bus) against the local Dovecot: `config set` puts it there, `check` logs in with it,
// an old settings file's password moves in at the first start with a keyring, and without a
// keyring the settings file stays the place. The password never shows in any output.
#include "PrivateKeyring.h"
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/config/SettingsStore.h"

#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Ran
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QByteArray message(const QByteArray& from)
{
    return "From: " + from +
           "\r\nTo: me@quorvex.test\r\nSubject: hello\r\nDate: Mon, 7 Dec 2026 09:00:00 "
           "+0100\r\n\r\nhello\r\n";
}

// An account on the test servers with a settings folder of its own.
struct Account
{
    TestServers& servers = TestServers::instance();
    TestServers::Mailbox box = servers.newMailbox("k3yr1ng-pa55");
    TempDataRoot root;
    QTemporaryDir config;

    Account()
    {
        SettingsStore store(iniPath());
        store.WriteString("Directories", "DataRoot", root.path());
        store.WriteString("Servers", "POP3 Server", servers.popPlain());
        store.WriteString("Servers", "SMTP Server", servers.smtpPlain());
        store.WriteString("Servers", "User Name", QString::fromLatin1(box.user));
        store.WriteBool("Servers", "Save Password", true);
        store.WriteString("Servers", "Return Address", "me@quorvex.test");
        store.WriteBool("First Time", "First Time", false);
        (void)store.sync();
    }

    // The password in the settings file, as an older Quorvex wrote it.
    void putInFile(const QByteArray& password) const
    {
        SettingsStore store(iniPath());
        store.WriteString("Servers", "MailPassword", QString::fromUtf8(password));
        (void)store.sync();
    }

    QString iniPath() const { return config.path() + QStringLiteral("/Brennick/Quorvex.ini"); }
    std::optional<QString> inFile() const
    {
        const QVariant v = QSettings(iniPath(), QSettings::IniFormat)
                               .value(QStringLiteral("Servers/MailPassword"));
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    }
    bool configHolds(const QByteArray& bytes) const
    {
        return PrivateKeyring::folderHolds(config.path(), bytes);
    }

    Ran run(const QProcessEnvironment& base, const QStringList& arguments,
            const QByteArray& password = {}) const
    {
        QProcessEnvironment env = base;
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.remove(QStringLiteral("QUORVEX_PASSWORD"));
        if (!password.isEmpty())
            env.insert(QStringLiteral("QUORVEX_PASSWORD"), QString::fromUtf8(password));
        // Whatever a library might say at debug level must not carry the password either.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(qEnvironmentVariable("QUORVEX_BINARY_DIR") + QStringLiteral("/quorvexctl"),
                arguments);
        if (!p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }
};

QProcessEnvironment withoutBus(const QString& how)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (how == QLatin1String("disabled")) {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    } else {
        // No bus named and no display to start one on, as under cron or ssh.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    return env;
}

} // namespace

class KeyringCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setThenCheckFromTheKeyring();
    void oldSettingsFileMovesIn();
    void withoutKeyringTheFileStays_data();
    void withoutKeyringTheFileStays();
};

void KeyringCommandsTest::initTestCase()
{
    TestServers::instance();
}

void KeyringCommandsTest::setThenCheckFromTheKeyring()
{
    PrivateKeyring keyring;
    QVERIFY(keyring.isValid());
    Account account;
    const QProcessEnvironment env = keyring.env();
    QCOMPARE(account.run(env, {"config", "get", "Servers/MailPassword"}).out, "unset\n");

    const Ran set =
        account.run(env, {"config", "set", "Servers/MailPassword"}, account.box.password);
    QCOMPARE(set.exitCode, 0);
    QVERIFY2(set.out.contains("desktop keyring"), set.out.constData());
    QCOMPARE(keyring.lookup(), std::optional<QByteArray>(account.box.password));
    QVERIFY(!account.configHolds(account.box.password));
    QCOMPARE(account.run(env, {"config", "get", "Servers/MailPassword"}).out, "set\n");

    // No QUORVEX_PASSWORD, no terminal: the login takes the keyring's password.
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    account.servers.putMessage(account.box, message(stranger));
    const Ran check = account.run(env, {"check"});
    QVERIFY2(check.exitCode == 0, check.err.constData());
    QCOMPARE(account.servers.messageCount(account.box), 0);
    QCOMPARE(account.servers.sentTo(stranger).size(), 1);
    // After the run's own save the settings file still holds no password.
    QVERIFY(!account.configHolds(account.box.password));
    for (const Ran& ran : {set, check}) {
        QVERIFY(!ran.out.contains(account.box.password));
        QVERIFY(!ran.err.contains(account.box.password));
    }
}

void KeyringCommandsTest::oldSettingsFileMovesIn()
{
    PrivateKeyring keyring;
    QVERIFY(keyring.isValid());
    Account account;
    account.putInFile(account.box.password);
    QCOMPARE(account.inFile(), std::optional<QString>(QString::fromLatin1(account.box.password)));
    // A look does not move it: it may run beside the window.
    QCOMPARE(account.run(keyring.env(), {"config", "get", "Servers/MailPassword"}).out, "set\n");
    QCOMPARE(keyring.lookup(), std::nullopt);

    // The first check with a keyring moves it, then logs in with it.
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    account.servers.putMessage(account.box, message(stranger));
    const Ran check = account.run(keyring.env(), {"check"});
    QVERIFY2(check.exitCode == 0, check.err.constData());
    QCOMPARE(account.servers.messageCount(account.box), 0);
    QCOMPARE(keyring.lookup(), std::optional<QByteArray>(account.box.password));
    QCOMPARE(account.inFile(), std::nullopt);
    QVERIFY(!account.configHolds(account.box.password));
    QCOMPARE(QFile::permissions(account.iniPath()) & 0x0077, QFileDevice::Permissions());
    QVERIFY(!check.err.contains(account.box.password) && !check.out.contains(account.box.password));
}

void KeyringCommandsTest::withoutKeyringTheFileStays_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("bus disabled") << "disabled";
    QTest::newRow("no bus at all") << "none";
}

void KeyringCommandsTest::withoutKeyringTheFileStays()
{
    QFETCH(QString, how);
    const QProcessEnvironment env = withoutBus(how);
    Account account;
    const Ran set =
        account.run(env, {"config", "set", "Servers/MailPassword"}, account.box.password);
    QCOMPARE(set.exitCode, 0);
    QVERIFY2(set.out.contains("settings file"), set.out.constData());
    QCOMPARE(account.inFile(), std::optional<QString>(QString::fromLatin1(account.box.password)));
    QCOMPARE(QFile::permissions(account.iniPath()) & 0x0077, QFileDevice::Permissions());

    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    account.servers.putMessage(account.box, message(stranger));
    const Ran check = account.run(env, {"check"});
    QVERIFY2(check.exitCode == 0, check.err.constData());
    QCOMPARE(account.servers.messageCount(account.box), 0);
    // Still there for the next run.
    QCOMPARE(account.inFile(), std::optional<QString>(QString::fromLatin1(account.box.password)));
    QVERIFY(!check.err.contains(account.box.password) && !check.out.contains(account.box.password));
}

QTEST_GUILESS_MAIN(KeyringCommandsTest)
#include "tst_keyringcommands.moc"
