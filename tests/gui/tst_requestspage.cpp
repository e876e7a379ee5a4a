/*
 * Checks the widget that lists pending acceptance requests: that its four buttons and two radios
 * carry the expected object names and captions, that they sit in two rows of two under the table
 * with the reply-mode radios below, and that tab order follows the same reading order. It also
 * checks that the table shows a PendingRequests model live, with the sender and subject columns
 * stretched and the date sized to its text, and that several whole rows can be selected. Each test
 * builds its own PendingRequests and a RequestsPage over it, so no state passes from one test to
 * the next.
 */
#include "core/requests/PendingRequests.h"
#include "gui/RequestsPage.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

class RequestsPageTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs an object name with its caption; the '&' marks the mnemonic letter and is
    // part of the text that is compared.
    void controlsAsNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("accept address") << "AcceptAddressButton"
                                        << "&Accept Address";
        QTest::newRow("refuse address") << "RefuseAddressButton"
                                        << "&Refuse Address";
        QTest::newRow("accept domain") << "AcceptDomainButton"
                                       << "Accept All from this &Domain";
        QTest::newRow("refuse domain") << "RefuseDomainButton"
                                       << "Refuse All from &this Domain";
        QTest::newRow("form letter") << "FormLetterRadio"
                                     << "&Form Letter";
        QTest::newRow("personal message") << "PersonalMessageRadio"
                                          << "&Personal Message";
    }

    void controlsAsNamed()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        // A fresh model and page for every data row, so a control that is missing or captioned
        // differently fails only its own row.
        PendingRequests requests;
        RequestsPage page(requests);
        QCOMPARE(page.objectName(), QString("RequestsTab"));
        // QAbstractButton is the common base of the push buttons and the radios, so one lookup
        // serves all six rows.
        auto* control = page.findChild<QAbstractButton*>(name);
        QVERIFY(control);
        QCOMPARE(control->text(), caption);
    }

    void layout()
    {
        PendingRequests requests;
        RequestsPage page(requests);
        // Geometry only settles once the page is shown and exposed, so the position checks below
        // would compare unlaid-out widgets without this.
        page.resize(480, 420);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        auto* group = page.findChild<QGroupBox*>();
        QVERIFY(group);
        QCOMPARE(group->title(), QString("Pending Acceptance Requests"));
        auto* label = page.findChild<QLabel*>("RespondViaLabel");
        QVERIFY(label);
        QCOMPARE(label->text(), QString("Respond &Via: "));
        // With the first radio as buddy, the label's mnemonic moves focus to the form-letter
        // choice.
        QCOMPARE(label->buddy(), page.FormLetterRadio);
        QVERIFY(page.FormLetterRadio->isChecked());
        QVERIFY(!page.PersonalMessageRadio->isChecked());
        QVERIFY(page.AcceptAddressButton->isDefault());

        // Two rows of two under the list: address left, domain right, accepting above.
        const auto pos = [&page](QWidget* w) { return w->mapTo(&page, QPoint(0, 0)); };
        // Positions are mapped into page coordinates because the widgets sit in different nested
        // layouts, where their own pos() would be relative to different parents.
        QVERIFY(pos(page.AcceptAddressButton).y() > pos(page.AcceptanceRequests).y());
        QCOMPARE(pos(page.AcceptAddressButton).y(), pos(page.AcceptDomainButton).y());
        QCOMPARE(pos(page.RefuseAddressButton).y(), pos(page.RefuseDomainButton).y());
        QVERIFY(pos(page.RefuseAddressButton).y() > pos(page.AcceptAddressButton).y());
        QVERIFY(pos(page.AcceptDomainButton).x() > pos(page.AcceptAddressButton).x());
        QCOMPARE(pos(page.AcceptAddressButton).x(), pos(page.RefuseAddressButton).x());
        // The way of answering under the buttons, side by side after its caption.
        QVERIFY(pos(page.FormLetterRadio).y() > pos(page.RefuseAddressButton).y());
        QVERIFY(pos(page.PersonalMessageRadio).x() > pos(page.FormLetterRadio).x());
        QVERIFY(pos(page.FormLetterRadio).x() > pos(label).x());

        // Tab order: the list, then the buttons row by row, then the radios.
        QList<QWidget*> expected{page.AcceptAddressButton, page.AcceptDomainButton,
                                 page.RefuseAddressButton, page.RefuseDomainButton,
                                 page.FormLetterRadio,     page.PersonalMessageRadio};
        // Walks the focus chain from the table, skipping widgets that take no focus or lie outside
        // the page, so each expected widget must be the next focusable one.
        QWidget* w = page.AcceptanceRequests;
        for (QWidget* next : expected) {
            w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus || !page.isAncestorOf(w))
                w = w->nextInFocusChain();
            QCOMPARE(w, next);
        }

        // Only when the environment variable names an output file: two requests are added and the
        // second row selected, so the saved picture shows a filled, highlighted list.
        if (const QByteArray out = qgetenv("QUORVEX_GRAB"); !out.isEmpty()) {
            requests.AddPendingRequest("Carol Chen <carol@stranger.example>",
                                       "Question about your talk",
                                       "Mon, 7 Dec 2026 12:05:00 +0100");
            requests.AddPendingRequest("erin@newcontact.example", "Erin from the book club",
                                       "Mon, 7 Dec 2026 15:20:00 +0100");
            page.AcceptanceRequests->selectRow(1);
            page.grab().save(QString::fromLocal8Bit(out));
        }
    }

    void listShowsTheModel()
    {
        PendingRequests requests;
        requests.AddPendingRequest("a@x.org", "one", "d1");
        requests.AddPendingRequest("b@x.org", "two", "d2");
        RequestsPage page(requests);
        QTableView* list = page.AcceptanceRequests;
        QCOMPARE(list->objectName(), QString("AcceptanceRequests"));
        QCOMPARE(list->model()->rowCount(), 2);
        // Sender and subject share the width; the date takes what its text needs.
        page.resize(600, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(list->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(list->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
        QCOMPARE(list->horizontalHeader()->sectionResizeMode(2), QHeaderView::ResizeToContents);
        QVERIFY(list->columnWidth(0) > list->columnWidth(2));
        // The stretched columns take whatever the date leaves, so the three widths add up to the
        // viewport exactly; if the date needs 150 pixels of a 580-pixel viewport, sender and
        // subject share the other 430.
        QCOMPARE(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2),
                 list->viewport()->width());
        QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QString("From:"));
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!list->isSortingEnabled());

        // A request added by a run appears at once.
        requests.AddPendingRequest("c@x.org", "three", "d3");
        // Checked without processing events, so the table must follow the model's row insertion
        // synchronously.
        QCOMPARE(list->model()->rowCount(), 3);
        QCOMPARE(list->model()->index(2, 1).data().toString(), QString("three"));
    }

    void severalRowsCanBeSelected()
    {
        PendingRequests requests;
        // Four rows so that rows 1 and 3 are not adjacent, which a range selection could not
        // produce.
        for (const char* s : {"a@x", "b@x", "c@x", "d@x"})
            requests.AddPendingRequest(s, "s", "d");
        RequestsPage page(requests);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTableView* list = page.AcceptanceRequests;
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);

        const auto rowRect = [list](int row) {
            return list->visualRect(list->model()->index(row, 0));
        };
        // A plain click selects row 3, then a Ctrl-click adds row 1; selectedRows reports them
        // ascending, whatever the click order.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowRect(3).center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          rowRect(1).center());
        QCOMPARE(page.selectedRows(), (QList<int>{1, 3}));
        // Whole rows are selected.
        QVERIFY(list->selectionModel()->isRowSelected(1, {}));
    }
};

// QTEST_MAIN provides main and the application object that the widget tests need.
QTEST_MAIN(RequestsPageTest)
#include "tst_requestspage.moc"
