/*
 * Turns a CSV address-book export into ImportedAddress values, a slice of records per readSome
 * call. open picks the byte source: the file itself, past any UTF-8 byte-order mark, or, for
 * UTF-16, an in-memory UTF-8 copy, so that the rest only ever reads UTF-8 bytes. The first
 * readSome guesses the separator, parses the header record with nextRecord and lets takeHeader
 * choose the address and name columns. Later calls split each record's address fields with
 * addressesInField. m_lineNo and m_recordLine follow the input so that every error can name its
 * line.
 */
#include "core/import/CsvAddressReader.h"

#include "core/transfer/MimeText.h"

#include <QStringDecoder>

namespace {

// Records handled per readSome call after the header; each record may yield several addresses.
constexpr int SliceRecords = 2000;

// The separator of a header line: the most frequent of comma, semicolon and tab outside quotes.
char guessSeparator(const QByteArray& line)
{
    // A double quote toggles the quoted state, so separators inside a quoted header such as "Last,
    // First" are not counted. Example: "Name;E-mail;Note, extra" counts 1 comma and 2 semicolons,
    // so ';' is chosen.
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ',')
            ++comma;
        else if (!quoted && c == ';')
            ++semicolon;
        else if (!quoted && c == '\t')
            ++tab;
    }
    // Tab wins only when it is strictly more frequent than both others, and semicolon must beat
    // comma, so a tie or a header with no separator at all gives a comma.
    if (tab > comma && tab > semicolon)
        return '\t';
    return semicolon > comma ? ';' : ',';
}

QByteArray normalisedHeader(const QByteArray& header)
{
    // Trimmed and lower-cased, so header matches ignore case and surrounding blanks.
    return header.trimmed().toLower();
}

QList<QByteArray> addressesInField(const QByteArray& field)
{
    QList<QByteArray> out;
    // Google joins several values of one column with " ::: ".
    QList<QByteArray> pieces;
    qsizetype from = 0;
    for (qsizetype at; (at = field.indexOf(":::", from)) >= 0; from = at + 3)
        pieces.append(field.mid(from, at - from));
    pieces.append(field.mid(from));
    for (const QByteArray& piece : std::as_const(pieces)) {
        const QByteArray text = piece.trimmed();
        if (text.isEmpty())
            continue;
        // A piece with an angle bracket, comma, semicolon or blank may hold a display name or
        // several addresses; its semicolons become commas before MimeText::parseAddresses reads
        // it. Any other piece is kept whole and is checked by isPlausible later.
        if (text.contains('<') || text.contains(',') || text.contains(';') || text.contains(' ')) {
            QByteArray list = text;
            list.replace(';', ',');
            for (const MimeText::Mailbox& mailbox : MimeText::parseAddresses(list))
                out.append(mailbox.address);
        } else {
            out.append(text);
        }
    }
    return out;
}

} // namespace

bool CsvAddressReader::isAddressHeader(const QByteArray& header)
{
    const QByteArray h = normalisedHeader(header);
    // "E-mail Address" passes this test and contains none of the words below; "E-mail Type"
    // contains "type" and is refused.
    if (!h.contains("mail") && !h.contains("courriel") && !h.contains("correo"))
        return false;
    for (const char* about : {"type", "label", "display", "name", "kind", "list", "format"})
        if (h.contains(about))
            return false;
    return true;
}

Result<void> CsvAddressReader::open(const QString& path)
{
    m_path = path;
    m_file.setFileName(path);
    if (auto opened = openFile(m_file, path); !opened)
        return opened;
    // Four bytes are peeked without being consumed, which is enough for either mark; a UTF-8 mark
    // is skipped by seeking past its three bytes, so it never becomes part of the first header.
    const QByteArray head = m_file.peek(4);
    const bool utf16 = head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff");
    if (!utf16) {
        if (head.startsWith("\xef\xbb\xbf"))
            m_file.seek(3);
        m_device = &m_file;
        return {};
    }
    // Some address books are exported as UTF-16; such a file is small, so it is converted
    // whole and then read like any other.
    QStringDecoder decoder(head.startsWith("\xff\xfe") ? QStringDecoder::Utf16LE
                                                       : QStringDecoder::Utf16BE,
                           QStringDecoder::Flag::Stateless);
    m_file.seek(2);
    const QString text = decoder.decode(m_file.readAll());
    if (decoder.hasError())
        return lineError(path, 1, QStringLiteral("not valid UTF-16 text"));
    m_converted.setData(text.toUtf8());
    m_converted.open(QIODevice::ReadOnly);
    m_device = &m_converted;
    return {};
}

Result<std::optional<QList<QByteArray>>> CsvAddressReader::nextRecord()
{
    QList<QByteArray> fields;
    QByteArray field;
    bool inQuotes = false;
    bool afterQuote = false;
    // The record begins on the line after the last one read; errors for an unclosed quote and for
    // the header report this line even when the record spans several lines.
    m_recordLine = m_lineNo + 1;
    for (;;) {
        if (m_device->atEnd()) {
            // At end of input, an open quote is an error, nothing gathered means no record, and
            // anything else is a last record without a line break.
            if (inQuotes)
                return lineError(m_path, m_recordLine,
                                 QStringLiteral("the quoted field that begins in this record is "
                                                "never closed"));
            // afterQuote keeps a final record consisting only of "" (an empty quoted field) from
            // being mistaken for the end.
            if (fields.isEmpty() && field.isEmpty() && !afterQuote)
                return std::optional<QList<QByteArray>>();
            fields.append(field);
            return std::optional<QList<QByteArray>>(fields);
        }
        const QByteArray line = m_device->readLine();
        ++m_lineNo;
        // Checked per physical line, so errors point at the exact line even inside a record that
        // spans several.
        if (line.contains('\0'))
            return lineError(m_path, m_lineNo, QStringLiteral("binary data, not a CSV file"));
        if (!MimeText::isValidUtf8(line))
            return lineError(m_path, m_lineNo,
                             QStringLiteral("not valid UTF-8 text (export the address book as "
                                            "UTF-8)"));
        const qsizetype size = line.size();
        for (qsizetype i = 0; i < size; ++i) {
            const char c = line.at(i);
            // Inside quotes every byte, line breaks included, joins the field, and a doubled quote
            // gives one quote: "say ""hi""" reads as say "hi".
            if (inQuotes) {
                if (c != '"') {
                    field.append(c);
                } else if (i + 1 < size && line.at(i + 1) == '"') {
                    field.append('"');
                    ++i;
                } else {
                    inQuotes = false;
                    afterQuote = true;
                }
            } else if (c == m_separator) {
                fields.append(field);
                field.clear();
                afterQuote = false;
            } else if (c == '\r' || c == '\n') {
                // CR LF or a lone LF ends the record; a CR followed by anything else is refused.
                // Example: a,b CR LF gives ["a", "b"].
                if (c == '\r' && i + 1 < size && line.at(i + 1) != '\n')
                    return lineError(m_path, m_lineNo,
                                     QStringLiteral("a carriage return inside an unquoted "
                                                    "field"));
                fields.append(field);
                return std::optional<QList<QByteArray>>(fields);
            } else if (afterQuote) {
                return lineError(m_path, m_lineNo,
                                 QStringLiteral("text after the closing quote of a field (a "
                                                "quote inside a field must be doubled)"));
            } else if (c == '"' && field.isEmpty()) {
                inQuotes = true;
            } else {
                field.append(c);
            }
        }
    }
}

Result<void> CsvAddressReader::takeHeader(const QList<QByteArray>& fields)
{
    int first = -1, last = -1, whole = -1;
    for (int i = 0; i < fields.size(); ++i) {
        const QByteArray h = normalisedHeader(fields.at(i));
        // The checks run in priority order: a header that names an address is never taken as a
        // name column, and only the first column of each name kind is used.
        if (isAddressHeader(h))
            m_addressColumns.append(i);
        else if (whole < 0 && (h == "display name" || h == "name" || h == "full name"))
            whole = i;
        else if (first < 0 && (h == "first name" || h == "given name"))
            first = i;
        else if (last < 0 && (h == "last name" || h == "family name" || h == "surname"))
            last = i;
    }
    if (m_addressColumns.isEmpty())
        return lineError(m_path, m_recordLine,
                         QStringLiteral("no column header names an e-mail address (such as "
                                        "\"E-mail Address\")"));
    // A whole-name column wins; otherwise the first and last name columns are joined in that
    // order.
    if (whole >= 0)
        m_nameColumns = {whole};
    else
        for (int column : {first, last})
            if (column >= 0)
                m_nameColumns.append(column);
    return {};
}

Result<bool> CsvAddressReader::readSome(QList<ImportedAddress>& found)
{
    // m_separator is zero only before the first call, so the header is read once; the peek reads
    // without consuming, which leaves the header for nextRecord to parse.
    if (m_separator == 0) {
        m_separator = guessSeparator(m_device->peek(64 * 1024).split('\n').value(0));
        auto header = nextRecord();
        if (!header)
            return header.error();
        // The file holds no record at all.
        if (!*header)
            return lineError(m_path, 1, QStringLiteral("the file is empty"));
        if (auto taken = takeHeader(**header); !taken)
            return taken.error();
    }
    for (int n = 0; n < SliceRecords; ++n) {
        auto record = nextRecord();
        if (!record)
            return record.error();
        if (!*record)
            return false;
        const QList<QByteArray>& fields = **record;
        QByteArray name;
        for (int column : std::as_const(m_nameColumns))
            name = (name + ' ' + fields.value(column).trimmed()).trimmed();
        for (int column : std::as_const(m_addressColumns))
            for (const QByteArray& address : addressesInField(fields.value(column)))
                if (ImportedAddress::isPlausible(address))
                    found.append({address, name});
    }
    return true;
}
