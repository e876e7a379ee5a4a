/*
 * Parses a message's header block into an ordered list of name/value fields and answers lookups on
 * it. The constructor walks the block line by line until the first empty line. A line starting
 * with a blank continues the previous field, and a line without a usable name breaks that link.
 * Values are trimmed of spaces and tabs only after every line is joined. field() returns the first
 * case-insensitive name match, and senderText() builds on it.
 */
#include "core/filter/MessageHeader.h"

#include "core/data/LineSplit.h"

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
    // Returns the argument unchanged when no blank was cut, else the middle part; " \tab " gives
    // "ab".
    return start == 0 && end == text.size() ? text : text.mid(start, end - start);
}

} // namespace

MessageHeader::MessageHeader(const QByteArray& block)
{
    LineSplit::Reader reader(block);
    bool lastWasField = false;
    for (QByteArrayView line; reader.next(line);) {
        if (line.isEmpty())
            break; // the blank line that ends the header block
        if (isBlank(line.front())) {
            // A folded continuation joins the value of the field before it.
            if (lastWasField)
                m_fields.last().value.append(line);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // -1 means no colon and 0 an empty name; clearing lastWasField drops the continuations
        // that follow instead of gluing them onto an earlier field.
        if (colon <= 0) {
            lastWasField = false;
            continue;
        }
        QByteArrayView name = line.first(colon);
        // Blanks before the colon are not part of the name, so "From :" is found as "From".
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
