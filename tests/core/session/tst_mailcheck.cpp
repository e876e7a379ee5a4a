// Whole mail check runs against the local Dovecot and SMTP sink (and a scripted POP3 server
// where a fault must be staged), on real files in a temporary data root.
#include "ClosedPort.h"
#include "FaultServer.h"
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/data/DataFile.h"
#include "core/data/LineSplit.h"
#include "core/quarantine/Quarantine.h"
#include "core/session/MailCheck.h"
#include "core/session/MailPassword.h"
#include "core/session/MailScheduler.h"
#include "core/session/RunSetup.h"
#include "core/session/Workspace.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

using Outcome = MailCheck::Outcome;

// The return address: it goes into the To header of every test message and is the MAIL FROM
// expected on every reply.
const QByteArray kMe = "me@quorvex.test";
// Written to the settings as the magic number; decisions substitutes it for "$MAGIC" in a header.
const QByteArray kMagic = "QWERTYUIOPASDFGHJKLZXCVBN";

// A workspace on a temporary data root whose settings point at the given servers.
struct Setup
{
    // Call configure first, then open, then run: open loads the settings file that configure
    // wrote. scheduler points into ws and is valid only while ws lives.
    TempDataRoot root;
    std::unique_ptr<Workspace> ws;
    ScriptedPerson person;
    std::unique_ptr<MailCheck> check;
    MailScheduler* scheduler = nullptr;

    void configure(const QString& pop, const QString& smtp, const QByteArray& user,
                   const QByteArray& password)
    {
        // A separate store is written and synced, so the file on disk already holds these values
        // when open builds the workspace's own store.
        SettingsStore store(root.settingsFile());
        store.WriteString("Servers", "POP3 Server", pop);
        store.WriteString("Servers", "SMTP Server", smtp);
        store.WriteString("Servers", "User Name", QString::fromUtf8(user));
        store.WriteString("Servers", "MailPassword", QString::fromUtf8(password));
        // With the password saved, a run uses it without prompting; passwordPrompt passes an empty
        // one to force the prompt.
        store.WriteBool("Servers", "Save Password", true);
        store.WriteString("Servers", "Return Address", QString::fromUtf8(kMe));
        store.WriteString("Log", "Clear After", "1000");
        store.WriteString("MagicNumber", "MagicNumber", QString::fromLatin1(kMagic));
        QVERIFY(store.sync().ok());
    }

    void open()
    {
        ws = std::make_unique<Workspace>(std::make_unique<SettingsStore>(root.settingsFile()));
        ws->setDataRoot(root.path());
        const auto loaded = ws->loadAll();
        QVERIFY2(loaded.ok(), qPrintable(loaded.errorText()));
        // Built the same way as for the application, so the run uses the workspace's loaded
        // models.
        MailCheck::Parts parts = RunSetup::parts(*ws);
        check = std::make_unique<MailCheck>(std::move(parts), ws->scheduler(), person);
        scheduler = &ws->scheduler();
    }

    // Drives the event loop until the ProcessMail coroutine finishes, so the test reads the
    // finished report synchronously.
    MailCheck::Report run() { return QCoro::waitFor(check->ProcessMail()); }

    QList<QByteArray> lines(const QString& file) const { return LineSplit::lines(root.read(file)); }
};

// Lines end in CRLF, and the empty line after extraHeaders separates the header from the body.
// Each extra header must therefore carry its own CRLF, as the "$MAGIC" row does.
QByteArray message(const QByteArray& from, const QByteArray& subject, const QByteArray& body,
                   const QByteArray& extraHeaders = {})
{
    return "From: " + from + "\r\nTo: " + kMe + "\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n" + extraHeaders + "\r\n" + body + "\r\n";
}

// Returns the text between the first '<' and the next '>', or the whole input when there is no
// '<'. For "Ann <a@b>", lt is 4 and '>' is at 8, so mid(5, 3) gives "a@b".
QByteArray addressOf(const QByteArray& sender)
{
    const int lt = sender.indexOf('<');
    return lt < 0 ? sender : sender.mid(lt + 1, sender.indexOf('>') - lt - 1);
}

} // namespace

class MailCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void decisions_data();
    void decisions();
    void describe_data();
    void describe();
    void demoMailbox();
    void emptyMailbox();
    void wrongPassword();
    void passwordWithLineBreak();
    void smtpDown();
    void popUnreachable();
    void passwordPrompt_data();
    void passwordPrompt();
    void secondStartWhileRunning();
    void droppedInMessageThreeOfFive();
    void stalledRetrieval();
    void codeFileUnwritable();
};

// Each row places one decided message between two friends and states what must remain, be sent, be
// logged and be pending afterwards.
void MailCheckTest::decisions_data()
{
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("extraHeaders");
    QTest::addColumn<QString>("listFile"); // a data file to fill before the run
    QTest::addColumn<QByteArray>("listEntry");
    QTest::addColumn<bool>("stays");
    QTest::addColumn<int>("repliesToSender");
    QTest::addColumn<QByteArray>("logPart"); // expected in log.dat; empty: log stays empty
    // requests.dat holds three lines per request, as decisions checks.
    QTest::addColumn<int>("pending");        // requests in requests.dat afterwards

    const QByteArray friendly = TestServers::uniqueAddress("friends.test");
    QTest::newRow("accepted address stays")
        << ("Ann <" + friendly + ">") << QByteArray("hello") << QByteArray() << "goodaddr.dat"
        << friendly << true << 0 << QByteArray() << 0;
    QTest::newRow("accepted domain stays")
        << TestServers::uniqueAddress("family.test") << QByteArray("hi") << QByteArray()
        << "gooddom.dat" << QByteArray("family.test") << true << 0 << QByteArray() << 0;
    const QByteArray spammer = TestServers::uniqueAddress("junk.test");
    QTest::newRow("refused address deleted, logged, answered")
        << spammer << QByteArray("buy now") << QByteArray() << "badaddr.dat" << spammer << false
        << 1 << QByteArray("Deleted! Reason: On Address Refuse List") << 0;
    QTest::newRow("refused domain deleted, logged, answered")
        << TestServers::uniqueAddress("spam.test") << QByteArray("buy") << QByteArray()
        << "baddom.dat" << QByteArray("spam.test") << false << 1
        << QByteArray("Deleted! Reason: On Domain Refuse List") << 0;
    QTest::newRow("stranger deleted and challenged")
        << ("Carol <" + TestServers::uniqueAddress("stranger.test") + ">")
        << QByteArray("a question") << QByteArray() << QString() << QByteArray() << false << 1
        << QByteArray("Auto-Response sent! Reason: Unknown Sender") << 0;
    // The body quotes a code that the row writes into reqcodes.dat, so the code is outstanding
    // when the message arrives.
    QTest::newRow("reply quoting an outstanding code becomes a request")
        << TestServers::uniqueAddress("newcontact.test")
        << QByteArray("> Quorvex Request Code: KQXWMBRTPLZNDHEV        ") << QByteArray()
        << "reqcodes.dat" << QByteArray("KQXWMBRTPLZNDHEV") << false << 0 << QByteArray() << 1;
    // The code sits in the returned headers inside the body; the row expects the message deleted,
    // a log line, and no reply to the bouncing host.
    QTest::newRow("returned challenge deleted")
        << TestServers::uniqueAddress("mx.test")
        << QByteArray("--- returned headers ---\r\nX-Quorvex: JVCFHSAYGTNRQUOE") << QByteArray()
        << "retcodes.dat" << QByteArray("JVCFHSAYGTNRQUOE") << false << 0
        << QByteArray("Unknown Recipient! Subject was: ") << 0;
    // The header carries the placeholder, which decisions replaces with kMagic before the message
    // is stored.
    QTest::newRow("stealth copy with the magic number stays")
        << TestServers::uniqueAddress("stranger.test") << QByteArray("copied")
        << QByteArray("X-Quorvex-Magic: $MAGIC\r\n") << QString() << QByteArray() << true << 0
        << QByteArray() << 0;
}

void MailCheckTest::decisions()
{
    QFETCH(QByteArray, sender);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, extraHeaders);
    QFETCH(QString, listFile);
    QFETCH(QByteArray, listEntry);
    QFETCH(bool, stays);
    QFETCH(int, repliesToSender);
    QFETCH(QByteArray, logPart);
    QFETCH(int, pending);

    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    Setup s;
    s.configure(servers.popPlain(), servers.smtpPlain(), box.user, box.password);
    const QByteArray friendAddress = TestServers::uniqueAddress("friends.test");
    s.root.write("goodaddr.dat", friendAddress + "\r\n");
    // Appends to any content already there, so the friend line written to goodaddr.dat survives in
    // the first row.
    if (!listFile.isEmpty())
        s.root.write(listFile, s.root.read(listFile) + listEntry + "\r\n");
    // Done after the fetch because the data row only holds the placeholder.
    extraHeaders.replace("$MAGIC", kMagic);
    // A friend before and after: numbering and the messages around the decided one.
    servers.putMessage(box, message(friendAddress, "before", "one"));
    servers.putMessage(box, message(sender, "the subject", body, extraHeaders));
    servers.putMessage(box, message(friendAddress, "after", "three"));
    s.open();

    QList<MessageHandler::Decision> decided;
    // Collects every decision in the order the run emits them; the middle message must carry
    // number 2, counted from 1.
    connect(s.check.get(), &MailCheck::messageHandled, this,
            [&decided](const MessageHandler::Decision& d) { decided.append(d); });
    const MailCheck::Report report = s.run();

    QVERIFY2(report.ok(), qPrintable(report.reason));
    QCOMPARE(report.messages, 3);
    QCOMPARE(decided.size(), 3);
    QCOMPARE(decided.at(1).messageNumber, 2);
    // The run logged out cleanly, so the server applied its deletions.
    QVERIFY(report.deletionsFinal);
    // A successful run shows the person nothing.
    QVERIFY(s.person.told.isEmpty());

    const QList<QByteArray> left = servers.messages(box);
    // A deleted middle message leaves 2, and the friends stay first and last.
    QCOMPARE(left.size(), stays ? 3 : 2);
    QVERIFY(left.first().contains("Subject: before"));
    QVERIFY(left.last().contains("Subject: after"));
    QCOMPARE(servers.sentTo(addressOf(sender)).size(), repliesToSender);
    for (const auto& reply : servers.sentTo(addressOf(sender))) {
        // Every reply is expected to carry an "X-Quorvex: " header and the configured return
        // address as sender.
        QVERIFY(reply.bytes.contains("X-Quorvex: "));
        QCOMPARE(reply.mailFrom, kMe);
    }
    const QByteArray log = s.root.read("log.dat");
    if (logPart.isEmpty())
        QCOMPARE(log, QByteArray());
    else
        QVERIFY2(log.contains(logPart), log.constData());
    // For "pending" = 1, requests.dat has 3 lines, the first being the sender exactly as written
    // in From. The quoted code is gone from reqcodes.dat.
    QCOMPARE(s.lines("requests.dat").size(), pending * 3);
    if (pending) {
        QCOMPARE(s.lines("requests.dat").first(), sender);
        QCOMPARE(s.lines("reqcodes.dat"), QList<QByteArray>());
    }
    // Every deleted message was copied first, byte for byte.
    Quarantine held;
    // Opens the quarantine on the same data root the run used.
    QVERIFY(held.open(s.root.path()).ok());
    // Quarantine holds the deleted message, so only rows that delete expect one entry.
    QCOMPARE(held.count(), stays ? 0 : 1);
    if (!stays) {
        QCOMPARE(held.entries().first().sender, sender);
        QVERIFY(held.read(held.entries().first().id)->contains(body));
    }
    // The window's status follows the server.
    QCOMPARE(s.scheduler->MessageCount(), stays ? 3 : 2);
    QCOMPARE(s.scheduler->PopStatusText(), QStringLiteral("Status: Disconnected"));
    QVERIFY(s.scheduler->checkMessagesEnabled());
}

// Fills the data files and mailbox from the demo fixtures found under QUORVEX_SOURCE_DIR.
void MailCheckTest::demoMailbox()
{
    // The demo a newcomer sees: every kind of message in one mailbox.
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    Setup s;
    s.configure(servers.popPlain(), servers.smtps(), box.user, box.password);
    const QString fixtures =
        qEnvironmentVariable("QUORVEX_SOURCE_DIR") + "/tests/support/mailboxes/demo";
    for (const char* name :
         {"goodaddr.dat", "gooddom.dat", "badaddr.dat", "reqcodes.dat", "retcodes.dat"})
        s.root.write(name, *DataFile::readBytes(fixtures + "/data/" + name));
    QDir dir(fixtures);
    // Messages are stored in file-name order, so the server numbers them as the .eml files sort.
    for (const QString& name : dir.entryList({"*.eml"}, QDir::Files, QDir::Name))
        servers.putMessage(box, *DataFile::readBytes(dir.filePath(name)));
    s.open();
    // Read after open and before the run, so the codes the fixtures brought can be told apart from
    // those the run issues.
    const QList<QByteArray> fixtureCodes = s.lines("retcodes.dat");

    const MailCheck::Report report = s.run();
    QVERIFY2(report.ok(), qPrintable(report.reason));
    // Eight fixture messages: two stay and six are deleted, so report.deleted is 8 - 2.
    QCOMPARE(report.messages, 8);
    // Other tests run the same demo mailbox against the same SMTP server: count only the
    // replies that carry a return code this run issued.
    QList<QByteArray> issued = s.lines("retcodes.dat");
    // What remains are the codes issued by this run only.
    issued.removeIf([&](const QByteArray& code) { return fixtureCodes.contains(code); });
    // Counts the mail sent to an address that quotes one of this run's codes, ignoring earlier
    // runs on the same server.
    const auto sentByThisRun = [&](const QByteArray& address) {
        const auto all = servers.sentTo(address);
        return std::count_if(all.begin(), all.end(), [&](const TestServers::SentMessage& m) {
            return std::any_of(issued.begin(), issued.end(),
                               [&](const QByteArray& code) { return m.bytes.contains(code); });
        });
    };
    // The two friends stay; the rest is deleted.
    const auto left = servers.messages(box);
    QCOMPARE(left.size(), 2);
    QVERIFY(left.at(0).contains("alice@friends.example"));
    QVERIFY(left.at(1).contains("bob@family.example"));
    QCOMPARE(report.deleted, 6);
    // Three challenges and one refusal went out.
    QCOMPARE(sentByThisRun("carol@stranger.example"), 1);
    QCOMPARE(sentByThisRun("sales@cheap-watches.example"), 1);
    QCOMPARE(sentByThisRun("dave@newsletter.example"), 1);
    QCOMPARE(sentByThisRun("offers@junk.example"), 1);
    QCOMPARE(s.lines("requests.dat").value(0),
             QByteArray("Erin Example <erin@newcontact.example>"));
    // The fixture's return code was matched by a returned message and taken off the list.
    QCOMPARE(s.lines("retcodes.dat").contains("JVCFHSAYGTNRQUOE"), false);
    // After this run both a request and something else wait for the person.
    QCOMPARE(s.scheduler->trayImage(), int(MailScheduler::BothWaiting));
}

// An empty mailbox still makes a complete, final run with nothing to show.
void MailCheckTest::emptyMailbox()
{
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    Setup s;
    s.configure(servers.popPlain(), servers.smtpPlain(), box.user, box.password);
    s.open();
    // Set after open, so the periodic check is on when the run ends and the timer is expected to
    // be running again.
    s.ws->servers().setCheckMinutes(5);
    s.ws->servers().setCheckMail(true);
    const MailCheck::Report report = s.run();
    QVERIFY2(report.ok(), qPrintable(report.reason));
    QCOMPARE(report.messages, 0);
    QVERIFY(report.deletionsFinal);
    // The tray image falls to 0 when nothing waits.
    QCOMPARE(s.scheduler->trayImage(), 0);
    QCOMPARE(s.scheduler->MessageCount(), 0);
    QVERIFY(s.scheduler->MailTimer().isActive());
}

// A refused login must stop the run before any message is touched or any SMTP connection is made.
void MailCheckTest::wrongPassword()
{
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox("right-pw");
    servers.putMessage(box, message("x@stranger.test", "s", "b"));
    // The scripted SMTP server records every line it gets; received() staying empty shows that no
    // SMTP session started.
    FaultServer* smtp = FaultServer::smtp(this);
    Setup s;
    s.configure(servers.popPlain(), smtp->address(), box.user, "wrong-pw");
    s.open();
    s.ws->servers().setCheckMail(true);
    const MailCheck::Report report = s.run();
    QCOMPARE(report.outcome, Outcome::LoginRefused);
    QCOMPARE(s.person.told.size(), 1);
    // The documented text comes first, then the server's own reason after a line break.
    QVERIFY(s.person.told.first().text.startsWith(MailCheck::loginRefusedText() + u'\n'));
    QVERIFY(s.person.told.first().text.contains("Authentication failed"));
    // The window is restored once so the message can be seen.
    QCOMPARE(s.person.restores, 1);
    QVERIFY(smtp->received().isEmpty());
    // The message is still on the server.
    QCOMPARE(servers.messageCount(box), 1);
    // The password stays for the next run, which asks nothing.
    QCOMPARE(s.ws->servers().password(), QStringLiteral("wrong-pw"));
    QVERIFY(s.person.prompts.isEmpty());
    QVERIFY(s.scheduler->MailTimer().isActive());
    QVERIFY(s.scheduler->checkMessagesEnabled());
}

void MailCheckTest::passwordWithLineBreak()
{
    // Never sent (the rest would run as a command of its own), and the person is sent to the
    // account settings, not to the server name.
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox("right-pw");
    servers.putMessage(box, message("x@stranger.test", "s", "b"));
    FaultServer* smtp = FaultServer::smtp(this);
    Setup s;
    // The part after CRLF would reach the POP3 server as a command deleting message 1 if the
    // password were sent as it is.
    s.configure(servers.popPlain(), smtp->address(), box.user, "right-pw\r\nDELE 1");
    s.open();
    const MailCheck::Report report = s.run();
    QCOMPARE(report.outcome, Outcome::LoginRefused);
    QCOMPARE(s.person.told.size(), 1);
    QVERIFY2(s.person.told.first().text.startsWith(MailCheck::loginRefusedText() + u'\n'),
             qPrintable(s.person.told.first().text));
    // The reason mentions the line break, pointing the person at the password rather than the
    // server.
    QVERIFY(s.person.told.first().text.contains("line break"));
    // Message 1 still being there shows that the "DELE 1" was never sent.
    QCOMPARE(servers.messageCount(box), 1);
}

// With no SMTP server, the run stops before deciding any message, and nothing on the server
// changes.
void MailCheckTest::smtpDown()
{
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    servers.putMessage(box, message("x@stranger.test", "s", "b"));
    // ClosedPort supplies an address on which no connection is accepted; isValid confirms one was
    // found.
    const ClosedPort closed;
    QVERIFY(closed.isValid());
    const QString address = closed.address();
    Setup s;
    s.configure(servers.popPlain(), address, box.user, box.password);
    s.open();
    const MailCheck::Report report = s.run();
    QCOMPARE(report.outcome, Outcome::SmtpUnreachable);
    // No message was handled, so the SMTP connection is tried before the first decision.
    QCOMPARE(report.handled, 0);
    QCOMPARE(s.person.told.size(), 1);
    QVERIFY(s.person.told.first().text.startsWith(
        "Connection to SMTP server could not be established."));
    // The server's own reason follows the documented words on a line of its own.
    QVERIFY2(s.person.told.first().text.section(u'\n', 2).contains(address),
             qPrintable(s.person.told.first().text));
    QCOMPARE(servers.messageCount(box), 1);
    // The POP3 session is closed even though SMTP failed.
    QCOMPARE(s.scheduler->PopStatusText(), QStringLiteral("Status: Disconnected"));
}

void MailCheckTest::popUnreachable()
{
    const ClosedPort closed;
    QVERIFY(closed.isValid());
    const QString address = closed.address();
    Setup s;
    // The user and password are never used, since the connection itself fails.
    s.configure(address, address, "u", "p");
    s.open();
    const MailCheck::Report report = s.run();
    QCOMPARE(report.outcome, Outcome::PopUnreachable);
    QCOMPARE(s.person.told.size(), 1);
    const QString text = s.person.told.first().text;
    QVERIFY(text.startsWith(MailCheck::popUnreachableText() + u'\n'));
    // The server's own reason follows on its own line.
    QVERIFY(text.size() > MailCheck::popUnreachableText().size() + 1);
    QCOMPARE(s.person.told.first().caption, QStringLiteral("Quorvex"));
}

// The answer to the password prompt: a typed password lets the run complete, an empty answer
// cancels it.
void MailCheckTest::passwordPrompt_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("typed") << QByteArray("secret-pw") << Outcome::Completed;
    QTest::newRow("cancelled") << QByteArray() << Outcome::Cancelled;
}

void MailCheckTest::passwordPrompt()
{
    QFETCH(QByteArray, typed);
    QFETCH(Outcome, outcome);
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox("secret-pw");
    servers.putMessage(box, message("x@stranger.test", "s", "b"));
    Setup s;
    // An empty saved password forces the run to ask.
    s.configure(servers.popPlain(), servers.smtpPlain(), box.user, QByteArray());
    s.open();
    // The run below counts as started by hand and must end the suspension.
    s.scheduler->suspend();
    // ScriptedPerson answers the prompt from this queue.
    s.person.values.enqueue(typed);
    const MailCheck::Report report = s.run();
    QCOMPARE(report.outcome, outcome);
    QCOMPARE(s.person.prompts, QStringList{MailPassword::prompt()});
    // Any run started by hand ends the suspension.
    QVERIFY(!s.scheduler->Suspended());
    // The typed password is stored; after a cancel the stored password stays empty.
    QCOMPARE(s.ws->servers().password(), QString::fromUtf8(typed));
    // A completed run deletes the stranger's message; a cancelled one leaves it.
    QCOMPARE(servers.messageCount(box), typed.isEmpty() ? 1 : 0);
    QVERIFY(s.person.told.isEmpty());
    QVERIFY(s.scheduler->checkMessagesEnabled());
}

// CheckMessagesClick starts a run without waiting for it. A second ProcessMail made while that run
// is busy must return at once, without disturbing it.
void MailCheckTest::secondStartWhileRunning()
{
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    for (int i = 0; i < 3; ++i)
        servers.putMessage(box, message(TestServers::uniqueAddress(), "s", "b"));
    Setup s;
    s.configure(servers.popPlain(), servers.smtpPlain(), box.user, box.password);
    s.open();
    QSignalSpy finished(s.check.get(), &MailCheck::finished);
    s.check->CheckMessagesClick();
    QVERIFY(s.check->running());
    QCOMPARE(s.scheduler->trayImage(), int(MailScheduler::RunInProgress));
    // The tray's "Process Mail Now" while the first run works.
    const MailCheck::Report second = QCoro::waitFor(s.check->ProcessMail());
    QCOMPARE(second.outcome, Outcome::AlreadyRunning);
    QCOMPARE(s.scheduler->trayImage(), int(MailScheduler::RunInProgress));
    // The check button stays disabled until the first run finishes.
    QVERIFY(!s.scheduler->checkMessagesEnabled());
    // Waits up to 60000 ms for the first run; its three strangers are then all deleted.
    QVERIFY(finished.wait(60000));
    QVERIFY(s.check->lastReport().ok());
    QCOMPARE(servers.messageCount(box), 0);
    QVERIFY(s.scheduler->checkMessagesEnabled());
}

namespace {

// A scripted POP3 server holding `count` messages from strangers whose RETR of `failing`
// breaks off with `after`.
FaultServer* brokenMailbox(QObject* parent, int count, int failing, FaultServer::After after,
                           QList<QByteArray>* senders)
{
    // Scripted answers stand in for a real server; it accepts any login.
    auto* pop = FaultServer::pop(parent);
    pop->on("CAPA", "+OK\r\nUSER\r\n.\r\n");
    // STAT announces count messages, but RETR answers are scripted only for messages 1 to failing.
    pop->on("STAT", "+OK " + QByteArray::number(count) + " 1000\r\n");
    for (int n = 1; n <= failing; ++n) {
        const QByteArray sender = TestServers::uniqueAddress("stranger.test");
        senders->append(sender);
        const QByteArray body = message(sender, "message " + QByteArray::number(n), "text");
        // Messages before failing arrive whole, each ending in the "." terminator line.
        if (n < failing)
            pop->on("RETR", "+OK\r\n" + body + ".\r\n");
        else
            pop->on("RETR", "+OK\r\n" + body.left(body.size() / 2), after);
    }
    return pop;
}

} // namespace

// The connection drops in the middle of message 3 of 5. Messages 1 and 2 must already be fully
// handled, and nothing may become final on the server.
void MailCheckTest::droppedInMessageThreeOfFive()
{
    auto& servers = TestServers::instance();
    QList<QByteArray> senders;
    FaultServer* pop = brokenMailbox(this, 5, 3, FaultServer::After::Close, &senders);
    Setup s;
    // The scripted POP3 server takes any login; the SMTP sink wants a real one.
    const auto box = servers.newMailbox();
    s.configure(pop->address(), servers.smtpPlain(), box.user, box.password);
    s.open();
    const MailCheck::Report report = s.run();

    QCOMPARE(report.outcome, Outcome::RetrievalFailed);
    QCOMPARE(report.handled, 2);
    // Messages 1 and 2 were decided and recorded: challenged, codes on disk, log written.
    QCOMPARE(servers.sentTo(senders.at(0)).size(), 1);
    QCOMPARE(servers.sentTo(senders.at(1)).size(), 1);
    // Each challenged stranger got a request code, and both codes were written to disk before the
    // stop.
    QCOMPARE(s.lines("reqcodes.dat").size(), 2);
    const QByteArray log = s.root.read("log.dat");
    QVERIFY(log.contains(senders.at(0)));
    QVERIFY(log.contains(senders.at(1)));
    // The stop is logged with the message number and total.
    QVERIFY(log.contains("Mail check stopped: Message 3 of 5"));
    // The logout that would make deletions final never happened.
    QVERIFY(!pop->receivedWord("QUIT"));
    QCOMPARE(s.person.told.size(), 1);
    QVERIFY(s.person.told.first().text.startsWith("Message 3 of 5 could not be retrieved"));
    // A line break separates the documented text from the reason.
    QVERIFY(s.person.told.first().text.contains(u'\n'));
    QVERIFY(s.scheduler->checkMessagesEnabled());
}

// The server stops answering partway through message 2; the shortened timeout must end the run,
// with message 1 already handled.
void MailCheckTest::stalledRetrieval()
{
    QList<QByteArray> senders;
    FaultServer* pop = brokenMailbox(this, 2, 2, FaultServer::After::Stall, &senders);
    // The shortened timeout bounds every wait of the run, the challenge to message 1 included:
    // a scripted SMTP server in this process answers at once, where the shared sink may be
    // slow on a loaded machine.
    FaultServer* smtp = FaultServer::smtp(this);
    Setup s;
    s.configure(pop->address(), smtp->address(), "u", "p");
    s.open();
    // In milliseconds: every wait of this run gives up after 1000 ms.
    s.check->setTimeout(1000); // the run's 30 s, shortened for the test
    const MailCheck::Report report = QCoro::waitFor(s.check->ProcessMail());
    QCOMPARE(report.outcome, Outcome::RetrievalFailed);
    QCOMPARE(report.handled, 1);
    // Message 1 was challenged before message 2 stalled.
    const QList<QByteArray> sent = smtp->received();
    // On failure, the lines the SMTP server received are shown joined by '|'.
    QVERIFY2(std::any_of(sent.cbegin(), sent.cend(),
                         [&](const QByteArray& line) {
                             return line.toUpper().startsWith("RCPT") &&
                                    line.contains(senders.at(0));
                         }),
             sent.join('|').constData());
    QVERIFY(smtp->receivedWord("DATA"));
    // No QUIT again, so message 1's deletion does not become final.
    QVERIFY(!pop->receivedWord("QUIT"));
    QCOMPARE(s.person.told.size(), 1);
}

// When the code for a challenge cannot be recorded, the run stops before sending the challenge or
// deleting the message.
void MailCheckTest::codeFileUnwritable()
{
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    servers.putMessage(box, message(stranger, "s", "b"));
    Setup s;
    s.configure(servers.popPlain(), servers.smtpPlain(), box.user, box.password);
    s.open();
    // reqcodes.dat turns into a folder after loading, so no code can be recorded.
    QVERIFY(QFile::remove(s.root.file("reqcodes.dat")));
    // A folder at the file's path makes writing reqcodes.dat fail after the data was already
    // loaded.
    QVERIFY(QDir().mkdir(s.root.file("reqcodes.dat")));
    const MailCheck::Report report = s.run();
    // The message stays and no challenge went out, so the code is recorded before anything is sent
    // or deleted.
    QCOMPARE(report.outcome, Outcome::RecordFailed);
    QCOMPARE(servers.messageCount(box), 1);
    QCOMPARE(servers.sentTo(stranger).size(), 0);
    QCOMPARE(s.person.told.size(), 1);
}

// The account of a decision the log and the window show: the class or rule that decided it,
// or the technique applied to an unknown sender, and what was sent.
void MailCheckTest::describe_data()
{
    using C = MessageHandler::MessageClass;
    using R = MessageHandler::Reason;
    // Class and reason are stored as int and cast back in describe.
    QTest::addColumn<int>("messageClass");
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("technique");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QByteArray>("text");
    const auto row = [](const char* name, C c, R r, int technique, bool remove, QByteArray text) {
        QTest::newRow(name) << int(c) << int(r) << technique << remove << text;
    };
    // The class decides the text here; technique 1 does not turn it into "unknown sender".
    row("pending sender", C::PendingSender, R::Technique, 1, true,
        "deleted: sender already waits for an answer");
    row("request received", C::RequestReceived, R::None, 0, true,
        "deleted: request code received, pending request added");
    row("returned mail", C::ReturnedMail, R::None, 0, true, "deleted: returned automatic reply");
    row("magic", C::Refused, R::Magic, 0, true, "deleted: own stealth copy");
    row("no sender", C::Refused, R::NoSender, 0, true, "deleted: no sender");
    row("address refused", C::Refused, R::AddressRefused, 0, true,
        "deleted: on address refuse list");
    row("address accepted", C::Accepted, R::AddressAccepted, 0, false,
        "kept: on address accept list");
    row("domain refused", C::Refused, R::DomainRefused, 0, true, "deleted: on domain refuse list");
    row("domain accepted", C::Accepted, R::DomainAccepted, 0, false, "kept: on domain accept list");
    row("password", C::Accepted, R::Password, 0, false, "kept: override password");
    row("technique 1", C::Undecided, R::Technique, 1, true, "deleted: unknown sender");
    row("technique 2", C::Undecided, R::Technique, 2, true,
        "deleted: unknown sender, stealth copy");
    row("technique 3", C::Undecided, R::Technique, 3, true,
        "deleted: unknown sender, delete technique");
    row("technique 4", C::Undecided, R::Technique, 4, false,
        "kept: unknown sender, accept technique");
    // A technique outside 1 to 4, whether 9 or -1, gives the same text as technique 1.
    row("technique out of range", C::Undecided, R::Technique, 9, true, "deleted: unknown sender");
    row("negative technique", C::Undecided, R::Technique, -1, true, "deleted: unknown sender");
}

// Builds a bare decision from the row and checks the one-line account MailCheck::describe gives
// for it.
void MailCheckTest::describe()
{
    QFETCH(int, messageClass);
    QFETCH(int, reason);
    QFETCH(int, technique);
    QFETCH(bool, remove);
    QFETCH(QByteArray, text);
    MessageHandler::Decision decision;
    decision.messageClass = MessageHandler::MessageClass(messageClass);
    decision.reason = MessageHandler::Reason(reason);
    decision.technique = technique;
    decision.remove = remove;
    QCOMPARE(MailCheck::describe(decision), text);
}

QTEST_GUILESS_MAIN(MailCheckTest)
#include "tst_mailcheck.moc"
