// One line-based mail protocol connection (POP3 or SMTP) over QSslSocket: connect plainly or
// with implicit TLS, upgrade to TLS, read reply lines, write commands. Every wait is bounded
// twice: by the timeout without an answer, and by the deadline of the whole operation, which a
// server that trickles its answer cannot move. A wait ends early when the connection drops or
// is aborted, and no line is taken in beyond its bound.
#pragma once

#include "core/config/Result.h"
#include "core/transfer/CertificateProblem.h"
#include "core/transfer/ServerAddress.h"

#include <QByteArray>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QSslSocket>

// Why the last operation of a mail client failed; 0 means it did not.
enum class MailFailure
{
    None = 0,
    Connect = 1,   // the server could not be reached
    Tls = 2,       // certificate or handshake problem, or an offered upgrade that failed
    Timeout = 3,   // no answer within the timeout, or the operation outran its deadline
    Closed = 4,    // the server closed the connection
    Cancelled = 5, // Cancel() was called
    Refused = 6,   // the server answered with an error reply
    Local = 7,     // bad input or a file that could not be written; nothing was sent
    Busy = 8,      // another operation of the same client was still running
    Protocol = 9,  // the server's answer made no sense
    TooLarge = 10, // a line or a message ran past its bound; the connection was dropped
};

class MailSocket : public QObject
{
    Q_OBJECT
public:
    // The longest status, capability or reply line taken in: a real one is far shorter, and a
    // server that never ends its line must not fill the memory.
    static constexpr qint64 maxStatusLine = 64 * 1024;
    // Data is sent at least this fast, or the write fails (bytes per second).
    static constexpr qint64 minimumPace = 10 * 1024;

    explicit MailSocket(QObject* parent = nullptr);

    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    // A certificate the person trusted for this server (CertificateProblem::trustEntry()):
    // accepted from then on although it does not verify; any other one is still refused.
    void setTrustedCertificate(const QString& entry) { m_trustedCertificate = entry; }
    // The certificate that made the last TLS handshake fail; null when none did.
    const CertificateProblem& certificateProblem() const { return m_certificateProblem; }
    int timeout() const { return m_timeout; }

    // The operation under way (a command and its whole answer) must be over within
    // `milliseconds` of its start, however steadily data arrives. open(), startTls() and every
    // write() start a new operation allowed the timeout (a large write longer, at minimumPace);
    // a longer one (a retrieval) sets its own time after its command.
    void setOperationTime(qint64 milliseconds);
    qint64 operationTime() const { return m_operationTime; }
    // Milliseconds since the operation under way started.
    qint64 operationElapsed() const { return m_operationStart.elapsed(); }

    // kind names the server in error texts ("POP3", "SMTP").
    QCoro::Task<Result<void>> open(ServerAddress address, QString kind);
    QCoro::Task<Result<void>> startTls();
    // One line with its line break, at most maxLength bytes with it; a longer line drops the
    // connection with MailFailure::TooLarge.
    QCoro::Task<Result<QByteArray>> readLine(qint64 maxLength = maxStatusLine);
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
    void startOperation(qint64 milliseconds);
    // The shorter of the timeout and what is left of the operation's time (0 once it passed).
    int waitLimit() const;
    Error failFromSocket(quint64 generation);
    QString tlsErrorText() const;
    // The failure of a handshake, with the certificate's details when it was the cause.
    Error tlsFailure(const QString& reason);
    void checkCertificate(const QList<QSslError>& errors);

    QSslSocket m_socket;
    ServerAddress m_address;
    QString m_kind;
    int m_timeout = 30000;
    QElapsedTimer m_operationStart;
    qint64 m_operationTime = 30000;
    bool m_progress = false;     // something arrived since the operation started
    bool m_deadlineWait = false; // the last wait was cut short by the operation's deadline
    quint64 m_generation = 0;
    MailFailure m_failure = MailFailure::None;
    QString m_trustedCertificate;
    CertificateProblem m_certificateProblem;
};
