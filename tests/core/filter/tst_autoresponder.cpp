// Automatic replies as they arrive at the real SMTP server of the test scripts, and the report
// when that server cannot be reached.
#include "core/filter/AutoResponder.h"

#include "core/config/ServerSettings.h"
#include "core/config/SettingsStore.h"
#include "core/filter/CodeGenerator.h"
#include "core/filter/MessageHeader.h"
#include "core/transfer/SmtpClient.h"

#include "ClosedPort.h"
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "TestServers.h"

#include <QCoroTask>
#include <QDir>
#include <QTest>

namespace {

// Keeps only the messages that the test SMTP server received for one envelope address and whose
// X-Quorvex field equals the given code. Each test draws a fresh code, so mail that other tests
// sent to the same address is left out. The +2 keeps the CRLF that ends the last header field.
QList<TestServers::SentMessage> receivedWith(const QByteArray& envelope, const QByteArray& code)
{
    QList<TestServers::SentMessage> found;
    for (const auto& sent : TestServers::instance().sentTo(envelope)) {
        const MessageHeader header(sent.bytes.left(sent.bytes.indexOf("\r\n\r\n") + 2));
        if (header.field("X-Quorvex") == code)
            found << sent;
    }
    return found;
}

// Each later member takes earlier ones as constructor arguments, so the declaration order is also
// the required construction order.
struct Fixture
{
    TempDataRoot root;
    SettingsStore store{root.settingsFile()};
    ServerSettings servers{store};
    SmtpClient smtp;
    ScriptedPerson person;
    MailLogin login{servers, person};
    AutoResponder responder{smtp, servers, login, person};

    // Points the settings at a fresh mailbox on the plain test SMTP server. The return address
    // carries a display name, which the tests expect to keep in From but strip from MAIL FROM.
    Fixture()
    {
        const auto mailbox = TestServers::instance().newMailbox();
        servers.setSmtpServer(TestServers::instance().smtpPlain());
        servers.setUserName(QString::fromUtf8(mailbox.user));
        servers.setPassword(QString::fromUtf8(mailbox.password));
        servers.setReturnAddress("Me Myself <me@quorvex.test>");
    }
};

// Opens one connection, sends one reply per recipient in order, and then quits. The result holds
// one bool per recipient. If the connection cannot be opened, the list comes back empty, and
// unreachableServerIsReported relies on that. The result of Quit is ignored.
QCoro::Task<QList<bool>> sendBatch(AutoResponder& responder, QList<QByteArray> recipients,
                                   QByteArray code, QByteArray body,
                                   AutoResponder::Answering answering = AutoResponder::Answering())
{
    QList<bool> results;
    if (!co_await responder.OpenSmtpConnection())
        co_return results;
    for (const QByteArray& recipient : recipients)
        results << (co_await responder.SendAutoResponse(recipient, "Quorvex autoresponse", code,
                                                        body, answering))
                       .ok();
    (void)co_await responder.Quit();
    co_return results;
}

} // namespace

class AutoResponderTest : public QObject
{
    Q_OBJECT

private slots:
    // Creates the shared TestServers instance before any test runs, instead of inside the first
    // fixture.
    void initTestCase() { TestServers::instance(); }

    void fourHeadersInOrder_data()
    {
        QTest::addColumn<QByteArray>("recipient");
        QTest::addColumn<QByteArray>("envelope");
        QTest::newRow("bare address")
            << QByteArray("ann@example.org") << QByteArray("ann@example.org");
        QTest::newRow("display name kept whole")
            << QByteArray("Ann Smith <ann@example.org>") << QByteArray("ann@example.org");
        // The quoted display name contains an @, yet the envelope still takes the address inside
        // the angle brackets.
        QTest::newRow("quoted name with @")
            << QByteArray("\"ann@home\" <ann@example.org>") << QByteArray("ann@example.org");
    }

    void fourHeadersInOrder()
    {
        QFETCH(QByteArray, recipient);
        QFETCH(QByteArray, envelope);
        Fixture f;
        CodeGenerator generator;
        generator.seedSecurely();
        const QByteArray code = generator.NewCode();
        const QByteArray body = "Thank you.\r\nYour address is now accepted.\r\n";

        const auto results = QCoro::waitFor(sendBatch(f.responder, {recipient}, code, body));
        QCOMPARE(results, QList<bool>{true});
        // A successful send tells the person nothing.
        QCOMPARE(f.person.told.size(), 0);

        const auto arrived = receivedWith(envelope, code);
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.first().mailFrom, QByteArray("me@quorvex.test"));
        const QByteArray& raw = arrived.first().bytes;
        // end is the offset of the blank line. left(end + 2) keeps the last field's CRLF, and
        // mid(end + 4) is the body, which must arrive byte for byte.
        const qsizetype end = raw.indexOf("\r\n\r\n");
        const MessageHeader header(raw.left(end + 2));
        QList<QByteArray> names;
        for (const auto& field : header.fields())
            names << field.name;
        // From, To, Subject and X-Quorvex must come first and in this order, and each must appear
        // once. Any other fields may only follow them.
        QCOMPARE(names.mid(0, 4), (QList<QByteArray>{"From", "To", "Subject", "X-Quorvex"}));
        for (const char* once : {"From", "To", "Subject", "X-Quorvex"})
            QCOMPARE(names.count(once), 1);
        QCOMPARE(header.field("From").value_or(""), QByteArray("Me Myself <me@quorvex.test>"));
        QCOMPARE(header.field("To").value_or(""), recipient);
        QCOMPARE(header.subject(), QByteArray("Quorvex autoresponse"));
        QCOMPARE(raw.mid(end + 4), body);
    }

    void answeringHeaders_data()
    {
        QTest::addColumn<QByteArray>("messageId");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QByteArray>("named"); // expected In-Reply-To / References, or empty
        // The id is copied into In-Reply-To and References only when it is a single
        // angle-bracketed id. The spaces around it are trimmed off.
        QTest::newRow("automatic reply to a message with an id")
            << QByteArray(" <1234.5678@mail.example.org> ") << true
            << QByteArray("<1234.5678@mail.example.org>");
        // A personal answer carries no Auto-Submitted field.
        QTest::newRow("personal answer, no id") << QByteArray() << false << QByteArray();
        QTest::newRow("two ids are not copied")
            << QByteArray("<a@x.example> <b@x.example>") << true << QByteArray();
        QTest::newRow("bare id is not copied") << QByteArray("a@x.example") << true << QByteArray();
    }

    void answeringHeaders()
    {
        QFETCH(QByteArray, messageId);
        QFETCH(bool, automatic);
        QFETCH(QByteArray, named);
        Fixture f;
        CodeGenerator generator;
        generator.seedSecurely();
        const QByteArray code = generator.NewCode();
        const AutoResponder::Answering answering{messageId, automatic};
        const auto results = QCoro::waitFor(
            sendBatch(f.responder, {"ann@example.org"}, code, "Hello.\r\n", answering));
        QCOMPARE(results, QList<bool>{true});
        const auto arrived = receivedWith("ann@example.org", code);
        QCOMPARE(arrived.size(), 1);
        const QByteArray& raw = arrived.first().bytes;
        const MessageHeader header(raw.left(raw.indexOf("\r\n\r\n") + 2));
        QCOMPARE(header.field("Auto-Submitted").has_value(), automatic);
        if (automatic)
            QCOMPARE(*header.field("Auto-Submitted"), QByteArray("auto-replied"));
        QCOMPARE(header.field("In-Reply-To").value_or(QByteArray()), named);
        QCOMPARE(header.field("References").value_or(QByteArray()), named);
        // The four headers of every reply still come first.
        QCOMPARE(header.fields().at(3).name, QByteArray("X-Quorvex"));
    }

    // One code is shared by every message of the batch. The display-name recipient is delivered to
    // its bare address.
    void oneCodeSharedByABatch()
    {
        Fixture f;
        CodeGenerator generator;
        generator.seedSecurely();
        const QByteArray code = generator.NewCode();
        const auto results = QCoro::waitFor(
            sendBatch(f.responder, {"a@example.org", "B <b@example.org>"}, code, "Welcome.\r\n"));
        QCOMPARE(results, (QList<bool>{true, true}));
        QCOMPARE(receivedWith("a@example.org", code).size(), 1);
        QCOMPARE(receivedWith("b@example.org", code).size(), 1);
    }

    // The connection opens, but an empty recipient makes that one send fail, so the list holds a
    // single false.
    void emptyRecipientIsNotSent()
    {
        Fixture f;
        const auto results = QCoro::waitFor(sendBatch(f.responder, {""}, "ABCDEFGHIJKLMNOP", "x"));
        QCOMPARE(results, QList<bool>{false});
    }

    void unreachableServerIsReported()
    {
        // A port held for the test where nothing listens.
        const ClosedPort closed;
        QVERIFY(closed.isValid());
        const quint16 port = closed.port();

        Fixture f;
        f.servers.setSmtpServer("127.0.0.1:" + QString::number(port));
        const auto results =
            QCoro::waitFor(sendBatch(f.responder, {"a@example.org"}, "ABCDEFGHIJKLMNOP", "x"));
        // Opening the connection failed, so sendBatch returned before any send.
        QVERIFY(results.isEmpty()); // nothing was attempted
        QCOMPARE(f.person.told.size(), 1);
        QCOMPARE(f.person.told.first().caption, QString("Quorvex"));
        // The documented words, then the server's own reason on a line of its own.
        const QStringList told = f.person.told.first().text.split(u'\n');
        QCOMPARE(told.size(), 3);
        QCOMPARE(told.at(0), QString("Connection to SMTP server could not be established.  "));
        QCOMPARE(told.at(1), QString("Please verify your SMTP Server setting."));
        QVERIFY2(told.at(2).contains(QString::number(port)), qPrintable(told.at(2)));
        QCOMPARE(f.person.told.first().icon, Person::Icon::Information);
        // The scripted person must have recorded exactly one restore for the one report.
        QCOMPARE(f.person.restores, 1);
        // After the failed connect, the client's state text reads "Disconnected".
        QCOMPARE(f.smtp.StateText(), QString("Disconnected"));
    }
};

QTEST_GUILESS_MAIN(AutoResponderTest)
#include "tst_autoresponder.moc"
