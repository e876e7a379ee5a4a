/*
 * Holds the entries as raw bytes and shows them as a flat list model. Every change goes through
 * replaceAll, insertAt or removeRowsAt, which wrap it in the matching begin/end model calls so
 * that attached views stay in step. save writes the bytes through DataFile.
 */
#include "core/lists/EntryList.h"

#include "core/data/DataFile.h"

#include <algorithm>

void EntryList::removeRowsAt(QList<int> rows)
{
    const int n = count();
    // Example: rows {9, 3, 2, 3, 42} with 10 entries become {2, 3, 9} after filtering, sorting and
    // dropping the repeat, giving the runs (2,3) and (9,9); row 9 is removed first.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [n](int r) { return r < 0 || r >= n; }),
               rows.end());
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    // Contiguous runs, removed from the bottom up so that the earlier row numbers stay valid.
    QList<std::pair<int, int>> runs;
    for (int r : rows) {
        if (!runs.isEmpty() && runs.last().second + 1 == r)
            runs.last().second = r;
        else
            runs.append({r, r});
    }

    // Many scattered runs would make each removal move the tail again: rebuild once instead.
    if (runs.size() > 64) {
        QList<QByteArray> kept;
        kept.reserve(n - rows.size());
        qsizetype next = 0;
        // rows is sorted, so a single cursor walking it in step with i finds every row to drop.
        for (int i = 0; i < n; ++i) {
            if (next < rows.size() && rows.at(next) == i)
                ++next;
            else
                kept.append(m_entries.at(i));
        }
        replaceAll(std::move(kept));
        return;
    }
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        beginRemoveRows({}, it->first, it->second);
        m_entries.remove(it->first, it->second - it->first + 1);
        endRemoveRows();
    }
}

Result<void> EntryList::save(const QString& path) const
{
    return DataFile::writeLines(path, m_entries);
}

int EntryList::rowCount(const QModelIndex& parent) const
{
    // In a flat list model only the invisible root has rows.
    return parent.isValid() ? 0 : count();
}

QVariant EntryList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const QByteArray& bytes = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return QString::fromUtf8(bytes);
    case BytesRole:
        return bytes;
    default:
        return {};
    }
}

void EntryList::replaceAll(QList<QByteArray> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

void EntryList::insertAt(int row, QList<QByteArray> entries)
{
    if (entries.isEmpty())
        return;
    beginInsertRows({}, row, row + static_cast<int>(entries.size()) - 1);
    // Empty placeholders are inserted first and the new entries are then moved into them; row must
    // lie within 0..count().
    m_entries.insert(row, entries.size(), QByteArray());
    std::move(entries.begin(), entries.end(), m_entries.begin() + row);
    endInsertRows();
}

void EntryList::insertAt(int row, QByteArray entry)
{
    beginInsertRows({}, row, row);
    m_entries.insert(row, std::move(entry));
    endInsertRows();
}
