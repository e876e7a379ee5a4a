// A scripted POP3 or SMTP server in the test's own process, for faults a real server will not
// show on demand: a connection dropped in the middle of a reply, a reply that never comes, an
// error at a chosen step, a TLS upgrade that is offered and then fails, a reply that never
// ends or one that trickles in; over plain TCP, or over TLS from the first byte for faults
// that only an encrypted session gets to.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

class QTcpSocket;

class FaultServer : public QObject
{
    Q_OBJECT
public:
    enum class After
    {
        Continue, // keep talking
        Close,    // close the connection right after the reply
        Stall,    // keep the connection open and never answer again
        BreakTls, // answer the client's TLS handshake with garbage, then close
        Endless,  // send the stream piece again and again, as fast as the client takes it
        Trickle,  // send the stream piece once every stream interval, for ever
    };

    // greeting is sent on connect; an empty greeting stalls before it.
    explicit FaultServer(QByteArray greeting, QByteArray defaultReply, QObject* parent = nullptr);
    static FaultServer* pop(QObject* parent = nullptr);  // "+OK" to everything
    static FaultServer* smtp(QObject* parent = nullptr); // "250" to everything, DATA handled

    // The reply to a command whose first word is `word` (case does not matter). Several
    // replies for one word are used in turn; the last stays. Every connection starts the
    // script afresh, so a second check meets the same server. A POP3 script answers UIDL
    // with -ERR (no unique ids) until the test scripts it.
    void on(const QByteArray& word, const QByteArray& reply, After after = After::Continue);
    // What follows the greeting (Continue by default; Endless and Trickle stream after it).
    void setGreetingAfter(After after) { m_greetingAfter = after; }
    // What Endless and Trickle send, and how often Trickle does.
    void setStream(const QByteArray& piece, int intervalMs = 0);
    // Bytes sent by Endless and Trickle so far, over all connections.
    qint64 streamed() const { return m_streamed; }

    // Every connection from now on speaks TLS from its first byte, with this certificate
    // (the test servers' one, which QUORVEX_CA_FILE makes the clients trust).
    void useImplicitTls(const QString& certificateFile, const QString& keyFile);

    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    // Every command line received, without its line break.
    QList<QByteArray> received() const { return m_received; }
    bool receivedWord(const QByteArray& word) const;

private:
    struct Step
    {
        QByteArray reply;
        After after;
    };
    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& word);
    void follow(QTcpSocket* socket, After after);
    void startStream(QTcpSocket* socket, After after);

    // Hands out QSslSocket connections (plain until told otherwise), so that a server can
    // speak TLS.
    class Listener : public QTcpServer
    {
    protected:
        void incomingConnection(qintptr handle) override;
    };

    Listener m_server;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QByteArray m_greeting;
    QByteArray m_defaultReply;
    QHash<QByteArray, QQueue<Step>> m_script;
    QHash<QTcpSocket*, QHash<QByteArray, QQueue<Step>>> m_steps; // each connection's own
    QList<QByteArray> m_received;
    QSet<QByteArray> m_unscripted;  // words answered by default until the test scripts them
    QHash<QTcpSocket*, int> m_mode; // 0 commands, 1 inside DATA, 2 stalled, 3 break TLS
    After m_greetingAfter = After::Continue;
    QByteArray m_piece = "x";
    int m_interval = 0;
    qint64 m_streamed = 0;
};
