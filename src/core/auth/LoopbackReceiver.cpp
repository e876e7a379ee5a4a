/*
 * Accepts browser connections on the loopback listeners and keeps each one as a Connection with
 * its own timer and request buffer. read() parses the first GET, checks its path and state, and
 * calls answer() with a short HTML page. finish() records the first outcome in m_redirect, closes
 * the listeners and emits done() once. drop() frees a Connection when its timer fires or its
 * socket disconnects, and the destructor frees whatever is still open.
 */
#include "core/auth/LoopbackReceiver.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <utility>

// head collects at most maxRequestBytes + 1 bytes. Once answered is set, read() ignores any later
// bytes on that connection.
struct LoopbackReceiver::Connection
{
    QTcpSocket* socket = nullptr;
    QTimer timer;
    QByteArray head;
    bool answered = false;
};

namespace {

QString htmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

LoopbackReceiver::LoopbackReceiver(QObject* parent) : QObject(parent) {}

// The list is emptied before the loop, so any drop() that still runs finds nothing to remove and
// deletes nothing twice.
LoopbackReceiver::~LoopbackReceiver()
{
    // Aborting a socket tells this receiver it went (drop()); nothing may answer that now.
    const QList<Connection*> open = std::exchange(m_connections, {});
    for (Connection* connection : open) {
        connection->socket->disconnect(this);
        connection->socket->abort();
        delete connection->socket;
        delete connection;
    }
}

bool LoopbackReceiver::listen(QString* error)
{
    auto v4 = std::make_unique<QTcpServer>();
    // Port 0 lets the system choose a free port. On failure m_servers stays empty, and port()
    // returns 0.
    if (!v4->listen(QHostAddress::LocalHost, 0)) {
        if (error)
            *error = QCoreApplication::translate("LoopbackReceiver",
                                                 "cannot listen on 127.0.0.1 for the browser's "
                                                 "return: %1")
                         .arg(v4->errorString());
        return false;
    }
    const quint16 port = v4->serverPort();
    m_servers.push_back(std::move(v4));
    // "localhost" may reach ::1 first; without IPv6 the IPv4 listener is enough.
    auto v6 = std::make_unique<QTcpServer>();
    // The IPv6 listener uses the IPv4 port so one redirect URI serves both. If it cannot listen,
    // it is simply discarded.
    if (v6->listen(QHostAddress::LocalHostIPv6, port))
        m_servers.push_back(std::move(v6));
    for (const auto& server : m_servers) {
        server->setMaxPendingConnections(maxConnections);
        QTcpServer* raw = server.get();
        // The raw pointer stays valid because m_servers owns the server as long as this receiver
        // lives.
        connect(raw, &QTcpServer::newConnection, this, [this, raw] { accept(raw); });
    }
    return true;
}

quint16 LoopbackReceiver::port() const
{
    return m_servers.empty() ? 0 : m_servers.front()->serverPort();
}

void LoopbackReceiver::accept(QTcpServer* server)
{
    // Drains every pending socket. Sockets past the limit, or arriving after an outcome was
    // recorded, are aborted at once.
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        if (m_connections.size() >= maxConnections || m_redirect.kind != Redirect::Waiting) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new Connection;
        connection->socket = socket;
        m_connections.append(connection);
        // A browser opens spare connections that never send anything: each gets a bounded
        // time of its own.
        connection->timer.setSingleShot(true);
        connect(&connection->timer, &QTimer::timeout, this,
                [this, connection] { drop(connection); });
        // The timer is never restarted by reads, so 15000 ms bounds the whole connection,
        // including delivery of the answer.
        connection->timer.start(connectionTimeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { read(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] { drop(connection); });
        // Handles bytes that were already buffered when the socket was taken over.
        if (socket->bytesAvailable() > 0)
            read(connection);
    }
}

void LoopbackReceiver::read(Connection* connection)
{
    if (connection->answered)
        return;
    QTcpSocket* socket = connection->socket;
    // The read is capped so head holds at most 16385 bytes. For example, with 16000 bytes held it
    // reads at most 385 more. The extra byte tells "over the limit" apart from "exactly at the
    // limit".
    connection->head += socket->read(maxRequestBytes + 1 - connection->head.size());
    const qsizetype end = connection->head.indexOf("\r\n\r\n");
    // Until the blank line arrives, it waits for more data. Only more than 16384 bytes without one
    // gets a 431.
    if (end < 0) {
        if (connection->head.size() > maxRequestBytes)
            answer(connection, 431, QStringLiteral("Request too large"));
        return;
    }
    const QByteArray requestLine = connection->head.left(connection->head.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    // The request line must be exactly three space-separated words, for example "GET
    // /?code=a&state=b HTTP/1.1". An extra space yields four parts and a 400.
    if (parts.size() != 3 || parts.at(0) != "GET" || !parts.at(2).startsWith("HTTP/1.")) {
        answer(connection, 400, QStringLiteral("Bad request"));
        return;
    }
    // The target is path plus query. Only the path "/" counts, and a malformed target is treated
    // like another path.
    const QUrl target(QString::fromLatin1(parts.at(1)), QUrl::StrictMode);
    if (!target.isValid() || target.path() != QLatin1String("/")) {
        // The browser's own requests (a favicon) and anything else.
        answer(connection, 404, QStringLiteral("Not found"));
        return;
    }
    const QUrlQuery query(target);
    const QByteArray state =
        query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8();
    // An empty m_state rejects every request. A mismatch is answered, but m_redirect stays Waiting
    // and the listeners stay open.
    if (m_state.isEmpty() || state != m_state) {
        answer(connection, 400,
               QCoreApplication::translate("LoopbackReceiver",
                                           "This answer does not belong to the sign-in Quorvex "
                                           "is waiting for. Start the sign-in again from "
                                           "Quorvex."));
        return;
    }
    Redirect redirect;
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // A request with neither error nor code is recorded as the error "no_code". Provider texts are
    // cut to 64 and 300 characters.
    if (!error.isEmpty() || code.isEmpty()) {
        redirect.kind = Redirect::Error;
        redirect.error = error.isEmpty() ? QStringLiteral("no_code") : error.left(64);
        redirect.description =
            query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded).left(300);
        answer(connection, 200,
               QCoreApplication::translate("LoopbackReceiver",
                                           "The sign-in did not succeed. Return to Quorvex to "
                                           "see why."));
    } else {
        redirect.kind = Redirect::Code;
        redirect.code = code.toUtf8();
        answer(connection, 200,
               QCoreApplication::translate("LoopbackReceiver",
                                           "Quorvex has received the sign-in. You can close this "
                                           "page and return to Quorvex."));
    }
    // finish() closes only the listeners. This socket keeps delivering its page until it closes or
    // its timer fires.
    finish(redirect);
}

void LoopbackReceiver::answer(Connection* connection, int status, const QString& text)
{
    connection->answered = true;
    // Any status not listed, which here is 400, gets "Bad Request".
    const QByteArray reason = status == 200   ? "OK"
                              : status == 404 ? "Not Found"
                              : status == 431 ? "Request Header Fields Too Large"
                                              : "Bad Request";
    const QByteArray page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quorvex"
                            "</title></head><body><p>" +
                            htmlEscaped(text).toUtf8() + "</p></body></html>\n";
    // Content-Length is the byte size of the UTF-8 page.
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                       "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                       QByteArray::number(page.size()) +
                       "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + page;
    connection->socket->write(reply);
    // The page leaves with the close; a browser that stops reading is cut off by the timer.
    connection->socket->disconnectFromHost();
}

void LoopbackReceiver::drop(Connection* connection)
{
    // Both the timer and the disconnect can reach here. If the connection was already removed, it
    // returns, so nothing is freed twice.
    if (!m_connections.removeOne(connection))
        return;
    connection->timer.stop();
    QTcpSocket* socket = connection->socket;
    // Signals are cut before abort() so the abort cannot re-enter drop(). deleteLater is used
    // because this may run inside the socket's own signal.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    delete connection;
}

void LoopbackReceiver::finish(Redirect redirect)
{
    // Only the first outcome counts. A later redirect or cancel() changes nothing.
    if (m_redirect.kind != Redirect::Waiting)
        return;
    m_redirect = std::move(redirect);
    // No further redirect is taken.
    for (const auto& server : m_servers)
        server->close();
    emit done();
}

void LoopbackReceiver::cancel()
{
    Redirect cancelled;
    cancelled.kind = Redirect::Cancelled;
    finish(cancelled);
}
