/*
 * Converts one day's tally to and from a line of space-separated name=value fields, and merges
 * tallies. Counts are clamped to the int range through clampedSum. Refused senders are keyed by
 * trimmed, lowercased address and cut back to maxRefusedSenders, using busiest, both on merge and
 * on output. fromLine rejects a line whose date or any known field is malformed, but keeps unknown
 * fields verbatim in m_otherFields, and toLine writes those back after the known ones.
 */
#include "core/stats/DayFigures.h"

#include <algorithm>
#include <limits>

namespace {

// The field name under which each refused sender is written as count:encoded-address.
const QByteArray kRefusedBy = "refusedby";
// An address from a stranger's header must not break the line apart: blanks, "=", ":" and
// every byte outside printable ASCII are percent-encoded.
const QByteArray kKeyBytesKept = "@.-_+";

// The sum is taken in 64 bits and then clamped, so INT_MAX plus 1 stays INT_MAX, and 3 plus -5
// gives 0 rather than a negative count.
int clampedSum(qint64 a, qint64 b)
{
    return int(std::clamp<qint64>(a + b, 0, std::numeric_limits<int>::max()));
}

std::optional<int> countIn(const QByteArray& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // Both "+5" and "-1" fail, so only unsigned counts are accepted.
    if (!ok || n < 0 || text.startsWith('+'))
        return std::nullopt;
    return n;
}

} // namespace

QByteArray DayFigures::categoryName(Category category)
{
    switch (category) {
    case Category::Kept:
        return "kept";
    case Category::Challenged:
        return "challenged";
    case Category::Refused:
        return "refused";
    case Category::Silent:
        return "silent";
    case Category::Requests:
        return "requests";
    case Category::Returned:
        return "returned";
    case Category::Delivered:
        return "delivered";
    }
    // Reached only for a value outside the enum, which gives an empty name.
    return {};
}

void DayFigures::add(Category category, int n)
{
    // The enum's underlying value is the array index; `categories` lists the enum in that same
    // order.
    int& slot = m_counts[std::size_t(category)];
    slot = clampedSum(slot, n);
}

void DayFigures::addRefusedSender(const QByteArray& addressKey, int n)
{
    const QByteArray key = addressKey.trimmed().toLower();
    if (key.isEmpty() || n <= 0)
        return;
    int& slot = m_refusedBy[key];
    slot = clampedSum(slot, n);
}

QList<std::pair<QByteArray, int>> DayFigures::busiest(const QHash<QByteArray, int>& senders,
                                                      int limit)
{
    QList<std::pair<QByteArray, int>> list;
    list.reserve(senders.size());
    for (auto it = senders.constBegin(); it != senders.constEnd(); ++it)
        list.append({it.key(), it.value()});
    // Higher counts come first and ties go by address: {b:3, a:3, c:5} gives c, a, b.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    // A negative limit gives an empty list, and a limit at or above the size leaves the list
    // whole.
    if (list.size() > limit)
        list.resize(std::max(0, limit));
    return list;
}

void DayFigures::merge(const DayFigures& other)
{
    for (Category category : categories)
        add(category, other.count(category));
    for (auto it = other.m_refusedBy.constBegin(); it != other.m_refusedBy.constEnd(); ++it)
        addRefusedSender(it.key(), it.value());
    // The cut comes after all senders are added, so one that climbs into the busiest ten during
    // this merge is kept.
    if (m_refusedBy.size() > maxRefusedSenders) {
        QHash<QByteArray, int> kept;
        for (const auto& [key, n] : busiest(m_refusedBy, maxRefusedSenders))
            kept.insert(key, n);
        m_refusedBy = std::move(kept);
    }
    // Unknown fields are compared byte for byte, so an identical field taken from both tallies is
    // written once.
    for (const QByteArray& field : other.m_otherFields) {
        if (!m_otherFields.contains(field))
            m_otherFields.append(field);
    }
}

int DayFigures::decided() const
{
    qint64 sum = 0;
    for (Category category : categories) {
        if (category != Category::Delivered)
            sum += count(category);
    }
    // The sum is built in 64 bits and capped at INT_MAX instead of wrapping.
    return int(std::min<qint64>(sum, std::numeric_limits<int>::max()));
}

bool DayFigures::isEmpty() const
{
    // The date and any unknown fields do not count; a day with only those is empty.
    return std::all_of(m_counts.begin(), m_counts.end(), [](int n) { return n == 0; }) &&
           m_refusedBy.isEmpty();
}

QByteArray DayFigures::toLine() const
{
    // The ISO date comes first, then every category, even those at zero, in enum order.
    QByteArray line = m_date.toString(Qt::ISODate).toLatin1();
    for (Category category : categories)
        line += ' ' + categoryName(category) + '=' + QByteArray::number(count(category));
    // Percent-encoding keeps spaces, "=" and ":" out of the key, so fromLine's split on space, "="
    // and ":" recovers it.
    for (const auto& [key, n] : busiest(m_refusedBy, maxRefusedSenders))
        line += ' ' + kRefusedBy + '=' + QByteArray::number(n) + ':' +
                key.toPercentEncoding(kKeyBytesKept);
    for (const QByteArray& field : m_otherFields)
        line += ' ' + field;
    return line;
}

std::optional<DayFigures> DayFigures::fromLine(const QByteArray& line)
{
    // Two spaces in a row make an empty field, which has no "=" and so rejects the line.
    const QList<QByteArray> fields = line.split(' ');
    const QDate day = QDate::fromString(QString::fromLatin1(fields.first()), Qt::ISODate);
    // The length check demands the full yyyy-MM-dd form; an empty line fails here because its
    // first field is empty.
    if (!day.isValid() || fields.first().size() != 10)
        return std::nullopt;
    DayFigures figures(day);
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QByteArray& field = fields.at(i);
        const qsizetype eq = field.indexOf('=');
        // A missing "=" or an empty name makes the whole line no day of figures.
        if (eq <= 0)
            return std::nullopt;
        const QByteArray name = field.left(eq);
        const QByteArray value = field.mid(eq + 1);
        if (name == kRefusedBy) {
            // colon is -1 when missing; the check below rejects that case, as well as an empty
            // count or an empty decoded key.
            const qsizetype colon = value.indexOf(':');
            const auto n = countIn(value.left(colon));
            const QByteArray key = QByteArray::fromPercentEncoding(value.mid(colon + 1));
            if (colon <= 0 || !n || key.isEmpty())
                return std::nullopt;
            // A sender count of 0 passes countIn but is then dropped by addRefusedSender.
            figures.addRefusedSender(key, *n);
            continue;
        }
        const auto known = std::find_if(categories.begin(), categories.end(),
                                        [&name](Category c) { return categoryName(c) == name; });
        if (known == categories.end()) {
            // The whole "name=value" text is kept, so toLine writes it back unchanged.
            figures.m_otherFields.append(field);
            continue;
        }
        const auto n = countIn(value);
        if (!n)
            return std::nullopt;
        // Assignment rather than addition, so a category repeated on one line keeps its last
        // value.
        figures.m_counts[std::size_t(*known)] = *n;
    }
    return figures;
}
