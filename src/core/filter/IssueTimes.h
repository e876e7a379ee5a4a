// When each outstanding request code and return code was issued and each pending request
// arrived, so that those older than the person's limit count for nothing. The times live in
// data/times.dat beside the code and request files, whose formats stay as they are (older
// versions and stored copies read them unchanged). An entry with no recorded time (written
// before times were kept) counts from the first mail check that sees it.
#pragma once

#include "core/config/Result.h"
#include "core/data/DataRoot.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class IssueTimes
{
public:
    enum class Kind
    {
        RequestCode,
        ReturnCode,
        PendingRequest, // keyed by the request's sender text
    };

    static QString fileName() { return DataRoot::name(DataRoot::File::Times); }

    // The moment before which an entry has expired, `days` before `now`; an invalid time
    // (nothing expires) when days is 0 or less.
    static QDateTime cutoff(int days, const QDateTime& now);

    // A missing file is an empty record (data roots of older versions have none). Lines that
    // are not "<kind> <seconds> <key>" are passed over and go at the next save.
    Result<void> load(const QString& path);
    // Writes the times of the entries still outstanding (the keys given) and forgets the rest.
    Result<void> save(const QString& path, const QList<QByteArray>& requestCodes,
                      const QList<QByteArray>& returnCodes,
                      const QList<QByteArray>& pendingSenders);

    void stamp(Kind kind, const QByteArray& key, const QDateTime& when);
    // Gives `when` to every key that has no time yet; returns how many got one.
    int stampMissing(Kind kind, const QList<QByteArray>& keys, const QDateTime& when);
    std::optional<QDateTime> issued(Kind kind, const QByteArray& key) const;
    // Recorded before `cutoff`. An entry without a time has not expired, nor has any entry
    // when the cutoff is invalid.
    bool expired(Kind kind, const QByteArray& key, const QDateTime& cutoff) const;

private:
    QHash<QByteArray, qint64>& table(Kind kind) { return m_tables[int(kind)]; }
    const QHash<QByteArray, qint64>& table(Kind kind) const { return m_tables[int(kind)]; }

    QHash<QByteArray, qint64> m_tables[3]; // key -> seconds since the epoch
};
