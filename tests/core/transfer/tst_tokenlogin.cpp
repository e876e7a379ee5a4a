// Logins by OAuth2 access token against the real Dovecot and SMTP sink, which ask the local
// authorization server about each token: both mechanisms, the preference for OAUTHBEARER,
// tokens too long for an initial response, refused tokens (the exchange must end cleanly and
// no text may hold the token), and, staged by the scripted server, a session that is not
// encrypted, a server that offers neither mechanism, and hostile challenges.
#include "FaultServer.h"
#include "OAuthTestServer.h"
#include "TestServers.h"
#include "core/transfer/MailSocket.h"
#include "core/transfer/OAuthSasl.h"
#include "core/transfer/PopClient.h"
#include "core/transfer/SmtpClient.h"

#include <QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

constexpr int faultTimeout = 3000; // the staged servers below never stall the client longer

enum class Staging
{
    Expired,   // the access token's lifetime is over
    Revoked,   // the person withdrew the consent
    OtherUser, // a good token, issued to someone else
    Unknown,   // never issued
};

struct PopOutcome
{
    bool connected = false;
    bool loggedIn = false;
    int failure = 0;
    QString error;
    QString stateAfterFailure;
    bool retried = false; // a good token then worked on the same connection
    int count = -1;
};

QCoro::Task<PopOutcome> popSession(QString host, QByteArray user, QByteArray token,
                                   QByteArray retryToken = {}, int timeout = 30000)
{
    PopOutcome outcome;
    PopClient pop;
    pop.setTimeout(timeout);
    pop.setRemoteHost(host);
    const auto connected = co_await pop.Connect();
    outcome.connected = connected.ok();
    if (!connected) {
        outcome.error = pop.ErrorText();
        outcome.failure = pop.LastError();
        co_return outcome;
    }
    const auto login = co_await pop.LoginWithToken(user, token);
    outcome.loggedIn = login.ok();
    if (!login) {
        outcome.failure = pop.LastError();
        outcome.error = pop.ErrorText();
        outcome.stateAfterFailure = pop.StateText();
        if (!retryToken.isEmpty()) {
            const auto again = co_await pop.LoginWithToken(user, retryToken);
            outcome.retried = again.ok();
            outcome.loggedIn = again.ok();
        }
    }
    if (outcome.loggedIn) {
        const auto count = co_await pop.RefreshMessageCount();
        outcome.count = count ? *count : -2;
    }
    co_await pop.Quit();
    co_return outcome;
}

struct SmtpOutcome
{
    bool connected = false;
    bool authenticated = false;
    bool sent = false;
    int failure = 0;
    QString error;
    QString stateText;
};

QCoro::Task<SmtpOutcome> smtpSession(QString host, QByteArray user, QByteArray token,
                                     QByteArray recipient, int timeout = 30000)
{
    SmtpOutcome outcome;
    SmtpClient smtp;
    smtp.setTimeout(timeout);
    smtp.setRemoteHost(host);
    smtp.setSenderAddress(user + "@example.test");
    smtp.setAccessToken(user, token);
    const auto connected = co_await smtp.Connect();
    outcome.connected = connected.ok();
    outcome.authenticated = smtp.isAuthenticated();
    if (!connected) {
        outcome.failure = smtp.LastError();
        outcome.error = smtp.ErrorText();
        outcome.stateText = smtp.StateText();
        co_return outcome;
    }
    const SmtpClient::Headers headers{{"To", recipient}, {"Subject", "by token"}};
    const auto sent = co_await smtp.Send(headers, "Hello.\n");
    outcome.sent = sent.ok();
    co_await smtp.Quit();
    co_return outcome;
}

// The method Dovecot logged for the login of `user`; empty when it logged none.
QByteArray loggedMethod(const QString& logFile, const QByteArray& user)
{
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression line(QStringLiteral("Login: user=<%1>, method=([A-Z0-9]+)")
                                      .arg(QRegularExpression::escape(QString::fromLatin1(user))));
    const auto match = line.match(QString::fromLatin1(log.readAll()));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

// Whether `text` shows the token in any form it went out in.
bool showsToken(const QString& text, const QByteArray& user, const QByteArray& token)
{
    QList<QByteArray> forms{token, token.toBase64()};
    for (const auto mechanism : {OAuthSasl::Mechanism::OAuthBearer, OAuthSasl::Mechanism::XOAuth2})
        forms << OAuthSasl::initialResponse(mechanism, user, token).toBase64();
    const QByteArray bytes = text.toUtf8();
    return std::any_of(forms.begin(), forms.end(),
                       [&bytes](const QByteArray& form) { return bytes.contains(form); });
}

QString serverFile(const char* name)
{
    return TestServers::instance().dir() + QStringLiteral("/") + QLatin1String(name);
}

// A scripted server speaking TLS from its first byte with the test servers' certificate.
void useTls(FaultServer& server)
{
    server.useImplicitTls(serverFile("certs/server.crt"), serverFile("certs/server.key"));
}

} // namespace

Q_DECLARE_METATYPE(Staging)

class TokenLoginTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wireForm_data();
    void wireForm();
    void challengeReason_data();
    void challengeReason();
    void popLogin_data();
    void popLogin();
    void popRefused_data();
    void popRefused();
    void smtpLogin_data();
    void smtpLogin();
    void smtpRefused_data();
    void smtpRefused();
    void neverUnencrypted_data();
    void neverUnencrypted();
    void neitherMechanism();
    void emptyToken();
    void hostileChallenge_data();
    void hostileChallenge();

private:
    // A token for `user` that the servers refuse in the way `staging` says.
    QByteArray refusedToken(const QByteArray& user, Staging staging);

    OAuthTestServer m_oauth;
};

// Each row fixes the exact bytes one mechanism sends for a user and a token. The fields are split
// by \x01, and the response ends with two. The literal is split after each \x01 because a hex
// escape in C++ keeps reading hex digits: "\x01auth" would read as one escape. In the second row,
// "a,b=c" must come out as "a=2Cb=3Dc": each comma becomes =2C and each equals sign becomes =3D.
// The XOAUTH2 row has no "n,a=" header and names the user with "user=".
void TokenLoginTest::wireForm_data()
{
    QTest::addColumn<bool>("oauthBearer");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("OAUTHBEARER") << true << QByteArray("alice@example.test")
                                 << QByteArray("n,a=alice@example.test,\x01"
                                               "auth=Bearer T0k.en-_~+/=\x01\x01");
    // RFC 5801: a comma would end the authorization identity early.
    QTest::newRow("OAUTHBEARER, comma and equals escaped")
        << true << QByteArray("a,b=c")
        << QByteArray("n,a=a=2Cb=3Dc,\x01"
                      "auth=Bearer T0k.en-_~+/=\x01\x01");
    QTest::newRow("XOAUTH2") << false << QByteArray("alice@example.test")
                             << QByteArray("user=alice@example.test\x01"
                                           "auth=Bearer T0k.en-_~+/=\x01\x01");
}

void TokenLoginTest::wireForm()
{
    QFETCH(bool, oauthBearer);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, expected);
    const auto mechanism =
        oauthBearer ? OAuthSasl::Mechanism::OAuthBearer : OAuthSasl::Mechanism::XOAuth2;
    QCOMPARE(OAuthSasl::initialResponse(mechanism, user, "T0k.en-_~+/="), expected);
    // Case is ignored when names are matched. When both mechanisms are offered, OAUTHBEARER wins.
    // Plain "XOAUTH" without the 2 does not count, so the third list yields nullopt.
    QCOMPARE(OAuthSasl::choose({"plain", "xoauth2", "oauthbearer"}),
             std::optional(OAuthSasl::Mechanism::OAuthBearer));
    QCOMPARE(OAuthSasl::choose({"PLAIN", "XOAUTH2"}), std::optional(OAuthSasl::Mechanism::XOAuth2));
    QCOMPARE(OAuthSasl::choose({"PLAIN", "LOGIN", "XOAUTH"}), std::nullopt);
    // Nothing that could end a field or a command line early goes out.
    QVERIFY(!OAuthSasl::usable(user, "tok en"));
    // The string is split so that the hex escape ends at \x01 and does not take in the following
    // 'e'.
    QVERIFY(!OAuthSasl::usable(user, "tok\x01"
                                     "en"));
    QVERIFY(!OAuthSasl::usable(user + "\r\nQUIT", "token"));
    QVERIFY(!OAuthSasl::usable(user, ""));
    QVERIFY(OAuthSasl::usable(user, "T0k.en-_~+/="));
}

// reasonOf takes the base64 challenge the server sent, reads its JSON, and returns the "status"
// field as text. A numeric status of 400 comes back as "400". Input that is not base64, not JSON,
// holds control bytes, or has a 500-character status gives an empty result, so no such text
// reaches an error message.
void TokenLoginTest::challengeReason_data()
{
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("RFC 7628") << QByteArray(R"({"status":"invalid_token","scope":"x"})").toBase64()
                              << QByteArray("invalid_token");
    QTest::newRow("XOAUTH2") << QByteArray(R"({"status":"401","schemes":"bearer"})").toBase64()
                             << QByteArray("401");
    QTest::newRow("number") << QByteArray(R"({"status":400})").toBase64() << QByteArray("400");
    QTest::newRow("not base64") << QByteArray("%%%") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("no json").toBase64() << QByteArray();
    QTest::newRow("control bytes")
        << QByteArray("{\"status\":\"a\\u001b[2Jb\"}").toBase64() << QByteArray();
    QTest::newRow("too long") << ("{\"status\":\"" + QByteArray(500, 'x') + "\"}").toBase64()
                              << QByteArray();
}

void TokenLoginTest::challengeReason()
{
    QFETCH(QByteArray, challenge);
    QFETCH(QByteArray, reason);
    QCOMPARE(OAuthSasl::reasonOf(challenge), reason);
}

// A tokenLength of 0 keeps the length the authorization server issues by default. The log column
// names the file where that server instance writes its logins. "both" is the server that offers
// both mechanisms.
void TokenLoginTest::popLogin_data()
{
    const TestServers& servers = TestServers::instance();
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("tokenLength");
    QTest::addColumn<QByteArray>("mechanism");
    const QString both = QStringLiteral("dovecot.log");
    QTest::newRow("both offered: OAUTHBEARER")
        << servers.pop3s() << both << 0 << QByteArray("OAUTHBEARER");
    // popPlain starts without encryption and is expected to upgrade with STLS before the login.
    QTest::newRow("after STLS") << servers.popPlain() << both << 0 << QByteArray("OAUTHBEARER");
    QTest::newRow("only XOAUTH2")
        << QStringLiteral("pop3s://127.0.0.1:%1").arg(servers.xoauth2Pop3sPort())
        << QStringLiteral("dovecot-xoauth2.log") << 0 << QByteArray("XOAUTH2");
    QTest::newRow("only OAUTHBEARER")
        << QStringLiteral("pop3s://127.0.0.1:%1").arg(servers.oauthbearerPop3sPort())
        << QStringLiteral("dovecot-oauthbearer.log") << 0 << QByteArray("OAUTHBEARER");
    // Beyond the 255 octets of a POP3 command: sent after the server's empty challenge.
    QTest::newRow("long token, OAUTHBEARER")
        << servers.pop3s() << both << 2500 << QByteArray("OAUTHBEARER");
    QTest::newRow("long token, XOAUTH2")
        << QStringLiteral("pop3s://127.0.0.1:%1").arg(servers.xoauth2Pop3sPort())
        << QStringLiteral("dovecot-xoauth2.log") << 2500 << QByteArray("XOAUTH2");
}

// One message goes into the fresh mailbox, so a count of 1 proves the login reached this user's
// mailbox. The log check uses QTRY_COMPARE, which polls until a timeout, because the server may
// write the login line after the session has ended.
void TokenLoginTest::popLogin()
{
    QFETCH(QString, host);
    QFETCH(QString, log);
    QFETCH(int, tokenLength);
    QFETCH(QByteArray, mechanism);
    TestServers& servers = TestServers::instance();
    const TestServers::Mailbox mailbox = servers.newMailbox();
    servers.putMessage(mailbox, "Subject: one\r\n\r\nbody\r\n");
    if (tokenLength > 0)
        m_oauth.setTokenLength(mailbox.user, tokenLength);
    const QByteArray token = m_oauth.issueTokens(mailbox.user).accessToken;
    // This guards the long rows: if setTokenLength had no effect, the test would quietly send a
    // short token instead.
    QVERIFY(tokenLength == 0 || token.size() == tokenLength);

    // popSession always quits, so the connection is closed before the log is read.
    const PopOutcome outcome = QCoro::waitFor(popSession(host, mailbox.user, token));
    QVERIFY2(outcome.loggedIn, qPrintable(outcome.error));
    QCOMPARE(outcome.count, 1);
    QTRY_COMPARE(loggedMethod(serverFile(qPrintable(log)), mailbox.user), mechanism);
}

// In the Expired and Revoked cases, the token is issued first and then voided, so the servers know
// it but refuse it. OtherUser issues a valid token for a second fresh mailbox, and the server must
// match the token to the login name. The Unknown literal was never handed out by m_oauth.
QByteArray TokenLoginTest::refusedToken(const QByteArray& user, Staging staging)
{
    switch (staging) {
    case Staging::Expired: {
        const QByteArray token = m_oauth.issueTokens(user).accessToken;
        m_oauth.expireAccessTokens(user);
        return token;
    }
    case Staging::Revoked: {
        const QByteArray token = m_oauth.issueTokens(user).accessToken;
        m_oauth.revokeAll(user);
        return token;
    }
    case Staging::OtherUser:
        return m_oauth.issueTokens(TestServers::instance().newMailbox().user).accessToken;
    case Staging::Unknown:
        return "never-issued-0123456789abcdef";
    }
    return {};
}

// The reason strings include the parentheses they appear in within the error text. OAUTHBEARER
// rows expect "invalid_token" and XOAUTH2 rows expect "401", the same status fields that
// challengeReason parses.
void TokenLoginTest::popRefused_data()
{
    const TestServers& servers = TestServers::instance();
    QTest::addColumn<QString>("host");
    QTest::addColumn<Staging>("staging");
    QTest::addColumn<QString>("reason"); // what Dovecot's error challenge says
    const QString xoauth2 = QStringLiteral("pop3s://127.0.0.1:%1").arg(servers.xoauth2Pop3sPort());
    const QString bearer = QStringLiteral("(invalid_token)");
    QTest::newRow("OAUTHBEARER, expired") << servers.pop3s() << Staging::Expired << bearer;
    QTest::newRow("OAUTHBEARER, revoked") << servers.pop3s() << Staging::Revoked << bearer;
    QTest::newRow("OAUTHBEARER, another user's") << servers.pop3s() << Staging::OtherUser << bearer;
    QTest::newRow("XOAUTH2, expired") << xoauth2 << Staging::Expired << QStringLiteral("(401)");
    QTest::newRow("XOAUTH2, never issued")
        << xoauth2 << Staging::Unknown << QStringLiteral("(401)");
}

// The fresh token is issued after refusedToken has run. This order matters: revokeAll in the
// Revoked case would otherwise void the retry token as well.
void TokenLoginTest::popRefused()
{
    QFETCH(QString, host);
    QFETCH(Staging, staging);
    QFETCH(QString, reason);
    TestServers& servers = TestServers::instance();
    const TestServers::Mailbox mailbox = servers.newMailbox();
    const QByteArray token = refusedToken(mailbox.user, staging);
    const QByteArray fresh = m_oauth.issueTokens(mailbox.user).accessToken;

    // The fresh token is passed as retryToken, so popSession tries it on the same connection after
    // the refusal.
    const PopOutcome outcome = QCoro::waitFor(popSession(host, mailbox.user, token, fresh));
    QVERIFY(outcome.connected);
    QCOMPARE(outcome.failure, int(MailFailure::Refused));
    QVERIFY2(outcome.error.contains(QLatin1String("refused the access token")),
             qPrintable(outcome.error));
    QVERIFY2(outcome.error.contains(reason), qPrintable(outcome.error));
    QVERIFY2(!showsToken(outcome.error, mailbox.user, token), qPrintable(outcome.error));
    // The state is read before the retry. It shows that the refusal did not drop the connection or
    // its TLS.
    QCOMPARE(outcome.stateAfterFailure, QStringLiteral("Connected (TLS)"));
    // The refusal ended the exchange cleanly: the same connection takes a good token.
    QVERIFY(outcome.retried);
    // The mailbox was never filled, so a count of 0 after the retry proves the second login
    // worked.
    QCOMPARE(outcome.count, 0);
}

// smtpPlain starts in plain text and must upgrade with STARTTLS. The long-token row uses 3000
// bytes.
void TokenLoginTest::smtpLogin_data()
{
    const TestServers& servers = TestServers::instance();
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("tokenLength");
    QTest::addColumn<QByteArray>("mechanism");
    QTest::newRow("after STARTTLS: OAUTHBEARER")
        << servers.smtpPlain() << 0 << QByteArray("OAUTHBEARER");
    QTest::newRow("SMTPS: OAUTHBEARER") << servers.smtps() << 0 << QByteArray("OAUTHBEARER");
    QTest::newRow("only XOAUTH2")
        << QStringLiteral("smtps://127.0.0.1:%1").arg(servers.xoauth2SmtpsPort()) << 0
        << QByteArray("XOAUTH2");
    QTest::newRow("only OAUTHBEARER")
        << QStringLiteral("smtps://127.0.0.1:%1").arg(servers.oauthbearerSmtpsPort()) << 0
        << QByteArray("OAUTHBEARER");
    QTest::newRow("long token") << servers.smtps() << 3000 << QByteArray("OAUTHBEARER");
}

// The recipient comes from TestServers::uniqueAddress, so sentTo matches only this row's message
// even though the sink is shared across tests.
void TokenLoginTest::smtpLogin()
{
    QFETCH(QString, host);
    QFETCH(int, tokenLength);
    QFETCH(QByteArray, mechanism);
    TestServers& servers = TestServers::instance();
    const TestServers::Mailbox mailbox = servers.newMailbox();
    if (tokenLength > 0)
        m_oauth.setTokenLength(mailbox.user, tokenLength);
    const QByteArray token = m_oauth.issueTokens(mailbox.user).accessToken;
    const QByteArray recipient = TestServers::uniqueAddress();

    const SmtpOutcome outcome = QCoro::waitFor(smtpSession(host, mailbox.user, token, recipient));
    QVERIFY2(outcome.connected, qPrintable(outcome.error));
    QVERIFY(outcome.authenticated);
    QVERIFY(outcome.sent);
    const QList<TestServers::SentMessage> sent = servers.sentTo(recipient);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().login, mailbox.user);
    QCOMPARE(sent.first().mechanism, mechanism);
    // The sink records whether the message came over TLS, whatever way the session was encrypted.
    QVERIFY(sent.first().tls);
}

// There is no reason column here. The SMTP check relies on the sink's 535 reply instead.
void TokenLoginTest::smtpRefused_data()
{
    const TestServers& servers = TestServers::instance();
    QTest::addColumn<QString>("host");
    QTest::addColumn<Staging>("staging");
    const QString xoauth2 = QStringLiteral("smtps://127.0.0.1:%1").arg(servers.xoauth2SmtpsPort());
    QTest::newRow("OAUTHBEARER, expired") << servers.smtps() << Staging::Expired;
    QTest::newRow("OAUTHBEARER, another user's") << servers.smtpPlain() << Staging::OtherUser;
    QTest::newRow("XOAUTH2, revoked") << xoauth2 << Staging::Revoked;
    QTest::newRow("XOAUTH2, never issued") << xoauth2 << Staging::Unknown;
}

// There is no retry here: authentication happens inside Connect, and a refusal leaves the client
// disconnected.
void TokenLoginTest::smtpRefused()
{
    QFETCH(QString, host);
    QFETCH(Staging, staging);
    TestServers& servers = TestServers::instance();
    const TestServers::Mailbox mailbox = servers.newMailbox();
    const QByteArray token = refusedToken(mailbox.user, staging);
    const QByteArray recipient = TestServers::uniqueAddress();

    const SmtpOutcome outcome = QCoro::waitFor(smtpSession(host, mailbox.user, token, recipient));
    QVERIFY(!outcome.connected);
    QVERIFY(!outcome.authenticated);
    QCOMPARE(outcome.failure, int(MailFailure::Refused));
    QVERIFY2(outcome.error.contains(QLatin1String("refused the access token")),
             qPrintable(outcome.error));
    // The sink's refusal, after the error challenge was answered as the mechanism requires.
    QVERIFY2(outcome.error.contains(QLatin1String("535 5.7.8")), qPrintable(outcome.error));
    QVERIFY2(!showsToken(outcome.error, mailbox.user, token), qPrintable(outcome.error));
    // The SMTP client's state text is compared with the text PopClient gives for a disconnected
    // session.
    QCOMPARE(outcome.stateText, PopClient::disconnectedText());
    // An empty list proves that no mail got through after the refusal.
    QVERIFY(servers.sentTo(recipient).isEmpty());
}

// An empty scheme leaves the bare address. The "+plain" schemes ask for no encryption outright.
void TokenLoginTest::neverUnencrypted_data()
{
    QTest::addColumn<bool>("pop");
    QTest::addColumn<QString>("scheme");
    // The scripted servers offer both mechanisms in plain text, and no upgrade.
    QTest::newRow("POP3, no STLS offered") << true << QString();
    QTest::newRow("POP3, \"None\" chosen") << true << QStringLiteral("pop3+plain://");
    QTest::newRow("SMTP, no STARTTLS offered") << false << QString();
    QTest::newRow("SMTP, \"None\" chosen") << false << QStringLiteral("smtp+plain://");
}

// The server offers both token mechanisms but never TLS. The client must stop before AUTH and
// report a Tls failure.
void TokenLoginTest::neverUnencrypted()
{
    QFETCH(bool, pop);
    QFETCH(QString, scheme);
    const QByteArray token = "plain-text-would-leak-this-0123456789";
    if (pop) {
        FaultServer server("+OK ready\r\n", "+OK\r\n");
        server.on("CAPA", "+OK\r\nUSER\r\nSASL PLAIN XOAUTH2 OAUTHBEARER\r\n.\r\n");
        // The short faultTimeout keeps a stalled scripted server from holding up the test for 30
        // seconds.
        const PopOutcome outcome =
            QCoro::waitFor(popSession(scheme + server.address(), "alice", token, {}, faultTimeout));
        QVERIFY(outcome.connected);
        QVERIFY(!outcome.loggedIn);
        QCOMPARE(outcome.failure, int(MailFailure::Tls));
        QVERIFY2(outcome.error.contains(QLatin1String("access token was not sent")),
                 qPrintable(outcome.error));
        // No AUTH was received, which proves the token never went out in plain text.
        QVERIFY(!server.receivedWord("AUTH"));
        return;
    }
    FaultServer server("220 fault.test ESMTP\r\n", "250 ok\r\n");
    server.on("EHLO", "250-fault.test\r\n250 AUTH PLAIN XOAUTH2 OAUTHBEARER\r\n");
    const SmtpOutcome outcome = QCoro::waitFor(
        smtpSession(scheme + server.address(), "alice", token, "bob@example.test", faultTimeout));
    QVERIFY(!outcome.connected);
    QCOMPARE(outcome.failure, int(MailFailure::Tls));
    QVERIFY2(outcome.error.contains(QLatin1String("access token was not sent")),
             qPrintable(outcome.error));
    QVERIFY(!server.receivedWord("AUTH"));
    QVERIFY(!server.receivedWord("MAIL"));
}

// TLS is in place, but only PLAIN and LOGIN are offered. The failure must be Local, raised by the
// client without sending AUTH.
void TokenLoginTest::neitherMechanism()
{
    const QByteArray token = "offered-nothing-to-take-it-0123456789";
    FaultServer pop("+OK ready\r\n", "+OK\r\n");
    useTls(pop);
    pop.on("CAPA", "+OK\r\nUSER\r\nSASL PLAIN LOGIN\r\n.\r\n");
    const PopOutcome popOutcome = QCoro::waitFor(
        popSession(QStringLiteral("pop3s://") + pop.address(), "alice", token, {}, faultTimeout));
    // For POP, Connect succeeds before any login, so connected is true. For SMTP, authentication
    // is part of Connect, so there it is false.
    QVERIFY2(popOutcome.connected, qPrintable(popOutcome.error));
    QCOMPARE(popOutcome.failure, int(MailFailure::Local));
    QVERIFY2(popOutcome.error.contains(QLatin1String("neither OAUTHBEARER nor XOAUTH2")),
             qPrintable(popOutcome.error));
    QVERIFY(!pop.receivedWord("AUTH"));

    FaultServer smtp("220 fault.test ESMTP\r\n", "250 ok\r\n");
    useTls(smtp);
    smtp.on("EHLO", "250-fault.test\r\n250 AUTH PLAIN LOGIN\r\n");
    const SmtpOutcome smtpOutcome =
        QCoro::waitFor(smtpSession(QStringLiteral("smtps://") + smtp.address(), "alice", token,
                                   "bob@example.test", faultTimeout));
    QVERIFY(!smtpOutcome.connected);
    QCOMPARE(smtpOutcome.failure, int(MailFailure::Local));
    QVERIFY2(smtpOutcome.error.contains(QLatin1String("neither OAUTHBEARER nor XOAUTH2")),
             qPrintable(smtpOutcome.error));
    QVERIFY(!smtp.receivedWord("AUTH"));
    QVERIFY(!smtp.receivedWord("MAIL"));
}

// An empty token is refused locally, before any AUTH.
void TokenLoginTest::emptyToken()
{
    // No token at hand never turns into a login without one (nor with an empty password).
    FaultServer pop("+OK ready\r\n", "+OK\r\n");
    useTls(pop);
    pop.on("CAPA", "+OK\r\nUSER\r\nSASL PLAIN XOAUTH2 OAUTHBEARER\r\n.\r\n");
    const PopOutcome popOutcome = QCoro::waitFor(
        popSession(QStringLiteral("pop3s://") + pop.address(), "alice", {}, {}, faultTimeout));
    QCOMPARE(popOutcome.failure, int(MailFailure::Local));
    QVERIFY(!pop.receivedWord("AUTH"));
    // There is no USER either, so the client does not fall back to a password login.
    QVERIFY(!pop.receivedWord("USER"));

    FaultServer smtp("220 fault.test ESMTP\r\n", "250 ok\r\n");
    useTls(smtp);
    smtp.on("EHLO", "250-fault.test\r\n250 AUTH PLAIN LOGIN XOAUTH2 OAUTHBEARER\r\n");
    const SmtpOutcome smtpOutcome =
        QCoro::waitFor(smtpSession(QStringLiteral("smtps://") + smtp.address(), "alice", {},
                                   "bob@example.test", faultTimeout));
    QVERIFY(!smtpOutcome.connected);
    QCOMPARE(smtpOutcome.failure, int(MailFailure::Local));
    QVERIFY(!smtp.receivedWord("AUTH"));
    QVERIFY(!smtp.receivedWord("MAIL"));
}

// The failure column holds the MailFailure value each row expects. The rows stage a single
// challenge line that is too long, a challenge line that never ends, and an error challenge
// answered with yet another challenge.
void TokenLoginTest::hostileChallenge_data()
{
    QTest::addColumn<bool>("pop");
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<bool>("endless");
    QTest::addColumn<int>("failure");
    // 20000 bytes on one line must trip the client's size limit, giving TooLarge.
    const QByteArray huge(20000, 'A');
    const QByteArray error = QByteArray(R"({"status":"invalid_token"})").toBase64();
    QTest::newRow("POP3, oversized challenge") << true << "+ " + huge + "\r\n"
                                               << false << int(MailFailure::TooLarge);
    // "+ " has no CRLF. With Endless, the line never finishes, and a TooLarge result shows the
    // client stops reading at a limit.
    QTest::newRow("POP3, challenge without end")
        << true << QByteArray("+ ") << true << int(MailFailure::TooLarge);
    QTest::newRow("POP3, challenges without end") << true << "+ " + error + "\r\n"
                                                  << false << int(MailFailure::Protocol);
    QTest::newRow("SMTP, oversized challenge") << false << "334 " + huge + "\r\n"
                                               << false << int(MailFailure::TooLarge);
    QTest::newRow("SMTP, challenge without end")
        << false << QByteArray("334 ") << true << int(MailFailure::TooLarge);
    QTest::newRow("SMTP, challenges without end") << false << "334 " + error + "\r\n"
                                                  << false << int(MailFailure::Protocol);
}

void TokenLoginTest::hostileChallenge()
{
    QFETCH(bool, pop);
    QFETCH(QByteArray, challenge);
    QFETCH(bool, endless);
    QFETCH(int, failure);
    const QByteArray token = "hostile-server-must-not-see-it-again-0123";
    // Only the "without end" rows choose Endless. The others use Continue.
    const auto after = endless ? FaultServer::After::Endless : FaultServer::After::Continue;
    FaultServer server(pop ? "+OK ready\r\n" : "220 fault.test ESMTP\r\n", challenge);
    useTls(server);
    // setStream is given 4096 'A' bytes, which the server uses as it streams.
    server.setStream(QByteArray(4096, 'A'));
    QString error;
    int lastError = 0;
    QString state;
    if (pop) {
        server.on("CAPA", "+OK\r\nSASL XOAUTH2 OAUTHBEARER\r\n.\r\n");
        server.on("AUTH", challenge, after);
        const PopOutcome outcome = QCoro::waitFor(popSession(
            QStringLiteral("pop3s://") + server.address(), "alice", token, {}, faultTimeout));
        QVERIFY2(outcome.connected, qPrintable(outcome.error));
        QVERIFY(!outcome.loggedIn);
        error = outcome.error;
        lastError = outcome.failure;
        state = outcome.stateAfterFailure;
    } else {
        server.on("EHLO", "250-fault.test\r\n250 AUTH XOAUTH2 OAUTHBEARER\r\n");
        server.on("AUTH", challenge, after);
        const SmtpOutcome outcome =
            QCoro::waitFor(smtpSession(QStringLiteral("smtps://") + server.address(), "alice",
                                       token, "bob@example.test", faultTimeout));
        QVERIFY(!outcome.connected);
        error = outcome.error;
        lastError = outcome.failure;
        state = outcome.stateText;
    }
    QCOMPARE(lastError, failure);
    // In every row the client drops the connection after a hostile challenge, even for POP, where
    // a plain refusal left it connected.
    QCOMPARE(state, PopClient::disconnectedText());
    QVERIFY2(!showsToken(error, "alice", token), qPrintable(error));
    // AUTH must have been received, so the failure came from the challenge and not from an earlier
    // step.
    QVERIFY(server.receivedWord("AUTH"));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication without a GUI. That gives the event loop the
// sockets and QCoro::waitFor run in.
QTEST_GUILESS_MAIN(TokenLoginTest)
#include "tst_tokenlogin.moc"
