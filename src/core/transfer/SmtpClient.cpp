/*
 * Runs an SMTP session on top of MailClient's connection handling. Connect opens the connection,
 * expects a 220 greeting, sends EHLO (or HELO), upgrades with STARTTLS when the server offers it
 * or the address demands it, checks that the login may be sent over this connection, and then logs
 * in with PLAIN, LOGIN or an access-token mechanism, leaving the client Ready. Send and SendRaw
 * each prepare a data section and hand it to transmit, which runs MAIL FROM, RCPT TO and DATA and
 * resets the session after a refusal. m_extensions, which hello fills, decides STARTTLS, AUTH and
 * 8BITMIME. setCredentials and setAccessToken replace each other's secret, and only the last one
 * called takes effect.
 */
#include "core/transfer/SmtpClient.h"

#include "core/data/LineSplit.h"
#include "core/transfer/OutgoingMessage.h"

#include <QHostAddress>
#include <algorithm>

SmtpClient::SmtpClient(QObject* parent)
    : MailClient(QStringLiteral("SMTP"), ServerAddress::Protocol::Smtp, parent)
{}

void SmtpClient::setCredentials(const QByteArray& user, const QByteArray& password)
{
    m_user = user;
    m_password = password;
    // A password login carries no token, so a token set earlier is discarded here and m_tokenLogin
    // turns the token path off.
    m_accessToken.clear();
    m_tokenLogin = false;
}

void SmtpClient::setAccessToken(const QByteArray& user, const QByteArray& accessToken)
{
    m_user = user;
    // The reverse of setCredentials: a stale password never travels alongside the token.
    m_password.clear();
    m_accessToken = accessToken;
    m_tokenLogin = true;
}

QList<QByteArray> SmtpClient::loginSecrets() const
{
    // With a password login the password is the only secret to hide in failure text.
    if (!m_tokenLogin)
        return {m_password};
    // The initial response of either mechanism, in every form the server may quote.
    QList<QByteArray> secrets;
    // The mechanism the server will pick is not known here, so the initial responses of both are
    // listed for hiding.
    for (const auto mechanism : {OAuthSasl::Mechanism::OAuthBearer, OAuthSasl::Mechanism::XOAuth2})
        secrets << OAuthSasl::secrets(m_accessToken,
                                      OAuthSasl::initialResponse(mechanism, m_user, m_accessToken));
    return secrets;
}

void SmtpClient::dropConnection()
{
    // Cleared before the base class drops the connection, so a later session never starts out
    // marked as logged in.
    m_authenticated = false;
    MailClient::dropConnection();
}

Error SmtpClient::abandon(const ClientStatus::Operation& op, const Error& error)
{
    // Noted before the connection goes: dropping it first would make a timeout look cancelled.
    (void)m_status.failed(op, m_socket, error);
    if (op.current())
        dropConnection();
    return error;
}

Error SmtpClient::refused(const QString& what, const Reply& reply, MailFailure failure)
{
    return MailClient::refused(failure, what,
                               QString::number(reply.code) + u' ' + QString::fromUtf8(reply.text));
}

Error SmtpClient::notConnected()
{
    return localFailure(QStringLiteral("Not connected to the SMTP server."));
}

QCoro::Task<Result<SmtpClient::Reply>> SmtpClient::readReply()
{
    return readReplyWithin(MailSocket::maxStatusLine);
}

QCoro::Task<Result<SmtpClient::Reply>> SmtpClient::readReplyWithin(qint64 limit)
{
    Reply reply;
    // The limit applies to the whole reply across all of its lines, not only to each single line.
    qint64 total = 0;
    for (;;) {
        auto line = co_await m_socket.readLine(limit);
        if (!line)
            co_return line.error();
        // A reply is a few lines; one that goes on and on must not fill the memory.
        total += line->size();
        if (total > limit)
            co_return tooLong(QStringLiteral("a reply"), limit);
        const QByteArray text = chomp(*line);
        bool ok = false;
        // The first three characters are the code. A bare "250" has no fourth character and counts
        // as a final line.
        const int code = text.left(3).toInt(&ok);
        const char separator = text.size() > 3 ? text.at(3) : ' ';
        // Codes below 200 are refused as a protocol error. Every continuation line must repeat the
        // code of the first line.
        if (!ok || code < 200 || code > 599 || (separator != ' ' && separator != '-') ||
            (reply.code != 0 && code != reply.code))
            co_return notProtocol(text);
        reply.code = code;
        // "250-host" then "250 OK" give code 250, lines "host" and "OK", and text "host / OK";
        // mid(4) of a bare three-character line is empty.
        reply.lines << text.mid(4);
        if (separator == ' ')
            break;
    }
    reply.text = reply.lines.join(" / ");
    co_return reply;
}

QCoro::Task<Result<SmtpClient::Reply>> SmtpClient::command(QByteArray line)
{
    return exchange(std::move(line), &SmtpClient::readReply);
}

// EHLO with the address literal of our end of the connection: it is true, and it names no
// machine the person may not want named. HELO when the server does not know EHLO.
QCoro::Task<Result<void>> SmtpClient::hello()
{
    const QHostAddress local = m_socket.localAddress();
    // The IPv6 form needs the "IPv6:" tag inside the brackets, while an IPv4 literal goes in bare
    // brackets.
    QByteArray literal = local.toString().toLatin1();
    bool isV4 = false;
    // An IPv4-mapped IPv6 local address converts here, so it is named in dotted IPv4 form rather
    // than as ::ffff:….
    local.toIPv4Address(&isV4);
    if (isV4)
        literal = QHostAddress(local.toIPv4Address()).toString().toLatin1();
    const QByteArray name = isV4 ? '[' + literal + ']' : "[IPv6:" + literal + ']';

    // Cleared before each EHLO, so the list after STARTTLS replaces the one sent in plain text.
    m_extensions.clear();
    const auto ehlo = co_await command("EHLO " + name);
    if (!ehlo)
        co_return ehlo.error();
    if (ehlo->positive()) {
        for (qsizetype i = 1; i < ehlo->lines.size(); ++i)
            m_extensions << ehlo->lines.at(i).trimmed().toUpper();
        co_return Result<void>();
    }
    // After HELO m_extensions stays empty, so no STARTTLS, AUTH or 8BITMIME is used later.
    const auto helo = co_await command("HELO " + name);
    if (!helo)
        co_return helo.error();
    if (!helo->positive())
        co_return refused(QStringLiteral("refused the greeting"), *helo, MailFailure::Connect);
    co_return Result<void>();
}

QCoro::Task<Result<void>> SmtpClient::authenticate()
{
    QList<QByteArray> mechanisms;
    for (const QByteArray& extension : m_extensions) {
        // "AUTH=" is the older spelling of the same line; mid(5) keeps the mechanism list after
        // either form.
        if (extension.startsWith("AUTH ") || extension.startsWith("AUTH="))
            mechanisms << extension.mid(5).split(' ');
    }
    if (m_tokenLogin)
        co_return co_await authenticateWithToken(mechanisms);
    // With no user, or no AUTH advertised, the session goes on unauthenticated and m_authenticated
    // stays false.
    if (m_user.isEmpty() || mechanisms.isEmpty())
        co_return Result<void>();
    // PLAIN separates its fields with NUL bytes, so a NUL inside a field would shift them.
    if (m_user.contains('\0') || m_password.contains('\0'))
        co_return localFailure(QStringLiteral("The user name or password contains a NUL byte."));

    const QString what = QStringLiteral("refused the login");
    // An empty authorisation identity, then NUL, user, NUL, password, all base64-encoded.
    const QByteArray token = (QByteArray(1, '\0') + m_user + '\0' + m_password).toBase64();
    // A reply to what carried the password is not shown when it repeats it, in any form.
    const auto refusedSecret = [&](Reply reply) {
        reply.text = shownReply(reply.text, {m_password, m_password.toBase64(), token});
        return refused(what, reply);
    };
    // PLAIN is preferred because it takes a single round trip; LOGIN needs three, each expecting
    // 334 until the final 235.
    if (mechanisms.contains("PLAIN")) {
        const auto reply = co_await command("AUTH PLAIN " + token);
        if (!reply)
            co_return reply.error();
        if (reply->code != 235)
            co_return refusedSecret(*reply);
    } else if (mechanisms.contains("LOGIN")) {
        const auto start = co_await command("AUTH LOGIN");
        if (!start)
            co_return start.error();
        if (start->code != 334)
            co_return refused(what, *start);
        const auto user = co_await command(m_user.toBase64());
        if (!user)
            co_return user.error();
        if (user->code != 334)
            co_return refused(what, *user);
        const auto password = co_await command(m_password.toBase64());
        if (!password)
            co_return password.error();
        if (password->code != 235)
            co_return refusedSecret(*password);
    } else {
        // Neither known mechanism is offered, so the session carries on without logging in.
        co_return Result<void>();
    }
    m_authenticated = true;
    co_return Result<void>();
}

QCoro::Task<Result<void>> SmtpClient::authenticateWithToken(QList<QByteArray> mechanisms)
{
    if (!OAuthSasl::usable(m_user, m_accessToken))
        co_return localFailure(OAuthSasl::unusableText());
    const auto mechanism = OAuthSasl::choose(mechanisms);
    // Going on without AUTH would only have the message refused, or relayed unauthenticated.
    if (!mechanism)
        co_return localFailure(OAuthSasl::notOfferedText(m_socket.ServerNameCapitalised()));
    // RFC 4954: an AUTH line with its initial response may run to 12288 octets.
    OAuthSasl::Exchange sasl(*mechanism, m_user, m_accessToken, 12288);
    // Written directly rather than through command(), because the replies are read with the larger
    // challenge-line limit below.
    const auto written = co_await m_socket.write(sasl.command() + "\r\n");
    if (!written)
        co_return written.error();
    for (;;) {
        auto reply = co_await readReplyWithin(OAuthSasl::maxChallengeLine);
        if (!reply)
            co_return reply.error();
        if (reply->code == 235) {
            m_authenticated = true;
            co_return Result<void>();
        }
        // Any code other than 235 or 334 ends the exchange; the reply text is passed through
        // shownTokenRefusal before it is shown.
        if (reply->code != 334) {
            reply->text = shownTokenRefusal(sasl, reply->text);
            co_return refused(QStringLiteral("refused the access token"), *reply);
        }
        // On success the loop reads the server's next reply; on failure that result is returned
        // unchanged.
        const auto answered = co_await answerChallenge(sasl, reply->text);
        if (!answered)
            co_return answered;
    }
}

QCoro::Task<Result<void>> SmtpClient::Connect()
{
    if (busy())
        co_return busyError();
    // A session left over from earlier is cancelled, so the new one starts from NotConnected.
    if (m_protocolState != NotConnected || m_socket.isConnected())
        Cancel();
    ClientStatus::Operation op(m_status);
    m_authenticated = false;

    const auto opened = co_await openConnection(op);
    if (!opened)
        co_return opened;
    const auto greeting = co_await readReply();
    if (!greeting)
        MAIL_STEP_FAILED(op, greeting);
    if (greeting->code != 220) {
        const Error error =
            refused(QStringLiteral("refused the connection"), *greeting, MailFailure::Connect);
        dropConnection();
        co_return error;
    }
    auto hi = co_await hello();
    if (!hi)
        co_return abandon(op, hi.error());

    const ServerAddress::Tls tls = m_socket.address().tls();
    // Implicit TLS arrives here already encrypted. Off skips the upgrade by the person's choice.
    if (!m_socket.isEncrypted() && tls != ServerAddress::Tls::Off) {
        // Upgrade carries on in plain text when STARTTLS is not offered, but Required stops here.
        if (!m_extensions.contains("STARTTLS")) {
            if (tls == ServerAddress::Tls::Required)
                co_return upgradeMissing();
        } else {
            setState(tr("Starting TLS"), NotConnected);
            const auto starttls = co_await command("STARTTLS");
            if (!starttls)
                MAIL_STEP_FAILED(op, starttls);
            if (starttls->code != 220) {
                // Offered and then refused: never carry on in plain text.
                const Error error = refused(QStringLiteral("offered STARTTLS but refused it"),
                                            *starttls, MailFailure::Tls);
                dropConnection();
                co_return error;
            }
            const auto tls = co_await m_socket.startTls();
            if (!tls)
                MAIL_STEP_FAILED(op, tls);
            // EHLO is repeated after TLS so that the extension list comes from the encrypted
            // session.
            hi = co_await hello();
            if (!hi)
                co_return abandon(op, hi.error());
        }
    }
    // With a password to protect, a session that stayed plain goes no further: the server
    // would be asked for AUTH, or a message would go out without it.
    if (!m_user.isEmpty()) {
        // The check is made for the kind of secret that would actually be sent.
        const auto allowed = mayLogIn(m_tokenLogin ? Secret::AccessToken : Secret::Password);
        if (!allowed) {
            dropConnection();
            co_return allowed;
        }
    }

    setState(tr("Logging in"), NotConnected);
    const auto auth = co_await authenticate();
    if (!auth) {
        // loginSecrets is passed so that the failure text can keep the password or token out of
        // what is shown.
        const QString text = failedWithSecrets(op, auth.error(), loginSecrets());
        if (op.current())
            dropConnection();
        co_return Error{text};
    }
    setConnected(Ready);
    co_return Result<void>();
}

QCoro::Task<Result<void>> SmtpClient::Send(Headers headers, QByteArray body)
{
    ClientStatus::Operation op(m_status);
    if (!op.started())
        co_return busyError();
    if (m_protocolState != Ready)
        co_return notConnected();
    // The message is built for 8-bit transfer only when the server offers 8BITMIME.
    const bool eightBitMime = m_extensions.contains("8BITMIME");
    const auto message = OutgoingMessage::build(headers, body, m_senderAddress, eightBitMime);
    if (!message)
        co_return localFailure(message.error().message);
    m_headers = message->headerBlock();

    co_return co_await transmit(op, message->envelopeSender(), message->recipient(),
                                message->dataSection(), message->isEightBit());
}

QCoro::Task<Result<void>> SmtpClient::SendRaw(QByteArray envelopeFrom, QByteArray envelopeTo,
                                              QByteArray message)
{
    ClientStatus::Operation op(m_status);
    if (!op.started())
        co_return busyError();
    if (m_protocolState != Ready)
        co_return notConnected();
    // Each rule guards the "<…>" form of the MAIL FROM and RCPT TO lines: a CR, LF, angle bracket
    // or space would break the command line or add a new one.
    const auto usable = [](const QByteArray& address) {
        return !address.isEmpty() && !address.contains('\r') && !address.contains('\n') &&
               !address.contains('<') && !address.contains('>') && !address.contains(' ');
    };
    if (!usable(envelopeFrom) || !usable(envelopeTo))
        co_return localFailure(
            QStringLiteral("The message has no usable sender or recipient address."));
    const QByteArray text = LineSplit::toCrLf(message);
    // The header block ends at the first blank line. A message that starts with CRLF has an empty
    // header, and one with no blank line counts as all header.
    const qsizetype headerEnd = text.startsWith("\r\n") ? 0 : text.indexOf("\r\n\r\n");
    // headerEnd + 2 keeps the CRLF that ends the last header line.
    m_headers = headerEnd < 0 ? text : text.left(headerEnd + 2);
    const bool eightBit =
        std::any_of(text.begin(), text.end(), [](char c) { return uchar(c) > 127; });
    co_return co_await transmit(op, envelopeFrom, envelopeTo, OutgoingMessage::dotStuffed(text),
                                eightBit && m_extensions.contains("8BITMIME"));
}

QCoro::Task<Result<void>> SmtpClient::transmit(ClientStatus::Operation& op, QByteArray sender,
                                               QByteArray recipient, QByteArray data, bool eightBit)
{
    setState(tr("Sending"), Ready);
    QByteArray mailFrom = "MAIL FROM:<" + sender + '>';
    if (eightBit)
        mailFrom += " BODY=8BITMIME";
    const auto mail = co_await command(mailFrom);
    if (!mail)
        MAIL_STEP_FAILED(op, mail);
    Result<Reply> step = *mail;
    // what is set again before each step, so a refusal names the step that failed.
    QString what = QStringLiteral("refused the sender <%1>").arg(QString::fromUtf8(sender));
    if (step->code == 250) {
        step = co_await command("RCPT TO:<" + recipient + '>');
        if (!step)
            MAIL_STEP_FAILED(op, step);
        what = QStringLiteral("refused the recipient <%1>").arg(QString::fromUtf8(recipient));
        // 251 means the server will forward the message and still accepts it.
        if (step->code == 250 || step->code == 251) {
            step = co_await command("DATA");
            if (!step)
                MAIL_STEP_FAILED(op, step);
            what = QStringLiteral("refused the message");
            if (step->code == 354) {
                // Written raw: the data section arrives already dot-stuffed from OutgoingMessage.
                const auto written = co_await m_socket.write(data);
                if (!written)
                    MAIL_STEP_FAILED(op, written);
                step = co_await readReply();
                if (!step)
                    MAIL_STEP_FAILED(op, step);
                if (step->code == 250) {
                    setConnected(Ready);
                    co_return Result<void>();
                }
            }
        }
    }
    // step holds the reply of the last step that was reached.
    const Error error = refused(what, *step);
    // Leave the session clean for the next message of the batch.
    if (step->code != 421) {
        const auto reset = co_await command("RSET");
        // A failed RSET leaves the session in an unknown state, so the connection is dropped.
        if (!reset && op.current())
            dropConnection();
    } else if (op.current()) {
        dropConnection();
    }
    if (op.current() && m_socket.isConnected())
        setConnected(Ready);
    if (op.current()) {
        // The refusal is recorded as the last error even when the connection itself survived it.
        m_status.lastError = MailFailure::Refused;
        m_status.errorText = error.message;
    }
    co_return error;
}

QCoro::Task<Result<void>> SmtpClient::Quit()
{
    ClientStatus::Operation op(m_status);
    if (!op.started())
        co_return busyError();
    // With no live connection there is nothing to say goodbye to: only the local state is cleared.
    if (!m_socket.isConnected()) {
        dropConnection();
        co_return Result<void>();
    }
    setState(tr("Closing"), m_protocolState);
    const auto reply = co_await command("QUIT");
    if (!reply)
        MAIL_STEP_FAILED(op, reply);
    // The connection is closed before the QUIT reply is judged, so it goes away even when that
    // reply is not 221.
    const auto closed = co_await closeConnection(op);
    if (!closed)
        co_return closed;
    if (reply->code != 221)
        co_return refused(QStringLiteral("did not close properly"), *reply);
    co_return Result<void>();
}
