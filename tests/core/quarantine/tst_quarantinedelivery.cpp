/*
 * Tests QuarantineDelivery, which sends held copies to the user's own address over SMTP with the
 * magic header added. Delivered copies are removed from the quarantine, and on request their
 * senders are added to the accept list saved in goodaddr.dat. Fixture wires a test mailbox, a
 * quarantine, an accept list, a scripted person and a login from settings. Each test then checks
 * what the SMTP server received, what was told to the person, and what stayed in the quarantine.
 * Problems such as missing settings, an unreachable server or a refused recipient must leave the
 * copies and the list untouched.
 */
#include "ClosedPort.h"
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "TestServers.h"
#include "core/auth/MailLogin.h"
#include "core/config/ServerSettings.h"
#include "core/config/SettingsStore.h"
#include "core/filter/MessageHeader.h"
#include "core/lists/SenderList.h"
#include "core/quarantine/Quarantine.h"
#include "core/quarantine/QuarantineDelivery.h"

#include <QCoroTask>
#include <QTest>

namespace {

const QByteArray kMagic = "QWERTYUIOPASDFGHJKLZXCVBN";

// Members are built in declaration order, so store comes before settings and settings before
// login. Quarantine, acceptList and person exist before delivery takes references to them.
struct Fixture
{
    TestServers& servers = TestServers::instance();
    TestServers::Mailbox mailbox = servers.newMailbox();
    TempDataRoot root;
    Quarantine quarantine;
    SenderList acceptList;
    ScriptedPerson person;
    // The login takes the mailbox's password from the settings, as the workspace's does.
    SettingsStore store{root.settingsFile()};
    ServerSettings settings{store};
    MailLogin login{settings, person};
    QuarantineDelivery delivery{quarantine, acceptList, root.file("goodaddr.dat"), person};
    QByteArray address = TestServers::uniqueAddress();

    Fixture()
    {
        if (!quarantine.open(root.path()).ok())
            qFatal("cannot open the quarantine");
        settings.setUserName(QString::fromUtf8(mailbox.user));
        settings.setPassword(QString::fromUtf8(mailbox.password));
    }

    QuarantineDelivery::Account account() const
    {
        // The return address has a display-name form; the test expects the SMTP envelope to carry
        // only the bare address.
        return {servers.smtpPlain(), mailbox.user, "Me Myself <" + address + ">", kMagic, 10000};
    }

    QByteArray hold(const QByteArray& message, const QByteArray& sender)
    {
        // The facts have a null time and an empty date, since delivery only needs the sender.
        return quarantine.hold(message, {"Refused", "Unknown Sender", sender, "s", "", QDateTime()})
            .value();
    }

    QuarantineDelivery::Outcome deliver(const QList<QByteArray>& ids, bool accept,
                                        QuarantineDelivery::Account a)
    {
        // Runs the coroutine to completion so each test can check results synchronously.
        return QCoro::waitFor(delivery.Deliver(std::move(a), login, ids, accept));
    }
};

QByteArray crlf(QByteArray text)
{
    // First collapse CRLF to LF so existing CRLFs are not doubled, then expand every LF.
    // "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n".
    text.replace("\r\n", "\n").replace('\n', "\r\n");
    return text;
}

} // namespace

class QuarantineDeliveryTest : public QObject
{
    Q_OBJECT

private slots:
    void withMagic_data();
    void withMagic();
    void deliversOriginalWithMagic_data();
    void deliversOriginalWithMagic();
    void deliverAndAcceptGrowsTheList();
    void deliveredMessageIsKeptByTheFilter();
    void nothingSentWithoutReturnAddressOrMagic_data();
    void nothingSentWithoutReturnAddressOrMagic();
    void unreachableServerKeepsEverything();
    void refusedRecipientKeepsTheCopies();
};

// The header is put on the first line and ends with the message's own line break: CRLF, bare LF,
// or CRLF when the message has no break at all. A forged header further down is kept as it is.
void QuarantineDeliveryTest::withMagic_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("crlf") << QByteArray("From: a@b\r\n\r\nx\r\n")
                          << QByteArray("X-Quorvex-Magic: M\r\nFrom: a@b\r\n\r\nx\r\n");
    QTest::newRow("bare lf") << QByteArray("From: a@b\n\nx\n")
                             << QByteArray("X-Quorvex-Magic: M\nFrom: a@b\n\nx\n");
    QTest::newRow("forged magic further down")
        << QByteArray("From: a@b\r\nX-Quorvex-Magic: FORGED\r\n\r\n")
        << QByteArray("X-Quorvex-Magic: M\r\nFrom: a@b\r\nX-Quorvex-Magic: FORGED\r\n\r\n");
    QTest::newRow("one line") << QByteArray("no break")
                              << QByteArray("X-Quorvex-Magic: M\r\nno break");
}

void QuarantineDeliveryTest::withMagic()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, expected);
    const QByteArray result = QuarantineDelivery::withMagic(message, "M");
    QCOMPARE(result, expected);
    // The filter reads our header, whatever the message carried.
    QCOMPARE(MessageHeader(result).magic(), QByteArray("M"));
}

void QuarantineDeliveryTest::deliversOriginalWithMagic_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("plain") << QByteArray("From: Bank <service@bank.example>\r\nTo: me\r\n"
                                         "Subject: Statement\r\n\r\nYour statement.\r\n");
    QTest::newRow("dot lines") << QByteArray(
        "From: a@example.org\r\nSubject: dots\r\n\r\n.\r\n..two\r\n.three\r\nend\r\n");
    QTest::newRow("8-bit and encoded")
        << QByteArray("From: =?UTF-8?Q?J=C3=BCrgen?= <j@example.de>\r\nSubject: Gr\xc3\xbc\xc3\x9f"
                      "e\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSch\xc3\xb6n.\r\n");
    QTest::newRow("bare lf") << QByteArray("From: lf@example.org\nSubject: unix\n\nline\n");
    QTest::newRow("no final break") << QByteArray("From: x@example.org\r\n\r\nlast line");
}

// A second held copy checks that delivery touches only the listed ids.
void QuarantineDeliveryTest::deliversOriginalWithMagic()
{
    QFETCH(QByteArray, message);
    Fixture f;
    const QByteArray id = f.hold(message, "x@example.org");
    const QByteArray other = f.hold("From: y@example.org\r\n\r\nstays\r\n", "y@example.org");
    const auto outcome = f.deliver({id}, false, f.account());
    QCOMPARE(outcome.delivered, QList<QByteArray>{id});
    QVERIFY(outcome.problems.isEmpty());
    QVERIFY(f.person.told.isEmpty());

    const auto sent = f.servers.sentTo(f.address);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().mailFrom, f.address);
    QCOMPARE(sent.first().rcptTos, QList<QByteArray>{f.address});
    QCOMPARE(sent.first().login, f.mailbox.user);
    // The expectation is the magic header plus the original message, all in CRLF, because SMTP
    // transfer normalizes line breaks.
    QByteArray expected = crlf("X-Quorvex-Magic: " + kMagic + "\r\n" + message);
    if (!expected.endsWith("\r\n"))
        expected += "\r\n"; // SMTP can only carry whole lines
    QCOMPARE(sent.first().bytes, expected);

    // The delivered copy left the quarantine; the other stays.
    QVERIFY(!f.quarantine.find(id));
    QVERIFY(f.quarantine.find(other));
    // Without accept, no sender is added to the list.
    QCOMPARE(f.acceptList.count(), 0);
}

void QuarantineDeliveryTest::deliverAndAcceptGrowsTheList()
{
    Fixture f;
    f.acceptList.append("known@example.org");
    const QList<QByteArray> ids{
        f.hold("From: Ann <ann@example.org>\r\n\r\n1\r\n", "Ann <ann@example.org>"),
        f.hold("From: Ann Again <ann@example.org>\r\n\r\n2\r\n", "Ann Again <ann@example.org>"),
        f.hold("From: known@example.org\r\n\r\n3\r\n", "known@example.org"),
        f.hold("From: bob@example.net\r\n\r\n4\r\n", "bob@example.net"),
    };
    const auto outcome = f.deliver(ids, true, f.account());
    QCOMPARE(outcome.delivered, ids);
    QCOMPARE(outcome.accepted, (QList<QByteArray>{"ann@example.org", "bob@example.net"}));
    QCOMPARE(f.acceptList.entries(),
             (QList<QByteArray>{"known@example.org", "ann@example.org", "bob@example.net"}));
    // Written before the click ends.
    QCOMPARE(f.root.read("goodaddr.dat"),
             QByteArray("known@example.org\r\nann@example.org\r\nbob@example.net\r\n"));
    // All four copies are sent and all leave the quarantine.
    QCOMPARE(f.servers.sentTo(f.address).size(), 4);
    QCOMPARE(f.quarantine.count(), 0);
}

// The delivered bytes are placed in the mailbox to show that the magic header added at the top
// wins over the forged one already in the message. The sender is still read from the original
// From.
void QuarantineDeliveryTest::deliveredMessageIsKeptByTheFilter()
{
    // What arrives in the mailbox carries the installation's magic number first, so the
    // filter's first test keeps it whatever the sender.
    Fixture f;
    const QByteArray message = "From: spam@junk.example\r\nX-Quorvex-Magic: WRONG\r\n\r\nhi\r\n";
    const QByteArray id = f.hold(message, "spam@junk.example");
    QCOMPARE(f.deliver({id}, false, f.account()).delivered.size(), 1);
    const QByteArray arrived = f.servers.sentTo(f.address).first().bytes;
    f.servers.putMessage(f.mailbox, arrived);
    const QList<QByteArray> inMailbox = f.servers.messages(f.mailbox);
    QCOMPARE(inMailbox.size(), 1);
    QCOMPARE(MessageHeader(inMailbox.first()).magic(), kMagic);
    QCOMPARE(MessageHeader(inMailbox.first()).senderText().value(),
             QByteArray("spam@junk.example"));
}

// Each row makes the account unusable: an empty return address, the "<Please Enter>" placeholder,
// or an empty magic number. The person must be told which setting is missing.
void QuarantineDeliveryTest::nothingSentWithoutReturnAddressOrMagic_data()
{
    QTest::addColumn<QByteArray>("returnAddress");
    QTest::addColumn<QByteArray>("magic");
    QTest::addColumn<QString>("told");
    QTest::newRow("no return address") << QByteArray() << kMagic << "Return Address";
    QTest::newRow("placeholder return address")
        << QByteArray("<Please Enter>") << kMagic << "Return Address";
    QTest::newRow("no magic number")
        << QByteArray("me@example.org") << QByteArray() << "magic number";
}

void QuarantineDeliveryTest::nothingSentWithoutReturnAddressOrMagic()
{
    QFETCH(QByteArray, returnAddress);
    QFETCH(QByteArray, magic);
    QFETCH(QString, told);
    Fixture f;
    const QByteArray id = f.hold("From: a@example.org\r\n\r\nx\r\n", "a@example.org");
    auto account = f.account();
    account.returnAddress = returnAddress;
    account.magicNumber = magic;
    // Accept is on, so the unchanged accept list also shows that no sender was added before the
    // check failed.
    const auto outcome = f.deliver({id}, true, account);
    QVERIFY(outcome.delivered.isEmpty());
    QCOMPARE(f.person.told.size(), 1);
    QVERIFY2(f.person.told.first().text.contains(told), qPrintable(f.person.told.first().text));
    QVERIFY(f.quarantine.find(id));
    QCOMPARE(f.acceptList.count(), 0);
    QVERIFY(f.servers.sentTo(f.address).isEmpty());
}

// Connection failure is reported once with the standard SMTP message. The scripted person records
// one restore, and the accept list file stays empty.
void QuarantineDeliveryTest::unreachableServerKeepsEverything()
{
    Fixture f;
    // A port held for the test where nothing listens.
    const ClosedPort closed;
    QVERIFY(closed.isValid());
    const QByteArray id = f.hold("From: a@example.org\r\n\r\nx\r\n", "a@example.org");
    auto account = f.account();
    account.smtpServer = closed.address();
    const auto outcome = f.deliver({id}, true, account);
    QVERIFY(outcome.delivered.isEmpty());
    QCOMPARE(f.person.told.size(), 1);
    QVERIFY(f.person.told.first().text.startsWith(
        QStringLiteral("Connection to SMTP server could not be established.")));
    QCOMPARE(f.person.restores, 1);
    QVERIFY(f.quarantine.find(id));
    QCOMPARE(f.acceptList.count(), 0);
    QCOMPARE(f.root.read("goodaddr.dat"), QByteArray());
}

void QuarantineDeliveryTest::refusedRecipientKeepsTheCopies()
{
    Fixture f;
    // The test servers refuse this recipient, so each copy gets its own problem but the person
    // gets one summary.
    f.address = TestServers::uniqueAddress().prepend("refused-");
    const QList<QByteArray> ids{f.hold("From: a@example.org\r\n\r\n1\r\n", "a@example.org"),
                                f.hold("From: b@example.org\r\n\r\n2\r\n", "b@example.org")};
    const auto outcome = f.deliver(ids, true, f.account());
    QVERIFY(outcome.delivered.isEmpty());
    QCOMPARE(outcome.problems.size(), 2);
    QCOMPARE(f.person.told.size(), 1);
    QVERIFY2(f.person.told.first().text.startsWith(
                 QStringLiteral("0 of 2 held messages were delivered.")),
             qPrintable(f.person.told.first().text));
    QCOMPARE(f.quarantine.count(), 2);
    QCOMPARE(f.acceptList.count(), 0);
}

QTEST_GUILESS_MAIN(QuarantineDeliveryTest)
#include "tst_quarantinedelivery.moc"
