/*
 * Answers the program's questions through Qt dialogs. Each box or dialog is made on the heap,
 * opened with open(), and awaited with qCoro on QDialog::finished, so the coroutine resumes when
 * the person is done while the event loop keeps running. A QPointer watches each one: a dialog
 * destroyed during the wait gives a neutral result (nothing, false or an empty value).
 * dialogParent() picks the owner when each dialog is made. Composing and certificate questions go
 * to SendForm, CertificateDialog or an injected composer, and restore and sign-in use callbacks
 * set from outside.
 */
#include "gui/GuiPerson.h"

#include "gui/AddValueDialog.h"
#include "gui/CertificateDialog.h"
#include "gui/SendForm.h"

#include <QCoroSignal>
#include <QMessageBox>
#include <QPushButton>

QWidget* GuiPerson::dialogParent() const
{
    // m_window is a QPointer, so a destroyed, hidden or minimised window all give nullptr and the
    // dialog becomes a top-level window.
    return m_window && m_window->isVisible() && !m_window->isMinimized() ? m_window.data()
                                                                         : nullptr;
}

QCoro::Task<> GuiPerson::tell(QString caption, QString text, Icon icon)
{
    QPointer<QMessageBox> box =
        new QMessageBox(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::Information,
                        caption, text, QMessageBox::Ok, dialogParent());
    box->setObjectName(QStringLiteral("QuorvexMessage"));
    box->open();
    co_await qCoro(box.data(), &QDialog::finished);
    // deleteLater leaves the deletion to the event loop instead of destroying the box right after
    // its finished signal.
    if (box)
        box->deleteLater();
}

QCoro::Task<bool> GuiPerson::ask(QString caption, QString text)
{
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Information, caption, text,
                                                QMessageBox::Yes | QMessageBox::No, dialogParent());
    box->setObjectName(QStringLiteral("QuorvexQuestion"));
    // No is both the default and the escape button, so Enter, Escape and closing the box all
    // answer No.
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    box->open();
    co_await qCoro(box.data(), &QDialog::finished);
    // A box destroyed before an answer counts as No.
    if (!box)
        co_return false;
    const bool yes = box->standardButton(box->clickedButton()) == QMessageBox::Yes;
    box->deleteLater();
    co_return yes;
}

QCoro::Task<QByteArray> GuiPerson::askValue(QString prompt, bool masked)
{
    QPointer<AddValueDialog> dialog = new AddValueDialog(prompt, dialogParent());
    dialog->setMasked(masked);
    // A masked value is the mail password: it is entered, not added to anything.
    if (masked)
        dialog->setAcceptText(QObject::tr("&OK"));
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    // A dialog destroyed before an answer gives an empty value.
    if (!dialog)
        co_return QByteArray();
    const QByteArray value = dialog->value();
    dialog->deleteLater();
    co_return value;
}

QCoro::Task<std::optional<Person::Composed>> GuiPerson::compose(QByteArray recipient)
{
    if (m_composer)
        co_return co_await m_composer(std::move(recipient));
    co_return co_await SendForm::compose(dialogParent(), std::move(recipient));
}

QCoro::Task<bool> GuiPerson::trustCertificate(CertificateProblem problem)
{
    const bool trusted = co_await CertificateDialog::ask(dialogParent(), std::move(problem));
    co_return trusted;
}

QCoro::Task<> GuiPerson::signInAgain(QString caption, QString text)
{
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Warning, caption, text, QMessageBox::Close, dialogParent());
    box->setObjectName(QStringLiteral("QuorvexSignIn"));
    QPushButton* signIn = nullptr;
    // Without a sign-in callback the box has only Close; with one, the added button is the
    // default, so Enter starts the sign-in.
    if (m_signIn) {
        signIn = box->addButton(QObject::tr("Sign in..."), QMessageBox::AcceptRole);
        signIn->setObjectName(QStringLiteral("SignInButton"));
        box->setDefaultButton(signIn);
    }
    box->open();
    co_await qCoro(box.data(), &QDialog::finished);
    if (!box)
        co_return;
    const bool chosen = signIn && box->clickedButton() == signIn;
    box->deleteLater();
    // The message is gone before the sign-in opens its own window.
    if (chosen && m_signIn)
        m_signIn();
}

void GuiPerson::restore()
{
    if (m_restore) {
        m_restore();
    } else if (m_window) {
        m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
    }
}
