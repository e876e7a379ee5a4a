// SMTP client against the real SMTP sink: what arrives (headers, envelope, body bytes), TLS and
// AUTH, and the messages that must never leave.
#include "TestServers.h"
#include "core/transfer/OutgoingMessage.h"
#include "core/transfer/SmtpClient.h"

#include <QCoroTask>
#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

namespace {

using Headers = SmtpClient::Headers;

// One session's results: connect, each send, quit, TLS and AUTH, and the headers the client built
// for the last message.
struct Outcome
{
    QString connectError;
    QList<QString> sendErrors; // one per message, empty when sent
    QString quitError;
    bool encrypted = false;
    bool authenticated = false;
    QString stateAfterQuit;
    QByteArray lastHeaders;
};

// The credentials and sender are set before Connect, so authentication happens during Connect; a
// wrong password in login() shows up as connectError. The messages are then sent in order on one
// session.
QCoro::Task<Outcome> sendAll(QString host, QByteArray user, QByteArray password,
                             QByteArray returnAddress, QList<QPair<Headers, QByteArray>> messages)
{
    Outcome outcome;
    SmtpClient smtp;
    smtp.setRemoteHost(host);
    smtp.setCredentials(user, password);
    smtp.setSenderAddress(returnAddress);
    const auto connected = co_await smtp.Connect();
    // On a connect failure only the state is recorded, and Quit is not called.
    if (!connected) {
        outcome.connectError = connected.errorText();
        outcome.stateAfterQuit = smtp.StateText();
        co_return outcome;
    }
    outcome.encrypted = smtp.isEncrypted();
    outcome.authenticated = smtp.isAuthenticated();
    for (const auto& [headers, body] : messages) {
        const auto sent = co_await smtp.Send(headers, body);
        // A failed Send still adds its error, so sendErrors has one entry per message; neverSent()
        // depends on the second entry.
        outcome.sendErrors << sent.errorText();
        // Keeps the header block the client built, so headersArrive() can check that the received
        // bytes begin with it.
        outcome.lastHeaders = smtp.headers();
    }
    const auto quit = co_await smtp.Quit();
    outcome.quitError = quit.errorText();
    outcome.stateAfterQuit = smtp.StateText();
    co_return outcome;
}

Headers autoResponse(const QByteArray& from, const QByteArray& to, const QByteArray& subject)
{
    // Four caller headers in a fixed order; headersArrive() expects exactly these as the first
    // four received headers.
    return {{"From", from}, {"To", to}, {"Subject", subject}, {"X-Quorvex", "ABCDEFGHIJKLMNOP"}};
}

// The header block and body of a received message, headers unfolded.
struct Parsed
{
    // Kept in arrival order, with duplicates, so countOf() can detect a repeated header.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Returns the first header whose name matches without regard to case, or an empty array if
    // none does.
    QByteArray value(const QByteArray& name) const
    {
        for (const auto& [n, v] : headers) {
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        }
        return {};
    }
    int countOf(const QByteArray& name) const
    {
        int count = 0;
        for (const auto& header : headers)
            count += header.first.compare(name, Qt::CaseInsensitive) == 0;
        return count;
    }
};

// Splits at the first blank line. The header block keeps the CR LF of its last line, and the body
// starts after the blank line. With no blank line the whole message counts as headers and the body
// is empty.
Parsed parse(const QByteArray& message)
{
    Parsed parsed;
    const qsizetype end = message.indexOf("\r\n\r\n");
    const QByteArray block = end < 0 ? message : message.left(end + 2);
    parsed.body = end < 0 ? QByteArray() : message.mid(end + 4);
    for (const QByteArray& line : block.split('\n')) {
        QByteArray text = line;
        if (text.endsWith('\r'))
            text.chop(1);
        if (text.isEmpty())
            continue;
        // A line starting with a blank or tab continues the previous header; its text, leading
        // blank included, is appended with the line break removed. For example, "Subject: a\r\n
        // folded" gives "a folded".
        if ((text.startsWith(' ') || text.startsWith('\t')) && !parsed.headers.isEmpty()) {
            parsed.headers.last().second += text;
            continue;
        }
        const qsizetype colon = text.indexOf(':');
        parsed.headers.append({text.left(colon), text.mid(colon + 1).trimmed()});
    }
    return parsed;
}

// RFC 2047 as a reader applies it: each encoded word decoded on its own, blanks between
// adjacent encoded words dropped. (Written here so that the check does not depend on the
// encoder's library agreeing with itself.)
QString decodeEncodedWords(const QByteArray& value)
{
    // Captures the charset, the encoding letter and the encoded text of each word.
    static const QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?([bBqQ])\\?([^?]*)\\?="));
    // Latin-1 maps each byte to one character and back again, so the round trip through QString
    // keeps every byte unchanged.
    const QString text = QString::fromLatin1(value);
    QByteArray bytes;
    qsizetype position = 0;
    bool lastWasWord = false;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        const QString between = text.mid(position, match.capturedStart() - position);
        // Keeps the text between matches unless it is only whitespace between two encoded words.
        if (!(lastWasWord && between.trimmed().isEmpty()))
            bytes += between.toLatin1();
        const QByteArray payload = match.captured(3).toLatin1();
        // B words are base64-decoded. Q words turn underscores into spaces and then decode "=XX"
        // as hex bytes, with "=" as the percent sign.
        if (match.captured(2).toUpper() == QLatin1String("B")) {
            bytes += QByteArray::fromBase64(payload);
        } else {
            QByteArray q = payload;
            q.replace('_', ' ');
            bytes += QByteArray::fromPercentEncoding(q, '=');
        }
        position = match.capturedEnd();
        lastWasWord = true;
    }
    bytes += text.mid(position).toLatin1();
    // The charset label is never read: all decoded bytes are interpreted as UTF-8, so the check
    // holds only if every encoded word carries UTF-8.
    return QString::fromUtf8(bytes);
}

// Removes soft breaks ("=" followed by CR LF) and turns each "=XX" into its byte. For example,
// "=C3=A9" gives two bytes, and "a=\r\nb" gives "ab".
QByteArray decodeQuotedPrintable(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == '=' && i + 2 < text.size() && text.at(i + 1) == '\r' &&
            text.at(i + 2) == '\n') {
            i += 2;
        } else if (text.at(i) == '=' && i + 2 < text.size()) {
            out += char(QByteArray::fromHex(text.mid(i + 1, 2)).at(0));
            i += 2;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

} // namespace

// Each test sends through a real session and then inspects what the sink recorded for a unique
// recipient address.
class SmtpClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void headersArrive_data();
    void headersArrive();
    void body_data();
    void body();
    void encodedHeaders_data();
    void encodedHeaders();
    void neverSent_data();
    void neverSent();
    void login_data();
    void login();
    void sendRaw_data();
    void sendRaw();
};

void SmtpClientTest::headersArrive_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("returnAddress");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<bool>("nameInTo");
    QTest::addColumn<QByteArray>("envelopeSender");
    auto& servers = TestServers::instance();
    QTest::newRow("starttls, plain address")
        << servers.smtpPlain() << QByteArray("me@home.example") << QByteArray("me@home.example")
        << false << QByteArray("me@home.example");
    QTest::newRow("smtps, name and brackets in To")
        << servers.smtps() << QByteArray("Me <me@home.example>")
        << QByteArray("Me <me@home.example>") << true << QByteArray("me@home.example");
    // The stealth copy: "From" names the stranger, the envelope stays the user's own.
    QTest::newRow("stealth copy") << servers.smtpPlain() << QByteArray("me@home.example")
                                  << QByteArray("Stranger <stranger@far.example>") << false
                                  << QByteArray("me@home.example");
    // The smtp scheme requires STARTTLS, so this row must also report encryption.
    QTest::newRow("smtp scheme") << QStringLiteral("smtp://127.0.0.1:%1").arg(servers.smtpPort())
                                 << QByteArray("me@home.example") << QByteArray("me@home.example")
                                 << true << QByteArray("me@home.example");
}

void SmtpClientTest::headersArrive()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, returnAddress);
    QFETCH(QByteArray, from);
    QFETCH(bool, nameInTo);
    QFETCH(QByteArray, envelopeSender);
    auto& servers = TestServers::instance();
    const auto account = servers.newMailbox();
    const QByteArray recipient = TestServers::uniqueAddress();
    // The display name is quoted and contains a comma, so the recipient has to be taken from
    // inside the brackets.
    const QByteArray to = nameInTo ? "\"Doe, Jane\" <" + recipient + '>' : recipient;
    const Headers headers = autoResponse(from, to, "Quorvex autoresponse");

    const Outcome outcome = QCoro::waitFor(
        sendAll(host, account.user, account.password, returnAddress, {{headers, "Hello\r\n"}}));
    QCOMPARE(outcome.connectError, QString());
    QCOMPARE(outcome.sendErrors, QList<QString>{QString()});
    QCOMPARE(outcome.quitError, QString());
    QCOMPARE(outcome.stateAfterQuit, QStringLiteral("Disconnected"));
    QVERIFY(outcome.encrypted);
    QVERIFY(outcome.authenticated);

    const auto sent = servers.sentTo(recipient);
    QCOMPARE(sent.size(), 1);
    // The sink's own record: the envelope sender, a single RCPT TO, the login name used and TLS.
    QCOMPARE(sent.at(0).mailFrom, envelopeSender);
    QCOMPARE(sent.at(0).rcptTos, QList<QByteArray>{recipient});
    QCOMPARE(sent.at(0).login, account.user);
    QVERIFY(sent.at(0).tls);
    QVERIFY(sent.at(0).bytes.startsWith(outcome.lastHeaders));

    const Parsed message = parse(sent.at(0).bytes);
    // The caller's headers first, in their order and unchanged.
    QCOMPARE(message.headers.mid(0, 4), headers);
    for (const auto& [name, value] : headers)
        QCOMPARE(message.countOf(name), 1);
    // Parsed as RFC 2822; the one-day window leaves room for any time zone.
    const QDateTime date =
        QDateTime::fromString(QString::fromLatin1(message.value("Date")), Qt::RFC2822Date);
    QVERIFY2(date.isValid(), message.value("Date").constData());
    QVERIFY(qAbs(date.secsTo(QDateTime::currentDateTime())) < 24 * 3600);
    // The Message-ID must be angle-bracketed, with the return address's domain after the "@".
    QVERIFY2(QRegularExpression(QStringLiteral("^<[^<>@\\s]+@home\\.example>$"))
                 .match(QString::fromLatin1(message.value("Message-ID")))
                 .hasMatch(),
             message.value("Message-ID").constData());
    QCOMPARE(message.value("MIME-Version"), QByteArray("1.0"));
    QCOMPARE(message.value("Content-Type"), QByteArray("text/plain; charset=utf-8"));
    QCOMPARE(message.value("Content-Transfer-Encoding"), QByteArray("8bit"));
    // Nine headers: the caller's four plus Date, Message-ID, MIME-Version, Content-Type and
    // Content-Transfer-Encoding, with nothing else added.
    QCOMPARE(message.headers.size(), 9);
    QCOMPARE(message.body, QByteArray("Hello\r\n"));
}

void SmtpClientTest::body_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("received"); // after transfer decoding
    QTest::addColumn<QByteArray>("encoding");

    // Every body arrives with CR LF line breaks and a final break added, except an empty body.
    QTest::newRow("CR LF kept") << QByteArray("one\r\ntwo\r\n") << QByteArray("one\r\ntwo\r\n")
                                << QByteArray("8bit");
    QTest::newRow("bare LF") << QByteArray("one\ntwo\n\nfour")
                             << QByteArray("one\r\ntwo\r\n\r\nfour\r\n") << QByteArray("8bit");
    // A bare CR becomes CR LF, and LF followed by CR counts as two breaks: "one\rtwo\n\rthree"
    // arrives as "one\r\ntwo\r\n\r\nthree\r\n".
    QTest::newRow("bare CR and LF CR")
        << QByteArray("one\rtwo\n\rthree") << QByteArray("one\r\ntwo\r\n\r\nthree\r\n")
        << QByteArray("8bit");
    // Lines starting with dots, including a lone "." line, must arrive unchanged.
    QTest::newRow("dots at line starts")
        << QByteArray(".\r\n..\r\n.hidden\r\nnot.\r\n.")
        << QByteArray(".\r\n..\r\n.hidden\r\nnot.\r\n.\r\n") << QByteArray("8bit");
    QTest::newRow("end mark inside")
        << QByteArray("before\r\n.\r\nafter\r\n") << QByteArray("before\r\n.\r\nafter\r\n")
        << QByteArray("8bit");
    // Trailing blanks, including a line of 31 spaces, are kept.
    QTest::newRow("challenge style, LF and trailing blanks")
        << QByteArray("Text\r\n\n\n\n---\n Quorvex Request Code: ABCD        \n\n" +
                      QByteArray(31, ' '))
        << QByteArray("Text\r\n\r\n\r\n\r\n---\r\n Quorvex Request Code: ABCD        \r\n\r\n" +
                      QByteArray(31, ' ') + "\r\n")
        << QByteArray("8bit");
    QTest::newRow("utf-8 text") << QByteArray("Grüße, ça va? 日本\r\n")
                                << QByteArray("Grüße, ça va? 日本\r\n") << QByteArray("8bit");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray("8bit");
    // 1500 bytes on one line exceeds SMTP's 998-octet limit, so the body must be quoted-printable
    // and decode back to the original bytes.
    const QByteArray longLine = QByteArray(1500, 'w') + " é =x\r\n.dot\r\n";
    QTest::newRow("line over 998 octets") << longLine << longLine << QByteArray("quoted-printable");
}

void SmtpClientTest::body()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, encoding);
    auto& servers = TestServers::instance();
    const auto account = servers.newMailbox();
    const QByteArray recipient = TestServers::uniqueAddress();
    const Outcome outcome = QCoro::waitFor(
        sendAll(servers.smtpPlain(), account.user, account.password, "me@home.example",
                {{autoResponse("me@home.example", recipient, "Quorvex autoresponse"), body}}));
    QCOMPARE(outcome.sendErrors, QList<QString>{QString()});
    const auto sent = servers.sentTo(recipient);
    QCOMPARE(sent.size(), 1);
    const Parsed message = parse(sent.at(0).bytes);
    QCOMPARE(message.value("Content-Transfer-Encoding"), encoding);
    const QByteArray decoded =
        encoding == "quoted-printable" ? decodeQuotedPrintable(message.body) : message.body;
    QCOMPARE(decoded, received);
    // Every line of what travelled ends in CR LF and fits SMTP's limit.
    for (const QByteArray& line : sent.at(0).bytes.split('\n')) {
        // At most 999 bytes: 998 octets plus the CR, since the split is at LF.
        QVERIFY(line.size() <= 999);
        // A CR may appear only as the last byte of a line.
        QVERIFY(!line.contains('\r') || line.endsWith('\r'));
    }
    // True when some byte has its high bit set, which a char reads as negative. BODY=8BITMIME must
    // be declared exactly when such bytes travel as 8bit, so the quoted-printable row with "é"
    // declares nothing.
    const bool eightBit = std::any_of(body.begin(), body.end(), [](char c) { return c < 0; });
    QCOMPARE(sent.at(0).mailOptions.contains("BODY=8BITMIME"), eightBit && encoding == "8bit");
}

void SmtpClientTest::encodedHeaders_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("non-ASCII subject")
        << QByteArray("Subject") << QByteArray("Grüße aus Köln – 日本");
    // Bytes that are not valid UTF-8 must still arrive, decoded as Latin-1.
    QTest::newRow("latin-1 subject") << QByteArray("Subject") << QByteArray("caf\xe9");
    QTest::newRow("long ASCII subject")
        << QByteArray("Subject")
        << QByteArray("a fairly long subject line that goes on and on well past the "
                      "seventy-eight columns a header line should keep to");
    QTest::newRow("long non-ASCII subject")
        << QByteArray("Subject") << QByteArray("Ünïcödé ").repeated(20).trimmed();
    QTest::newRow("non-ASCII name in From")
        << QByteArray("From") << QByteArray("Jürgen Groß <me@home.example>");
}

void SmtpClientTest::encodedHeaders()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    auto& servers = TestServers::instance();
    const auto account = servers.newMailbox();
    const QByteArray recipient = TestServers::uniqueAddress();
    Headers headers = autoResponse("me@home.example", recipient, "Quorvex autoresponse");
    // Replaces the value of the header with the row's name, leaving the other three as
    // autoResponse made them.
    for (auto& header : headers) {
        if (header.first == name)
            header.second = value;
    }
    const Outcome outcome = QCoro::waitFor(sendAll(servers.smtps(), account.user, account.password,
                                                   "me@home.example", {{headers, "x\r\n"}}));
    QCOMPARE(outcome.sendErrors, QList<QString>{QString()});
    const auto sent = servers.sentTo(recipient);
    QCOMPARE(sent.size(), 1);
    // The raw header block, up to the first blank line.
    const QByteArray raw = sent.at(0).bytes.left(sent.at(0).bytes.indexOf("\r\n\r\n"));
    for (const QByteArray& line : raw.split('\n')) {
        QVERIFY2(line.size() <= 79, line.constData()); // 78 columns and the CR
        // Every header byte must be 7-bit, so any non-ASCII text has to travel as encoded words.
        for (const char c : line)
            QVERIFY2(c > 0, "8-bit byte in a header");
    }
    const QByteArray arrived = parse(sent.at(0).bytes).value(name);
    // The expected text is the value read as UTF-8, or as Latin-1 when UTF-8 decoding yields a
    // replacement character, as it does for the latin-1 row.
    const QString expected = QString::fromUtf8(value).contains(QChar::ReplacementCharacter)
                                 ? QString::fromLatin1(value)
                                 : QString::fromUtf8(value);
    QVERIFY2(decodeEncodedWords(arrived) == expected, arrived.constData());
    // Only the display name may be encoded; the address must stay readable in its brackets and be
    // found by mailboxAddress.
    if (name == "From") {
        QVERIFY(arrived.contains("<me@home.example>"));
        QCOMPARE(OutgoingMessage::mailboxAddress(arrived),
                 std::optional<QByteArray>("me@home.example"));
    }
}

void SmtpClientTest::neverSent_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    // A word the send error must contain.
    QTest::addColumn<QString>("reason");
    QTest::newRow("CR LF in subject")
        << QByteArray("Subject") << QByteArray("hi\r\nBcc: victim@x.example")
        << QStringLiteral("line break");
    QTest::newRow("LF in From") << QByteArray("From") << QByteArray("me@home.example\nX-Evil: 1")
                                << QStringLiteral("line break");
    QTest::newRow("CR in X-Quorvex")
        << QByteArray("X-Quorvex") << QByteArray("ABC\rDEF") << QStringLiteral("line break");
    // RECIPIENT is replaced by the test's unique address, so a message that slipped through would
    // show up in sentTo().
    QTest::newRow("LF in To") << QByteArray("To") << QByteArray("RECIPIENT\nBcc: victim@x.example")
                              << QStringLiteral("line break");
    QTest::newRow("empty To") << QByteArray("To") << QByteArray("") << QStringLiteral("recipient");
    QTest::newRow("blank To") << QByteArray("To") << QByteArray("   ")
                              << QStringLiteral("recipient");
    QTest::newRow("To without address")
        << QByteArray("To") << QByteArray("Jane Doe") << QStringLiteral("no usable mail address");
    QTest::newRow("To with broken brackets") << QByteArray("To") << QByteArray("Jane <jane@")
                                             << QStringLiteral("no usable mail address");
    QTest::newRow("header name with colon")
        << QByteArray("X-A:B") << QByteArray("v") << QStringLiteral("header name");
}

void SmtpClientTest::neverSent()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(QString, reason);
    auto& servers = TestServers::instance();
    const auto account = servers.newMailbox();
    const QByteArray recipient = TestServers::uniqueAddress();
    value.replace("RECIPIENT", recipient);
    Headers bad = autoResponse("me@home.example", recipient, "Quorvex autoresponse");
    bool replaced = false;
    for (auto& header : bad) {
        if (header.first == name) {
            header.second = value;
            replaced = true;
        }
    }
    // A header name not among the four, such as the one with a colon, is appended instead.
    if (!replaced)
        bad.append({name, value});
    const QByteArray second = TestServers::uniqueAddress();
    // A bad message, then a good one to a second address on the same session.
    const Outcome outcome = QCoro::waitFor(
        sendAll(servers.smtpPlain(), account.user, account.password, "me@home.example",
                {{bad, "bad\r\n"}, {autoResponse("me@home.example", second, "fine"), "good\r\n"}}));
    QCOMPARE(outcome.connectError, QString());
    QCOMPARE(outcome.sendErrors.size(), 2);
    QVERIFY2(outcome.sendErrors.at(0).contains(reason), qPrintable(outcome.sendErrors.at(0)));
    // Each refusal must state that nothing was sent.
    QVERIFY(outcome.sendErrors.at(0).contains(QLatin1String("nothing was sent")));
    QCOMPARE(servers.sentTo(recipient).size(), 0);
    // The address smuggled in through a line break must receive nothing.
    QCOMPARE(servers.sentTo("victim@x.example").size(), 0);
    // The refusal leaves the session usable for the next message.
    QCOMPARE(outcome.sendErrors.at(1), QString());
    QCOMPARE(servers.sentTo(second).size(), 1);
}

void SmtpClientTest::login_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("rightPassword");
    auto& servers = TestServers::instance();
    QTest::newRow("starttls, right") << servers.smtpPlain() << true;
    QTest::newRow("starttls, wrong") << servers.smtpPlain() << false;
    QTest::newRow("smtps, right") << servers.smtps() << true;
    QTest::newRow("smtps, wrong") << servers.smtps() << false;
}

void SmtpClientTest::login()
{
    QFETCH(QString, host);
    QFETCH(bool, rightPassword);
    auto& servers = TestServers::instance();
    // The password contains a non-ASCII letter.
    const auto account = servers.newMailbox("s3cret-Pässword");
    const QByteArray password = rightPassword ? account.password : QByteArray("wrong-Pässword");
    const QByteArray recipient = TestServers::uniqueAddress();
    const Outcome outcome = QCoro::waitFor(
        sendAll(host, account.user, password, "me@home.example",
                {{autoResponse("me@home.example", recipient, "Quorvex autoresponse"), "x"}}));
    if (rightPassword) {
        QCOMPARE(outcome.connectError, QString());
        QVERIFY(outcome.authenticated);
        QCOMPARE(servers.sentTo(recipient).size(), 1);
        QCOMPARE(servers.sentTo(recipient).at(0).login, account.user);
    } else {
        // 535 is SMTP's authentication-failed reply; the error must name the server and must not
        // echo the password.
        QVERIFY2(outcome.connectError.contains(QLatin1String("535")),
                 qPrintable(outcome.connectError));
        QVERIFY(outcome.connectError.contains(QLatin1String("127.0.0.1")));
        QVERIFY(!outcome.connectError.contains(QString::fromUtf8(password)));
        // sendAll skipped Quit after the connect failure, so the failed login itself must already
        // leave the client Disconnected.
        QCOMPARE(outcome.stateAfterQuit, QStringLiteral("Disconnected"));
        QCOMPARE(servers.sentTo(recipient).size(), 0);
    }
}

namespace {

struct RawOutcome
{
    QString error;
    QString nextError; // a normal message after it, on the same session
};

// Sends a raw message with an explicit envelope, then a normal message on the same session whether
// or not the raw send failed.
QCoro::Task<RawOutcome> sendRawThenNormal(QString host, TestServers::Mailbox account,
                                          QByteArray from, QByteArray to, QByteArray message,
                                          QByteArray next)
{
    RawOutcome outcome;
    SmtpClient smtp;
    smtp.setRemoteHost(host);
    smtp.setCredentials(account.user, account.password);
    smtp.setSenderAddress("me@home.example");
    const auto connected = co_await smtp.Connect();
    if (!connected) {
        outcome.error = connected.errorText();
        co_return outcome;
    }
    const auto sent = co_await smtp.SendRaw(from, to, message);
    outcome.error = sent.errorText();
    // Only From and To; the client adds the remaining headers.
    const Headers headers{{"From", "me@home.example"}, {"To", next}};
    const auto again = co_await smtp.Send(headers, "next\r\n");
    outcome.nextError = again.errorText();
    co_await smtp.Quit();
    co_return outcome;
}

} // namespace

void SmtpClientTest::sendRaw_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<bool>("goodRecipient");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("received"); // empty: refused, nothing sent
    QTest::newRow("CR LF message")
        << QByteArray("me@home.example") << true << QByteArray("Subject: held\r\n\r\nbody\r\n")
        << QByteArray("Subject: held\r\n\r\nbody\r\n");
    QTest::newRow("LF, dots, 8-bit, no final break")
        << QByteArray("me@home.example") << true
        << QByteArray("Subject: caf\xc3\xa9\n\n.\n..x\nend")
        << QByteArray("Subject: caf\xc3\xa9\r\n\r\n.\r\n..x\r\nend\r\n");
    // The envelope sender must be a bare address; one with brackets is refused.
    QTest::newRow("sender with brackets refused")
        << QByteArray("<me@home.example>") << true << QByteArray("Subject: x\r\n\r\nx\r\n")
        << QByteArray();
    QTest::newRow("recipient with line break refused")
        << QByteArray("me@home.example") << false << QByteArray("Subject: x\r\n\r\nx\r\n")
        << QByteArray();
}

void SmtpClientTest::sendRaw()
{
    QFETCH(QByteArray, from);
    QFETCH(bool, goodRecipient);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, received);
    auto& servers = TestServers::instance();
    const auto account = servers.newMailbox();
    const QByteArray recipient = TestServers::uniqueAddress();
    const QByteArray next = TestServers::uniqueAddress();
    // The bad recipient carries a line break followed by an extra RCPT TO command.
    const QByteArray to = goodRecipient ? recipient : recipient + "\r\nRCPT TO:<x@y.example>";
    const RawOutcome outcome =
        QCoro::waitFor(sendRawThenNormal(servers.smtpPlain(), account, from, to, message, next));
    const auto sent = servers.sentTo(recipient);
    if (received.isEmpty()) {
        QVERIFY(!outcome.error.isEmpty());
        QCOMPARE(sent.size(), 0);
    } else {
        QCOMPARE(outcome.error, QString());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).bytes, received);
        // The envelope sender is exactly the `from` that was given.
        QCOMPARE(sent.at(0).mailFrom, from);
    }
    // Whether or not the raw send was refused, the next normal message must go through.
    QCOMPARE(outcome.nextError, QString());
    QCOMPARE(servers.sentTo(next).size(), 1);
}

QTEST_GUILESS_MAIN(SmtpClientTest)
#include "tst_smtpclient.moc"
