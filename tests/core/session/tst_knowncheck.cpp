// Checks that remember what they decided about the mail they left on the server, against the
// local Dovecot and SMTP sink (and a scripted server without UIDL): a later check fetches only
// what is new or what may be decided otherwise now, and then decides exactly as a full check.
#include "FaultServer.h"
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/config/SettingsStore.h"
#include "core/data/LineSplit.h"
#include "core/session/MailCheck.h"
#include "core/session/MailScheduler.h"
#include "core/session/RunSetup.h"
#include "core/session/Workspace.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTest>

namespace {

using Outcome = MailCheck::Outcome;
using Scope = MailCheck::Scope;

const QByteArray kMe = "me@quorvex.test";
const QByteArray kMagic = "QWERTYUIOPASDFGHJKLZXCVBN";
// Text in the unknown sender's message that a row issues as a request code.
const QByteArray kCodeInMessage = "ZXCVBNMASDFGHJKL";
const QByteArray kPassword = "open-sesame-42";

struct Setup
{
    TempDataRoot root;
    std::unique_ptr<Workspace> ws;
    ScriptedPerson person;
    std::unique_ptr<MailCheck> check;
    QList<MessageHandler::Decision> decided;

    void configure(const QString& pop, const QByteArray& user, const QByteArray& password,
                   int technique)
    {
        SettingsStore store(root.settingsFile());
        store.WriteString("Servers", "POP3 Server", pop);
        store.WriteString("Servers", "SMTP Server", TestServers::instance().smtpPlain());
        store.WriteString("Servers", "User Name", QString::fromUtf8(user));
        store.WriteString("Servers", "MailPassword", QString::fromUtf8(password));
        store.WriteBool("Servers", "Save Password", true);
        store.WriteString("Servers", "Return Address", QString::fromUtf8(kMe));
        store.WriteString("MagicNumber", "MagicNumber", QString::fromLatin1(kMagic));
        store.WriteString("Technique", "Technique", QString::number(technique));
        QVERIFY(store.sync().ok());
    }

    void setSetting(const QString& section, const QString& key, const QString& value)
    {
        SettingsStore store(root.settingsFile());
        store.WriteString(section, key, value);
        QVERIFY(store.sync().ok());
    }

    void open()
    {
        ws = std::make_unique<Workspace>(std::make_unique<SettingsStore>(root.settingsFile()));
        ws->setDataRoot(root.path());
        const auto loaded = ws->loadAll();
        QVERIFY2(loaded.ok(), qPrintable(loaded.errorText()));
        check = std::make_unique<MailCheck>(RunSetup::parts(*ws), ws->scheduler(), person);
        QObject::connect(check.get(), &MailCheck::messageHandled, check.get(),
                         [this](const MessageHandler::Decision& d) { decided.append(d); });
    }

    MailCheck::Report run(Scope scope = Scope::NewAndChanged)
    {
        decided.clear();
        return QCoro::waitFor(check->ProcessMail(scope));
    }

    QList<QByteArray> lines(const QString& file) const { return LineSplit::lines(root.read(file)); }
    void appendLine(const QString& file, const QByteArray& line)
    {
        root.write(file, root.read(file) + line + "\r\n");
    }
};

QByteArray message(const QByteArray& from, const QByteArray& subject, const QByteArray& body,
                   const QByteArray& extraHeaders = {})
{
    return (from.isEmpty() ? QByteArray() : "From: " + from + "\r\n") + "To: " + kMe +
           "\r\nSubject: " + subject + "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n" +
           extraHeaders + "\r\n" + body + "\r\n";
}

QByteArray subjectOf(const QByteArray& bytes)
{
    static const QRegularExpression subject(QStringLiteral("Subject: ([^\r\n]*)"));
    return subject.match(QString::fromUtf8(bytes)).captured(1).toUtf8();
}

QList<QByteArray> subjects(const QList<QByteArray>& messages)
{
    QList<QByteArray> all;
    for (const QByteArray& bytes : messages)
        all.append(subjectOf(bytes));
    return all;
}

// What a decision did, comparable between two checks.
QByteArray outcomeOf(const MessageHandler::Decision& d)
{
    QByteArray text = QByteArray::number(int(d.messageClass)) + '/' +
                      QByteArray::number(int(d.reason)) + (d.remove ? "/deleted" : "/kept");
    for (const auto& reply : d.replies)
        text += "/reply" + QByteArray::number(int(reply.kind));
    return text;
}

// The senders and subjects of the pending requests (their dates are the messages').
QList<QByteArray> requestsOf(const Setup& s)
{
    return s.lines("requests.dat");
}

// Log lines without their time stamps.
QList<QByteArray> logOf(const Setup& s)
{
    QList<QByteArray> texts;
    for (const QByteArray& line : s.lines("log.dat"))
        texts.append(line.mid(line.indexOf("Message")));
    return texts;
}

// One mailbox of kept mail: a friend by address, a friend by domain, a stranger with the
// override password, an unknown sender (kept by the accept technique), the program's own
// stealth copy and a message without a sender.
struct KeptMail
{
    QByteArray friendSender;
    QByteArray domain;
    QByteArray unknownDomain;
    QByteArray unknownSender;
    QList<QByteArray> messages;

    KeptMail()
    {
        friendSender = "Ann <" + TestServers::uniqueAddress("friends.test") + ">";
        domain = TestServers::uniqueAddress("family.test").split('@').last();
        unknownDomain = TestServers::uniqueAddress("unknown.test").split('@').last();
        unknownSender = "dave@" + unknownDomain;
        messages = {
            message(friendSender, "from a friend", "hello"),
            message("bob@" + domain, "from the family", "hi"),
            message(TestServers::uniqueAddress("strangers.test"), "with the password",
                    "the word is " + kPassword),
            message(unknownSender, "from somebody unknown", "ref " + kCodeInMessage),
            message(TestServers::uniqueAddress("stranger.test"), "own copy", "copied",
                    "X-Quorvex-Magic: " + kMagic + "\r\n"),
            message({}, "without a sender", "who?"),
        };
    }

    void fill(Setup& s) const
    {
        s.appendLine("goodaddr.dat", friendSender.mid(5, friendSender.size() - 6));
        s.appendLine("gooddom.dat", domain);
        s.appendLine("passwords.dat", kPassword);
    }
};

} // namespace

class KnownCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void unchangedMailboxFetchesNothing();
    void sameDecisionAsFullCheck_data();
    void sameDecisionAsFullCheck();
    void strangerAmongKeptMailIsChallenged();
    void goneMessagesAreForgotten();
    void lostMemoryMeansOneFullCheck();
    void serverWithoutUniqueIds();
};

void KnownCheckTest::unchangedMailboxFetchesNothing()
{
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    const KeptMail mail;
    for (const QByteArray& bytes : mail.messages)
        servers.putMessage(box, bytes);
    Setup s;
    s.configure(servers.popPlain(), box.user, box.password, 4);
    mail.fill(s);
    s.open();

    const MailCheck::Report first = s.run();
    QVERIFY2(first.ok(), qPrintable(first.reason));
    QVERIFY(first.uniqueIds);
    QCOMPARE(first.handled, 6);
    QCOMPARE(first.known, 0);
    QVERIFY(first.bytesRetrieved > 0);
    QCOMPARE(s.lines("known.dat").size(), 7); // the heading and one line a message

    for (int round = 0; round < 2; ++round) {
        const MailCheck::Report later = s.run();
        QVERIFY2(later.ok(), qPrintable(later.reason));
        QCOMPARE(later.messages, 6);
        QCOMPARE(later.handled, 0);
        QCOMPARE(later.known, 6);
        QCOMPARE(later.rechecked, 0);
        // No message body came in: nothing was retrieved at all.
        QCOMPARE(later.bytesRetrieved, 0);
        QVERIFY(s.decided.isEmpty());
    }
    QCOMPARE(servers.messageCount(box), 6);
    QCOMPARE(s.ws->scheduler().LastCheckText(), QStringLiteral("0 new, 6 known"));

    // A full check decides every message again, and keeps remembering.
    const MailCheck::Report full = s.run(Scope::Everything);
    QVERIFY2(full.ok(), qPrintable(full.reason));
    QCOMPARE(full.handled, 6);
    QCOMPARE(full.rechecked, 6);
    QCOMPARE(full.known, 0);
    QCOMPARE(s.ws->scheduler().LastCheckText(), QStringLiteral("0 new, 0 known, 6 decided again"));
    QCOMPARE(s.run().known, 6);
}

void KnownCheckTest::sameDecisionAsFullCheck_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("technique"); // before the change
    QTest::addColumn<int>("decidedAgain");

    QTest::newRow("nothing changed") << "none" << 4 << 0;
    // The refusal reply issues a return code: the two messages decided past the code tests
    // (password, accept technique) are decided again as well.
    QTest::newRow("address moved to the refuse list") << "refuse address" << 4 << 3;
    QTest::newRow("domain added to the refuse list") << "refuse domain" << 4 << 1;
    QTest::newRow("domain added to the accept list") << "accept domain" << 4 << 1;
    QTest::newRow("accepted address removed") << "forget address" << 4 << 1;
    QTest::newRow("password removed") << "remove password" << 3 << 1;
    QTest::newRow("override switched off") << "override off" << 3 << 1;
    QTest::newRow("technique changed") << "challenge" << 4 << 1;
    QTest::newRow("pending request for the sender added") << "pending" << 4 << 3;
    QTest::newRow("pending request for somebody else added") << "pending other" << 4 << 0;
    QTest::newRow("code issued") << "code" << 4 << 2;
    QTest::newRow("magic number changed") << "magic" << 4 << 6;
}

void KnownCheckTest::sameDecisionAsFullCheck()
{
    QFETCH(QString, change);
    QFETCH(int, technique);
    QFETCH(int, decidedAgain);

    // Two equal mailboxes, each with a data root of its own; both get a first check.
    auto& servers = TestServers::instance();
    const KeptMail mail;
    const auto remembered = servers.newMailbox();
    const auto full = servers.newMailbox();
    Setup r; // remembers
    Setup f; // checks in full
    for (auto [s, box] : {std::pair{&r, remembered}, std::pair{&f, full}}) {
        for (const QByteArray& bytes : mail.messages)
            servers.putMessage(box, bytes);
        s->configure(servers.popPlain(), box.user, box.password, technique);
        mail.fill(*s);
        s->open();
        const MailCheck::Report first = s->run();
        QVERIFY2(first.ok(), qPrintable(first.reason));
    }
    QCOMPARE(subjects(servers.messages(remembered)), subjects(servers.messages(full)));

    // The same change on both, as the person (or a request click) would make it.
    for (Setup* s : {&r, &f}) {
        const QByteArray friendAddress = mail.friendSender.mid(5, mail.friendSender.size() - 6);
        if (change == "refuse address") {
            s->root.write("goodaddr.dat", {});
            s->appendLine("badaddr.dat", friendAddress);
        } else if (change == "refuse domain") {
            s->appendLine("baddom.dat", mail.unknownDomain);
        } else if (change == "accept domain") {
            s->appendLine("gooddom.dat", mail.unknownDomain);
        } else if (change == "forget address") {
            s->root.write("goodaddr.dat", {});
        } else if (change == "remove password") {
            s->root.write("passwords.dat", {});
        } else if (change == "override off") {
            s->setSetting("Passwords", "Disable Override", "1");
        } else if (change == "challenge") {
            s->setSetting("Technique", "Technique", "1");
        } else if (change == "pending") {
            s->appendLine("requests.dat", mail.friendSender + "\r\nearlier\r\nyesterday");
        } else if (change == "pending other") {
            s->appendLine("requests.dat", "somebody@else.test\r\nearlier\r\nyesterday");
        } else if (change == "code") {
            s->appendLine("reqcodes.dat", kCodeInMessage);
        } else if (change == "magic") {
            s->setSetting("MagicNumber", "MagicNumber", "MNBVCXZLKJHGFDSAPOIUYTREW");
        }
        // A fresh start of the program reads what changed.
        s->check.reset();
        s->open();
    }
    const QList<QByteArray> numbered = subjects(servers.messages(remembered));

    const MailCheck::Report byMemory = r.run();
    QVERIFY2(byMemory.ok(), qPrintable(byMemory.reason));
    const MailCheck::Report byFull = f.run(Scope::Everything);
    QVERIFY2(byFull.ok(), qPrintable(byFull.reason));

    QCOMPARE(byMemory.rechecked, decidedAgain);
    QCOMPARE(byMemory.handled, decidedAgain);
    QCOMPARE(byMemory.known, numbered.size() - decidedAgain);
    QCOMPARE(byFull.handled, numbered.size());

    // Message by message: what the remembering check decided again, the full check decided
    // alike; what it left unfetched, the full check kept without a word.
    QHash<QByteArray, QByteArray> fullOutcome;
    for (const auto& d : f.decided)
        fullOutcome.insert(numbered.at(d.messageNumber - 1), outcomeOf(d));
    QSet<QByteArray> fetched;
    for (const auto& d : r.decided) {
        const QByteArray subject = numbered.at(d.messageNumber - 1);
        fetched.insert(subject);
        QCOMPARE(outcomeOf(d), fullOutcome.value(subject));
    }
    for (const auto& d : f.decided) {
        if (!fetched.contains(numbered.at(d.messageNumber - 1)))
            QVERIFY2(d.settledKeep(), numbered.at(d.messageNumber - 1).constData());
    }
    QCOMPARE(subjects(servers.messages(remembered)), subjects(servers.messages(full)));
    QCOMPARE(requestsOf(r), requestsOf(f));
    QCOMPARE(logOf(r), logOf(f));

    // Codes this check issued or retired undo what was decided past the code tests before
    // them; once such messages are decided again, every message that stayed is known.
    const MailCheck::Report after = r.run();
    QVERIFY2(after.ok(), qPrintable(after.reason));
    QCOMPARE(after.known + after.handled, servers.messageCount(remembered));
    const MailCheck::Report settled = r.run();
    QCOMPARE(settled.handled, 0);
    QCOMPARE(settled.known, servers.messageCount(remembered));
}

void KnownCheckTest::strangerAmongKeptMailIsChallenged()
{
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    Setup s;
    s.configure(servers.popPlain(), box.user, box.password, 1);
    const QByteArray friendAddress = TestServers::uniqueAddress("friends.test");
    s.appendLine("goodaddr.dat", friendAddress);
    for (int i = 0; i < 5; ++i)
        servers.putMessage(box, message(friendAddress, "kept " + QByteArray::number(i), "hi"));
    s.open();
    QCOMPARE(s.run().handled, 5);

    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    servers.putMessage(box, message(stranger, "new here", "hello?"));
    const MailCheck::Report next = s.run();
    QVERIFY2(next.ok(), qPrintable(next.reason));
    QCOMPARE(next.known, 5);
    QCOMPARE(next.handled, 1);
    QCOMPARE(s.decided.size(), 1);
    QCOMPARE(s.decided.first().messageNumber, 6);
    QCOMPARE(s.decided.first().messageClass, MessageHandler::MessageClass::Undecided);
    QCOMPARE(servers.sentTo(stranger).size(), 1);
    QCOMPARE(servers.messageCount(box), 5);
    QCOMPARE(MailCheck::countsText(next), QStringLiteral("1 new, 5 known"));
    // The challenge issued codes, which only decisions past the code tests read: the kept
    // mail from the friend is still known.
    QCOMPARE(s.run().known, 5);
}

void KnownCheckTest::goneMessagesAreForgotten()
{
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    Setup s;
    s.configure(servers.popPlain(), box.user, box.password, 4);
    for (int i = 0; i < 40; ++i)
        servers.putMessage(box, message(TestServers::uniqueAddress("x.test"),
                                        "message " + QByteArray::number(i), "text"));
    s.open();
    QCOMPARE(s.run().handled, 40);
    QCOMPARE(s.lines("known.dat").size(), 41);

    // The person's mail reader takes all but two off the server.
    const QStringList files = QDir(box.maildir + "/cur").entryList(QDir::Files, QDir::Name) +
                              QDir(box.maildir + "/new").entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 40);
    for (const QString& name : QDir(box.maildir + "/cur").entryList(QDir::Files).mid(2))
        QVERIFY(QFile::remove(box.maildir + "/cur/" + name));
    const MailCheck::Report later = s.run();
    QVERIFY2(later.ok(), qPrintable(later.reason));
    QCOMPARE(later.known, 2);
    // The memory is no larger than the mailbox.
    QCOMPARE(s.lines("known.dat").size(), 3);
}

void KnownCheckTest::lostMemoryMeansOneFullCheck()
{
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    Setup s;
    s.configure(servers.popPlain(), box.user, box.password, 4);
    for (int i = 0; i < 3; ++i)
        servers.putMessage(box, message(TestServers::uniqueAddress("x.test"),
                                        "message " + QByteArray::number(i), "text"));
    s.open();
    QCOMPARE(s.run().handled, 3);
    for (const QByteArray& damage :
         {QByteArray(), QByteArray("not the heading\r\n"), QByteArray("\0\0\0", 3)}) {
        s.root.write("known.dat", damage);
        const MailCheck::Report report = s.run();
        QVERIFY2(report.ok(), qPrintable(report.reason));
        QCOMPARE(report.handled, 3);
        QCOMPARE(report.known, 0);
        QCOMPARE(s.run().known, 3);
    }
    // Unwritable: the check goes on, fetching every message, and the log says why once.
    QVERIFY(QFile::remove(s.root.file("known.dat")));
    QVERIFY(QDir().mkdir(s.root.file("known.dat")));
    const MailCheck::Report report = s.run();
    QVERIFY2(report.ok(), qPrintable(report.reason));
    QCOMPARE(report.handled, 3);
    QCOMPARE(s.root.read("log.dat").count("could not be remembered"), 1);
    QCOMPARE(servers.messageCount(box), 3);
}

void KnownCheckTest::serverWithoutUniqueIds()
{
    // A server without UIDL (it is optional): every check fetches and decides every message,
    // as checks always did.
    FaultServer* pop = FaultServer::pop(this);
    const QByteArray friendAddress = "friend@friends.test";
    const QByteArray mailBytes = message(friendAddress, "hello", "hi");
    pop->on("CAPA", "+OK\r\nUSER\r\n.\r\n");
    pop->on("STAT", "+OK 2 200\r\n");
    pop->on("RETR", "+OK\r\n" + mailBytes + ".\r\n");
    pop->on("QUIT", "+OK bye\r\n", FaultServer::After::Close);
    // The sink takes the logins of the Dovecot users.
    const auto box = TestServers::instance().newMailbox();
    Setup s;
    s.configure(pop->address(), box.user, box.password, 1);
    s.appendLine("goodaddr.dat", friendAddress);
    s.open();
    for (int round = 0; round < 2; ++round) {
        const MailCheck::Report report = s.run();
        QVERIFY2(report.ok(), qPrintable(report.reason));
        QVERIFY(!report.uniqueIds);
        QCOMPARE(report.handled, 2);
        QCOMPARE(report.known, 0);
    }
    QCOMPARE(pop->received().count("RETR 1"), 2);
    QCOMPARE(pop->received().count("RETR 2"), 2);
    QVERIFY(!QFile::exists(s.root.file("known.dat")));
}

QTEST_GUILESS_MAIN(KnownCheckTest)
#include "tst_knowncheck.moc"
