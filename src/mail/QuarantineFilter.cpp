/*
 * A proxy that sorts by QuarantineModel's SortRole and hides each row whose SearchRole text in
 * column 0 lacks any search word. Dynamic sorting keeps the view in step as the source changes.
 */
#include "mail/QuarantineFilter.h"

#include "mail/QuarantineModel.h"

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
    // Case-folded and split on spaces with empty pieces dropped, so "  a  b " gives two words.
    m_words = text.toCaseFolded().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    invalidateRowsFilter();
}

bool QuarantineFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_words.isEmpty())
        return true;
    const QString haystack = sourceModel()
                                 ->data(sourceModel()->index(sourceRow, 0, sourceParent),
                                        QuarantineModel::SearchRole)
                                 .toString();
    for (const QString& word : m_words) {
        if (!haystack.contains(word))
            return false;
    }
    return true;
}
