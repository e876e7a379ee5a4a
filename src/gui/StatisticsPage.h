// The "Statistics" page: what the filter did in the chosen period (7, 30 or 365 days) as a
// stacked bar per day (per month for a year), the totals and the share of mail that reached
// the inbox, and the senders refused most often. It shows the workspace's DailyStats and
// follows it, so the figures of a check appear as soon as the check has recorded them.
#pragma once

#include "core/stats/DayFigures.h"
#include "gui/StyledPage.h"

#include <QDate>
#include <QList>
#include <functional>

class DailyStats;
class Person;
class QBarSet;
class QChart;
class QChartView;
class QComboBox;
class QStackedWidget;
class QStackedBarSeries;
class QTreeWidget;
class Workspace;

class StatisticsPage : public StyledPage
{
    Q_OBJECT

public:
    StatisticsPage(Workspace& workspace, Person& person, QWidget* parent = nullptr);
    explicit StatisticsPage(DailyStats& stats, QWidget* parent = nullptr);

    QComboBox* StatisticsPeriod;
    QChartView* StatisticsChart;
    QLabel* StatisticsShare;
    QTreeWidget* StatisticsRefused;
    QLabel* StatisticsEmpty;

    // The period shown, in days (7, 30 or 365).
    int periodDays() const;
    void setPeriodDays(int days);
    // The total of a category in the period, as shown.
    QLabel* total(DayFigures::Category category) const;
    QStackedBarSeries* series() const { return m_series; }
    QChart* chart() const { return m_chart; }
    // The colour a category is drawn in: the same in light and dark themes.
    static QColor color(DayFigures::Category category);
    // The category's caption, for the legend and the totals.
    static QString caption(DayFigures::Category category);
    // Where "today" comes from; tests pin it.
    void setToday(std::function<QDate()> today);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyTheme();
    // The bars: one per day, or one per month for a year.
    struct Bar
    {
        QString label;
        DayFigures figures;
    };
    QList<Bar> bars(const QList<DayFigures>& days) const;

    DailyStats& m_stats;
    QChart* m_chart;
    QStackedBarSeries* m_series;
    QList<QBarSet*> m_sets;
    QList<QLabel*> m_totals;
    QStackedWidget* m_chartOrEmpty;
    std::function<QDate()> m_today;
    bool m_stale = true;
};
