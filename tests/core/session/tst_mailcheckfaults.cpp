// Whole mail checks against a misbehaving POP3 server (the scripted one, in this process, and
// through a real `quorvexctl check`): every check ends, in bounded time and with bounded memory
// and disk; what it marked stays on the server unless the logout was confirmed; the quarantine
// holds copies only of deletions that may have become final, never two of one message; and the
// person is told once, in words that say what happened.
#include "FaultServer.h"
#include "ScriptedPerson.h"
#include "TempDataRoot.h"

#include "core/config/SettingsStore.h"
#include "core/quarantine/Quarantine.h"
#include "core/session/MailCheck.h"
#include "core/session/MailScheduler.h"
#include "core/session/RunSetup.h"
#include "core/session/Workspace.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

namespace {

using After = FaultServer::After;
using Outcome = MailCheck::Outcome;

// The run's 30 s, shortened: the stalls below never answer. Trickles send far more often, so
// that only the deadline of the whole operation, never the wait for an answer, can end them.
constexpr int shortTimeout = 2000;
constexpr int trickleInterval = shortTimeout / 20;
const QByteArray kRefused = "spam@junk.example";

// Message n from a sender on the refuse list: every one is deleted and held. Each differs, so
// that no two are one message.
QByteArray message(int n, const QByteArray& body = "Cheap.\r\n")
{
    return "From: Spammer <" + kRefused + ">\r\nTo: me@quorvex.test\r\nSubject: offer " +
           QByteArray::number(n) + "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n\r\n" + body;
}

QByteArray retr(const QByteArray& bytes)
{
    return "+OK\r\n" + bytes + ".\r\n";
}

// Bytes of every file under `path`.
qint64 diskUse(const QString& path)
{
    qint64 total = 0;
    for (QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

struct Setup
{
    TempDataRoot root;
    std::unique_ptr<Workspace> ws;
    ScriptedPerson person;
    std::unique_ptr<MailCheck> check;

    Setup(const QString& pop, const QString& smtp)
    {
        SettingsStore store(root.settingsFile());
        store.WriteString("Servers", "POP3 Server", pop);
        store.WriteString("Servers", "SMTP Server", smtp);
        store.WriteString("Servers", "User Name", "user");
        store.WriteString("Servers", "MailPassword", "secret");
        store.WriteBool("Servers", "Save Password", true);
        store.WriteString("Servers", "Return Address", "me@quorvex.test");
        if (!store.sync().ok())
            qFatal("cannot write settings");
        root.write("badaddr.dat", kRefused + "\r\n");
        ws = std::make_unique<Workspace>(std::make_unique<SettingsStore>(root.settingsFile()));
        ws->setDataRoot(root.path());
        if (!ws->loadAll().ok())
            qFatal("cannot load the workspace");
        check = std::make_unique<MailCheck>(RunSetup::parts(*ws), ws->scheduler(), person);
        check->setTimeout(shortTimeout);
        PopClient::Limits limits;
        limits.maxMessageSize = 1024 * 1024;
        limits.minimumRetrieveTime = 2 * shortTimeout;
        check->setLimits(limits);
    }

    MailCheck::Report run() { return QCoro::waitFor(check->ProcessMail()); }
};

// Settings for quorvexctl in `config`, pointing at the given servers and data root.
bool configureCtl(const TempDataRoot& root, const QTemporaryDir& config, const QString& pop,
                  const QString& smtp)
{
    root.write("badaddr.dat", kRefused + "\r\n");
    SettingsStore store(config.path() + QStringLiteral("/Brennick/Quorvex.ini"));
    store.WriteString("Directories", "DataRoot", root.path());
    store.WriteString("Servers", "POP3 Server", pop);
    store.WriteString("Servers", "SMTP Server", smtp);
    store.WriteString("Servers", "User Name", "user");
    store.WriteString("Servers", "MailPassword", "secret");
    store.WriteBool("Servers", "Save Password", true);
    store.WriteString("Servers", "Return Address", "me@quorvex.test");
    store.WriteBool("First Time", "First Time", false);
    return store.sync().ok();
}

void startCtl(QProcess& ctl, const QTemporaryDir& config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    ctl.setProcessEnvironment(env);
    ctl.setStandardInputFile(QProcess::nullDevice());
    ctl.start(qEnvironmentVariable("QUORVEX_BINARY_DIR") + QStringLiteral("/quorvexctl"),
              {QStringLiteral("check")});
}

} // namespace

Q_DECLARE_METATYPE(MailCheck::Outcome)
Q_DECLARE_METATYPE(FaultServer::After)

class MailCheckFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void misbehavingServer_data();
    void misbehavingServer();
    void stoppedByThePerson();
    void quorvexctlEnds_data();
    void quorvexctlEnds();
    void quorvexctlStoppedByTerm();
};

void MailCheckFaultsTest::misbehavingServer_data()
{
    // The server holds two messages, both to be deleted; one command misbehaves.
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<After>("greetingAfter");
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<QList<QByteArray>>("replies"); // used in turn
    QTest::addColumn<After>("lastAfter");           // after the last of them
    QTest::addColumn<QByteArray>("piece");          // what Endless and Trickle send
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("quitSent"); // else the server keeps everything
    QTest::addColumn<int>("held");      // copies in the quarantine after each check
    QTest::addColumn<QString>("toldPart");

    const QByteArray ok = "+OK ready\r\n";
    const After go = After::Continue;
    QTest::newRow("endless greeting")
        << QByteArray("+OK ") << After::Endless << QByteArray() << QList<QByteArray>{} << go
        << QByteArray("x") << Outcome::PopUnreachable << false << 0
        << QStringLiteral("longer than 64 KB");
    QTest::newRow("trickled greeting")
        << QByteArray("+OK ") << After::Trickle << QByteArray() << QList<QByteArray>{} << go
        << QByteArray("x") << Outcome::PopUnreachable << false << 0
        << QStringLiteral("did not finish its answer");
    QTest::newRow("endless message 2")
        << ok << go << QByteArray("RETR")
        << QList<QByteArray>{retr(message(1)), "+OK\r\n" + message(2)} << After::Endless
        << QByteArray("and on and on\r\n") << Outcome::RetrievalFailed << false << 0
        << QStringLiteral("Message 2 of 2 could not be retrieved");
    QTest::newRow("endless line in message 2")
        << ok << go << QByteArray("RETR")
        << QList<QByteArray>{retr(message(1)), "+OK\r\n" + message(2)} << After::Endless
        << QByteArray("z") << Outcome::RetrievalFailed << false << 0 << QStringLiteral("ran past");
    QTest::newRow("trickled message 2")
        << ok << go << QByteArray("RETR")
        << QList<QByteArray>{retr(message(1)), "+OK\r\n" + message(2)} << After::Trickle
        << QByteArray("one line\r\n") << Outcome::RetrievalFailed << false << 0
        << QStringLiteral("did not finish its answer");
    QTest::newRow("STAT lies: 3 announced, 2 there")
        << ok << go << QByteArray("STAT") << QList<QByteArray>{"+OK 3 600\r\n"} << go
        << QByteArray() << Outcome::RetrievalFailed << false << 0
        << QStringLiteral("Message 3 of 3 could not be retrieved");
    QTest::newRow("LIST lies: message 2 far larger")
        << ok << go << QByteArray("RETR")
        << QList<QByteArray>{retr(message(1)),
                             retr(message(2, QByteArray(300 * 1024, 'a') + "\r\n"))}
        << go << QByteArray() << Outcome::RetrievalFailed << false << 0
        << QStringLiteral("gave its size as 200 bytes");
    QTest::newRow("DELE refused") << ok << go << QByteArray("DELE")
                                  << QList<QByteArray>{"+OK\r\n", "-ERR locked\r\n"} << go
                                  << QByteArray() << Outcome::RetrievalFailed << false << 0
                                  << QStringLiteral("could not be marked for deletion");
    QTest::newRow("dropped before the logout")
        << ok << go << QByteArray("STAT") << QList<QByteArray>{"+OK 2 400\r\n", ""} << After::Close
        << QByteArray() << Outcome::RetrievalFailed << false << 0
        << QStringLiteral("stopped answering after the last message");
    // The server may have deleted them before it failed to answer: the copies stay, once.
    QTest::newRow("QUIT unanswered")
        << ok << go << QByteArray("QUIT") << QList<QByteArray>{""} << After::Stall << QByteArray()
        << Outcome::QuitFailed << true << 2 << QStringLiteral("copies are kept");
    QTest::newRow("QUIT refused") << ok << go << QByteArray("QUIT")
                                  << QList<QByteArray>{"-ERR some deleted messages not removed\r\n"}
                                  << After::Close << QByteArray() << Outcome::QuitFailed << true
                                  << 2 << QStringLiteral("not removed");
    QTest::newRow("well-behaved, for comparison")
        << ok << go << QByteArray("QUIT") << QList<QByteArray>{"+OK bye\r\n"} << After::Close
        << QByteArray() << Outcome::Completed << true << 2 << QString();
}

void MailCheckFaultsTest::misbehavingServer()
{
    QFETCH(QByteArray, greeting);
    QFETCH(After, greetingAfter);
    QFETCH(QByteArray, word);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(After, lastAfter);
    QFETCH(QByteArray, piece);
    QFETCH(Outcome, outcome);
    QFETCH(bool, quitSent);
    QFETCH(int, held);
    QFETCH(QString, toldPart);

    FaultServer pop(greeting, "+OK\r\n");
    pop.setGreetingAfter(greetingAfter);
    pop.setStream(piece, trickleInterval);
    for (qsizetype i = 0; i < replies.size(); ++i)
        pop.on(word, replies.at(i), i + 1 == replies.size() ? lastAfter : After::Continue);
    if (word != "CAPA")
        pop.on("CAPA", "+OK\r\nUSER\r\n.\r\n");
    if (word != "STAT")
        pop.on("STAT", "+OK 2 400\r\n");
    pop.on("LIST", "+OK 1 200\r\n");
    pop.on("LIST", "+OK 2 200\r\n");
    if (word != "RETR") {
        pop.on("RETR", retr(message(1)));
        pop.on("RETR", retr(message(2)));
        pop.on("RETR", "-ERR no such message\r\n");
    }
    if (word != "QUIT")
        pop.on("QUIT", "+OK bye\r\n", After::Close);
    FaultServer* smtp = FaultServer::smtp(this);

    Setup s(pop.address(), smtp->address());
    // Twice: a second check against the same server neither fails differently nor holds a
    // second copy of anything.
    for (int round = 1; round <= 2; ++round) {
        const MailCheck::Report report = s.run();
        QCOMPARE(report.outcome, outcome);
        QCOMPARE(report.deletionsFinal, outcome == Outcome::Completed);
        QCOMPARE(pop.receivedWord("QUIT"), quitSent);
        QCOMPARE(s.ws->quarantine().count(), held);
        // One message per problem, saying what happened.
        if (toldPart.isEmpty()) {
            QVERIFY(s.person.told.isEmpty());
        } else {
            QCOMPARE(s.person.told.size(), round);
            QVERIFY2(s.person.told.last().text.contains(toldPart),
                     qPrintable(s.person.told.last().text));
        }
        // On disk: the held copies as the index says, no half-retrieved message, and nothing
        // near the size of what was streamed.
        Quarantine again;
        QVERIFY(again.open(s.root.path()).ok());
        QCOMPARE(again.count(), held);
        QVERIFY(!QFile::exists(s.root.file(QStringLiteral("temp.dat.part"))));
        QVERIFY2(diskUse(s.root.path()) < 512 * 1024,
                 qPrintable(QString::number(diskUse(s.root.path()))));
        QVERIFY(s.ws->scheduler().checkMessagesEnabled());
    }
}

void MailCheckFaultsTest::stoppedByThePerson()
{
    // Message 2 trickles in for as long as the server likes; the person stops the check.
    FaultServer pop("+OK ready\r\n", "+OK\r\n");
    pop.on("CAPA", "+OK\r\nUSER\r\n.\r\n");
    pop.on("STAT", "+OK 2 400\r\n");
    pop.on("LIST", "+OK 1 200\r\n");
    pop.on("LIST", "+OK 2 200\r\n");
    pop.on("RETR", retr(message(1)));
    pop.on("RETR", "+OK\r\n" + message(2), After::Trickle);
    pop.setStream("slowly\r\n", 100);
    FaultServer* smtp = FaultServer::smtp(this);
    Setup s(pop.address(), smtp->address());
    s.check->setTimeout(30000); // only the stop can end it early
    PopClient::Limits slow;
    slow.minimumRetrieveTime = 600000;
    s.check->setLimits(slow);
    MailScheduler& scheduler = s.ws->scheduler();
    QObject::connect(s.check.get(), &MailCheck::messageHandled, &scheduler, [&scheduler] {
        QTimer::singleShot(200, &scheduler, &MailScheduler::requestStop);
    });

    const MailCheck::Report report = s.run();
    QCOMPARE(report.outcome, Outcome::Stopped);
    QCOMPARE(report.handled, 1);
    QVERIFY(!pop.receivedWord("QUIT"));
    QCOMPARE(s.ws->quarantine().count(), 0);
    QCOMPARE(s.ws->quarantine().countedSinceStart(), 0);
    QVERIFY(s.person.told.isEmpty()); // the person asked for it
    QVERIFY(s.root.read("log.dat").contains("The mail check was stopped"));
    QVERIFY(!scheduler.running());
    QVERIFY(scheduler.checkMessagesEnabled());
    // A stop with no run under way is nothing.
    scheduler.requestStop();
    QVERIFY(!scheduler.running());
}

void MailCheckFaultsTest::quorvexctlEnds_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<After>("greetingAfter");
    QTest::addColumn<QByteArray>("listReply");
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errPart");
    QTest::newRow("endless greeting") << QByteArray("+OK ") << After::Endless << QByteArray()
                                      << QByteArray("x") << 3 << QStringLiteral("64 KB");
    QTest::newRow("endless message")
        << QByteArray("+OK ready\r\n") << After::Continue << QByteArray("+OK 1 200\r\n")
        << QByteArray("the same line, again and again\r\n") << 4
        << QStringLiteral("gave its size as 200 bytes");
}

void MailCheckFaultsTest::quorvexctlEnds()
{
    QFETCH(QByteArray, greeting);
    QFETCH(After, greetingAfter);
    QFETCH(QByteArray, listReply);
    QFETCH(QByteArray, piece);
    QFETCH(int, exitCode);
    QFETCH(QString, errPart);

    FaultServer pop(greeting, "+OK\r\n");
    pop.setGreetingAfter(greetingAfter);
    pop.setStream(piece);
    pop.on("CAPA", "+OK\r\nUSER\r\n.\r\n");
    pop.on("STAT", "+OK 1 200\r\n");
    pop.on("LIST", listReply);
    pop.on("RETR", "+OK\r\n" + message(1), After::Endless);
    FaultServer* smtp = FaultServer::smtp(this);

    TempDataRoot root;
    QTemporaryDir config;
    QVERIFY(configureCtl(root, config, pop.address(), smtp->address()));
    QProcess ctl;
    QSignalSpy finished(&ctl, &QProcess::finished);
    // The scripted server lives in this process: the event loop must turn while it waits.
    startCtl(ctl, config);
    QVERIFY(finished.wait(120000));
    const QByteArray out = ctl.readAllStandardOutput();
    const QByteArray err = ctl.readAllStandardError();
    QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
    QVERIFY2(ctl.exitCode() == exitCode, out + err);
    QVERIFY2(QString::fromUtf8(out + err).contains(errPart), out + err);
    QVERIFY(!pop.receivedWord("DELE"));
    QVERIFY(!pop.receivedWord("QUIT"));
    QVERIFY(!QFile::exists(root.file(QStringLiteral("temp.dat.part"))));
    QVERIFY2(diskUse(root.path()) < 512 * 1024, qPrintable(QString::number(diskUse(root.path()))));
    Quarantine quarantine;
    QVERIFY(quarantine.open(root.path()).ok());
    QCOMPARE(quarantine.count(), 0);
    // The largest child so far: what the program needed however much the server sent.
    rusage usage{};
    QCOMPARE(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    qInfo("quorvexctl check: peak resident set %ld KB; the server streamed %lld bytes",
          usage.ru_maxrss, static_cast<long long>(pop.streamed()));
    QVERIFY(usage.ru_maxrss < 512 * 1024);
}

void MailCheckFaultsTest::quorvexctlStoppedByTerm()
{
    // Message 1 is deleted and held; message 2 trickles in; a TERM (or Ctrl-C) stops the check.
    FaultServer pop("+OK ready\r\n", "+OK\r\n");
    pop.on("CAPA", "+OK\r\nUSER\r\n.\r\n");
    pop.on("STAT", "+OK 2 400\r\n");
    pop.on("LIST", "+OK 1 200\r\n");
    pop.on("LIST", "+OK 2 200\r\n");
    pop.on("RETR", retr(message(1)));
    pop.on("RETR", "+OK\r\n" + message(2), After::Trickle);
    pop.setStream("slowly\r\n", 100);
    FaultServer* smtp = FaultServer::smtp(this);
    TempDataRoot root;
    QTemporaryDir config;
    QVERIFY(configureCtl(root, config, pop.address(), smtp->address()));
    QProcess ctl;
    QSignalSpy finished(&ctl, &QProcess::finished);
    startCtl(ctl, config);
    QTRY_VERIFY_WITH_TIMEOUT(pop.received().count("RETR 2") == 1, 60000);
    ctl.terminate();
    QVERIFY(finished.wait(60000));
    const QByteArray output = ctl.readAllStandardOutput() + ctl.readAllStandardError();
    QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
    QVERIFY2(ctl.exitCode() == 4, output);
    QVERIFY2(output.contains("The mail check was stopped; nothing was deleted"), output);
    QVERIFY2(output.contains("1 of 2 messages decided, 1 marked (not deleted)"), output);
    QVERIFY(!pop.receivedWord("QUIT"));
    // The copy held for message 1 went again: the message stays on the server.
    Quarantine quarantine;
    QVERIFY(quarantine.open(root.path()).ok());
    QCOMPARE(quarantine.count(), 0);
    QVERIFY(root.read("log.dat").contains("The mail check was stopped"));
}

QTEST_GUILESS_MAIN(MailCheckFaultsTest)
#include "tst_mailcheckfaults.moc"
