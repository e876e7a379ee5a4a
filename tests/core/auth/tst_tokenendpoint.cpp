// The token endpoint's answers sorted into what the person can do: Granted, Refused (sign in
// again) and Unreachable (try later), against a scripted HTTPS endpoint for the faults a real
// server will not show on demand (nonsense, an endless answer, a stall, no TLS), with every
// answer bounded and no token, code or secret in any text.
#include "ClosedPort.h"
#include "HttpsStub.h"
#include "OAuthTestServer.h"
#include "TestServers.h"

#include "core/auth/TokenEndpoint.h"
#include "core/transfer/TlsTrust.h"

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>
#include <memory>

using namespace std::chrono_literals;

namespace {

// HttpsStub::http with JSON as the default content type, so rows name a type only for bodies that
// are not JSON.
QByteArray http(int status, const QByteArray& body, const QByteArray& type = "application/json")
{
    return HttpsStub::http(status, body, type);
}

// A complete custom-provider config; the tests search every answer's text for its client secret,
// which must never appear there.
OAuthConfig configFor(const QUrl& tokenUrl)
{
    OAuthConfig config;
    config.provider = OAuthConfig::customProvider();
    config.clientId = QStringLiteral("quorvex-test");
    config.clientSecret = QStringLiteral("s3cret-of-the-client");
    config.authorizationUrl = QUrl(QStringLiteral("https://127.0.0.1/authorize"));
    config.tokenUrl = tokenUrl;
    config.scope = QStringLiteral("mail offline");
    return config;
}

// Holds "+", "/", "=" and "&", each of which means something in a form body; formIsEncoded checks
// that they arrive percent-encoded, and every test checks that this token never shows up in a
// text.
const QByteArray oldRefresh = "old-refresh+token/with=odd&bytes";

// The URL is taken by value, so the coroutine frame keeps its own copy for the whole await.
QCoro::Task<TokenEndpoint::Reply> refreshAt(TokenEndpoint* endpoint, QUrl url)
{
    co_return co_await endpoint->refresh(configFor(url), oldRefresh);
}

// All arguments are taken by value, so they live in the coroutine frame while the exchange is
// awaited.
QCoro::Task<TokenEndpoint::Reply> exchange(TokenEndpoint* endpoint, OAuthConfig config,
                                           QByteArray code, QByteArray verifier,
                                           QByteArray redirect)
{
    co_return co_await endpoint->exchangeCode(config, code, verifier, redirect);
}

QCoro::Task<TokenEndpoint::Reply> refreshWith(TokenEndpoint* endpoint, OAuthConfig config,
                                              QByteArray refreshToken)
{
    co_return co_await endpoint->refresh(config, refreshToken);
}

// A user of the authorization server of this test's own: its counts start at nothing.
QByteArray unique(const QByteArray& what)
{
    // A random UUID without braces follows the given prefix, so each call names a user the server
    // has not seen.
    return what + '-' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

QByteArray base64url(const QByteArray& bytes)
{
    // Unpadded base64url, the form S256 uses: 32 input bytes become 43 characters.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The browser's part of a sign-in at the local authorization server: the code its redirect
// carries (the redirect itself goes nowhere).
QCoro::Task<QByteArray> authorize(QUrl authorizationUrl, QByteArray user, QByteArray challenge,
                                  QByteArray redirect)
{
    // An authorization request carrying the S256 challenge and the login hint; the state is fixed
    // because nothing here checks it.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), QStringLiteral("quorvex-test"));
    query.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(redirect));
    query.addQueryItem(QStringLiteral("scope"), QStringLiteral("mail"));
    query.addQueryItem(QStringLiteral("state"), QStringLiteral("s"));
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("login_hint"), QString::fromLatin1(user));
    authorizationUrl.setQuery(query);
    QNetworkAccessManager network;
    // The redirect answer is not followed, so its Location header can be read and the redirect
    // address is never contacted.
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(authorizationUrl);
    // Uses the program's own TLS client configuration, the one the HTTPS tests rely on.
    request.setSslConfiguration(*TlsTrust::clientConfiguration());
    // The reply is owned here, so it is deleted when the coroutine ends.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    // Waits at most ten seconds; if no redirect comes, Location and the returned code stay empty,
    // and the caller rejects an empty code with QVERIFY.
    co_await qCoro(reply.get()).waitForFinished(10s);
    const QUrl location(QString::fromLatin1(reply->rawHeader("Location")));
    co_return QUrlQuery(location).queryItemValue(QStringLiteral("code")).toLatin1();
}

} // namespace

class TokenEndpointTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void formIsEncoded();
    void unreachable_data();
    void unreachable();
    void exchangeChecksTheVerifier_data();
    void exchangeChecksTheVerifier();
    void refreshUntilRevoked();
};

void TokenEndpointTest::initTestCase()
{
    // Set up once for the whole run, before any stub or test server starts.
    TestServers::instance();
}

void TokenEndpointTest::answers_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("access");
    QTest::addColumn<QByteArray>("refresh");
    QTest::addColumn<bool>("expiry");  // an expiry about an hour ahead
    QTest::addColumn<QString>("text"); // the person's text holds this

    // A new refresh token in the answer replaces the one that was sent.
    QTest::newRow("granted with a new refresh token")
        << http(200, R"({"access_token":"acc-1","token_type":"Bearer","expires_in":3600,)"
                     R"("refresh_token":"ref-2","scope":"mail"})")
        << int(TokenEndpoint::Reply::Granted) << QByteArray("acc-1") << QByteArray("ref-2") << true
        << QString();
    // A lowercase "bearer" is accepted, expires_in given as a string still sets an expiry, and
    // with no refresh_token in the answer the one sent is kept.
    QTest::newRow("granted, the old refresh token stays")
        << http(200, R"({"access_token":"acc-1","token_type":"bearer","expires_in":"3599"})")
        << int(TokenEndpoint::Reply::Granted) << QByteArray("acc-1") << oldRefresh << true
        << QString();
    // Without expires_in the expiry is left invalid rather than guessed.
    QTest::newRow("no lifetime given")
        << http(200, R"({"access_token":"acc-1","token_type":"Bearer"})")
        << int(TokenEndpoint::Reply::Granted) << QByteArray("acc-1") << oldRefresh << false
        << QString();
    // A 400 with invalid_grant means sign in again: Refused, with the error code in the text.
    QTest::newRow("revoked consent")
        << http(400, R"({"error":"invalid_grant","error_description":"AADSTS70000: revoked"})")
        << int(TokenEndpoint::Reply::Refused) << QByteArray() << QByteArray() << false
        << "invalid_grant";
    // A server that echoes the request must not put the refresh token on the screen.
    QTest::newRow("refusal echoing the token")
        << http(400, R"({"error":"invalid_grant","error_description":"bad token )" + oldRefresh +
                         R"( for s3cret-of-the-client"})")
        << int(TokenEndpoint::Reply::Refused) << QByteArray() << QByteArray() << false
        << "[hidden]";
    // A 401 with invalid_client is also Refused, since waiting will not change it.
    QTest::newRow("wrong client") << http(401, R"({"error":"invalid_client"})")
                                  << int(TokenEndpoint::Reply::Refused) << QByteArray()
                                  << QByteArray() << false << "invalid_client";
    // A 503 is Unreachable even with a JSON error, because trying later can work; the text gives
    // the status.
    QTest::newRow("busy server") << http(503, R"({"error":"temporarily_unavailable"})")
                                 << int(TokenEndpoint::Reply::Unreachable) << QByteArray()
                                 << QByteArray() << false << "503";
    QTest::newRow("server error without json")
        << http(500, "<html>oops</html>", "text/html") << int(TokenEndpoint::Reply::Unreachable)
        << QByteArray() << QByteArray() << false << "500";
    // A 200 whose body is a page, not JSON, counts as Unreachable rather than Granted.
    QTest::newRow("a page instead of tokens")
        << http(200, "<html>login</html>", "text/html") << int(TokenEndpoint::Reply::Unreachable)
        << QByteArray() << QByteArray() << false << "without a token answer";
    // Valid JSON with no access token is Unreachable as well.
    QTest::newRow("no access token") << http(200, R"({"token_type":"Bearer","expires_in":60})")
                                     << int(TokenEndpoint::Reply::Unreachable) << QByteArray()
                                     << QByteArray() << false << "no access token";
    // Only bearer tokens are accepted; the type that was sent appears in the text.
    QTest::newRow("not a bearer token")
        << http(200, R"({"access_token":"acc","token_type":"mac"})")
        << int(TokenEndpoint::Reply::Unreachable) << QByteArray() << QByteArray() << false << "mac";
    // An error value that is not a plain error code is neither shown nor taken as a refusal; only
    // the status 400 reaches the text.
    QTest::newRow("an error code that is no code")
        << http(400, R"({"error":"<script>alert(1)</script>"})")
        << int(TokenEndpoint::Reply::Unreachable) << QByteArray() << QByteArray() << false << "400";
    // A 200 KiB answer is rejected as too large instead of being read as tokens.
    QTest::newRow("larger than any token answer")
        << http(200, "{\"access_token\":\"" + QByteArray(200 * 1024, 'a') + "\"}")
        << int(TokenEndpoint::Reply::Unreachable) << QByteArray() << QByteArray() << false
        << "larger than";
    // A 302 to another port is not followed; only its status reaches the text.
    QTest::newRow("redirect elsewhere")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:1/\r\nContent-Length: "
                      "0\r\n\r\n")
        << int(TokenEndpoint::Reply::Unreachable) << QByteArray() << QByteArray() << false << "302";
}

void TokenEndpointTest::answers()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QByteArray, access);
    QFETCH(QByteArray, refresh);
    QFETCH(bool, expiry);
    QFETCH(QString, text);
    HttpsStub stub(HttpsStub::Mode::Reply, reply);
    // The stub must be listening before the refresh is sent.
    QVERIFY(stub.isValid());
    TokenEndpoint endpoint;
    const TokenEndpoint::Reply answer = QCoro::waitFor(refreshAt(&endpoint, stub.url()));
    QCOMPARE(int(answer.status), status);
    QVERIFY2(answer.text.contains(text), qPrintable(answer.text));
    // Every row, whatever its status, must keep both the refresh token and the client secret out
    // of the text.
    QVERIFY(!answer.text.contains(QString::fromLatin1(oldRefresh)));
    QVERIFY(!answer.text.contains(QLatin1String("s3cret-of-the-client")));
    // Token fields are compared only for Granted rows; for the others the text checks above are
    // the whole test.
    if (status != TokenEndpoint::Reply::Granted)
        return;
    QCOMPARE(answer.tokens.accessToken, access);
    QCOMPARE(answer.tokens.refreshToken, refresh);
    QCOMPARE(answer.tokens.expiresAt.isValid(), expiry);
    // An expires_in of 3600 or 3599 puts the expiry just under an hour ahead: not within 50
    // minutes, but within 61.
    if (expiry) {
        QVERIFY(!answer.tokens.expiresWithin(50min));
        QVERIFY(answer.tokens.expiresWithin(61min));
    }
}

void TokenEndpointTest::formIsEncoded()
{
    // "+", "/" and "=" in a token survive the form encoding (a "+" left bare is a space).
    HttpsStub stub(HttpsStub::Mode::Reply,
                   http(200, R"({"access_token":"a","token_type":"Bearer","expires_in":60})"));
    TokenEndpoint endpoint;
    const TokenEndpoint::Reply answer = QCoro::waitFor(refreshAt(&endpoint, stub.url()));
    QCOMPARE(int(answer.status), int(TokenEndpoint::Reply::Granted));
    // The raw body is split on "&" and each pair is compared exactly as sent, so any difference in
    // encoding fails the check.
    const QList<QByteArray> pairs = stub.body().split('&');
    QVERIFY2(pairs.contains("grant_type=refresh_token"), stub.body().constData());
    // toPercentEncoding turns "+" into %2B, "/" into %2F, "=" into %3D and "&" into %26, so the
    // expected pair has no bare separator.
    QVERIFY(pairs.contains("refresh_token=" + oldRefresh.toPercentEncoding()));
    QVERIFY(pairs.contains("client_id=quorvex-test"));
    QVERIFY(pairs.contains("client_secret=s3cret-of-the-client"));
    // The space in the scope must arrive as %20, not as "+".
    QVERIFY(pairs.contains("scope=mail%20offline"));
}

void TokenEndpointTest::unreachable_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("nothing listens") << "closed";
    QTest::newRow("no TLS") << "plain";
    QTest::newRow("no answer") << "stall";
    QTest::newRow("an answer that never ends") << "trickle";
    QTest::newRow("not https") << "http url";
}

void TokenEndpointTest::unreachable()
{
    QFETCH(QString, how);
    ClosedPort closed;
    QVERIFY(closed.isValid());
    // The mode matters only for plain, stall and trickle; the "closed" and "http url" rows also
    // get a Trickle stub but change the URL they use.
    const HttpsStub::Mode mode = how == QLatin1String("plain")   ? HttpsStub::Mode::PlainHttp
                                 : how == QLatin1String("stall") ? HttpsStub::Mode::Stall
                                                                 : HttpsStub::Mode::Trickle;
    HttpsStub stub(mode, http(200, R"({"access_token":"acc-1","token_type":"Bearer"})"));
    QUrl url = stub.url();
    // Moves the URL to a port where nothing listens.
    if (how == QLatin1String("closed"))
        url.setPort(closed.port());
    // Same host and port with the http scheme; the test expects a non-https token URL to end as
    // Unreachable.
    if (how == QLatin1String("http url"))
        url.setScheme(QStringLiteral("http"));
    TokenEndpoint endpoint;
    // 1.5 seconds bound the stall and trickle rows, so they end as Unreachable instead of hanging.
    endpoint.setTimeout(1500ms);
    const TokenEndpoint::Reply answer = QCoro::waitFor(refreshAt(&endpoint, url));
    QCOMPARE(int(answer.status), int(TokenEndpoint::Reply::Unreachable));
    QVERIFY(!answer.text.isEmpty());
    // Every failure text names the host, so the person can see which server could not be reached.
    QVERIFY(answer.text.contains(QLatin1String("127.0.0.1")));
    QVERIFY(!answer.text.contains(QString::fromLatin1(oldRefresh)));
}

void TokenEndpointTest::exchangeChecksTheVerifier_data()
{
    QTest::addColumn<QByteArray>("sentVerifier"); // empty: the one the challenge was made of
    QTest::addColumn<bool>("otherRedirect");
    QTest::addColumn<int>("status");
    QTest::newRow("right verifier") << QByteArray() << false << int(TokenEndpoint::Reply::Granted);
    // Forty-three characters, a valid verifier length, but not the value the challenge was made
    // from.
    QTest::newRow("wrong verifier")
        << QByteArray("x").repeated(43) << false << int(TokenEndpoint::Reply::Refused);
    // The right verifier with a redirect that differs from the authorization request is also
    // expected to be refused.
    QTest::newRow("another redirect") << QByteArray() << true << int(TokenEndpoint::Reply::Refused);
}

void TokenEndpointTest::exchangeChecksTheVerifier()
{
    QFETCH(QByteArray, sentVerifier);
    QFETCH(bool, otherRedirect);
    QFETCH(int, status);
    OAuthTestServer server;
    const QByteArray user = unique("verifier");
    // 32 bytes in base64url make a 43-character verifier, the shortest length PKCE allows.
    const QByteArray verifier = base64url(QByteArray("a verifier of thirty-two bytes!!"));
    const QByteArray challenge =
        base64url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256));
    // Never contacted, because the authorization step does not follow redirects; it only has to
    // match between the two requests.
    const QByteArray redirect = "http://127.0.0.1:9/";
    const QByteArray code =
        QCoro::waitFor(authorize(server.authorizationUrl(), user, challenge, redirect));
    QVERIFY(!code.isEmpty());

    OAuthConfig config = configFor(server.tokenUrl());
    // With no client secret, the exchange relies on the code and the verifier alone.
    config.clientSecret.clear();
    TokenEndpoint endpoint;
    const TokenEndpoint::Reply answer = QCoro::waitFor(
        exchange(&endpoint, config, code, sentVerifier.isEmpty() ? verifier : sentVerifier,
                 otherRedirect ? QByteArray("http://127.0.0.1:10/") : redirect));
    QCOMPARE(int(answer.status), status);
    // Exactly one token call in every row, so a refusal is not retried.
    QCOMPARE(server.tokenCalls(user, "authorization_code"), 1);
    QVERIFY(!answer.text.contains(QString::fromLatin1(code)));
    QVERIFY(!answer.text.contains(QString::fromLatin1(verifier)));
    if (status == TokenEndpoint::Reply::Granted) {
        QVERIFY(server.isActive(answer.tokens.accessToken));
        QVERIFY(!answer.tokens.refreshToken.isEmpty());
        QVERIFY(!answer.tokens.expiresWithin(60s));
    } else {
        // Both refusal rows report invalid_grant as the error code.
        QCOMPARE(answer.errorCode, QStringLiteral("invalid_grant"));
    }
}

void TokenEndpointTest::refreshUntilRevoked()
{
    OAuthTestServer server;
    const QByteArray user = unique("refresh");
    const OAuthTestServer::Tokens issued = server.issueTokens(user);
    QVERIFY(!issued.refreshToken.isEmpty());
    const OAuthConfig config = configFor(server.tokenUrl());
    TokenEndpoint endpoint;

    // Expires the issued access token on the server, so the refresh must fetch a working one.
    server.expireAccessTokens(user);
    QVERIFY(!server.isActive(issued.accessToken));
    const TokenEndpoint::Reply renewed =
        QCoro::waitFor(refreshWith(&endpoint, config, issued.refreshToken));
    QCOMPARE(int(renewed.status), int(TokenEndpoint::Reply::Granted));
    QVERIFY(server.isActive(renewed.tokens.accessToken));
    QVERIFY(renewed.tokens.accessToken != issued.accessToken);
    // The server turns refresh tokens over: the new one is the one to keep.
    QVERIFY(!renewed.tokens.refreshToken.isEmpty());
    QVERIFY(renewed.tokens.refreshToken != issued.refreshToken);
    // Only one refresh call so far, so the renewal took a single request.
    QCOMPARE(server.tokenCalls(user, "refresh_token"), 1);

    // Consent withdrawn: the person must sign in again, and no text shows the token.
    server.revokeAll(user);
    // The renewed refresh token, sent after the revocation.
    const TokenEndpoint::Reply revoked =
        QCoro::waitFor(refreshWith(&endpoint, config, renewed.tokens.refreshToken));
    QCOMPARE(int(revoked.status), int(TokenEndpoint::Reply::Refused));
    QCOMPARE(revoked.errorCode, QStringLiteral("invalid_grant"));
    QVERIFY(revoked.tokens.accessToken.isEmpty());
    QVERIFY(!revoked.text.contains(QString::fromLatin1(renewed.tokens.refreshToken)));
    QVERIFY(!revoked.text.contains(QString::fromLatin1(renewed.tokens.accessToken)));
    // A second refresh call was counted, so the refusal came from the server and not from a local
    // check.
    QCOMPARE(server.tokenCalls(user, "refresh_token"), 2);
}

QTEST_GUILESS_MAIN(TokenEndpointTest)
#include "tst_tokenendpoint.moc"
