/*
 * Builds the page listing pending acceptance requests and the controls that answer them. The table
 * shows the PendingRequests model directly and unsorted, so a row in the view is a row in the
 * model. The four buttons pass the selected rows, top to bottom, to a RequestResponder set later
 * through setResponder; until one is set, clicks do nothing. The responder's busyChanged signal
 * keeps the answer buttons disabled while a click is running. The form-letter or personal-message
 * choice is read through a callback for each request instead of once per click.
 */
#include "gui/RequestsPage.h"

#include "core/requests/PendingRequests.h"
#include "core/session/Detached.h"
#include "gui/StyledPage.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

RequestsPage::RequestsPage(PendingRequests& requests, QWidget* parent)
    : QWidget(parent), m_requests(requests)
{
    setObjectName(QStringLiteral("RequestsTab"));

    auto* group = new QGroupBox(tr("Pending Acceptance Requests"), this);
    group->setObjectName(QStringLiteral("RequestsGroup"));
    // Bold caption only: the style sheet's font does not reach the children.
    group->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));

    AcceptanceRequests = new QTableView(group);
    AcceptanceRequests->setObjectName(QStringLiteral("AcceptanceRequests"));
    // The page shows the model it was given and does not own it.
    AcceptanceRequests->setModel(&m_requests);
    AcceptanceRequests->setSelectionBehavior(QAbstractItemView::SelectRows);
    AcceptanceRequests->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AcceptanceRequests->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting stays off, so the row numbers handed to the responder are the model's own rows.
    AcceptanceRequests->setSortingEnabled(false);
    AcceptanceRequests->setWordWrap(false);
    AcceptanceRequests->setShowGrid(false);
    AcceptanceRequests->setAlternatingRowColors(true);
    AcceptanceRequests->verticalHeader()->hide();
    // Rows are the font height plus 6 pixels.
    AcceptanceRequests->verticalHeader()->setDefaultSectionSize(
        AcceptanceRequests->fontMetrics().height() + 6);
    AcceptanceRequests->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    AcceptanceRequests->horizontalHeader()->setHighlightSections(false);
    // The date is short and fits its text; sender and subject share the rest of the width,
    // since those are what the person decides by.
    QHeaderView* header = AcceptanceRequests->horizontalHeader();
    // Turned off so that the last column keeps its own resize mode below instead of taking all the
    // leftover width.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(PendingRequests::FromColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(PendingRequests::MessageColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(PendingRequests::DateColumn, QHeaderView::ResizeToContents);

    AcceptAddressButton =
        StyledPage::button(QStringLiteral("AcceptAddressButton"), tr("&Accept Address"), group);
    RefuseAddressButton =
        StyledPage::button(QStringLiteral("RefuseAddressButton"), tr("&Refuse Address"), group);
    AcceptDomainButton = StyledPage::button(QStringLiteral("AcceptDomainButton"),
                                            tr("Accept All from this &Domain"), group);
    RefuseDomainButton = StyledPage::button(QStringLiteral("RefuseDomainButton"),
                                            tr("Refuse All from &this Domain"), group);
    AcceptAddressButton->setDefault(true);

    // The buddy lets the label's mnemonic move focus to the form-letter radio.
    auto* via = new QLabel(tr("Respond &Via: "), group);
    via->setObjectName(QStringLiteral("RespondViaLabel"));
    FormLetterRadio = new QRadioButton(tr("&Form Letter"), group);
    FormLetterRadio->setObjectName(QStringLiteral("FormLetterRadio"));
    PersonalMessageRadio = new QRadioButton(tr("&Personal Message"), group);
    PersonalMessageRadio->setObjectName(QStringLiteral("PersonalMessageRadio"));
    // Form letter is the starting choice.
    FormLetterRadio->setChecked(true);
    via->setBuddy(FormLetterRadio);
    // The button group keeps exactly one of the two radios checked.
    auto* respondVia = new QButtonGroup(this);
    respondVia->addButton(FormLetterRadio);
    respondVia->addButton(PersonalMessageRadio);

    // Children keep the ordinary weight; only the group's caption is bold.
    QFont normal = font();
    normal.setBold(false);
    for (QWidget* w : std::initializer_list<QWidget*>{
             AcceptanceRequests, AcceptAddressButton, RefuseAddressButton, AcceptDomainButton,
             RefuseDomainButton, via, FormLetterRadio, PersonalMessageRadio})
        w->setFont(normal);

    // Accept buttons are on the top row and refuse buttons on the bottom; address answers are on
    // the left and domain answers on the right.
    auto* buttons = new QGridLayout;
    buttons->addWidget(AcceptAddressButton, 0, 0);
    buttons->addWidget(AcceptDomainButton, 0, 1);
    buttons->addWidget(RefuseAddressButton, 1, 0);
    buttons->addWidget(RefuseDomainButton, 1, 1);

    auto* respond = new QHBoxLayout;
    respond->addWidget(via);
    respond->addWidget(FormLetterRadio);
    respond->addWidget(PersonalMessageRadio);
    respond->addStretch(1);

    auto* inside = new QVBoxLayout(group);
    inside->addWidget(AcceptanceRequests, 1);
    inside->addLayout(buttons);
    inside->addLayout(respond);

    auto* page = new QVBoxLayout(this);
    page->addWidget(group);

    // Tab goes from the list across the grid row by row, then to the two radios.
    setTabOrder(AcceptanceRequests, AcceptAddressButton);
    setTabOrder(AcceptAddressButton, AcceptDomainButton);
    setTabOrder(AcceptDomainButton, RefuseAddressButton);
    setTabOrder(RefuseAddressButton, RefuseDomainButton);
    setTabOrder(RefuseDomainButton, FormLetterRadio);
    setTabOrder(FormLetterRadio, PersonalMessageRadio);

    // Each button calls respond() with its own Button value.
    connect(AcceptAddressButton, &QPushButton::clicked, this,
            &RequestsPage::AcceptAddressButtonClick);
    connect(RefuseAddressButton, &QPushButton::clicked, this,
            &RequestsPage::RefuseAddressButtonClick);
    connect(AcceptDomainButton, &QPushButton::clicked, this,
            &RequestsPage::AcceptDomainButtonClick);
    connect(RefuseDomainButton, &QPushButton::clicked, this,
            &RequestsPage::RefuseDomainButtonClick);
}

// Drops every connection from the old responder to this page, so a replaced responder no longer
// toggles the buttons. A null responder leaves the buttons as they are. A new responder's busy
// state is applied at once, because busyChanged only reports later changes. m_responder is a
// QPointer, so it reads as null once the responder is destroyed.
void RequestsPage::setResponder(RequestResponder* responder)
{
    if (m_responder)
        disconnect(m_responder, nullptr, this, nullptr);
    m_responder = responder;
    if (!responder)
        return;
    connect(responder, &RequestResponder::busyChanged, this,
            [this](bool busy) { setAnswerButtonsEnabled(!busy); });
    setAnswerButtonsEnabled(!responder->busy());
}

void RequestsPage::setAnswerButtonsEnabled(bool enabled)
{
    for (QPushButton* b :
         {AcceptAddressButton, RefuseAddressButton, AcceptDomainButton, RefuseDomainButton})
        b->setEnabled(enabled);
}

// A click is ignored when no responder is set or one of its clicks is still running.
void RequestsPage::respond(RequestResponder::Button button)
{
    if (!m_responder || m_responder->busy())
        return;
    // Read before each request, so a change of the radios during a click counts from the next
    // request on.
    QPointer<QRadioButton> personal = PersonalMessageRadio;
    // Called by the responder for each request, so every answer sees the radio state at that
    // moment.
    const auto answer = [personal] {
        return personal && personal->isChecked() ? RequestResponder::Answer::Personal
                                                 : RequestResponder::Answer::FormLetter;
    };
    // The click runs on by itself (the window keeps working meanwhile); it disables the buttons
    // through busyChanged and tells the person what it could not do.
    runDetached(m_responder->respond(button, selectedRows(), answer));
}

// Sorted to view order: selecting rows 5, then 1, then 3 returns [1, 3, 5].
QList<int> RequestsPage::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : AcceptanceRequests->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}
