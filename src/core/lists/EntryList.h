// A list of byte entries (one line each) shown as UTF-8 rows; the common ground of the sender
// lists and the override passwords. Entries keep their bytes: only the display converts.
#pragma once

#include "core/config/Result.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>

class EntryList : public QAbstractListModel
{
    Q_OBJECT

public:
    // The raw entry bytes, for views and tests that need them.
    static constexpr int BytesRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    int count() const { return static_cast<int>(m_entries.size()); }
    const QByteArray& entry(int i) const { return m_entries.at(i); }
    const QList<QByteArray>& entries() const { return m_entries; }

    // Deletes the given rows in one step; rows out of range and repeats are ignored.
    void removeRowsAt(QList<int> rows);

    // Writes every entry followed by CR LF, replacing the file atomically.
    Result<void> save(const QString& path) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    void replaceAll(QList<QByteArray> entries);
    void insertAt(int row, QByteArray entry);
    void insertAt(int row, QList<QByteArray> entries);

private:
    QList<QByteArray> m_entries;
};
