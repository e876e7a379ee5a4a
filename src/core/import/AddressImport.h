// Reads addresses from address books and sent mail for the accept list: combines what the
// readers find, keeps one row per address, marks the rows already on one of the four sender
// lists, and hands over the checked ones as bare addresses, none that the list already holds.
// A file that cannot be read well gives one error and no rows at all.
#pragma once

#include "core/config/Result.h"
#include "core/import/ImportedAddress.h"

#include <QAbstractTableModel>
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>

class SenderList;

class AddressImport : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        AddressColumn,
        NameColumn,
        ListsColumn,
        ColumnCount
    };

    struct Row
    {
        QByteArray address;
        QByteArray name;
        QStringList lists; // the lists that already hold the address, by their labels
        bool checked = true;
        bool operator==(const Row&) const = default;
    };

    explicit AddressImport(QObject* parent = nullptr);
    ~AddressImport() override;

    // What one sender list holds now; rows matching an entry are marked with the label and
    // start unchecked. An entry matches when it occurs in the address (as the filter would
    // find it in a sender text: "example.com" holds "ann@example.com") or when its address is
    // the address (a whole sender text "Ann <ann@example.com>"); case is ignored and empty
    // entries match nothing.
    void addKnownList(const QString& label, const QList<QByteArray>& entries);

    // Reads every path in turn, a slice at a time with the event loop turning in between.
    QCoro::Task<> read(QStringList paths);
    // Stops reading after the current slice; what was found so far stays.
    void cancel() { m_cancelled = true; }
    bool isReading() const { return m_reading; }
    bool wasCancelled() const { return m_cancelled; }

    const QList<Row>& rows() const { return m_rows; }
    // One message per input that gave nothing because it could not be read.
    const QStringList& errors() const { return m_errors; }
    void setAllChecked(bool checked);
    int checkedCount() const;

    // The checked addresses that the given accept list entries do not hold yet (by the same
    // rule as the marks), each once, in row order: what an import appends.
    QList<QByteArray> newEntries(const QList<QByteArray>& acceptEntries) const;
    // Appends those new entries to the accept list and writes its file at once (unless path
    // is empty), so that an import is never lost; how many were appended. On a failed write
    // the entries stay in the list (the next save tries again) and the error names the file.
    Result<int> importInto(SenderList& acceptList, const QString& path) const;

    // How long one slice of reading may take before the event loop turns again; 0 reads one
    // reader step per slice (tests that stop a reading at a known point).
    void setSliceMilliseconds(qint64 milliseconds) { m_sliceMilliseconds = milliseconds; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
    // permille of all inputs read; path is the input being read
    void progressChanged(int permille, const QString& path);
    void checkedCountChanged(int count);
    void finished();

private:
    void addRows(const QList<ImportedAddress>& found);
    QStringList listsHolding(const QByteArray& address) const;

    // One list's entries, indexed so that marking thousands of rows against tens of
    // thousands of entries stays quick.
    struct Known
    {
        QString label;
        QSet<QByteArray> entries; // lower case, empty ones left out
        QSet<QByteArray> keys;    // the address of each entry, lower case
        // The hashes and lengths of the entries, so that a piece of an address is looked up
        // only when an entry could be that piece, without building it.
        QSet<size_t> hashes;
        QList<qsizetype> lengths; // ascending
        void add(const QByteArray& entry);
        bool holds(const QByteArray& lowerAddress) const;
    };
    QList<Known> m_known;
    QList<Row> m_rows;
    QHash<QByteArray, qsizetype> m_rowOf; // lower-case address -> row
    QStringList m_errors;
    qint64 m_sliceMilliseconds = 40;
    bool m_reading = false;
    bool m_cancelled = false;
};
