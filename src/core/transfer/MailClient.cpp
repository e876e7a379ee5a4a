/*
 * The common part of the mail protocol clients: it owns the socket, the ClientStatus and the host
 * text, and publishes a state text. Failures pass through m_status.fail, which records the failure
 * kind and text. Helpers for a protocol violation or an oversized answer also abort the socket.
 * The connection coroutines take the current Operation, so that work finishing after a Cancel
 * leaves the status alone. mayLogIn decides whether a password or token may go over the connection
 * as it stands.
 */
#include "core/transfer/MailClient.h"

#include "core/transfer/PasswordMask.h"

MailClient::MailClient(QString kind, ServerAddress::Protocol protocol, QObject* parent)
    : QObject(parent), m_kind(std::move(kind)), m_protocol(protocol),
      m_stateText(disconnectedText())
{}

MailClient::~MailClient()
{
    // Aborting on destruction leaves no open connection behind the object.
    m_socket.abort();
}

QString MailClient::disconnectedText()
{
    return tr("Disconnected");
}

QByteArray MailClient::chomp(QByteArray line)
{
    // Strips any mix of trailing CR and LF: "+OK\r\n\r\n" becomes "+OK".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

int MailClient::RemotePort() const
{
    // The host text is parsed again on each call; text that does not parse gives port 0.
    const auto address = ServerAddress::parse(m_remoteHost, m_protocol);
    return address ? address->port() : 0;
}

void MailClient::setState(const QString& text, int protocolState)
{
    // The protocol state is always stored, but stateChanged is emitted only when the text differs.
    m_protocolState = protocolState;
    if (m_stateText != text) {
        m_stateText = text;
        Q_EMIT stateChanged();
    }
}

void MailClient::setConnected(int protocolState)
{
    // The text reflects encryption at the moment of the call.
    setState(m_socket.isEncrypted() ? tr("Connected (TLS)") : tr("Connected"), protocolState);
}

void MailClient::dropConnection()
{
    m_socket.abort();
    setState(disconnectedText(), 0);
}

void MailClient::Cancel()
{
    // The generation moves on before the socket is aborted, so the running Operation is already
    // stale when its steps fail. Its failed() then records nothing, and its destructor leaves busy
    // alone.
    m_status.cancel();
    dropConnection();
}

Error MailClient::busyError() const
{
    // This goes around m_status, so refusing a second caller does not overwrite the running
    // operation's error.
    return Error{QStringLiteral("The %1 connection is busy.").arg(m_kind)};
}

Error MailClient::localFailure(const QString& text)
{
    return m_status.fail(MailFailure::Local, text);
}

Error MailClient::refused(MailFailure failure, const QString& what, const QString& reply)
{
    return m_status.fail(
        failure, QStringLiteral("%1 %2: %3").arg(m_socket.ServerNameCapitalised(), what, reply));
}

Error MailClient::notProtocol(const QByteArray& text)
{
    // At most 200 bytes of the answer are quoted.
    const Error error =
        m_status.fail(MailFailure::Protocol, QStringLiteral("%1 sent an answer that is not %2: %3")
                                                 .arg(m_socket.ServerNameCapitalised(), m_kind,
                                                      QString::fromUtf8(text.left(200))));
    // After an answer that breaks the protocol, the connection is not used any further.
    m_socket.abort();
    return error;
}

Error MailClient::tooLong(const QString& what, qint64 limit)
{
    // The limit is shown in whole KB by integer division: 65536 gives 64.
    const Error error =
        m_status.fail(MailFailure::TooLarge,
                      QStringLiteral("%1 sent %2 longer than %3 KB; a real server never does, so "
                                     "the connection was closed.")
                          .arg(m_socket.ServerNameCapitalised(), what)
                          .arg(limit / 1024));
    m_socket.abort();
    return error;
}

QByteArray MailClient::shownTokenRefusal(const OAuthSasl::Exchange& sasl, const QByteArray& reply)
{
    // A reply that quotes a secret is replaced whole by the withheld text; the exchange's reason
    // is appended after it.
    QByteArray shown = shownReply(reply, sasl.secrets());
    if (!sasl.reason().isEmpty())
        shown += " (" + sasl.reason() + ')';
    return shown;
}

QCoro::Task<Result<void>> MailClient::answerChallenge(OAuthSasl::Exchange& sasl,
                                                      QByteArray challenge)
{
    // No answer means the exchange had already ended, and notProtocol then aborts the connection.
    const auto answer = sasl.answer(challenge);
    if (!answer)
        co_return notProtocol("a challenge after the end of AUTH " +
                              OAuthSasl::name(sasl.mechanism()));
    const auto sent = co_await m_socket.write(*answer + "\r\n");
    // A failed write is returned as it is, without being recorded in m_status here.
    if (!sent)
        co_return sent.error();
    co_return Result<void>();
}

QByteArray MailClient::shownReply(const QByteArray& reply, const QList<QByteArray>& secrets)
{
    // The whole reply is replaced, not just the secret inside it.
    return PasswordMask::quotes(reply, secrets) ? PasswordMask::withheld().toUtf8() : reply;
}

QString MailClient::failedWithSecrets(const ClientStatus::Operation& op, const Error& error,
                                      const QList<QByteArray>& secrets)
{
    // Some servers quote what they were sent; the password must not reach a message box.
    const QString text = PasswordMask::masked(error.message, secrets);
    // For a stale operation the masked text is still returned, but the status keeps what Cancel
    // left. Otherwise the text always replaces errorText, while an earlier failure kind stays.
    if (op.current()) {
        if (m_status.lastError == MailFailure::None)
            m_status.lastError = ClientStatus::failureOf(m_socket);
        m_status.errorText = text;
    }
    return text;
}

QCoro::Task<Result<void>> MailClient::openConnection(const ClientStatus::Operation& op)
{
    const auto address = ServerAddress::parse(m_remoteHost, m_protocol);
    // A host that does not parse counts as a connection failure.
    if (!address)
        co_return m_status.fail(MailFailure::Connect, address.error().message);
    setState(tr("Connecting"), 0);
    const auto opened = co_await m_socket.open(*address, m_kind);
    // The macro records the failure unless the operation is stale, drops a lost connection, and
    // returns from the coroutine.
    if (!opened)
        MAIL_STEP_FAILED(op, opened);
    co_return Result<void>();
}

QCoro::Task<Result<void>> MailClient::closeConnection(const ClientStatus::Operation& op)
{
    co_await m_socket.close();
    // If Cancel came while closing, it has already dropped the connection and reset the state, so
    // the state is not touched again.
    if (!op.current())
        co_return Error{QStringLiteral("Cancelled.")};
    dropConnection();
    co_return Result<void>();
}

Result<void> MailClient::mayLogIn(Secret secret)
{
    // Over an encrypted connection, any secret may be sent.
    if (m_socket.isEncrypted())
        return {};
    const ServerAddress& address = m_socket.address();
    // An access token is never sent unencrypted, even where a plain password would be allowed. The
    // message separates a server set to no encryption from one that did not offer the upgrade
    // command.
    if (secret == Secret::AccessToken) {
        return m_status.fail(
            MailFailure::Tls,
            address.tls() == ServerAddress::Tls::Off
                ? tr("%1 is set to no encryption, so the access token was not sent: signing in "
                     "with OAuth2 needs an encrypted connection.\nChoose an encryption for this "
                     "server on the Servers page.")
                      .arg(m_socket.ServerNameCapitalised())
                : tr("%1 offers no encryption (it did not offer %2), so the access token was "
                     "not sent: anyone on the way could use it.")
                      .arg(m_socket.ServerNameCapitalised(), upgradeCommand()));
    }
    // Beyond this point a password is refused unless the address allows plain login, which it
    // decides with whether the peer is a loopback address.
    if (address.allowsPlainLogin(m_socket.isLoopback()))
        return {};
    // The same server written with no encryption, offered to the person as a way to allow plain
    // login.
    const QString plainField = ServerAddress::compose(
        m_protocol, address.host(), ServerAddress::Encryption::None, address.port());
    return m_status.fail(
        MailFailure::Tls,
        tr("%1 offers no encryption (it did not offer %2), so the password was not sent: anyone "
           "on the way could read it.\nIf every network between this computer and the server "
           "is your own, choose \"None\" as the encryption of this server on the Servers page, "
           "or write the server as %3.")
            .arg(m_socket.ServerNameCapitalised(), upgradeCommand(), plainField));
}

Error MailClient::upgradeMissing()
{
    const Error error = m_status.fail(
        MailFailure::Tls, tr("%1 does not offer %2, which the encryption chosen for it requires.")
                              .arg(m_socket.ServerNameCapitalised(), upgradeCommand()));
    // The chosen encryption cannot be met, so the connection is not kept.
    dropConnection();
    return error;
}

QString MailClient::upgradeCommand() const
{
    // POP3 uses STLS; every other protocol uses STARTTLS.
    return m_protocol == ServerAddress::Protocol::Pop3 ? QStringLiteral("STLS")
                                                       : QStringLiteral("STARTTLS");
}
