// The search over the held messages: keeps the rows whose sender, subject or reason contain
// every word typed, ignoring case, and keeps the model's newest-first order unless a column
// header asks for another.
#pragma once

#include <QSortFilterProxyModel>
#include <QStringList>

class QuarantineFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit QuarantineFilter(QObject* parent = nullptr);

    void setSearchText(const QString& text);
    QString searchText() const { return m_text; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    // The model lists entries newest first, so dates compare by row without reading data.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QString m_text;
    QStringList m_words;
};
