// The two SASL mechanisms that log in with an OAuth2 access token, OAUTHBEARER (RFC 7628) and
// XOAUTH2, as POP3 and SMTP both use them: which one to take from what a server offers, what
// the client sends, how it answers the server's error challenge, and what of that challenge
// is shown. The framing of each protocol stays in PopClient and SmtpClient.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class OAuthSasl
{
public:
    enum class Mechanism
    {
        OAuthBearer,
        XOAuth2,
    };

    // A challenge line is a short base64 JSON error (or nothing) in practice; a server that
    // sends more is not read on.
    static constexpr qint64 maxChallengeLine = 8 * 1024;

    // OAUTHBEARER when offered (the standard), else XOAUTH2; none when the server offers
    // neither. `offered` holds mechanism names in any case.
    static std::optional<Mechanism> choose(const QList<QByteArray>& offered);
    static QByteArray name(Mechanism mechanism);

    // Whether the user name and token can be sent at all: a token is one word of printable
    // ASCII (RFC 6750), and no control byte may end a field early.
    static bool usable(const QByteArray& user, const QByteArray& accessToken);
    // The client's first message, not yet in base64.
    static QByteArray initialResponse(Mechanism mechanism, const QByteArray& user,
                                      const QByteArray& accessToken);
    // What answers the server's error challenge, in base64 as sent: XOAUTH2 wants an empty
    // line, OAUTHBEARER a single 0x01 (RFC 7628, 3.2.3).
    static QByteArray challengeAnswer(Mechanism mechanism);
    // Every form in which the token may come back in a server's reply: a reply that quotes
    // one is not shown.
    static QList<QByteArray> secrets(const QByteArray& accessToken,
                                     const QByteArray& initialResponse);
    // The reason a base64 JSON error challenge gives ("invalid_token", "401"), in printable
    // ASCII and short; empty when it gives none that can be read.
    static QByteArray reasonOf(const QByteArray& challenge);
    // Why nothing was sent: the user name or token cannot go out (see usable()), or the server
    // (named as in texts) offers neither mechanism.
    static QString unusableText();
    static QString notOfferedText(const QString& server);

    // The client's side of one AUTH exchange: the initial response goes with the command when
    // that stays within the protocol's longest command line, else after the server's empty
    // challenge; an error then comes as a challenge, which the mechanism's answer ends before
    // the server refuses. Anything further is more than either mechanism allows.
    class Exchange
    {
    public:
        Exchange(Mechanism mechanism, const QByteArray& user, const QByteArray& accessToken,
                 qsizetype longestCommand);
        Mechanism mechanism() const { return m_mechanism; }
        // "AUTH <mechanism>[ <initial response>]", without the line break.
        QByteArray command() const { return m_command; }
        // The line (base64, without the line break) that answers a challenge (base64, as the
        // server sent it); none when the server asks more than the mechanism allows.
        std::optional<QByteArray> answer(const QByteArray& challenge);
        // What the error challenge gave as the reason; empty when none came or none was readable.
        QByteArray reason() const { return m_reason; }
        QList<QByteArray> secrets() const { return m_secrets; }

    private:
        Mechanism m_mechanism;
        QByteArray m_encoded; // the initial response in base64
        QByteArray m_command;
        QList<QByteArray> m_secrets;
        QByteArray m_reason;
        bool m_responseSent = false;
        bool m_answered = false;
    };
};
