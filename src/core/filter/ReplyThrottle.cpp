/*
 * Keeps, in memory, the time of the last automatic reply per sender key plus one day/count pair
 * for challenges, and mirrors every change into a line file. load rebuilds the state from lines of
 * the form "day <ISO date> <count>" or "<seconds> <key>". check only reads that state. record
 * updates it and then appends the changed lines or rewrites the file. Call load before record,
 * because record writes nothing while no path is loaded.
 */
#include "core/filter/ReplyThrottle.h"

#include "core/config/SettingsStore.h"
#include "core/data/DataFile.h"

namespace {} // namespace

ReplyThrottle::Limits ReplyThrottle::readLimits(const SettingsStore& settings)
{
    Limits limits;
    limits.periodHours = settings.readInteger(SettingKey::ReplyPeriodHours);
    limits.dailyChallenges = settings.readInteger(SettingKey::DailyChallengeLimit);
    return limits;
}

void ReplyThrottle::writeLimits(SettingsStore& settings, const Limits& limits)
{
    settings.writeInteger(SettingKey::ReplyPeriodHours, limits.periodHours);
    settings.writeInteger(SettingKey::DailyChallengeLimit, limits.dailyChallenges);
}

QByteArray ReplyThrottle::key(const QByteArray& address)
{
    // A line of replies.dat: an address from a stranger's header must stay on it.
    return DataFile::asOneLine(address.trimmed().toLower());
}

QByteArray ReplyThrottle::reason(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Allowed:
        return {};
    case Verdict::RecentlyAnswered:
        return "sender already answered recently";
    case Verdict::DailyLimitReached:
        return "daily challenge limit reached";
    }
    return {};
}

Result<void> ReplyThrottle::load(const QString& path)
{
    // The state is cleared first, so a failed load leaves an empty record rather than the old one.
    m_day = {};
    m_challenges = 0;
    m_lastReply.clear();
    const auto lines = m_file.load(path);
    if (!lines)
        return lines.error();
    for (const QByteArray& line : *lines) {
        const qsizetype space = line.indexOf(' ');
        // Lines with no space, or starting with one, carry no usable prefix and are skipped.
        if (space <= 0)
            continue;
        const QByteArray first = line.left(space);
        const QByteArray rest = line.mid(space + 1);
        if (first == "day") {
            const QList<QByteArray> fields = rest.split(' ');
            // A day line with any other number of fields is ignored; a count that is not a number
            // reads as 0 through toInt.
            if (fields.size() == 2) {
                m_day = QDate::fromString(QString::fromLatin1(fields[0]), Qt::ISODate);
                m_challenges = fields[1].toInt();
            }
            continue;
        }
        bool ok = false;
        const qint64 when = first.toLongLong(&ok);
        if (ok && !rest.isEmpty())
            m_lastReply.insert(rest, std::max(when, m_lastReply.value(rest, 0)));
    }
    return {};
}

ReplyThrottle::Verdict ReplyThrottle::check(const QByteArray& address, bool challenge,
                                            const QDateTime& now) const
{
    // Negative hours count as 0, which turns the recent-reply test off. With 24 hours the period
    // is 86400 s, so a reply 86399 s ago blocks and one 86400 s ago does not.
    const qint64 period = qint64(std::max(0, m_limits.periodHours)) * 3600;
    const auto last = m_lastReply.constFind(key(address));
    if (period > 0 && last != m_lastReply.constEnd() && now.toSecsSinceEpoch() - *last < period)
        return Verdict::RecentlyAnswered;
    // Only challenges are counted. A count stored for another day reads as 0, so a new day starts
    // fresh without any write.
    if (challenge && challengesOn(now.date()) >= m_limits.dailyChallenges)
        return Verdict::DailyLimitReached;
    return Verdict::Allowed;
}

Result<void> ReplyThrottle::record(const QByteArray& address, bool challenge, const QDateTime& now)
{
    const qint64 seconds = now.toSecsSinceEpoch();
    // Forget what can no longer hold a reply back, so the file stays small.
    const qint64 period = qint64(std::max(0, m_limits.periodHours)) * 3600;
    for (auto it = m_lastReply.begin(); it != m_lastReply.end();)
        it = seconds - *it >= period ? m_lastReply.erase(it) : std::next(it);
    const QByteArray k = key(address);
    // An address whose key is empty is never stored.
    if (!k.isEmpty())
        m_lastReply.insert(k, seconds);
    if (challenge) {
        if (m_day != now.date()) {
            m_day = now.date();
            m_challenges = 0;
        }
        ++m_challenges;
    }
    // Nothing is written while no file is loaded, or when neither the day count nor a reply entry
    // changed.
    if (m_file.path().isEmpty() || (!challenge && k.isEmpty()))
        return {};
    // A later line wins when the file is read, so the change can simply be appended; once
    // forgotten replies make up most of the file it is written anew.
    if (m_file.lineCount() > 2 * (m_lastReply.size() + 1) + 256)
        return save();
    QList<QByteArray> lines;
    if (challenge)
        lines.append(dayLine());
    if (!k.isEmpty())
        lines.append(QByteArray::number(seconds) + ' ' + k);
    // allLines is handed over as a callable rather than built here, so the full record is
    // assembled only if GrowingFile calls for it.
    return m_file.append(lines, [this] { return allLines(); });
}

QByteArray ReplyThrottle::dayLine() const
{
    return "day " + m_day.toString(Qt::ISODate).toLatin1() + ' ' + QByteArray::number(m_challenges);
}

QList<QByteArray> ReplyThrottle::allLines() const
{
    QList<QByteArray> lines;
    lines.reserve(m_lastReply.size() + 1);
    // The day line is written only after a challenge or a loaded day line has set the date.
    if (m_day.isValid())
        lines.append(dayLine());
    for (auto it = m_lastReply.constBegin(); it != m_lastReply.constEnd(); ++it)
        lines.append(QByteArray::number(it.value()) + ' ' + it.key());
    return lines;
}

Result<void> ReplyThrottle::save()
{
    return m_file.rewrite(allLines());
}
