// Automatic replies as they arrive at the real SMTP server of the test scripts, and the report
// when that server cannot be reached.
#include "mail/AutoResponder.h"

#include "config/ServerSettings.h"
#include "config/SettingsStore.h"
#include "mail/CodeGenerator.h"
#include "mail/MessageHeader.h"
#include "transfer/SmtpClient.h"

#include "ScriptedPerson.h"
#include "TempDataRoot.h"

#include <QCoroTask>
#include <QDir>
#include <QTcpServer>
#include <QTest>

namespace {

// Scans every .eml file the test SMTP server left under QUORVEX_TEST_SERVERS_DIR/smtp, in name
// order, and returns the whole raw text of each message whose header field `name` equals `value`.
// Files that cannot be opened are skipped.
QList<QByteArray> receivedWith(const QByteArray& name, const QByteArray& value)
{
    QList<QByteArray> found;
    const QDir dir(qEnvironmentVariable("QUORVEX_TEST_SERVERS_DIR") + "/smtp");
    for (const QString& file : dir.entryList({"*.eml"}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray raw = f.readAll();
        // Only the header block is parsed. For "A: b\r\n\r\nbody" the blank line is found at 4, so
        // left(6) is "A: b\r\n", which keeps the last field's line break and drops the body.
        const MessageHeader header(raw.left(raw.indexOf("\r\n\r\n") + 2));
        if (header.field(name) == value)
            found << raw;
    }
    return found;
}

// Members are built in declaration order, so the store and settings exist before the responder,
// and smtp and person exist before it too; the responder takes all three as constructor arguments.
// Each test gets its own TempDataRoot and settings file.
struct Fixture
{
    TempDataRoot root;
    SettingsStore store{root.settingsFile()};
    ServerSettings servers{store};
    SmtpClient smtp;
    ScriptedPerson person;
    AutoResponder responder{smtp, servers, person};

    Fixture()
    {
        // The server setting takes the "host:port" form, with the port of the running test server
        // taken from the environment.
        servers.setSmtpServer("127.0.0.1:" + qEnvironmentVariable("QUORVEX_TEST_SMTP_PORT"));
        servers.setUserName(qEnvironmentVariable("QUORVEX_TEST_USER"));
        servers.setPassword(qEnvironmentVariable("QUORVEX_TEST_PASSWORD"));
        servers.setReturnAddress("Me Myself <me@quorvex.test>");
    }
};

// Opens one SMTP connection, sends one autoresponse per recipient in order and collects each ok(),
// then quits and ignores the result of Quit. If opening fails, the list comes back empty, so an
// empty list means nothing was attempted. The parameters are taken by value so that the coroutine
// frame holds its own copies while it is suspended.
QCoro::Task<QList<bool>> sendBatch(AutoResponder& responder, QList<QByteArray> recipients,
                                   QByteArray code, QByteArray body)
{
    QList<bool> results;
    if (!co_await responder.OpenSmtpConnection())
        co_return results;
    for (const QByteArray& recipient : recipients)
        results << (co_await responder.SendAutoResponse(recipient, "Quorvex autoresponse", code,
                                                        body))
                       .ok();
    (void)co_await responder.Quit();
    co_return results;
}

} // namespace

class AutoResponderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Stops the whole run up front, because every test below needs the servers' port and login
        // from the environment.
        if (qEnvironmentVariableIsEmpty("QUORVEX_TEST_SMTP_PORT"))
            QFAIL("The test mail servers are not running: use scripts/test, or start them with "
                  "tests/support/servers start DIR and source DIR/env.");
    }

    void fourHeadersInOrder_data()
    {
        QTest::addColumn<QByteArray>("recipient");
        QTest::addColumn<QByteArray>("envelope");
        QTest::newRow("bare address") << QByteArray("ann@example.org") << QByteArray("ann@example.org");
        QTest::newRow("display name kept whole")
            << QByteArray("Ann Smith <ann@example.org>") << QByteArray("ann@example.org");
        QTest::newRow("quoted name with @")
            << QByteArray("\"ann@home\" <ann@example.org>") << QByteArray("ann@example.org");
    }

    void fourHeadersInOrder()
    {
        QFETCH(QByteArray, recipient);
        QFETCH(QByteArray, envelope);
        Fixture f;
        CodeGenerator generator;
        // A fresh, securely seeded code is used so that the one message carrying it can be told
        // apart from messages that earlier tests left in the server's folder.
        generator.seedSecurely();
        const QByteArray code = generator.NewCode();
        const QByteArray body = "Thank you.\r\nYour address is now accepted.\r\n";

        const auto results = QCoro::waitFor(sendBatch(f.responder, {recipient}, code, body));
        QCOMPARE(results, QList<bool>{true});
        // A successful send shows the person nothing.
        QCOMPARE(f.person.told.size(), 0);

        const auto arrived = receivedWith("X-Quorvex", code);
        QCOMPARE(arrived.size(), 1);
        const QByteArray& raw = arrived.first();
        const qsizetype end = raw.indexOf("\r\n\r\n");
        const MessageHeader header(raw.left(end + 2));
        QList<QByteArray> names;
        for (const auto& field : header.fields())
            names << field.name;
        // The four fields must come first and in this order; fields after them are allowed, but
        // the count check below forbids a second copy of any of the four.
        QCOMPARE(names.mid(0, 4), (QList<QByteArray>{"From", "To", "Subject", "X-Quorvex"}));
        for (const char* once : {"From", "To", "Subject", "X-Quorvex"})
            QCOMPARE(names.count(once), 1);
        QCOMPARE(header.field("From").value_or(""), QByteArray("Me Myself <me@quorvex.test>"));
        QCOMPARE(header.field("To").value_or(""), recipient);
        QCOMPARE(header.subject(), QByteArray("Quorvex autoresponse"));
        // end + 4 skips the CRLF CRLF, so the body must arrive byte for byte as given.
        QCOMPARE(raw.mid(end + 4), body);
        Q_UNUSED(envelope);
    }

    void oneCodeSharedByABatch()
    {
        Fixture f;
        CodeGenerator generator;
        generator.seedSecurely();
        const QByteArray code = generator.NewCode();
        const auto results = QCoro::waitFor(
            sendBatch(f.responder, {"a@example.org", "B <b@example.org>"}, code, "Welcome.\r\n"));
        QCOMPARE(results, (QList<bool>{true, true}));
        // Both messages carry the one code, so the search finds two.
        QCOMPARE(receivedWith("X-Quorvex", code).size(), 2);
    }

    void emptyRecipientIsNotSent()
    {
        Fixture f;
        // The connection still opens, so the empty recipient gets an entry, false, rather than an
        // empty list.
        const auto results = QCoro::waitFor(sendBatch(f.responder, {""}, "ABCDEFGHIJKLMNOP", "x"));
        QCOMPARE(results, QList<bool>{false});
    }

    void unreachableServerIsReported()
    {
        // A port that was free a moment ago: nothing listens there.
        QTcpServer probe;
        // Port 0 lets the system pick a free port; closing the probe right after frees it again.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();

        Fixture f;
        f.servers.setSmtpServer("127.0.0.1:" + QString::number(port));
        const auto results =
            QCoro::waitFor(sendBatch(f.responder, {"a@example.org"}, "ABCDEFGHIJKLMNOP", "x"));
        QVERIFY(results.isEmpty()); // nothing was attempted
        // Exactly one message reaches the person, with the fixed caption, text and information
        // icon; restores is counted once, and the client ends Disconnected.
        QCOMPARE(f.person.told.size(), 1);
        QCOMPARE(f.person.told.first().caption, QString("Quorvex"));
        QCOMPARE(f.person.told.first().text,
                 QString("Connection to SMTP server could not be established.  \n"
                         "Please verify your SMTP Server setting."));
        QCOMPARE(f.person.told.first().icon, Person::Icon::Information);
        QCOMPARE(f.person.restores, 1);
        QCOMPARE(f.smtp.StateText(), QString("Disconnected"));
    }
};

QTEST_GUILESS_MAIN(AutoResponderTest)
#include "tst_autoresponder.moc"
