/*
 * Reads a vCard file one logical line at a time and collects the addresses of each card together
 * with the card's name. nextPhysicalLine hands out lines without their line ends and keeps one
 * line of lookahead in m_peeked. nextLogicalLine joins folded lines and quoted-printable
 * continuations. takeLine follows BEGIN/END nesting in m_depth, gathers the FN, N and EMAIL values
 * of the current card and appends them at END:VCARD; decodeValue undoes quoted-printable and
 * converts named character sets to UTF-8. readSome drives the loop and turns the end of input into
 * either success or an error.
 */
#include "core/import/VCardReader.h"

#include "core/transfer/MimeText.h"

namespace {

// Lines read per slice: a few milliseconds of work.
constexpr int SliceLines = 2000;

// An "=" followed by two hex digits becomes that byte; an "=" too close to the end, or followed by
// anything else, is kept, so a stray "=" in a value survives.
QByteArray decodeQuotedPrintable(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '=' && i + 2 < text.size()) {
            bool ok = false;
            const int byte = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(byte));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// Text escapes of vCard 3.0 and 4.0 ("\,", "\;", "\\", "\n").
QByteArray unescape(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // A backslash at the very end is kept. "\n" or "\N" gives a line break, and any other
        // escaped character stands for itself, so "\," gives ",".
        if (c != '\\' || i + 1 == text.size()) {
            out.append(c);
            continue;
        }
        const char next = text.at(++i);
        out.append(next == 'n' || next == 'N' ? '\n' : next);
    }
    return out;
}

// Accepts both "ENCODING=BASE64" and the bare form "BASE64", ignoring case and surrounding blanks.
bool paramIs(const QByteArray& param, const char* key, const char* bare)
{
    const QByteArray upper = param.trimmed().toUpper();
    return upper == bare || upper == QByteArray(key) + '=' + bare;
}

} // namespace

Result<void> VCardReader::open(const QString& path)
{
    m_path = path;
    m_file.setFileName(path);
    if (auto opened = openFile(m_file, path); !opened)
        return opened;
    m_size = m_file.size();
    return {};
}

std::optional<QByteArray> VCardReader::nextPhysicalLine()
{
    // The lookahead line was counted once and then uncounted by nextLogicalLine, so counting it
    // here keeps m_lineNo equal to the number of physical lines handed out.
    if (m_peeked) {
        auto line = std::move(m_peeked);
        m_peeked.reset();
        ++m_lineNo;
        return line;
    }
    if (m_file.atEnd())
        return std::nullopt;
    QByteArray line = m_file.readLine();
    // Only the first line can carry the UTF-8 byte-order mark.
    if (m_lineNo == 0 && line.startsWith("\xef\xbb\xbf"))
        line.remove(0, 3);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    ++m_lineNo;
    return line;
}

std::optional<QByteArray> VCardReader::nextLogicalLine(qint64& firstLine)
{
    auto line = nextPhysicalLine();
    if (!line)
        return std::nullopt;
    // firstLine is the number of the first physical line, so an error in a folded property points
    // to where the property starts.
    firstLine = m_lineNo;
    const qsizetype colon = line->indexOf(':');
    // Soft line breaks apply only when the property's name and parameters mention
    // QUOTED-PRINTABLE.
    const bool quotedPrintable =
        colon > 0 && line->left(colon).toUpper().contains("QUOTED-PRINTABLE");
    for (;;) {
        auto next = nextPhysicalLine();
        if (!next)
            break;
        if (next->startsWith(' ') || next->startsWith('\t')) {
            line->append(next->mid(1));
        } else if (quotedPrintable && line->endsWith('=')) {
            // A soft line break of quoted-printable: the value goes on in the next line.
            line->chop(1);
            line->append(next->trimmed());
        } else {
            // Any other line starts the next property; it is kept for the next call and uncounted
            // here, so the next property's firstLine comes out right.
            m_peeked = std::move(next);
            --m_lineNo;
            break;
        }
    }
    return line;
}

Result<bool> VCardReader::readSome(QList<ImportedAddress>& found)
{
    for (int n = 0; n < SliceLines; ++n) {
        qint64 lineNo = 0;
        const auto line = nextLogicalLine(lineNo);
        // At the end of input, a read error wins, then an unclosed card, then a file with no card
        // at all; otherwise reading has finished.
        if (!line) {
            if (m_file.error() != QFileDevice::NoError)
                return Error{
                    QStringLiteral("\"%1\": cannot read: %2").arg(m_path, m_file.errorString())};
            if (m_depth > 0)
                return lineError(m_path, m_cardLine,
                                 QStringLiteral("the card that begins here has no END:VCARD"));
            if (!m_sawCard)
                return lineError(m_path, 1,
                                 QStringLiteral("not a vCard: no line BEGIN:VCARD in the file"));
            return false;
        }
        if (auto taken = takeLine(*line, lineNo, found); !taken)
            return taken.error();
    }
    return true;
}

Result<void> VCardReader::takeLine(const QByteArray& line, qint64 lineNo,
                                   QList<ImportedAddress>& found)
{
    if (line.contains('\0'))
        return lineError(m_path, lineNo, QStringLiteral("binary data, not a vCard"));
    if (line.trimmed().isEmpty())
        return {};
    const QByteArray upper = line.trimmed().toUpper();
    // Outside a card only BEGIN:VCARD may appear; the per-card state is reset here, so a name or
    // address never carries over from one card to the next.
    if (m_depth == 0) {
        if (upper != "BEGIN:VCARD")
            return lineError(m_path, lineNo,
                             m_sawCard ? QStringLiteral("text outside a card (BEGIN:VCARD "
                                                        "expected)")
                                       : QStringLiteral("not a vCard (a vCard begins with "
                                                        "BEGIN:VCARD)"));
        m_sawCard = true;
        m_depth = 1;
        m_cardLine = lineNo;
        m_inBase64 = false;
        m_cardAddresses.clear();
        m_cardName.clear();
        m_cardStructuredName.clear();
        return {};
    }
    // A nested card, either bare or as a property value such as AGENT:BEGIN:VCARD, only deepens
    // the nesting; its lines are skipped below, and its END only lowers m_depth.
    if (upper == "BEGIN:VCARD" || upper.endsWith(":BEGIN:VCARD")) {
        ++m_depth;
        return {};
    }
    if (upper == "END:VCARD") {
        if (--m_depth > 0)
            return {};
        // FN is preferred to the name built from N. A card without EMAIL adds nothing, and each
        // address of a card gets the same name.
        const QByteArray name = m_cardName.isEmpty() ? m_cardStructuredName : m_cardName;
        for (const QByteArray& address : std::as_const(m_cardAddresses))
            found.append({address, name});
        return {};
    }
    if (m_depth > 1)
        return {};

    // The first colon outside a quoted parameter value ends the name and parameters.
    qsizetype colon = -1;
    // Example: X-LABEL;VALUE="a:b":text finds the colon that follows the closing quote.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == '"')
            quoted = !quoted;
        else if (line.at(i) == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // A line without a property name is let through only as an unindented line of a base64 value;
    // anything else is an error.
    if (colon <= 0) {
        if (m_inBase64)
            return {};
        return lineError(m_path, lineNo,
                         QStringLiteral("not a vCard property (NAME:value expected)"));
    }
    Property property;
    QList<QByteArray> head = line.left(colon).split(';');
    property.name = head.takeFirst().trimmed().toUpper();
    // A group prefix is dropped: "item1.EMAIL" becomes "EMAIL".
    if (const qsizetype dot = property.name.lastIndexOf('.'); dot >= 0)
        property.name.remove(0, dot + 1);
    property.params = head;
    property.value = line.mid(colon + 1);

    // The base64 state belongs to the last property line read, so the next property line ends it.
    m_inBase64 = false;
    bool hasCharset = false;
    for (const QByteArray& param : std::as_const(property.params)) {
        if (paramIs(param, "ENCODING", "BASE64") || paramIs(param, "ENCODING", "B"))
            m_inBase64 = true;
        if (param.trimmed().toUpper().startsWith("CHARSET="))
            hasCharset = true;
    }
    // With a CHARSET parameter the raw line may be in that character set, so the check is left to
    // decodeValue.
    if (!hasCharset && !MimeText::isValidUtf8(line))
        return lineError(m_path, lineNo,
                         QStringLiteral("not valid UTF-8 text (save the address book as UTF-8)"));

    if (property.name != "EMAIL" && property.name != "FN" && property.name != "N")
        return {};
    auto value = decodeValue(property, lineNo);
    if (!value)
        return value.error();
    if (property.name == "FN") {
        m_cardName = unescape(*value).trimmed();
    } else if (property.name == "N") {
        // N gives the family name first: "Lee;Ann;;;" becomes "Ann Lee", and with no given name
        // only the family name remains.
        const QList<QByteArray> parts = value->split(';');
        const QByteArray family = unescape(parts.value(0)).trimmed();
        const QByteArray given = unescape(parts.value(1)).trimmed();
        m_cardStructuredName = (given + ' ' + family).trimmed();
    } else {
        QByteArray address = unescape(*value).trimmed();
        if (address.toLower().startsWith("mailto:"))
            address.remove(0, 7);
        if (address.contains('<')) {
            const auto mailboxes = MimeText::parseAddresses(address);
            address = mailboxes.isEmpty() ? QByteArray() : mailboxes.first().address;
        }
        if (ImportedAddress::isPlausible(address))
            m_cardAddresses.append(address);
    }
    return {};
}

Result<QByteArray> VCardReader::decodeValue(const Property& property, qint64 lineNo) const
{
    QByteArray value = property.value;
    QByteArray charset;
    for (const QByteArray& param : property.params) {
        // Quoted-printable is undone as soon as its parameter is met, and any charset is applied
        // to the decoded bytes after the loop; "CHARSET=" is the 8 characters skipped by mid(8).
        if (paramIs(param, "ENCODING", "QUOTED-PRINTABLE"))
            value = decodeQuotedPrintable(value);
        const QByteArray trimmed = param.trimmed();
        if (trimmed.toUpper().startsWith("CHARSET="))
            charset = trimmed.mid(8);
    }
    if (charset.isEmpty()) {
        if (!MimeText::isValidUtf8(value))
            return lineError(m_path, lineNo,
                             QStringLiteral("not valid UTF-8 text (save the address book as "
                                            "UTF-8)"));
        return value;
    }
    const auto text = MimeText::decodeCharset(value, charset);
    if (!text)
        return lineError(m_path, lineNo,
                         QStringLiteral("text that is not valid in its character set \"%1\"")
                             .arg(QString::fromLatin1(charset)));
    return text->toUtf8();
}
