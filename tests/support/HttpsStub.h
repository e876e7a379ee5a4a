// A scripted HTTPS endpoint on 127.0.0.1 with the test servers' certificate (trusted through
// QUORVEX_CA_FILE), for faults a real server will not show on demand: it reads one request and
// answers as told (the reply and a close, nothing at all, the reply a byte at a time for ever,
// or plain HTTP to the TLS hello), and keeps the request for the test to read.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslServer>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

class HttpsStub : public QObject
{
    Q_OBJECT

public:
    enum class Mode
    {
        Reply,
        Stall,
        Trickle,
        PlainHttp,
    };

    HttpsStub(Mode mode, QByteArray reply, QObject* parent = nullptr);

    bool isValid() const { return m_ssl.isListening() || m_plain.isListening(); }
    // https://127.0.0.1:PORT/token
    QUrl url() const;
    // Every request received, whole, in order.
    const QList<QByteArray>& requests() const { return m_requests; }
    // The body of the last request (the form a client posted).
    QByteArray body() const;
    // The reply of the next requests.
    void setReply(QByteArray reply) { m_reply = std::move(reply); }

    // An HTTP/1.1 answer with a body of this type.
    static QByteArray http(int status, const QByteArray& body,
                           const QByteArray& type = "application/json");

private:
    void serve(QTcpSocket* socket);

    Mode m_mode;
    QByteArray m_reply;
    QSslServer m_ssl;
    QTcpServer m_plain;
    QList<QByteArray> m_requests;
};
