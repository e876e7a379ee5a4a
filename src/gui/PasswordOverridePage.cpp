/*
 * Builds the override page on top of the PasswordList model: the explanation labels, a list view
 * with Add and Remove buttons in a group box, and a check box bound in both directions to the
 * list's disable-override flag. Add asks the person for a value and inserts it in sorted order.
 * Remove deletes the selected rows. Each selection change enables or disables Remove, and Enter
 * presses the focused button or else Add.
 */
#include "gui/PasswordOverridePage.h"

#include "core/lists/PasswordList.h"
#include "core/session/Detached.h"
#include "core/session/Person.h"
#include "core/session/Workspace.h"
#include "gui/AddressesPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Delegates to the list constructor, using the workspace's password list.
PasswordOverridePage::PasswordOverridePage(Workspace& workspace, Person& person, QWidget* parent)
    : PasswordOverridePage(workspace.passwords(), person, parent)
{}

PasswordOverridePage::PasswordOverridePage(PasswordList& passwords, Person& person, QWidget* parent)
    : StyledPage(parent), m_passwords(passwords), m_person(person)
{
    setObjectName(QStringLiteral("PasswordOverrideTab"));

    auto* intro = new QVBoxLayout;
    intro->setSpacing(0);
    // One label per line; plain text, so no line is read as rich text.
    for (const QString& line : explanation()) {
        auto* label = new QLabel(line, this);
        label->setTextFormat(Qt::PlainText);
        intro->addWidget(label);
    }

    auto* box =
        new QGroupBox(tr("Always accept messages containing the following passwords:"), this);
    box->setObjectName(QStringLiteral("PasswordsGroup"));

    PasswordsList = new QListView(box);
    PasswordsList->setObjectName(QStringLiteral("PasswordsList"));
    // The view holds a pointer to the list, which it does not own, so the list must outlive the
    // page.
    PasswordsList->setModel(&passwords);
    PasswordsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows cannot be edited in place; passwords change only through Add and Remove.
    PasswordsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PasswordsList->setUniformItemSizes(true);

    PasswordAdd = new QPushButton(tr("&Add..."), box);
    PasswordAdd->setObjectName(QStringLiteral("PasswordAdd"));
    PasswordAdd->setDefault(true);
    PasswordRemove = new QPushButton(tr("&Remove"), box);
    PasswordRemove->setObjectName(QStringLiteral("PasswordRemove"));
    // Nothing is selected at start, so Remove starts disabled until PasswordsListClick sees a
    // selection.
    PasswordRemove->setEnabled(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(PasswordAdd);
    buttons->addWidget(PasswordRemove);
    buttons->addStretch(1);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->addWidget(PasswordsList, 1);
    boxLayout->addLayout(buttons);
    boldCaption(box);

    DisablePasswordOverride = new QCheckBox(tr("&Disable Password Override"), this);
    DisablePasswordOverride->setObjectName(QStringLiteral("DisablePasswordOverride"));
    DisablePasswordOverride->setChecked(passwords.disableOverride());

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(intro);
    layout->addWidget(box, 1);
    layout->addWidget(DisablePasswordOverride);

    // PasswordAddClick is a coroutine, so the click hands its task to runDetached instead of
    // awaiting it.
    connect(PasswordAdd, &QPushButton::clicked, this, [this] { runDetached(PasswordAddClick()); });
    connect(PasswordRemove, &QPushButton::clicked, this,
            &PasswordOverridePage::PasswordRemoveClick);
    connect(PasswordsList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PasswordOverridePage::PasswordsListClick);
    // The two connections do not loop: setChecked with the state the box already has emits no
    // toggled.
    connect(DisablePasswordOverride, &QCheckBox::toggled, &passwords,
            &PasswordList::setDisableOverride);
    connect(&passwords, &PasswordList::disableOverrideChanged, DisablePasswordOverride,
            &QCheckBox::setChecked);
}

const QStringList& PasswordOverridePage::explanation()
{
    // Built and translated once, on the first call; later calls return the same list.
    static const QStringList lines{
        tr("Password Override has many uses.  If you have a friend who is constantly"),
        tr(
            "changing e-mail addresses, you can give him/her a password to use to avoid"),
        tr(
            "Acceptance Request notices.  If you actuallly enjoy receiving unsolicited mail"),
        tr(
            "on a certain topic, add that topic as a password.  If you have a friend you hope"),
        tr(
            "to receive e-mail from (but don't know their e-mail address) you can add their"),
        tr("name as a password.  You should give a different password to each person."),
        tr(
            "This way, if someone gives out their password to an un-trusted source, you "),
        tr("can remove that password, and your other passwords are not affected."),
    };
    return lines;
}

QCoro::Task<> PasswordOverridePage::PasswordAddClick()
{
    // Bound before the await, so the code after it reaches the list without going through the
    // page's members.
    PasswordList& passwords = m_passwords;
    const QByteArray value = co_await m_person.askValue(tr("Add Password:"));
    // An empty answer adds nothing.
    if (!value.isEmpty())
        passwords.insertSorted(value);
}

void PasswordOverridePage::PasswordRemoveClick()
{
    // The selected row numbers come from the helper on AddressesPage.
    m_passwords.removeRowsAt(AddressesPage::selectedRows(PasswordsList));
    // The removed rows took their selection with them: a Remove button left enabled
    // would then do nothing.
    PasswordsListClick();
}

void PasswordOverridePage::PasswordsListClick()
{
    PasswordRemove->setEnabled(PasswordsList->selectionModel()->hasSelection());
}

void PasswordOverridePage::keyPressEvent(QKeyEvent* event)
{
    // Every key other than Return and Enter gets the base page's handling.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        StyledPage::keyPressEvent(event);
        return;
    }
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    // When focus is on a non-button, such as the list view, or on a disabled button, Add is
    // pressed.
    QPushButton* target = focused && focused->isEnabled() ? focused : PasswordAdd;
    target->click();
    // Accepted, so the key does not travel on to the parent widgets.
    event->accept();
}
