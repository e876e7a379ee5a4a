/*
 * Tests the quarantine page against a real quarantine opened on a temporary data root, where each
 * Fixture holds three messages at fixed offsets from one start time. The page lists held copies
 * newest first and shows a decoded preview of the current message. It filters by search text,
 * reports a count and total size, and acts on the selection. Delivery is only requested through a
 * signal, while deletion asks the scripted person and then removes the copies itself. selectRows
 * sets the table's selection model directly instead of clicking rows.
 */
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "core/quarantine/Quarantine.h"
#include "gui/QuarantinePage.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

// Taken once at static initialisation, so every hold time in a run is measured from the same
// instant and the minute offsets alone decide the order.
const QDateTime kNow = QDateTime::currentDateTime();

struct Fixture
{
    TempDataRoot root;
    Quarantine quarantine;
    ScriptedPerson person;
    QList<QByteArray> ids; // oldest first

    Fixture()
    {
        // No test can run without a store, so failing to open it aborts the whole program.
        if (!quarantine.open(root.path()).ok())
            qFatal("cannot open the quarantine");
        // Held 300, 200 and 100 minutes ago, so in the newest-first list the spam copy is row 0,
        // the encoded-header copy row 1 and the bank copy row 2, while ids keeps the reverse
        // order.
        add("Bank <service@bank.example>", "Your statement", "Unknown Sender", 300,
            "Content-Type: text/plain; charset=utf-8\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
            "Guten Tag, Ihr Kontoauszug f=C3=BCr M=C3=A4rz liegt bereit.\r\n");
        // Sender and subject are MIME encoded words, which the page is expected to show decoded.
        add("=?UTF-8?Q?J=C3=BCrgen?= <jm@example.de>",
            "=?UTF-8?B?R3LDvMOfZQ==?=", "On Address Refuse List", 200, "\r\nHallo!\r\n");
        add("spam@junk.example", "Cheap pills", "On Domain Refuse List", 100, "\r\nBuy.\r\n");
    }

    void add(const QByteArray& sender, const QByteArray& subject, const QByteArray& reason,
             int minutesAgo, const QByteArray& rest)
    {
        // Every message gets the same Date header, so list order can only come from the hold time
        // passed below.
        const QByteArray message = "From: " + sender +
                                   "\r\nTo: me@example.org\r\nSubject: " + subject +
                                   "\r\nDate: Sat, 7 Mar 2026 10:00:00 +0100\r\n" + rest;
        // hold returns a result whose value is the new copy's id; the record carries the reason,
        // sender and subject the page shows and a time minutesAgo before kNow.
        ids.append(quarantine
                       .hold(message, {"Refused", reason, sender, subject, "",
                                       kNow.addSecs(-60 * minutesAgo)})
                       .value());
    }
};

void selectRows(QuarantinePage& page, const QList<int>& rows)
{
    // Cleared first, so the rows given become the whole selection; each index selects its full
    // row.
    auto* selection = page.QuarantineMessages->selectionModel();
    selection->clear();
    for (int row : rows)
        selection->select(page.QuarantineMessages->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Makes the first given row current without changing the selection; an empty list leaves the
    // current index alone.
    if (!rows.isEmpty())
        selection->setCurrentIndex(page.QuarantineMessages->model()->index(rows.first(), 0),
                                   QItemSelectionModel::NoUpdate);
}

} // namespace

class QuarantinePageTest : public QObject
{
    Q_OBJECT

private slots:
    void controlsAsNamed_data();
    void controlsAsNamed();
    void listsNewestFirstWithSpace();
    void previewShowsDecodedText();
    void searchNarrowsTheList();
    void deliverAsksOwnerWithSelection_data();
    void deliverAsksOwnerWithSelection();
    void deleteAfterConfirmation_data();
    void deleteAfterConfirmation();
    void newCopyAppearsOnTop();
    void screenshot();
};

void QuarantinePageTest::controlsAsNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("deliver") << "DeliverButton"
                             << "&Deliver";
    QTest::newRow("deliver and accept") << "DeliverAcceptButton"
                                        << "Deliver and &Accept Sender";
    QTest::newRow("delete") << "DeleteButton"
                            << "De&lete";
}

void QuarantinePageTest::controlsAsNamed()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    Fixture f;
    QuarantinePage page(f.quarantine, f.person);
    QCOMPARE(page.objectName(), QStringLiteral("QuarantineTab"));
    auto* b = page.findChild<QPushButton*>(name);
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    // Nothing selected, nothing to act on.
    QVERIFY(!b->isEnabled());
    // Selecting any single row is enough to enable each of the three buttons.
    selectRows(page, {0});
    QVERIFY(b->isEnabled());
}

void QuarantinePageTest::listsNewestFirstWithSpace()
{
    Fixture f;
    QuarantinePage page(f.quarantine, f.person);
    const QAbstractItemModel* m = page.QuarantineMessages->model();
    // Newest first: row 0 was held 100 minutes ago and row 2 300 minutes ago. Columns 1, 2 and 3
    // show sender, subject and reason.
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("Cheap pills"));
    // The sender's encoded word is expected decoded as Jürgen.
    QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("Jürgen <jm@example.de>"));
    QCOMPARE(m->index(2, 3).data().toString(), QStringLiteral("Unknown Sender"));
    // The label starts with the count and ends with the store's total size formatted for the
    // current locale.
    QVERIFY2(page.QuarantineSpace->text().startsWith(QStringLiteral("3 messages held, ")),
             qPrintable(page.QuarantineSpace->text()));
    QVERIFY(page.QuarantineSpace->text().endsWith(
        QLocale().formattedDataSize(f.quarantine.totalSize())));
    QCOMPARE(page.QuarantineMessages->selectionMode(), QAbstractItemView::ExtendedSelection);
}

void QuarantinePageTest::previewShowsDecodedText()
{
    Fixture f;
    QuarantinePage page(f.quarantine, f.person);
    QVERIFY(page.QuarantinePreview->toPlainText().isEmpty());
    // Row 2 is the bank message; its quoted-printable UTF-8 body must appear decoded, along with
    // its From header and its reason.
    selectRows(page, {2});
    const QString text = page.QuarantinePreview->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Ihr Kontoauszug für März liegt bereit.")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("From: Bank <service@bank.example>")));
    QVERIFY(text.contains(QStringLiteral("Unknown Sender")));
    selectRows(page, {1});
    // Row 1's base64-encoded subject appears decoded in the preview's Subject line.
    QVERIFY(page.QuarantinePreview->toPlainText().contains(QStringLiteral("Subject: Grüße")));
    QVERIFY(page.QuarantinePreview->isReadOnly());
}

void QuarantinePageTest::searchNarrowsTheList()
{
    Fixture f;
    QuarantinePage page(f.quarantine, f.person);
    // The lowercase word matches both rows whose reasons contain Refuse List, so matching ignores
    // case.
    QTest::keyClicks(page.QuarantineSearch, "refuse");
    QCOMPARE(page.QuarantineMessages->model()->rowCount(), 2);
    // The text is now refuse pills; it is a phrase in no row, yet the spam row still matches, so
    // the words are matched separately.
    QTest::keyClicks(page.QuarantineSearch, " pills");
    QCOMPARE(page.QuarantineMessages->model()->rowCount(), 1);
    selectRows(page, {0});
    // selectedIds maps the filtered row back to its copy: the spam message was held last, so it is
    // ids[2].
    QCOMPARE(page.selectedIds(), QList<QByteArray>{f.ids[2]});
    page.QuarantineSearch->clear();
    QCOMPARE(page.QuarantineMessages->model()->rowCount(), 3);
}

void QuarantinePageTest::deliverAsksOwnerWithSelection_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("accept");
    QTest::newRow("deliver") << "DeliverButton" << false;
    QTest::newRow("deliver and accept") << "DeliverAcceptButton" << true;
}

void QuarantinePageTest::deliverAsksOwnerWithSelection()
{
    QFETCH(QString, button);
    QFETCH(bool, accept);
    Fixture f;
    QuarantinePage page(f.quarantine, f.person);
    QSignalSpy requested(&page, &QuarantinePage::deliverRequested);
    // Row 2 is the bank copy, ids[0], and row 0 the spam copy, ids[2]; the signal lists them in
    // display order, not in selection order.
    selectRows(page, {2, 0});
    QTest::mouseClick(page.findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(requested.size(), 1);
    // Top to bottom as shown: newest first.
    QCOMPARE(requested.first().at(0).value<QList<QByteArray>>(),
             (QList<QByteArray>{f.ids[2], f.ids[0]}));
    // The second argument tells the handler whether to also accept the sender.
    QCOMPARE(requested.first().at(1).toBool(), accept);
    // While the delivery runs, nothing can be sent twice.
    page.setBusy(true);
    QVERIFY(!page.DeliverButton->isEnabled());
    QVERIFY(!page.DeleteButton->isEnabled());
    // Clearing busy brings the buttons back, since the selection is still there.
    page.setBusy(false);
    QVERIFY(page.DeliverButton->isEnabled());
}

void QuarantinePageTest::deleteAfterConfirmation_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("left"); // subjects, newest first
    // Rows 0 and 2 are Cheap pills and Your statement, so only Grüße is left.
    QTest::newRow("yes, two") << true << QList<int>{0, 2} << QStringList{"Grüße"};
    // Row 1 is the Grüße message; the other two remain, newest first.
    QTest::newRow("yes, one") << true << QList<int>{1}
                              << QStringList{"Cheap pills", "Your statement"};
    // A no answer leaves all three, even with every row selected.
    QTest::newRow("no") << false << QList<int>{0, 1, 2}
                        << QStringList{"Cheap pills", "Grüße", "Your statement"};
}

void QuarantinePageTest::deleteAfterConfirmation()
{
    QFETCH(bool, answer);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, left);
    Fixture f;
    // Queued before the page exists, ready for the confirmation that the Delete click asks for.
    f.person.answers.enqueue(answer);
    QuarantinePage page(f.quarantine, f.person);
    selectRows(page, rows);
    QTest::mouseClick(page.DeleteButton, Qt::LeftButton);
    // QTRY polls because the prompt and the deletion need not finish within the click.
    QTRY_COMPARE(f.person.prompts.size(), 1);
    // The wording depends on the count: one row gives the selected message, two or three give the
    // number.
    QVERIFY(f.person.prompts.first().contains(
        rows.size() == 1 ? QStringLiteral("the selected message")
                         : QStringLiteral("%1 selected messages").arg(rows.size())));
    QTRY_VERIFY(!page.isBusy());
    QStringList subjects;
    const QAbstractItemModel* m = page.QuarantineMessages->model();
    for (int row = 0; row < m->rowCount(); ++row)
        subjects.append(m->index(row, 2).data().toString());
    QCOMPARE(subjects, left);
    QCOMPARE(f.quarantine.count(), int(left.size()));
    // The person must not have been told anything during the deletion.
    QVERIFY(f.person.told.isEmpty());
    // The space label leads with the new count.
    QVERIFY(page.QuarantineSpace->text().startsWith(QString::number(left.size())));
}

void QuarantinePageTest::newCopyAppearsOnTop()
{
    Fixture f;
    QuarantinePage page(f.quarantine, f.person);
    selectRows(page, {1});
    // Held after the page is built, at minutesAgo 0, so it is the newest copy and the page has to
    // pick it up without being rebuilt.
    f.add("late@example.org", "Arrived during a run", "Unknown Sender", 0, "\r\nx\r\n");
    const QAbstractItemModel* m = page.QuarantineMessages->model();
    QCOMPARE(m->rowCount(), 4);
    // It takes row 0 and pushes the selected message from row 1 down to row 2.
    QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("Arrived during a run"));
    // The selection stays on the message the person was reading.
    QCOMPARE(page.selectedIds(), QList<QByteArray>{f.ids[1]});
    QVERIFY(page.QuarantineSpace->text().startsWith(QStringLiteral("4 messages")));
}

void QuarantinePageTest::screenshot()
{
    Fixture f;
    // Twelve more copies held 50 down to 39 minutes ago, all newer than the fixture's three, bring
    // the list to 15 rows.
    for (int i = 0; i < 12; ++i)
        f.add("Sender " + QByteArray::number(i) + " <s" + QByteArray::number(i) + "@example.com>",
              "Newsletter issue " + QByteArray::number(i), "Unknown Sender", 50 - i,
              "\r\nHello.\r\n");
    QuarantinePage page(f.quarantine, f.person);
    page.resize(760, 520);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Row 14 is the last and oldest, the bank message held 300 minutes ago, so the preview must
    // show its body.
    selectRows(page, {14});
    // An image is saved only when this directory variable is set; otherwise only the preview is
    // checked.
    const QString out = qEnvironmentVariable("QUORVEX_SCREENSHOT_DIR");
    if (!out.isEmpty())
        QVERIFY(page.grab().save(out + QStringLiteral("/quarantine-page.png")));
    QVERIFY(page.QuarantinePreview->toPlainText().contains(QStringLiteral("Kontoauszug")));
}

QTEST_MAIN(QuarantinePageTest)
#include "tst_quarantinepage.moc"
