/*
 * Keeps the pending requests as a list model for the "Requests" page. Each change is bracketed by
 * the matching model calls and then reported through countChanged. load and save go through
 * DataFile as flat lines, with fromLines and toLines converting three lines to one request and
 * back.
 */
#include "core/requests/PendingRequests.h"

#include "core/data/DataFile.h"
#include "core/data/LoadNotes.h"

#include <algorithm>

PendingRequests::PendingRequests(QObject* parent) : QAbstractTableModel(parent) {}

int PendingRequests::FindPendingRequest(const QByteArray& sender) const
{
    if (sender.isEmpty())
        return -1;
    // Compared as it was added: a sender with a NUL or line break is kept as one line.
    const QByteArray key = DataFile::asOneLine(sender);
    for (int i = 0; i < m_requests.size(); ++i)
        if (m_requests.at(i).sender == key)
            return i;
    return -1;
}

void PendingRequests::AddPendingRequest(const QByteArray& sender, const QByteArray& subject,
                                        const QByteArray& date)
{
    // The new request always becomes the last row.
    const int row = PendingRequestCount();
    beginInsertRows({}, row, row);
    // The fields come from a stranger's header: each must stay one line of requests.dat.
    m_requests.append(
        {DataFile::asOneLine(sender), DataFile::asOneLine(subject), DataFile::asOneLine(date)});
    endInsertRows();
    Q_EMIT countChanged(PendingRequestCount());
}

void PendingRequests::removeAt(int row)
{
    if (row < 0 || row >= PendingRequestCount())
        return;
    beginRemoveRows({}, row, row);
    m_requests.removeAt(row);
    endRemoveRows();
    Q_EMIT countChanged(PendingRequestCount());
}

void PendingRequests::removeRowsAt(QList<int> rows)
{
    // Rows are removed from the bottom up so that each removal leaves the rows still to go in
    // place. For example, [1, 3, 3] becomes [3, 1], and row 3 is removed before row 1.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    bool removed = false;
    for (int row : rows) {
        if (row < 0 || row >= PendingRequestCount())
            continue;
        beginRemoveRows({}, row, row);
        m_requests.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    // countChanged is emitted once per call, and only if a row was actually removed.
    if (removed)
        Q_EMIT countChanged(PendingRequestCount());
}

void PendingRequests::setRequests(QList<PendingRequest> requests)
{
    beginResetModel();
    m_requests = std::move(requests);
    endResetModel();
    Q_EMIT countChanged(PendingRequestCount());
}

QList<PendingRequest> PendingRequests::fromLines(const QList<QByteArray>& lines)
{
    QList<PendingRequest> requests;
    // (n + 2) / 3 is n / 3 rounded up; 7 lines give 3 requests.
    requests.reserve((lines.size() + 2) / 3);
    for (qsizetype i = 0; i < lines.size(); i += 3)
        requests.append({lines.at(i), lines.value(i + 1), lines.value(i + 2)});
    return requests;
}

QList<QByteArray> PendingRequests::toLines(const QList<PendingRequest>& requests)
{
    QList<QByteArray> lines;
    lines.reserve(requests.size() * 3);
    for (const PendingRequest& r : requests)
        lines << r.sender << r.subject << r.date;
    return lines;
}

Result<void> PendingRequests::load(const QString& path)
{
    auto lines = DataFile::readLines(path, DataFile::Content::Records);
    if (!lines)
        return lines.error();
    if (const qsizetype rest = lines->size() % 3; rest != 0)
        LoadNotes::add(QStringLiteral("The file \"%1\" ends with an incomplete request (line %2 "
                                      "and after). It was kept, with its missing lines empty.")
                           .arg(path)
                           .arg(lines->size() - rest + 1));
    setRequests(fromLines(*lines));
    return {};
}

Result<void> PendingRequests::save(const QString& path) const
{
    return DataFile::writeLines(path, toLines(m_requests));
}

int PendingRequests::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : PendingRequestCount();
}

int PendingRequests::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PendingRequests::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= PendingRequestCount())
        return {};
    // Only display and tooltip roles carry text; both give the same field.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const PendingRequest& r = m_requests.at(index.row());
    switch (index.column()) {
    case FromColumn:
        return QString::fromUtf8(r.sender);
    case MessageColumn:
        return QString::fromUtf8(r.subject);
    case DateColumn:
        return QString::fromUtf8(r.date);
    default:
        return {};
    }
}

QVariant PendingRequests::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case FromColumn:
        return tr("From:");
    case MessageColumn:
        return tr("Message:");
    case DateColumn:
        return tr("Date:");
    default:
        return {};
    }
}
