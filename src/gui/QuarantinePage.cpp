/*
 * Shows the quarantine as a sortable, searchable table, with a read-only preview of the current
 * message and buttons that act on the selected rows. Rows come from a QuarantineModel over the
 * Quarantine store, wrapped in a QuarantineFilter that the search field drives. Every row number
 * taken from the view is therefore a filter row, and ids are read back through the filter. Delete
 * runs as a detached coroutine that asks first and then removes the entries; the two deliver
 * buttons only emit deliverRequested, which the Workspace constructor turns into a detached
 * delivery. Both paths check and set m_busy, and while it is set the three buttons stay disabled.
 */
#include "gui/QuarantinePage.h"

#include "core/quarantine/Quarantine.h"
#include "core/quarantine/QuarantineDelivery.h"
#include "core/quarantine/QuarantineFilter.h"
#include "core/quarantine/QuarantineModel.h"
#include "core/session/Detached.h"
#include "core/session/Person.h"
#include "core/session/Workspace.h"
#include "gui/StyledPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

// Builds and wires the widgets, then fills the count label and the button state once, because the
// connected signals only report later changes.
QuarantinePage::QuarantinePage(Quarantine& quarantine, Person& person, QWidget* parent)
    : QWidget(parent), m_quarantine(quarantine), m_person(person)
{
    setObjectName(QStringLiteral("QuarantineTab"));
    // The model and the filter are children of the page, so they live exactly as long as it does.
    m_model = new QuarantineModel(m_quarantine, this);
    m_filter = new QuarantineFilter(this);
    // The view is given the filter, not the model, so its sorting and the search both act on the
    // filter's rows.
    m_filter->setSourceModel(m_model);

    QuarantineSearch = new QLineEdit(this);
    QuarantineSearch->setObjectName(QStringLiteral("QuarantineSearch"));
    QuarantineSearch->setPlaceholderText(tr("Search sender, subject or reason"));
    QuarantineSearch->setClearButtonEnabled(true);
    auto* searchLabel = new QLabel(tr("&Search:"), this);
    // The buddy lets the label's mnemonic move focus into the search field.
    searchLabel->setBuddy(QuarantineSearch);

    QuarantineMessages = new QTableView(this);
    QuarantineMessages->setObjectName(QStringLiteral("QuarantineMessages"));
    QuarantineMessages->setModel(m_filter);
    QuarantineMessages->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Extended selection lets Shift and Ctrl gather several rows, so one click delivers or deletes
    // them all.
    QuarantineMessages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QuarantineMessages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QuarantineMessages->setWordWrap(false);
    QuarantineMessages->setShowGrid(false);
    QuarantineMessages->setAlternatingRowColors(true);
    QuarantineMessages->verticalHeader()->hide();
    // Fixed row heights let the view skip measuring 50,000 rows.
    QuarantineMessages->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are the font height plus 6 pixels; a 16-pixel font gives 22-pixel rows.
    QuarantineMessages->verticalHeader()->setDefaultSectionSize(
        QuarantineMessages->fontMetrics().height() + 6);
    QHeaderView* header = QuarantineMessages->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    // The date column fits a sample date-and-time text in the view's font, plus 24 pixels of
    // padding.
    QuarantineMessages->setColumnWidth(
        QuarantineModel::DateColumn,
        fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00")) + 24);
    QuarantineMessages->setColumnWidth(QuarantineModel::SenderColumn, 220);
    QuarantineMessages->setColumnWidth(QuarantineModel::SubjectColumn, 260);
    QuarantineMessages->setSortingEnabled(true);
    // Sorting is enabled first, so this call sorts at once and the newest messages start at the
    // top.
    QuarantineMessages->sortByColumn(QuarantineModel::DateColumn, Qt::DescendingOrder);

    QuarantinePreview = new QPlainTextEdit(this);
    QuarantinePreview->setObjectName(QStringLiteral("QuarantinePreview"));
    QuarantinePreview->setReadOnly(true);
    QuarantinePreview->setPlaceholderText(tr("Select a message to read it here."));
    QuarantinePreview->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("QuarantineSplitter"));
    splitter->addWidget(QuarantineMessages);
    splitter->addWidget(QuarantinePreview);
    // Extra height is shared 3 to 2 between the table and the preview.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    // Neither pane can be dragged down to nothing.
    splitter->setChildrenCollapsible(false);

    DeliverButton = StyledPage::button(QStringLiteral("DeliverButton"), tr("&Deliver"), this);
    DeliverAcceptButton = StyledPage::button(QStringLiteral("DeliverAcceptButton"),
                                             tr("Deliver and &Accept Sender"), this);
    DeleteButton = StyledPage::button(QStringLiteral("DeleteButton"), tr("De&lete"), this);
    DeliverButton->setToolTip(
        tr("Send the selected messages to your own address, as they were sent"));
    DeliverAcceptButton->setToolTip(
        tr("Deliver the selected messages and add their senders to the accepted "
           "addresses"));
    DeleteButton->setToolTip(tr("Remove the held copies for good"));

    QuarantineSpace = new QLabel(this);
    QuarantineSpace->setObjectName(QStringLiteral("QuarantineSpace"));

    auto* top = new QHBoxLayout;
    top->addWidget(searchLabel);
    top->addWidget(QuarantineSearch, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(DeliverButton);
    buttons->addWidget(DeliverAcceptButton);
    buttons->addWidget(DeleteButton);
    buttons->addStretch(1);
    buttons->addWidget(QuarantineSpace);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    // Each keystroke, including the clear button, hands the whole text to the filter.
    connect(QuarantineSearch, &QLineEdit::textChanged, m_filter, &QuarantineFilter::setSearchText);
    connect(QuarantineMessages->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QuarantinePage::updateButtons);
    // The preview follows the current row, not the selection, so with several rows selected it
    // shows the one that has focus.
    connect(QuarantineMessages->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &QuarantinePage::showPreview);
    // A reset of the filter's rows invalidates the current index, so the preview is rebuilt from
    // whatever index is current afterwards.
    connect(m_filter, &QAbstractItemModel::modelReset, this, &QuarantinePage::showPreview);
    // The ids are read at the moment of the click; false means the senders are not accepted.
    connect(DeliverButton, &QPushButton::clicked, this,
            [this] { Q_EMIT deliverRequested(selectedIds(), false); });
    connect(DeliverAcceptButton, &QPushButton::clicked, this,
            [this] { Q_EMIT deliverRequested(selectedIds(), true); });
    // runDetached lets the confirmation and removal go on after the click handler has returned.
    connect(DeleteButton, &QPushButton::clicked, this, [this] { runDetached(deleteSelected()); });
    // The count and size label is redrawn whenever the store reports appended entries or a reset.
    for (auto signal : {&Quarantine::appended, &Quarantine::resetDone})
        connect(&m_quarantine, signal, this, &QuarantinePage::updateSpace);

    updateSpace();
    updateButtons();
}

// Delegates to the store constructor, then connects the page's own deliverRequested to a detached
// delivery; the lambda keeps a raw pointer, so the workspace must outlive the page.
QuarantinePage::QuarantinePage(Workspace& workspace, Person& person, QWidget* parent)
    : QuarantinePage(workspace.quarantine(), person, parent)
{
    connect(this, &QuarantinePage::deliverRequested, this,
            [this, ws = &workspace](QList<QByteArray> ids, bool accept) {
                runDetached(deliver(ws, std::move(ids), accept));
            });
}

// Returns at once when a delivery or deletion is already running or nothing is selected, so a
// second click during a delivery sends nothing. m_busy stays set across the await, which keeps the
// buttons off until DeliverHeld finishes.
QCoro::Task<> QuarantinePage::deliver(Workspace* workspace, QList<QByteArray> ids,
                                      bool acceptSender)
{
    if (m_busy || ids.isEmpty())
        co_return;
    setBusy(true);
    co_await QuarantineDelivery::DeliverHeld(*workspace, m_person, std::move(ids), acceptSender);
    setBusy(false);
}

// selectedRows() gives one index per fully selected row, in the order they were picked; sorting
// the rows gives top-to-bottom view order. Picking row 7 and then row 2 yields the ids of row 2,
// then row 7.
QList<QByteArray> QuarantinePage::selectedIds() const
{
    QList<int> rows;
    for (const QModelIndex& index : QuarantineMessages->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QList<QByteArray> ids;
    for (int row : rows)
        ids.append(m_filter->index(row, 0).data(QuarantineModel::IdRole).toByteArray());
    return ids;
}

void QuarantinePage::setBusy(bool busy)
{
    // updateButtons() applies the new flag at once.
    m_busy = busy;
    updateButtons();
}

// The three buttons are on only when at least one row is selected and nothing is running.
void QuarantinePage::updateButtons()
{
    const bool any = QuarantineMessages->selectionModel()->hasSelection();
    for (QPushButton* b : {DeliverButton, DeliverAcceptButton, DeleteButton})
        b->setEnabled(any && !m_busy);
}

void QuarantinePage::updateSpace()
{
    // A count of 1 picks the singular text; any other count, 0 included, uses the %n form, so 3
    // gives "3 messages held, " followed by the locale's size text for totalSize().
    const int count = m_quarantine.count();
    // The sources are English; the count's plural forms of other languages come with %n.
    QuarantineSpace->setText(
        (count == 1 ? tr("1 message held, %1") : tr("%n messages held, %1", nullptr, count))
            .arg(QLocale().formattedDataSize(m_quarantine.totalSize())));
}

// Shows the current row's message. No current row, an empty id or an entry the store no longer has
// clears the pane; a failed read shows its error text in the pane instead of the message.
void QuarantinePage::showPreview()
{
    const QModelIndex current = QuarantineMessages->currentIndex();
    const QByteArray id =
        current.isValid()
            ? m_filter->index(current.row(), 0).data(QuarantineModel::IdRole).toByteArray()
            : QByteArray();
    // find() may return null when the entry is gone by the time the preview is drawn.
    const Quarantine::Entry* entry = id.isEmpty() ? nullptr : m_quarantine.find(id);
    if (!entry) {
        QuarantinePreview->clear();
        return;
    }
    const auto bytes = m_quarantine.read(id);
    if (!bytes) {
        QuarantinePreview->setPlainText(bytes.errorText());
        return;
    }
    // previewText() builds the shown text from the entry and the raw bytes just read.
    QuarantinePreview->setPlainText(QuarantineModel::previewText(*entry, *bytes));
}

// The ids are taken before the question, so changing the selection while it is open does not
// change what is removed. m_busy is set by hand before the await and cleared after both the
// question and any error message have been answered.
QCoro::Task<> QuarantinePage::deleteSelected()
{
    const QList<QByteArray> ids = selectedIds();
    if (ids.isEmpty() || m_busy)
        co_return;
    const QString question =
        ids.size() == 1 ? tr("Delete the selected message for good?")
                        : tr("Delete the %n selected messages for good?", nullptr, ids.size());
    m_busy = true;
    updateButtons();
    // The page stays busy while the question is open, so the buttons cannot start a second
    // deletion or a delivery.
    const bool yes = co_await m_person.ask(QStringLiteral("Quorvex"), question);
    if (yes) {
        // All ids are removed in one call; if it fails, its error text is shown to the person.
        if (auto removed = m_quarantine.remove(ids); !removed)
            co_await m_person.tell(QStringLiteral("Quorvex"), removed.errorText(),
                                   Person::Icon::Error);
    }
    m_busy = false;
    updateButtons();
}
