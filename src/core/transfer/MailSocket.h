// One line-based mail protocol connection (POP3 or SMTP) over QSslSocket: connect plainly or
// with implicit TLS, upgrade to TLS, read reply lines, write commands. Every wait is bounded by
// the timeout and ends early when the connection drops or is aborted.
#pragma once

#include "core/config/Result.h"
#include "core/transfer/ServerAddress.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QSslSocket>

// Why the last operation of a mail client failed; 0 means it did not.
enum class MailFailure
{
    None = 0,
    Connect = 1,   // the server could not be reached
    Tls = 2,       // certificate or handshake problem, or an offered upgrade that failed
    Timeout = 3,   // no answer within the timeout
    Closed = 4,    // the server closed the connection
    Cancelled = 5, // Cancel() was called
    Refused = 6,   // the server answered with an error reply
    Local = 7,     // bad input or a file that could not be written; nothing was sent
    Busy = 8,      // another operation of the same client was still running
    Protocol = 9,  // the server's answer made no sense
};

class MailSocket : public QObject
{
    Q_OBJECT
public:
    explicit MailSocket(QObject* parent = nullptr);

    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    int timeout() const { return m_timeout; }

    // kind names the server in error texts ("POP3", "SMTP").
    QCoro::Task<Result<void>> open(ServerAddress address, QString kind);
    QCoro::Task<Result<void>> startTls();
    // One line with its line break.
    QCoro::Task<Result<QByteArray>> readLine();
    // Every whole line that has arrived, each with its line break, at most maxLength bytes in
    // all; a line longer than that comes in pieces of maxLength bytes (only the last piece ends
    // in a line break). For long multi-line answers: one wait for many lines.
    QCoro::Task<Result<QByteArray>> readLines(qint64 maxLength);
    // Queues data for sending; returns once at most a small backlog is left, which the next
    // wait for an answer sends.
    QCoro::Task<Result<void>> write(QByteArray data);
    // Orderly close after the last reply; the connection is aborted when it does not close soon.
    QCoro::Task<void> close();
    // Ends the connection at once; every operation waiting on it ends with MailFailure::Cancelled.
    void abort();

    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool isEncrypted() const { return m_socket.isEncrypted(); }
    bool isLoopback() const;
    QHostAddress localAddress() const { return m_socket.localAddress(); }
    const ServerAddress& address() const { return m_address; }
    // "the POP3 server host:port", for error texts.
    QString serverName() const;
    // The same at the start of a sentence: "The POP3 server host:port".
    QString ServerNameCapitalised() const;
    MailFailure lastFailure() const { return m_failure; }

Q_SIGNALS:
    void aborted();

private:
    enum class Wait
    {
        Connected,
        Encrypted,
        Readable,
        Written,
        Disconnected
    };
    QCoro::Task<bool> waitFor(Wait what, int milliseconds);
    // Waits for more to read; false when the connection failed, timed out or was cancelled.
    QCoro::Task<bool> waitForMore(quint64 generation);
    Error fail(MailFailure failure, const QString& text);
    Error failFromSocket(quint64 generation);
    QString tlsErrorText() const;

    QSslSocket m_socket;
    ServerAddress m_address;
    QString m_kind;
    int m_timeout = 30000;
    quint64 m_generation = 0;
    MailFailure m_failure = MailFailure::None;
};
