// The command-line probe against the real servers: it logs in, reports the message count and
// changes nothing in the mailbox; also run as quorvexctl itself.
#include "ScriptedPerson.h"
#include "TestServers.h"
#include "cli/ProbeCommand.h"
#include "core/config/SettingsStore.h"

#include <QCoroTask>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Holds a flattened probe result. count stays -1 whenever the probe fails or reports that it is
// not ok, so a comparison with 3 also checks success.
struct Probed
{
    int count = -1;
    QStringList report;
    QString error;
};

// waitFor needs a default-constructible result.
QCoro::Task<Probed> probe(SettingsStore* settings, Person* person, QStringList arguments)
{
    // A falsy result means the probe could not run at all; its errorText becomes the only field
    // set.
    const auto result = co_await ProbeCommand::probe(*settings, *person, arguments);
    if (!result)
        co_return Probed{-1, {}, result.errorText()};
    // The report and error are kept even when ok is false, so a failed login can still be checked
    // through its error text.
    co_return Probed{result->ok ? result->count : -1, result->report, result->error};
}

} // namespace

class ProbeCommandTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void probe_data();
    void probe();
    void quorvexctl_data();
    void quorvexctl();
};

// fromSettings chooses between servers and user written to a settings file and the same values
// passed as --pop and --user. When the servers come from the settings, a bare --smtp asks for the
// stored SMTP server to be probed too. stored also writes the password into the settings, so that
// no prompt should happen. error holds the text expected in a failure, and is empty for success.
void ProbeCommandTest::probe_data()
{
    QTest::addColumn<bool>("fromSettings");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<bool>("withSmtp");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("stored"); // the settings hold the password too
    QTest::newRow("servers from the settings") << true << true << false << QString() << false;
    QTest::newRow("servers from the settings, with smtp")
        << true << true << true << QString() << false;
    QTest::newRow("servers from arguments, with smtp")
        << false << true << true << QString() << false;
    QTest::newRow("wrong password")
        << false << false << false << QStringLiteral("Authentication failed") << false;
    QTest::newRow("stored password, nothing asked") << true << true << false << QString() << true;
}

void ProbeCommandTest::probe()
{
    QFETCH(bool, fromSettings);
    QFETCH(bool, rightPassword);
    QFETCH(bool, withSmtp);
    QFETCH(QString, error);
    QFETCH(bool, stored);
    auto& servers = TestServers::instance();
    const auto mailbox = servers.newMailbox();
    // Three waiting messages give a known count, and checking it again at the end proves that the
    // probe deleted nothing.
    for (int n = 0; n < 3; ++n)
        servers.putMessage(mailbox, "Subject: waiting\r\n\r\nbody\r\n");

    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
    QStringList arguments;
    const QString section = QStringLiteral("Servers");
    if (fromSettings) {
        settings.WriteString(section, QStringLiteral("POP3 Server"), servers.pop3s());
        settings.WriteString(section, QStringLiteral("SMTP Server"), servers.smtps());
        settings.WriteString(section, QStringLiteral("User Name"),
                             QString::fromLatin1(mailbox.user));
        if (stored)
            settings.WriteString(section, QStringLiteral("MailPassword"),
                                 QString::fromLatin1(mailbox.password));
        if (withSmtp)
            arguments << QStringLiteral("--smtp");
    } else {
        arguments << QStringLiteral("--pop") << servers.popPlain() << QStringLiteral("--user")
                  << QString::fromLatin1(mailbox.user);
        if (withSmtp)
            arguments << QStringLiteral("--smtp") << servers.smtpPlain();
    }
    ScriptedPerson person;
    // ScriptedPerson answers prompts from this queue and records each prompt it was shown.
    person.values.enqueue(rightPassword ? mailbox.password : QByteArray("wrong"));

    const Probed result = QCoro::waitFor(::probe(&settings, &person, arguments));
    // A stored password must suppress the prompt entirely; otherwise exactly one prompt is asked.
    QCOMPARE(person.prompts,
             stored ? QStringList() : QStringList{QStringLiteral("Please enter mail password")});
    if (error.isEmpty()) {
        QCOMPARE(result.error, QString());
        QCOMPARE(result.count, 3);
        // One line per step: connect, log in, count, log out; greet and log in, log out.
        const QString report = result.report.join(u'\n');
        // The POP3 part gives 4 lines, indexes 0 to 3, and the SMTP greeting with login and the
        // SMTP logout add indexes 4 and 5. Index 4 is therefore the SMTP login line.
        QCOMPARE(result.report.size(), withSmtp ? 6 : 4);
        QVERIFY2(result.report.at(0).contains(QLatin1String(": ok: encrypted (TLS)")),
                 qPrintable(report));
        QVERIFY2(result.report.at(1).contains(QLatin1String("Log in as ")), qPrintable(report));
        QVERIFY2(result.report.at(2).contains(QLatin1String("3 message(s) waiting")),
                 qPrintable(report));
        if (withSmtp)
            QVERIFY2(
                result.report.at(4).startsWith(QLatin1String("SMTP: ")) &&
                    result.report.at(4).contains(QLatin1String("encrypted (TLS), logged in as")),
                qPrintable(report));
    } else {
        QCOMPARE(result.count, -1);
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
        // The rejected password must not be echoed in the error text.
        QVERIFY(!result.error.contains(QLatin1String("wrong")));
    }
    QCOMPARE(servers.messageCount(mailbox), 3);
}

// status is the expected exit code: 0 for success, 1 for a failed probe and 2 for a usage error.
// out is the exact expected standard output, and err is a substring that standard error must
// contain.
void ProbeCommandTest::quorvexctl_data()
{
    QTest::addColumn<QStringList>("arguments"); // USER stands for the mailbox's user name
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    auto& servers = TestServers::instance();
    QTest::newRow("count") << QStringList{"probe", "--pop", servers.pop3s(), "--user", "USER"}
                           << true << 0 << QByteArray("2\n") << QByteArray("2 message(s) waiting");
    QTest::newRow("wrong password")
        << QStringList{"probe", "--pop", servers.popPlain(), "--user", "USER"} << false << 1
        << QByteArray() << QByteArray("Authentication failed");
    QTest::newRow("bad argument") << QStringList{"probe", "--frobnicate"} << true << 2
                                  << QByteArray() << QByteArray("usage: quorvexctl probe");
    // "AB:CD" is far too short to be a SHA-256 fingerprint, so the argument is rejected as a usage
    // error.
    QTest::newRow("trust wants a fingerprint")
        << QStringList{"probe", "--pop", servers.pop3s(), "--trust", "AB:CD"} << true << 2
        << QByteArray() << QByteArray("--trust wants a SHA-256 fingerprint");
    // The empty config folder holds no settings, so with no --pop option there is no server to
    // probe.
    QTest::newRow("no server set") << QStringList{"probe", "--user", "USER"} << true << 1
                                   << QByteArray() << QByteArray("No POP3 server");
}

void ProbeCommandTest::quorvexctl()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, rightPassword);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    auto& servers = TestServers::instance();
    const auto mailbox = servers.newMailbox();
    servers.putMessage(mailbox, "Subject: a\r\n\r\na\r\n");
    servers.putMessage(mailbox, "Subject: b\r\n\r\nb\r\n");
    arguments.replaceInStrings(QStringLiteral("USER"), QString::fromLatin1(mailbox.user));

    QTemporaryDir config;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An empty temporary XDG_CONFIG_HOME keeps any real settings out of the run. QUORVEX_PASSWORD
    // supplies the password without a prompt, and QUORVEX_CA_FILE lets the pop3s certificate of
    // the test servers verify.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("QUORVEX_PASSWORD"),
                       QString::fromLatin1(rightPassword ? mailbox.password : "wrong-one"));
    environment.insert(QStringLiteral("QUORVEX_CA_FILE"), servers.caFile());
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("QUORVEX_BINARY_DIR") + QStringLiteral("/quorvexctl"),
                  arguments);
    QVERIFY(process.waitForFinished(120000));
    const QByteArray standardError = process.readAllStandardError();
    QCOMPARE(process.exitCode(), status);
    QCOMPARE(process.readAllStandardOutput(), out);
    QVERIFY2(standardError.contains(err), standardError.constData());
    // Whatever the outcome, the real password must never reach standard error.
    QVERIFY(!standardError.contains(mailbox.password));
    // Both messages must survive, for failed runs as well as for the successful count.
    QCOMPARE(servers.messageCount(mailbox), 2);
}

QTEST_GUILESS_MAIN(ProbeCommandTest)
#include "tst_probecommand.moc"
