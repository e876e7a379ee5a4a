/*
 * Keeps each day's figures in a date-ordered map loaded from the statistics file, and records new
 * figures by appending that day's whole line or by rewriting the file. load resets all state,
 * parses every line with DayFigures::fromLine, keeps non-empty lines it cannot parse as they are,
 * and reports problems through LoadNotes. add writes nothing while the last load failed. days
 * fills gaps with zero days. allLines drops days older than keptDays before building the full file
 * contents that a rewrite uses.
 */
#include "core/stats/DailyStats.h"

#include "core/data/LoadNotes.h"

DailyStats::DailyStats(QObject* parent) : QObject(parent) {}

void DailyStats::load(const QString& path)
{
    // Everything is cleared first, so a reload never mixes old days with new ones, and a failed
    // read leaves no days at all.
    m_unreadable.clear();
    m_days.clear();
    m_oddLines.clear();
    const auto read = m_file.load(path);
    if (!read) {
        m_unreadable = read.errorText();
        LoadNotes::add(tr("The statistics could not be read, so no figures are recorded until "
                          "the file can be read again: %1")
                           .arg(m_unreadable));
        emit changed();
        return;
    }
    const QList<QByteArray>& lines = *read;
    QList<qsizetype> odd;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (auto figures = DayFigures::fromLine(lines.at(i))) {
            // insert replaces an existing date, so when a day appears on several appended lines
            // the last one read wins.
            m_days.insert(figures->date(), *figures);
        } else if (!lines.at(i).isEmpty()) {
            // Empty lines are skipped without a note and are not kept.
            m_oddLines.append(lines.at(i));
            // Stored as 1-based line numbers for the note.
            odd.append(i + 1);
        }
    }
    if (!odd.isEmpty()) {
        QStringList numbers;
        // At most five numbers are listed: with 8 odd lines the note names the first five, while
        // %n still counts 8.
        for (qsizetype n : odd.first(std::min<qsizetype>(odd.size(), 5)))
            numbers.append(QString::number(n));
        LoadNotes::add(tr("\"%1\" holds %n line(s) that are no day of figures (line %2); they are "
                          "kept as they are.",
                          nullptr, int(odd.size()))
                           .arg(path, numbers.join(QStringLiteral(", "))));
    }
    emit changed();
}

QList<DayFigures> DailyStats::days(QDate first, QDate last) const
{
    QList<DayFigures> list;
    // An invalid or reversed range gives an empty list rather than a loop that never ends.
    if (!first.isValid() || !last.isValid() || first > last)
        return list;
    list.reserve(first.daysTo(last) + 1);
    // found starts at the first stored day not before `first`. Because the map is sorted and each
    // day is visited once, found's key is never behind `day`, so one forward pass pairs them.
    auto found = m_days.lowerBound(first);
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        if (found != m_days.constEnd() && found.key() == day) {
            list.append(*found);
            ++found;
        } else {
            list.append(DayFigures(day));
        }
    }
    return list;
}

QList<DayFigures> DailyStats::lastDays(QDate last, int count) const
{
    // A count below 1 is treated as 1. For example, count 7 with `last` on the 10th covers the 4th
    // through the 10th.
    return days(last.addDays(1 - std::max(1, count)), last);
}

Result<void> DailyStats::add(const DayFigures& figures)
{
    // Nothing to record is a success that writes nothing.
    if (figures.isEmpty() || !figures.date().isValid())
        return {};
    // After a failed load the map holds none of the file's days, so writing now would record over
    // contents that were never read.
    if (!m_unreadable.isEmpty())
        return Error{tr("The figures were not recorded because \"%1\" could not be read: %2")
                         .arg(m_file.path(), m_unreadable)};
    // operator[] inserts a default entry with no date for a new day, which is why setDate follows.
    DayFigures& day = m_days[figures.date()];
    day.setDate(figures.date());
    day.merge(figures);
    emit changed();
    // The day's whole line again: it wins over the earlier one when the file is read. Once
    // superseded lines make up most of the file it is written anew.
    if (m_file.lineCount() <= 2 * (m_days.size() + m_oddLines.size()) + 64)
        return m_file.append({day.toLine()}, [this] { return allLines(); });
    // Reached once the file holds more than twice its live lines plus 64. With 100 days and no odd
    // lines, 264 lines are still appended to, and at 265 the file is rewritten whole.
    return m_file.rewrite(allLines());
}

QList<QByteArray> DailyStats::allLines()
{
    // Two years are enough for any period the page offers; older days go.
    if (!m_days.isEmpty()) {
        // The cutoff counts back from the newest stored day, not from today, and keeps that day
        // and the 730 before it.
        const QDate oldest = m_days.lastKey().addDays(1 - keptDays);
        while (!m_days.isEmpty() && m_days.firstKey() < oldest)
            m_days.erase(m_days.begin());
    }
    // Odd lines come first, then one line per day in date order.
    QList<QByteArray> lines = m_oddLines;
    for (const DayFigures& day : std::as_const(m_days))
        lines.append(day.toLine());
    return lines;
}
