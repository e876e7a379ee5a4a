/*
 * Talks to the local OAuth2 test server through two loopback addresses taken from the environment:
 * a base address, from which endpoint URLs are built by swapping the path, and a control address
 * for plain HTTP requests. Every control operation goes through control(). It sends one request,
 * reads until the server closes, and ends the whole test process with status 2 on any failure
 * instead of returning an error. Per-user calls put the percent-encoded user into the query, and
 * issueTokens, tokenCalls and isActive parse the reply body as JSON.
 */
#include "OAuthTestServer.h"

#include "TestServers.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <cstdio>
#include <cstdlib>

namespace {

// Callers never get a failure value back: any trouble ends the process with exit code 2 after the
// message.
[[noreturn]] void fatal(const QString& text)
{
    std::fprintf(stderr, "OAuthTestServer: %s\n", qPrintable(text));
    std::fflush(stderr);
    std::exit(2);
}

QUrl urlFrom(const char* name)
{
    const QUrl url(qEnvironmentVariable(name));
    if (!url.isValid() || url.host() != QStringLiteral("127.0.0.1") || url.port() <= 0)
        fatal(QStringLiteral("%1 names no loopback server (is the test server script up to "
                             "date?)")
                  .arg(QLatin1String(name)));
    return url;
}

// Encoding keeps characters such as & and = from splitting the query: user "a b&c" becomes
// user=a%20b%26c.
QByteArray userQuery(const QByteArray& user)
{
    return "user=" + QUrl::toPercentEncoding(QString::fromUtf8(user));
}

// The URL is taken by value, so the stored member stays untouched. Only the path is replaced;
// scheme, host and port are kept.
QUrl withPath(QUrl url, const QString& path)
{
    url.setPath(path);
    return url;
}

} // namespace

OAuthTestServer::OAuthTestServer()
{
    // This must come before the two reads below, since those read variables this call may set.
    TestServers::instance(); // puts the variables in place when this test started its own
    m_baseUrl = urlFrom("QUORVEX_TEST_OAUTH_URL");
    m_controlUrl = urlFrom("QUORVEX_TEST_OAUTH_CONTROL_URL");
}

QUrl OAuthTestServer::authorizationUrl() const
{
    return withPath(m_baseUrl, QStringLiteral("/authorize"));
}

QUrl OAuthTestServer::tokenUrl() const
{
    return withPath(m_baseUrl, QStringLiteral("/token"));
}

QUrl OAuthTestServer::revocationUrl() const
{
    return withPath(m_baseUrl, QStringLiteral("/revoke"));
}

QString OAuthTestServer::browserScript()
{
    const QString source = qEnvironmentVariable("QUORVEX_SOURCE_DIR");
    if (!source.isEmpty())
        return source + QStringLiteral("/tests/support/oauth_browser");
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/oauth_browser");
}

QByteArray OAuthTestServer::control(const QByteArray& method, const QByteArray& pathAndQuery,
                                    const QByteArray& body)
{
    // Plain HTTP/1.1 to loopback with "Connection: close": the reply ends when the server
    // closes, so a few blocking reads are all it takes.
    QTcpSocket socket;
    socket.connectToHost(m_controlUrl.host(), quint16(m_controlUrl.port()));
    if (!socket.waitForConnected(10000))
        fatal(QStringLiteral("cannot reach %1: %2")
                  .arg(m_controlUrl.toString(), socket.errorString()));
    QByteArray request = method + ' ' + pathAndQuery +
                         " HTTP/1.1\r\nHost: " + m_controlUrl.authority().toLatin1() +
                         "\r\nConnection: close\r\n"
                         "Content-Type: application/x-www-form-urlencoded\r\n"
                         "Content-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(request);
    QByteArray reply;
    // Reads while the socket is open or still holds data. A reply over 1 MiB ends the process. A
    // wait that times out while still connected also ends it, but a close by the server just
    // leaves the loop.
    while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
        reply += socket.readAll();
        if (reply.size() > 1024 * 1024)
            fatal(QStringLiteral("the OAuth2 test server sent too much"));
        if (socket.state() != QAbstractSocket::ConnectedState)
            break;
        if (!socket.waitForReadyRead(10000) && socket.state() == QAbstractSocket::ConnectedState)
            fatal(QStringLiteral("the OAuth2 test server did not answer %1")
                      .arg(QString::fromLatin1(method + ' ' + pathAndQuery)));
    }
    // Picks up bytes that arrived together with the close.
    reply += socket.readAll();
    const qsizetype headerEnd = reply.indexOf("\r\n\r\n");
    // mid(9, 3) is the status code after "HTTP/1.1 ", so "HTTP/1.1 200 OK" passes. Any other code,
    // or a reply without a blank line, fails and shows its first 300 bytes.
    if (!reply.startsWith("HTTP/1.") || reply.mid(9, 3) != "200" || headerEnd < 0)
        fatal(QStringLiteral("the OAuth2 test server refused %1: %2")
                  .arg(QString::fromLatin1(method + ' ' + pathAndQuery),
                       QString::fromLatin1(reply.left(300))));
    // +4 skips the blank line itself.
    return reply.mid(headerEnd + 4);
}

// Missing fields read as empty or 0. Only an empty access or refresh token counts as a failure.
OAuthTestServer::Tokens OAuthTestServer::issueTokens(const QByteArray& user)
{
    const QJsonObject reply =
        QJsonDocument::fromJson(control("POST", "/control/issue?" + userQuery(user))).object();
    Tokens tokens;
    tokens.accessToken = reply.value(QStringLiteral("access_token")).toString().toLatin1();
    tokens.refreshToken = reply.value(QStringLiteral("refresh_token")).toString().toLatin1();
    tokens.expiresIn = reply.value(QStringLiteral("expires_in")).toInteger();
    tokens.scope = reply.value(QStringLiteral("scope")).toString().toLatin1();
    if (tokens.accessToken.isEmpty() || tokens.refreshToken.isEmpty())
        fatal(QStringLiteral("the OAuth2 test server issued no tokens"));
    return tokens;
}

void OAuthTestServer::expireAccessTokens(const QByteArray& user)
{
    control("POST", "/control/expire?" + userQuery(user));
}

void OAuthTestServer::revokeAll(const QByteArray& user)
{
    control("POST", "/control/revoke?" + userQuery(user));
}

void OAuthTestServer::setLifetime(const QByteArray& user, int seconds)
{
    control("POST",
            "/control/lifetime?" + userQuery(user) + "&seconds=" + QByteArray::number(seconds));
}

void OAuthTestServer::setTokenLength(const QByteArray& user, int characters)
{
    control("POST",
            "/control/length?" + userQuery(user) + "&chars=" + QByteArray::number(characters));
}

void OAuthTestServer::refuseNextAuthorization(const QByteArray& user)
{
    control("POST", "/control/refuse?" + userQuery(user));
}

int OAuthTestServer::tokenCalls(const QByteArray& user, const QByteArray& grant)
{
    const QJsonObject calls =
        QJsonDocument::fromJson(control("GET", "/control/calls?" + userQuery(user))).object();
    // A grant the reply does not list, or a body that is not JSON, counts as 0.
    return calls.value(QString::fromLatin1(grant)).toInt();
}

// The token goes in the form body and is percent-encoded, so characters such as + and / survive
// form decoding. A missing "active" reads as false.
bool OAuthTestServer::isActive(const QByteArray& accessToken)
{
    const QJsonObject reply =
        QJsonDocument::fromJson(
            control("POST", "/introspect", "token=" + QUrl::toPercentEncoding(accessToken)))
            .object();
    return reply.value(QStringLiteral("active")).toBool();
}
