// The SMTP client that auto-responses, stealth copies and answers to requests leave by:
// connect (TLS when offered or asked for, AUTH with the mailbox's user name and password),
// send one plain-text message per call, quit. Every operation is a coroutine bounded by the
// timeout; errors carry the server's reply and never the password.
#pragma once

#include "core/config/Result.h"
#include "core/transfer/MailClient.h"
#include "core/transfer/OAuthSasl.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

class SmtpClient : public MailClient
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    enum ProtocolStates
    {
        NotConnected = 0,
        Ready = 1
    };

    explicit SmtpClient(QObject* parent = nullptr);

    // The server field (setRemoteHost): "host", "host:port", "smtp://host[:port]",
    // "smtps://host[:port]", "[v6]"; a plain connection is upgraded with STARTTLS when the
    // server offers it.
    // Used for AUTH when the server offers it. Once they are set, a session that is not
    // encrypted goes no further unless ServerAddress allows a plain login to the server.
    void setCredentials(const QByteArray& user, const QByteArray& password);
    // Instead of a password: Connect() logs in with this OAuth2 access token, by AUTH
    // OAUTHBEARER when EHLO offers it, else AUTH XOAUTH2. The token never goes over a session
    // that is not encrypted (to any host); a server that offers neither mechanism fails the
    // Connect() before anything is sent (MailFailure::Local), a refused token with
    // MailFailure::Refused. No text ever holds the token.
    void setAccessToken(const QByteArray& user, const QByteArray& accessToken);
    // The "Return Address" setting: its address is the envelope sender of every message and
    // its domain names the Message-IDs.
    void setSenderAddress(const QByteArray& returnAddress) { m_senderAddress = returnAddress; }
    QByteArray senderAddress() const { return m_senderAddress; }

    QCoro::Task<Result<void>> Connect();
    // Sends one message: the given header lines in their order, then Date, Message-ID,
    // MIME-Version, Content-Type and Content-Transfer-Encoding unless given, then the body.
    // The recipient is the address in the "To" header. Nothing is sent when a header holds a
    // line break or "To" holds no usable address.
    QCoro::Task<Result<void>> Send(Headers headers, QByteArray body);
    // Sends a finished message as it stands, for handing a held message back to the user's
    // own mailbox: its bytes unchanged but for CR LF line breaks and the dot-stuffing of the
    // wire. Nothing is sent when an envelope address is empty or not a bare address.
    QCoro::Task<Result<void>> SendRaw(QByteArray envelopeFrom, QByteArray envelopeTo,
                                      QByteArray message);
    QCoro::Task<Result<void>> Quit();

    // The header block of the last message sent (or refused by the server), as sent.
    QByteArray headers() const { return m_headers; }

    bool isAuthenticated() const { return m_authenticated; }

private:
    struct Reply
    {
        int code = 0;
        QByteArray text; // every line of the reply, joined by " / "
        QList<QByteArray> lines;
        bool positive() const { return code >= 200 && code < 400; }
    };

    QCoro::Task<Result<Reply>> readReply();
    // A reply of at most `limit` bytes in all.
    QCoro::Task<Result<Reply>> readReplyWithin(qint64 limit);
    QCoro::Task<Result<Reply>> command(QByteArray line);
    QCoro::Task<Result<void>> hello();
    // MAIL, RCPT and DATA for one message whose DATA section is ready.
    QCoro::Task<Result<void>> transmit(ClientStatus::Operation& op, QByteArray sender,
                                       QByteArray recipient, QByteArray data, bool eightBit);
    QCoro::Task<Result<void>> authenticate();
    QCoro::Task<Result<void>> authenticateWithToken(QList<QByteArray> mechanisms);
    // The secrets a failed login may have been sent, for masking its error.
    QList<QByteArray> loginSecrets() const;
    Error refused(const QString& what, const Reply& reply,
                  MailFailure failure = MailFailure::Refused);
    Error notConnected();
    void dropConnection() override;
    // Ends the session after a step that leaves it useless (a refused or failed greeting).
    Error abandon(const ClientStatus::Operation& op, const Error& error);

    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_accessToken;
    // Set by setAccessToken: an empty token then fails, never falls back to a password login.
    bool m_tokenLogin = false;
    QByteArray m_senderAddress;
    QList<QByteArray> m_extensions; // EHLO keywords, upper case, with their parameters
    bool m_authenticated = false;
    QByteArray m_headers;
};
