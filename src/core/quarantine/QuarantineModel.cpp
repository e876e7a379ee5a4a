/*
 * Shows the quarantine as a table whose rows run in reverse of the quarantine's entries, with row
 * 0 being the last entry. The model follows the quarantine's signals to bracket appends and
 * resets. m_shown caches the decoded sender, subject, reason and search text by entry position; it
 * is kept as long as the quarantine's entry count and filled lazily by shown(). previewText builds
 * the reading text for one message on its own, independent of the table.
 */
#include "core/quarantine/QuarantineModel.h"

#include "core/quarantine/Quarantine.h"
#include "core/transfer/MimeText.h"

#include <QLocale>

namespace {

// Enough to read any ordinary message; a huge one is cut so the page stays quick.
constexpr qsizetype kPreviewLimit = 200 * 1024;

} // namespace

QuarantineModel::QuarantineModel(Quarantine& quarantine, QObject* parent)
    : QAbstractTableModel(parent), m_quarantine(quarantine)
{
    // The cache must be as long as the entry list so that shown() can index any entry.
    m_shown.resize(m_quarantine.count());
    // A new copy is the newest, so it becomes the first row.
    connect(&m_quarantine, &Quarantine::aboutToAppend, this, [this] { beginInsertRows({}, 0, 0); });
    connect(&m_quarantine, &Quarantine::appended, this, [this] {
        m_shown.resize(m_quarantine.count());
        endInsertRows();
    });
    connect(&m_quarantine, &Quarantine::aboutToReset, this, [this] { beginResetModel(); });
    // After a reset, positions may hold other entries, so the whole cache is dropped rather than
    // resized.
    connect(&m_quarantine, &Quarantine::resetDone, this, [this] {
        m_shown.clear();
        m_shown.resize(m_quarantine.count());
        endResetModel();
    });
}

int QuarantineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_quarantine.count();
}

int QuarantineModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Example: with 5 entries, row 0 is entry 4 and row 4 is entry 0.
int QuarantineModel::entryAt(int row) const
{
    return m_quarantine.count() - 1 - row;
}

int QuarantineModel::rowOf(const QByteArray& id) const
{
    const int entry = m_quarantine.indexOf(id);
    // Inverse of entryAt; an id that is not held gives -1.
    return entry < 0 ? -1 : m_quarantine.count() - 1 - entry;
}

QByteArray QuarantineModel::idAt(int row) const
{
    // An out-of-range row gives an empty id instead of failing in at().
    if (row < 0 || row >= m_quarantine.count())
        return {};
    return m_quarantine.entries().at(entryAt(row)).id;
}

const QuarantineModel::Shown& QuarantineModel::shown(int entry) const
{
    // The cache is mutable so that const methods can fill it; each entry is decoded on its first
    // use only.
    Shown& s = m_shown[entry];
    if (!s.ready) {
        const Quarantine::Entry& e = m_quarantine.entries().at(entry);
        s.sender = MimeText::decodeHeader(e.sender).simplified();
        s.subject = MimeText::decodeHeader(e.subject).simplified();
        // When no reason was recorded, the decision text is shown instead.
        s.reason = QString::fromUtf8(e.reason.isEmpty() ? e.decision : e.reason).simplified();
        // Newlines separate the fields, and search words never contain one, so a word cannot match
        // across the end of one field and the start of the next.
        s.search = (s.sender + u'\n' + s.subject + u'\n' + s.reason).toCaseFolded();
        s.ready = true;
    }
    return s;
}

QVariant QuarantineModel::data(const QModelIndex& index, int role) const
{
    // A row beyond the current count gives no data.
    if (!index.isValid() || index.row() >= m_quarantine.count())
        return {};
    const int entry = entryAt(index.row());
    const Quarantine::Entry& e = m_quarantine.entries().at(entry);
    switch (role) {
    case IdRole:
        return e.id;
    case SearchRole:
        return shown(entry).search;
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case SortRole:
        switch (index.column()) {
        case DateColumn:
            // Dates sort by seconds; the other columns sort by the same text they display.
            if (role == SortRole)
                return e.heldAt.toSecsSinceEpoch();
            if (role == Qt::ToolTipRole)
                return tr("Held %1\nSent %2")
                    .arg(QLocale().toString(e.heldAt.toLocalTime(), QLocale::LongFormat),
                         QString::fromUtf8(e.date));
            // The cell shows a fixed short format, while the tooltip adds the locale's long form
            // and the message's own Date header as sent.
            return e.heldAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        case SenderColumn:
            return shown(entry).sender;
        case SubjectColumn:
            return shown(entry).subject;
        case ReasonColumn:
            return shown(entry).reason;
        }
        break;
    default:
        break;
    }
    return {};
}

QVariant QuarantineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers get text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case DateColumn:
        return tr("Date");
    case SenderColumn:
        return tr("Sender");
    case SubjectColumn:
        return tr("Subject");
    case ReasonColumn:
        return tr("Reason");
    }
    return {};
}

QString QuarantineModel::previewText(const Quarantine::Entry& entry, const QByteArray& message)
{
    // Each line with an empty value is left out. The "Held" line always has text, because it
    // carries at least the time.
    const MimeText::Preview p = MimeText::preview(message);
    QString text;
    const auto line = [&text](const QString& name, const QString& value) {
        if (!value.isEmpty())
            text += name + QStringLiteral(": ") + value + u'\n';
    };
    line(QStringLiteral("From"), p.from);
    line(QStringLiteral("To"), p.to);
    line(tr("Date"), p.date);
    line(tr("Subject"), p.subject);
    line(QStringLiteral("Attachments"), p.attachments.join(QStringLiteral(", ")));
    line(QStringLiteral("Held"),
         QLocale().toString(entry.heldAt.toLocalTime(), QLocale::ShortFormat) +
             QStringLiteral(", ") +
             QString::fromUtf8(entry.reason.isEmpty() ? entry.decision : entry.reason));
    text += u'\n';
    QString body = p.body;
    // CRLF becomes LF before the length check, so the limit counts the characters that are
    // actually shown.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (body.size() > kPreviewLimit) {
        body.truncate(kPreviewLimit);
        body += QStringLiteral("\n\n[The rest of this message is not shown here.]");
    }
    return text + body;
}
