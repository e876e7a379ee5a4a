// One browser sign-in with the person's OAuth2 provider (RFC 6749 authorization code with
// PKCE S256, RFC 7636, through a loopback redirect, RFC 8252): builds the address the person
// opens, starts the browser, waits for the redirect (bounded, and cancellable), checks its
// state, trades the code at the token endpoint and stores the tokens in the TokenStore. The
// Servers page's "Sign in..." (SignInDialog) and `quorvexctl authorize` each run one.
#pragma once

#include "core/auth/LoopbackReceiver.h"
#include "core/auth/TokenEndpoint.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>

class ServerSettings;
class TokenStore;

class OAuthSignIn : public QObject
{
    Q_OBJECT

public:
    struct Outcome
    {
        enum Status
        {
            SignedIn,  // the tokens are stored
            Cancelled, // cancel()
            TimedOut,  // no redirect within the timeout
            Refused,   // the provider said no (consent denied, code or client refused)
            Failed,    // could not be done: settings missing, no listener, server unreachable,
                       // the tokens could not be stored
        };
        Status status = Failed;
        QString text; // for the person; never holds a token, a code or the client secret
    };

    static constexpr std::chrono::milliseconds defaultTimeout{5 * 60 * 1000};

    OAuthSignIn(ServerSettings& servers, TokenStore& tokens, QObject* parent = nullptr);

    // How long the person has to finish in the browser.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // Whether run() starts the browser itself (quorvexctl authorize --no-browser does not).
    void setOpensBrowser(bool opens) { m_opensBrowser = opens; }
    TokenEndpoint& endpoint() { return m_endpoint; }

    QCoro::Task<Outcome> run();
    // Ends a running sign-in as Cancelled; nothing is stored.
    void cancel();

    // The address the person opens; valid once addressReady() was emitted.
    const QUrl& address() const { return m_address; }
    // Why the browser could not be started, when it could not (the address is shown anyway).
    const QString& browserTrouble() const { return m_browserTrouble; }

signals:
    // The address to open, once the browser was started (or could not be: browserTrouble()).
    void addressReady(const QUrl& address);
    // The redirect arrived and the code is being traded for tokens.
    void exchanging();

private:
    Outcome outcome(Outcome::Status status, const QString& text);

    ServerSettings& m_servers;
    TokenStore& m_tokens;
    TokenEndpoint m_endpoint;
    LoopbackReceiver* m_receiver = nullptr;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    bool m_opensBrowser = true;
    bool m_cancelled = false;
    QUrl m_address;
    QString m_browserTrouble;
};
