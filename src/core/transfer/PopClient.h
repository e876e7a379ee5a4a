// The POP3 client the mail check run drives: connect (TLS when offered or asked for), log in,
// count, retrieve one message into a file, delete, quit. Every server operation is a coroutine
// bounded in time (the timeout without an answer, and a deadline from its start) and in size
// (Limits); errors carry the server's reply and never the password.
#pragma once

#include "core/config/Result.h"
#include "core/transfer/ClientStatus.h"
#include "core/transfer/MailSocket.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

class PopClient : public QObject
{
    Q_OBJECT
public:
    enum ProtocolStates
    {
        NotConnected = 0,
        Authorization = 1,
        Transaction = 2
    };
    // DocState() after a retrieval that wrote the whole message to its file.
    static constexpr int DocComplete = 5;

    // What a server may send before the client gives up on it. A retrieval may take as long as
    // its message needs at minimumPace, and never less than minimumRetrieveTime.
    struct Limits
    {
        // The whole of a multi-line status answer (CAPA): a few hundred bytes in practice.
        qint64 maxListing = 64 * 1024;
        // The largest message retrieved; a larger one stays on the server.
        qint64 maxMessageSize = 100 * 1024 * 1024;
        // Beyond its announced (LIST) size a message may grow by dot-stuffing and line breaks:
        // never to more than twice that size and this much more.
        qint64 sizeSlack = 64 * 1024;
        qint64 minimumRetrieveTime = 60000; // milliseconds
        qint64 minimumPace = 10 * 1024;     // bytes per second
    };

    explicit PopClient(QObject* parent = nullptr);
    ~PopClient() override;

    // The server field: "host", "host:port", "pop3://host[:port]", "pop3s://host[:port]",
    // "[v6]"; a plain connection is upgraded with STLS when the server offers it.
    void setRemoteHost(const QString& host) { m_remoteHost = host; }
    QString RemoteHost() const { return m_remoteHost; }
    // The port the current RemoteHost names (110 or 995 when it names none; 0 if unparsable).
    int RemotePort() const;
    // Milliseconds without an answer after which an operation fails (default 30000).
    void setTimeout(int milliseconds) { m_socket.setTimeout(milliseconds); }
    int Timeout() const { return m_socket.timeout(); }
    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }

    QCoro::Task<Result<void>> Connect();
    QCoro::Task<Result<void>> Login(QByteArray user, QByteArray password);
    // Emits messageCountChanged(count) before it returns.
    QCoro::Task<Result<int>> RefreshMessageCount();
    // Streams message n (from 1) into filePath, replacing the file only once the whole message
    // has arrived; on failure the file is left as it was and DocState() is not DocComplete.
    // A message larger than the limits allow, or one that does not arrive in the time its size
    // allows, fails with MailFailure::TooLarge or Timeout and drops the connection.
    QCoro::Task<Result<void>> RetrieveMessage(int n, QString filePath);
    // Marks message n; the server deletes it at Quit(). Numbers do not shift.
    QCoro::Task<Result<void>> DeleteMessage(int n);
    // Orderly logout (deletions take effect) and close; afterwards "Disconnected".
    QCoro::Task<Result<void>> Quit();
    // Whether the last Quit() got as far as sending QUIT: a server that then failed to confirm
    // it may have made the deletions final all the same.
    bool quitSent() const { return m_quitSent; }
    // Drops the connection at once without logging out, so nothing marked is deleted. A
    // running operation ends with an error.
    void Cancel();

    // The header block of the last retrieved message as received, every line ending in CR LF,
    // folded lines kept, without the empty line that ends it.
    QByteArray headers() const { return m_headers; }
    int DocState() const { return m_docState; }

    int ProtocolState() const { return m_protocolState; }
    // 0 after a successful operation, otherwise a MailFailure value.
    int LastError() const { return static_cast<int>(m_status.lastError); }
    QString ErrorText() const { return m_status.errorText; }
    // Exactly "Disconnected" whenever no connection is open.
    QString StateText() const { return m_stateText; }
    bool isEncrypted() const { return m_socket.isEncrypted(); }

Q_SIGNALS:
    void stateChanged();
    void messageCountChanged(int count);

private:
    struct Reply
    {
        bool ok = false;
        QByteArray text; // the status line without its line break
    };

    QCoro::Task<Result<Reply>> command(QByteArray line);
    QCoro::Task<Result<Reply>> readStatus();
    QCoro::Task<Result<QList<QByteArray>>> readMultiLine();
    // LIST n: the size the server gives for message n, or -1 when it gives none.
    QCoro::Task<Result<qint64>> announcedSize(int n);
    qint64 retrieveTime(qint64 bytes) const;
    // CAPA: true with m_capabilities filled, false when the server does not know it.
    QCoro::Task<Result<bool>> askCapabilities();
    QCoro::Task<Result<void>> loginUserPass(const QByteArray& user, const QByteArray& password);
    QCoro::Task<Result<void>> loginApop(const QByteArray& user, const QByteArray& password);
    Error refused(const QString& what, const Reply& reply);
    void setState(const QString& text, int protocolState);
    void dropConnection();

    MailSocket m_socket;
    QString m_remoteHost;
    QString m_stateText;
    int m_protocolState = NotConnected;
    ClientStatus m_status;
    QByteArray m_apopTimestamp;
    QList<QByteArray> m_capabilities;
    QByteArray m_headers;
    int m_docState = 0;
    Limits m_limits;
    bool m_quitSent = false;
};
