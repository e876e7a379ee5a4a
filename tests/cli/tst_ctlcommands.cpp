// quorvexctl's requests, log and config commands, run as the real program on a temporary data
// root with a settings folder of its own.
#include "TempDataRoot.h"

#include "core/config/SettingsStore.h"

#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Ran
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Each instance owns a fresh data root and its own settings folder, and its constructor points the
// DataRoot setting at that root. Every run of the program therefore sees only this test's files.
class Ctl
{
public:
    Ctl()
    {
        SettingsStore store(iniPath());
        store.WriteString("Directories", "DataRoot", root.path());
        // The settings are synced before any run() starts, so the setting exists before the child
        // process starts and reads the ini.
        store.sync().ok();
    }

    // The ini sits under the same folder that run() passes to the child as XDG_CONFIG_HOME, so the
    // program's settings and this path are the same file.
    QString iniPath() const { return config.path() + QStringLiteral("/Brennick/Quorvex.ini"); }

    // The password reaches the child only through QUORVEX_PASSWORD. Standard input is the null
    // device, so the program can never wait on typed input. A run that does not exit normally
    // reports -1 instead of its exit code.
    Ran run(const QStringList& arguments, const QByteArray& password = {}) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        // The variable is removed before the optional insert, so an empty password really means no
        // password. A value inherited from the test's own environment never reaches the child.
        env.remove(QStringLiteral("QUORVEX_PASSWORD"));
        if (!password.isEmpty())
            env.insert(QStringLiteral("QUORVEX_PASSWORD"), QString::fromUtf8(password));
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(qEnvironmentVariable("QUORVEX_BINARY_DIR") + QStringLiteral("/quorvexctl"),
                arguments);
        p.waitForFinished(60000);
        // A crash gives -1, which cannot equal any expected status, not even 0.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

    TempDataRoot root;
    QTemporaryDir config;
};

} // namespace

class CtlCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void configSetGet_data();
    void configSetGet();
    void passwordNeverShown();
    void passwordWithoutTerminal();
    void log_data();
    void log();
    void requests();
    void usage_data();
    void usage();
    void changesRefusedWhileLocked();
};

// In each row, a status of 0 means the set is accepted and 2 means it is refused. The read column
// is what get prints afterwards, whether or not the set succeeded.
void CtlCommandsTest::configSetGet_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("read"); // what get prints afterwards
    QTest::newRow("string") << "Servers/POP3 Server"
                            << "pop3s://mail.example:995" << 0
                            << QByteArray("pop3s://mail.example:995\n");
    // A null value skips the set entirely, so the row checks only the default that get prints.
    QTest::newRow("string default")
        << "Servers/SMTP Server" << QString() << 0 << QByteArray("<Please Enter>\n");
    QTest::newRow("hex minutes") << "Servers/Check Minutes"
                                 << "0x0A" << 0 << QByteArray("10\n");
    // The refused set exits 2 and leaves the default, so get still prints 1 rather than anything
    // derived from "ten".
    QTest::newRow("minutes not a number") << "Servers/Check Minutes"
                                          << "ten" << 2 << QByteArray("1\n");
    QTest::newRow("boolean words") << "Servers/Check Mail"
                                   << "yes" << 0 << QByteArray("1\n");
    QTest::newRow("boolean nonsense") << "Servers/Check Mail"
                                      << "maybe" << 2 << QByteArray("0\n");
    QTest::newRow("technique") << "Technique/Technique"
                               << "3" << 0 << QByteArray("3\n");
    QTest::newRow("line break refused") << "Servers/User Name"
                                        << "a\nb" << 2 << QByteArray("<Please Enter>\n");
    // An empty read column makes configSetGet expect the temporary root's own path. This proves
    // that the refused "/nonexistent" never replaced it.
    QTest::newRow("data root must hold data/") << "Directories/DataRoot"
                                               << "/nonexistent" << 2 << QByteArray();
    QTest::newRow("authentication default")
        << "Servers/Authentication" << QString() << 0 << QByteArray("Password\n");
    // Case is ignored on input, and get prints the canonical spelling "OAuth2".
    QTest::newRow("authentication in any case") << "Servers/Authentication"
                                                << "oauth2" << 0 << QByteArray("OAuth2\n");
    QTest::newRow("authentication unknown") << "Servers/Authentication"
                                            << "kerberos" << 2 << QByteArray("Password\n");
    QTest::newRow("provider") << "Servers/OAuth Provider"
                              << "Custom" << 0 << QByteArray("Custom\n");
    QTest::newRow("provider unknown") << "Servers/OAuth Provider"
                                      << "Yahoo" << 2 << QByteArray("Google\n");
    QTest::newRow("client id") << "Servers/OAuth Client ID"
                               << "9e5f94bc-e8a4-4e73-b8be-63364c29d753" << 0
                               << QByteArray("9e5f94bc-e8a4-4e73-b8be-63364c29d753\n");
    QTest::newRow("token url") << "Servers/OAuth Token URL"
                               << "https://id.example.org/token" << 0
                               << QByteArray("https://id.example.org/token\n");
    // Stored, but never printed.
    QTest::newRow("client secret") << "Servers/OAuth Client Secret"
                                   << "GOCSPX-abc" << 0 << QByteArray("set\n");
    // For the secret, get only says "set" or "unset", never the value.
    QTest::newRow("client secret unset")
        << "Servers/OAuth Client Secret" << QString() << 0 << QByteArray("unset\n");
    // A token value is refused with status 2. The empty value in the next row is accepted and
    // leaves "unset".
    QTest::newRow("tokens are never typed") << "Servers/OAuth Tokens"
                                            << "1 YQ Yg 0" << 2 << QByteArray("unset\n");
    QTest::newRow("signing out without tokens") << "Servers/OAuth Tokens"
                                                << "" << 0 << QByteArray("unset\n");
}

void CtlCommandsTest::configSetGet()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, status);
    QFETCH(QByteArray, read);
    Ctl ctl;
    // isNull, not isEmpty, decides whether to set. The empty string in "signing out without
    // tokens" still runs config set with an empty value.
    if (!value.isNull()) {
        const Ran set = ctl.run({"config", "set", key, value});
        QCOMPARE(set.exitCode, status);
        // Every refusal must name the offending key on standard error.
        if (status != 0)
            QVERIFY(set.err.contains(key.toUtf8()));
    }
    if (read.isEmpty())
        read = ctl.root.path().toUtf8() + '\n';
    const Ran get = ctl.run({"config", "get", key});
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(get.out, read);
}

void CtlCommandsTest::passwordNeverShown()
{
    Ctl ctl;
    // Before anything is stored, get prints "unset" for the password.
    QCOMPARE(ctl.run({"config", "get", "Servers/MailPassword"}).out, QByteArray("unset\n"));
    const Ran set = ctl.run({"config", "set", "Servers/MailPassword"}, "s3cr3t-pa55");
    QCOMPARE(set.exitCode, 0);
    // The secret must not appear on either output stream, even in part.
    QVERIFY(!set.out.contains("s3cr3t") && !set.err.contains("s3cr3t"));
    // Without "Save Password" the window would erase it; the person is warned.
    QVERIFY(set.err.contains("Save Password"));
    const Ran get = ctl.run({"config", "get", "Servers/MailPassword"});
    QCOMPARE(get.out, QByteArray("set\n"));
    // The stored value is read straight from the ini, bypassing the program.
    QCOMPARE(SettingsStore(ctl.iniPath()).ReadString("Servers", "MailPassword", {}),
             QStringLiteral("s3cr3t-pa55"));
    // Never from the command line, where ps and the shell history would keep it.
    const Ran inline_ = ctl.run({"config", "set", "Servers/MailPassword", "visible"});
    // A password given as an argument is refused with 2, and the earlier value stays in the file.
    QCOMPARE(inline_.exitCode, 2);
    QCOMPARE(SettingsStore(ctl.iniPath()).ReadString("Servers", "MailPassword", {}),
             QStringLiteral("s3cr3t-pa55"));
    // The mask 0x0077 covers the group and other read, write and execute bits of
    // QFileDevice::Permissions. The ini must grant none of them.
    QCOMPARE(QFile::permissions(ctl.iniPath()) & 0x0077, QFileDevice::Permissions());
}

void CtlCommandsTest::passwordWithoutTerminal()
{
    // No terminal and no QUORVEX_PASSWORD: nothing is asked and nothing is erased.
    Ctl ctl;
    // A password is stored first, so the check below can tell whether a second set without one
    // erased it.
    ctl.run({"config", "set", "Servers/MailPassword"}, "kept");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), ctl.config.path());
    env.remove(QStringLiteral("QUORVEX_PASSWORD"));
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    // setsid: no controlling terminal, as under cron.
    p.start(QStringLiteral("setsid"),
            {qEnvironmentVariable("QUORVEX_BINARY_DIR") + QStringLiteral("/quorvexctl"), "config",
             "set", "Servers/MailPassword"});
    QVERIFY(p.waitForFinished(60000));
    // Exit status 1 here is distinct from the status 2 the usage rows expect.
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("QUORVEX_PASSWORD"));
    QCOMPARE(SettingsStore(ctl.iniPath()).ReadString("Servers", "MailPassword", {}),
             QStringLiteral("kept"));
}

void CtlCommandsTest::log_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("printed");
    QTest::newRow("whole log") << QStringList{} << QByteArray("one\ntwo\nthree\n");
    // The -n option counts lines from the end of the log: with three lines, "-n 2" keeps the last
    // two.
    QTest::newRow("newest two") << QStringList{"-n", "2"} << QByteArray("two\nthree\n");
    // The joined form "-n1" means the same as "-n 1".
    QTest::newRow("joined option") << QStringList{"-n1"} << QByteArray("three\n");
    QTest::newRow("more than there is")
        << QStringList{"-n", "10"} << QByteArray("one\ntwo\nthree\n");
    // A count of zero prints nothing but still exits 0, as log() checks for every row.
    QTest::newRow("none") << QStringList{"-n", "0"} << QByteArray();
}

void CtlCommandsTest::log()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, printed);
    Ctl ctl;
    // A log as the window writes it, and one a hand edit left without its last break.
    ctl.root.write("log.dat", "one\r\ntwo\nthree");
    const Ran ran = ctl.run(QStringList{"log"} + options);
    QCOMPARE(ran.exitCode, 0);
    QCOMPARE(ran.out, printed);
}

void CtlCommandsTest::requests()
{
    Ctl ctl;
    // With no requests.dat yet, the command prints nothing.
    QCOMPARE(ctl.run({"requests"}).out, QByteArray());
    // Each request spans three CRLF lines: sender, subject and date. The second request has an
    // empty subject line.
    ctl.root.write("requests.dat", "Erin <erin@x.test>\r\nIt is Erin\r\nMon, 7 Dec 2026\r\n"
                                   "bob@y.test\r\n\r\nTue\r\n");
    const Ran ran = ctl.run({"requests"});
    QCOMPARE(ran.exitCode, 0);
    // Requests are numbered from 1, with fields joined by tabs. The empty subject leaves two
    // adjacent tabs.
    QCOMPARE(ran.out, QByteArray("1\tErin <erin@x.test>\tIt is Erin\tMon, 7 Dec 2026\n"
                                 "2\tbob@y.test\t\tTue\n"));
}

void CtlCommandsTest::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("log needs a number") << QStringList{"log", "-n", "many"} << 2;
    // A negative count is a usage error, like a non-number.
    QTest::newRow("log negative") << QStringList{"log", "-n", "-3"} << 2;
    QTest::newRow("requests takes nothing") << QStringList{"requests", "all"} << 2;
    QTest::newRow("config verb") << QStringList{"config", "show", "Servers/User Name"} << 2;
    QTest::newRow("config unknown key") << QStringList{"config", "get", "Servers/Nope"} << 2;
    QTest::newRow("config too short") << QStringList{"config", "get"} << 2;
    // Help on a subcommand is the one row that expects success.
    QTest::newRow("help of a command") << QStringList{"config", "--help"} << 0;
}

void CtlCommandsTest::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    Ctl ctl;
    const Ran ran = ctl.run(arguments);
    QCOMPARE(ran.exitCode, status);
    // Successful runs must print on standard output. Failed runs must explain themselves on
    // standard error.
    QVERIFY(status == 0 ? !ran.out.isEmpty() : !ran.err.isEmpty());
}

void CtlCommandsTest::changesRefusedWhileLocked()
{
    Ctl ctl;
    // This process stands in for the window that holds the data root.
    QLockFile lock(ctl.root.path() + QStringLiteral("/quorvex.lock"));
    // tryLock(0) returns at once instead of waiting, so the lock is held before quorvexctl starts.
    QVERIFY(lock.tryLock(0));
    const Ran refused = ctl.run({"config", "set", "Servers/Check Mail", "1"});
    // While the lock is held, changes fail with 1, not with the usage status 2.
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains("already running"), refused.err.constData());
    // The default 0 shows that the refused set wrote nothing.
    QCOMPARE(ctl.run({"config", "get", "Servers/Check Mail"}).out, QByteArray("0\n"));
    // Reading is still allowed.
    QCOMPARE(ctl.run({"requests"}).exitCode, 0);
    QCOMPARE(ctl.run({"log"}).exitCode, 0);
}

// QTEST_GUILESS_MAIN runs the tests with only a core application object, no GUI.
QTEST_GUILESS_MAIN(CtlCommandsTest)
#include "tst_ctlcommands.moc"
