// The local authorization server the sign-in and token tests stand on: it must refuse what a
// real provider refuses (a wrong PKCE verifier, a reused code, a spent or revoked refresh
// token), or those tests would pass against a server that takes anything.
#include "OAuthTestServer.h"

#include "core/transfer/TlsTrust.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

namespace {

// Status 0 with an empty body marks a failed TLS handshake or a reply that is not HTTP; location
// holds the Location header when there is one, and json() gives an empty object when the body is
// not a JSON object.
struct HttpReply
{
    int status = 0;
    QByteArray body;
    QUrl location;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// A random 64-bit number written in base 36. Each test signs in its own new user so the server's
// per-user counters and controls (tokenCalls, expireAccessTokens, revokeAll) never see another
// test's tokens.
QByteArray newUser()
{
    return "oauth" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// The S256 PKCE challenge: SHA-256 of the verifier in unpadded base64url, so the 32-byte hash
// becomes 43 characters.
QByteArray challengeOf(const QByteArray& verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// 48 random bytes in unpadded base64url give exactly 64 characters, since 48 is a multiple of 3.
QByteArray newVerifier()
{
    QByteArray random(48, Qt::Uninitialized);
    // fillRange counts 32-bit words, so 48 / 4 = 12 words cover every byte of the buffer.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(random.data()),
                                          random.size() / 4);
    return random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

class OAuthServerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void codeExchange_data();
    void codeExchange();
    void authorizationErrors_data();
    void authorizationErrors();
    void refreshRotates();
    void expiryAndRevocation();
    void refusedAuthorization();
    void browserReachesTheProgram();

private:
    // A GET or a POST over TLS. The form is sent as the body either way, so a GET carries
    // Content-Length 0.
    HttpReply send(const QUrl& url, const QByteArray& form = {}, bool post = false);
    // GET /authorize; the redirect it answers with.
    HttpReply authorize(const QByteArray& user, const QByteArray& challenge,
                        const QByteArray& method = "S256",
                        const QString& redirect = QStringLiteral("http://127.0.0.1:9/back"));
    // POSTs the given fields as a form to the server's token endpoint.
    HttpReply token(const QList<QPair<QString, QString>>& fields);
    // The default redirect equals the one authorize() sends, which a successful exchange needs.
    HttpReply exchange(const QByteArray& code, const QByteArray& verifier,
                       const QString& redirect = QStringLiteral("http://127.0.0.1:9/back"));

    // One server shared by every test function, which is why each test works under fresh users.
    OAuthTestServer m_server;
    // Filled once in initTestCase and used for every connection send() opens.
    QSslConfiguration m_tls;
};

void OAuthServerTest::initTestCase()
{
    // Without a client TLS configuration no request can be made, so the whole run stops here.
    const auto tls = TlsTrust::clientConfiguration();
    QVERIFY(tls);
    m_tls = *tls;
    // send() always starts a TLS handshake, so the server has to speak HTTPS.
    QCOMPARE(m_server.baseUrl().scheme(), QStringLiteral("https"));
}

HttpReply OAuthServerTest::send(const QUrl& url, const QByteArray& form, bool post)
{
    // HTTP/1.1 by hand over QSslSocket in this thread, trusting the test CA as every
    // connection of the program does. (QNetworkAccessManager works too, but its HTTP thread
    // leaves OpenSSL's per-thread random state behind, which LeakSanitizer reports.)
    QSslSocket socket;
    socket.setSslConfiguration(m_tls);
    socket.connectToHostEncrypted(url.host(), quint16(url.port()));
    HttpReply result;
    // On a failed handshake the caller gets status 0, which every status comparison in the tests
    // then reports.
    if (!socket.waitForEncrypted(20000)) {
        qWarning("no TLS with %s: %s", qPrintable(url.toString()),
                 qPrintable(socket.errorString()));
        return result;
    }
    // The request target is the encoded path, followed by "?" and the encoded query when the URL
    // has one.
    const QByteArray target =
        url.path(QUrl::FullyEncoded).toLatin1() +
        (url.hasQuery() ? '?' + url.query(QUrl::FullyEncoded).toLatin1() : QByteArray());
    // "Connection: close" lets the server end the connection after its reply, which is what ends
    // the read loop below.
    socket.write((post ? "POST " : "GET ") + target +
                 " HTTP/1.1\r\nHost: " + url.authority().toLatin1() +
                 "\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: " +
                 QByteArray::number(form.size()) + "\r\n\r\n" + form);
    QByteArray reply;
    // Reads until the server closes, 20 seconds pass with no data, or 1 MiB has arrived.
    while (socket.state() == QAbstractSocket::ConnectedState && reply.size() < 1024 * 1024) {
        if (!socket.waitForReadyRead(20000))
            break;
        reply += socket.readAll();
    }
    // Picks up bytes that arrived together with the close, after the loop's last wait.
    reply += socket.readAll();
    const qsizetype headerEnd = reply.indexOf("\r\n\r\n");
    if (!reply.startsWith("HTTP/1.") || headerEnd < 0) {
        qWarning("no HTTP reply from %s", qPrintable(url.path()));
        return result;
    }
    // Characters 9 to 11 of the status line: "HTTP/1.1 302 Found" gives "302".
    result.status = reply.mid(9, 3).toInt();
    result.body = reply.mid(headerEnd + 4);
    // Header lines split on "\n", and trimmed() drops the "\r"; the name is matched
    // case-insensitively, and mid(9) skips the nine characters of "location:".
    for (const QByteArray& line : reply.left(headerEnd).split('\n')) {
        if (line.toLower().startsWith("location:"))
            result.location = QUrl(QString::fromLatin1(line.mid(9).trimmed()));
    }
    return result;
}

// Sends a full authorization request with a fixed client ID and the state "st4te"; login_hint
// carries the test user that the server's per-user counters then file the sign-in under.
HttpReply OAuthServerTest::authorize(const QByteArray& user, const QByteArray& challenge,
                                     const QByteArray& method, const QString& redirect)
{
    QUrl url = m_server.authorizationUrl();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), QStringLiteral("test-client"));
    query.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    query.addQueryItem(QStringLiteral("scope"), QString::fromLatin1(OAuthTestServer::scope()));
    query.addQueryItem(QStringLiteral("state"), QStringLiteral("st4te"));
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QString::fromLatin1(method));
    query.addQueryItem(QStringLiteral("login_hint"), QString::fromLatin1(user));
    url.setQuery(query);
    return send(url);
}

HttpReply OAuthServerTest::token(const QList<QPair<QString, QString>>& fields)
{
    QUrlQuery form;
    for (const auto& [name, value] : fields)
        form.addQueryItem(name, QString::fromUtf8(QUrl::toPercentEncoding(value)));
    return send(m_server.tokenUrl(), form.query(QUrl::FullyEncoded).toLatin1(), true);
}

HttpReply OAuthServerTest::exchange(const QByteArray& code, const QByteArray& verifier,
                                    const QString& redirect)
{
    // An authorization-code grant for the client used in authorize(), proving the code with the
    // verifier.
    return token({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                  {QStringLiteral("code"), QString::fromLatin1(code)},
                  {QStringLiteral("redirect_uri"), redirect},
                  {QStringLiteral("client_id"), QStringLiteral("test-client")},
                  {QStringLiteral("code_verifier"), QString::fromLatin1(verifier)}});
}

// A grant is expected only when the verifier matches, the code is used for the first time and the
// redirect is the one sent to authorize.
void OAuthServerTest::codeExchange_data()
{
    QTest::addColumn<bool>("rightVerifier");
    QTest::addColumn<bool>("reuseCode");
    QTest::addColumn<QString>("redirectOnExchange");
    QTest::addColumn<bool>("granted");
    const QString same = QStringLiteral("http://127.0.0.1:9/back");
    QTest::newRow("verifier matches") << true << false << same << true;
    QTest::newRow("wrong verifier") << false << false << same << false;
    QTest::newRow("code used twice") << true << true << same << false;
    // Port 8 where authorize() sent port 9, so the redirect differs only in its port.
    QTest::newRow("other redirect")
        << true << false << QStringLiteral("http://127.0.0.1:8/") << false;
}

void OAuthServerTest::codeExchange()
{
    QFETCH(bool, rightVerifier);
    QFETCH(bool, reuseCode);
    QFETCH(QString, redirectOnExchange);
    QFETCH(bool, granted);
    const QByteArray user = newUser();
    const QByteArray verifier = newVerifier();

    // Only the challenge travels to /authorize; the verifier itself is first sent at the exchange.
    const HttpReply redirect = authorize(user, challengeOf(verifier));
    QCOMPARE(redirect.status, 302);
    QCOMPARE(redirect.location.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(redirect.location.port(), 9);
    const QUrlQuery back(redirect.location);
    QCOMPARE(back.queryItemValue(QStringLiteral("state")), QStringLiteral("st4te"));
    const QByteArray code = back.queryItemValue(QStringLiteral("code")).toLatin1();
    QVERIFY(!code.isEmpty());

    QByteArray firstAccess;
    // The first use must succeed and give a live access token, so that the replay below can be
    // seen to withdraw it.
    if (reuseCode) {
        const HttpReply first = exchange(code, verifier);
        QCOMPARE(first.status, 200);
        firstAccess = first.json().value(QStringLiteral("access_token")).toString().toLatin1();
        QVERIFY(m_server.isActive(firstAccess));
    }
    const HttpReply reply =
        exchange(code, rightVerifier ? verifier : newVerifier(), redirectOnExchange);
    QCOMPARE(reply.status, granted ? 200 : 400);
    // The server is expected to count refused calls too: with reuse both the first exchange and
    // the replay are counted.
    QCOMPARE(m_server.tokenCalls(user, "authorization_code"), reuseCode ? 2 : 1);
    if (!granted) {
        QCOMPARE(reply.json().value(QStringLiteral("error")).toString(),
                 QStringLiteral("invalid_grant"));
        // A replayed code withdraws what it gave the first time.
        if (reuseCode)
            QVERIFY(!m_server.isActive(firstAccess));
        return;
    }
    const QJsonObject tokens = reply.json();
    QCOMPARE(tokens.value(QStringLiteral("token_type")).toString(), QStringLiteral("Bearer"));
    // The token's lifetime must be more than a minute.
    QVERIFY(tokens.value(QStringLiteral("expires_in")).toInt() > 60);
    QVERIFY(!tokens.value(QStringLiteral("refresh_token")).toString().isEmpty());
    QVERIFY(m_server.isActive(tokens.value(QStringLiteral("access_token")).toString().toLatin1()));
}

// An unsupported challenge method is sent back to the client's redirect with a 302 and
// invalid_request; a redirect to another host or over https gets a 400 and no redirect at all.
void OAuthServerTest::authorizationErrors_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("plain challenge") << QByteArray("plain") << QStringLiteral("http://127.0.0.1:9/")
                                     << 302 << QStringLiteral("invalid_request");
    QTest::newRow("redirect to another host")
        << QByteArray("S256") << QStringLiteral("http://example.test:9/") << 400 << QString();
    QTest::newRow("https redirect")
        << QByteArray("S256") << QStringLiteral("https://127.0.0.1:9/") << 400 << QString();
}

void OAuthServerTest::authorizationErrors()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, redirect);
    QFETCH(int, status);
    QFETCH(QString, error);
    const HttpReply reply = authorize(newUser(), challengeOf(newVerifier()), method, redirect);
    QCOMPARE(reply.status, status);
    const QUrlQuery back(reply.location);
    // For the 400 rows the location is empty, so the error reads as empty and matches the empty
    // column.
    QCOMPARE(back.queryItemValue(QStringLiteral("error")), error);
    QVERIFY(!back.hasQueryItem(QStringLiteral("code")));
}

// issueTokens gives a user tokens without going through the token endpoint, as the zero count of
// authorization_code calls at the end shows; the four refresh calls counted include the two
// refused ones.
void OAuthServerTest::refreshRotates()
{
    const QByteArray user = newUser();
    const OAuthTestServer::Tokens first = m_server.issueTokens(user);
    const auto refresh = [this](const QByteArray& refreshToken, const QString& client) {
        return token({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                      {QStringLiteral("refresh_token"), QString::fromLatin1(refreshToken)},
                      {QStringLiteral("client_id"), client}});
    };
    // The refresh token is bound to its client, and this refusal must not spend it, because the
    // next call renews with the same token.
    QCOMPARE(refresh(first.refreshToken, QStringLiteral("another-client")).status, 400);

    const HttpReply renewed = refresh(first.refreshToken, QStringLiteral("quorvex-test"));
    QCOMPARE(renewed.status, 200);
    const QByteArray access =
        renewed.json().value(QStringLiteral("access_token")).toString().toLatin1();
    const QByteArray next =
        renewed.json().value(QStringLiteral("refresh_token")).toString().toLatin1();
    QVERIFY(m_server.isActive(access));
    // Both tokens rotate: neither the access token nor the refresh token repeats the first pair.
    QVERIFY(access != first.accessToken && next != first.refreshToken);
    // Spent by the refresh: a client that kept the old one must sign in again.
    QCOMPARE(refresh(first.refreshToken, QStringLiteral("quorvex-test")).status, 400);
    QCOMPARE(refresh(next, QStringLiteral("quorvex-test")).status, 200);
    QCOMPARE(m_server.tokenCalls(user, "refresh_token"), 4);
    QCOMPARE(m_server.tokenCalls(user, "authorization_code"), 0);
}

void OAuthServerTest::expiryAndRevocation()
{
    const QByteArray user = newUser();
    const QByteArray other = newUser();
    const OAuthTestServer::Tokens tokens = m_server.issueTokens(user);
    const OAuthTestServer::Tokens othersTokens = m_server.issueTokens(other);
    QVERIFY(m_server.isActive(tokens.accessToken));
    // isActive only accepts access tokens; a refresh token never counts as active.
    QVERIFY(!m_server.isActive(tokens.refreshToken));

    m_server.expireAccessTokens(user);
    QVERIFY(!m_server.isActive(tokens.accessToken));
    QVERIFY(m_server.isActive(othersTokens.accessToken)); // controls act on one user only

    // With a lifetime of 0, a token is already inactive as it is issued; setting 3600 afterwards
    // gives this user live tokens again for the checks that follow.
    m_server.setLifetime(user, 0);
    QVERIFY(!m_server.isActive(m_server.issueTokens(user).accessToken));
    m_server.setLifetime(user, 3600);
    const OAuthTestServer::Tokens fresh = m_server.issueTokens(user);
    QVERIFY(m_server.isActive(fresh.accessToken));

    m_server.revokeAll(user);
    QVERIFY(!m_server.isActive(fresh.accessToken));
    // The first refresh token, never rotated in this test, is still refused after revokeAll.
    const HttpReply refused =
        token({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
               {QStringLiteral("refresh_token"), QString::fromLatin1(tokens.refreshToken)},
               {QStringLiteral("client_id"), QStringLiteral("quorvex-test")}});
    QCOMPARE(refused.status, 400);
    QCOMPARE(refused.json().value(QStringLiteral("error")).toString(),
             QStringLiteral("invalid_grant"));
    // revokeAll must leave the other user's tokens alive.
    QVERIFY(m_server.isActive(othersTokens.accessToken));

    // RFC 7009: revoking the refresh token takes its access tokens along.
    const HttpReply revoked = send(
        m_server.revocationUrl(),
        "token=" + QUrl::toPercentEncoding(QString::fromLatin1(othersTokens.refreshToken)), true);
    QCOMPARE(revoked.status, 200);
    QVERIFY(!m_server.isActive(othersTokens.accessToken));
}

void OAuthServerTest::refusedAuthorization()
{
    const QByteArray user = newUser();
    // The refusal is one-shot; the second authorize below must get a code.
    m_server.refuseNextAuthorization(user);
    const HttpReply refused = authorize(user, challengeOf(newVerifier()));
    QCOMPARE(refused.status, 302);
    QCOMPARE(QUrlQuery(refused.location).queryItemValue(QStringLiteral("error")),
             QStringLiteral("access_denied"));
    // The error redirect still carries the state, so the client can match the refusal to its
    // request.
    QCOMPARE(QUrlQuery(refused.location).queryItemValue(QStringLiteral("state")),
             QStringLiteral("st4te"));
    // Only the next one.
    const HttpReply granted = authorize(user, challengeOf(newVerifier()));
    QVERIFY(QUrlQuery(granted.location).hasQueryItem(QStringLiteral("code")));
}

// Runs the server's browser script as a separate process on the authorization URL; the script is
// expected to follow the redirect to a loopback listener standing in for the program, whose
// captured request yields a code that must then exchange.
void OAuthServerTest::browserReachesTheProgram()
{
    // The program's side: a loopback listener that answers the redirect as a sign-in does.
    QTcpServer program;
    // Port 0 lets the system pick a free port, read back through serverPort() for the redirect.
    QVERIFY(program.listen(QHostAddress::LocalHost, 0));
    QByteArray request;
    connect(&program, &QTcpServer::newConnection, this, [&] {
        // Sockets taken with nextPendingConnection are children of the server, so they go away
        // with it at the end of the test.
        QTcpSocket* socket = program.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [&request, socket] {
            request += socket->readAll();
            // A GET with no body is complete once the blank line after its headers has arrived.
            if (request.contains("\r\n\r\n")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n"
                              "ok");
                socket->disconnectFromHost();
            }
        });
    });

    const QByteArray user = newUser();
    const QByteArray verifier = newVerifier();
    const QString redirect = QStringLiteral("http://127.0.0.1:%1/").arg(program.serverPort());
    QUrl url = m_server.authorizationUrl();
    // The query is written by hand, and only the redirect is percent-encoded: it contains ":" and
    // "/", while the base64url challenge and the base-36 user need no encoding.
    url.setQuery(QStringLiteral("response_type=code&client_id=test-client&state=s1&"
                                "code_challenge_method=S256&code_challenge=%1&login_hint=%2&"
                                "redirect_uri=%3")
                     .arg(QString::fromLatin1(challengeOf(verifier)), QString::fromLatin1(user),
                          QString::fromLatin1(QUrl::toPercentEncoding(redirect))));

    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The spy exists before start(), so a quick finish cannot be missed.
    QSignalSpy finished(&browser, &QProcess::finished);
    browser.start(OAuthTestServer::browserScript(), {url.toString(QUrl::FullyEncoded)});
    // Waiting on the spy runs the event loop, and that is what lets the listener's slots answer
    // the script while it runs.
    QVERIFY(finished.wait(60000));
    QCOMPARE(browser.exitCode(), 0);
    QVERIFY2(request.startsWith("GET /?"), request.constData());

    // From just after "GET /" up to the space before the HTTP version: "GET /?code=x&state=s1
    // HTTP/1.1" gives "?code=x&state=s1", which is appended to the redirect to parse it.
    const QUrlQuery back(
        QUrl(redirect + QString::fromLatin1(request.mid(5, request.indexOf(' ', 5) - 5))));
    QCOMPARE(back.queryItemValue(QStringLiteral("state")), QStringLiteral("s1"));
    // The exchange has to name the same redirect that the authorization request sent.
    const HttpReply tokens =
        exchange(back.queryItemValue(QStringLiteral("code")).toLatin1(), verifier, redirect);
    QCOMPARE(tokens.status, 200);

    // A URL elsewhere is never opened.
    QProcess elsewhere;
    elsewhere.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy done(&elsewhere, &QProcess::finished);
    // The script is expected to refuse a URL that is not on the test server and to exit with 2.
    elsewhere.start(OAuthTestServer::browserScript(), {QStringLiteral("https://example.test/")});
    QVERIFY(done.wait(60000));
    QCOMPARE(elsewhere.exitCode(), 2);
}

QTEST_GUILESS_MAIN(OAuthServerTest)
#include "tst_oauthserver.moc"
