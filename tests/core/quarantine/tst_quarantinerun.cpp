// Mail checks against the local Dovecot and SMTP sink that end in the quarantine: what a run
// deletes is held byte for byte, a copy that cannot be written keeps the message on the
// server, and a delivered copy is kept by the next check.
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/auth/MailLogin.h"
#include "core/filter/MessageHeader.h"
#include "core/quarantine/Quarantine.h"
#include "core/quarantine/QuarantineDelivery.h"
#include "core/session/MailCheck.h"
#include "core/session/RunSetup.h"
#include "core/session/Workspace.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// The user's own return address, written to settings; the third test sends its delivery here.
const QByteArray kMe = "me@quorvex.test";
// Written as the MagicNumber setting; the third test expects it in the header line added to a
// delivered copy, and reads it back from there.
const QByteArray kMagic = "LKJHGFDSAPOIUYTREWQMNBVCX";

// Per-test fixture: a fresh mailbox on the shared test servers and a temporary data root holding
// settings and list files. The constructor only writes files; open() builds the workspace and the
// check, and run() needs both.
struct Setup
{
    TestServers& servers = TestServers::instance();
    // Initialised from servers, so servers must stay declared above it.
    TestServers::Mailbox box = servers.newMailbox();
    TempDataRoot root;
    // Null until open() is called.
    std::unique_ptr<Workspace> ws;
    ScriptedPerson person;
    std::unique_ptr<MailCheck> check;

    // Writes the server addresses, the login with a saved password, the return address and the
    // magic value, and aborts the test process if the settings cannot be synced.
    Setup()
    {
        SettingsStore store(root.settingsFile());
        store.WriteString("Servers", "POP3 Server", servers.popPlain());
        store.WriteString("Servers", "SMTP Server", servers.smtpPlain());
        store.WriteString("Servers", "User Name", QString::fromUtf8(box.user));
        store.WriteString("Servers", "MailPassword", QString::fromUtf8(box.password));
        store.WriteBool("Servers", "Save Password", true);
        store.WriteString("Servers", "Return Address", QString::fromUtf8(kMe));
        store.WriteString("MagicNumber", "MagicNumber", QString::fromLatin1(kMagic));
        if (!store.sync().ok())
            qFatal("cannot write settings");
        root.write("badaddr.dat", "spam@junk.example\r\n");
        root.write("goodaddr.dat", "friend@example.org\r\n");
        root.write("retcodes.dat", "JVCFHSAYGTNRQUOE\r\n");
    }

    void open()
    {
        ws = std::make_unique<Workspace>(std::make_unique<SettingsStore>(root.settingsFile()));
        // Set before loadAll, so the lists and the quarantine are read from this root.
        ws->setDataRoot(root.path());
        if (!ws->loadAll().ok())
            qFatal("cannot load the workspace");
        // The scripted person records whatever the check tells the user.
        check = std::make_unique<MailCheck>(RunSetup::parts(*ws), ws->scheduler(), person);
    }

    // Blocks on the coroutine until the check ends, then returns its report.
    MailCheck::Report run() { return QCoro::waitFor(check->ProcessMail()); }
};

QByteArray message(const QByteArray& from, const QByteArray& subject, const QByteArray& body)
{
    // A fixed Date line keeps the messages identical between runs; every line ends in CRLF,
    // including the last one after the body.
    return "From: " + from + "\r\nTo: " + kMe + "\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n\r\n" + body + "\r\n";
}

} // namespace

class QuarantineRunTest : public QObject
{
    Q_OBJECT

private slots:
    void everyDeletedMessageIsHeld();
    void copyThatCannotBeWrittenKeepsTheMessage();
    void deliveredCopyIsKeptByTheNextCheck();
};

// Four messages: a refused sender, an accepted friend, an unknown stranger, and a bounce quoting a
// stored return code. All except the friend's are deleted from the server and must be held exactly
// as received.
void QuarantineRunTest::everyDeletedMessageIsHeld()
{
    Setup s;
    const QList<QByteArray> mail{
        message("Spammer <spam@junk.example>", "buy now", "Cheap.\r\n.leading dot"),
        message("friend@example.org", "hello", "Stays."),
        message("Stranger <new@elsewhere.example>", "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=", "Hi."),
        message("MAILER-DAEMON@example.net", "Undeliverable",
                "> Quorvex Request Code: JVCFHSAYGTNRQUOE"),
    };
    for (const QByteArray& m : mail)
        s.servers.putMessage(s.box, m);
    s.open();
    const MailCheck::Report report = s.run();
    QVERIFY2(report.ok(), qPrintable(report.reason));
    QCOMPARE(report.deleted, 3);
    QCOMPARE(s.servers.messages(s.box).size(), 1);

    // The window's own quarantine saw them arrive.
    Quarantine& q = s.ws->quarantine();
    QCOMPARE(q.count(), 3);
    QCOMPARE(q.countedSinceStart(), 3);
    // entries() is expected in the order the run held them, which is mail 0, 2 and 3.
    const QList<int> deleted{0, 2, 3};
    for (int i = 0; i < 3; ++i) {
        const Quarantine::Entry& e = q.entries().at(i);
        QCOMPARE(q.read(e.id).value(), mail[deleted[i]]);
        QCOMPARE(e.size, qint64(mail[deleted[i]].size()));
    }
    QCOMPARE(q.entries().at(0).sender, QByteArray("Spammer <spam@junk.example>"));
    QCOMPARE(q.entries().at(0).decision, QByteArray("Refused"));
    // The subject is stored raw, still encoded; decoding happens only in the model.
    QCOMPARE(q.entries().at(1).subject, QByteArray("=?UTF-8?Q?Gr=C3=BC=C3=9Fe?="));
    // The bounce is held under the ReturnedMail decision, not Refused.
    QCOMPARE(q.entries().at(2).decision, QByteArray("ReturnedMail"));
    for (const auto& e : q.entries())
        QVERIFY(!e.reason.isEmpty());

    // On disk too, for the next start and for quorvexctl.
    Quarantine again;
    QVERIFY(again.open(s.root.path()).ok());
    QCOMPARE(again.count(), 3);
}

// With the copies' folder replaced by a plain file, writing a copy fails, so the run must end as
// RecordFailed, delete nothing, hold nothing, and tell the user exactly once.
void QuarantineRunTest::copyThatCannotBeWrittenKeepsTheMessage()
{
    Setup s;
    s.servers.putMessage(s.box, message("spam@junk.example", "first", "x"));
    s.servers.putMessage(s.box, message("spam@junk.example", "second", "y"));
    s.open();
    // The copies' folder is gone and a file stands in its place.
    const QString tmp = s.root.path() + "/quarantine/new";
    QVERIFY(QDir(tmp).removeRecursively());
    // An empty file at the folder's path stops a directory being created there.
    QFile blocker(tmp);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const MailCheck::Report report = s.run();
    QCOMPARE(report.outcome, MailCheck::Outcome::RecordFailed);
    QCOMPARE(report.deleted, 0);
    QCOMPARE(s.servers.messages(s.box).size(), 2);
    QCOMPARE(s.ws->quarantine().count(), 0);
    QCOMPARE(s.person.told.size(), 1);
    QVERIFY2(s.person.told.first().text.contains(QStringLiteral("left on the server")),
             qPrintable(s.person.told.first().text));
}

// The first run deletes and holds the bank message. Delivering it removes it from the quarantine
// and accepts the sender. When the delivered copy later lands back in the mailbox, the next check
// must leave it there.
void QuarantineRunTest::deliveredCopyIsKeptByTheNextCheck()
{
    Setup s;
    const QByteArray original = message("Bank <service@bank.example>", "Statement", "Yours.");
    s.servers.putMessage(s.box, original);
    s.open();
    QVERIFY(s.run().ok());
    QCOMPARE(s.servers.messages(s.box).size(), 0);
    QCOMPARE(s.ws->quarantine().count(), 1);

    // Deliver and Accept Sender, through the SMTP sink to the user's own address.
    QuarantineDelivery delivery(s.ws->quarantine(), s.ws->addressAccept(),
                                s.root.file("goodaddr.dat"), s.person);
    const QByteArray id = s.ws->quarantine().entries().first().id;
    MailLogin login = MailLogin::of(*s.ws, s.person);
    const auto outcome = QCoro::waitFor(
        delivery.Deliver({s.servers.smtpPlain(), s.box.user, kMe, kMagic}, login, {id}, true));
    QCOMPARE(outcome.delivered, QList<QByteArray>{id});
    QCOMPARE(s.ws->quarantine().count(), 0);
    // The accept list gets the bare address, without the display name.
    QVERIFY(s.ws->addressAccept().entries().contains("service@bank.example"));
    // Other tests write to the same own address at the same time: look for this delivery.
    const QByteArray expected = "X-Quorvex-Magic: " + kMagic + "\r\n" + original;
    QList<TestServers::SentMessage> sent;
    for (const auto& message : s.servers.sentTo(kMe))
        if (message.bytes == expected)
            sent << message;
    QCOMPARE(sent.size(), 1);

    // The mail system puts it into the mailbox; the next check leaves it there.
    s.servers.putMessage(s.box, sent.first().bytes);
    const MailCheck::Report next = s.run();
    QVERIFY2(next.ok(), qPrintable(next.reason));
    QCOMPARE(next.deleted, 0);
    QCOMPARE(s.servers.messages(s.box).size(), 1);
    // The kept message carries the magic value from the settings.
    QCOMPARE(MessageHeader(s.servers.messages(s.box).first()).magic(), kMagic);
    QCOMPARE(s.ws->quarantine().count(), 0);
}

QTEST_GUILESS_MAIN(QuarantineRunTest)
#include "tst_quarantinerun.moc"
