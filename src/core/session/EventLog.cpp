/*
 * Keeps the event log as one CR LF-separated text in memory: AddLogEntry() stamps and appends a
 * line, counts it, and drops the oldest lines once the count passes the "clear after" cap. The cap
 * is kept as normalised text in m_clearAfterText, parsed by integerValue() when entries are added
 * and by leadingNumber() when it is saved. load() and clear() go through replaceText(), which
 * recounts the lines and emits reset; every change ends with changed.
 */
#include "core/session/EventLog.h"

#include "core/config/SettingsStore.h"
#include "core/data/DataFile.h"
#include "core/data/DataRoot.h"

#include <limits>

namespace {

int countLines(const QByteArray& text)
{
    if (text.isEmpty())
        return 0;
    const int breaks = static_cast<int>(text.count("\r\n"));
    // "a\r\nb" has one break and two lines, while "a\r\nb\r\n" has two breaks and also two lines,
    // since a final break opens no new line.
    return text.endsWith("\r\n") ? breaks : breaks + 1;
}

// The offset just after the k-th CR LF, or -1 when the text has fewer.
qsizetype afterBreak(const QByteArray& text, int k)
{
    // For "x\r\ny\r\nz" and k = 1 the result is 3, the start of "y"; k = 0 gives 0.
    qsizetype from = 0;
    for (int i = 0; i < k; ++i) {
        const qsizetype at = text.indexOf("\r\n", from);
        if (at < 0)
            return -1;
        from = at + 2;
    }
    return from;
}

int digitOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

EventLog::EventLog(QObject* parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTime(); })
{}

QByteArray EventLog::timeStamp(const QDateTime& when)
{
    const QTime t = when.time();
    const QDate d = when.date();
    // 9:05:07 gives " 9:05:07 (" followed by month/day/year and " -- "; the hour is padded with a
    // space, the minutes and seconds with zeros.
    return QString::asprintf("%2d:%02d:%02d (%d/%d/%d) -- ", t.hour(), t.minute(), t.second(),
                             d.month(), d.day(), d.year())
        .toLatin1();
}

void EventLog::AddLogEntry(const QByteArray& message)
{
    // One entry is one line: a break inside the message would make two.
    const QByteArray line = DataFile::asOneLine(timeStamp(m_clock()) + message);

    // A text loaded without a final break gets the break put before the new line, so the entry
    // still starts on a line of its own; it then ends without a break, which the next entry
    // handles the same way.
    if (m_text.isEmpty() || m_text.endsWith("\r\n")) {
        m_text.append(line);
        m_text.append("\r\n", 2);
    } else {
        m_text.append("\r\n", 2);
        m_text.append(line);
    }
    ++m_lineCount;
    emit appended(line);

    // An empty cap text parses to nothing and the log grows without limit.
    const std::optional<qint32> cap = integerValue(m_clearAfterText);
    if (cap && m_lineCount > *cap) {
        // A cap of zero or below keeps no lines at all, so the whole text is replaced instead of
        // trimmed.
        if (*cap <= 0) {
            replaceText({});
            return;
        }
        // With a cap of 1000 and 1001 lines, excess is 1 and everything up to and including the
        // first CR LF goes.
        const int excess = m_lineCount - *cap;
        m_text.remove(0, afterBreak(m_text, excess));
        m_lineCount = *cap;
        emit trimmed(excess);
    }
    emit changed();
}

void EventLog::clear()
{
    replaceText({});
}

void EventLog::setClearAfterText(const QString& text)
{
    const QString normal = normalisedCap(text);
    if (normal == m_clearAfterText)
        return;
    m_clearAfterText = normal;
    emit clearAfterTextChanged(m_clearAfterText);
    emit changed();
}

// An empty text stays empty (no cap); text that does not parse becomes "1000", and a parsed value
// is rewritten in decimal, so "$10" is kept as "16".
QString EventLog::normalisedCap(const QString& text)
{
    if (text.isEmpty())
        return text;
    const std::optional<qint32> value = integerValue(text);
    return QString::number(value.value_or(1000));
}

std::optional<qint32> EventLog::integerValue(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text.at(i)))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    int base = 10;
    // Hexadecimal is chosen by a leading "$", "0x" or "x"; a sign may come before it, and only
    // spaces and tabs may come before the sign.
    if (i < n && text.at(i) == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == u'0' &&
               (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    } else if (i < n && (text.at(i) == u'x' || text.at(i) == u'X')) {
        base = 16;
        ++i;
    }
    // A text that is blank, only a sign, or only a hex prefix has no digits and yields no value.
    if (i >= n)
        return std::nullopt;
    quint64 value = 0;
    for (; i < n; ++i) {
        const int digit = digitOf(text.at(i));
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + static_cast<quint64>(digit);
        // The value is checked after each digit, so anything above 32 bits fails at once instead
        // of wrapping the 64-bit total.
        if (value > 0xFFFFFFFFULL)
            return std::nullopt;
    }
    if (base == 16) {
        // Hex values use all 32 bits, so "$FFFFFFFF" gives -1, and "-$1" also gives -1.
        const auto bits = static_cast<qint32>(static_cast<quint32>(value));
        return negative ? static_cast<qint32>(0u - static_cast<quint32>(bits)) : bits;
    }
    const qint64 signedValue = negative ? -static_cast<qint64>(value) : static_cast<qint64>(value);
    // Decimal values must fit a signed 32-bit int: "-2147483648" is accepted and "2147483648" is
    // not.
    if (signedValue < std::numeric_limits<qint32>::min() ||
        signedValue > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(signedValue);
}

qint32 EventLog::leadingNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    // Only decimal digits are read and reading stops at the first other character, so "12abc"
    // gives 12, "$10" gives 0, and too large a value sticks at the int limit of its sign.
    for (; i < n && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > std::numeric_limits<qint32>::max())
            return negative ? std::numeric_limits<qint32>::min()
                            : std::numeric_limits<qint32>::max();
    }
    return static_cast<qint32>(negative ? -value : value);
}

Result<void> EventLog::load(const DataRoot& root, const SettingsStore& settings)
{
    // The cap is set before the text is replaced, so the text loaded here is not trimmed; trimming
    // waits until the next entry is added.
    setClearAfterText(QString::number(settings.readInteger(SettingKey::ClearAfter)));
    auto text = DataFile::readText(root.file(fileName()));
    if (!text)
        return text.error();
    replaceText(std::move(*text));
    return {};
}

Result<void> EventLog::save(const DataRoot& root, SettingsStore& settings) const
{
    // The cap is always decimal after normalisedCap(), so leadingNumber() reads it whole; an empty
    // cap is saved as 0.
    settings.writeInteger(SettingKey::ClearAfter, leadingNumber(m_clearAfterText));
    return DataFile::writeText(root.file(fileName()), m_text);
}

void EventLog::replaceText(QByteArray text)
{
    m_text = std::move(text);
    // The line count is recomputed from the new text, so it matches a text loaded from a file as
    // well as an empty one.
    m_lineCount = countLines(m_text);
    emit reset();
    emit changed();
}
