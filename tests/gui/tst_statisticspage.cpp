// The "Statistics" page on real figures in a temporary data root: the bars, totals, share and
// busiest refused senders of each period, following new figures, and both themes.
#include "TempDataRoot.h"

#include "core/stats/DailyStats.h"
#include "gui/StatisticsPage.h"

#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QStackedBarSeries>
#include <QTest>
#include <QTreeWidget>

namespace {

using Category = DayFigures::Category;
// Handed to the page through setToday, so every period is measured back from this fixed day rather
// than from the clock.
const QDate kToday(2026, 12, 13);

// Builds one day's figures by adding each count under its category; delivered defaults to 0, so
// most rows leave it out.
DayFigures day(QDate date, int kept, int challenged, int refused, int silent, int delivered = 0)
{
    DayFigures f(date);
    f.add(Category::Kept, kept);
    f.add(Category::Challenged, challenged);
    f.add(Category::Refused, refused);
    f.add(Category::Silent, silent);
    f.add(Category::Delivered, delivered);
    return f;
}

// Pixels of exactly this colour in the grabbed page.
int pixelsOf(const QImage& image, const QColor& color)
{
    // Compares rgb(), which drops alpha, so a pixel counts only when red, green and blue all
    // match; blended edge pixels of another shade are not counted.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).rgb() == color.rgb() ? 1 : 0;
    return n;
}

} // namespace

class StatisticsPageTest : public QObject
{
    Q_OBJECT

private slots:
    void periods_data();
    void periods();
    void followsNewFigures();
    void emptyPeriodSaysSo();
    void themes_data();
    void themes();

private:
    // Each test builds its own fixture, so the temporary root, the stats and the page start fresh;
    // the day ten back lies inside a month, the day a hundred back only inside a year.
    struct Fixture
    {
        TempDataRoot root;
        DailyStats stats;
        std::unique_ptr<StatisticsPage> page;
        Fixture()
        {
            // Loaded from the root's stats file before any add, and the page is built only after
            // every figure is in.
            stats.load(root.file(DailyStats::fileName()));
            (void)stats.add(day(kToday, 3, 1, 2, 4));
            (void)stats.add(day(kToday.addDays(-10), 5, 0, 0, 0, 1));
            (void)stats.add(day(kToday.addDays(-100), 7, 0, 1, 0));
            // A second DayFigures for a date already held adds on top of it, as followsNewFigures
            // shows when 2 more kept turn 8 into 10; this one carries only the refused sender.
            DayFigures refused(kToday);
            refused.addRefusedSender("spam@junk.test", 2);
            (void)stats.add(refused);
            DayFigures older(kToday.addDays(-100));
            older.addRefusedSender("old@junk.test", 1);
            (void)stats.add(older);
            page = std::make_unique<StatisticsPage>(stats);
            // The lambda is the page's clock, pinned to kToday.
            page->setToday([] { return kToday; });
            // A fixed size, so the grab in themes always draws the chart at the same size.
            page->resize(900, 650);
        }
    };
};

void StatisticsPageTest::periods_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("bars");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("delivered");
    QTest::addColumn<QString>("share"); // begins the share sentence
    QTest::addColumn<int>("senders");
    // Kept totals: 3 in a week, 3+5=8 in a month since the day ten back joins, 15 in a year with
    // the 7 from a hundred back; only the year reaches the older refused sender, so it lists 2.
    QTest::newRow("week") << 7 << 7 << "3"
                          << "0"
                          << "30%" << 1;
    QTest::newRow("month") << 30 << 30 << "8"
                           << "1"
                           << "60%" << 1;
    // A year is drawn by month: 13 calendar months touch 365 days.
    QTest::newRow("year") << 365 << 13 << "15"
                          << "1"
                          << "70%" << 2;
}

void StatisticsPageTest::periods()
{
    QFETCH(int, days);
    QFETCH(int, bars);
    QFETCH(QString, kept);
    QFETCH(QString, delivered);
    QFETCH(QString, share);
    QFETCH(int, senders);
    Fixture f;
    f.page->setPeriodDays(days);
    QCOMPARE(f.page->periodDays(), days);
    const QList<QBarSet*> sets = f.page->series()->barSets();
    // One bar set per category, indexed by the category's integer value.
    QCOMPARE(sets.size(), DayFigures::categoryCount);
    QCOMPARE(sets.first()->count(), bars);
    // Today is the last bar: 3 kept, 1 challenged, 2 refused, 4 silent (in a year: December).
    const qreal todayKept = sets.at(int(Category::Kept))->at(bars - 1);
    // In a year the last monthly bar gathers today's 3 and the 5 from ten days back, which share
    // today's month.
    QCOMPARE(todayKept, days == 365 ? 8.0 : 3.0);
    QCOMPARE(sets.at(int(Category::Silent))->at(bars - 1), 4.0);
    QCOMPARE(f.page->total(Category::Kept)->text(), kept);
    QCOMPARE(f.page->total(Category::Delivered)->text(), delivered);
    QVERIFY2(f.page->StatisticsShare->text().startsWith(share),
             qPrintable(f.page->StatisticsShare->text()));
    // The sender refused twice today comes first, with its count in column 1.
    QCOMPARE(f.page->StatisticsRefused->topLevelItemCount(), senders);
    QCOMPARE(f.page->StatisticsRefused->topLevelItem(0)->text(0), QStringLiteral("spam@junk.test"));
    QCOMPARE(f.page->StatisticsRefused->topLevelItem(0)->text(1), QStringLiteral("2"));
}

void StatisticsPageTest::followsNewFigures()
{
    Fixture f;
    f.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
    // 8 = 3 + 5: the period the page starts with reaches ten days back but not a hundred.
    QCOMPARE(f.page->total(Category::Kept)->text(), QStringLiteral("8"));
    // What a check records appears at once on the page on screen.
    QVERIFY(f.stats.add(day(kToday, 2, 0, 0, 0)).ok());
    QCOMPARE(f.page->total(Category::Kept)->text(), QStringLiteral("10"));
    // While hidden it catches up when shown again.
    f.page->hide();
    QVERIFY(f.stats.add(day(kToday, 1, 0, 0, 0)).ok());
    f.page->show();
    // 11 = 10 + 1; the day added while hidden shows only once the page is shown.
    QCOMPARE(f.page->total(Category::Kept)->text(), QStringLiteral("11"));
}

void StatisticsPageTest::emptyPeriodSaysSo()
{
    // A fresh root with no figures at all, so the page shows its empty notice in place of the
    // chart.
    TempDataRoot root;
    DailyStats stats;
    stats.load(root.file(DailyStats::fileName()));
    StatisticsPage page(stats);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(page.StatisticsEmpty->isVisible());
    QVERIFY(!page.StatisticsChart->isVisible());
    // No today is set on this page, so the new day is dated by the system clock to fall inside its
    // period.
    QVERIFY(stats.add(day(QDate::currentDate(), 1, 0, 0, 0)).ok());
    QVERIFY(page.StatisticsChart->isVisible());
}

void StatisticsPageTest::themes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void StatisticsPageTest::themes()
{
    QFETCH(bool, dark);
    Fixture f;
    // The light row keeps the page's own palette; the dark row replaces four roles.
    QPalette colors = f.page->palette();
    if (dark) {
        colors.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        colors.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
        colors.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        colors.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    }
    f.page->setPalette(colors);
    f.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
    // The chart background follows the palette's Base colour in either theme.
    QCOMPARE(f.page->chart()->backgroundBrush().color(), colors.color(QPalette::Base));
    // The bars keep their colours in either theme, and are drawn.
    const QImage shot = f.page->StatisticsChart->grab().toImage();
    // Each category's bar set keeps its fixed colour, and more than 20 pixels of it must appear in
    // the grab; the caption names the category that failed.
    for (Category category : {Category::Kept, Category::Refused, Category::Silent}) {
        QCOMPARE(f.page->series()->barSets().at(int(category))->color(),
                 StatisticsPage::color(category));
        QVERIFY2(pixelsOf(shot, StatisticsPage::color(category)) > 20,
                 qPrintable(StatisticsPage::caption(category)));
    }
}

QTEST_MAIN(StatisticsPageTest)
#include "tst_statisticspage.moc"
