// A real `quorvexctl check` killed with SIGKILL at chosen points of a run against the local
// Dovecot and SMTP sink, then run again: nothing wanted is ever deleted, no code or pending
// request is lost, and every data file is whole.
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/config/SettingsStore.h"
#include "core/data/DataFile.h"
#include "core/data/LineSplit.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kCode = "KQXWMBRTPLZNDHEV";

QByteArray message(const QByteArray& from, const QByteArray& subject, const QByteArray& body)
{
    return "From: " + from + "\r\nTo: me@quorvex.test\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n\r\n" + body + "\r\n";
}

struct Child
{
    int exitCode = -1;
    bool killed = false;
    QByteArray out;
    QByteArray err;
};

// Runs quorvexctl with its own settings folder; `killAt` names the point where it kills itself.
Child quorvexctl(const QString& configDir, const QStringList& arguments,
                 const QByteArray& killAt = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    env.remove(QStringLiteral("QUORVEX_PASSWORD"));
    if (!killAt.isEmpty())
        env.insert(QStringLiteral("QUORVEX_TEST_KILL_AT"), QString::fromLatin1(killAt));
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(qEnvironmentVariable("QUORVEX_BINARY_DIR") + QStringLiteral("/quorvexctl"), arguments);
    Child child;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    child.killed = p.exitStatus() == QProcess::CrashExit;
    child.exitCode = p.exitCode();
    child.out = p.readAllStandardOutput();
    child.err = p.readAllStandardError();
    return child;
}

// The request code of each challenge the sink received for `address`.
QList<QByteArray> challengeCodes(const QByteArray& address)
{
    static const QRegularExpression code(QStringLiteral(" Quorvex Request Code: ([A-Z]{16})"));
    QList<QByteArray> codes;
    for (const auto& sent : TestServers::instance().sentTo(address)) {
        const auto m = code.match(QString::fromLatin1(sent.bytes));
        if (m.hasMatch())
            codes.append(m.captured(1).toLatin1());
    }
    return codes;
}

bool isCodeFile(const QList<QByteArray>& lines)
{
    static const QRegularExpression form(QStringLiteral("^[A-Z]{16}$"));
    for (const QByteArray& line : lines) {
        if (!form.match(QString::fromLatin1(line)).hasMatch())
            return false;
    }
    return true;
}

} // namespace

class MailCheckCrashTest : public QObject
{
    Q_OBJECT

private slots:
    void killedAndRunAgain_data();
    void killedAndRunAgain();
    void refusedWhileLocked();
};

void MailCheckCrashTest::killedAndRunAgain_data()
{
    QTest::addColumn<QByteArray>("killAt");
    QTest::addColumn<int>("decidedBeforeKill");
    QTest::newRow("after the first stranger") << QByteArray("message:1") << 1;
    QTest::newRow("after the answered challenge") << QByteArray("message:2") << 2;
    QTest::newRow("after the second stranger") << QByteArray("message:3") << 3;
    QTest::newRow("right before the logout") << QByteArray("quit") << 4;
}

void MailCheckCrashTest::killedAndRunAgain()
{
    QFETCH(QByteArray, killAt);
    QFETCH(int, decidedBeforeKill);

    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    TempDataRoot root;
    QTemporaryDir config;
    {
        SettingsStore store(config.path() + QStringLiteral("/Brennick/Quorvex.ini"));
        store.WriteString("Directories", "DataRoot", root.path());
        store.WriteString("Servers", "POP3 Server", servers.popPlain());
        store.WriteString("Servers", "SMTP Server", servers.smtpPlain());
        store.WriteString("Servers", "User Name", QString::fromLatin1(box.user));
        store.WriteString("Servers", "MailPassword", QString::fromLatin1(box.password));
        store.WriteBool("Servers", "Save Password", true);
        store.WriteString("Servers", "Return Address", "me@quorvex.test");
        store.WriteBool("First Time", "First Time", false);
        QVERIFY(store.sync().ok());
    }
    const QByteArray friendAddress = TestServers::uniqueAddress("friends.test");
    const QByteArray strangerA = TestServers::uniqueAddress("stranger.test");
    const QByteArray answering = "Erin <" + TestServers::uniqueAddress("newcontact.test") + ">";
    const QByteArray strangerB = TestServers::uniqueAddress("stranger.test");
    root.write("goodaddr.dat", friendAddress + "\r\n");
    root.write("reqcodes.dat", kCode + "\r\n");
    servers.putMessage(box, message(strangerA, "question", "hello"));
    servers.putMessage(box, message(answering, "it is Erin", "> Quorvex Request Code: " + kCode));
    servers.putMessage(box, message(strangerB, "offer", "buy"));
    servers.putMessage(box, message(friendAddress, "lunch", "noon?"));

    const Child first = quorvexctl(config.path(), {QStringLiteral("check")}, killAt);
    QVERIFY2(first.killed, first.err.constData());
    QCOMPARE(first.out.count('\n'), decidedBeforeKill);

    // Killed before the logout: the server deleted nothing.
    QCOMPARE(servers.messageCount(box), 4);
    // Every challenge that went out has its code on disk, and the files are whole.
    const QList<QByteArray> codes = LineSplit::lines(root.read("reqcodes.dat"));
    QVERIFY(isCodeFile(codes));
    QVERIFY(isCodeFile(LineSplit::lines(root.read("retcodes.dat"))));
    for (const QByteArray& sent : challengeCodes(strangerA) + challengeCodes(strangerB))
        QVERIFY2(codes.contains(sent), sent.constData());
    const QList<QByteArray> requests = LineSplit::lines(root.read("requests.dat"));
    QCOMPARE(requests.size() % 3, 0);
    if (decidedBeforeKill >= 2) {
        // The answered challenge's code is retired, so its request must be on disk.
        QVERIFY(!codes.contains(kCode));
        QCOMPARE(requests.value(0), answering);
    } else {
        QVERIFY(codes.contains(kCode));
        QVERIFY(requests.isEmpty());
    }

    // The next run finishes the job.
    const Child second = quorvexctl(config.path(), {QStringLiteral("check")});
    QVERIFY2(second.exitCode == 0 && !second.killed, second.err.constData());
    const auto left = servers.messages(box);
    QVERIFY(!left.isEmpty());
    QVERIFY(left.last().contains("Subject: lunch"));
    for (const QByteArray& m : left)
        QVERIFY(!m.contains("it is Erin"));
    const QList<QByteArray> after = LineSplit::lines(root.read("requests.dat"));
    QCOMPARE(after.size(), 3);
    QCOMPARE(after.value(0), answering);
    const QList<QByteArray> finalCodes = LineSplit::lines(root.read("reqcodes.dat"));
    QVERIFY(!finalCodes.contains(kCode));
    for (const QByteArray& sent : challengeCodes(strangerA) + challengeCodes(strangerB))
        QVERIFY2(finalCodes.contains(sent), sent.constData());
    QVERIFY(!root.read("log.dat").isEmpty());
}

void MailCheckCrashTest::refusedWhileLocked()
{
    // The window holds the data root: a check from the command line must not run beside it.
    TempDataRoot root;
    QTemporaryDir config;
    {
        SettingsStore store(config.path() + QStringLiteral("/Brennick/Quorvex.ini"));
        store.WriteString("Directories", "DataRoot", root.path());
        QVERIFY(store.sync().ok());
    }
    // The lock of a live process stands in for the window: this test process holds it.
    QLockFile lock(root.path() + QStringLiteral("/quorvex.lock"));
    QVERIFY(lock.tryLock(0));
    for (const QStringList& args :
         {QStringList{"check"}, QStringList{"config", "set", "Servers/Check Mail", "1"}}) {
        const Child refused = quorvexctl(config.path(), args);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("already running"), refused.err.constData());
    }
    // Reading is still allowed.
    QCOMPARE(quorvexctl(config.path(), {"requests"}).exitCode, 0);
    QCOMPARE(quorvexctl(config.path(), {"config", "get", "Servers/Check Mail"}).out,
             QByteArray("0\n"));
}

QTEST_GUILESS_MAIN(MailCheckCrashTest)
#include "tst_mailcheck_crash.moc"
