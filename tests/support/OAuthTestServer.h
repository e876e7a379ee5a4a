// The local OAuth2 authorization server of the tests (tests/support/oauth_server.py, started
// with the mail servers): its addresses, tokens without a browser, and the controls a test
// stages expiry, revocation and a refused sign-in with. Every control acts on one user only,
// so that tests running side by side against the same server leave each other alone.
// Blocking calls: for test code only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class OAuthTestServer
{
public:
    struct Tokens
    {
        QByteArray accessToken;
        QByteArray refreshToken;
        qint64 expiresIn = 0; // seconds
        QByteArray scope;
    };

    // The server the environment names (QUORVEX_TEST_OAUTH_URL, QUORVEX_TEST_OAUTH_CONTROL_URL);
    // starts the test servers first when a test runs on its own (see TestServers).
    OAuthTestServer();

    // https://127.0.0.1:PORT, with a certificate from the test CA (QUORVEX_CA_FILE).
    QUrl baseUrl() const { return m_baseUrl; }
    QUrl authorizationUrl() const;
    QUrl tokenUrl() const;
    QUrl revocationUrl() const;
    // The scope a sign-in asks for; the server grants whatever it is asked.
    static QByteArray scope() { return "mail"; }

    // Tokens for `user` without a browser, as if the user had signed in just now.
    Tokens issueTokens(const QByteArray& user);
    // Every access token of `user` expires now; its refresh token still works.
    void expireAccessTokens(const QByteArray& user);
    // Every token of `user` is revoked: logins are refused and so is a refresh.
    void revokeAll(const QByteArray& user);
    // The lifetime of the access tokens issued to `user` from now on (0 or less: expired at
    // once).
    void setLifetime(const QByteArray& user, int seconds);
    // The length of the access tokens issued to `user` from now on (43 unless set; those of
    // large providers are 1 to 3 KB).
    void setTokenLength(const QByteArray& user, int characters);
    // The next authorization for `user` (login_hint) ends in error=access_denied.
    void refuseNextAuthorization(const QByteArray& user);
    // How often the token endpoint was called for `user` with grant type `grant`
    // ("authorization_code", "refresh_token"), refused calls included.
    int tokenCalls(const QByteArray& user, const QByteArray& grant);
    // Whether the server (as Dovecot and the sink ask it) takes `accessToken` now.
    bool isActive(const QByteArray& accessToken);

    // tests/support/oauth_browser: set as $BROWSER, it follows the sign-in to the program's
    // loopback listener.
    static QString browserScript();

private:
    // One request to the plain control address; the body of a 200 reply, or the test fails.
    QByteArray control(const QByteArray& method, const QByteArray& pathAndQuery,
                       const QByteArray& body = {});

    QUrl m_baseUrl;
    QUrl m_controlUrl;
};
