// The held messages as a table for the "Quarantine" page, newest first: date held, sender,
// subject and reason, with header words decoded for display. Decoded texts are cached per
// entry, so searching 50,000 entries decodes each one once.
#pragma once

#include "core/quarantine/Quarantine.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

class QuarantineModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        DateColumn,
        SenderColumn,
        SubjectColumn,
        ReasonColumn,
        ColumnCount
    };
    enum Role
    {
        IdRole = Qt::UserRole + 1, // QByteArray: the entry's id
        SearchRole,                // QString: everything a search looks at, folded to lower case
        SortRole,                  // the date as seconds, the other columns as their text
    };

    explicit QuarantineModel(Quarantine& quarantine, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // What the person reads of one held message: the main headers and the message text
    // decoded, when and why it was held, attachment names. Very long texts are cut.
    static QString previewText(const Quarantine::Entry& entry, const QByteArray& message);

    // Row of an entry in the table; -1 when it is not held.
    int rowOf(const QByteArray& id) const;
    QByteArray idAt(int row) const;

private:
    struct Shown
    {
        QString sender;
        QString subject;
        QString reason;
        QString search;
        bool ready = false;
    };
    int entryAt(int row) const;
    const Shown& shown(int entry) const;

    Quarantine& m_quarantine;
    mutable QList<Shown> m_shown; // by entry position, filled on first use
};
