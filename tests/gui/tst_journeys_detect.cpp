// Journeys of the account detection: `quorvexctl detect` as a person runs it, answered by the
// built-in provider table, by an autoconfig document on a local HTTPS server, by SRV records
// from a local DNS server and by servers on the usual ports, all inside a network namespace of
// the test's own; --apply stores what was found, and Ctrl-C ends a detection that waits.
#include "DetectNetwork.h"
#include "JourneyAccount.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTest>

#include <csignal>

namespace {

// Builds a minimal autoconfig document with the provider id and domain fixed as "x". The incoming
// and outgoing server elements are spliced in exactly as given.
QByteArray autoconfig(const QByteArray& pop3, const QByteArray& smtp)
{
    return "<?xml version=\"1.0\"?>\n<clientConfig version=\"1.1\">\n"
           " <emailProvider id=\"x\">\n  <domain>x</domain>\n" +
           pop3 + smtp + " </emailProvider>\n</clientConfig>\n";
}

QByteArray server(const char* kind, const char* type, const char* host, int port,
                  const char* socketType, const char* user = "%EMAILADDRESS%")
{
    return QByteArray("  <") + kind + " type=\"" + type + "\">\n   <hostname>" + host +
           "</hostname>\n   <port>" + QByteArray::number(port) + "</port>\n   <socketType>" +
           socketType + "</socketType>\n   <username>" + user +
           "</username>\n   <authentication>password-cleartext</authentication>\n  </" + kind +
           ">\n";
}

// Holds what one quorvexctl run produced. status stays -1 when the process did not exit normally,
// so it can never equal a real exit code.
struct Ran
{
    int status = -1;
    QString out;
    QString err;
};

} // namespace

// The namespace and its servers are built once in initTestCase and shared by every slot. m_account
// supplies the settings home that answersFromEachSource points quorvexctl at.
class DetectJourneysTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersFromEachSource_data();
    void answersFromEachSource();
    void applyStoresTheSettings();
    void nothingFoundSaysSo();
    void ctrlCEndsAWaitingDetection();

private:
    Ran detect(const QStringList& arguments, const QProcessEnvironment& env);

    DetectNetwork m_network;
    Account m_account;
};

// Every host, DNS line, document and stall is registered before start(), which returns an error
// text that is empty on success.
void DetectJourneysTest::initTestCase()
{
    QVERIFY(QFileInfo::exists(binary(QStringLiteral("quorvexctl"))));
    // autoconfig.auto.test: the autoconfig host. wk.test: only the well-known path on the
    // domain itself. srv.test: SRV records only. probe.test: servers on the usual ports.
    for (const char* host : {"autoconfig.auto.test", "wk.test", "autoconfig.hostile.test",
                             "pop.probe.test", "smtp.probe.test", "autoconfig.stall.test"})
        m_network.addHost(QLatin1String(host));
    m_network.addDnsLine(QStringLiteral("srv-host=_pop3s._tcp.srv.test,mail.srv.test,995,0,0"));
    m_network.addDnsLine(QStringLiteral("srv-host=_submission._tcp.srv.test,out.srv.test,587,0,0"));
    // The hostile document's domain still has SRV records to fall back on.
    m_network.addDnsLine(
        QStringLiteral("srv-host=_pop3s._tcp.hostile.test,pop.hostile.test,995,0,0"));
    QVERIFY(m_network.addDocument(
        QStringLiteral("autoconfig.auto.test"), QStringLiteral("mail/config-v1.1.xml"),
        autoconfig(server("incomingServer", "pop3", "pop.auto.test", 995, "SSL"),
                   server("outgoingServer", "smtp", "smtp.auto.test", 587, "STARTTLS"))));
    QVERIFY(m_network.addDocument(
        QStringLiteral("wk.test"), QStringLiteral(".well-known/autoconfig/mail/config-v1.1.xml"),
        autoconfig(
            server("incomingServer", "pop3", "pop3.wk.test", 110, "STARTTLS", "%EMAILLOCALPART%"),
            server("outgoingServer", "smtp", "smtp.wk.test", 465, "SSL"))));
    // The document declares a document type with entities. The expected output reports exactly
    // that, and detection then falls back to the SRV record of hostile.test.
    QVERIFY(m_network.addDocument(
        QStringLiteral("autoconfig.hostile.test"), QStringLiteral("mail/config-v1.1.xml"),
        "<?xml version=\"1.0\"?>\n<!DOCTYPE clientConfig [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n<clientConfig>&b;</clientConfig>\n"));
    // The stalled host is what keeps a detection waiting in ctrlCEndsAWaitingDetection.
    QVERIFY(m_network.stall(QStringLiteral("autoconfig.stall.test")));
    const QString failed = m_network.start();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // The account's temporary home must exist before its config() path is given to quorvexctl.
    QVERIFY(m_account.home.isValid());
}

// Runs quorvexctl through the namespace's launcher, so its lookups and connections reach the
// test's DNS, HTTPS and mail servers. Output is read only after the process ends or after 120 s.
Ran DetectJourneysTest::detect(const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(m_network.launcher(),
            m_network.command(binary(QStringLiteral("quorvexctl")),
                              QStringList{QStringLiteral("detect")} + arguments));
    p.waitForFinished(120000);
    Ran ran;
    // A crash or kill maps to -1 rather than to whatever exitCode() holds.
    ran.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    ran.out = QString::fromUtf8(p.readAllStandardOutput());
    ran.err = QString::fromUtf8(p.readAllStandardError());
    return ran;
}

void DetectJourneysTest::answersFromEachSource_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("lines");
    // Each expected line must appear as a whole output line, in any order. This row is answered
    // from the built-in table, with SSL ports and the full address as user name.
    QTest::newRow("provider table")
        << "anna@gmail.com"
        << QStringList{"POP3 Server=pop3s://pop.gmail.com:995",
                       "SMTP Server=smtps://smtp.gmail.com:465", "User Name=anna@gmail.com",
                       "Found in: the built-in provider table (Gmail)"};
    QTest::newRow("autoconfig host")
        << "bo@auto.test"
        << QStringList{"POP3 Server=pop3s://pop.auto.test:995",
                       "SMTP Server=smtp.auto.test:587",
                       "User Name=bo@auto.test",
                       "POP3 encryption: TLS (port 995)",
                       "SMTP encryption: STARTTLS (port 587)",
                       "Found in: https://autoconfig.auto.test/mail/config-v1.1.xml"};
    QTest::newRow("well-known path")
        << "cy@wk.test"
        << QStringList{"POP3 Server=pop3.wk.test:110", "SMTP Server=smtps://smtp.wk.test:465",
                       "User Name=cy",
                       "Found in: https://wk.test/.well-known/autoconfig/mail/config-v1.1.xml"};
    QTest::newRow("srv records") << "di@srv.test"
                                 << QStringList{"POP3 Server=pop3s://mail.srv.test:995",
                                                "SMTP Server=out.srv.test:587",
                                                "User Name=di@srv.test",
                                                "Found in: the DNS SRV records of srv.test"};
    // The rejected document leaves only the SRV record, which names a POP3 server. SMTP is
    // therefore reported as not found, yet the run still exits with 0.
    QTest::newRow("hostile document, then srv")
        << "ed@hostile.test"
        << QStringList{"POP3 Server=pop3s://pop.hostile.test:995", "SMTP: not found",
                       "Found in: the DNS SRV records of hostile.test"};
    // probe.test has no document and no SRV records, so the answer comes from the pop. and smtp.
    // hosts answering on 110 and 587.
    QTest::newRow("usual ports") << "fi@probe.test"
                                 << QStringList{
                                        "POP3 Server=pop.probe.test:110",
                                        "SMTP Server=smtp.probe.test:587",
                                        "Found in: a server that answered on its usual port"};
}

void DetectJourneysTest::answersFromEachSource()
{
    QFETCH(QString, address);
    QFETCH(QStringList, lines);
    // XDG_CONFIG_HOME points at m_account's folder, so the check at the end reads the settings
    // this run could have written.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_account.config());
    // A short timeout keeps each row from waiting long on sources that do not answer.
    const Ran ran = detect({address, QStringLiteral("--timeout"), QStringLiteral("5")}, env);
    QVERIFY2(ran.status == 0, qPrintable(ran.err));
    // Splitting on newlines makes contains match whole lines only, so a longer line that merely
    // includes an expected one does not count.
    const QStringList printed = ran.out.split(u'\n');
    for (const QString& line : lines)
        QVERIFY2(printed.contains(line), qPrintable(line + QStringLiteral("\nin:\n") + ran.out));
    if (address.endsWith(QLatin1String("hostile.test")))
        QVERIFY2(ran.out.contains(QLatin1String("declares a document type")), qPrintable(ran.out));
    // Only --apply stores anything.
    QVERIFY(!QFileInfo::exists(m_account.settingsFile()) ||
            m_account.setting(QStringLiteral("Servers/POP3 Server")).isEmpty());
}

void DetectJourneysTest::applyStoresTheSettings()
{
    // A fresh Account of its own keeps --apply from writing into m_account, which the rows check
    // for staying empty.
    Account account;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), account.config());
    int made = -1;
    // The account is set up first, and that setup must exit with 0.
    run(binary(QStringLiteral("quorvexctl")), {QStringLiteral("setup"), account.root()}, env,
        &made);
    QCOMPARE(made, 0);
    const Ran ran = detect({QStringLiteral("bo@auto.test"), QStringLiteral("--apply")}, env);
    QVERIFY2(ran.status == 0, qPrintable(ran.err));
    QCOMPARE(account.setting(QStringLiteral("Servers/POP3 Server")),
             QStringLiteral("pop3s://pop.auto.test:995"));
    QCOMPARE(account.setting(QStringLiteral("Servers/SMTP Server")),
             QStringLiteral("smtp.auto.test:587"));
    // The return address is filled with the same full address as the user name.
    QCOMPARE(account.setting(QStringLiteral("Servers/User Name")), QStringLiteral("bo@auto.test"));
    QCOMPARE(account.setting(QStringLiteral("Servers/Return Address")),
             QStringLiteral("bo@auto.test"));

    // A provider without POP3 stores nothing and says why.
    const Ran icloud = detect({QStringLiteral("cy@icloud.com"), QStringLiteral("--apply")}, env);
    // Exit status 3 means nothing usable was found, as in nothingFoundSaysSo. The POP3 server
    // stored by the earlier --apply stays as it was.
    QCOMPARE(icloud.status, 3);
    QVERIFY(icloud.err.contains(QLatin1String("No POP3 server")));
    QCOMPARE(account.setting(QStringLiteral("Servers/POP3 Server")),
             QStringLiteral("pop3s://pop.auto.test:995"));
}

void DetectJourneysTest::nothingFoundSaysSo()
{
    // No settings home is given, since nothing is applied. The 3 s timeout bounds how long the
    // sources that fail may wait.
    const Ran ran =
        detect({QStringLiteral("gu@none.test"), QStringLiteral("--timeout"), QStringLiteral("3")},
               QProcessEnvironment::systemEnvironment());
    // The failure is reported only on stderr with status 3, and stdout stays empty, so nothing
    // printed can be mistaken for settings.
    QCOMPARE(ran.status, 3);
    QVERIFY2(ran.err.contains(QLatin1String("No settings were found for none.test")),
             qPrintable(ran.err));
    QVERIFY(ran.out.isEmpty());
}

// This test starts the process itself instead of using detect(), because it must send a signal
// while the run is still going.
void DetectJourneysTest::ctrlCEndsAWaitingDetection()
{
    QProcess p;
    p.start(m_network.launcher(),
            m_network.command(binary(QStringLiteral("quorvexctl")),
                              {QStringLiteral("detect"), QStringLiteral("ha@stall.test"),
                               QStringLiteral("--timeout"), QStringLiteral("300")}));
    QVERIFY(p.waitForStarted(10000));
    // `ip netns exec` runs the program in its own place, so the signal reaches quorvexctl.
    QString err;
    QElapsedTimer clock;
    clock.start();
    // Reads stderr in 500 ms steps, for up to 60 s, until the stalled host is named, which shows
    // that detection has reached the step that waits.
    while (!err.contains(QLatin1String("autoconfig.stall.test")) && clock.elapsed() < 60000) {
        p.waitForReadyRead(500);
        err += QString::fromUtf8(p.readAllStandardError());
    }
    QVERIFY2(err.contains(QLatin1String("autoconfig.stall.test")), qPrintable(err));
    // A short pause places the signal inside the waiting step rather than at its start.
    QTest::qWait(500);
    ::kill(pid_t(p.processId()), SIGINT);
    // Far less than the 300 s the step would wait.
    QVERIFY(p.waitForFinished(60000));
    // Collects whatever stderr held between the last read and the exit.
    err += QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // A death by SIGINT would give CrashExit, so a normal exit with code 4 shows that quorvexctl
    // handled the signal and reported the cancellation.
    QCOMPARE(p.exitCode(), 4);
    QVERIFY2(err.contains(QLatin1String("cancelled")), qPrintable(err));
}

// Only quorvexctl, a command-line process, is run here, so the test needs no GUI application
// object.
QTEST_GUILESS_MAIN(DetectJourneysTest)
#include "tst_journeys_detect.moc"
