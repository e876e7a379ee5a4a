/*
 * Answers one HTTP request per connection on localhost. The constructor builds a TLS configuration
 * from the test servers' certificate and key, then listens either with a plain QTcpServer
 * (PlainHttp) or with the QSslServer (every other mode). serve gathers each connection's bytes
 * until the head and its Content-Length body have arrived, records the request, and then replies
 * and closes, trickles the reply, or in Stall writes nothing. If the certificate files cannot be
 * read, nothing listens and isValid is false.
 */
#include "HttpsStub.h"

#include "TestServers.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>

HttpsStub::HttpsStub(Mode mode, QByteArray reply, QObject* parent)
    : QObject(parent), m_mode(mode), m_reply(std::move(reply))
{
    const QString certs = TestServers::instance().dir() + QStringLiteral("/certs/");
    QFile cert(certs + QStringLiteral("server.crt"));
    QFile key(certs + QStringLiteral("server.key"));
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(cert.readAll()));
    const QByteArray pem = key.readAll();
    // The key is tried as EC first, then as RSA.
    QSslKey privateKey(pem, QSsl::Ec);
    if (privateKey.isNull())
        privateKey = QSslKey(pem, QSsl::Rsa);
    tls.setPrivateKey(privateKey);
    m_ssl.setSslConfiguration(tls);
    QTcpServer* server = mode == Mode::PlainHttp ? &m_plain : &m_ssl;
    server->listen(QHostAddress::LocalHost, 0);
    // Drains every waiting connection each time the signal fires.
    connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, server] {
        while (QTcpSocket* socket = server->nextPendingConnection())
            serve(socket);
    });
}

QUrl HttpsStub::url() const
{
    const quint16 port = m_mode == Mode::PlainHttp ? m_plain.serverPort() : m_ssl.serverPort();
    // The URL says https even in PlainHttp mode, so the client opens TLS to a server that answers
    // in plain text.
    return QUrl(QStringLiteral("https://127.0.0.1:%1/token").arg(port));
}

QByteArray HttpsStub::body() const
{
    if (m_requests.isEmpty())
        return {};
    const QByteArray& last = m_requests.last();
    return last.mid(last.indexOf("\r\n\r\n") + 4);
}

QByteArray HttpsStub::http(int status, const QByteArray& body, const QByteArray& type)
{
    // The reason phrase is always "X". Example: http(200, "{}") gives "HTTP/1.1 200 X",
    // Content-Type application/json and Content-Length 2, then the body "{}".
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

void HttpsStub::serve(QTcpSocket* socket)
{
    socket->setParent(this);
    // Per-connection state lives in shared pointers so that the lambda's copies keep it alive
    // across readyRead calls.
    auto request = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, request, answered] {
        *request += socket->readAll();
        if (*answered)
            return;
        if (m_mode == Mode::PlainHttp) {
            // Plain HTTP to the client's TLS hello.
            *answered = true;
            socket->write(m_reply);
            socket->disconnectFromHost();
            return;
        }
        const qsizetype head = request->indexOf("\r\n\r\n");
        if (head < 0)
            return;
        const QByteArray lower = request->left(head).toLower();
        const qsizetype at = lower.indexOf("content-length:");
        // 15 is the length of "content-length:", and the head is lower-cased so the header matches
        // in any case. For "content-length: 42\r\n" the slice " 42" trims to 42. Without the
        // header the body length is 0.
        const qsizetype length =
            at < 0 ? 0
                   : lower.mid(at + 15, lower.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        // Waits until head, blank line and body are all in.
        if (request->size() < head + 4 + length)
            return;
        *answered = true;
        m_requests.append(*request);
        if (m_mode == Mode::Reply) {
            socket->write(m_reply);
            socket->disconnectFromHost();
        } else if (m_mode == Mode::Trickle) {
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            connect(timer, &QTimer::timeout, socket, [this, socket, sent] {
                // One byte every 50 ms, cycling through the reply: for "abc" it sends a, b, c, a,
                // and so on without end.
                socket->write(m_reply.mid((*sent)++ % m_reply.size(), 1));
            });
            timer->start(50);
        }
    });
}
