/*
 * Turns caller headers and a body into an SMTP DATA payload. build() rejects bad header names,
 * line breaks in values, a missing or repeated To, and unusable addresses, returning an Error
 * before anything is assembled. It normalizes the body to CR LF, chooses 8bit or quoted-printable
 * transfer, writes each header folded and, where it holds non-ASCII, encoded, and then adds Date,
 * Message-ID, MIME-Version, Content-Type and Content-Transfer-Encoding unless the caller gave
 * them. dataSection() then dot-stuffs the result and appends the terminating ".\r\n".
 */
#include "core/transfer/OutgoingMessage.h"

#include "core/data/LineSplit.h"
#include "core/transfer/MimeText.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QUrl>

#include <cctype>

namespace {

// A header field name is printable ASCII from 33 to 126 without ":", so "X Tag" or "X:Tag" is
// refused.
bool validHeaderName(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 33 || u > 126 || c == ':')
            return false;
    }
    return true;
}

bool hasEightBit(const QByteArray& text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 127)
            return true;
    }
    return false;
}

// 998 octets is the longest line SMTP guarantees to carry.
bool hasLongLine(const QByteArray& crlfText)
{
    qsizetype start = 0;
    while (start < crlfText.size()) {
        // Segment lengths exclude the CR LF; text without a final CR LF has its last segment
        // measured to the end.
        qsizetype end = crlfText.indexOf("\r\n", start);
        if (end < 0)
            end = crlfText.size();
        if (end - start > 998)
            return true;
        start = end + 2;
    }
    return false;
}

QByteArray messageIdDomain(const QByteArray& sender)
{
    const qsizetype at = sender.lastIndexOf('@');
    if (at >= 0 && at + 1 < sender.size())
        return sender.mid(at + 1);
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    return host.contains('.') ? host : QByteArray("localhost.localdomain");
}

bool isAscii(const QByteArray& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return c < 0; });
}

// Bytes as text: UTF-8, or Latin-1 for an old 8-bit text that is not UTF-8.
QString asText(const QByteArray& bytes)
{
    return MimeText::isValidUtf8(bytes) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

bool isAddressHeader(const QByteArray& name)
{
    static const QList<QByteArray> names{"from", "to", "cc", "bcc", "reply-to", "sender"};
    // Comparison is case-insensitive, so "Reply-To" matches.
    return names.contains(name.toLower());
}

// Folds at blanks so that lines stay within 78 columns where possible. Only CR LF is put
// before an existing blank, so unfolding gives the value back unchanged.
QByteArray fold(const QByteArray& line)
{
    constexpr qsizetype limit = 78;
    // Index just past ": ", so no break is ever placed inside the name or right after the colon.
    const qsizetype valueStart = line.indexOf(':') + 2;
    auto isBlank = [&](qsizetype i) { return line.at(i) == ' ' || line.at(i) == '\t'; };
    QByteArray out;
    qsizetype start = 0;
    while (line.size() - start > limit) {
        qsizetype cut = -1;
        // Searches back from column 78 for a blank; example: a 100-byte line with a blank at 70
        // becomes a 70-byte line and a line that starts with that blank.
        for (qsizetype i = start + limit; i > start && i > valueStart; --i) {
            if (isBlank(i)) {
                cut = i;
                break;
            }
        }
        for (qsizetype i = start + limit; cut < 0 && i < line.size(); ++i) {
            if (isBlank(i)) // a word longer than a line: break after it instead
                cut = i;
        }
        // With no blank anywhere further on, the rest stays as one long line.
        if (cut < 0)
            break;
        out += line.mid(start, cut - start) + "\r\n";
        start = cut;
    }
    out += line.mid(start) + "\r\n";
    return out;
}

// A display name as a phrase: encoded words for non-ASCII, a quoted string for specials.
QByteArray phrase(const QString& name)
{
    // Example: "Jane Doe" stays bare, "Doe, Jane" becomes "\"Doe, Jane\"", and non-ASCII goes to
    // encoded words.
    const QByteArray utf8 = name.toUtf8();
    if (!isAscii(utf8))
        return MimeText::encodeHeader(name);
    const bool plain = std::all_of(utf8.begin(), utf8.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' ||
               QByteArray("!#$%&'*+-/=?^_`{|}~").contains(c);
    });
    if (plain)
        return utf8;
    QByteArray quoted = utf8;
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + quoted + '"';
}

bool usableAddress(const QByteArray& address)
{
    const qsizetype at = address.lastIndexOf('@');
    // Requires a non-empty local part and domain; then bans blanks, control and 8-bit bytes and
    // the address specials everywhere, and allows only letters, digits, "-" and "." in the domain,
    // so "a@b..c" or "a@-b.c" is refused.
    if (at <= 0 || at == address.size() - 1)
        return false;
    for (const char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127 || QByteArray("<>(),;:\\[]").contains(c))
            return false;
    }
    const QByteArray domain = address.mid(at + 1);
    if (domain.startsWith('.') || domain.endsWith('.') || domain.contains("..") ||
        domain.startsWith('-'))
        return false;
    return std::all_of(domain.begin(), domain.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    });
}

} // namespace

QByteArray OutgoingMessage::headerLine(const QByteArray& name, const QByteArray& value)
{
    if (isAscii(value))
        return fold(name + ": " + value);
    const QString text = asText(value);
    QByteArray encoded;
    if (isAddressHeader(name)) {
        // Each mailbox is rebuilt as phrase and angle address; one non-ASCII address drops the
        // whole rebuild so the value falls back to plain encoded text.
        const QList<MimeText::Mailbox> mailboxes = MimeText::parseAddresses(text.toUtf8());
        QList<QByteArray> parts;
        for (const MimeText::Mailbox& mailbox : mailboxes) {
            if (!isAscii(mailbox.address)) {
                parts.clear();
                break;
            }
            parts << (mailbox.name.isEmpty() ? mailbox.address
                                             : phrase(mailbox.name) + " <" + mailbox.address + '>');
        }
        encoded = parts.join(", ");
    }
    // Not a readable address list: the whole value as text, which at least arrives intact.
    if (encoded.isEmpty())
        encoded = MimeText::encodeHeader(text);
    // Line breaks from encoding are flattened and simplified() collapses blank runs, so fold()
    // alone decides where lines break.
    encoded.replace("\r\n", " ").replace('\n', ' ');
    return fold(name + ": " + encoded.simplified());
}

std::optional<QByteArray> OutgoingMessage::mailboxAddress(const QByteArray& text)
{
    // A CR, LF or NUL could smuggle an SMTP command or header, so such text yields no address.
    if (text.contains('\r') || text.contains('\n') || text.contains('\0'))
        return std::nullopt;
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QByteArray address;
    // The first "<" outside quoted strings and comments starts the first mailbox's address.
    qsizetype open = -1;
    bool quoted = false;
    int comment = 0;
    for (qsizetype i = 0; i < trimmed.size() && open < 0; ++i) {
        const char c = trimmed.at(i);
        if (c == '\\')
            ++i;
        else if (c == '"' && comment == 0)
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++comment;
        else if (!quoted && c == ')' && comment > 0)
            --comment;
        else if (!quoted && comment == 0 && c == '<')
            open = i;
    }
    if (open >= 0) {
        // The part in angle brackets, exactly as written: a parser's repair of a broken
        // address would send the message to somebody else.
        const qsizetype close = trimmed.indexOf('>', open);
        // An unclosed "<" is refused rather than guessed at.
        if (close < 0)
            return std::nullopt;
        address = asText(trimmed.mid(open + 1, close - open - 1).trimmed()).toUtf8();
    } else {
        const QList<MimeText::Mailbox> mailboxes =
            MimeText::parseAddresses(asText(trimmed).toUtf8());
        if (mailboxes.isEmpty())
            return std::nullopt;
        address = mailboxes.first().address;
    }
    const qsizetype at = address.lastIndexOf('@');
    // A non-ASCII domain is converted with QUrl::toAce; an empty result means conversion failed. A
    // non-ASCII local part stays and is refused by usableAddress().
    if (at > 0 && !isAscii(address.mid(at + 1))) {
        const QByteArray ace = QUrl::toAce(QString::fromUtf8(address.mid(at + 1)));
        if (ace.isEmpty())
            return std::nullopt;
        address = address.left(at + 1) + ace;
    }
    if (!usableAddress(address))
        return std::nullopt;
    return address;
}

QByteArray OutgoingMessage::quotedPrintable(const QByteArray& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    qsizetype lineLength = 0;
    auto put = [&](const QByteArray& piece) {
        // The limit is 75 so the "=" of a soft break still fits in 76 columns.
        if (lineLength + piece.size() > 75) { // soft break keeps lines within 76
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text.at(i));
        // CR LF passes through unencoded and restarts the column count; a bare CR or LF falls to
        // the control-byte case and becomes =0D or =0A.
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') {
            out += "\r\n";
            lineLength = 0;
            ++i;
            continue;
        }
        const bool atLineEnd =
            i + 1 == text.size() ||
            (text.at(i + 1) == '\r' && i + 2 < text.size() && text.at(i + 2) == '\n');
        // A blank before a line end is encoded (" " becomes "=20") because trailing blanks may be
        // stripped in transit.
        const bool blankAtEnd = (c == ' ' || c == '\t') && atLineEnd;
        // "." at a line start is encoded too, so a careless relay cannot end the data early.
        const bool dotAtStart = c == '.' && lineLength == 0;
        if (c == '=' || c > 126 || (c < 32 && c != '\t') || blankAtEnd || dotAtStart) {
            // High and low nibble as hex digits: "=" becomes "=3D", byte 0xE9 becomes "=E9".
            const char encoded[3] = {'=', hex[c >> 4], hex[c & 15]};
            put(QByteArray(encoded, 3));
        } else {
            put(QByteArray(1, static_cast<char>(c)));
        }
    }
    return out;
}

Result<OutgoingMessage> OutgoingMessage::build(const Headers& headers, const QByteArray& body,
                                               const QByteArray& returnAddress, bool eightBit)
{
    OutgoingMessage message;
    QByteArray to;
    bool haveTo = false;
    QList<QByteArray> given;
    // First pass only validates and records the lower-cased names given, so add() can skip
    // defaults the caller supplied.
    for (const auto& [name, value] : headers) {
        if (!validHeaderName(name))
            return Error{QStringLiteral("The header name \"%1\" is not valid; nothing was sent.")
                             .arg(QString::fromUtf8(name))};
        // A line break would let the value start a header (or the body) of its own.
        if (value.contains('\r') || value.contains('\n') || value.contains('\0'))
            return Error{
                QStringLiteral("The \"%1\" header contains a line break; nothing was sent.")
                    .arg(QString::fromUtf8(name))};
        if (name.compare("To", Qt::CaseInsensitive) == 0) {
            if (haveTo)
                return Error{QStringLiteral("The message has more than one \"To\" header; nothing "
                                            "was sent.")};
            to = value;
            haveTo = true;
        }
        given << name.toLower();
    }
    if (!haveTo || to.trimmed().isEmpty())
        return Error{QStringLiteral("The message has no recipient; nothing was sent.")};
    // Only the first mailbox of To becomes the envelope recipient.
    const auto recipient = mailboxAddress(to);
    if (!recipient)
        return Error{QStringLiteral("\"%1\" holds no usable mail address; nothing was sent.")
                         .arg(QString::fromUtf8(to))};
    message.m_recipient = *recipient;

    // The return address is optional; when blank, m_sender stays empty and the Message-ID domain
    // comes from the host name.
    if (!returnAddress.trimmed().isEmpty()) {
        const auto sender = mailboxAddress(returnAddress);
        if (!sender)
            return Error{QStringLiteral("The return address \"%1\" holds no usable mail address; "
                                        "nothing was sent.")
                             .arg(QString::fromUtf8(returnAddress))};
        message.m_sender = *sender;
    }

    // The body is normalized to CR LF and given a final line break so length checks and
    // dot-stuffing see whole lines.
    QByteArray text = LineSplit::toCrLf(body);
    if (!text.isEmpty() && !text.endsWith("\r\n"))
        text += "\r\n";
    // Quoted-printable is used for lines over 998 bytes, NUL bytes, or 8-bit text when eightBit is
    // false; m_eightBit is set only when 8-bit bytes go out raw.
    const bool needsEncoding =
        hasLongLine(text) || text.contains('\0') || (hasEightBit(text) && !eightBit);
    message.m_eightBit = !needsEncoding && hasEightBit(text);
    message.m_body = needsEncoding ? quotedPrintable(text) : text;

    QByteArray block;
    // Caller headers come first in their given order; defaults follow.
    for (const auto& [name, value] : headers)
        block += headerLine(name, value);
    auto add = [&](const QByteArray& name, const QByteArray& value) {
        if (!given.contains(name.toLower()))
            block += headerLine(name, value);
    };
    add("Date", QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    // Milliseconds since the epoch and a 64-bit random number, both in base 36, make the local
    // part of the Message-ID.
    const QByteArray unique = QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 36) + '.' +
                              QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    add("Message-ID", '<' + unique + '@' + messageIdDomain(message.m_sender) + '>');
    add("MIME-Version", "1.0");
    add("Content-Type", "text/plain; charset=utf-8");
    add("Content-Transfer-Encoding", needsEncoding ? "quoted-printable" : "8bit");
    message.m_headerBlock = block;
    return message;
}

QByteArray OutgoingMessage::dataSection() const
{
    // The blank CR LF line separates headers from body before stuffing.
    return dotStuffed(m_headerBlock + "\r\n" + m_body);
}

QByteArray OutgoingMessage::dotStuffed(const QByteArray& text)
{
    QByteArray out;
    // Reserves room for an extra dot about every 40 bytes plus the terminator.
    out.reserve(text.size() + text.size() / 40 + 8);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf("\r\n", start);
        end = end < 0 ? text.size() : end + 2;
        // A line starting with "." gets a second one, so ".x" is sent as "..x" and cannot end the
        // data early.
        if (text.at(start) == '.')
            out += '.';
        out += QByteArrayView(text).sliced(start, end - start);
        start = end;
    }
    // Text without a final CR LF gets one so the terminating ".\r\n" starts its own line; empty
    // text gives just ".\r\n".
    if (!out.isEmpty() && !out.endsWith("\r\n"))
        out += "\r\n";
    out += ".\r\n";
    return out;
}
