// Keeps a copy of every message a run deletes, so nothing the filter throws away is lost: one
// file per message under quarantine/new/ (Maildir style: written in tmp/, renamed into new/,
// private to the user, the bytes exactly as retrieved) and an index of what each copy is and
// why it was held. The index is one file per day held (quarantine/index/YYYY-MM-DD.dat), and a
// new copy appends one line to today's file however many are held. Shared by the run, the
// "Quarantine" page and quorvexctl.
#pragma once

#include "core/config/Result.h"
#include "core/config/SettingKey.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class SettingsStore;

class Quarantine : public QObject
{
    Q_OBJECT

public:
    // What the run knew about a message when it deleted it.
    struct Facts
    {
        QByteArray decision; // the class the filter gave it, e.g. "Refused"
        QByteArray reason;   // why it was deleted, in words, e.g. "On Address Refuse List"
        QByteArray sender;   // the sender text as the filter judged it
        QByteArray subject;  // raw header values, as in the message
        QByteArray date;
        QDateTime runTime; // when the run that deleted it started
    };

    struct Entry
    {
        QByteArray id;    // the file name under new/
        QDateTime heldAt; // in UTC, whole seconds
        qint64 size = 0;
        QByteArray decision;
        QByteArray reason;
        QByteArray sender;
        QByteArray subject;
        QByteArray date;
    };

    // The "Quarantine Days" default of the settings table.
    static int defaultKeepDays()
    {
        return SettingKey::of(SettingKey::QuarantineDays).defaultInteger();
    }
    static QString dirName() { return QStringLiteral("quarantine"); }
    static QString indexDirName() { return QStringLiteral("index"); }
    // Days a held copy is kept before a run purges it; 0 keeps copies until deleted by hand.
    static int readKeepDays(const SettingsStore& settings);
    static void writeKeepDays(SettingsStore& settings, int days);

    explicit Quarantine(QObject* parent = nullptr);

    // Opens (creating when missing) the quarantine under the data root and loads its index.
    // Copies without an index entry (a crash between the two writes) are taken in from their
    // headers; entries whose copy is gone are dropped.
    Result<void> open(const QString& dataRootPath);
    bool isOpen() const { return !m_dir.isEmpty(); }
    QString path() const { return m_dir; }
    QString messagePath(const QByteArray& id) const;

    // Oldest first; the page shows them the other way round.
    const QList<Entry>& entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    qint64 totalSize() const { return m_totalSize; }
    int indexOf(const QByteArray& id) const { return m_index.value(id, -1); }
    const Entry* find(const QByteArray& id) const;
    // The ids that start with `prefix` (an exact id matches only itself).
    QList<QByteArray> resolve(const QByteArray& prefix) const;

    // Stores one message and its facts; the copy is on disk and the index written before this
    // returns, so the caller may delete the original once it succeeds. Returns the new id.
    // When `messageFile` (on the same file system) holds exactly `message`, the copy is a
    // second name (hard link) for it instead of a second write: whoever writes that path again
    // must replace the file (write beside it, then rename), never rewrite it in place.
    Result<QByteArray> hold(const QByteArray& message, const Facts& facts,
                            const QString& messageFile = {});
    // The id of a copy holding exactly `message`, or an empty id: a run whose logout the
    // server never confirmed may find the same message again, and must not hold it twice.
    QByteArray findCopy(const QByteArray& message) const;
    // Takes back copies whose deletion never became final (the run stopped before the server
    // confirmed its logout): as remove(), and they no longer count as held by this run.
    Result<void> withdraw(const QList<QByteArray>& ids);
    Result<QByteArray> read(const QByteArray& id) const;
    // Removes the copies and their entries; unknown ids are ignored.
    Result<void> remove(const QList<QByteArray>& ids);
    // Removes every copy held before `cutoff`; returns how many went.
    Result<int> purgeOlderThan(const QDateTime& cutoff);

    // Days a copy is kept before purgeExpired() removes it (0: until deleted by hand). The
    // workspace sets it from the settings; the run purges at its end.
    void setKeepDays(int days);
    int keepDays() const { return m_keepDays; }
    Result<int> purgeExpired(const QDateTime& now = QDateTime::currentDateTime());

    // Copies held since the last call of startCounting() (the status line's "last run").
    void startCounting();
    int countedSinceStart() const { return m_counted; }

Q_SIGNALS:
    void aboutToAppend();
    void appended();
    void aboutToReset();
    void resetDone();
    void keepDaysChanged(int days);
    void countedChanged(int count);

private:
    QString indexPath(const QDate& day) const;
    static QDate dayOf(const Entry& entry);
    // Rewrites the index files of these days (removing those left without entries).
    Result<void> saveDays(const QSet<QDate>& days);
    // Puts the message into new/ under `target`: moved from `messageFile` when possible.
    Result<void> placeCopy(const QByteArray& message, const QString& messageFile,
                           const QString& temp, const QString& target);
    Result<void> loadIndex();
    void reconcile();
    void rebuildLookup();
    QByteArray uniqueName();
    void removeEntriesIf(const std::function<bool(const Entry&)>& drop, QList<QByteArray>* ids);

    QString m_dir;
    QList<Entry> m_entries;
    QHash<QByteArray, int> m_index;
    // Sizes of the day index files as last written, for appending to them.
    QHash<QDate, qint64> m_indexSizes;
    qint64 m_totalSize = 0;
    int m_counted = 0;
    QSet<QByteArray> m_countedIds;
    int m_keepDays = defaultKeepDays();
    quint32 m_sequence = 0;
};
