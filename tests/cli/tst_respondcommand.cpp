/*
 * Runs quorvexctl respond as a child process against a temporary data root and a settings file
 * written for each test, with mail going to the shared SMTP sink. Ctl builds that setup, and run
 * starts the binary with XDG_CONFIG_HOME pointing at the settings directory and the mailbox
 * password in QUORVEX_PASSWORD. The tests check three cases. Answering picked requests mails the
 * text of refuse.txt, records their domains and leaves only the others pending. A refused
 * recipient keeps its request with status 1. Usage errors give status 2 and touch no file.
 */
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/data/DataFile.h"
#include "core/data/LineSplit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// quorvexctl run as a person would run it, on a data root and settings of the test's own,
// with the real SMTP sink behind "SMTP Server".
struct Ctl
{
    // Members are built in declaration order, so root and mailbox are ready when the constructor
    // body uses them.
    TempDataRoot root;
    QTemporaryDir config;
    TestServers::Mailbox mailbox = TestServers::instance().newMailbox();

    explicit Ctl(const QString& smtpServer)
    {
        QDir().mkpath(config.path() + "/Brennick");
        QFile f(config.path() + "/Brennick/Quorvex.ini");
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write settings");
        // Spaces in key names are written as %20, the way the QSettings ini format escapes them.
        f.write("[Directories]\nDataRoot=" + root.path().toUtf8() +
                "\n[Servers]\nSMTP%20Server=" + smtpServer.toUtf8() +
                "\nUser%20Name=" + mailbox.user + "\nReturn%20Address=me@ctl.test\n");
        // Body of every answer; answers() checks that each sent message ends with this text.
        root.write("refuse.txt", "No, thank you.");
    }

    struct Run
    {
        // Stays -1 when the process never started, because run then returns a default Run.
        int status = -1;
        QByteArray out;
        QByteArray err;
    };

    Run run(const QStringList& arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("QUORVEX_PASSWORD", QString::fromUtf8(mailbox.password));
        p.setProcessEnvironment(env);
        // With stdin on the null device, any prompt reads end of input at once instead of waiting
        // on the terminal.
        p.setStandardInputFile(QProcess::nullDevice());
        // QUORVEX_BINARY_DIR must be set; initTestCase skips every test otherwise.
        p.start(qEnvironmentVariable("QUORVEX_BINARY_DIR") + "/quorvexctl", arguments);
        if (!p.waitForStarted())
            return {};
        // The wait's result is not checked; the exit code and output are read whether or not the
        // process ended in 120 seconds.
        p.waitForFinished(120000);
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }
};

} // namespace

class RespondCommandTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answers();
    void refusedRecipientStaysPending();
    void usage_data();
    void usage();
};

void RespondCommandTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("QUORVEX_BINARY_DIR"))
        QSKIP("QUORVEX_BINARY_DIR is set by CTest");
    // Creates the shared TestServers instance here, before any test function first asks for it.
    TestServers::instance();
}

void RespondCommandTest::answers()
{
    Ctl ctl(TestServers::instance().smtpPlain());
    const QByteArray a = TestServers::uniqueAddress("one.test");
    const QByteArray b = TestServers::uniqueAddress("two.test");
    const QByteArray c = TestServers::uniqueAddress("three.test");
    // Three requests of three CRLF lines each: an address, then two more lines; the middle one has
    // a bare address.
    ctl.root.write("requests.dat", "Ann <" + a + ">\r\ns1\r\nd1\r\n" + b + "\r\ns2\r\nd2\r\n" +
                                       "Cy <" + c + ">\r\ns3\r\nd3\r\n");
    // Numbers count from 1 and are given as 3 then 1, yet the output below lists the answers in
    // file order, Ann before Cy.
    const auto run = ctl.run({"respond", "refuse-domain", "3", "1"});
    QVERIFY2(run.status == 0, run.err.constData());
    QCOMPARE(run.out, "answered\tAnn <" + a + ">\nanswered\tCy <" + c + ">\n");
    QCOMPARE(ctl.root.read("baddom.dat"), QByteArray("one.test\r\nthree.test\r\n"));
    // Only the unpicked second request is left.
    QCOMPARE(ctl.root.read("requests.dat"), b + "\r\ns2\r\nd2\r\n");
    // One line in retcodes.dat, although two requests were answered.
    QCOMPARE(LineSplit::lines(ctl.root.read("retcodes.dat")).size(), 1);
    for (const QByteArray& address : {a, c}) {
        const auto sent = TestServers::instance().sentTo(address);
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().bytes.contains("\r\nSubject: Quorvex autoresponse\r\n"));
        QVERIFY(sent.first().bytes.endsWith("\r\n\r\nNo, thank you.\r\n"));
    }
    QVERIFY(TestServers::instance().sentTo(b).isEmpty());
}

void RespondCommandTest::refusedRecipientStaysPending()
{
    Ctl ctl(TestServers::instance().smtpPlain());
    // The address starts with refused-, which the test expects the sink to reject.
    const QByteArray refused = "refused-" + TestServers::uniqueAddress();
    ctl.root.write("requests.dat", refused + "\r\n\r\n\r\n");
    const auto run = ctl.run({"respond", "accept-address", "1"});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(refused), run.err.constData());
    QCOMPARE(ctl.root.read("requests.dat"), refused + "\r\n\r\n\r\n");
    // The accept-address action records nothing when the answer could not be sent.
    QCOMPARE(ctl.root.read("goodaddr.dat"), QByteArray());
}

void RespondCommandTest::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no action") << QStringList{"respond"};
    QTest::newRow("unknown action") << QStringList{"respond", "accept", "1"};
    QTest::newRow("no number") << QStringList{"respond", "accept-address"};
    // Out of range because requests.dat below holds a single request.
    QTest::newRow("number out of range") << QStringList{"respond", "accept-address", "2"};
    QTest::newRow("not a number") << QStringList{"respond", "accept-address", "x"};
}

void RespondCommandTest::usage()
{
    QFETCH(QStringList, arguments);
    Ctl ctl(TestServers::instance().smtpPlain());
    ctl.root.write("requests.dat", "a@x.test\r\n\r\n\r\n");
    const auto run = ctl.run(arguments);
    // Each usage error ends with status 2 before any request is answered or any file is written.
    QCOMPARE(run.status, 2);
    QCOMPARE(ctl.root.read("requests.dat"), QByteArray("a@x.test\r\n\r\n\r\n"));
    QCOMPARE(ctl.root.read("retcodes.dat"), QByteArray());
}

QTEST_GUILESS_MAIN(RespondCommandTest)
#include "tst_respondcommand.moc"
