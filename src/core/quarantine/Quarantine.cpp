/*
 * Stores held messages as files under new/ and keeps one index file per UTC day of entries
 * separated by tabs, mirrored in memory. open() must run first: it loads the index files, then
 * reconciles them with the files actually present. hold() writes the copy before its index line,
 * and remove() deletes files before rewriting the index, so a crash leaves at worst an entry to
 * drop or a copy to recover at the next open. The id-to-position hash and the total size must be
 * rebuilt after any change to the entry list. The signals come in pairs so that a view can follow
 * an append or a reset.
 */
#include "core/quarantine/Quarantine.h"

#include "core/config/SettingsStore.h"
#include "core/data/DataFile.h"
#include "core/data/LineSplit.h"
#include "core/filter/MessageHeader.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSet>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The first line of every day file; loadIndex() rejects any file whose first line differs.
const QByteArray kIndexHead = "Quorvex quarantine index 1";
// Id, held time, size, decision, reason, sender, subject and date, in that order.
constexpr int kFields = 8;

// Index fields may hold any byte but the tab that separates them and the line breaks that
// separate records.
QByteArray escape(const QByteArray& field)
{
    // Each special byte becomes a backslash and a letter. For example, "a<TAB>b" becomes "a\tb",
    // and a lone backslash becomes "\\".
    QByteArray out;
    out.reserve(field.size());
    for (const char c : field) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray unescape(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // A backslash as the very last byte has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 == field.size()) {
            out += c;
            continue;
        }
        switch (field[++i]) {
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case '0':
            out += '\0';
            break;
        default:
            // An unknown escape yields the escaped byte itself, so "\\" gives back one backslash
            // and "\x" gives "x".
            out += field[i];
        }
    }
    return out;
}

QByteArray encodeEntry(const Quarantine::Entry& e)
{
    // The time is stored as whole seconds since the epoch and the size in decimal; only the text
    // fields need escaping.
    const QByteArray fields[kFields] = {escape(e.id),
                                        QByteArray::number(e.heldAt.toSecsSinceEpoch()),
                                        QByteArray::number(e.size),
                                        escape(e.decision),
                                        escape(e.reason),
                                        escape(e.sender),
                                        escape(e.subject),
                                        escape(e.date)};
    QByteArray line;
    for (int i = 0; i < kFields; ++i) {
        if (i)
            line += '\t';
        line += fields[i];
    }
    return line;
}

std::optional<Quarantine::Entry> decodeEntry(QByteArrayView line)
{
    QByteArrayView parts[kFields];
    int n = 0;
    qsizetype start = 0;
    // The end of the line counts as a separator, so the last field is taken too. The loop stops
    // after eight fields, so anything past a further tab is left out of the eighth field and
    // ignored.
    for (qsizetype i = 0; i <= line.size() && n < kFields; ++i) {
        if (i == line.size() || line[i] == '\t') {
            parts[n++] = line.sliced(start, i - start);
            start = i + 1;
        }
    }
    // Fewer than eight fields or an empty id rejects the line, and the caller skips it.
    if (n != kFields || parts[0].isEmpty())
        return std::nullopt;
    bool okTime = false;
    bool okSize = false;
    Quarantine::Entry e;
    e.id = unescape(parts[0]);
    e.heldAt = QDateTime::fromSecsSinceEpoch(parts[1].toLongLong(&okTime), Qt::UTC);
    e.size = parts[2].toLongLong(&okSize);
    // A time or size that is not a number also rejects the whole line.
    if (!okTime || !okSize)
        return std::nullopt;
    e.decision = unescape(parts[3]);
    e.reason = unescape(parts[4]);
    e.sender = unescape(parts[5]);
    e.subject = unescape(parts[6]);
    e.date = unescape(parts[7]);
    return e;
}

// A held copy's name never leaves new/: it is one plain file name.
bool isPlainName(const QByteArray& id)
{
    // Rules out names that would reach another folder or a hidden file, and also the empty name.
    return !id.isEmpty() && !id.contains('/') && !id.startsWith('.') && !id.contains('\0');
}

// Copies of strangers' mail are written only inside the data root: none of the quarantine's
// folders may be a link (checked at the open and again before every copy).
Result<void> refuseLinkedFolders(const QString& dir)
{
    for (const QString& sub : {dir, dir + QStringLiteral("/new"), dir + QStringLiteral("/tmp"),
                               dir + u'/' + Quarantine::indexDirName()}) {
        if (DataFile::isLink(sub))
            return Error{QStringLiteral("The quarantine folder \"%1\" is a symbolic link. Quorvex "
                                        "keeps held copies only inside the data root, never "
                                        "through a link: put a folder in the link's place")
                             .arg(sub)};
    }
    return {};
}

} // namespace

// A negative stored value means the default.
int Quarantine::readKeepDays(const SettingsStore& settings)
{
    const int days = settings.readInteger(SettingKey::QuarantineDays);
    return days < 0 ? defaultKeepDays() : days;
}

void Quarantine::writeKeepDays(SettingsStore& settings, int days)
{
    settings.writeInteger(SettingKey::QuarantineDays, days);
}

Quarantine::Quarantine(QObject* parent) : QObject(parent) {}

QString Quarantine::messagePath(const QByteArray& id) const
{
    // The id is used as the file name under new/ with no check; callers give only ids that passed
    // isPlainName().
    return m_dir + QStringLiteral("/new/") + QString::fromUtf8(id);
}

const Quarantine::Entry* Quarantine::find(const QByteArray& id) const
{
    const int i = indexOf(id);
    // The pointer is into m_entries and stays good only until that list next changes.
    return i < 0 ? nullptr : &m_entries.at(i);
}

QList<QByteArray> Quarantine::resolve(const QByteArray& prefix) const
{
    // An empty prefix would match every id, so it matches none.
    if (prefix.isEmpty())
        return {};
    // An exact id wins even when longer ids start with it. For example, with "5.M1" and "5.M10"
    // held, "5.M1" resolves to "5.M1" alone.
    if (m_index.contains(prefix))
        return {prefix};
    QList<QByteArray> ids;
    for (const Entry& e : m_entries) {
        if (e.id.startsWith(prefix))
            ids.append(e.id);
    }
    return ids;
}

Result<void> Quarantine::open(const QString& dataRootPath)
{
    const QString dir = dataRootPath + u'/' + dirName();
    // The link check comes before any folder is made, so nothing is created through a link.
    if (auto linked = refuseLinkedFolders(dir); !linked)
        return linked;
    for (const QString& sub : {dir, dir + QStringLiteral("/new"), dir + QStringLiteral("/tmp"),
                               dir + u'/' + indexDirName()}) {
        if (auto made = DataFile::makeFolder(sub, DataFile::Existing::MakePrivate); !made)
            return made;
    }
    // The state is cleared and rebuilt between aboutToReset() and resetDone(), so views never see
    // a half-loaded list.
    Q_EMIT aboutToReset();
    m_dir = dir;
    m_entries.clear();
    m_index.clear();
    m_indexSizes.clear();
    m_totalSize = 0;
    auto loaded = loadIndex();
    // Reconciling runs only after a complete load. It rewrites index files, and from a partial
    // list it would overwrite day files that could not be read.
    if (loaded)
        reconcile();
    rebuildLookup();
    Q_EMIT resetDone();
    // On failure the quarantine still counts as open, with whatever entries were loaded before the
    // failing file.
    return loaded;
}

QString Quarantine::indexPath(const QDate& day) const
{
    // The name is the day in ISO form plus ".dat", so name order is day order.
    return m_dir + u'/' + indexDirName() + u'/' + day.toString(Qt::ISODate) +
           QStringLiteral(".dat");
}

QDate Quarantine::dayOf(const Entry& entry)
{
    return entry.heldAt.date(); // held times are kept in UTC
}

Result<void> Quarantine::loadIndex()
{
    const QDir dir(m_dir + u'/' + indexDirName());
    // ISO dates sort by name in time order.
    const QStringList files = dir.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QString path = dir.filePath(name);
        const auto raw = DataFile::readBytes(path);
        // One unreadable day file fails the whole load.
        if (!raw)
            return raw.error();
        const auto lines = LineSplit::lines(*raw);
        // An empty file holds no entries and is passed over without a header check.
        if (lines.isEmpty())
            continue;
        if (lines.first() != kIndexHead)
            return Error{
                QStringLiteral("The quarantine index \"%1\" is not in a known format.").arg(path)};
        // A day file exactly as written can take the next copy's entry appended.
        if (const QDate day = QDate::fromString(name.chopped(4), Qt::ISODate); day.isValid())
            m_indexSizes.insert(day, DataFile::canonicalSize(*raw, lines));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Lines that do not decode, or whose id is not a plain name, are dropped here. They
            // disappear from disk at the next rewrite of that day.
            if (auto e = decodeEntry(lines.at(i)); e && isPlainName(e->id))
                m_entries.append(std::move(*e));
        }
    }
    const auto byTime = [](const Entry& a, const Entry& b) { return a.heldAt < b.heldAt; };
    // Day files read in name order usually give entries already in time order, so the sort runs
    // only when needed and keeps equal times in file order.
    if (!std::is_sorted(m_entries.begin(), m_entries.end(), byTime))
        std::stable_sort(m_entries.begin(), m_entries.end(), byTime);
    return {};
}

void Quarantine::reconcile()
{
    // readdir, not QDirIterator: with 50,000 copies a stat per name costs more than the rest
    // of the open together.
    QSet<QByteArray> onDisk;
    onDisk.reserve(m_entries.size() + 16);
    if (DIR* dir = ::opendir(QFile::encodeName(m_dir + QStringLiteral("/new")).constData())) {
        while (const dirent* item = ::readdir(dir)) {
            // Folders and dot names are not copies, so they are left out of the set.
            if (item->d_type == DT_DIR || item->d_name[0] == '.')
                continue;
            onDisk.insert(QByteArray(item->d_name));
        }
        ::closedir(dir);
    }
    bool changed = false;
    QSet<QByteArray> indexed;
    indexed.reserve(m_entries.size());
    QList<Entry> kept;
    kept.reserve(m_entries.size());
    for (Entry& e : m_entries) {
        // A copy removed by hand, or an entry written twice, leaves the index.
        if (!onDisk.contains(e.id) || indexed.contains(e.id)) {
            changed = true;
            continue;
        }
        indexed.insert(e.id);
        kept.append(std::move(e));
    }
    m_entries = std::move(kept);

    // Copies written just before a crash have no entry yet: take them in from their headers.
    QList<Entry> found;
    for (const QByteArray& id : std::as_const(onDisk)) {
        // Only plain names are taken in, so a stray file with an unusable name is not indexed.
        if (indexed.contains(id) || !isPlainName(id))
            continue;
        QFile file(messagePath(id));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        Entry e;
        e.id = id;
        // The file's modification time, cut to whole seconds in UTC, stands in for the held time.
        e.heldAt = QDateTime::fromSecsSinceEpoch(QFileInfo(file).lastModified().toSecsSinceEpoch(),
                                                 Qt::UTC);
        e.size = bytes.size();
        e.decision = "Recovered";
        e.reason = "Copy found without its index entry";
        const MessageHeader header(bytes);
        // A message with no usable sender gets an empty sender.
        e.sender = header.senderText().value_or(QByteArray());
        e.subject = header.subject();
        e.date = header.date();
        found.append(std::move(e));
    }
    if (!found.isEmpty()) {
        changed = true;
        m_entries.append(found);
        // Keep the list in the order the copies were held.
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const Entry& a, const Entry& b) { return a.heldAt < b.heldAt; });
    }
    // Leftovers of writes that never finished.
    const QDateTime stale = QDateTime::currentDateTime().addSecs(-3600);
    // Files in tmp/ last changed more than an hour ago are deleted; younger ones may still be in
    // the middle of a write.
    for (QDirIterator it(m_dir + QStringLiteral("/tmp"), QDir::Files | QDir::Hidden);
         it.hasNext();) {
        it.next();
        if (it.fileInfo().lastModified() < stale)
            QFile::remove(it.filePath());
    }
    if (changed) {
        // Every day that has a file or an entry: stale files go, repaired ones are rewritten.
        QSet<QDate> days;
        for (const Entry& e : std::as_const(m_entries))
            days.insert(dayOf(e));
        const QDir index(m_dir + u'/' + indexDirName());
        for (const QString& name : index.entryList({QStringLiteral("*.dat")}, QDir::Files))
            days.insert(QDate::fromString(name.chopped(4), Qt::ISODate));
        days.remove(QDate());
        (void)saveDays(days); // a failure here is met again, and reported, at the next write
    }
}

void Quarantine::rebuildLookup()
{
    // Each id maps to its position in m_entries, so this must run after anything that reorders or
    // removes entries.
    m_index.clear();
    m_index.reserve(m_entries.size());
    m_totalSize = 0;
    for (int i = 0; i < m_entries.size(); ++i) {
        m_index.insert(m_entries.at(i).id, i);
        m_totalSize += m_entries.at(i).size;
    }
}

Result<void> Quarantine::saveDays(const QSet<QDate>& days)
{
    for (const QDate& day : days) {
        // The recorded size is cleared first, so a failed write leaves no size for hold() to
        // append against.
        m_indexSizes.remove(day);
        // A day file is the header line, then one encoded entry per line, every line ending in CR
        // LF.
        QByteArray bytes = kIndexHead + "\r\n";
        int written = 0;
        for (const Entry& e : m_entries) {
            if (dayOf(e) != day)
                continue;
            bytes += encodeEntry(e);
            bytes += "\r\n";
            ++written;
        }
        const QString path = indexPath(day);
        // A day left with no entries loses its file, and an already missing file is fine.
        if (written == 0) {
            if (QFile::exists(path) && !QFile::remove(path))
                return Error{QStringLiteral("Cannot delete \"%1\".").arg(path)};
            continue;
        }
        if (auto saved = DataFile::writeBytes(path, bytes); !saved)
            return saved;
        m_indexSizes.insert(day, bytes.size());
    }
    return {};
}

QByteArray Quarantine::uniqueName()
{
    // Maildir style: time, microseconds, process and a counter, then the host.
    static const QByteArray host = [] {
        QByteArray name = QHostInfo::localHostName().toUtf8();
        name.replace('/', "\\057").replace(':', "\\072");
        return name.isEmpty() ? QByteArray("localhost") : name;
    }();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // For example, at 5123 ms with m_sequence at 4, micro is 123 × 1000 + 4 = 123004. With process
    // 77 the name is "5.M123004P77Q5.host".
    const qint64 micro = (now % 1000) * 1000 + qint64(m_sequence % 1000);
    return QByteArray::number(now / 1000) + ".M" + QByteArray::number(micro) + 'P' +
           QByteArray::number(QCoreApplication::applicationPid()) + 'Q' +
           QByteArray::number(++m_sequence) + '.' + host;
}

Result<void> Quarantine::placeCopy(const QByteArray& message, const QString& messageFile,
                                   const QString& temp, const QString& target)
{
    const auto fail = [&](const Error& why) {
        return Error{QStringLiteral("Cannot keep a copy of the message in \"%1\": %2")
                         .arg(m_dir, why.message)};
    };
    // The run has the message in a file already: a second name for it costs no second write
    // of a message that may be megabytes. Another file system, or any other refusal, falls
    // back to writing the copy.
    if (!messageFile.isEmpty() && QFileInfo(messageFile).size() == message.size() &&
        DataFile::addName(messageFile, target, DataFile::Wait::WithRun))
        return {};
    // Written in tmp/ and moved into new/ whole, so that new/ never holds half a copy.
    auto writer = DataFile::Writer::open(target, DataFile::Wait::WithRun, temp);
    if (!writer)
        return fail(writer.error());
    // The writer puts the bytes in `temp`, and commit() moves them to `target`; a failure is
    // wrapped with the quarantine folder.
    writer->write(message);
    if (auto placed = writer->commit(); !placed)
        return fail(placed.error());
    return {};
}

QByteArray Quarantine::findCopy(const QByteArray& message) const
{
    // Only copies of the same size are read; a message is rarely held more than once.
    for (const Entry& e : m_entries) {
        // The size is checked first so that most copies are never opened. A match still needs the
        // whole file read and compared.
        if (e.size != message.size())
            continue;
        QFile file(messagePath(e.id));
        if (file.open(QIODevice::ReadOnly) && file.readAll() == message)
            return e.id;
    }
    return {};
}

Result<QByteArray> Quarantine::hold(const QByteArray& message, const Facts& facts,
                                    const QString& messageFile)
{
    if (!isOpen())
        return Error{QStringLiteral("The quarantine is not open.")};
    // The links are checked again on every hold, since a folder may have been replaced since
    // open().
    if (auto linked = refuseLinkedFolders(m_dir); !linked)
        return linked.error();
    QByteArray id;
    QString target;
    // A new name is drawn until none exists, so an existing copy is never overwritten.
    do {
        id = uniqueName();
        target = messagePath(id);
    } while (QFileInfo::exists(target));

    const QString temp = m_dir + QStringLiteral("/tmp/") + QString::fromUtf8(id);
    if (auto placed = placeCopy(message, messageFile, temp, target); !placed)
        return placed.error();

    Entry e;
    e.id = id;
    // The run's start time is preferred, so every copy from one run has the same day. It is cut to
    // whole seconds in UTC to match what the index stores.
    e.heldAt = QDateTime::fromSecsSinceEpoch(
        (facts.runTime.isValid() ? facts.runTime : QDateTime::currentDateTimeUtc())
            .toSecsSinceEpoch(),
        Qt::UTC);
    e.size = message.size();
    e.decision = facts.decision;
    e.reason = facts.reason;
    e.sender = facts.sender;
    e.subject = facts.subject;
    e.date = facts.date;

    // The entry is in memory and counted before its index line is written, and the failure branch
    // below undoes all of it.
    Q_EMIT aboutToAppend();
    m_entries.append(e);
    m_index.insert(id, int(m_entries.size()) - 1);
    m_totalSize += e.size;
    ++m_counted;
    m_countedIds.insert(id);
    Q_EMIT appended();
    Q_EMIT countedChanged(m_counted);

    const QDate day = dayOf(e);
    const QByteArray line = encodeEntry(e);
    // The stored size of the day file, or -1 when unknown, is passed along. A true result means
    // the line was appended.
    auto appended = DataFile::appendLines(indexPath(day), m_indexSizes.value(day, -1), {line});
    if (appended && *appended)
        m_indexSizes[day] += line.size() + 2;
    // An error is passed on. True needs nothing more. False means the append did not happen, and
    // the whole day file is rewritten instead.
    if (auto saved = !appended   ? Result<void>(appended.error())
                     : *appended ? Result<void>()
                                 : saveDays({day});
        !saved) {
        // Without its entry the copy would come back only as "Recovered": undo it whole, so
        // that the caller keeps the message on the server instead.
        removeEntriesIf([&id](const Entry& x) { return x.id == id; }, nullptr);
        QFile::remove(target);
        --m_counted;
        m_countedIds.remove(id);
        Q_EMIT countedChanged(m_counted);
        return saved.error();
    }
    return id;
}

Result<QByteArray> Quarantine::read(const QByteArray& id) const
{
    if (!find(id))
        return Error{
            QStringLiteral("No held message has the id \"%1\".").arg(QString::fromUtf8(id))};
    // A copy replaced by a link would show, or deliver, a file from outside the data root.
    if (DataFile::isLink(messagePath(id)))
        return Error{QStringLiteral("The held copy \"%1\" is a symbolic link, not a copy Quorvex "
                                    "made; it is not read")
                         .arg(messagePath(id))};
    // Only ids known to the index are read, so a path is never built from an unknown id.
    return DataFile::readBytes(messagePath(id));
}

void Quarantine::removeEntriesIf(const std::function<bool(const Entry&)>& drop,
                                 QList<QByteArray>* ids)
{
    // Entries are removed as a reset, not row by row, because positions after the first dropped
    // entry all shift.
    Q_EMIT aboutToReset();
    QList<Entry> kept;
    kept.reserve(m_entries.size());
    for (Entry& e : m_entries) {
        if (drop(e)) {
            // When the caller asks, it receives the dropped ids in list order.
            if (ids)
                ids->append(e.id);
        } else {
            kept.append(std::move(e));
        }
    }
    m_entries = std::move(kept);
    rebuildLookup();
    Q_EMIT resetDone();
}

Result<void> Quarantine::remove(const QList<QByteArray>& ids)
{
    // The set removes duplicate ids, so each file is deleted at most once.
    const QSet<QByteArray> wanted(ids.begin(), ids.end());
    QList<QByteArray> gone;
    QStringList failed;
    // The files go first: should the index then fail to be written, the next open drops the
    // stale entries, whereas the other order would bring deleted messages back.
    for (const QByteArray& id : wanted) {
        // Ids not in the index are skipped without an error.
        if (!m_index.contains(id))
            continue;
        const QString path = messagePath(id);
        // A file already missing counts as gone, and only its entry is removed.
        if (QFile::exists(path) && !QFile::remove(path))
            failed.append(path);
        else
            gone.append(id);
    }
    const QSet<QByteArray> removed(gone.begin(), gone.end());
    QSet<QDate> days;
    // Days are collected while m_index still gives the old positions, before removeEntriesIf()
    // rebuilds it.
    for (const QByteArray& id : gone)
        days.insert(dayOf(m_entries.at(m_index.value(id))));
    if (!removed.isEmpty())
        removeEntriesIf([&removed](const Entry& e) { return removed.contains(e.id); }, nullptr);
    // Entries whose file could not be deleted stay in the list; the error names each such path.
    if (!failed.isEmpty())
        return Error{
            QStringLiteral("Cannot delete \"%1\".").arg(failed.join(QStringLiteral("\", \"")))};
    return saveDays(days);
}

Result<int> Quarantine::purgeOlderThan(const QDateTime& cutoff)
{
    QList<QByteArray> old;
    for (const Entry& e : std::as_const(m_entries)) {
        if (e.heldAt < cutoff)
            old.append(e.id);
    }
    if (old.isEmpty())
        return 0;
    const int before = count();
    if (auto removed = remove(old); !removed)
        return removed.error();
    // The count comes from the list itself, so entries whose files could not be deleted are not
    // counted as purged.
    return before - count();
}

Result<void> Quarantine::withdraw(const QList<QByteArray>& ids)
{
    auto removed = remove(ids);
    int uncounted = 0;
    for (const QByteArray& id : ids) {
        // An id stops counting only when it has really left the index and this run held it, so a
        // failed delete stays counted.
        if (!m_index.contains(id) && m_countedIds.remove(id))
            ++uncounted;
    }
    if (uncounted > 0) {
        // The count is kept from going below zero.
        m_counted = qMax(0, m_counted - uncounted);
        Q_EMIT countedChanged(m_counted);
    }
    return removed;
}

void Quarantine::startCounting()
{
    // The ids are always cleared, but the signal is sent only when the count actually changes.
    m_countedIds.clear();
    if (m_counted == 0)
        return;
    m_counted = 0;
    Q_EMIT countedChanged(0);
}

void Quarantine::setKeepDays(int days)
{
    // A negative value means the default, as in readKeepDays(). The signal is sent only on a real
    // change.
    days = days < 0 ? defaultKeepDays() : days;
    if (days == m_keepDays)
        return;
    m_keepDays = days;
    Q_EMIT keepDaysChanged(days);
}

Result<int> Quarantine::purgeExpired(const QDateTime& now)
{
    // 0 keeps everything, and a closed quarantine has nothing to purge.
    if (m_keepDays == 0 || !isOpen())
        return 0;
    // For example, with 30 days kept, copies held before the same time of day 30 days ago are
    // removed.
    return purgeOlderThan(now.addDays(-m_keepDays));
}
