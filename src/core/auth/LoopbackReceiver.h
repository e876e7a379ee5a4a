// Where the browser comes back to after a sign-in: a small HTTP listener on the loopback
// interface at a port the system picks, that takes the one redirect carrying the expected
// `state` and answers the browser with a short page. Everything a connection sends is bounded
// (request size, time per connection, number of connections); a request with another state or
// path is answered and ignored, so no page in the browser can end the sign-in with a code of
// its own.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <memory>
#include <vector>

class QTcpSocket;

class LoopbackReceiver : public QObject
{
    Q_OBJECT

public:
    struct Redirect
    {
        enum Kind
        {
            Waiting,   // nothing yet
            Code,      // `code` holds the authorization code
            Error,     // the provider sent an error: `error` and `description`
            Cancelled, // cancel() was called
        };
        Kind kind = Waiting;
        QByteArray code;
        QString error;
        QString description;
    };

    static constexpr qsizetype maxRequestBytes = 16 * 1024;
    static constexpr int maxConnections = 16;
    static constexpr int connectionTimeoutMs = 15000;

    explicit LoopbackReceiver(QObject* parent = nullptr);
    ~LoopbackReceiver() override;

    // Listens on 127.0.0.1 (and on ::1 at the same port where it can, for a redirect to
    // "localhost" that the browser sends to IPv6); the error is for the person.
    bool listen(QString* error);
    quint16 port() const;
    // The state a redirect must carry to count.
    void expectState(const QByteArray& state) { m_state = state; }

    const Redirect& redirect() const { return m_redirect; }
    void cancel();

signals:
    // redirect() is no longer Waiting.
    void done();

private:
    struct Connection;
    void accept(QTcpServer* server);
    void read(Connection* connection);
    void answer(Connection* connection, int status, const QString& text);
    void drop(Connection* connection);
    void finish(Redirect redirect);

    std::vector<std::unique_ptr<QTcpServer>> m_servers;
    QList<Connection*> m_connections;
    QByteArray m_state;
    Redirect m_redirect;
};
