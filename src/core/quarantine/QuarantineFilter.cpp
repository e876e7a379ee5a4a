/*
 * Filters and sorts the quarantine table for the search field. Rows are matched against the
 * model's SearchRole text, and sorting goes by SortRole; with a dynamic sort filter, rows are
 * refiltered and resorted whenever the source changes.
 */
#include "core/quarantine/QuarantineFilter.h"

#include "core/quarantine/QuarantineModel.h"

QuarantineFilter::QuarantineFilter(QObject* parent) : QSortFilterProxyModel(parent)
{
    setSortRole(QuarantineModel::SortRole);
    setDynamicSortFilter(true);
}

void QuarantineFilter::setSearchText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Words are case-folded to match the folded search text. "  Foo  bar " gives ["foo", "bar"],
    // and blank text gives no words, which shows every row.
    m_words = text.toCaseFolded().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    invalidateRowsFilter();
}

bool QuarantineFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_words.isEmpty())
        return true;
    const QString haystack =
        sourceModel()
            ->data(sourceModel()->index(sourceRow, 0, sourceParent), QuarantineModel::SearchRole)
            .toString();
    for (const QString& word : m_words) {
        if (!haystack.contains(word))
            return false;
    }
    return true;
}

bool QuarantineFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Row 0 is the newest entry. For rows 0 and 5, lessThan(row 5, row 0) is true, so an ascending
    // sort lists the oldest first.
    if (left.column() == QuarantineModel::DateColumn && right.column() == left.column())
        return left.row() > right.row();
    return QSortFilterProxyModel::lessThan(left, right);
}
