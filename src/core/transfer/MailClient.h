// What the POP3 and the SMTP client share: the connection and its server field, the state
// shown to the person, how an operation starts and how its failures are noted. Each rule of
// that lives here once; the protocols themselves stay in PopClient and SmtpClient.
#pragma once

#include "core/config/Result.h"
#include "core/transfer/ClientStatus.h"
#include "core/transfer/MailSocket.h"
#include "core/transfer/OAuthSasl.h"
#include "core/transfer/ServerAddress.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class MailClient : public QObject
{
    Q_OBJECT
public:
    ~MailClient() override;

    void setRemoteHost(const QString& host) { m_remoteHost = host; }
    QString RemoteHost() const { return m_remoteHost; }
    // The port the current RemoteHost names (the protocol's own when it names none; 0 if
    // unparsable).
    int RemotePort() const;
    // Milliseconds without an answer after which an operation fails (default 30000).
    void setTimeout(int milliseconds) { m_socket.setTimeout(milliseconds); }
    int Timeout() const { return m_socket.timeout(); }

    // Drops the connection at once; a running operation ends with an error.
    void Cancel();

    int ProtocolState() const { return m_protocolState; }
    // 0 after a successful operation, otherwise a MailFailure value.
    int LastError() const { return static_cast<int>(m_status.lastError); }
    QString ErrorText() const { return m_status.errorText; }
    // Exactly disconnectedText() whenever no connection is open.
    QString StateText() const { return m_stateText; }
    // "Disconnected", in the person's language.
    static QString disconnectedText();
    bool isEncrypted() const { return m_socket.isEncrypted(); }
    // A certificate the person trusted for this server (see MailSocket).
    void setTrustedCertificate(const QString& entry) { m_socket.setTrustedCertificate(entry); }
    // The certificate that made the last connection fail; null when none did.
    const CertificateProblem& certificateProblem() const { return m_socket.certificateProblem(); }

Q_SIGNALS:
    void stateChanged();

protected:
    // kind names the server in texts ("POP3", "SMTP").
    MailClient(QString kind, ServerAddress::Protocol protocol, QObject* parent);

    // The line without its line break.
    static QByteArray chomp(QByteArray line);

    void setState(const QString& text, int protocolState);
    // "Connected" or "Connected (TLS)", as the connection is.
    void setConnected(int protocolState);
    // Aborts the connection and shows it gone; a client that remembers more of a session
    // forgets it here too.
    virtual void dropConnection();

    // One operation at a time: the error for a second while the first runs (an Operation
    // that has not started()).
    bool busy() const { return m_status.busy; }
    Error busyError() const;
    // Notes a failure found on this side (a setting, a missing login): nothing was sent.
    Error localFailure(const QString& text);
    // The server's refusal: "The POP3 server host:port <what>: <reply>".
    Error refused(MailFailure failure, const QString& what, const QString& reply);
    // The server sent what its protocol does not allow, or more than a real one ever sends;
    // the connection is aborted.
    Error notProtocol(const QByteArray& text);
    Error tooLong(const QString& what, qint64 limit);
    // A reply to what carried a secret, as it may be shown: withheld whole when it quotes one.
    static QByteArray shownReply(const QByteArray& reply, const QList<QByteArray>& secrets);
    // Notes the error of a failed step whose text may quote a secret the server was sent;
    // returns the masked text. Unlike ClientStatus::failed the masked text always replaces
    // what was noted, so the secret never stays in ErrorText().
    QString failedWithSecrets(const ClientStatus::Operation& op, const Error& error,
                              const QList<QByteArray>& secrets);
    // Opens the connection to the server field, showing "Connecting"; a field that names no
    // server is noted as a failure to connect. The operation is the caller's own and outlives
    // the call.
    QCoro::Task<Result<void>> openConnection(const ClientStatus::Operation& op);
    // Sends one command line and reads its answer with the protocol's own reader.
    template <typename Client, typename Answer>
    QCoro::Task<Result<Answer>> exchange(QByteArray line,
                                         QCoro::Task<Result<Answer>> (Client::*readAnswer)())
    {
        const auto written = co_await m_socket.write(line + "\r\n");
        if (!written)
            co_return written.error();
        auto answer = co_await (static_cast<Client*>(this)->*readAnswer)();
        co_return answer;
    }
    // What a login sends: a password, or an OAuth2 access token.
    enum class Secret
    {
        Password,
        AccessToken,
    };
    // The one check before a secret is sent. A password goes over a connection that is not
    // encrypted only where ServerAddress allows it; an access token never does, not even to
    // this machine or with "None" chosen: it opens the whole account, often more than mail.
    // The error says why and what to change.
    Result<void> mayLogIn(Secret secret = Secret::Password);
    // A server's refusal of an access token as it may be shown: never the token, in any form,
    // and with the reason its error challenge gave.
    static QByteArray shownTokenRefusal(const OAuthSasl::Exchange& sasl, const QByteArray& reply);
    // Sends the answer to a challenge of a token login; a challenge the mechanism does not
    // allow (one after the error challenge) is the server's fault and ends the connection.
    QCoro::Task<Result<void>> answerChallenge(OAuthSasl::Exchange& sasl, QByteArray challenge);
    // The server field asked for an upgrade the server does not offer.
    Error upgradeMissing();
    // The orderly close after the logout reply; the connection is then shown gone, unless a
    // Cancel() came meanwhile, which is the operation's error.
    QCoro::Task<Result<void>> closeConnection(const ClientStatus::Operation& op);

    MailSocket m_socket;
    ClientStatus m_status;
    int m_protocolState = 0;

private:
    QString upgradeCommand() const;

    QString m_kind;
    ServerAddress::Protocol m_protocol;
    QString m_remoteHost;
    QString m_stateText;
};
