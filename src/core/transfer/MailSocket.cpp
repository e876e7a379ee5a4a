#include "core/transfer/MailSocket.h"

#include "core/transfer/Gate.h"
#include "core/transfer/TlsTrust.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstring>

MailSocket::MailSocket(QObject* parent) : QObject(parent)
{
    connect(&m_socket, &QSslSocket::readyRead, this, [this] { m_progress = true; });
    connect(&m_socket, &QSslSocket::sslErrors, this, &MailSocket::checkCertificate);
}

void MailSocket::checkCertificate(const QList<QSslError>& errors)
{
    const QSslCertificate certificate = m_socket.peerCertificate();
    // Only the one certificate the person looked at and trusted, and only from that server.
    if (CertificateProblem::trusts(m_trustedCertificate, m_address, certificate)) {
        m_socket.ignoreSslErrors(errors);
        return;
    }
    if (!certificate.isNull())
        m_certificateProblem = CertificateProblem(m_address, certificate, errors);
}

Error MailSocket::tlsFailure(const QString& reason)
{
    QString text =
        QStringLiteral("The secure connection to %1 failed: %2.").arg(serverName(), reason);
    if (!m_certificateProblem.isNull())
        text += u'\n' + m_certificateProblem.describe().join(u'\n');
    return fail(MailFailure::Tls, text);
}

bool MailSocket::isLoopback() const
{
    return m_socket.peerAddress().isLoopback();
}

QString MailSocket::serverName() const
{
    return QStringLiteral("the %1 server %2").arg(m_kind, m_address.display());
}

QString MailSocket::ServerNameCapitalised() const
{
    return QStringLiteral("The %1 server %2").arg(m_kind, m_address.display());
}

void MailSocket::startOperation(qint64 milliseconds)
{
    m_operationStart.start();
    m_operationTime = milliseconds;
    m_progress = false;
}

void MailSocket::setOperationTime(qint64 milliseconds)
{
    if (!m_operationStart.isValid())
        m_operationStart.start();
    m_operationTime = milliseconds;
}

int MailSocket::waitLimit() const
{
    if (!m_operationStart.isValid())
        return m_timeout;
    const qint64 left = m_operationTime - m_operationStart.elapsed();
    return int(std::clamp<qint64>(left, 0, m_timeout));
}

Error MailSocket::fail(MailFailure failure, const QString& text)
{
    m_failure = failure;
    return Error{text};
}

QString MailSocket::tlsErrorText() const
{
    QStringList reasons;
    for (const QSslError& error : m_socket.sslHandshakeErrors())
        reasons << error.errorString();
    if (reasons.isEmpty())
        reasons << m_socket.errorString();
    reasons.removeDuplicates();
    return reasons.join(QStringLiteral("; "));
}

// Called when a wait ended without what it waited for: tells apart a cancel, a drop and a
// timeout. The socket is aborted for a timeout so that a late reply cannot be taken for the
// answer to the next command.
Error MailSocket::failFromSocket(quint64 generation)
{
    if (generation != m_generation)
        return fail(MailFailure::Cancelled, QStringLiteral("Cancelled."));
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        QString reason = m_socket.errorString();
        m_socket.abort();
        if (reason.isEmpty() || m_socket.error() == QAbstractSocket::UnknownSocketError)
            reason = QStringLiteral("The connection was closed");
        return fail(MailFailure::Closed,
                    QStringLiteral("The connection to %1 ended unexpectedly: %2.")
                        .arg(serverName(), reason));
    }
    m_socket.abort();
    // A server that sends nothing at all did not answer; one that keeps sending without
    // coming to an end did not finish.
    if (m_progress && m_deadlineWait)
        return fail(MailFailure::Timeout,
                    QStringLiteral("%1 did not finish its answer within %2 seconds.")
                        .arg(ServerNameCapitalised())
                        .arg(m_operationTime / 1000.0));
    return fail(MailFailure::Timeout, QStringLiteral("%1 did not answer within %2 seconds.")
                                          .arg(ServerNameCapitalised())
                                          .arg(m_timeout / 1000.0));
}

QCoro::Task<bool> MailSocket::waitFor(Wait what, int milliseconds)
{
    // Timers may fire a little early: which bound ended a wait is known only here.
    m_deadlineWait = milliseconds < m_timeout;
    if (milliseconds <= 0)
        co_return false;
    Gate gate;
    auto fire = [&gate] { gate.fire(); };
    switch (what) {
    case Wait::Connected:
        connect(&m_socket, &QSslSocket::connected, &gate, fire);
        break;
    case Wait::Encrypted:
        connect(&m_socket, &QSslSocket::encrypted, &gate, fire);
        break;
    case Wait::Readable:
        connect(&m_socket, &QSslSocket::readyRead, &gate, fire);
        break;
    case Wait::Written:
        connect(&m_socket, &QSslSocket::bytesWritten, &gate, fire);
        connect(&m_socket, &QSslSocket::encryptedBytesWritten, &gate, fire);
        break;
    case Wait::Disconnected:
        break;
    }
    connect(&m_socket, &QSslSocket::errorOccurred, &gate, fire);
    connect(&m_socket, &QSslSocket::disconnected, &gate, fire);
    connect(this, &MailSocket::aborted, &gate, fire);
    const std::chrono::milliseconds limit(milliseconds);
    const auto fired = co_await qCoro(&gate, &Gate::fired, limit);
    co_return fired.has_value();
}

QCoro::Task<Result<void>> MailSocket::open(ServerAddress address, QString kind)
{
    const quint64 generation = ++m_generation;
    m_socket.abort();
    m_address = address;
    m_kind = kind;
    m_failure = MailFailure::None;
    m_certificateProblem = CertificateProblem();
    // Connecting and the greeting together.
    startOperation(m_timeout);

    const auto configuration = TlsTrust::clientConfiguration();
    if (!configuration)
        co_return fail(MailFailure::Tls, configuration.errorText());
    m_socket.setSslConfiguration(*configuration);

    const bool implicitTls = address.tls() == ServerAddress::Tls::Implicit;
    if (implicitTls)
        m_socket.connectToHostEncrypted(address.host(), address.port());
    else
        m_socket.connectToHost(address.host(), address.port());
    co_await waitFor(implicitTls ? Wait::Encrypted : Wait::Connected, waitLimit());
    if (generation != m_generation)
        co_return fail(MailFailure::Cancelled, QStringLiteral("Cancelled."));

    const bool ready = implicitTls ? m_socket.isEncrypted() && isConnected() : isConnected();
    if (ready)
        co_return Result<void>();

    const bool tlsFailed = m_socket.error() == QAbstractSocket::SslHandshakeFailedError ||
                           (implicitTls && isConnected());
    QString reason = tlsFailed ? tlsErrorText() : m_socket.errorString();
    if (tlsFailed && m_socket.error() == QAbstractSocket::UnknownSocketError)
        reason = QStringLiteral("no answer within %1 seconds").arg(m_timeout / 1000.0);
    const bool timedOut = m_socket.state() != QAbstractSocket::UnconnectedState && !tlsFailed;
    m_socket.abort();
    if (tlsFailed)
        co_return tlsFailure(reason);
    if (timedOut)
        co_return fail(MailFailure::Timeout,
                       QStringLiteral("Could not connect to %1: no answer within %2 seconds.")
                           .arg(serverName())
                           .arg(m_timeout / 1000.0));
    co_return fail(MailFailure::Connect,
                   QStringLiteral("Could not connect to %1: %2.").arg(serverName(), reason));
}

QCoro::Task<Result<void>> MailSocket::startTls()
{
    const quint64 generation = m_generation;
    if (!isConnected())
        co_return fail(MailFailure::Closed,
                       QStringLiteral("The connection to %1 is not open.").arg(serverName()));
    // Anything the server sent before the handshake would otherwise be taken as protected:
    // a man in the middle could inject replies this way.
    if (m_socket.bytesAvailable() > 0) {
        m_socket.abort();
        co_return fail(MailFailure::Tls,
                       QStringLiteral("The secure connection to %1 failed: unexpected data before "
                                      "the TLS handshake.")
                           .arg(serverName()));
    }
    startOperation(m_timeout);
    m_socket.startClientEncryption();
    if (!m_socket.isEncrypted())
        co_await waitFor(Wait::Encrypted, waitLimit());
    if (generation != m_generation)
        co_return fail(MailFailure::Cancelled, QStringLiteral("Cancelled."));
    if (m_socket.isEncrypted() && isConnected())
        co_return Result<void>();
    QString reason = tlsErrorText();
    if (m_socket.state() == QAbstractSocket::ConnectedState &&
        m_socket.error() == QAbstractSocket::UnknownSocketError)
        reason = QStringLiteral("no answer within %1 seconds").arg(m_timeout / 1000.0);
    m_socket.abort();
    co_return tlsFailure(reason);
}

QCoro::Task<Result<QByteArray>> MailSocket::readLine(qint64 maxLength)
{
    const quint64 generation = m_generation;
    for (;;) {
        if (generation != m_generation)
            co_return fail(MailFailure::Cancelled, QStringLiteral("Cancelled."));
        // Only the first maxLength bytes are looked at: a line break beyond them, or none at
        // all, is a line too long, whatever else has arrived.
        const qint64 available = m_socket.bytesAvailable();
        if (available > 0) {
            QByteArray head(qMin(available, maxLength), Qt::Uninitialized);
            const qint64 peeked = m_socket.peek(head.data(), head.size());
            if (peeked < 0)
                co_return failFromSocket(generation);
            if (const void* lineBreak = ::memchr(head.constData(), '\n', size_t(peeked))) {
                head.truncate(static_cast<const char*>(lineBreak) - head.constData() + 1);
                if (m_socket.skip(head.size()) != head.size())
                    co_return failFromSocket(generation);
                co_return head;
            }
            if (peeked >= maxLength) {
                m_socket.abort();
                co_return fail(MailFailure::TooLarge,
                               QStringLiteral("%1 sent a line longer than %2 KB; a real server "
                                              "never does, so the connection was closed.")
                                   .arg(ServerNameCapitalised())
                                   .arg(maxLength / 1024));
            }
        }
        const bool more = co_await waitForMore(generation);
        if (!more)
            co_return failFromSocket(generation);
    }
}

QCoro::Task<Result<QByteArray>> MailSocket::readLines(qint64 maxLength)
{
    const quint64 generation = m_generation;
    for (;;) {
        if (generation != m_generation)
            co_return fail(MailFailure::Cancelled, QStringLiteral("Cancelled."));
        const qint64 available = m_socket.bytesAvailable();
        if (m_socket.canReadLine() || available >= maxLength) {
            // Up to the last line break among what has arrived, so that no line is split
            // unless it is longer than maxLength.
            QByteArray lines(qMin(available, maxLength), Qt::Uninitialized);
            const qint64 peeked = m_socket.peek(lines.data(), lines.size());
            if (peeked < 0)
                co_return failFromSocket(generation);
            const void* lastBreak = ::memrchr(lines.constData(), '\n', size_t(peeked));
            const qint64 take =
                lastBreak ? static_cast<const char*>(lastBreak) - lines.constData() + 1 : peeked;
            if (m_socket.skip(take) != take)
                co_return failFromSocket(generation);
            lines.truncate(take);
            co_return lines;
        }
        const bool more = co_await waitForMore(generation);
        if (!more)
            co_return failFromSocket(generation);
    }
}

QCoro::Task<bool> MailSocket::waitForMore(quint64 generation)
{
    if (!isConnected())
        co_return false;
    // Always wait for the next readyRead: awaiting readiness while half a line is buffered
    // would return at once and spin.
    const bool ready = co_await waitFor(Wait::Readable, waitLimit());
    if (ready)
        co_return true;
    // A line completed just as the wait ended still counts.
    co_return generation == m_generation&& m_socket.canReadLine();
}

QCoro::Task<Result<void>> MailSocket::write(QByteArray data)
{
    const quint64 generation = m_generation;
    if (!isConnected())
        co_return failFromSocket(generation);
    // The command and its answer are one operation; a long message may take longer to send,
    // but not at a crawl.
    startOperation(qMax<qint64>(m_timeout, data.size() * 1000 / minimumPace));
    if (m_socket.write(data) != data.size())
        co_return failFromSocket(generation);
    // Every command is followed by a wait for its answer, and that wait sends what is queued:
    // waiting for each write to leave as well would double the waits of a mail check. Only a
    // large backlog (a long message) is waited for, so that a peer that stops reading is
    // noticed while it is sent.
    constexpr qint64 writeAhead = 256 * 1024;
    while (m_socket.bytesToWrite() > writeAhead) {
        if (!isConnected())
            co_return failFromSocket(generation);
        const bool written = co_await waitFor(Wait::Written, waitLimit());
        if (!written || generation != m_generation)
            co_return failFromSocket(generation);
    }
    // After a reset the write buffer is dropped and looks flushed.
    if (!isConnected() || generation != m_generation)
        co_return failFromSocket(generation);
    co_return Result<void>();
}

QCoro::Task<void> MailSocket::close()
{
    const quint64 generation = m_generation;
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        co_return;
    m_socket.disconnectFromHost();
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        co_await waitFor(Wait::Disconnected, qMin(m_timeout, 5000));
    if (generation == m_generation)
        m_socket.abort();
}

void MailSocket::abort()
{
    ++m_generation;
    m_failure = MailFailure::Cancelled;
    m_socket.abort();
    Q_EMIT aborted();
}
