/*
 * Keeps one table per kind (request codes, return codes, pending senders) that maps a key to the
 * second it was issued. load fills the tables from "<kind> <seconds> <key>" lines. stamp and
 * stampMissing add times as entries appear. expired compares a time with a cutoff from cutoff().
 * save writes only the keys still outstanding and drops the rest from memory as well.
 */
#include "core/filter/IssueTimes.h"

#include "core/data/DataFile.h"
#include "core/data/LineSplit.h"

#include <QFileInfo>

namespace {

// The index of each word equals its Kind value, so k picks both the word and m_tables[k].
constexpr const char* kindWords[] = {"request", "return", "pending"};

std::optional<IssueTimes::Kind> kindOf(const QByteArray& word)
{
    for (int k = 0; k < 3; ++k)
        if (word == kindWords[k])
            return IssueTimes::Kind(k);
    return std::nullopt;
}

} // namespace

// With days 30 this is now minus 30 days; days 0 gives an invalid time, which expired() treats as
// never expired.
QDateTime IssueTimes::cutoff(int days, const QDateTime& now)
{
    return days > 0 ? now.addDays(-days) : QDateTime();
}

Result<void> IssueTimes::load(const QString& path)
{
    // Cleared first, so a reload replaces the old data and a missing file leaves every table
    // empty.
    for (auto& t : m_tables)
        t.clear();
    if (!QFileInfo::exists(path))
        return {};
    const auto raw = DataFile::readBytes(path);
    if (!raw)
        return raw.error();
    for (const QByteArray& line : LineSplit::lines(*raw)) {
        // The key is everything after the second space, so it may hold spaces: "return 42 a b"
        // gives the key "a b".
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second < 0)
            continue;
        const auto kind = kindOf(line.left(first));
        bool ok = false;
        const qint64 seconds = line.mid(first + 1, second - first - 1).toLongLong(&ok);
        const QByteArray key = line.mid(second + 1);
        if (!kind || !ok || key.isEmpty())
            continue;
        // When a key appears twice, the later line wins.
        table(*kind).insert(key, seconds);
    }
    return {};
}

Result<void> IssueTimes::save(const QString& path, const QList<QByteArray>& requestCodes,
                              const QList<QByteArray>& returnCodes,
                              const QList<QByteArray>& pendingSenders)
{
    const QList<QByteArray>* live[] = {&requestCodes, &returnCodes, &pendingSenders};
    QList<QByteArray> lines;
    for (int k = 0; k < 3; ++k) {
        // Rebuilt from the live keys: a key with no stored time is not written, and a duplicate
        // key is written once.
        QHash<QByteArray, qint64> kept;
        for (const QByteArray& key : *live[k]) {
            const auto found = m_tables[k].constFind(key);
            if (found == m_tables[k].constEnd() || kept.contains(key))
                continue;
            kept.insert(key, *found);
            // Keys are codes and sender texts as their own files hold them: one line each.
            lines.append(QByteArray(kindWords[k]) + ' ' + QByteArray::number(*found) + ' ' +
                         DataFile::asOneLine(key));
        }
        m_tables[k] = std::move(kept);
    }
    return DataFile::writeLines(path, lines);
}

void IssueTimes::stamp(Kind kind, const QByteArray& key, const QDateTime& when)
{
    if (!key.isEmpty())
        table(kind).insert(key, when.toSecsSinceEpoch());
}

// Unlike stamp, an existing time is kept, so an entry counts from the first check that saw it.
int IssueTimes::stampMissing(Kind kind, const QList<QByteArray>& keys, const QDateTime& when)
{
    int stamped = 0;
    for (const QByteArray& key : keys) {
        if (key.isEmpty() || table(kind).contains(key))
            continue;
        table(kind).insert(key, when.toSecsSinceEpoch());
        ++stamped;
    }
    return stamped;
}

std::optional<QDateTime> IssueTimes::issued(Kind kind, const QByteArray& key) const
{
    const auto found = table(kind).constFind(key);
    if (found == table(kind).constEnd())
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*found);
}

bool IssueTimes::expired(Kind kind, const QByteArray& key, const QDateTime& cutoff) const
{
    if (!cutoff.isValid())
        return false;
    const auto found = table(kind).constFind(key);
    // Strictly earlier: an entry stamped at exactly the cutoff second has not expired.
    return found != table(kind).constEnd() && *found < cutoff.toSecsSinceEpoch();
}
