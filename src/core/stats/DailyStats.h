// The filter's figures, one line per local day in data/stats.dat: what the mail checks decided
// and what was delivered from the quarantine. Nothing in the filtering reads them, so a file
// that cannot be read or written costs only the figures, never a check. A day's line is
// appended again, whole, each time its figures grow (a later line wins); the file is written
// anew once old lines outnumber the days, and keeps the last two years.
#pragma once

#include "core/config/Result.h"
#include "core/data/DataRoot.h"
#include "core/data/GrowingFile.h"
#include "core/stats/DayFigures.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class DailyStats : public QObject
{
    Q_OBJECT

public:
    static constexpr int keptDays = 731;

    explicit DailyStats(QObject* parent = nullptr);

    static QString fileName() { return DataRoot::name(DataRoot::File::Statistics); }

    // A missing file holds no figures yet. A file that cannot be read is noted (LoadNotes) and
    // left alone: nothing is recorded over it. Lines that are no day of figures are noted too,
    // and kept.
    void load(const QString& path);

    // Every day from `first` to `last`, oldest first; a day without figures has zeros.
    QList<DayFigures> days(QDate first, QDate last) const;
    // The last `count` days up to and including `last`.
    QList<DayFigures> lastDays(QDate last, int count) const;

    // Adds to the figures of `figures.date()` and writes that day's line at once.
    Result<void> add(const DayFigures& figures);

signals:
    void changed();

private:
    // The file as it is written whole: lines kept as found, then the days of the last two
    // years (older days are dropped here).
    QList<QByteArray> allLines();

    GrowingFile m_file;
    QString m_unreadable; // why the file could not be read; empty when it could
    QMap<QDate, DayFigures> m_days;
    QList<QByteArray> m_oddLines;
};
