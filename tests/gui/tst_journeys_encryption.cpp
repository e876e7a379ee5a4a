// Journeys of encryption and certificates, driving the shipped quorvexctl as a person does:
// the published TLS ports work without a scheme against Dovecot and the SMTP sink; a
// certificate that does not verify is shown, refused, trusted by its fingerprint, and refused
// again once the server shows another; a server on another machine that offers no encryption
// receives no password, and the check says why. The servers run in network namespaces the
// test makes, so they can sit on the real ports and on a host of their own.
#include "JourneyAccount.h"
#include "JourneyDesktop.h"
#include "JourneyProgram.h"
#include "NetworkNamespace.h"
#include "TestServers.h"

#include "core/transfer/CertificateProblem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString source(const QString& path)
{
    return qEnvironmentVariable("QUORVEX_SOURCE_DIR") + u'/' + path;
}

// Dovecot and the SMTP sink inside a namespace, on 110, 995, 25 and 465 of its loopback.
struct WellKnownServers
{
    NetworkNamespace& ns;
    QTemporaryDir dir{QStringLiteral("/tmp/qvxj-XXXXXX")};
    QString path() const { return dir.path() + QStringLiteral("/s"); }

    bool start()
    {
        // Dovecot's own users must be able to reach the files inside.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVEX_SERVERS_PORTS"), QStringLiteral("110 995 25 465"));
        return ns.run(source(QStringLiteral("tests/support/servers")),
                      {QStringLiteral("start"), path()}, env) == 0;
    }
    void stop() { ns.run(source(QStringLiteral("tests/support/servers")), {"stop", path()}); }
    ~WellKnownServers() { stop(); }
    // A message for the test user "alice" (password "secret").
    bool putMessage(const QByteArray& name) const
    {
        QFile f(path() + QStringLiteral("/home/alice/Maildir/new/") + QString::fromLatin1(name));
        return f.open(QIODevice::WriteOnly) && f.write("Subject: waiting\r\n\r\nbody\r\n") > 0;
    }
};

// A person's quorvexctl: settings of their own, a data root, and the namespace it runs in.
struct Ctl
{
    NetworkNamespace* ns = nullptr; // none: runs on this machine
    QTemporaryDir home;
    QString caFile; // empty: only the system's authorities
    QByteArray out;
    QByteArray err;

    QString settingsFile() const { return home.path() + QStringLiteral("/Brennick/Quorvex.ini"); }
    QString setting(const QString& key) const
    {
        return QSettings(settingsFile(), QSettings::IniFormat).value(key).toString();
    }
    int operator()(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.insert(QStringLiteral("QUORVEX_PASSWORD"), QStringLiteral("secret"));
        env.remove(QStringLiteral("QUORVEX_CA_FILE"));
        if (!caFile.isEmpty())
            env.insert(QStringLiteral("QUORVEX_CA_FILE"), caFile);
        if (ns)
            return ns->run(binary(QStringLiteral("quorvexctl")), arguments, env, &out, &err);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(binary(QStringLiteral("quorvexctl")), arguments);
        p.waitForFinished(180000);
        out = p.readAllStandardOutput();
        err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    bool setUp(const QString& pop, const QString& smtp)
    {
        if ((*this)({QStringLiteral("setup"), home.path() + QStringLiteral("/root")}) != 0)
            return false;
        const QList<QStringList> sets{
            {QStringLiteral("Servers/POP3 Server"), pop},
            {QStringLiteral("Servers/SMTP Server"), smtp},
            {QStringLiteral("Servers/User Name"), QStringLiteral("alice")},
            {QStringLiteral("Servers/Return Address"), QStringLiteral("alice@journey.test")},
            {QStringLiteral("Servers/Save Password"), QStringLiteral("1")},
            {QStringLiteral("Servers/MailPassword")},
        };
        for (const QStringList& set : sets) {
            if ((*this)(QStringList{QStringLiteral("config"), QStringLiteral("set")} + set) != 0)
                return false;
        }
        return true;
    }
    QString fingerprint() const
    {
        static const QRegularExpression shown(
            QStringLiteral("SHA-256 fingerprint: ([0-9A-F:]{95})"));
        return shown.match(QString::fromUtf8(err)).captured(1);
    }
};

} // namespace

class EncryptionJourneysTest : public QObject
{
    Q_OBJECT
private slots:
    void publishedTlsPortsWithoutScheme();
    void certificateTrustedByFingerprint();
    void plainTextHostGetsNoPassword();
    void windowAsksAboutTheCertificate();
};

void EncryptionJourneysTest::publishedTlsPortsWithoutScheme()
{
    NetworkNamespace ns;
    QVERIFY2(ns.isValid(), "could not make a network namespace (needs root and iproute2)");
    WellKnownServers servers{ns};
    QVERIFY(servers.start());
    QVERIFY(servers.putMessage("1700000000.M1P1Q1.journey"));
    Ctl ctl;
    ctl.ns = &ns;
    ctl.caFile = servers.path() + QStringLiteral("/certs/ca.crt");
    // Exactly what a provider publishes: host and port, no scheme.
    const int status =
        ctl({QStringLiteral("probe"), QStringLiteral("--pop"), QStringLiteral("127.0.0.1:995"),
             QStringLiteral("--user"), QStringLiteral("alice"), QStringLiteral("--smtp"),
             QStringLiteral("127.0.0.1:465")});
    QVERIFY2(status == 0, ctl.err.constData());
    QCOMPARE(ctl.out, QByteArray("1\n"));
    QVERIFY2(
        ctl.err.contains("POP3: Connect to the POP3 server 127.0.0.1:995: ok: encrypted (TLS)"),
        ctl.err.constData());
    QVERIFY2(ctl.err.contains("SMTP: Connect to the SMTP server 127.0.0.1:465") &&
                 ctl.err.contains("encrypted (TLS), logged in as alice"),
             ctl.err.constData());
    QVERIFY(!ctl.err.contains("secret"));
}

void EncryptionJourneysTest::certificateTrustedByFingerprint()
{
    NetworkNamespace ns;
    QVERIFY2(ns.isValid(), "could not make a network namespace (needs root and iproute2)");
    WellKnownServers servers{ns};
    QVERIFY(servers.start());
    Ctl ctl;
    ctl.ns = &ns;
    QVERIFY(ctl.setUp(QStringLiteral("127.0.0.1:995"), QStringLiteral("127.0.0.1")));
    const QStringList probe{QStringLiteral("probe"), QStringLiteral("--smtp")};

    // The servers' authority is nobody's the system knows: refused, with what to compare.
    QCOMPARE(ctl(probe), 1);
    const QString first = ctl.fingerprint();
    QVERIFY2(!first.isEmpty(), ctl.err.constData());
    for (const char* shown : {"Server: 127.0.0.1:995", "Issued to: 127.0.0.1",
                              "Issued by: Quorvex Test Mail CA", "Valid from", "--trust "})
        QVERIFY2(ctl.err.contains(shown), ctl.err.constData());
    QCOMPARE(ctl.setting(QStringLiteral("Servers/POP3 Certificate")), QString());

    // Another fingerprint than the one shown trusts nothing.
    QString wrong = first;
    wrong.replace(
        0, 2, first.startsWith(QLatin1String("00")) ? QStringLiteral("11") : QStringLiteral("00"));
    QCOMPARE(ctl(probe + QStringList{QStringLiteral("--trust"), wrong}), 1);
    QVERIFY2(ctl.err.contains("nothing was trusted"), ctl.err.constData());
    QCOMPARE(ctl.setting(QStringLiteral("Servers/POP3 Certificate")), QString());

    // The shown one, compared: stored for the POP3 server; then the SMTP server shows the same
    // certificate on its own port, which is trusted apart.
    QCOMPARE(ctl(probe + QStringList{QStringLiteral("--trust"), first.toLower()}), 1);
    QCOMPARE(ctl.setting(QStringLiteral("Servers/POP3 Certificate")),
             QStringLiteral("127.0.0.1:995 ") + first);
    QVERIFY2(ctl.err.contains("POP3: Log in as alice: ok"), ctl.err.constData());
    QVERIFY2(ctl.err.contains("Server: 127.0.0.1:25"), ctl.err.constData());
    QCOMPARE(ctl(probe + QStringList{QStringLiteral("--trust"), first}), 0);
    QCOMPARE(ctl.setting(QStringLiteral("Servers/SMTP Certificate")),
             QStringLiteral("127.0.0.1:25 ") + first);
    QCOMPARE(ctl(probe), 0);
    QCOMPARE(ctl.out, QByteArray("0\n"));
    // A check uses the trusted certificate as well.
    QCOMPARE(ctl({QStringLiteral("check")}), 0);

    // The server gets a new certificate: refused again, showing the new one.
    servers.stop();
    QVERIFY(servers.start());
    QCOMPARE(ctl(probe), 1);
    const QString second = ctl.fingerprint();
    QVERIFY2(!second.isEmpty() && second != first, ctl.err.constData());
    QVERIFY(ctl({QStringLiteral("check")}) != 0);
    QCOMPARE(ctl.setting(QStringLiteral("Servers/POP3 Certificate")),
             QStringLiteral("127.0.0.1:995 ") + first);
}

void EncryptionJourneysTest::plainTextHostGetsNoPassword()
{
    NetworkNamespace host(true);
    QVERIFY2(host.isValid(), "could not make the test host (needs root and iproute2)");
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("received.log"));
    QVERIFY(
        host.start(QStringLiteral("/usr/bin/python3"),
                   {source(QStringLiteral("tests/support/plain_mail_server.py")), host.address(),
                    QStringLiteral("110"), QStringLiteral("25"), log, QStringLiteral("capa")}));
    Ctl ctl;
    QVERIFY(ctl.setUp(host.address(), host.address()));
    const auto received = [&log] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // The check and the probe stop before the password, and say why and how to allow it.
    QVERIFY(ctl({QStringLiteral("check")}) != 0);
    QVERIFY2(ctl.err.contains("offers no encryption") && ctl.err.contains("pop3+plain://"),
             ctl.err.constData());
    QVERIFY(ctl({QStringLiteral("probe"), QStringLiteral("--smtp")}) != 0);
    QVERIFY2(ctl.err.contains("offers no encryption"), ctl.err.constData());
    QVERIFY2(!received().contains("PASS") && !received().contains("USER") &&
                 !received().contains("AUTH") && !received().contains("secret"),
             received().constData());
    QVERIFY2(received().contains("POP3 CAPA"), received().constData());

    // Choosing no encryption for the POP3 server is the person's way to allow it.
    QCOMPARE(
        ctl({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("Servers/POP3 Server"),
             QStringLiteral("pop3+plain://") + host.address()}),
        0);
    QCOMPARE(ctl({QStringLiteral("probe")}), 0);
    QVERIFY2(received().contains("POP3 PASS secret"), received().constData());
    QVERIFY(!received().contains("SMTP AUTH"));
}

void EncryptionJourneysTest::windowAsksAboutTheCertificate()
{
    // The person presses Test Connection; the servers' certificate is from an authority the
    // system does not know; the window shows it, the person trusts it, and it is stored.
    Desktop desktop;
    QVERIFY(desktop.isValid());
    Account account;
    QVERIFY(account.setup(desktop));
    TestServers& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    QVERIFY(account.configure(desktop, box, false));
    QCOMPARE(account.ctl(desktop, {QStringLiteral("config"), QStringLiteral("set"),
                                   QStringLiteral("Servers/POP3 Server"), servers.pop3s()}),
             0);
    QProcessEnvironment env = account.env(desktop);
    env.remove(QStringLiteral("QUORVEX_CA_FILE"));
    Program quorvex;
    quorvex.start(env);
    const QString welcome = desktop.waitForWindow(QStringLiteral("Welcome!"));
    QVERIFY(!welcome.isEmpty());
    desktop.keys(welcome, QStringLiteral("Return"));
    const QString window = desktop.waitForWindow(QStringLiteral("Quorvex"));
    QVERIFY(!window.isEmpty());

    desktop.keys(window, QStringLiteral("alt+s"));
    QVERIFY(!desktop.waitForWindow(QStringLiteral("Test Connection")).isEmpty());
    // First the POP3 server's certificate, then (the test runs again) the SMTP server's.
    for (int question = 0; question < 2; ++question) {
        const QString certificate =
            desktop.waitForWindow(QStringLiteral("Certificate Not Trusted"));
        QVERIFY(!certificate.isEmpty());
        desktop.keys(certificate, QStringLiteral("alt+t"));
        QElapsedTimer clock;
        clock.start();
        const QString key = question == 0 ? QStringLiteral("Servers/POP3 Certificate")
                                          : QStringLiteral("Servers/SMTP Certificate");
        while (account.setting(key).isEmpty() && clock.elapsed() < 60000)
            QTest::qWait(200);
        QVERIFY2(account.setting(key).startsWith(QStringLiteral("127.0.0.1:")), qPrintable(key));
    }
    const QString fingerprint = CertificateProblem::fingerprintOf(
        QSslCertificate::fromPath(servers.dir() + QStringLiteral("/certs/server.crt")).first());
    QCOMPARE(account.setting(QStringLiteral("Servers/POP3 Certificate")),
             QStringLiteral("127.0.0.1:%1 %2").arg(servers.pop3sPort()).arg(fingerprint));
    QVERIFY(desktop.windows(QStringLiteral("Certificate Not Trusted")).isEmpty());

    // The test dialog closes, the program exits from the tray; nothing was taken from the mailbox.
    desktop.keys(desktop.waitForWindow(QStringLiteral("Test Connection")),
                 QStringLiteral("Escape"));
    desktop.trayMenu(QStringLiteral("x"));
    desktop.answerQuorvex(QStringLiteral("alt+y"));
    QVERIFY(quorvex.endedCleanly());
    QCOMPARE(servers.messageCount(box), 0);
}

QTEST_MAIN(EncryptionJourneysTest)
#include "tst_journeys_encryption.moc"
