#include "core/filter/MessageHeader.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmedBlanks(QByteArray text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return start == 0 && end == text.size() ? text : text.mid(start, end - start);
}

// Whether the quoted string that text starts with is directly followed by an "@".
bool isLocalPart(QByteArrayView text)
{
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text.at(i) == '\\')
            ++i;
        else if (text.at(i) == '"')
            return i + 1 < text.size() && text.at(i + 1) == '@';
    }
    return false;
}

} // namespace

MessageHeader::MessageHeader(const QByteArray& block)
{
    const char* data = block.constData();
    const qsizetype size = block.size();
    qsizetype pos = 0;
    bool lastWasField = false;
    while (pos < size) {
        // One physical line: ends at LF, CR LF or a lone CR.
        qsizetype end = pos;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        const QByteArrayView line(data + pos, end - pos);
        qsizetype next = end;
        if (next < size && data[next] == '\r') {
            ++next;
            if (next < size && data[next] == '\n')
                ++next;
        } else if (next < size) {
            ++next; // LF
        }
        pos = next;

        if (line.isEmpty())
            break; // the blank line that ends the header block
        if (isBlank(line.front())) {
            // A folded continuation joins the value of the field before it.
            if (lastWasField)
                m_fields.last().value.append(line);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            lastWasField = false;
            continue;
        }
        QByteArrayView name = line.first(colon);
        while (!name.isEmpty() && isBlank(name.back()))
            name.chop(1);
        if (name.isEmpty()) {
            lastWasField = false;
            continue;
        }
        m_fields.append({name.toByteArray(), line.sliced(colon + 1).toByteArray()});
        lastWasField = true;
    }
    for (Field& f : m_fields)
        f.value = trimmedBlanks(std::move(f.value));
}

std::optional<QByteArray> MessageHeader::field(QByteArrayView name) const
{
    for (const Field& f : m_fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f.value;
    return std::nullopt;
}

std::optional<QByteArray> MessageHeader::senderText() const
{
    if (auto replyTo = field("Reply-To"); replyTo && !replyTo->isEmpty())
        return replyTo;
    if (auto from = field("From"); from && !from->isEmpty())
        return from;
    return std::nullopt;
}

QByteArray MessageHeader::envelopeAddress(QByteArrayView text)
{
    // Angle brackets outside quoted strings.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\\' && quoted) {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '<' && !quoted) {
            QByteArrayView rest = text.sliced(i + 1);
            const qsizetype close = rest.indexOf('>');
            if (close >= 0)
                rest = rest.first(close);
            return trimmedBlanks(rest.toByteArray());
        }
    }
    // No brackets: the first word with an "@", outside quotes and comments.
    QByteArray word;
    quoted = false;
    int comment = 0;
    const auto flush = [&word]() -> bool {
        if (word.contains('@'))
            return true;
        word.clear();
        return false;
    };
    // A quoted string inside a word ("ann@x"y"z") or before its "@" ("john doe"@example.com)
    // belongs to the address and is kept as written; one that stands alone is a display name.
    bool quoteInWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (quoted) {
            if (c == '\\') {
                if (quoteInWord)
                    word.append(text.sliced(i, qMin<qsizetype>(2, text.size() - i)));
                ++i;
                continue;
            }
            if (quoteInWord)
                word.append(c);
            if (c == '"')
                quoted = false;
            continue;
        }
        if (comment > 0) {
            if (c == '(')
                ++comment;
            else if (c == ')')
                --comment;
            continue;
        }
        if (c == '"') {
            quoted = true;
            quoteInWord = !word.isEmpty() || isLocalPart(text.sliced(i));
            if (quoteInWord)
                word.append(c);
        } else if (c == '(') {
            comment = 1;
        } else if (isBlank(c) || c == ',' || c == ';') {
            if (flush())
                return word;
        } else {
            word.append(c);
        }
    }
    return flush() ? word : QByteArray();
}
