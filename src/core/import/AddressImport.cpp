/*
 * Builds a checkable table of addresses gathered from address files for adding to an accept list.
 * addKnownList indexes each sender list into a Known, and this must happen before reading, because
 * marks are computed when rows are added. read is a coroutine: for each path it opens an
 * AddressReader, pulls readSome steps in timed slices, and merges a file's finds through Distinct.
 * Only after the file ends cleanly does it pass them to addRows, which merges across files and
 * marks rows. newEntries and importInto turn the checked rows into new accept-list entries.
 */
#include "core/import/AddressImport.h"

#include "core/filter/SenderKey.h"
#include "core/import/AddressReader.h"
#include "core/lists/SenderList.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <chrono>

namespace {

// Keeps the first appearance of each address (ignoring case) and its first non-empty name.
class Distinct
{
public:
    // Duplicates are matched in lower case, and the first spelling is kept. "Ann@x" without a
    // name, then "ann@x" named "Ann", gives one "Ann@x" item named "Ann".
    void add(const QList<ImportedAddress>& found)
    {
        for (const ImportedAddress& item : found) {
            const QByteArray key = item.address.toLower();
            const auto it = m_index.constFind(key);
            if (it == m_index.cend()) {
                m_index.insert(key, m_items.size());
                m_items.append(item);
            } else if (m_items[*it].name.isEmpty()) {
                m_items[*it].name = item.name;
            }
        }
    }
    const QList<ImportedAddress>& items() const { return m_items; }

private:
    QList<ImportedAddress> m_items;
    QHash<QByteArray, qsizetype> m_index;
};

} // namespace

AddressImport::AddressImport(QObject* parent) : QAbstractTableModel(parent) {}

AddressImport::~AddressImport()
{
    m_cancelled = true;
}

void AddressImport::Known::add(const QByteArray& entry)
{
    if (entry.isEmpty())
        return;
    const QByteArray lower = entry.toLower();
    entries.insert(lower);
    // The hash is taken over a QByteArrayView, the same way holds hashes its pieces, so a piece
    // can be tested without building a QByteArray.
    hashes.insert(qHash(QByteArrayView(lower)));
    // lengths stays ascending and free of duplicates because a length is inserted at its
    // lower_bound only when it is not already there; lengths 11, 3, 11 give [3, 11].
    if (const auto at = std::lower_bound(lengths.begin(), lengths.end(), lower.size());
        at == lengths.end() || *at != lower.size())
        lengths.insert(at, lower.size());
    // The address of a whole sender text, cut as the request buttons cut it.
    keys.insert(SenderKey::address(lower).trimmed());
}

bool AddressImport::Known::holds(const QByteArray& lowerAddress) const
{
    if (keys.contains(lowerAddress))
        return true;
    // Every piece of the address that is as long as some entry: the filter's own test.
    const QByteArrayView address(lowerAddress);
    for (qsizetype from = 0; from < address.size(); ++from) {
        for (const qsizetype length : lengths) {
            if (length > address.size() - from)
                break;
            const QByteArrayView piece = address.sliced(from, length);
            // The hash test is only a cheap filter; the exact set lookup that follows keeps a hash
            // collision from counting as a match.
            if (hashes.contains(qHash(piece)) && entries.contains(piece.toByteArray()))
                return true;
        }
    }
    return false;
}

void AddressImport::addKnownList(const QString& label, const QList<QByteArray>& entries)
{
    // Empty entries are dropped inside add, so they never match.
    Known known{label, {}, {}, {}, {}};
    for (const QByteArray& entry : entries)
        known.add(entry);
    m_known.append(known);
}

QStringList AddressImport::listsHolding(const QByteArray& address) const
{
    const QByteArray lower = address.toLower();
    QStringList lists;
    for (const Known& known : m_known)
        if (known.holds(lower))
            lists.append(known.label);
    return lists;
}

QCoro::Task<> AddressImport::read(QStringList paths)
{
    // The window that owns this model may close while a slice waits for the event loop.
    QPointer<AddressImport> self(this);
    m_reading = true;
    m_cancelled = false;
    // With no paths, the loop never runs, and reading goes straight to progress 1000 and finished.
    const int count = int(paths.size());
    for (int i = 0; i < count && !m_cancelled; ++i) {
        const QString path = paths.at(i);
        // The start of file i is i * 1000 / count permille; with 3 files, the second starts at
        // 333.
        Q_EMIT progressChanged(i * 1000 / count, path);
        auto reader = AddressReader::open(path);
        if (!reader) {
            m_errors.append(reader.errorText());
            continue;
        }
        AddressReader& input = **reader;
        Distinct found;
        QList<ImportedAddress> slice;
        QString error;
        bool more = true;
        while (more) {
            QElapsedTimer clock;
            clock.start();
            // Steps repeat until the reader reports the end or the slice time is used up. With 0
            // ms, exactly one step runs per slice, because elapsed is never below 0.
            do {
                auto step = input.readSome(slice);
                if (!step) {
                    error = step.errorText();
                    more = false;
                    break;
                }
                more = *step;
                found.add(slice);
                // Cleared so the next step starts from an empty list and its addresses are merged
                // only once.
                slice.clear();
            } while (more && clock.elapsed() < m_sliceMilliseconds);
            // total is at least 1 to avoid dividing by zero, and done is capped at total so one
            // file never exceeds its share. Two files, i = 1, 50 of 200 done: (1000 + 250) / 2 =
            // 625.
            const qint64 total = qMax<qint64>(input.total(), 1);
            Q_EMIT progressChanged(
                int((i * 1000 + qMin(input.done(), total) * 1000 / total) / count), path);
            // A zero-length sleep hands control to the event loop, so the view repaints and a
            // cancel can arrive before the next slice.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self)
                co_return;
            if (m_cancelled)
                break;
        }
        if (!error.isEmpty()) {
            // Nothing from a file that could not be read well: its other rows may be garbage.
            m_errors.append(error);
            continue;
        }
        // Rows are added only once a file is finished, which is what lets a read error discard all
        // of that file's rows.
        addRows(found.items());
    }
    // finished is emitted after a cancel as well as after a full read.
    m_reading = false;
    Q_EMIT progressChanged(1000, QString());
    Q_EMIT finished();
}

void AddressImport::addRows(const QList<ImportedAddress>& found)
{
    QList<Row> added;
    for (const ImportedAddress& item : found) {
        const QByteArray key = item.address.toLower();
        if (const auto it = m_rowOf.constFind(key); it != m_rowOf.cend()) {
            if (m_rows[*it].name.isEmpty() && !item.name.isEmpty()) {
                m_rows[*it].name = item.name;
                Q_EMIT dataChanged(index(int(*it), NameColumn), index(int(*it), NameColumn));
            }
            continue;
        }
        // The index is where the row will sit once added is appended to m_rows below.
        m_rowOf.insert(key, m_rows.size() + added.size());
        Row row{item.address, item.name, listsHolding(item.address), true};
        // A row starts checked only when no known list holds its address.
        row.checked = row.lists.isEmpty();
        added.append(row);
    }
    if (added.isEmpty())
        return;
    // One insertion covers the whole batch; with 5 rows and 3 added, rows 5 to 7 are announced.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + added.size() - 1));
    m_rows.append(added);
    endInsertRows();
    Q_EMIT checkedCountChanged(checkedCount());
}

void AddressImport::setAllChecked(bool checked)
{
    for (Row& row : m_rows)
        row.checked = checked;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, AddressColumn), index(int(m_rows.size()) - 1, AddressColumn),
                           {Qt::CheckStateRole});
    Q_EMIT checkedCountChanged(checkedCount());
}

int AddressImport::checkedCount() const
{
    return int(
        std::count_if(m_rows.cbegin(), m_rows.cend(), [](const Row& row) { return row.checked; }));
}

QList<QByteArray> AddressImport::newEntries(const QList<QByteArray>& acceptEntries) const
{
    Known held;
    for (const QByteArray& entry : acceptEntries)
        held.add(entry);
    QList<QByteArray> entries;
    for (const Row& row : m_rows) {
        const QByteArray lower = row.address.toLower();
        if (!row.checked || held.holds(lower))
            continue;
        held.add(lower);
        // The row's own spelling is appended; the lower-case form is only used for matching.
        entries.append(row.address);
    }
    return entries;
}

Result<int> AddressImport::importInto(SenderList& acceptList, const QString& path) const
{
    const QList<QByteArray> entries = newEntries(acceptList.entries());
    acceptList.append(entries);
    // With an empty path the entries are added to the list in memory only.
    if (path.isEmpty())
        return int(entries.size());
    if (auto saved = acceptList.save(path); !saved)
        return saved.error();
    return int(entries.size());
}

int AddressImport::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AddressImport::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AddressImport::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    // The check state lives in the address column alone, matching flags().
    if (role == Qt::CheckStateRole && index.column() == AddressColumn)
        return row.checked ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case AddressColumn:
        return QString::fromUtf8(row.address);
    case NameColumn:
        return QString::fromUtf8(row.name);
    case ListsColumn:
        // Tooltips show the same text as the cell, which is useful for long list names.
        return row.lists.join(QStringLiteral(", "));
    default:
        return {};
    }
}

bool AddressImport::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != AddressColumn || role != Qt::CheckStateRole ||
        index.row() >= m_rows.size())
        return false;
    // Any state other than Checked, partial included, unchecks the row.
    m_rows[index.row()].checked = value.value<Qt::CheckState>() == Qt::Checked;
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    Q_EMIT checkedCountChanged(checkedCount());
    return true;
}

Qt::ItemFlags AddressImport::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == AddressColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant AddressImport::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case AddressColumn:
        return tr("Address");
    case NameColumn:
        return tr("Name");
    case ListsColumn:
        return tr("Already on");
    default:
        return {};
    }
}
