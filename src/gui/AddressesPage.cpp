/*
 * Builds the Addresses page from four list views over SenderList models, in an address group and a
 * domain group. Each group has an accept column, a refuse column and two arrow buttons between
 * them. Click handlers pass the right view and list to three shared helpers: addTo asks the person
 * for a value, removeSelected drops the selected rows, and moveSelected copies the selected
 * entries to the other list before removing them. The page edits only the shared models, so any
 * other view of them sees each change. The import button opens an ImportDialog over all four
 * lists.
 */
#include "gui/AddressesPage.h"
#include "core/data/DataRoot.h"
#include "core/session/Detached.h"
#include "gui/StyledPage.h"

#include "core/lists/SenderList.h"
#include "core/session/Person.h"
#include "core/session/Workspace.h"
#include "gui/ImportDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Every list view gets the same settings: several rows can be selected with Ctrl and Shift, rows
// cannot be edited in place, and long entries are cut with an ellipsis on the right.
QListView* listView(const QString& name, SenderList& model, QWidget* parent)
{
    auto* view = new QListView(parent);
    view->setObjectName(name);
    view->setModel(&model);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tens of thousands of rows: one row height for all, laid out in batches.
    view->setUniformItemSizes(true);
    view->setLayoutMode(QListView::Batched);
    view->setBatchSize(500);
    view->setTextElideMode(Qt::ElideRight);
    return view;
}

// The three widgets of one list column, grouped so that group() can take an accept column and a
// refuse column as single arguments.
struct Column
{
    QListView* view;
    QPushButton* add;
    QPushButton* remove;
};

// One list of a group: its row label, the list, and its two buttons under it.
QVBoxLayout* columnLayout(const Column& c, const QString& label, QWidget* parent)
{
    auto* layout = new QVBoxLayout;
    auto* caption = new QLabel(label, parent);
    caption->setBuddy(c.view);
    layout->addWidget(caption);
    // Stretch factor 1 gives the list all the spare height, so the caption and buttons keep their
    // natural size.
    layout->addWidget(c.view, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(c.add);
    buttons->addWidget(c.remove);
    layout->addLayout(buttons);
    return layout;
}

// Builds one group box with the accept column on the left, the two arrow buttons centred between,
// and the refuse column on the right; both columns share the spare width equally.
QGroupBox* group(const QString& name, const QString& caption, const Column& accept,
                 const Column& refuse, QPushButton* toAccept, QPushButton* toRefuse,
                 QWidget* parent)
{
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    // Moves each widget from the page into the box, so each becomes a child of the group box it is
    // laid out in.
    for (QWidget* w : {static_cast<QWidget*>(accept.view), static_cast<QWidget*>(accept.add),
                       static_cast<QWidget*>(accept.remove), static_cast<QWidget*>(refuse.view),
                       static_cast<QWidget*>(refuse.add), static_cast<QWidget*>(refuse.remove),
                       static_cast<QWidget*>(toAccept), static_cast<QWidget*>(toRefuse)})
        w->setParent(box);

    auto* arrows = new QVBoxLayout;
    // The stretches above and below centre the pair of arrows vertically.
    arrows->addStretch(1);
    // Both arrows get the width of four "<" glyphs plus 12 pixels; e.g. with a 7-pixel glyph, 7 *
    // 4 + 12 = 40 pixels.
    const int arrowWidth = toAccept->fontMetrics().horizontalAdvance(QStringLiteral("<")) * 4 + 12;
    for (QPushButton* arrow : {toAccept, toRefuse}) {
        arrow->setFixedWidth(arrowWidth);
        arrows->addWidget(arrow);
    }
    arrows->addStretch(1);

    auto* layout = new QHBoxLayout(box);
    layout->addLayout(columnLayout(accept, AddressesPage::tr("Accept From:"), box), 1);
    layout->addLayout(arrows);
    layout->addLayout(columnLayout(refuse, AddressesPage::tr("Refuse From:"), box), 1);
    StyledPage::boldCaption(box);
    return box;
}

} // namespace

// Takes the four lists from the workspace, then sets the accepted-address file, which the
// four-list constructor leaves unset.
AddressesPage::AddressesPage(Workspace& workspace, Person& person, QWidget* parent)
    : AddressesPage(workspace.addressAccept(), workspace.addressRefuse(), workspace.domainAccept(),
                    workspace.domainRefuse(), person, parent)
{
    // An import writes the accepted addresses at once, in the data root of that moment.
    setAcceptListFile([&workspace] { return workspace.dataRoot().file(DataRoot::File::GoodAddr); });
}

AddressesPage::AddressesPage(SenderList& addressAccept, SenderList& addressRefuse,
                             SenderList& domainAccept, SenderList& domainRefuse, Person& person,
                             QWidget* parent)
    : StyledPage(parent), m_addressAccept(addressAccept), m_addressRefuse(addressRefuse),
      m_domainAccept(domainAccept), m_domainRefuse(domainRefuse), m_person(person)
{
    setObjectName(QStringLiteral("AddressesTab"));

    // Each view is given the shared model itself, so no entries are copied into the page.
    AddressAcceptList = listView(QStringLiteral("AddressAcceptList"), addressAccept, this);
    AddressRefuseList = listView(QStringLiteral("AddressRefuseList"), addressRefuse, this);
    DomainAcceptList = listView(QStringLiteral("DomainAcceptList"), domainAccept, this);
    DomainRefuseList = listView(QStringLiteral("DomainRefuseList"), domainRefuse, this);

    const QString add = tr("Add...");
    const QString remove = tr("Remove");
    AcceptAddressAdd = StyledPage::button(QStringLiteral("AcceptAddressAdd"), add, this);
    RefuseAddressAdd = StyledPage::button(QStringLiteral("RefuseAddressAdd"), add, this);
    AcceptDomainAdd = StyledPage::button(QStringLiteral("AcceptDomainAdd"), add, this);
    RefuseDomainAdd = StyledPage::button(QStringLiteral("RefuseDomainAdd"), add, this);
    AcceptAddressRemove = StyledPage::button(QStringLiteral("AcceptAddressRemove"), remove, this);
    RefuseAddressRemove = StyledPage::button(QStringLiteral("RefuseAddressRemove"), remove, this);
    AcceptDomainRemove = StyledPage::button(QStringLiteral("AcceptDomainRemove"), remove, this);
    RefuseDomainRemove = StyledPage::button(QStringLiteral("RefuseDomainRemove"), remove, this);
    // The arrow buttons show only "<" or ">", so the last argument carries their longer
    // description.
    AddressMoveAccept = StyledPage::button(QStringLiteral("AddressMoveAccept"), QStringLiteral("<"),
                                           this, tr("Move To Accept List"));
    AddressMoveRefuse = StyledPage::button(QStringLiteral("AddressMoveRefuse"), QStringLiteral(">"),
                                           this, tr("Move to Refuse List"));
    DomainMoveAccept = StyledPage::button(QStringLiteral("DomainMoveAccept"), QStringLiteral("<"),
                                          this, tr("Move To Accept List"));
    DomainMoveRefuse = StyledPage::button(QStringLiteral("DomainMoveRefuse"), QStringLiteral(">"),
                                          this, tr("Move To Refuse List"));
    AcceptAddressImport =
        StyledPage::button(QStringLiteral("AcceptAddressImport"), tr("Import..."), this,
                           tr("Add the people in your address book or sent mail to the "
                              "accepted addresses"));

    auto* layout = new QVBoxLayout(this);
    // Stretch factor 1 on both groups splits the page's spare height evenly between addresses and
    // domains.
    layout->addWidget(group(QStringLiteral("AddressesGroup"),
                            tr("Known Addresses (Overrides Domain Lists)"),
                            {AddressAcceptList, AcceptAddressAdd, AcceptAddressRemove},
                            {AddressRefuseList, RefuseAddressAdd, RefuseAddressRemove},
                            AddressMoveAccept, AddressMoveRefuse, this),
                      1);
    layout->addWidget(group(QStringLiteral("DomainsGroup"), tr("Known Domains"),
                            {DomainAcceptList, AcceptDomainAdd, AcceptDomainRemove},
                            {DomainRefuseList, RefuseDomainAdd, RefuseDomainRemove},
                            DomainMoveAccept, DomainMoveRefuse, this),
                      1);
    // Below both groups, so that the lists keep their widths: people find the import of their
    // address book or sent mail here, and it fills the accepted addresses.
    auto* importRow = new QHBoxLayout;
    importRow->addWidget(AcceptAddressImport);
    importRow->addStretch(1);
    layout->addLayout(importRow);

    // The add handlers are coroutines that wait for a dialog, so each click starts one through
    // runDetached instead of connecting it directly.
    connect(AcceptAddressAdd, &QPushButton::clicked, this,
            [this] { runDetached(AcceptAddressAddClick()); });
    connect(RefuseAddressAdd, &QPushButton::clicked, this,
            [this] { runDetached(RefuseAddressAddClick()); });
    connect(AcceptDomainAdd, &QPushButton::clicked, this,
            [this] { runDetached(AcceptDomainAddClick()); });
    connect(RefuseDomainAdd, &QPushButton::clicked, this,
            [this] { runDetached(RefuseDomainAddClick()); });
    // Removing and moving finish at once, so these handlers are connected directly.
    connect(AcceptAddressRemove, &QPushButton::clicked, this,
            &AddressesPage::AcceptAddressRemoveClick);
    connect(RefuseAddressRemove, &QPushButton::clicked, this,
            &AddressesPage::RefuseAddressRemoveClick);
    connect(AcceptDomainRemove, &QPushButton::clicked, this,
            &AddressesPage::AcceptDomainRemoveClick);
    connect(RefuseDomainRemove, &QPushButton::clicked, this,
            &AddressesPage::RefuseDomainRemoveClick);
    connect(AddressMoveAccept, &QPushButton::clicked, this, &AddressesPage::AddressMoveAcceptClick);
    connect(AddressMoveRefuse, &QPushButton::clicked, this, &AddressesPage::AddressMoveRefuseClick);
    connect(DomainMoveAccept, &QPushButton::clicked, this, &AddressesPage::DomainMoveAcceptClick);
    connect(DomainMoveRefuse, &QPushButton::clicked, this, &AddressesPage::DomainMoveRefuseClick);
    connect(AcceptAddressImport, &QPushButton::clicked, this,
            &AddressesPage::AcceptAddressImportClick);
}

// The example in each prompt shows the expected form of an entry; the typed value is appended
// without further checks here.
QCoro::Task<> AddressesPage::AcceptAddressAddClick()
{
    return addTo(AddressAcceptList, m_addressAccept, tr("Add Allowed Address: (user@example.com)"));
}

QCoro::Task<> AddressesPage::RefuseAddressAddClick()
{
    return addTo(AddressRefuseList, m_addressRefuse, tr("Add Refused Address: (user@example.com)"));
}

QCoro::Task<> AddressesPage::AcceptDomainAddClick()
{
    return addTo(DomainAcceptList, m_domainAccept, tr("Add Allowed Domain: (domain.type)"));
}

QCoro::Task<> AddressesPage::RefuseDomainAddClick()
{
    return addTo(DomainRefuseList, m_domainRefuse, tr("Add Refused Domain: (domain.type)"));
}

void AddressesPage::AcceptAddressRemoveClick()
{
    removeSelected(AddressAcceptList, m_addressAccept);
}

void AddressesPage::RefuseAddressRemoveClick()
{
    removeSelected(AddressRefuseList, m_addressRefuse);
}

void AddressesPage::AcceptDomainRemoveClick()
{
    removeSelected(DomainAcceptList, m_domainAccept);
}

void AddressesPage::RefuseDomainRemoveClick()
{
    removeSelected(DomainRefuseList, m_domainRefuse);
}

// The arrow names the destination: "<" moves the selected refused entries to the accept list, and
// ">" does the reverse.
void AddressesPage::AddressMoveAcceptClick()
{
    moveSelected(AddressRefuseList, m_addressRefuse, m_addressAccept);
}

void AddressesPage::AddressMoveRefuseClick()
{
    moveSelected(AddressAcceptList, m_addressAccept, m_addressRefuse);
}

void AddressesPage::DomainMoveAcceptClick()
{
    moveSelected(DomainRefuseList, m_domainRefuse, m_domainAccept);
}

void AddressesPage::DomainMoveRefuseClick()
{
    moveSelected(DomainAcceptList, m_domainAccept, m_domainRefuse);
}

// A list view shows a single column, so there is one index per selected row. Sorting gives
// top-to-bottom order whatever order the rows were picked in; e.g. clicking rows 5, 1 and 3 gives
// {1, 3, 5}.
QList<int> AddressesPage::selectedRows(const QListView* view)
{
    QList<int> rows;
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    rows.reserve(selected.size());
    for (const QModelIndex& index : selected)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Waits for the person's answer, appends a non-empty value to the list and scrolls to the end of
// the view.
QCoro::Task<> AddressesPage::addTo(QListView* view, SenderList& list, QString prompt)
{
    // The lists outlive the page; the page may not outlive the dialog.
    QPointer<QListView> shown(view);
    const QByteArray value = co_await m_person.askValue(prompt);
    // An empty answer adds nothing.
    if (value.isEmpty())
        co_return;
    list.append(value);
    // Skipped when the view was destroyed during the wait.
    if (shown)
        shown->scrollToBottom();
}

void AddressesPage::removeSelected(QListView* view, SenderList& list)
{
    // An empty selection passes an empty list of rows.
    list.removeRowsAt(selectedRows(view));
}

void AddressesPage::moveSelected(QListView* from, SenderList& source, SenderList& target)
{
    // The rows are read once and used for both steps, so the entries copied are exactly the rows
    // removed.
    const QList<int> rows = selectedRows(from);
    // With nothing selected, neither list is touched.
    if (rows.isEmpty())
        return;
    QList<QByteArray> moved;
    moved.reserve(rows.size());
    // Entries are copied before any row is removed, because a removal shifts the later rows up.
    // With rows {2, 5}, removing row 2 first would turn the old row 5 into row 4.
    for (int row : rows)
        moved.append(source.entry(row));
    // Appending to the target before removing from the source means an entry is never missing from
    // both lists.
    target.append(moved);
    source.removeRowsAt(rows);
}

void AddressesPage::AcceptAddressImportClick()
{
    // The file function is called now, so the path is the one in effect at this click; without a
    // function the dialog gets an empty path.
    auto* dialog =
        new ImportDialog({&m_addressAccept, &m_addressRefuse, &m_domainAccept, &m_domainRefuse},
                         m_acceptListFile ? m_acceptListFile() : QString(), this);
    // WA_DeleteOnClose deletes the dialog when it closes, and open() shows it window-modal and
    // returns at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
