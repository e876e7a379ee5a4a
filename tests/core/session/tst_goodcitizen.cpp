// Whole mail check runs against Dovecot and the SMTP sink that show the filter behaving on real
// mail: machine-sent mail is never answered, no sender is answered twice within the period,
// and a burst of strangers gets no more challenges than the daily cap.
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/data/DataFile.h"
#include "core/data/LineSplit.h"
#include "core/session/MailCheck.h"
#include "core/session/RunSetup.h"
#include "core/session/Workspace.h"
#include "core/transfer/OutgoingMessage.h"

#include <QCoroTask>
#include <QFile>
#include <QTest>

namespace {

// Both the return address in the settings and the To address of every test message.
const QByteArray kMe = "me@quorvex.test";

// Each Run gets its own data root and mailbox; the constructor writes settings that point at the
// plain test servers with a saved password.
struct Run
{
    TempDataRoot root;
    TestServers::Mailbox box = TestServers::instance().newMailbox();

    explicit Run(int dailyChallenges = 200)
    {
        auto& servers = TestServers::instance();
        SettingsStore store(root.settingsFile());
        store.WriteString("Servers", "POP3 Server", servers.popPlain());
        store.WriteString("Servers", "SMTP Server", servers.smtpPlain());
        store.WriteString("Servers", "User Name", QString::fromUtf8(box.user));
        store.WriteString("Servers", "MailPassword", QString::fromUtf8(box.password));
        store.WriteBool("Servers", "Save Password", true);
        store.WriteString("Servers", "Return Address", QString::fromUtf8(kMe));
        // A high log cap keeps a test's log lines from being trimmed.
        store.WriteString("Log", "Clear After", "1000");
        store.WriteInteger("Technique", "Daily Challenge Limit", dailyChallenges);
        // A failing QVERIFY returns only from the constructor, but the test is still marked
        // failed.
        QVERIFY(store.sync().ok());
    }

    // One check on a freshly loaded workspace, as a new start of the program would make it.
    MailCheck::Report check()
    {
        // Each check builds a new Workspace from the files, so whatever one check remembers
        // reaches the next only through the data root.
        Workspace ws(std::make_unique<SettingsStore>(root.settingsFile()));
        ws.setDataRoot(root.path());
        const auto loaded = ws.loadAll();
        // A failed load comes back as a Cancelled report with the load error as its reason, so the
        // caller's report.ok() fails and shows why.
        if (!loaded) {
            MailCheck::Report failed;
            failed.outcome = MailCheck::Outcome::Cancelled;
            failed.reason = loaded.errorText();
            return failed;
        }
        ScriptedPerson person;
        MailCheck run(RunSetup::parts(ws), ws.scheduler(), person);
        // Blocks until the whole check has finished.
        return QCoro::waitFor(run.ProcessMail());
    }

    void put(const QByteArray& from, const QByteArray& extraHeaders = {},
             const QByteArray& subject = "Hello")
    {
        TestServers::instance().putMessage(
            box, "From: " + from + "\r\nTo: " + kMe + "\r\nSubject: " + subject +
                     "\r\nMessage-ID: <" + QByteArray::number(++m_serial) + "." + box.user +
                     "@sender.example>\r\n" + extraHeaders + "\r\nA few lines of text.\r\n");
    }

    QByteArray log() const { return root.read("log.dat"); }

private:
    int m_serial = 0;
};

} // namespace

class GoodCitizenTest : public QObject
{
    Q_OBJECT

private slots:
    // Starts the shared servers once, before the first test.
    void initTestCase() { TestServers::instance(); }
    void automatedMailIsNotAnswered_data();
    void automatedMailIsNotAnswered();
    void oneChallengePerSenderAndPeriod();
    void burstStopsAtTheDailyCap();
    void unwritableRecordSendsNothing();
};

void GoodCitizenTest::automatedMailIsNotAnswered_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QByteArray>("why"); // in the log line; empty: a challenge was sent
    // Fresh addresses keep replies sent for other rows out of sentTo.
    const auto unique = [](const char* domain) { return TestServers::uniqueAddress(domain); };
    QTest::newRow("list post") << ("Dev List <" + unique("lists.example") + ">")
                               << QByteArray("List-Id: <dev.lists.example>\r\n"
                                             "List-Unsubscribe: <mailto:leave@lists.example>\r\n")
                               << false << QByteArray("automated mail: List-Id header");
    QTest::newRow("shop receipt") << ("Shop <" + unique("shop.example") + ">")
                                  << QByteArray("Precedence: bulk\r\n") << false
                                  << QByteArray("automated mail: Precedence: bulk");
    QTest::newRow("delivery report")
        << ("MAILER-DAEMON@" + unique("mx").replace('@', '.') + ".example")
        << QByteArray("Return-Path: <>\r\nContent-Type: multipart/report; "
                      "report-type=delivery-status; boundary=\"b\"\r\n")
        << false << QByteArray("automated mail: empty return path");
    QTest::newRow("out of office, our challenge bounced back")
        << ("Bob <" + unique("away.example") + ">")
        << QByteArray("Auto-Submitted: auto-replied\r\nSubject: Re: Quorvex autoresponse\r\n")
        << false << QByteArray("automated mail: Auto-Submitted: auto-replied");
    QTest::newRow("a person") << ("Carol <" + unique("stranger.example") + ">") << QByteArray()
                              << true << QByteArray();
}

void GoodCitizenTest::automatedMailIsNotAnswered()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, headers);
    QFETCH(bool, answered);
    QFETCH(QByteArray, why);
    Run run;
    run.put(from, headers);
    const auto report = run.check();
    QVERIFY2(report.ok(), qPrintable(report.reason));

    auto& servers = TestServers::instance();
    // The bare address without the display name; empty when none is found.
    const QByteArray address = OutgoingMessage::mailboxAddress(from).value_or(QByteArray());
    const auto replies = servers.sentTo(address);
    QCOMPARE(replies.size(), answered ? 1 : 0);
    // The stranger's message is handled by the technique either way: deleted.
    QCOMPARE(servers.messageCount(run.box), 0);
    if (answered) {
        const QByteArray& raw = replies.first().bytes;
        // The challenge marks itself as an automatic reply and threads to the message it answers.
        QVERIFY(raw.contains("\r\nAuto-Submitted: auto-replied\r\n"));
        QVERIFY(raw.contains("\r\nIn-Reply-To: <1." + run.box.user + "@sender.example>\r\n"));
        QVERIFY(run.log().contains("Auto-Response sent! Reason: Unknown Sender"));
    } else {
        // The log gives the reason in parentheses after "not sent".
        QVERIFY2(run.log().contains("not sent (" + why + ")"), run.log().constData());
    }
}

void GoodCitizenTest::oneChallengePerSenderAndPeriod()
{
    Run run;
    const QByteArray carol = TestServers::uniqueAddress("stranger.example");
    run.put("Carol <" + carol + ">");
    // Each check starts from a fresh Workspace, so the second knows about Carol only from the data
    // root.
    QVERIFY(run.check().ok());
    // She writes again before answering; a later program start must still remember her.
    run.put("Carol Chen <" + carol + ">", {}, "Did you get my mail?");
    QVERIFY(run.check().ok());

    // A new display name on the same address still counts as the same sender.
    QCOMPARE(TestServers::instance().sentTo(carol).size(), 1);
    QVERIFY(run.log().contains("not sent (sender already answered recently)"));
    QCOMPARE(TestServers::instance().messageCount(run.box), 0);
}

void GoodCitizenTest::burstStopsAtTheDailyCap()
{
    Run run(200);
    QList<QByteArray> strangers;
    for (int i = 0; i < 250; ++i) {
        strangers << TestServers::uniqueAddress("burst.example");
        run.put(strangers.last());
    }
    const auto report = run.check();
    QVERIFY2(report.ok(), qPrintable(report.reason));
    // All 250 messages are handled, whether or not they are challenged.
    QCOMPARE(report.messages, 250);

    int challenged = 0;
    for (const QByteArray& s : strangers)
        challenged += int(TestServers::instance().sentTo(s).size());
    QCOMPARE(challenged, 200);
    // 200 are challenged and the other 50 are each logged as over the limit.
    QCOMPARE(run.log().count("not sent (daily challenge limit reached)"), 50);
    // One request code line for each challenge sent.
    QCOMPARE(LineSplit::lines(run.root.read("reqcodes.dat")).size(), 200);
}

void GoodCitizenTest::unwritableRecordSendsNothing()
{
    // The reply record can be read but not written (it is a file of the kernel's, which not
    // even root may change): were the challenge sent anyway, every check would answer the same
    // stranger again while the message stays.
    Run run;
    const QByteArray stranger = TestServers::uniqueAddress();
    run.put(stranger);
    const QString record = run.root.file("replies.dat");
    QFile::remove(record);
    // The record becomes a link to a file that can be read but not written.
    QVERIFY(QFile::link(QStringLiteral("/proc/version"), record));
    for (int i = 0; i < 2; ++i) {
        const MailCheck::Report report = run.check();
        // Both checks stop with RecordFailed after handling the one message and delete nothing, so
        // the message stays for a later check.
        QCOMPARE(report.outcome, MailCheck::Outcome::RecordFailed);
        QCOMPARE(report.handled, 1);
        QCOMPARE(report.deleted, 0);
        QVERIFY2(report.reason.contains("a data file could not be written"),
                 qPrintable(report.reason));
    }
    QVERIFY(TestServers::instance().sentTo(stranger).isEmpty());
    QCOMPARE(TestServers::instance().messages(run.box).size(), 1);
    // No code is left outstanding for a challenge that never went out.
    QCOMPARE(run.root.read("reqcodes.dat"), QByteArray());
    // Neither code file gains a line.
    QCOMPARE(run.root.read("retcodes.dat"), QByteArray());
}

QTEST_GUILESS_MAIN(GoodCitizenTest)
#include "tst_goodcitizen.moc"
