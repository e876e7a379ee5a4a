/*
 * Serves scripted replies for one test over localhost, built on a QTcpServer listening on a
 * system-chosen port. accept copies the script template into each connection's own queues and
 * sends the greeting. readFrom splits the input into lines, records each one and passes its first
 * word to answer. answer writes the next scripted step, and follow then switches that connection's
 * mode (0 commands, 1 inside DATA, 2 input ignored, 3 break TLS) or starts a stream. on can be
 * called while connections are open and updates their queues as well. useImplicitTls only affects
 * connections accepted after it is called.
 */
#include "FaultServer.h"

#include <QFile>
#include <QSslSocket>
#include <QTimer>

FaultServer::FaultServer(QByteArray greeting, QByteArray defaultReply, QObject* parent)
    : QObject(parent), m_greeting(std::move(greeting)), m_defaultReply(std::move(defaultReply))
{
    // Every test depends on the port, so failing to listen ends the run.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("FaultServer: cannot listen: %s", qPrintable(m_server.errorString()));
    connect(&m_server, &QTcpServer::newConnection, this, &FaultServer::accept);
    // A scripted POP3 server gives no unique ids unless the test scripts UIDL: a "+OK" with
    // no listing after it would only stall the client. Servers may leave UIDL out.
    if (m_defaultReply.startsWith("+OK")) {
        on("UIDL", "-ERR no unique ids in this script\r\n");
        m_unscripted.insert("UIDL");
    }
}

FaultServer* FaultServer::pop(QObject* parent)
{
    return new FaultServer("+OK fault server ready\r\n", "+OK\r\n", parent);
}

FaultServer* FaultServer::smtp(QObject* parent)
{
    auto* server = new FaultServer("220 fault.test ESMTP\r\n", "250 ok\r\n", parent);
    // EHLO gets a two-line reply. The 354 answer to DATA switches the connection into message
    // mode, the lone "." is answered with "250 kept", and QUIT closes the connection.
    server->on("EHLO", "250-fault.test\r\n250 8BITMIME\r\n");
    server->on("DATA", "354 go ahead\r\n");
    server->on(".", "250 kept\r\n");
    server->on("QUIT", "221 bye\r\n", After::Close);
    return server;
}

// Every connection is a QSslSocket, so that accept can cast it when a certificate is set; without
// startServerEncryption it stays plain TCP. A descriptor that cannot be taken is dropped.
void FaultServer::Listener::incomingConnection(qintptr handle)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    addPendingConnection(socket);
}

void FaultServer::useImplicitTls(const QString& certificateFile, const QString& keyFile)
{
    QFile certificate(certificateFile);
    QFile key(keyFile);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        qFatal("FaultServer: cannot read %s or %s", qPrintable(certificateFile),
               qPrintable(keyFile));
    m_certificate = QSslCertificate(&certificate, QSsl::Pem);
    // The key is read as an EC key only; a key of any other type comes out null, and that is
    // fatal.
    m_key = QSslKey(&key, QSsl::Ec, QSsl::Pem);
    if (m_certificate.isNull() || m_key.isNull())
        qFatal("FaultServer: no certificate or key in %s, %s", qPrintable(certificateFile),
               qPrintable(keyFile));
}

// Words are upper-cased so that matching ignores case. Example: on("USER", "+OK a") then
// on("USER", "+OK b"); the first USER gets a, and every later one gets b, because answer dequeues
// only while more than one step is left.
void FaultServer::on(const QByteArray& word, const QByteArray& reply, After after)
{
    // The test's own script replaces what the server says by default.
    if (m_unscripted.remove(word.toUpper())) {
        m_script.remove(word.toUpper());
        for (auto& steps : m_steps)
            steps.remove(word.toUpper());
    }
    m_script[word.toUpper()].enqueue({reply, after});
    for (auto& steps : m_steps)
        steps[word.toUpper()].enqueue({reply, after});
}

void FaultServer::setStream(const QByteArray& piece, int intervalMs)
{
    m_piece = piece;
    m_interval = intervalMs;
}

bool FaultServer::receivedWord(const QByteArray& word) const
{
    for (const QByteArray& line : m_received) {
        // Looks at the first space-separated word of every line from every connection, ignoring
        // case.
        if (line.split(' ').value(0).toUpper() == word.toUpper())
            return true;
    }
    return false;
}

void FaultServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        if (!m_certificate.isNull()) {
            // What is written before the handshake ends goes out encrypted once it has.
            auto* tls = static_cast<QSslSocket*>(socket);
            tls->setLocalCertificate(m_certificate);
            tls->setPrivateKey(m_key);
            tls->startServerEncryption();
        }
        // With an empty greeting the connection starts in mode 2, so its input is discarded and it
        // never gets an answer.
        m_mode[socket] = m_greeting.isEmpty() ? 2 : 0;
        // A copy of the script, so each connection starts from the first step whatever earlier
        // connections used up.
        m_steps[socket] = m_script;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Drops the per-connection state. deleteLater is used because this signal is emitted by
        // the socket itself.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_mode.remove(socket);
            m_steps.remove(socket);
            socket->deleteLater();
        });
        if (!m_greeting.isEmpty()) {
            socket->write(m_greeting);
            follow(socket, m_greetingAfter);
        }
    }
}

void FaultServer::startStream(QTcpSocket* socket, After after)
{
    // Commands are no longer read: the stream is all the client gets.
    m_mode[socket] = 2;
    if (after == After::Trickle) {
        // The timer is parented to the socket and dies with it. An interval of 0 fires on every
        // pass of the event loop.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
            socket->write(m_piece);
            m_streamed += m_piece.size();
        });
        timer->start(m_interval);
        return;
    }
    // Kept a little ahead of the client, so the server's own memory stays small however long
    // the client goes on reading.
    // Over TLS what was written waits encrypted, where bytesToWrite() does not count it.
    auto* tls = m_certificate.isNull() ? nullptr : static_cast<QSslSocket*>(socket);
    // Writes pieces until about 256 KiB are pending, plain and encrypted together. With the piece
    // "x" that is 262144 writes at first, after which each bytesWritten or encryptedBytesWritten
    // refills what has drained. Writing stops once the socket is no longer connected.
    const auto topUp = [this, socket, tls] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0) < 256 * 1024) {
            socket->write(m_piece);
            m_streamed += m_piece.size();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    if (tls)
        connect(tls, &QSslSocket::encryptedBytesWritten, socket, topUp);
    topUp();
}

void FaultServer::readFrom(QTcpSocket* socket)
{
    // Loops because one readyRead can bring several command lines; it returns once no full line is
    // left.
    for (;;) {
        // A socket missing from the map counts as mode 2, so input arriving after the disconnect
        // clean-up is simply drained.
        const int mode = m_mode.value(socket, 2);
        if (mode == 2) {
            socket->readAll();
            return;
        }
        if (mode == 3) {
            // Wait for the client's ClientHello, so that the garbage answers its handshake
            // and is not mistaken for data sent before the handshake began.
            if (socket->bytesAvailable() == 0)
                return;
            socket->readAll();
            socket->write("this is not TLS\r\n");
            socket->disconnectFromHost();
            m_mode[socket] = 2;
            return;
        }
        if (!socket->canReadLine())
            return;
        QByteArray line = socket->readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // Message lines are neither recorded nor answered. Only a line that is exactly "." ends
        // DATA, and it is answered through the "." script step.
        if (mode == 1) {
            if (line == ".") {
                m_mode[socket] = 0;
                answer(socket, ".");
            }
            continue;
        }
        m_received << line;
        answer(socket, line.split(' ').value(0).toUpper());
    }
}

void FaultServer::answer(QTcpSocket* socket, const QByteArray& word)
{
    // When the word is unscripted or its queue is empty, the default reply is used. The last
    // queued step is only peeked, so it repeats.
    Step step{m_defaultReply, After::Continue};
    auto& steps = m_steps[socket];
    auto found = steps.find(word);
    if (found != steps.end() && !found->isEmpty())
        step = found->size() > 1 ? found->dequeue() : found->head();
    socket->write(step.reply);
    // Message mode starts only on a 354, so a scripted DATA refusal keeps the connection reading
    // commands.
    if (word == "DATA" && step.reply.startsWith("354"))
        m_mode[socket] = 1;
    follow(socket, step.after);
}

void FaultServer::follow(QTcpSocket* socket, After after)
{
    switch (after) {
    case After::Continue:
        break;
    // Mode 2 makes sure that anything arriving before the close completes is discarded unanswered;
    // Stall does the same but leaves the connection open.
    case After::Close:
        socket->disconnectFromHost();
        m_mode[socket] = 2;
        break;
    case After::Stall:
        m_mode[socket] = 2;
        break;
    case After::BreakTls:
        m_mode[socket] = 3;
        break;
    case After::Endless:
    case After::Trickle:
        startStream(socket, after);
        break;
    }
}
