// `quorvexctl check` as a person runs it, against the local Dovecot and SMTP sink: with the
// provider's server trusted, forged friends wait in the quarantine with the reason and forged
// strangers get no challenge, while without it every decision is as before; with the clock
// moved on (libfaketime), old codes and pending requests count for nothing and go.
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/config/SettingsStore.h"
#include "core/data/LineSplit.h"
#include "core/filter/MessageHeader.h"
#include "core/quarantine/Quarantine.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kFakeTime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");

struct Child
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// An account of its own on the test servers: settings, data root, mailbox.
struct Account
{
    TestServers& servers = TestServers::instance();
    TestServers::Mailbox box = servers.newMailbox();
    TempDataRoot root;
    QTemporaryDir config;

    explicit Account(const QString& trusted)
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
        // The log keeps every line of the test's checks.
        store.WriteString("Log", "Clear After", "1000");
        if (!trusted.isEmpty())
            store.WriteString("Technique", "Trusted Authentication Server", trusted);
        if (!store.sync().ok())
            qFatal("cannot write the settings");
    }

    // `daysAhead`: the clock the program sees is moved on by that many days.
    Child ctl(const QStringList& arguments, int daysAhead = 0) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.remove(QStringLiteral("QUORVEX_PASSWORD"));
        if (daysAhead > 0) {
            env.insert(QStringLiteral("LD_PRELOAD"), kFakeTime);
            env.insert(QStringLiteral("FAKETIME"), QStringLiteral("+%1d").arg(daysAhead));
            // Only the calendar moves: timeouts keep their real length.
            env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
            // The sanitizers' runtime then no longer comes first among the libraries.
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":verify_asan_link_order=0"));
        }
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(qEnvironmentVariable("QUORVEX_BINARY_DIR") + QStringLiteral("/quorvexctl"),
                arguments);
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
        }
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }
};

QByteArray message(const QByteArray& authResults, const QByteArray& from, const QByteArray& subject,
                   const QByteArray& body = "Hello.")
{
    return "Return-Path: <" + from + ">\r\n" + authResults +
           "Received: from mail.example by mx.google.com\r\nFrom: " + from +
           "\r\nTo: me@quorvex.test\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n\r\n" + body + "\r\n";
}

QByteArray domainOf(const QByteArray& address)
{
    return address.mid(address.indexOf('@') + 1);
}

QByteArray dmarcFail(const QByteArray& from, const QByteArray& policy,
                     const QByteArray& spf = "fail")
{
    return "Authentication-Results: mx.google.com;\r\n       spf=" + spf +
           " smtp.mailfrom=" + from + ";\r\n       dmarc=fail (p=" + policy + " sp=" + policy +
           " dis=" + policy + ") header.from=" + domainOf(from) + "\r\n";
}

QByteArray allPass(const QByteArray& from)
{
    return "Authentication-Results: mx.google.com;\r\n       dkim=pass header.i=@" +
           domainOf(from) + ";\r\n       spf=pass smtp.mailfrom=" + from +
           ";\r\n       dmarc=pass (p=REJECT sp=REJECT dis=NONE) header.from=" + domainOf(from) +
           "\r\n";
}

// The request codes of the challenges the sink received for `address`.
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

} // namespace

class ForgedSendersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestServers::instance(); }
    void decisions_data();
    void decisions();
    void proposesTheServerOnTopOfEveryMessage();
    void codesAndRequestsExpire();
};

void ForgedSendersTest::decisions_data()
{
    QTest::addColumn<QString>("trusted");
    QTest::newRow("provider trusted") << QStringLiteral("mx.google.com");
    QTest::newRow("nothing trusted") << QString();
}

void ForgedSendersTest::decisions()
{
    QFETCH(QString, trusted);
    Account a(trusted);
    const QByteArray forgedFriend = TestServers::uniqueAddress("friends.example");
    const QByteArray forgedStranger = TestServers::uniqueAddress("innocent.example");
    const QByteArray passingStranger = TestServers::uniqueAddress("stranger.example");
    const QByteArray laxFriend = TestServers::uniqueAddress("lax.example");
    a.root.write("goodaddr.dat", forgedFriend + "\r\n" + laxFriend + "\r\n");
    a.servers.putMessage(
        a.box, message(dmarcFail(forgedFriend, "REJECT"), forgedFriend, "invoice", "Pay this."));
    a.servers.putMessage(a.box,
                         message(dmarcFail(forgedStranger, "QUARANTINE"), forgedStranger, "prize"));
    a.servers.putMessage(a.box, message(allPass(passingStranger), passingStranger, "question"));
    a.servers.putMessage(a.box,
                         message(dmarcFail(laxFriend, "NONE", "softfail"), laxFriend, "lunch"));

    const Child check = a.ctl({QStringLiteral("check")});
    QVERIFY2(check.exitCode == 0, check.err.constData());
    const QByteArray log = a.root.read("log.dat");
    QList<QByteArray> left;
    for (const QByteArray& m : a.servers.messages(a.box))
        left << MessageHeader(m.left(m.indexOf("\r\n\r\n") + 2)).subject();
    // The passing stranger is challenged and the lax friend's mail stays either way.
    QCOMPARE(challengeCodes(passingStranger).size(), 1);

    Quarantine quarantine;
    QVERIFY(quarantine.open(a.root.path()).ok());
    if (trusted.isEmpty()) {
        // Every decision as before: the friend is accepted, the stranger challenged.
        QCOMPARE(left, (QList<QByteArray>{"invoice", "lunch"}));
        QCOMPARE(challengeCodes(forgedStranger).size(), 1);
        QVERIFY(!log.contains("forged sender"));
        QVERIFY(!check.out.contains("deleted: forged"));
        return;
    }
    QCOMPARE(left, (QList<QByteArray>{"lunch"}));
    // No mail of ours reached the owner of the forged address.
    QVERIFY(a.servers.sentTo(forgedStranger).isEmpty());
    QVERIFY(a.servers.sentTo(forgedFriend).isEmpty());
    QVERIFY2(log.contains("Message from: " + forgedFriend +
                          " Deleted! Reason: forged sender (mx.google.com: dmarc=fail, policy "
                          "reject)"),
             log.constData());
    QVERIFY2(log.contains("Message from: " + forgedStranger +
                          " Deleted! Reason: forged sender (mx.google.com: dmarc=fail, policy "
                          "quarantine)"),
             log.constData());
    QVERIFY2(check.out.contains("2 with a forged sender held in the quarantine, unanswered"),
             check.out.constData());

    // Both wait in the quarantine with the reason, as the person's "quarantine list" shows
    // (beside the challenged stranger's message, held as every deleted one is).
    QCOMPARE(quarantine.count(), 3);
    const Child list = a.ctl({QStringLiteral("quarantine"), QStringLiteral("list")});
    QCOMPARE(list.exitCode, 0);
    QList<QByteArray> reasons;
    for (const QByteArray& row : LineSplit::lines(list.out.trimmed())) {
        const QList<QByteArray> fields = row.split('\t');
        QCOMPARE(fields.size(), 5);
        reasons << fields[2] + ' ' + fields[4];
    }
    QCOMPARE(reasons,
             (QList<QByteArray>{
                 passingStranger + " unknown sender",
                 forgedStranger + " forged sender (mx.google.com: dmarc=fail, policy quarantine)",
                 forgedFriend + " forged sender (mx.google.com: dmarc=fail, policy reject)"}));
    QList<QByteArray> decisions;
    for (const Quarantine::Entry& e : quarantine.entries())
        decisions << e.decision;
    QCOMPARE(decisions, (QList<QByteArray>{"Forged", "Forged", "Undecided"}));
}

void ForgedSendersTest::proposesTheServerOnTopOfEveryMessage()
{
    Account a({});
    for (int i = 0; i < 2; ++i) {
        const QByteArray from = TestServers::uniqueAddress("friends.example");
        a.root.write("goodaddr.dat", a.root.read("goodaddr.dat") + from + "\r\n");
        a.servers.putMessage(a.box, message(allPass(from), from, "hello"));
    }
    const Child check = a.ctl({QStringLiteral("check")});
    QVERIFY2(check.exitCode == 0, check.err.constData());
    QVERIFY2(check.out.contains("Every message was checked by mx.google.com."),
             check.out.constData());
    QVERIFY(check.out.contains(
        "quorvexctl config set \"Technique/Trusted Authentication Server\" mx.google.com"));
    // Only proposed: nothing is trusted without the person's word.
    const Child setting = a.ctl({QStringLiteral("config"), QStringLiteral("get"),
                                 QStringLiteral("Technique/Trusted Authentication Server")});
    QCOMPARE(setting.out.trimmed(), QByteArray());
}

void ForgedSendersTest::codesAndRequestsExpire()
{
    QVERIFY2(QFile::exists(kFakeTime), "libfaketime is missing (scripts/deps --test installs it)");
    Account a({});
    const QByteArray stranger = TestServers::uniqueAddress("stranger.example");
    const QByteArray waiting = "Old Request <" + TestServers::uniqueAddress("old.example") + ">";
    // Kept by an older version: no times recorded for them.
    const QByteArray oldCode = "KQXWMBRTPLZNDHEV";
    a.root.write("reqcodes.dat", oldCode + "\r\n");
    a.root.write("requests.dat", waiting + "\r\nold subject\r\nold date\r\n");
    a.servers.putMessage(a.box, message({}, stranger, "first"));

    const Child first = a.ctl({QStringLiteral("check")});
    QVERIFY2(first.exitCode == 0, first.err.constData());
    const QList<QByteArray> codes = challengeCodes(stranger);
    QCOMPARE(codes.size(), 1);
    // The files keep their formats; the times stand in a file of their own.
    QCOMPARE(LineSplit::lines(a.root.read("reqcodes.dat")), (QList<QByteArray>{oldCode, codes[0]}));
    QCOMPARE(a.root.read("requests.dat"), waiting + "\r\nold subject\r\nold date\r\n");
    const QByteArray times = a.root.read("times.dat");
    QVERIFY2(times.contains(" " + oldCode + "\r\n") && times.contains(" " + codes[0] + "\r\n") &&
                 times.contains(" " + waiting + "\r\n"),
             times.constData());

    // 31 days later (the default limit is 30) the answer is mail from a stranger again.
    a.servers.putMessage(a.box,
                         message({}, stranger, "Re: first", "> Quorvex Request Code: " + codes[0]));
    const Child later = a.ctl({QStringLiteral("check")}, 31);
    QVERIFY2(later.exitCode == 0, later.err.constData());
    QCOMPARE(challengeCodes(stranger).size(), 2);
    QVERIFY2(later.out.contains("1 pending request(s) expired and removed"), later.out.constData());
    QCOMPARE(a.root.read("requests.dat"), QByteArray());
    const QByteArray log = a.root.read("log.dat");
    QVERIFY2(log.contains("Pending request from: " + waiting +
                          " Removed! Reason: waiting longer than 30 days"),
             log.constData());
    QVERIFY2(log.contains("Expired codes removed: 2 request code(s)"), log.constData());
    // Only the new challenge's code is left outstanding.
    const QList<QByteArray> left = LineSplit::lines(a.root.read("reqcodes.dat"));
    QCOMPARE(left, QList<QByteArray>{challengeCodes(stranger).last()});
    QVERIFY(a.servers.messages(a.box).isEmpty());
}

QTEST_GUILESS_MAIN(ForgedSendersTest)
#include "tst_forgedsenders.moc"
