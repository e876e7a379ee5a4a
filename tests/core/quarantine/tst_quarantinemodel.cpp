/*
 * Tests the table model that shows a quarantine store, and the filter proxy placed over it. Each
 * store test opens a fresh Quarantine in a temporary data root and holds the four kHeld copies
 * through fill. It then wraps the store in a QuarantineModel, mostly under
 * QAbstractItemModelTester, which checks every index and signal the model produces. Rows are
 * expected newest first, with encoded sender and subject words shown decoded. The model must
 * follow hold and remove calls made straight on the store. QuarantineFilter adds word search and
 * column sorting on top, while previewText is called statically with no store at all.
 */
#include "TempDataRoot.h"
#include "core/quarantine/Quarantine.h"
#include "core/quarantine/QuarantineFilter.h"
#include "core/quarantine/QuarantineModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// Header facts for one held copy; minutesAgo fixes how long before now it was held, so the
// newest-first row order is known in advance.
struct Held
{
    QByteArray sender;
    QByteArray subject;
    QByteArray reason;
    int minutesAgo;
};

// Listed oldest first (300, 200, 100, 10 minutes ago), so model rows run in reverse: ids[3] is row
// 0 and ids[0] is row 3. The second entry carries encoded words to test decoding, and the last has
// an empty reason to test what stands in for it.
const QList<Held> kHeld = {
    {"Bank <service@bank.example>", "Your statement", "Unknown Sender", 300},
    {"=?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <jm@example.de>",
     "=?UTF-8?B?R3LDvMOfZQ==?=", "On Address Refuse List", 200},
    {"spam@junk.example", "Cheap pills", "On Domain Refuse List", 100},
    {"Shop <orders@shop.example>", "Receipt for order 1234", "", 10},
};

// Holds every kHeld entry in list order with the decision "Refused", and returns the ids in that
// same order. The stored bytes are a minimal message with only a From line.
QList<QByteArray> fill(Quarantine& q)
{
    // Read once, so all four held times share one base and their gaps stay exact.
    const QDateTime now = QDateTime::currentDateTime();
    QList<QByteArray> ids;
    for (const Held& h : kHeld) {
        const Quarantine::Facts f{"Refused", h.reason, h.sender,
                                  h.subject, "",       now.addSecs(-60 * h.minutesAgo)};
        ids.append(q.hold("From: " + h.sender + "\r\n\r\nx\r\n", f).value());
    }
    return ids;
}

// Display-role text of one cell, usable on the model and on the filter alike.
QString cell(const QAbstractItemModel& m, int row, int column)
{
    return m.data(m.index(row, column)).toString();
}

} // namespace

class QuarantineModelTest : public QObject
{
    Q_OBJECT

private slots:
    void newestFirstAndDecoded();
    void newCopyBecomesFirstRow();
    void removalResets();
    void search_data();
    void search();
    void sortByColumn();
    void previewText();
};

void QuarantineModelTest::newestFirstAndDecoded()
{
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    const QList<QByteArray> ids = fill(q);
    QuarantineModel model(q);
    // Attached before any reads, so an inconsistent index or signal fails the test instead of
    // passing quietly.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Date"));
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Reason"));
    QCOMPARE(model.idAt(0), ids[3]);
    QCOMPARE(model.idAt(3), ids[0]);
    // ids[1] was held 200 minutes ago, third newest after 10 and 100, so it sits at row 2.
    QCOMPARE(model.rowOf(ids[1]), 2);
    QCOMPARE(model.rowOf("missing"), -1);
    QCOMPARE(cell(model, 2, QuarantineModel::SenderColumn),
             QStringLiteral("Jürgen Müller <jm@example.de>"));
    QCOMPARE(cell(model, 2, QuarantineModel::SubjectColumn), QStringLiteral("Grüße"));
    // No reason given: the decision stands in.
    QCOMPARE(cell(model, 0, QuarantineModel::ReasonColumn), QStringLiteral("Refused"));
    // The expected date comes from the store's own heldAt rather than from now, so a minute
    // boundary passing during the test cannot break the comparison; the column shows local time to
    // the minute.
    const QDateTime held = q.find(ids[0])->heldAt.toLocalTime();
    QCOMPARE(cell(model, 3, QuarantineModel::DateColumn),
             held.toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    // IdRole gives the raw id bytes, here from column 0 of the oldest row.
    QCOMPARE(model.data(model.index(3, 0), QuarantineModel::IdRole).toByteArray(), ids[0]);
}

// A hold on the store after the model exists must arrive as exactly one rowsInserted at row 0,
// with every older row moved down by one.
void QuarantineModelTest::newCopyBecomesFirstRow()
{
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    fill(q);
    QuarantineModel model(q);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Cache the decoded rows first, so a stale cache would show.
    for (int row = 0; row < model.rowCount(); ++row)
        model.data(model.index(row, 1));
    // Created after the caching loop, so only the insertion is counted.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const QByteArray id = q.hold("x", {"Refused", "Pending Sender", "new@example.org", "Fresh", "",
                                       QDateTime::currentDateTime()})
                              .value();
    QCOMPARE(inserted.size(), 1);
    // Argument 1 of rowsInserted is the first inserted row.
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(model.idAt(0), id);
    QCOMPARE(cell(model, 0, QuarantineModel::SenderColumn), QStringLiteral("new@example.org"));
    QCOMPARE(cell(model, 1, QuarantineModel::SenderColumn),
             QStringLiteral("Shop <orders@shop.example>"));
    // The oldest copy moves from row 3 to row 4; its text must move with it rather than stay
    // cached under the old row number.
    QCOMPARE(cell(model, 4, QuarantineModel::SubjectColumn), QStringLiteral("Your statement"));
}

// Removing ids[2] and ids[3], the two newest, leaves ids[1] and ids[0] in rows 0 and 1.
void QuarantineModelTest::removalResets()
{
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    const QList<QByteArray> ids = fill(q);
    QuarantineModel model(q);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Read before removal so decoded text is already cached; row 1 is ids[2] at this point.
    QCOMPARE(cell(model, 1, QuarantineModel::SubjectColumn), QStringLiteral("Cheap pills"));
    QVERIFY(q.remove({ids[2], ids[3]}).ok());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(cell(model, 0, QuarantineModel::SubjectColumn), QStringLiteral("Grüße"));
    QCOMPARE(cell(model, 1, QuarantineModel::SubjectColumn), QStringLiteral("Your statement"));
}

// Expected subjects are listed in filter order, which here keeps the model's newest-first order
// because no sort is set.
void QuarantineModelTest::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("subjects"); // newest first
    QTest::newRow("empty shows all")
        << QString()
        << QStringList{"Receipt for order 1234", "Cheap pills", "Grüße", "Your statement"};
    // Matching ignores case; only the bank sender contains "bank".
    QTest::newRow("sender, any case") << QStringLiteral("BANK") << QStringList{"Your statement"};
    // "müller" appears only in the decoded sender, so search must run on decoded text.
    QTest::newRow("decoded name") << QStringLiteral("müller") << QStringList{"Grüße"};
    QTest::newRow("decoded subject, any case") << QStringLiteral("GRÜ") << QStringList{"Grüße"};
    // The reason is searched as well: two rows have a refuse-list reason.
    QTest::newRow("reason") << QStringLiteral("refuse list") << QStringList{"Cheap pills", "Grüße"};
    // Words are split on whitespace, so the double space yields two words. Each word may match a
    // different column, but every word must match: "refuse" hits two rows and "pills" only one.
    QTest::newRow("every word must match")
        << QStringLiteral("refuse  pills") << QStringList{"Cheap pills"};
    QTest::newRow("no match") << QStringLiteral("nothing-like-this") << QStringList();
    // Read as a pattern, "order.*" would match the receipt; read literally, no row contains it.
    QTest::newRow("regex characters are literal") << QStringLiteral("order.*") << QStringList();
}

void QuarantineModelTest::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, subjects);
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    fill(q);
    QuarantineModel model(q);
    QuarantineFilter filter;
    filter.setSourceModel(&model);
    QAbstractItemModelTester tester(&filter,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Set after the tester is attached, so the filter's reaction to the change is checked too.
    filter.setSearchText(text);
    QStringList shown;
    for (int row = 0; row < filter.rowCount(); ++row)
        shown.append(cell(filter, row, QuarantineModel::SubjectColumn));
    QCOMPARE(shown, subjects);
    // A copy held while a search is active appears when it matches.
    q.hold("y", {"Refused", "Unknown Sender", "bank@bank.example", "Another statement", "",
                 QDateTime::currentDateTime()})
        .value();
    const bool matches = text.isEmpty() || text == QStringLiteral("BANK");
    QCOMPARE(filter.rowCount(), int(subjects.size()) + (matches ? 1 : 0));
    // Being the newest, the new copy must appear in row 0 of the filter.
    if (matches)
        QCOMPARE(cell(filter, 0, QuarantineModel::SubjectColumn),
                 QStringLiteral("Another statement"));
}

void QuarantineModelTest::sortByColumn()
{
    TempDataRoot root;
    Quarantine q;
    QVERIFY(q.open(root.path()).ok());
    fill(q);
    QuarantineModel model(q);
    QuarantineFilter filter;
    filter.setSourceModel(&model);
    // Date ascending puts the oldest copy, held 300 minutes ago, first.
    filter.sort(QuarantineModel::DateColumn, Qt::AscendingOrder);
    QCOMPARE(cell(filter, 0, QuarantineModel::SubjectColumn), QStringLiteral("Your statement"));
    // Sorting on the sender's display text puts "Bank <…>" before the decoded "Jürgen…", "Shop…"
    // and "spam…".
    filter.sort(QuarantineModel::SenderColumn, Qt::AscendingOrder);
    QCOMPARE(cell(filter, 0, QuarantineModel::SenderColumn),
             QStringLiteral("Bank <service@bank.example>"));
    // Date descending puts the newest copy, held 10 minutes ago, first.
    filter.sort(QuarantineModel::DateColumn, Qt::DescendingOrder);
    QCOMPARE(cell(filter, 0, QuarantineModel::SubjectColumn),
             QStringLiteral("Receipt for order 1234"));
}

void QuarantineModelTest::previewText()
{
    Quarantine::Entry entry;
    entry.heldAt = QDateTime(QDate(2026, 3, 7), QTime(9, 30));
    entry.decision = "Refused";
    entry.reason = "On Domain Refuse List";
    QByteArray big = "From: =?UTF-8?Q?J=C3=BCrgen?= <j@example.de>\r\nSubject: Big\r\n"
                     "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    // 30000 lines of 23 bytes each, about 690,000 bytes in total; the preview must stay below
    // 215,040 bytes (210 KiB) and end with the cut-off note.
    for (int i = 0; i < 30000; ++i)
        big += "line of the body text\r\n";
    const QString text = QuarantineModel::previewText(entry, big);
    // The preview opens with the decoded From line and the Subject line, then a Held line; CRLF
    // line ends become LF.
    QVERIFY(text.startsWith(QStringLiteral("From: Jürgen <j@example.de>\nSubject: Big\nHeld: ")));
    // The Held line ends with ", " and the reason, then a blank line, then the body.
    QVERIFY(text.contains(QStringLiteral(", On Domain Refuse List\n\nline of the body text\n")));
    QVERIFY(!text.contains(u'\r'));
    QVERIFY(text.endsWith(QStringLiteral("[The rest of this message is not shown here.]")));
    QVERIFY(text.size() < 210 * 1024);

    // With no reason, the decision takes its place, just as in the model's Reason column.
    entry.reason.clear();
    const QString small = QuarantineModel::previewText(entry, "Subject: s\r\n\r\nhi\r\n");
    QVERIFY(small.contains(QStringLiteral(", Refused\n\nhi")));
}

QTEST_GUILESS_MAIN(QuarantineModelTest)
#include "tst_quarantinemodel.moc"
