// The POP3 client the mail check run drives: connect (TLS when offered or asked for), log in,
// count, retrieve one message into a file, delete, quit. Every server operation is a coroutine
// bounded in time (the timeout without an answer, and a deadline from its start) and in size
// (Limits); errors carry the server's reply and never the password.
#pragma once

#include "core/config/Result.h"
#include "core/transfer/MailClient.h"
#include "core/transfer/OAuthSasl.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class PopClient : public MailClient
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

    // The server field (setRemoteHost): "host", "host:port", "pop3://host[:port]",
    // "pop3s://host[:port]", "[v6]"; a plain connection is upgraded with STLS when the server
    // offers it. RemotePort() is 110 or 995 when the field names none.
    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }

    QCoro::Task<Result<void>> Connect();
    QCoro::Task<Result<void>> Login(QByteArray user, QByteArray password);
    // Logs in with an OAuth2 access token: AUTH OAUTHBEARER when CAPA's SASL line offers it,
    // else AUTH XOAUTH2. Nothing is sent over a connection that is not encrypted (to any
    // host), nor when the server offers neither; a refused token ends with
    // MailFailure::Refused. No text ever holds the token.
    QCoro::Task<Result<void>> LoginWithToken(QByteArray user, QByteArray accessToken);
    // Emits messageCountChanged(count) before it returns.
    QCoro::Task<Result<int>> RefreshMessageCount();
    // Streams message n (from 1) into filePath, replacing the file only once the whole message
    // has arrived; on failure the file is left as it was and DocState() is not DocComplete.
    // A message larger than the limits allow, or one that does not arrive in the time its size
    // allows, fails with MailFailure::TooLarge or Timeout and drops the connection.
    QCoro::Task<Result<void>> RetrieveMessage(int n, QString filePath);
    // UIDL: the unique id of every message, message n's at [n - 1], for the `count` messages
    // the server counted. An id that is not 1 to 70 printable characters (RFC 1939), or that
    // two messages share, is given as empty: such a message can only be fetched. None at all
    // when the server does not offer UIDL (it is optional). The listing is bounded by the
    // count: a server that sends more, or longer lines than an id needs, is dropped.
    QCoro::Task<Result<std::optional<QList<QByteArray>>>> UniqueIds(int count);
    // LIST: the size of every message in octets, message n's at [n - 1]; -1 where the server
    // gave none. Bounded as UniqueIds.
    QCoro::Task<Result<QList<qint64>>> MessageSizes(int count);
    // What the last retrievals brought in, in octets (the messages as stored); for reports.
    qint64 bytesRetrieved() const { return m_bytesRetrieved; }
    void resetBytesRetrieved() { m_bytesRetrieved = 0; }
    // The longest unique id RFC 1939 allows.
    static constexpr int maxUniqueIdLength = 70;
    // Whether `id` is one RFC 1939 allows: 1 to 70 characters from 0x21 to 0x7E.
    static bool isUniqueId(QByteArrayView id);

    // Marks message n; the server deletes it at Quit(). Numbers do not shift.
    QCoro::Task<Result<void>> DeleteMessage(int n);
    // Orderly logout (deletions take effect) and close; afterwards "Disconnected".
    QCoro::Task<Result<void>> Quit();
    // Whether the last Quit() got as far as sending QUIT: a server that then failed to confirm
    // it may have made the deletions final all the same.
    bool quitSent() const { return m_quitSent; }
    // Cancel() drops the connection at once without logging out, so nothing marked is deleted.

    // The header block of the last retrieved message as received, every line ending in CR LF,
    // folded lines kept, without the empty line that ends it.
    QByteArray headers() const { return m_headers; }
    int DocState() const { return m_docState; }

Q_SIGNALS:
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
    // The answer to UIDL or LIST without an argument: for each message number from 1 to
    // `count`, the rest of its line (empty when none came or the number came twice); none
    // when the server refused the command. `what` names the listing in errors.
    QCoro::Task<Result<std::optional<QList<QByteArray>>>> listing(QByteArray command, int count,
                                                                  QString what);
    // LIST n: the size the server gives for message n, or -1 when it gives none.
    QCoro::Task<Result<qint64>> announcedSize(int n);
    qint64 retrieveTime(qint64 bytes) const;
    // CAPA: true with m_capabilities filled, false when the server does not know it.
    QCoro::Task<Result<bool>> askCapabilities();
    QCoro::Task<Result<void>> loginUserPass(const QByteArray& user, const QByteArray& password);
    QCoro::Task<Result<void>> loginApop(const QByteArray& user, const QByteArray& password);
    QCoro::Task<Result<void>> authenticateWithToken(OAuthSasl::Exchange sasl);
    // Notes a failed login, masking the secrets it carried, and shows the connection as it is.
    // A login needs a connection that has not logged in yet; the error says which it is not.
    Result<void> readyToLogIn();
    Error loginFailed(const ClientStatus::Operation& op, const Error& error,
                      const QList<QByteArray>& secrets);
    Error refused(const QString& what, const Reply& reply);
    Error notLoggedIn();

    QByteArray m_apopTimestamp;
    QList<QByteArray> m_capabilities;
    QByteArray m_headers;
    int m_docState = 0;
    Limits m_limits;
    bool m_quitSent = false;
    qint64 m_bytesRetrieved = 0;
};
