// The least a client can do for the work of one mail check run over many strangers: log in to
// POP3 (STLS when offered) and to SMTP (STARTTLS and AUTH when offered), retrieve every message
// into one file, answer each with a reply of a given size and delete it, then quit both. The
// run benchmark measures Quorvex against it. Blocking calls are fine here: this is a yardstick,
// not the product.
#include <QCoreApplication>
#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

// Every failure ends the whole run at once with status 1; [[noreturn]] lets callers go on as
// though the check passed.
[[noreturn]] void die(const QString& text)
{
    std::fprintf(stderr, "minimal_client: %s\n", qPrintable(text));
    std::exit(1);
}

// Wraps one socket with blocking connect, line reads, complete writes and a TLS upgrade. Each wait
// times out after 30 s and then calls die.
class Line
{
public:
    Line(QSslSocket& s, const QString& ca) : m_s(s)
    {
        // An empty CA path keeps the default configuration; otherwise the certificates from the
        // file are added to the default ones.
        if (!ca.isEmpty()) {
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.addCaCertificates(ca);
            m_s.setSslConfiguration(conf);
        }
    }
    void open(const QString& hostPort)
    {
        // The split is at the last colon: "mail.example:110" gives host "mail.example" and port
        // 110.
        const int colon = hostPort.lastIndexOf(u':');
        m_s.connectToHost(hostPort.left(colon), hostPort.mid(colon + 1).toUShort());
        if (!m_s.waitForConnected(30000))
            die(QStringLiteral("cannot connect to ") + hostPort);
    }
    // One line, read through a buffer kept between lines: QIODevice::readLine() without a
    // buffer allocates and shrinks one for every line, which would make the yardstick slow.
    QByteArray read()
    {
        // Waits until a whole line is buffered, so readLine does not return part of one while the
        // rest is still in transit.
        while (!m_s.canReadLine())
            if (!m_s.waitForReadyRead(30000))
                die(QStringLiteral("no answer"));
        // readLine stores at most size − 1 bytes, so a line longer than about 64 KB comes back in
        // pieces over several calls.
        const qint64 n = m_s.readLine(m_buffer.data(), m_buffer.size());
        if (n < 0)
            die(QStringLiteral("cannot read"));
        return QByteArray(m_buffer.constData(), n);
    }
    void send(const QByteArray& data)
    {
        m_s.write(data);
        // One wait may flush only part of the data, so the loop runs until nothing is left queued.
        while (m_s.bytesToWrite() > 0)
            if (!m_s.waitForBytesWritten(30000))
                die(QStringLiteral("cannot write"));
    }
    // Reads only one reply line; SMTP replies that may span several lines go through smtpReply
    // instead.
    QByteArray command(const QByteArray& line)
    {
        send(line + "\r\n");
        return read();
    }
    void tls()
    {
        m_s.startClientEncryption();
        if (!m_s.waitForEncrypted(30000))
            die(QStringLiteral("TLS failed: ") + m_s.errorString());
    }

private:
    QSslSocket& m_s;
    // The buffer is allocated once and left uninitialised, since only the bytes readLine stores
    // are copied out.
    QByteArray m_buffer = QByteArray(64 * 1024, Qt::Uninitialized);
};

// Collects reply lines while the fourth character is '-', as in "250-SIZE", and stops at a line
// such as "250 OK" or at one shorter than four bytes.
QByteArray smtpReply(Line& l)
{
    QByteArray all;
    for (;;) {
        const QByteArray line = l.read();
        all += line;
        if (line.size() < 4 || line[3] != '-')
            return all;
    }
}

void expect(const QByteArray& reply, const char* prefix, const char* what)
{
    if (!reply.startsWith(prefix))
        die(QString::fromLatin1(what) + QStringLiteral(": ") +
            QString::fromLatin1(reply.trimmed()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // Seven arguments are needed after the program name.
    if (a.size() != 8)
        die(QStringLiteral("usage: minimal_client POP_HOST:PORT SMTP_HOST:PORT USER PASSWORD "
                           "CA_FILE REPLY_BYTES TEMP_FILE"));
    const QByteArray user = a[3].toUtf8(), password = a[4].toUtf8();
    const QString ca = a[5], temp = a[7];
    const int replyBytes = a[6].toInt();

    QSslSocket popSocket, smtpSocket;
    Line pop(popSocket, ca), smtp(smtpSocket, ca);

    pop.open(a[1]);
    expect(pop.read(), "+OK", "POP greeting");
    pop.send("CAPA\r\n");
    bool stls = false;
    expect(pop.read(), "+OK", "CAPA");
    // The lines of the CAPA reply end with a lone dot; stls records whether any of them starts
    // with STLS.
    for (QByteArray line = pop.read(); line != ".\r\n"; line = pop.read())
        stls = stls || line.startsWith("STLS");
    if (stls) {
        expect(pop.command("STLS"), "+OK", "STLS");
        pop.tls();
    }
    expect(pop.command("USER " + user), "+OK", "USER");
    expect(pop.command("PASS " + password), "+OK", "PASS");
    const QByteArray stat = pop.command("STAT");
    expect(stat, "+OK", "STAT");
    // "+OK 3 1200" splits into "+OK", "3" and "1200", so count is 3.
    const int count = stat.split(' ').value(1).toInt();

    smtp.open(a[2]);
    expect(smtpReply(smtp), "220", "SMTP greeting");
    smtp.send("EHLO bench.example\r\n");
    QByteArray ehlo = smtpReply(smtp);
    if (ehlo.contains("STARTTLS")) {
        expect(smtp.command("STARTTLS"), "220", "STARTTLS");
        smtp.tls();
        // After STARTTLS the client sends EHLO again, since capabilities learned before TLS no
        // longer apply; this second reply decides about AUTH.
        smtp.send("EHLO bench.example\r\n");
        ehlo = smtpReply(smtp);
    }
    if (ehlo.contains("AUTH")) {
        // PLAIN credentials are a NUL, the user, a NUL and the password, encoded as base64.
        const QByteArray plain = QByteArray('\0' + user + '\0' + password).toBase64();
        expect(smtp.command("AUTH PLAIN " + plain), "235", "AUTH");
    }

    QByteArray body;
    body.reserve(replyBytes + 200);
    body += "From: me@demo.example\r\nSubject: Quorvex autoresponse\r\n"
            "X-Quorvex: ABCDEFGHIJKLMNOP\r\n\r\n";
    // Whole lines are appended until the size is reached, so the body can exceed replyBytes by up
    // to one line.
    while (body.size() < replyBytes)
        body += "Thank you for your message. Please answer to be added to the list.\r\n";

    // POP3 keeps message numbers fixed until QUIT, so deleting message n does not renumber those
    // after it.
    for (int n = 1; n <= count; ++n) {
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            die(QStringLiteral("cannot write ") + temp);
        pop.send("RETR " + QByteArray::number(n) + "\r\n");
        QByteArray line = pop.read();
        expect(line, "+OK", "RETR");
        QByteArray from;
        for (line = pop.read(); line != ".\r\n"; line = pop.read()) {
            // Undoes dot-stuffing: a line that starts with ".." arrives with its first dot
            // removed.
            if (line.startsWith(".."))
                line.remove(0, 1);
            // Only the first From: header is used.
            if (from.isEmpty() && line.startsWith("From: "))
                from = line.mid(6).trimmed();
            file.write(line);
        }
        file.close();
        const int lt = from.indexOf('<');
        const QByteArray rcpt = lt >= 0 ? from.mid(lt + 1, from.indexOf('>') - lt - 1) : from;
        expect(smtp.command("MAIL FROM:<me@demo.example>"), "250", "MAIL");
        expect(smtp.command("RCPT TO:<" + rcpt + ">"), "250", "RCPT");
        expect(smtp.command("DATA"), "354", "DATA");
        // The To header is added ahead of the fixed body, and the lone dot line ends the DATA.
        smtp.send("To: " + from + "\r\n" + body + ".\r\n");
        expect(smtpReply(smtp), "250", "end of DATA");
        expect(pop.command("DELE " + QByteArray::number(n)), "+OK", "DELE");
    }
    expect(pop.command("STAT"), "+OK", "STAT");
    expect(smtp.command("QUIT"), "221", "SMTP QUIT");
    expect(pop.command("QUIT"), "+OK", "POP QUIT");
    QTextStream(stdout) << count << " messages\n";
    return 0;
}
