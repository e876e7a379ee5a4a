/*
 * Implements the POP3 client as a chain of coroutines over one socket. Connect reads the greeting,
 * keeps any APOP timestamp, asks CAPA and may upgrade with STLS, ending in Authorization. Login or
 * LoginWithToken then moves to Transaction. Only in Transaction do STAT, the UIDL and LIST
 * listings, RETR and DELE run. Quit ends the session. Every public operation first claims the
 * shared ClientStatus (busy() or op.started()) and refuses to start while another runs.
 * m_protocolState decides which commands are allowed, and every status line goes through
 * readStatus, so "+OK" and "-ERR" are told apart in one place.
 */
#include "core/transfer/PopClient.h"

#include "core/data/DataFile.h"
#include "core/data/LineSplit.h"
#include "core/transfer/OutgoingMessage.h"
#include "core/transfer/PasswordMask.h"

#include <QCryptographicHash>
#include <QHash>

#include <algorithm>
#include <cstdio>

namespace {

// NUL counts as well as CR and LF, since any of them could end or cut a command line.
bool hasLineBreak(const QByteArray& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

} // namespace

PopClient::PopClient(QObject* parent)
    : MailClient(QStringLiteral("POP3"), ServerAddress::Protocol::Pop3, parent)
{}

Error PopClient::refused(const QString& what, const Reply& reply)
{
    // The server's status line becomes the error text, under MailFailure::Refused.
    return MailClient::refused(MailFailure::Refused, what, QString::fromUtf8(reply.text));
}

Error PopClient::notLoggedIn()
{
    return localFailure(QStringLiteral("Not logged in to the POP3 server."));
}

QCoro::Task<Result<PopClient::Reply>> PopClient::readStatus()
{
    // One status line: "+OK ..." gives ok true, "-ERR ..." gives ok false, and any other line is a
    // protocol error rather than a refusal.
    auto line = co_await m_socket.readLine();
    if (!line)
        co_return line.error();
    Reply reply;
    reply.text = chomp(*line);
    if (reply.text.startsWith("+OK")) {
        reply.ok = true;
    } else if (!reply.text.startsWith("-ERR")) {
        co_return notProtocol(reply.text);
    }
    co_return reply;
}

QCoro::Task<Result<PopClient::Reply>> PopClient::command(QByteArray line)
{
    // The line is sent through exchange, with readStatus reading the one-line answer.
    return exchange(std::move(line), &PopClient::readStatus);
}

QCoro::Task<Result<QList<QByteArray>>> PopClient::readMultiLine()
{
    QList<QByteArray> lines;
    qint64 total = 0;
    // total counts raw bytes, line breaks included, and is checked before the end mark is looked
    // for. A listing that passes maxListing fails even if its end was near. One leading dot is
    // removed from each stuffed line.
    for (;;) {
        auto line = co_await m_socket.readLine();
        if (!line)
            co_return line.error();
        total += line->size();
        if (total > m_limits.maxListing)
            co_return tooLong(QStringLiteral("a list"), m_limits.maxListing);
        QByteArray text = chomp(*line);
        if (text == ".")
            co_return lines;
        if (text.startsWith('.'))
            text.remove(0, 1);
        lines << text;
    }
}

QCoro::Task<Result<bool>> PopClient::askCapabilities()
{
    // Cleared first so that a refused or failed CAPA leaves no capabilities from an earlier ask,
    // such as the plain-text list before STLS.
    m_capabilities.clear();
    const auto capa = co_await command("CAPA");
    if (!capa)
        co_return capa.error();
    // "-ERR" to CAPA is not an error: false tells Connect that the server's capabilities are
    // unknown.
    if (!capa->ok)
        co_return false;
    const auto lines = co_await readMultiLine();
    if (!lines)
        co_return lines.error();
    for (const QByteArray& line : *lines)
        m_capabilities << line.trimmed().toUpper();
    co_return true;
}

QCoro::Task<Result<void>> PopClient::Connect()
{
    if (busy())
        co_return busyError();
    // A connection still open from before is cancelled, not logged out, so nothing it marked is
    // deleted.
    if (m_protocolState != NotConnected)
        Cancel();
    ClientStatus::Operation op(m_status);

    const auto opened = co_await openConnection(op);
    if (!opened)
        co_return opened;

    // The greeting must be "+OK"; a "-ERR" greeting ends the connection with MailFailure::Connect.
    const auto greeting = co_await readStatus();
    if (!greeting)
        MAIL_STEP_FAILED(op, greeting);
    if (!greeting->ok) {
        const Error error = refused(QStringLiteral("refused the connection"), *greeting);
        m_status.lastError = MailFailure::Connect;
        dropConnection();
        co_return error;
    }
    m_apopTimestamp.clear();
    // The APOP timestamp is the text from the first '<' to the next '>', both kept, and only when
    // it holds an '@'. For example, "+OK ready <12.34@host>" gives "<12.34@host>". Without one,
    // APOP is never tried.
    const qsizetype open = greeting->text.indexOf('<');
    const qsizetype close = greeting->text.indexOf('>', open);
    if (open >= 0 && close > open && greeting->text.mid(open, close - open).contains('@'))
        m_apopTimestamp = greeting->text.mid(open, close - open + 1);

    const auto capa = co_await askCapabilities();
    if (!capa)
        MAIL_STEP_FAILED(op, capa);

    // Cases on a plain connection with TLS not off: CAPA answered without STLS and TLS required
    // gives upgradeMissing. STLS offered, or CAPA unknown, sends STLS. An accepted STLS starts TLS
    // and asks CAPA again over the encrypted link. A refused STLS that was offered fails with
    // MailFailure::Tls. A refused STLS that was not offered fails only when TLS is required, and
    // otherwise the connection stays plain.
    const ServerAddress::Tls tls = m_socket.address().tls();
    if (!m_socket.isEncrypted() && tls != ServerAddress::Tls::Off) {
        const bool offered = m_capabilities.contains("STLS");
        const bool required = tls == ServerAddress::Tls::Required;
        if (!offered && *capa && required)
            co_return upgradeMissing();
        // Without CAPA nothing tells whether STLS exists: ask, and stay plain when it does not.
        if (offered || !*capa) {
            // The state stays NotConnected until the upgrade is settled, so no login can start on
            // the half-ready connection.
            setState(tr("Starting TLS"), NotConnected);
            const auto stls = co_await command("STLS");
            if (!stls)
                MAIL_STEP_FAILED(op, stls);
            if (stls->ok) {
                const auto tls = co_await m_socket.startTls();
                if (!tls)
                    MAIL_STEP_FAILED(op, tls);
                const auto capaAgain = co_await askCapabilities();
                if (!capaAgain)
                    MAIL_STEP_FAILED(op, capaAgain);
            } else if (offered) {
                // An offered upgrade that fails is never answered by talking in plain text.
                const Error error = refused(QStringLiteral("offered STLS but refused it"), *stls);
                m_status.lastError = MailFailure::Tls;
                dropConnection();
                co_return error;
            } else if (required) {
                co_return upgradeMissing();
            }
        }
    }
    // Reached only with the TLS decision settled; from here Login or LoginWithToken may run.
    setConnected(Authorization);
    co_return Result<void>();
}

QCoro::Task<Result<void>> PopClient::loginUserPass(const QByteArray& user,
                                                   const QByteArray& password)
{
    // USER goes first; a refusal there returns before the password is ever sent.
    const auto userReply = co_await command("USER " + user);
    if (!userReply)
        co_return userReply.error();
    if (!userReply->ok)
        co_return refused(QStringLiteral("refused the login"), *userReply);
    const auto passReply = co_await command("PASS " + password);
    if (!passReply)
        co_return passReply.error();
    // The PASS refusal may quote what was sent, so its text passes through shownReply with the
    // password as the secret before it becomes the error.
    if (!passReply->ok) {
        Reply shown = *passReply;
        shown.text = shownReply(shown.text, {password});
        co_return refused(QStringLiteral("refused the login"), shown);
    }
    co_return Result<void>();
}

QCoro::Task<Result<void>> PopClient::loginApop(const QByteArray& user, const QByteArray& password)
{
    // The APOP digest is MD5 over the timestamp (brackets included) followed by the password, in
    // 32 lowercase hex digits.
    const QByteArray digest =
        QCryptographicHash::hash(m_apopTimestamp + password, QCryptographicHash::Md5).toHex();
    const auto reply = co_await command("APOP " + user + ' ' + digest);
    if (!reply)
        co_return reply.error();
    if (!reply->ok)
        co_return refused(QStringLiteral("refused the login"), *reply);
    co_return Result<void>();
}

Result<void> PopClient::readyToLogIn()
{
    if (m_protocolState == Authorization)
        return {};
    // The error names the state the connection is in: already logged in, or not connected at all.
    return localFailure(m_protocolState == Transaction
                            ? QStringLiteral("Already logged in to the POP3 server.")
                            : QStringLiteral("Not connected to the POP3 server."));
}

QCoro::Task<Result<void>> PopClient::Login(QByteArray user, QByteArray password)
{
    ClientStatus::Operation op(m_status);
    if (!op.started())
        co_return busyError();
    if (const auto ready = readyToLogIn(); !ready)
        co_return ready;
    // A line break would end the command early and let the rest run as a command of its own.
    if (hasLineBreak(user) || hasLineBreak(password) || user.isEmpty())
        co_return localFailure(QStringLiteral(
            "The user name is empty, or the user name or password contains a line break."));

    // Neither USER/PASS nor APOP goes over plain text unless that is allowed: a man in the
    // middle who strips STLS from CAPA must not get the password, nor an APOP digest to crack.
    if (const auto allowed = mayLogIn(); !allowed)
        co_return allowed;

    setState(tr("Logging in"), Authorization);
    // Over plain text to another machine, APOP keeps the password off the wire.
    const bool plainRemote = !m_socket.isEncrypted() && !m_socket.isLoopback();
    const bool apop = !m_apopTimestamp.isEmpty();
    // Starts as an error; both branches overwrite it before it is read.
    Result<void> result = Error{};
    if (apop && plainRemote) {
        result = co_await loginApop(user, password);
    } else {
        result = co_await loginUserPass(user, password);
        if (!result && apop && m_socket.isConnected() && op.current()) {
            // The first attempt's failure is cleared so that a successful APOP does not leave it
            // as the last error.
            m_status.lastError = MailFailure::None;
            result = co_await loginApop(user, password);
        }
    }
    if (!result)
        co_return loginFailed(op, result.error(), {password});
    setState(tr("Logged in"), Transaction);
    co_return Result<void>();
}

Error PopClient::loginFailed(const ClientStatus::Operation& op, const Error& error,
                             const QList<QByteArray>& secrets)
{
    // When this operation is still current, a live connection returns to Authorization so another
    // login can be tried, and a dead one is dropped.
    const QString text = failedWithSecrets(op, error, secrets);
    if (op.current()) {
        if (m_socket.isConnected())
            setConnected(Authorization);
        else
            dropConnection();
    }
    return Error{text};
}

QCoro::Task<Result<void>> PopClient::LoginWithToken(QByteArray user, QByteArray accessToken)
{
    ClientStatus::Operation op(m_status);
    if (!op.started())
        co_return busyError();
    if (const auto ready = readyToLogIn(); !ready)
        co_return ready;
    if (!OAuthSasl::usable(user, accessToken))
        co_return localFailure(OAuthSasl::unusableText());
    if (const auto allowed = mayLogIn(Secret::AccessToken); !allowed)
        co_return allowed;
    // A capability line such as "SASL PLAIN OAUTHBEARER" yields its mechanism words.
    // askCapabilities upper-cased every line, so the mechanisms arrive in upper case.
    QList<QByteArray> offered;
    for (const QByteArray& capability : std::as_const(m_capabilities)) {
        if (capability.startsWith("SASL "))
            offered << capability.mid(5).simplified().split(' ');
    }
    const auto mechanism = OAuthSasl::choose(offered);
    if (!mechanism)
        co_return localFailure(OAuthSasl::notOfferedText(m_socket.ServerNameCapitalised()));

    setState(tr("Logging in"), Authorization);
    // RFC 5034: a command with its initial response stays within 255 octets; the tokens of
    // large providers are longer.
    OAuthSasl::Exchange sasl(*mechanism, user, accessToken, 255);
    const auto result = co_await authenticateWithToken(sasl);
    if (!result)
        co_return loginFailed(op, result.error(), sasl.secrets());
    setState(tr("Logged in"), Transaction);
    co_return Result<void>();
}

QCoro::Task<Result<void>> PopClient::authenticateWithToken(OAuthSasl::Exchange sasl)
{
    // Written directly rather than through command(): the answer may be a "+" continuation, which
    // readStatus would reject as a protocol error.
    const auto written = co_await m_socket.write(sasl.command() + "\r\n");
    if (!written)
        co_return written.error();
    for (;;) {
        // Each answer line is bounded by maxChallengeLine.
        const auto line = co_await m_socket.readLine(OAuthSasl::maxChallengeLine);
        if (!line)
            co_return line.error();
        const QByteArray text = chomp(*line);
        // "+OK" succeeds. "-ERR" is a refusal whose text comes from shownTokenRefusal. "+" or "+
        // data" is a challenge whose data after "+ " (empty for a bare "+") is answered before
        // reading again. Anything else is a protocol error with the secrets masked.
        if (text.startsWith("+OK"))
            co_return Result<void>();
        if (text.startsWith("-ERR"))
            co_return refused(QStringLiteral("refused the access token"),
                              Reply{false, shownTokenRefusal(sasl, text)});
        if (text != "+" && !text.startsWith("+ "))
            co_return notProtocol(shownReply(text, sasl.secrets()));
        const auto answered = co_await answerChallenge(sasl, text.mid(2));
        if (!answered)
            co_return answered;
    }
}

QCoro::Task<Result<int>> PopClient::RefreshMessageCount()
{
    ClientStatus::Operation op(m_status);
    if (!op.started())
        co_return busyError();
    if (m_protocolState != Transaction)
        co_return notLoggedIn();
    // A reply such as "+OK 2 320" gives a count of 2 from its second word; a missing or
    // non-numeric count is a protocol failure quoting at most 200 bytes.
    const auto reply = co_await command("STAT");
    if (!reply)
        MAIL_STEP_FAILED(op, reply);
    if (!reply->ok)
        co_return refused(QStringLiteral("refused to count the messages"), *reply);
    const QList<QByteArray> words = reply->text.split(' ');
    bool ok = false;
    const int count = words.size() >= 2 ? words.at(1).toInt(&ok) : 0;
    if (!ok || count < 0) {
        co_return m_status.fail(
            MailFailure::Protocol,
            QStringLiteral("%1 sent a message count that makes no sense: %2")
                .arg(m_socket.ServerNameCapitalised(), QString::fromUtf8(reply->text.left(200))));
    }
    Q_EMIT messageCountChanged(count);
    co_return count;
}

QCoro::Task<Result<qint64>> PopClient::announcedSize(int n)
{
    // "+OK 3 1200" gives 1200. A refused LIST or a reply without a usable third word gives -1, not
    // an error.
    const auto reply = co_await command("LIST " + QByteArray::number(n));
    if (!reply)
        co_return reply.error();
    // "+OK n size"; a server that gives none leaves only the largest-message bound.
    const QList<QByteArray> words = reply->text.simplified().split(' ');
    bool ok = false;
    const qint64 size = reply->ok && words.size() >= 3 ? words.at(2).toLongLong(&ok) : -1;
    if (!ok || size < 0)
        co_return qint64(-1);
    co_return size;
}

bool PopClient::isUniqueId(QByteArrayView id)
{
    // Empty ids and ids longer than maxUniqueIdLength fail before any character is checked.
    if (id.isEmpty() || id.size() > maxUniqueIdLength)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x21 && c <= 0x7e; });
}

QCoro::Task<Result<std::optional<QList<QByteArray>>>> PopClient::listing(QByteArray command,
                                                                         int count, QString what)
{
    ClientStatus::Operation op(m_status);
    if (!op.started())
        co_return busyError();
    if (m_protocolState != Transaction)
        co_return notLoggedIn();
    // A line holds a message number, a blank and at most an id of 70 characters; a little
    // room beyond that for servers that pad. The whole answer may take the time its size
    // needs at the pace a retrieval must keep.
    constexpr qint64 longestLine = 128;
    // One 128-byte line per message plus one for the end mark. For example, a count of 10 allows
    // 1408 bytes, and this figure both sets the time allowed and is named in the tooLong error.
    const qint64 longestAnswer = (qint64(count) + 1) * longestLine;
    const auto reply = co_await exchange(command, &PopClient::readStatus);
    if (!reply)
        MAIL_STEP_FAILED(op, reply);
    // A refused listing gives no list rather than an error, since UIDL is optional.
    if (!reply->ok)
        co_return std::optional<QList<QByteArray>>();
    // Set after the status line, so that the time for the whole listing starts once the server has
    // accepted the command.
    m_socket.setOperationTime(retrieveTime(longestAnswer));

    QList<QByteArray> rest(count);
    QList<bool> seen(count, false);
    qint64 lines = 0;
    for (;;) {
        auto line = co_await m_socket.readLine(longestLine);
        if (!line)
            MAIL_STEP_FAILED(op, line);
        QByteArray text = chomp(*line);
        if (text == ".")
            break;
        // Every line before the end mark counts, even one that is skipped below, so the line count
        // can never pass `count` unnoticed.
        if (++lines > count)
            co_return tooLong(what, longestAnswer);
        const qsizetype blank = text.indexOf(' ');
        bool ok = false;
        const int n = text.left(blank).toInt(&ok);
        // The blank < 0 test matters: without a blank, left(-1) is the whole line, so a bare "3"
        // would otherwise parse as message 3.
        if (!ok || n < 1 || n > count || blank < 0)
            continue; // a line that names no message of this count tells nothing
        // seen stays true, so a third line for the same number is also cleared.
        if (seen[n - 1]) {
            rest[n - 1].clear(); // given twice: neither can be trusted
            continue;
        }
        seen[n - 1] = true;
        rest[n - 1] = text.mid(blank + 1).trimmed();
    }
    co_return std::optional<QList<QByteArray>>(std::move(rest));
}

QCoro::Task<Result<std::optional<QList<QByteArray>>>> PopClient::UniqueIds(int count)
{
    auto answer = co_await listing("UIDL", count, tr("a unique-id listing"));
    // An error or a refused listing passes through unchanged.
    if (!answer || !*answer)
        co_return answer;
    QList<QByteArray>& ids = **answer;
    // Two messages under one id would share one remembered decision.
    QHash<QByteArray, int> uses;
    for (QByteArray& id : ids) {
        if (!isUniqueId(id))
            id.clear();
        else
            ++uses[id];
    }
    for (QByteArray& id : ids) {
        if (!id.isEmpty() && uses.value(id) > 1)
            id.clear();
    }
    co_return answer;
}

QCoro::Task<Result<QList<qint64>>> PopClient::MessageSizes(int count)
{
    const auto answer = co_await listing("LIST", count, tr("a message listing"));
    if (!answer)
        co_return answer.error();
    // Every size starts at -1, so a refused LIST gives all -1 rather than an error, and an
    // unusable entry keeps -1.
    QList<qint64> sizes(count, -1);
    if (!*answer)
        co_return sizes;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const qint64 size = (**answer).at(i).toLongLong(&ok);
        if (ok && size >= 0)
            sizes[i] = size;
    }
    co_return sizes;
}

qint64 PopClient::retrieveTime(qint64 bytes) const
{
    // Milliseconds for `bytes` at minimumPace bytes per second, but never below
    // minimumRetrieveTime. The division truncates to whole seconds first. For example, 10485760
    // bytes at 10240 bytes per second gives 1024000 ms, while 100000 bytes gives 9000 ms and so
    // the 60000 minimum.
    return qMax(m_limits.minimumRetrieveTime, bytes / qMax<qint64>(1, m_limits.minimumPace) * 1000);
}

QCoro::Task<Result<void>> PopClient::RetrieveMessage(int n, QString filePath)
{
    ClientStatus::Operation op(m_status);
    if (!op.started())
        co_return busyError();
    // Reset before any check, so a failed or refused retrieval never leaves the previous message's
    // headers or complete state.
    m_docState = 0;
    m_headers.clear();
    if (m_protocolState != Transaction)
        co_return notLoggedIn();
    if (n < 1)
        co_return localFailure(QStringLiteral("There is no message number %1.").arg(n));

    // Written beside the file and renamed over it once the end mark arrived, so the file is
    // only ever a whole message. It is a scratch copy: the disk is not waited for (the run
    // syncs what it keeps before it logs out). Never through a link planted in its place: the
    // message would land outside the data root. Given up unless committed.
    auto file =
        DataFile::Writer::open(filePath, DataFile::Wait::Never, filePath + QStringLiteral(".part"));
    if (!file)
        co_return m_status.fail(MailFailure::Local, file.errorText());

    setState(tr("Retrieving message %1").arg(n), Transaction);
    // -1 means the server gave no size; only the largest-message bound then applies.
    const auto announced = co_await announcedSize(n);
    if (!announced)
        MAIL_STEP_FAILED(op, announced);
    const auto megabytes = [](qint64 bytes) {
        return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
    };
    // A message announced as too large fails before RETR; the connection stays logged in, so the
    // run can go on with other messages.
    if (*announced > m_limits.maxMessageSize) {
        setState(tr("Logged in"), Transaction);
        co_return m_status.fail(MailFailure::TooLarge,
                                QStringLiteral("Message %1 on %2 is %3 MB, larger than the %4 MB "
                                               "a check takes in.")
                                    .arg(n)
                                    .arg(m_socket.serverName(), megabytes(*announced),
                                         megabytes(m_limits.maxMessageSize)));
    }
    // A message may not run on past what its size announced, nor trickle in for ever.
    const qint64 sizeLimit =
        *announced < 0 ? m_limits.maxMessageSize
                       : qMin(m_limits.maxMessageSize, 2 * *announced + m_limits.sizeSlack);
    const auto reply = co_await command("RETR " + QByteArray::number(n));
    if (!reply)
        MAIL_STEP_FAILED(op, reply);
    if (!reply->ok) {
        setState(tr("Logged in"), Transaction);
        co_return refused(QStringLiteral("did not send message %1").arg(n), *reply);
    }

    // Lines may be long; they arrive in pieces so that no line, and never the whole message,
    // has to fit in memory. Dot-stuffing and the end mark apply only at the start of a line.
    constexpr qint64 pieceSize = 64 * 1024;
    // These flags carry across pieces, because a line may be split between two reads. atLineStart
    // keeps dot handling to real line starts, and inHeader lasts until the first empty line.
    bool atLineStart = true;
    bool inHeader = true;
    bool ended = false;
    QByteArray header;
    qint64 received = 0;
    // The first deadline comes from the announced size, or from the minimum when the size is
    // unknown.
    m_socket.setOperationTime(retrieveTime(qMax<qint64>(*announced, 0)));
    while (!ended) {
        auto lines = co_await m_socket.readLines(pieceSize);
        if (!lines)
            MAIL_STEP_FAILED(op, lines);
        // received counts raw bytes as read, dot-stuffing and the end mark included.
        received += lines->size();
        if (received > sizeLimit) {
            const Error error = m_status.fail(
                MailFailure::TooLarge,
                *announced < 0
                    ? QStringLiteral("Message %1 on %2 ran past %3 MB, the largest a check takes "
                                     "in, so the connection was closed.")
                          .arg(n)
                          .arg(m_socket.serverName(), megabytes(sizeLimit))
                    : QStringLiteral("Message %1 on %2 ran past %3 MB although the server gave "
                                     "its size as %4 bytes, so the connection was closed.")
                          .arg(n)
                          .arg(m_socket.serverName(), megabytes(sizeLimit))
                          .arg(*announced));
            // The connection is dropped because the rest of the message, still in flight, would
            // otherwise be read as the answer to the next command.
            dropConnection();
            co_return error;
        }
        // A message that turns out larger than announced is allowed the time its size needs.
        if (received > *announced)
            m_socket.setOperationTime(retrieveTime(received));
        const QByteArrayView chunk(*lines);
        for (qsizetype at = 0; at < chunk.size();) {
            // Each line keeps its LF. A trailing fragment without one is written as is, and leaves
            // atLineStart false for the next piece.
            const qsizetype lineBreak = chunk.indexOf('\n', at);
            const qsizetype end = lineBreak < 0 ? chunk.size() : lineBreak + 1;
            QByteArrayView line = chunk.sliced(at, end - at);
            at = end;
            // ".\r\n" and a bare ".\n" are both taken as the end mark. Any other line starting
            // with a dot loses one dot, so "..x\r\n" is stored as ".x\r\n".
            if (atLineStart && line.startsWith('.')) {
                if (line == ".\r\n" || line == ".\n") {
                    ended = true;
                    // Nothing may follow the end mark before the next command: it would be
                    // taken as the answer to that command.
                    if (at != chunk.size()) {
                        const Error error = m_status.fail(
                            MailFailure::Protocol,
                            QStringLiteral("%1 sent more than message %2 after its end.")
                                .arg(m_socket.ServerNameCapitalised())
                                .arg(n));
                        dropConnection();
                        co_return error;
                    }
                    break;
                }
                line = line.sliced(1);
            }
            if (inHeader) {
                // The empty line that ends the header is written to the file but not kept in
                // `header`.
                if (atLineStart && (line == "\r\n" || line == "\n"))
                    inHeader = false;
                else
                    header += line;
            }
            // Every unstuffed line goes to the file, the header lines included.
            file->write(line);
            atLineStart = line.endsWith('\n');
        }
    }

    setState(tr("Logged in"), Transaction);
    // The file replaces the old one only here. A failed commit is a local failure, even though the
    // server already sent the whole message.
    if (auto written = file->commit(); !written)
        co_return m_status.fail(MailFailure::Local, written.errorText());
    // Bare LF breaks become CR LF, so headers() always ends every line with CR LF.
    m_headers = LineSplit::toCrLf(header);
    m_docState = DocComplete;
    // Adds the bytes received for this message as counted above, end mark included.
    m_bytesRetrieved += received;
    co_return Result<void>();
}

QCoro::Task<Result<void>> PopClient::DeleteMessage(int n)
{
    ClientStatus::Operation op(m_status);
    if (!op.started())
        co_return busyError();
    if (m_protocolState != Transaction)
        co_return notLoggedIn();
    // A refusal keeps the connection; numbers of other messages are unaffected.
    const auto reply = co_await command("DELE " + QByteArray::number(n));
    if (!reply)
        MAIL_STEP_FAILED(op, reply);
    if (!reply->ok)
        co_return refused(QStringLiteral("did not mark message %1 for deletion").arg(n), *reply);
    co_return Result<void>();
}

QCoro::Task<Result<void>> PopClient::Quit()
{
    ClientStatus::Operation op(m_status);
    if (!op.started())
        co_return busyError();
    // Reset at the start so that quitSent() describes only this call.
    m_quitSent = false;
    // Nothing is open, so the call only sets the disconnected state.
    if (m_protocolState == NotConnected && !m_socket.isConnected()) {
        setState(disconnectedText(), NotConnected);
        co_return Result<void>();
    }
    setState(tr("Closing"), m_protocolState);
    // Written directly rather than through command() so that m_quitSent can be set as soon as QUIT
    // is out, before any answer arrives.
    auto written = co_await m_socket.write("QUIT\r\n");
    if (!written)
        MAIL_STEP_FAILED(op, written);
    m_quitSent = true;
    const auto reply = co_await readStatus();
    if (!reply)
        MAIL_STEP_FAILED(op, reply);
    // The connection is closed even after a "-ERR" answer; the refusal is reported only once it is
    // closed.
    const auto closed = co_await closeConnection(op);
    if (!closed)
        co_return closed;
    if (!reply->ok)
        co_return refused(QStringLiteral("did not log out properly"), *reply);
    co_return Result<void>();
}
