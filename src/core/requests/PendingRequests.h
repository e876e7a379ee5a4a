// The pending acceptance requests: who answered a challenge, about what and when, in the order
// they arrived. The "Requests" page shows this model; the mail check adds to it and answering
// a request takes it off. requests.dat holds three lines per request.
#pragma once

#include "core/config/Result.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>

struct PendingRequest
{
    QByteArray sender; // the whole sender text, the request's key
    QByteArray subject;
    QByteArray date;
    bool operator==(const PendingRequest&) const = default;
};

class PendingRequests : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        FromColumn,
        MessageColumn,
        DateColumn,
        ColumnCount
    };

    explicit PendingRequests(QObject* parent = nullptr);

    int PendingRequestCount() const { return static_cast<int>(m_requests.size()); }
    const PendingRequest& at(int row) const { return m_requests.at(row); }
    const QList<PendingRequest>& requests() const { return m_requests; }

    // The first request whose sender text equals `sender` exactly (letter case counts), as
    // AddPendingRequest keeps it; -1 when there is none. An empty sender text never matches.
    int FindPendingRequest(const QByteArray& sender) const;
    // Appends at the end, without looking for duplicates. A NUL, CR or LF in a field becomes
    // a space (DataFile::asOneLine), so that every request stays three lines of its file.
    void AddPendingRequest(const QByteArray& sender, const QByteArray& subject,
                           const QByteArray& date);
    void removeAt(int row);
    // Removes several rows in one step (any order, duplicates ignored).
    void removeRowsAt(QList<int> rows);
    void setRequests(QList<PendingRequest> requests);

    // Three lines per request; a short last group gets empty fields.
    Result<void> load(const QString& path);
    Result<void> save(const QString& path) const;

    static QList<PendingRequest> fromLines(const QList<QByteArray>& lines);
    static QList<QByteArray> toLines(const QList<PendingRequest>& requests);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The number of requests changed (for the status icon and the tray hint).
    void countChanged(int count);

private:
    QList<PendingRequest> m_requests;
};
