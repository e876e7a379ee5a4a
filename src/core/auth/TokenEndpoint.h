// The provider's token endpoint (RFC 6749 section 4.1.3 and 6): trades the code of a browser
// sign-in (with its PKCE verifier) for tokens, and a refresh token for a new access token.
// Every answer is bounded in size and time, read as hostile, and told in three kinds that say
// what the person can do: Granted, Refused (sign in again, or fix the client ID) and
// Unreachable (try later). No text it makes ever holds a token, a code or the client secret.
#pragma once

#include "core/auth/OAuthConfig.h"
#include "core/auth/OAuthTokens.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <chrono>

class TokenEndpoint : public QObject
{
    Q_OBJECT

public:
    struct Reply
    {
        enum Status
        {
            Granted,     // `tokens` holds what the endpoint issued
            Refused,     // the endpoint said no (revoked consent, wrong code or client)
            Unreachable, // no usable answer: network, TLS, timeout, nonsense, too large
        };
        Status status = Unreachable;
        OAuthTokens tokens;
        // The server's error code ("invalid_grant") when Refused; empty otherwise.
        QString errorCode;
        // For the person: why it was refused or could not be reached.
        QString text;
    };

    // The largest answer taken in; a real token answer is a few kilobytes.
    static constexpr qint64 maxReplyBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds defaultTimeout{30000};

    explicit TokenEndpoint(QObject* parent = nullptr);

    // The whole exchange ends within this time, however the server trickles.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    QCoro::Task<Reply> exchangeCode(OAuthConfig config, QByteArray code, QByteArray verifier,
                                    QByteArray redirectUri);
    // A granted refresh that brings no new refresh token keeps `refreshToken`.
    QCoro::Task<Reply> refresh(OAuthConfig config, QByteArray refreshToken);

    // Ends a running exchange as Unreachable.
    void cancel() { emit cancelRequested(); }

signals:
    void cancelRequested();

private:
    struct Field
    {
        QByteArray name;
        QByteArray value;
    };
    QCoro::Task<Reply> post(OAuthConfig config, QList<Field> fields, QByteArray keptRefresh);

    QNetworkAccessManager m_network;
    std::chrono::milliseconds m_timeout = defaultTimeout;
};
