/*
 * Runs one OAuth sign-in behind a dialog and reports whether it succeeded. run() first raises any
 * dialog still running under the same parent instead of starting another. Otherwise it creates the
 * OAuthSignIn, builds and attaches a dialog, opens it and awaits the sign-in's outcome. attach()
 * feeds the sign-in's signals into the address field and the state label. finish() shows the
 * outcome and accepts on success, and reject() cancels a sign-in that is still attached. m_signIn
 * is the shared state: attach() sets it, finish() clears it, and current() and isRunning() treat a
 * non-null pointer as a sign-in under way.
 */
#include "gui/SignInDialog.h"

#include "core/auth/OAuthConfig.h"
#include "core/session/Workspace.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroSignal>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

SignInDialog::SignInDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SignInDialog"));
    setWindowTitle(tr("Sign In"));
    m_intro = new QLabel(this);
    m_intro->setObjectName(QStringLiteral("SignInIntro"));
    m_intro->setWordWrap(true);
    m_intro->setTextFormat(Qt::PlainText);
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("SignInAddress"));
    m_address->setReadOnly(true);
    m_address->setAccessibleName(tr("Sign-in address"));
    m_copy = new QPushButton(tr("&Copy"), this);
    m_copy->setObjectName(QStringLiteral("CopyAddress"));
    m_copy->setToolTip(tr("Copy the address, to open it in a browser yourself"));
    m_copy->setEnabled(false);
    // The lambda uses m_state, which is only assigned below; a click can reach it only after the
    // constructor has returned, and Copy stays disabled until addressReady has filled the field.
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_address->text());
        m_state->setText(tr("The address is copied. Open it in a web browser on this computer."));
    });
    m_state = new QLabel(tr("Preparing the sign-in..."), this);
    m_state->setObjectName(QStringLiteral("SignInState"));
    m_state->setWordWrap(true);
    m_state->setTextFormat(Qt::PlainText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // The Cancel button is kept so that finish() can relabel it Close; it still emits rejected, so
    // it always goes through reject().
    m_close = buttons->button(QDialogButtonBox::Cancel);
    m_close->setObjectName(QStringLiteral("SignInClose"));
    // This goes to the overridden reject(), which cancels a sign-in still attached before the
    // dialog closes.
    connect(buttons, &QDialogButtonBox::rejected, this, &SignInDialog::reject);

    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(m_address, 1);
    addressRow->addWidget(m_copy);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_intro);
    layout->addLayout(addressRow);
    layout->addWidget(m_state);
    layout->addStretch();
    layout->addWidget(buttons);
    setMinimumWidth(520);
}

// Returns the first direct child whose sign-in is still attached. A dialog that shows a failure
// has already had m_signIn cleared by finish(), so it does not count, and a null parent yields
// null.
SignInDialog* SignInDialog::current(QWidget* parent)
{
    if (!parent)
        return nullptr;
    for (SignInDialog* dialog :
         parent->findChildren<SignInDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (dialog->isRunning())
            return dialog;
    }
    return nullptr;
}

void SignInDialog::attach(OAuthSignIn* signIn)
{
    // The pointer is not owned: the sign-in belongs to run()'s frame, and finish() clears the
    // pointer once the outcome is known.
    m_signIn = signIn;
    connect(signIn, &OAuthSignIn::addressReady, this, [this](const QUrl& address) {
        // FullyEncoded percent-encodes the address, so the copied text can be pasted into a
        // browser as it stands.
        m_address->setText(address.toString(QUrl::FullyEncoded));
        // The cursor is put at the start so the field shows the scheme and host of a long address
        // rather than its tail.
        m_address->setCursorPosition(0);
        m_copy->setEnabled(true);
        showIntro(address.host());
        // The pointer is checked in case this signal runs after finish() has cleared it; when the
        // sign-in reports browser trouble, that text replaces the waiting message.
        m_state->setText(m_signIn && !m_signIn->browserTrouble().isEmpty()
                             ? m_signIn->browserTrouble()
                             : tr("Waiting for the browser..."));
    });
    connect(signIn, &OAuthSignIn::exchanging, this,
            [this] { m_state->setText(tr("The browser came back; fetching the tokens...")); });
}

void SignInDialog::showIntro(const QString& host)
{
    m_intro->setText(tr("Sign in at %1 in your web browser and allow Quorvex to read and send "
                        "your mail. This window closes by itself once you are signed in.\n\n"
                        "If no browser opened, copy this address into a browser on this "
                        "computer:")
                         .arg(host));
    // The dialog is resized to the wrapped intro text, which changes with the host.
    adjustSize();
}

void SignInDialog::finish(const OAuthSignIn::Outcome& outcome)
{
    // Cleared first: isRunning() turns false, so current() no longer finds this dialog, and a
    // later Close does not cancel a sign-in that has already ended.
    m_signIn = nullptr;
    m_state->setText(outcome.text);
    m_close->setText(tr("&Close"));
    // Only success closes the dialog; any other outcome leaves it open, showing the outcome text
    // and a Close button.
    if (outcome.status == OAuthSignIn::Outcome::SignedIn)
        accept();
}

void SignInDialog::reject()
{
    // Cancelling ends the wait; the dialog closes at once and the sign-in ends in order.
    if (m_signIn)
        m_signIn->cancel();
    QDialog::reject();
}

QCoro::Task<bool> SignInDialog::run(Workspace& workspace, QWidget* parent)
{
    // A second request while one sign-in runs only brings the existing dialog forward and reports
    // false.
    if (SignInDialog* running = current(parent)) {
        running->raise();
        running->activateWindow();
        co_return false;
    }
    // The sign-in belongs to this coroutine, not to the dialog: closing the dialog (or the
    // window) while it waits never pulls it from under its own frame.
    auto signIn = std::make_unique<OAuthSignIn>(workspace.servers(), workspace.tokenStore());
    // QPointer turns null if the dialog is destroyed during the wait, for instance together with
    // its parent.
    QPointer<SignInDialog> dialog = new SignInDialog(parent);
    dialog->attach(signIn.get());
    // Laid out with its text before it shows; the address follows.
    dialog->showIntro(OAuthConfig::from(workspace.servers()).authorizationUrl.host());
    // open() shows the dialog window-modal and returns at once, so the coroutine can go on to
    // await the sign-in.
    dialog->open();
    const OAuthSignIn::Outcome outcome = co_await signIn->run();
    const bool signedIn = outcome.status == OAuthSignIn::Outcome::SignedIn;
    if (!dialog)
        co_return signedIn;
    dialog->finish(outcome);
    // A failure stays on screen until the person has read it.
    if (!signedIn && dialog->isVisible())
        co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return signedIn;
}
