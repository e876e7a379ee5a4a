/*
 * Exercises AddressesPage over four SenderList objects and a ScriptedPerson, finding every control
 * and view by object name. Each test builds a fresh Fixture, seeds the lists directly with
 * setEntries, picks rows through a view's selection model or with the mouse, clicks a button and
 * then compares the lists' entries. Add buttons take their text from person.values and record what
 * they asked in person.prompts. Remove drops the selected rows, and the move buttons append the
 * selected entries to the other list of the pair and take them out of the source. Because each
 * view's model is its SenderList, a change made straight on a list also shows in the view.
 */
#include "ScriptedPerson.h"
#include "core/lists/SenderList.h"
#include "gui/AddressesPage.h"

#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

using Entries = QList<QByteArray>;

// Object names of the four list views, which Fixture::list also uses as keys for the matching
// SenderList, so a test can name a view and reach its list with the same string.
const QStringList kViews{"AddressAcceptList", "AddressRefuseList", "DomainAcceptList",
                         "DomainRefuseList"};

namespace {

// The four lists and the page over them, as the window holds them.
struct Fixture
{
    // Declaration order matters: page is the last member, so the lists and person it is built from
    // already exist when it is constructed, and it is destroyed before them.
    SenderList addressAccept;
    SenderList addressRefuse;
    SenderList domainAccept;
    SenderList domainRefuse;
    ScriptedPerson person;
    AddressesPage page{addressAccept, addressRefuse, domainAccept, domainRefuse, person};

    // Any name other than the first three, including a misspelt one, falls through to
    // domainRefuse.
    SenderList& list(const QString& name)
    {
        if (name == "AddressAcceptList")
            return addressAccept;
        if (name == "AddressRefuseList")
            return addressRefuse;
        if (name == "DomainAcceptList")
            return domainAccept;
        return domainRefuse;
    }
    // Both lookups search the page's children by object name and give null when nothing matches;
    // most tests use the result without checking it, so a renamed control shows up as a crash.
    QListView* view(const QString& name) { return page.findChild<QListView*>(name); }
    QPushButton* button(const QString& name) { return page.findChild<QPushButton*>(name); }

    // Clears first, so rows selected by an earlier call do not carry over; an empty list leaves
    // nothing selected, and the order of rows does not matter, as with {4, 0}.
    void select(const QString& viewName, const QList<int>& rows)
    {
        QListView* v = view(viewName);
        v->selectionModel()->clear();
        for (int row : rows)
            v->selectionModel()->select(v->model()->index(row, 0), QItemSelectionModel::Select);
    }
};

} // namespace

class AddressesPageTest : public QObject
{
    Q_OBJECT

private slots:
    void controlsAsNamed_data();
    void controlsAsNamed();
    void groupsAndRowLabels();
    void listsAreMultiSelection();
    void add_data();
    void add();
    void addTypedTextIsUtf8();
    void remove_data();
    void remove();
    void removeWithMouseSelection();
    void move_data();
    void move();
    void changeByOthersShowsAtOnce();
    void largeListRemoveAndMove();
};

// Captions and tooltips are compared exactly, including case, so "Move to Refuse List" on the
// address button and "Move To Refuse List" on the domain button are both held to their current
// text; the add and remove buttons must have no tooltip.
void AddressesPageTest::controlsAsNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::newRow("AcceptAddressAdd") << "AcceptAddressAdd"
                                      << "Add..."
                                      << "";
    QTest::newRow("RefuseAddressAdd") << "RefuseAddressAdd"
                                      << "Add..."
                                      << "";
    QTest::newRow("AcceptDomainAdd") << "AcceptDomainAdd"
                                     << "Add..."
                                     << "";
    QTest::newRow("RefuseDomainAdd") << "RefuseDomainAdd"
                                     << "Add..."
                                     << "";
    QTest::newRow("AcceptAddressRemove") << "AcceptAddressRemove"
                                         << "Remove"
                                         << "";
    QTest::newRow("RefuseAddressRemove") << "RefuseAddressRemove"
                                         << "Remove"
                                         << "";
    QTest::newRow("AcceptDomainRemove") << "AcceptDomainRemove"
                                        << "Remove"
                                        << "";
    QTest::newRow("RefuseDomainRemove") << "RefuseDomainRemove"
                                        << "Remove"
                                        << "";
    QTest::newRow("AddressMoveAccept") << "AddressMoveAccept"
                                       << "<"
                                       << "Move To Accept List";
    QTest::newRow("AddressMoveRefuse") << "AddressMoveRefuse"
                                       << ">"
                                       << "Move to Refuse List";
    QTest::newRow("DomainMoveAccept") << "DomainMoveAccept"
                                      << "<"
                                      << "Move To Accept List";
    QTest::newRow("DomainMoveRefuse") << "DomainMoveRefuse"
                                      << ">"
                                      << "Move To Refuse List";
}

void AddressesPageTest::controlsAsNamed()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    Fixture f;
    QCOMPARE(f.page.objectName(), QString("AddressesTab"));
    QPushButton* b = f.button(name);
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->toolTip(), hint);
}

// Expects exactly two group boxes with these titles in this order, and exactly one label whose
// buddy is each view, reading "Accept From:" for the two accept views and "Refuse From:" for the
// other two.
void AddressesPageTest::groupsAndRowLabels()
{
    Fixture f;
    QStringList captions;
    for (const QGroupBox* box : f.page.findChildren<QGroupBox*>())
        captions << box->title();
    QCOMPARE(captions, (QStringList{"Known Addresses (Overrides Domain Lists)", "Known Domains"}));
    for (const QString& name : kViews) {
        const bool accept = name.contains("Accept");
        QStringList labels;
        for (const QLabel* label : f.page.findChildren<QLabel*>()) {
            if (label->buddy() == f.view(name))
                labels << label->text();
        }
        QCOMPARE(labels, QStringList{accept ? "Accept From:" : "Refuse From:"});
    }
}

// The view's model must be the SenderList object itself rather than a copy or proxy, which is what
// lets a change made straight on the list reach the screen.
void AddressesPageTest::listsAreMultiSelection()
{
    Fixture f;
    for (const QString& name : kViews) {
        QListView* v = f.view(name);
        QVERIFY2(v, qPrintable(name));
        QCOMPARE(v->model(), &f.list(name));
        QCOMPARE(v->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(v->editTriggers(), QAbstractItemView::NoEditTriggers);
    }
}

void AddressesPageTest::add_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QByteArray>("answer"); // empty: "&Add" with an empty field, or "&Cancel"
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<Entries>("after");
    const Entries start{"a@x.org"};
    QTest::newRow("accept address")
        << "AcceptAddressAdd"
        << "AddressAcceptList" << QByteArray("b@y.org") << "Add Allowed Address: (user@example.com)"
        << Entries{"a@x.org", "b@y.org"};
    QTest::newRow("refuse address")
        << "RefuseAddressAdd"
        << "AddressRefuseList" << QByteArray("spam@z.biz")
        << "Add Refused Address: (user@example.com)" << Entries{"a@x.org", "spam@z.biz"};
    QTest::newRow("accept domain")
        << "AcceptDomainAdd"
        << "DomainAcceptList" << QByteArray("friends.org") << "Add Allowed Domain: (domain.type)"
        << Entries{"a@x.org", "friends.org"};
    QTest::newRow("refuse domain")
        << "RefuseDomainAdd"
        << "DomainRefuseList" << QByteArray("spam.biz") << "Add Refused Domain: (domain.type)"
        << Entries{"a@x.org", "spam.biz"};
    QTest::newRow("empty or cancelled adds nothing")
        << "AcceptAddressAdd"
        << "AddressAcceptList" << QByteArray() << "Add Allowed Address: (user@example.com)"
        << start;
    QTest::newRow("duplicate appended again")
        << "AcceptAddressAdd"
        << "AddressAcceptList" << QByteArray("a@x.org") << "Add Allowed Address: (user@example.com)"
        << Entries{"a@x.org", "a@x.org"};
    QTest::newRow("blanks and capitals kept")
        << "RefuseAddressAdd"
        << "AddressRefuseList" << QByteArray(" Bob@EXAMPLE.com ")
        << "Add Refused Address: (user@example.com)" << Entries{"a@x.org", " Bob@EXAMPLE.com "};
}

// All four lists start with the same single entry so a change in the wrong list is caught; exactly
// one answer is queued, so the click must ask exactly once.
void AddressesPageTest::add()
{
    QFETCH(QString, button);
    QFETCH(QString, list);
    QFETCH(QByteArray, answer);
    QFETCH(QString, prompt);
    QFETCH(Entries, after);
    Fixture f;
    for (const QString& name : kViews)
        f.list(name).setEntries({"a@x.org"});
    f.person.values.enqueue(answer);
    QTest::mouseClick(f.button(button), Qt::LeftButton);
    QCOMPARE(f.person.prompts, QStringList{prompt});
    QCOMPARE(f.list(list).entries(), after);
    QCOMPARE(f.view(list)->model()->rowCount(), after.size());
    // The other three lists are untouched.
    for (const QString& name : kViews) {
        if (name != list)
            QCOMPARE(f.list(name).entries(), Entries{"a@x.org"});
    }
}

// Typed text is stored as UTF-8 bytes, each ü becoming the two bytes C3 BC, while the view's
// display data turns them back into the same QString.
void AddressesPageTest::addTypedTextIsUtf8()
{
    Fixture f;
    f.person.values.enqueue(QString::fromUtf8("Jürgen <j@müller.de>").toUtf8());
    f.button("AcceptAddressAdd")->click();
    QCOMPARE(f.addressAccept.entries(), Entries{"J\xc3\xbcrgen <j@m\xc3\xbcller.de>"});
    QCOMPARE(f.view("AddressAcceptList")->model()->index(0, 0).data().toString(),
             QString::fromUtf8("Jürgen <j@müller.de>"));
}

// All lists start as r0..r4; removing rows 1 and 3 leaves r0, r2 and r4, and the selection {4, 0}
// removes both ends whatever order it was given in.
void AddressesPageTest::remove_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<Entries>("after");
    const Entries all{"r0", "r1", "r2", "r3", "r4"};
    QTest::newRow("rows 1 and 3") << "AcceptAddressRemove"
                                  << "AddressAcceptList" << QList<int>{1, 3}
                                  << Entries{"r0", "r2", "r4"};
    QTest::newRow("no selection") << "RefuseAddressRemove"
                                  << "AddressRefuseList" << QList<int>{} << all;
    QTest::newRow("all rows") << "AcceptDomainRemove"
                              << "DomainAcceptList" << QList<int>{0, 1, 2, 3, 4} << Entries{};
    QTest::newRow("first and last")
        << "RefuseDomainRemove"
        << "DomainRefuseList" << QList<int>{4, 0} << Entries{"r1", "r2", "r3"};
}

// After a removal the view must hold no selection, and every other list must still have its five
// rows.
void AddressesPageTest::remove()
{
    QFETCH(QString, button);
    QFETCH(QString, list);
    QFETCH(QList<int>, selected);
    QFETCH(Entries, after);
    Fixture f;
    for (const QString& name : kViews)
        f.list(name).setEntries({"r0", "r1", "r2", "r3", "r4"});
    f.select(list, selected);
    QTest::mouseClick(f.button(button), Qt::LeftButton);
    QCOMPARE(f.list(list).entries(), after);
    QVERIFY(!f.view(list)->selectionModel()->hasSelection());
    for (const QString& name : kViews) {
        if (name != list)
            QCOMPARE(f.list(name).count(), 5);
    }
}

// The page is sized, shown and exposed so that visualRect gives real positions for the clicks;
// with extended selection a plain click selects row 1 and a Ctrl click adds row 3, which
// selectedRows reports in ascending order.
void AddressesPageTest::removeWithMouseSelection()
{
    // Click row 1, Ctrl+click row 3, as a person would.
    Fixture f;
    f.addressAccept.setEntries({"r0", "r1", "r2", "r3", "r4"});
    f.page.resize(420, 460);
    f.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    QListView* v = f.view("AddressAcceptList");
    const auto at = [v](int row) { return v->visualRect(v->model()->index(row, 0)).center(); };
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at(1));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier, at(3));
    QCOMPARE(AddressesPage::selectedRows(v), (QList<int>{1, 3}));
    QTest::mouseClick(f.button("AcceptAddressRemove"), Qt::LeftButton);
    QCOMPARE(f.addressAccept.entries(), (Entries{"r0", "r2", "r4"}));
}

// Moved entries are appended in list order, not in the order selected, and an entry the target
// already holds is appended again: selecting {2, 0} turns the target t0, s2 into t0, s2, s0, s2
// and leaves s1, s3 in the source.
void AddressesPageTest::move_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<Entries>("fromAfter");
    QTest::addColumn<Entries>("toAfter");
    // Every source starts as s0..s3, every target as t0, s2.
    QTest::newRow("two refused addresses to accept, s2 appended again")
        << "AddressMoveAccept"
        << "AddressRefuseList"
        << "AddressAcceptList" << QList<int>{2, 0} << Entries{"s1", "s3"}
        << Entries{"t0", "s2", "s0", "s2"};
    QTest::newRow("accepted address to refuse")
        << "AddressMoveRefuse"
        << "AddressAcceptList"
        << "AddressRefuseList" << QList<int>{1} << Entries{"s0", "s2", "s3"}
        << Entries{"t0", "s2", "s1"};
    QTest::newRow("all refused domains to accept")
        << "DomainMoveAccept"
        << "DomainRefuseList"
        << "DomainAcceptList" << QList<int>{0, 1, 2, 3} << Entries{}
        << Entries{"t0", "s2", "s0", "s1", "s2", "s3"};
    QTest::newRow("last accepted domain to refuse")
        << "DomainMoveRefuse"
        << "DomainAcceptList"
        << "DomainRefuseList" << QList<int>{3} << Entries{"s0", "s1", "s2"}
        << Entries{"t0", "s2", "s3"};
    QTest::newRow("no selection moves nothing")
        << "AddressMoveRefuse"
        << "AddressAcceptList"
        << "AddressRefuseList" << QList<int>{} << Entries{"s0", "s1", "s2", "s3"}
        << Entries{"t0", "s2"};
}

// Only the source and target are compared; the other two lists are not looked at here.
void AddressesPageTest::move()
{
    QFETCH(QString, button);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QList<int>, selected);
    QFETCH(Entries, fromAfter);
    QFETCH(Entries, toAfter);
    Fixture f;
    f.list(from).setEntries({"s0", "s1", "s2", "s3"});
    f.list(to).setEntries({"t0", "s2"});
    f.select(from, selected);
    QTest::mouseClick(f.button(button), Qt::LeftButton);
    QCOMPARE(f.list(from).entries(), fromAfter);
    QCOMPARE(f.list(to).entries(), toAfter);
}

// The list is changed without going through the page; a valid visual rectangle for row 0 shows the
// view has laid out the new row without further calls.
void AddressesPageTest::changeByOthersShowsAtOnce()
{
    // A request command appends while the page is shown: the view has the row at once.
    Fixture f;
    f.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    f.domainAccept.append("newfriend.org");
    QListView* v = f.view("DomainAcceptList");
    QCOMPARE(v->model()->rowCount(), 1);
    QVERIFY(v->visualRect(v->model()->index(0, 0)).isValid());
}

// Fifty thousand entries, all selected but the first, are moved in one click: the accept list
// keeps user0 and the refuse list ends with 49999 entries, its last at index 49998 being
// user49999.
void AddressesPageTest::largeListRemoveAndMove()
{
    Fixture f;
    Entries many;
    for (int i = 0; i < 50000; ++i)
        many.append("user" + QByteArray::number(i) + "@example.com");
    f.addressAccept.setEntries(many);
    f.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    QListView* v = f.view("AddressAcceptList");
    v->selectAll();
    // Row 0 is deselected so that the move has to leave exactly one known entry behind.
    v->selectionModel()->select(v->model()->index(0, 0), QItemSelectionModel::Deselect);
    QTest::mouseClick(f.button("AddressMoveRefuse"), Qt::LeftButton);
    QCOMPARE(f.addressAccept.entries(), Entries{"user0@example.com"});
    QCOMPARE(f.addressRefuse.count(), 49999);
    QCOMPARE(f.addressRefuse.entry(49998), QByteArray("user49999@example.com"));
}

// The GUI main is needed because these tests create and show widgets.
QTEST_MAIN(AddressesPageTest)
#include "tst_addressespage.moc"
