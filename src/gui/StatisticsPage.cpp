/*
 * Shows a DailyStats record for the last 7, 30 or 365 days as a stacked bar chart, a totals grid,
 * a share of mail that reached the inbox, and a list of the most-refused senders. refresh() is the
 * one path that redraws all of them. It asks the stats for the period's days up to m_today(),
 * turns the days into bars with bars(), refills the bar sets and axes, and rewrites the totals and
 * the refused list. It runs on a period change, on each show, on setToday() and on a stats change
 * while the page is visible; a change while hidden only sets m_stale. applyTheme() adapts the
 * chart to the palette and then restores each category's own bar colour.
 */
#include "gui/StatisticsPage.h"

#include "core/session/Workspace.h"
#include "core/stats/DailyStats.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// The number of senders listed under "Senders refused most often".
constexpr int kBusiest = 10;

bool isDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so a window colour darker than mid-grey selects the dark chart
    // theme.
    return palette.color(QPalette::Window).lightness() < 128;
}

// A round upper end for the value axis, so its ticks fall on whole numbers.
int niceMaximum(int largest)
{
    // Any largest value up to 4, including an empty chart, gives a top of 4, so small counts still
    // span 0 to 4.
    if (largest <= 4)
        return 4;
    // This is the power of ten at or below largest: 37 gives 10, and 250 gives 100.
    const double magnitude = std::pow(10.0, std::floor(std::log10(double(largest))));
    for (double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const int top = int(std::ceil(largest / (magnitude * step / 4.0)) * magnitude * step / 4.0);
        if (top >= largest && top <= largest * 2)
            return std::max(top, 4);
    }
    return largest;
}

} // namespace

// Delegates to the DailyStats constructor with the workspace's stats.
StatisticsPage::StatisticsPage(Workspace& workspace, Person& /*person*/, QWidget* parent)
    : StatisticsPage(workspace.stats(), parent)
{}

StatisticsPage::StatisticsPage(DailyStats& stats, QWidget* parent)
    : StyledPage(parent), m_stats(stats), m_today([] { return QDate::currentDate(); })
{
    setObjectName(QStringLiteral("StatisticsTab"));

    StatisticsPeriod = new QComboBox(this);
    StatisticsPeriod->setObjectName(QStringLiteral("StatisticsPeriod"));
    // Each item's data is its day count, which periodDays() reads and setPeriodDays() matches.
    StatisticsPeriod->addItem(tr("Last 7 days"), 7);
    StatisticsPeriod->addItem(tr("Last 30 days"), 30);
    StatisticsPeriod->addItem(tr("Last 365 days"), 365);
    // The 30-day period is selected at start.
    StatisticsPeriod->setCurrentIndex(1);
    auto* periodLabel = new QLabel(tr("&Period:"), this);
    periodLabel->setBuddy(StatisticsPeriod);

    m_series = new QStackedBarSeries;
    m_series->setBarWidth(0.8);
    // m_sets and m_totals are later indexed by qsizetype(category), so DayFigures::categories must
    // list the categories in the order of their enum values.
    for (DayFigures::Category category : DayFigures::categories) {
        auto* set = new QBarSet(caption(category));
        // The border stays transparent until applyTheme() gives each set its category colour.
        set->setBorderColor(Qt::transparent);
        m_sets.append(set);
        m_series->append(set);
    }
    m_chart = new QChart;
    m_chart->addSeries(m_series);
    auto* days = new QBarCategoryAxis;
    auto* counts = new QValueAxis;
    counts->setLabelFormat(QStringLiteral("%d"));
    counts->setMinorTickCount(0);
    m_chart->addAxis(days, Qt::AlignBottom);
    m_chart->addAxis(counts, Qt::AlignLeft);
    // The series is attached only after both axes were added to the chart, since it can only
    // attach axes that the chart holds.
    m_series->attachAxis(days);
    m_series->attachAxis(counts);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    // Without animation, each refresh draws the final bars at once.
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_chart->setBackgroundRoundness(0);

    StatisticsChart = new QChartView(m_chart, this);
    StatisticsChart->setObjectName(QStringLiteral("StatisticsChart"));
    StatisticsChart->setRenderHint(QPainter::Antialiasing);
    StatisticsChart->setMinimumHeight(220);

    StatisticsEmpty = new QLabel(tr("No figures for this period yet. They appear after a mail "
                                    "check has decided messages."),
                                 this);
    StatisticsEmpty->setObjectName(QStringLiteral("StatisticsEmpty"));
    StatisticsEmpty->setAlignment(Qt::AlignCenter);
    StatisticsEmpty->setWordWrap(true);
    // The stack holds the chart and the empty note; refresh() picks which one is shown.
    m_chartOrEmpty = new QStackedWidget(this);
    m_chartOrEmpty->addWidget(StatisticsChart);
    m_chartOrEmpty->addWidget(StatisticsEmpty);

    auto* totalsBox = new QGroupBox(tr("Totals"), this);
    auto* totalsGrid = new QGridLayout(totalsBox);
    int row = 0;
    for (DayFigures::Category category : DayFigures::categories) {
        // A painted square, so that no style sheet or palette can blank it.
        QPixmap square(12, 12);
        square.fill(color(category));
        auto* swatch = new QLabel(totalsBox);
        swatch->setPixmap(square);
        auto* name = new QLabel(caption(category), totalsBox);
        auto* value = new QLabel(QStringLiteral("0"), totalsBox);
        value->setObjectName(QStringLiteral("StatisticsTotal_") +
                             QString::fromLatin1(DayFigures::categoryName(category)));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The first four categories fill rows 0 to 3 of columns 0 to 2; the fifth and later ones
        // go into columns 3 to 5, again from row 0.
        const int column = row < 4 ? 0 : 3;
        totalsGrid->addWidget(swatch, row % 4, column);
        totalsGrid->addWidget(name, row % 4, column + 1);
        totalsGrid->addWidget(value, row % 4, column + 2);
        m_totals.append(value);
        ++row;
    }
    totalsGrid->setColumnMinimumWidth(2, 48);
    totalsGrid->setColumnStretch(1, 1);
    totalsGrid->setColumnStretch(4, 1);
    StatisticsShare = new QLabel(totalsBox);
    StatisticsShare->setObjectName(QStringLiteral("StatisticsShare"));
    StatisticsShare->setWordWrap(true);
    // The share text takes row 4 across all six columns, under both halves of the grid.
    totalsGrid->addWidget(StatisticsShare, 4, 0, 1, 6);
    // This is called after every child was added, because boldCaption() only resets the fonts of
    // existing children.
    boldCaption(totalsBox);

    auto* refusedBox = new QGroupBox(tr("Senders refused most often"), this);
    StatisticsRefused = new QTreeWidget(refusedBox);
    StatisticsRefused->setObjectName(QStringLiteral("StatisticsRefused"));
    StatisticsRefused->setHeaderLabels({tr("Sender"), tr("Refused")});
    StatisticsRefused->setRootIsDecorated(false);
    StatisticsRefused->setSelectionMode(QAbstractItemView::NoSelection);
    StatisticsRefused->setFocusPolicy(Qt::NoFocus);
    StatisticsRefused->header()->setStretchLastSection(false);
    StatisticsRefused->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    StatisticsRefused->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Room for the ten busiest without taking height from the chart.
    StatisticsRefused->setMaximumHeight(StatisticsRefused->fontMetrics().height() * 9);
    auto* refusedLayout = new QVBoxLayout(refusedBox);
    refusedLayout->addWidget(StatisticsRefused);
    boldCaption(refusedBox);

    auto* top = new QHBoxLayout;
    top->addWidget(periodLabel);
    top->addWidget(StatisticsPeriod);
    top->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(totalsBox, 3);
    bottom->addWidget(refusedBox, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_chartOrEmpty, 1);
    layout->addLayout(bottom);

    connect(StatisticsPeriod, &QComboBox::currentIndexChanged, this, &StatisticsPage::refresh);
    // Drawn only while on screen; a change in the background is caught up when shown.
    connect(&m_stats, &DailyStats::changed, this, [this] {
        if (isVisible())
            refresh();
        else
            m_stale = true;
    });
    applyTheme();
    refresh();
}

// Each category has a fixed colour; applyTheme() reapplies it after setTheme(), which recolours
// the bars.
QColor StatisticsPage::color(DayFigures::Category category)
{
    // Saturated middle tones that read on a white and on a near-black background alike.
    switch (category) {
    case DayFigures::Category::Kept:
        return QColor(0x43, 0xa0, 0x47);
    case DayFigures::Category::Challenged:
        return QColor(0x1e, 0x88, 0xe5);
    case DayFigures::Category::Refused:
        return QColor(0xe5, 0x39, 0x35);
    case DayFigures::Category::Silent:
        return QColor(0x90, 0x90, 0x90);
    case DayFigures::Category::Requests:
        return QColor(0xfb, 0x8c, 0x00);
    case DayFigures::Category::Returned:
        return QColor(0x8e, 0x24, 0xaa);
    case DayFigures::Category::Delivered:
        return QColor(0x00, 0xac, 0xc1);
    }
    // This is reached only for a value outside the enum's cases.
    return Qt::gray;
}

QString StatisticsPage::caption(DayFigures::Category category)
{
    switch (category) {
    case DayFigures::Category::Kept:
        return tr("Kept");
    case DayFigures::Category::Challenged:
        return tr("Challenged");
    case DayFigures::Category::Refused:
        return tr("Refused");
    case DayFigures::Category::Silent:
        return tr("Deleted silently");
    case DayFigures::Category::Requests:
        return tr("Requests received");
    case DayFigures::Category::Returned:
        return tr("Returned mail");
    case DayFigures::Category::Delivered:
        return tr("Delivered from quarantine");
    }
    // An unknown category gets an empty caption.
    return {};
}

int StatisticsPage::periodDays() const
{
    return StatisticsPeriod->currentData().toInt();
}

void StatisticsPage::setPeriodDays(int days)
{
    // findData() returns -1 for a day count the box does not offer, and the period then stays as
    // it was; a new index refreshes the page through currentIndexChanged.
    const int index = StatisticsPeriod->findData(days);
    if (index >= 0)
        StatisticsPeriod->setCurrentIndex(index);
}

QLabel* StatisticsPage::total(DayFigures::Category category) const
{
    // value() gives null for an index out of range instead of failing.
    return m_totals.value(qsizetype(category));
}

void StatisticsPage::setToday(std::function<QDate()> today)
{
    m_today = std::move(today);
    // The page is redrawn at once, so the new "today" shows without waiting for an event.
    refresh();
}

void StatisticsPage::showEvent(QShowEvent* event)
{
    StyledPage::showEvent(event);
    // The day may have changed since the page was last drawn.
    refresh();
}

void StatisticsPage::changeEvent(QEvent* event)
{
    StyledPage::changeEvent(event);
    // A switch between light and dark palettes arrives as one of these events and recolours the
    // chart.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyTheme();
}

void StatisticsPage::applyTheme()
{
    const QPalette colors = palette();
    // The chart's own theme sets fonts, grid and legend for a light or a dark background; the
    // background itself follows the window, so the chart sits on the page like the rest.
    m_chart->setTheme(isDark(colors) ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    m_chart->setBackgroundBrush(colors.color(QPalette::Base));
    m_chart->setBackgroundPen(QPen(colors.color(QPalette::Mid)));
    m_chart->legend()->setLabelColor(colors.color(QPalette::Text));
    m_chart->setTitleBrush(colors.color(QPalette::Text));
    // A little smaller than the page's text: thirty day numbers must fit under their bars.
    QFont labels = font();
    // This scales the page font to 85% for the axis labels.
    labels.setPointSizeF(labels.pointSizeF() * 0.85);
    for (QAbstractAxis* axis : m_chart->axes()) {
        axis->setLabelsFont(labels);
        axis->setLabelsColor(colors.color(QPalette::Text));
        axis->setLinePenColor(colors.color(QPalette::Mid));
        QColor grid = colors.color(QPalette::Text);
        // An alpha of 40 out of 255 keeps the grid lines faint against the bars.
        grid.setAlpha(40);
        axis->setGridLineColor(grid);
    }
    // The theme recolours the bars: the categories keep their own colours.
    for (DayFigures::Category category : DayFigures::categories) {
        QBarSet* set = m_sets.at(qsizetype(category));
        set->setColor(color(category));
        set->setBorderColor(color(category));
        set->setLabelColor(colors.color(QPalette::Text));
    }
}

QList<StatisticsPage::Bar> StatisticsPage::bars(const QList<DayFigures>& days) const
{
    QList<Bar> list;
    const QLocale locale;
    // Periods longer than 31 days (here only 365) are grouped by month; shorter periods get one
    // bar per day.
    if (days.size() > 31) {
        // A year of days as bars would be hairlines: one bar per month.
        for (const DayFigures& day : days) {
            const QDate date = day.date();
            // A new bar starts at the first day and at each 1st of a month. For a period starting
            // mid-March, the first bar is labelled with March and its year, and from then on only
            // January carries the year again.
            if (list.isEmpty() || date.day() == 1) {
                const bool withYear = list.isEmpty() || date.month() == 1;
                list.append({locale.toString(date, withYear ? QStringLiteral("MMM yyyy")
                                                            : QStringLiteral("MMM")),
                             DayFigures(date)});
            }
            // Every day is merged into the newest bar, which relies on days arriving in date
            // order, as the chart title does too.
            list.last().figures.merge(day);
        }
        return list;
    }
    for (const DayFigures& day : days) {
        const QDate date = day.date();
        // The axis needs labels that differ; a day number seen before (the 1st of two months
        // in one period) gets an invisible mark. The months are named in the title.
        QString label = days.size() <= 7 ? locale.toString(date, QStringLiteral("ddd d"))
                                         : QString::number(date.day());
        while (std::any_of(list.begin(), list.end(),
                           [&label](const Bar& bar) { return bar.label == label; }))
            label += QChar(0x200B);
        list.append({label, day});
    }
    return list;
}

void StatisticsPage::refresh()
{
    // The flag is cleared, because the page is now drawn from current figures.
    m_stale = false;
    const QList<DayFigures> days = m_stats.lastDays(m_today(), periodDays());
    const QList<Bar> shown = bars(days);

    DayFigures sum;
    // Refusals are summed per sender over the whole period, not per bar.
    QHash<QByteArray, int> refused;
    for (const DayFigures& day : days) {
        for (DayFigures::Category category : DayFigures::categories)
            sum.add(category, day.count(category));
        for (auto it = day.refusedSenders().constBegin(); it != day.refusedSenders().constEnd();
             ++it)
            refused[it.key()] += it.value();
    }

    QStringList labels;
    int largest = 0;
    for (DayFigures::Category category : DayFigures::categories) {
        QList<qreal> values;
        values.reserve(shown.size());
        for (const Bar& bar : shown)
            values.append(bar.figures.count(category));
        QBarSet* set = m_sets.at(qsizetype(category));
        // Every value is removed before the new ones are appended, since the number of bars
        // changes with the period.
        set->remove(0, set->count());
        set->append(values);
    }
    for (const Bar& bar : shown) {
        labels.append(bar.label);
        // A bar's stacked height is the sum of all its categories, and the tallest bar sets the
        // value axis.
        int height = 0;
        for (DayFigures::Category category : DayFigures::categories)
            height += bar.figures.count(category);
        largest = std::max(largest, height);
    }
    // The title is only set when the stats returned days; otherwise the previous title remains.
    if (!days.isEmpty()) {
        const QLocale locale;
        m_chart->setTitle(
            tr("%1 to %2")
                .arg(locale.toString(days.first().date(), QStringLiteral("d MMM yyyy")),
                     locale.toString(days.last().date(), QStringLiteral("d MMM yyyy"))));
    }
    // value(0) gives null when the chart has no such axis, and qobject_cast passes that null on,
    // which the checks below handle.
    auto* dayAxis = qobject_cast<QBarCategoryAxis*>(m_chart->axes(Qt::Horizontal).value(0));
    auto* countAxis = qobject_cast<QValueAxis*>(m_chart->axes(Qt::Vertical).value(0));
    if (dayAxis) {
        dayAxis->clear();
        dayAxis->append(labels);
    }
    if (countAxis) {
        const int top = niceMaximum(largest);
        countAxis->setRange(0, top);
        // Ticks on whole numbers: the top is a multiple of 4, or small.
        countAxis->setTickCount(top % 4 == 0 ? 5 : top + 1);
    }

    const QLocale locale;
    for (DayFigures::Category category : DayFigures::categories)
        m_totals.at(qsizetype(category))->setText(locale.toString(sum.count(category)));
    const int decided = sum.decided();
    const int inbox =
        sum.count(DayFigures::Category::Kept) + sum.count(DayFigures::Category::Delivered);
    if (decided == 0) {
        StatisticsShare->setText(tr("No messages were decided in this period."));
    } else {
        // Deliveries may be of mail decided before the period began: never above all of it.
        const double share = std::min(100.0, 100.0 * inbox / decided);
        StatisticsShare->setText(
            tr("%1 of the %n message(s) decided reached the inbox (kept, or delivered from the "
               "quarantine).",
               nullptr, decided)
                .arg(locale.toString(share, 'f', 0) + locale.percent()));
    }

    StatisticsRefused->clear();
    // Only the kBusiest senders with the most refusals are listed.
    for (const auto& [sender, n] : DayFigures::busiest(refused, kBusiest)) {
        auto* item = new QTreeWidgetItem(StatisticsRefused);
        item->setText(0, QString::fromUtf8(sender));
        item->setText(1, locale.toString(n));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The placeholder row is disabled so that it reads as a note rather than a sender.
    if (refused.isEmpty()) {
        auto* item = new QTreeWidgetItem(StatisticsRefused);
        item->setText(0, tr("Nobody was refused in this period."));
        item->setDisabled(true);
    }

    // Deliveries alone also show the chart, because they can concern mail decided before the
    // period began.
    const bool any = decided > 0 || sum.count(DayFigures::Category::Delivered) > 0;
    m_chartOrEmpty->setCurrentWidget(any ? static_cast<QWidget*>(StatisticsChart)
                                         : static_cast<QWidget*>(StatisticsEmpty));
}
