// The daily figures: one day's line read and written, the statistics file on real files in a
// temporary data root (appends, a later line winning, odd lines kept, the two-year bound), and
// which figure each kind of decision counts toward.
#include "TempDataRoot.h"

#include "core/config/FilterSettings.h"
#include "core/data/DataFile.h"
#include "core/data/LineSplit.h"
#include "core/data/LoadNotes.h"
#include "core/stats/DailyStats.h"
#include "core/stats/DecisionCategory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

using Category = DayFigures::Category;
using Decision = MessageHandler::Decision;
using MC = MessageHandler::MessageClass;
using Reason = MessageHandler::Reason;

// The day used throughout these tests. kDay.addDays(1) is 2026-12-14, as the appended third line
// shows.
const QDate kDay(2026, 12, 13);

// Builds one day's figures through repeated add calls, so a test can state a day's counts in a
// single expression.
DayFigures figures(QDate day, std::initializer_list<std::pair<Category, int>> counts)
{
    DayFigures f(day);
    for (const auto& [category, n] : counts)
        f.add(category, n);
    return f;
}

// Every decision has the same mixed-case sender, so tally tests can see it folded to lower case.
// replySent adds one Challenge reply, which is what separates challenged from silent and
// pending-told from pending-not-told.
Decision decision(MC messageClass, Reason reason, bool remove, int technique = 0,
                  bool replySent = false)
{
    Decision d;
    d.messageClass = messageClass;
    d.reason = reason;
    d.remove = remove;
    d.technique = technique;
    d.sender = "Spam Co <Offers@Junk.test>";
    if (replySent)
        d.replies.append({MessageHandler::Reply::Kind::Challenge, d.sender, "R", "Q", true, {}});
    return d;
}

} // namespace

class DailyStatsTest : public QObject
{
    Q_OBJECT

private slots:
    void lineRoundTrip_data();
    void lineRoundTrip();
    void oddLine_data();
    void oddLine();
    void refusedSendersBounded();
    void category_data();
    void category();
    void tallyCountsRefusedSender();
    void addAppendsAndLaterLineWins();
    void daysFillsGapsWithZeros();
    void oddLinesKeptAndNoted();
    void compactedAndBoundedToTwoYears();
    void unreadableFileIsLeftAlone();
    void linkRefused();
};

// Each line must read and write back to the same bytes. That covers the counts in the fixed order
// kept…delivered, refused senders listed busiest first, percent-encoded addresses, and an unknown
// field such as forged=4 kept after the known ones.
void DailyStatsTest::lineRoundTrip_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("zeros") << QByteArray("2026-12-13 kept=0 challenged=0 refused=0 silent=0 "
                                         "requests=0 returned=0 delivered=0");
    QTest::newRow("counts") << QByteArray("2026-01-02 kept=12 challenged=3 refused=2 silent=7 "
                                          "requests=1 returned=4 delivered=5");
    QTest::newRow("refused senders, busiest first")
        << QByteArray("2026-12-13 kept=0 challenged=0 refused=5 silent=0 requests=0 returned=0 "
                      "delivered=0 refusedby=3:b@x.test refusedby=2:a@x.test");
    // Characters in the address that could split the line or its fields are stored
    // percent-encoded.
    QTest::newRow("hostile address encoded")
        << QByteArray("2026-12-13 kept=0 challenged=0 refused=1 silent=0 requests=0 returned=0 "
                      "delivered=0 refusedby=1:a%20b%3Dc%3A%09%C3%A9@x.test");
    QTest::newRow("field of a later version kept")
        << QByteArray("2026-12-13 kept=1 challenged=0 refused=0 silent=0 requests=0 returned=0 "
                      "delivered=0 forged=4");
}

void DailyStatsTest::lineRoundTrip()
{
    QFETCH(QByteArray, line);
    const auto read = DayFigures::fromLine(line);
    QVERIFY(read);
    QCOMPARE(read->toLine(), line);
}

// fromLine refuses a line in these cases: no date, an invalid date or a date not written as
// four-two-two digits, a negative or non-numeric count, a field without "=", two blanks in a row,
// or a refusedby value with no "count:" part.
void DailyStatsTest::oddLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("no date") << QByteArray("kept=1");
    QTest::newRow("bad date") << QByteArray("2026-13-01 kept=1");
    QTest::newRow("short date") << QByteArray("2026-1-01 kept=1");
    QTest::newRow("negative") << QByteArray("2026-12-13 kept=-1");
    QTest::newRow("not a number") << QByteArray("2026-12-13 kept=many");
    QTest::newRow("field without value") << QByteArray("2026-12-13 kept");
    QTest::newRow("double blank") << QByteArray("2026-12-13  kept=1");
    QTest::newRow("sender without count") << QByteArray("2026-12-13 refusedby=a%40b");
}

void DailyStatsTest::oddLine()
{
    QFETCH(QByteArray, line);
    QVERIFY(!DayFigures::fromLine(line));
}

// 50 distinct senders are merged, and the list is trimmed to maxRefusedSenders. sender7, counted 9
// while the others are counted 1, stays first, so the trimming keeps the busiest senders.
void DailyStatsTest::refusedSendersBounded()
{
    DayFigures day(kDay);
    DayFigures run(kDay);
    for (int i = 0; i < 50; ++i)
        run.addRefusedSender("sender" + QByteArray::number(i) + "@x.test", i == 7 ? 9 : 1);
    day.merge(run);
    QCOMPARE(day.refusedSenders().size(), DayFigures::maxRefusedSenders);
    QCOMPARE(DayFigures::busiest(day.refusedSenders(), 1).first(),
             std::make_pair(QByteArray("sender7@x.test"), 9));
    // The same sender in another case is the same sender.
    DayFigures again(kDay);
    // Merging folds case: the existing 9 plus 2 gives 11 under the lower-case key.
    again.addRefusedSender("SENDER7@X.test", 2);
    day.merge(again);
    QCOMPARE(day.refusedSenders().value("sender7@x.test"), 11);
}

// Column values are Category numbers, or -1 when the decision counts toward nothing. For example,
// a refusal that keeps the mail (NoSender) counts as Kept, a Technique decision counts as
// Challenged only when a reply was sent, and a renamed copy with a reply counts as Kept.
void DailyStatsTest::category_data()
{
    QTest::addColumn<Decision>("d");
    QTest::addColumn<int>("category"); // -1: not counted
    const int none = -1;
    using F = FilterSettings;
    QTest::newRow("accepted address")
        << decision(MC::Accepted, Reason::AddressAccepted, false) << int(Category::Kept);
    QTest::newRow("override password")
        << decision(MC::Accepted, Reason::Password, false) << int(Category::Kept);
    QTest::newRow("no sender stays")
        << decision(MC::Refused, Reason::NoSender, false) << int(Category::Kept);
    QTest::newRow("own copy back") << decision(MC::Accepted, Reason::Magic, false) << none;
    QTest::newRow("refused address")
        << decision(MC::Refused, Reason::AddressRefused, true) << int(Category::Refused);
    QTest::newRow("refused domain, answered")
        << decision(MC::Refused, Reason::DomainRefused, true, 0, true) << int(Category::Refused);
    QTest::newRow("challenge sent")
        << decision(MC::Undecided, Reason::Technique, true, F::TechniqueDefault, true)
        << int(Category::Challenged);
    QTest::newRow("challenge held back (automated, cap)")
        << decision(MC::Undecided, Reason::Technique, true, F::TechniqueDefault, false)
        << int(Category::Silent);
    QTest::newRow("delete technique")
        << decision(MC::Undecided, Reason::Technique, true, F::TechniqueDelete)
        << int(Category::Silent);
    QTest::newRow("accept technique")
        << decision(MC::Undecided, Reason::Technique, false, F::TechniqueAccept)
        << int(Category::Kept);
    QTest::newRow("stealth copy sent")
        << decision(MC::Undecided, Reason::Technique, true, F::TechniqueRename, true)
        << int(Category::Kept);
    QTest::newRow("pending sender told")
        << decision(MC::PendingSender, Reason::None, true, 0, true) << int(Category::Challenged);
    QTest::newRow("pending sender not told")
        << decision(MC::PendingSender, Reason::None, true) << int(Category::Silent);
    QTest::newRow("request received")
        << decision(MC::RequestReceived, Reason::None, true) << int(Category::Requests);
    QTest::newRow("returned mail")
        << decision(MC::ReturnedMail, Reason::None, true) << int(Category::Returned);
}

void DailyStatsTest::category()
{
    QFETCH(Decision, d);
    QFETCH(int, category);
    const auto found = DecisionCategory::of(d);
    // An empty optional from DecisionCategory::of becomes -1, so it matches the "not counted"
    // rows.
    QCOMPARE(found ? int(*found) : -1, category);
}

void DailyStatsTest::tallyCountsRefusedSender()
{
    DayFigures tally(kDay);
    DecisionCategory::count(tally, decision(MC::Refused, Reason::AddressRefused, true));
    DecisionCategory::count(tally, decision(MC::Refused, Reason::DomainRefused, true));
    DecisionCategory::count(tally, decision(MC::Accepted, Reason::Magic, false));
    DecisionCategory::count(tally, decision(MC::Accepted, Reason::AddressAccepted, false));
    QCOMPARE(tally.count(Category::Refused), 2);
    QCOMPARE(tally.count(Category::Kept), 1);
    QCOMPARE(tally.decided(), 3);
    QCOMPARE(tally.refusedSenders(), (QHash<QByteArray, int>{{"offers@junk.test", 2}}));
}

// The statistics file does not exist yet, and load on a missing file still allows later adds.
// changed fires 3 times because the empty add writes nothing and emits nothing.
void DailyStatsTest::addAppendsAndLaterLineWins()
{
    TempDataRoot root;
    const QString path = root.file(DailyStats::fileName());
    QVERIFY(!QFile::exists(path));
    DailyStats stats;
    stats.load(path);
    QSignalSpy changed(&stats, &DailyStats::changed);
    QVERIFY(stats.add(figures(kDay, {{Category::Kept, 2}, {Category::Refused, 1}})).ok());
    QVERIFY(stats.add(figures(kDay, {{Category::Kept, 3}})).ok());
    QVERIFY(stats.add(figures(kDay.addDays(1), {{Category::Delivered, 1}})).ok());
    QVERIFY(stats.add(DayFigures(kDay)).ok()); // nothing to add: nothing written
    QCOMPARE(changed.size(), 3);
    // Each change is the day's whole line appended: the earlier lines stay untouched.
    const QList<QByteArray> lines = LineSplit::lines(root.read(DailyStats::fileName()));
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith("2026-12-13 kept=2 "));
    // The second line holds the merged day: the kept count 2 + 3 = 5 and refused=1 carried over,
    // not only the 3 just added.
    QVERIFY(lines.at(1).startsWith("2026-12-13 kept=5 challenged=0 refused=1 "));
    QVERIFY(lines.at(2).startsWith("2026-12-14 kept=0 "));

    DailyStats again;
    again.load(path);
    // The range is inclusive at both ends, and when several lines share a date the later one wins,
    // so kDay reads 5.
    const QList<DayFigures> days = again.days(kDay, kDay.addDays(1));
    QCOMPARE(days.size(), 2);
    QCOMPARE(days.at(0).count(Category::Kept), 5);
    QCOMPARE(days.at(0).count(Category::Refused), 1);
    QCOMPARE(days.at(1).count(Category::Delivered), 1);
}

// lastDays(end, 7) gives the 7 days ending on end, here 2026-11-30 to 2026-12-06. Days with no
// line read as zeros, and a range whose start is after its end gives an empty list.
void DailyStatsTest::daysFillsGapsWithZeros()
{
    TempDataRoot root;
    root.write(DailyStats::fileName(),
               "2026-12-01 kept=1 challenged=0 refused=0 silent=0 requests=0 returned=0 "
               "delivered=0\r\n2026-12-05 kept=0 challenged=2 refused=0 silent=0 requests=0 "
               "returned=0 delivered=0\r\n");
    DailyStats stats;
    stats.load(root.file(DailyStats::fileName()));
    const QList<DayFigures> days = stats.lastDays(QDate(2026, 12, 6), 7);
    QCOMPARE(days.size(), 7);
    QCOMPARE(days.first().date(), QDate(2026, 11, 30));
    QCOMPARE(days.last().date(), QDate(2026, 12, 6));
    QList<int> kept, challenged;
    for (const DayFigures& day : days) {
        kept.append(day.count(Category::Kept));
        challenged.append(day.count(Category::Challenged));
    }
    QCOMPARE(kept, (QList<int>{0, 1, 0, 0, 0, 0, 0}));
    QCOMPARE(challenged, (QList<int>{0, 0, 0, 0, 0, 2, 0}));
    QVERIFY(stats.days(kDay, kDay.addDays(-1)).isEmpty());
}

void DailyStatsTest::oddLinesKeptAndNoted()
{
    TempDataRoot root;
    const QByteArray odd = "written by hand";
    root.write(DailyStats::fileName(),
               odd + "\r\n2026-12-13 kept=1 challenged=0 refused=0 silent=0 requests=0 "
                     "returned=0 delivered=0\r\n");
    DailyStats stats;
    {
        LoadNotes notes;
        stats.load(root.file(DailyStats::fileName()));
        QCOMPARE(notes.notes().size(), 1);
        QVERIFY(notes.notes().first().contains(QStringLiteral("line 1")));
    }
    QVERIFY(stats.add(figures(kDay, {{Category::Kept, 1}})).ok());
    const QList<QByteArray> lines = LineSplit::lines(root.read(DailyStats::fileName()));
    QCOMPARE(lines.first(), odd);
    QCOMPARE(stats.days(kDay, kDay).first().count(Category::Kept), 2);
}

// 801 days of appends from kDay − 800 to kDay, then 3000 more appends on kDay. The file stays
// within 3 × keptDays + 64 lines, kDay's Silent count sums to 3000, and the day keptDays − 1
// before kDay is still held while the first day reads zero.
void DailyStatsTest::compactedAndBoundedToTwoYears()
{
    TempDataRoot root;
    const QString path = root.file(DailyStats::fileName());
    // As in a check: the appends reach the disk together, not one by one.
    DataFile::DeferredSync deferred(root.path());
    DailyStats stats;
    stats.load(path);
    const QDate first = kDay.addDays(-800);
    for (QDate day = first; day <= kDay; day = day.addDays(1))
        QVERIFY(stats.add(figures(day, {{Category::Kept, 1}})).ok());
    // Many checks on one day: superseded lines are written away, not kept for ever.
    for (int i = 0; i < 3000; ++i)
        QVERIFY(stats.add(figures(kDay, {{Category::Silent, 1}})).ok());
    const QList<QByteArray> lines = LineSplit::lines(root.read(DailyStats::fileName()));
    QVERIFY2(lines.size() <= 3 * DailyStats::keptDays + 64,
             qPrintable(QString::number(lines.size())));
    DailyStats again;
    again.load(path);
    QCOMPARE(again.days(kDay, kDay).first().count(Category::Silent), 3000);
    QCOMPARE(
        again.days(kDay.addDays(1 - DailyStats::keptDays), kDay.addDays(1 - DailyStats::keptDays))
            .first()
            .count(Category::Kept),
        1);
    QCOMPARE(again.days(first, first).first().count(Category::Kept), 0);
}

// With a directory at the file's path, load records exactly one note. add then returns an error
// naming the path and leaves the directory as it was.
void DailyStatsTest::unreadableFileIsLeftAlone()
{
    TempDataRoot root;
    const QString path = root.file(DailyStats::fileName());
    // A folder where the file belongs cannot be read as one.
    QVERIFY(QDir().mkpath(path));
    DailyStats stats;
    {
        LoadNotes notes;
        stats.load(path);
        QCOMPARE(notes.notes().size(), 1);
    }
    const auto added = stats.add(figures(kDay, {{Category::Kept, 1}}));
    QVERIFY(!added);
    QVERIFY(added.errorText().contains(path));
    QVERIFY(QFileInfo(path).isDir());
}

// When the statistics path is a symbolic link, add refuses, and the link target stays at size 0,
// so nothing is written through the link.
void DailyStatsTest::linkRefused()
{
    TempDataRoot root;
    const QString path = root.file(DailyStats::fileName());
    const QString elsewhere = root.path() + QStringLiteral("/elsewhere");
    QFile target(elsewhere);
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.close();
    QVERIFY(QFile::link(elsewhere, path));
    DailyStats stats;
    stats.load(path);
    QVERIFY(!stats.add(figures(kDay, {{Category::Kept, 1}})));
    QCOMPARE(QFileInfo(elsewhere).size(), 0);
}

// Runs the tests under a QCoreApplication with no GUI. The .moc include is needed for the Q_OBJECT
// class declared in this file.
QTEST_GUILESS_MAIN(DailyStatsTest)
#include "tst_dailystats.moc"
