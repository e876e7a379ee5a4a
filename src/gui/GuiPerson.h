// The Person of the desktop program: message boxes and the entry dialog, each opened with
// open() and awaited, so the event loop keeps running the mail check and the timers meanwhile.
#pragma once

#include "core/session/Person.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class GuiPerson : public Person
{
public:
    explicit GuiPerson(QWidget* window = nullptr) : m_window(window) {}

    // The main window: dialogs belong to it while it is shown, and restore() brings it back.
    void setWindow(QWidget* window) { m_window = window; }
    // What restore() does; the main window sets it to its console command.
    void setRestore(std::function<void()> restore) { m_restore = std::move(restore); }
    // Another personal response composer than the SendForm window (tests, demonstrations).
    using Composer = std::function<QCoro::Task<std::optional<Composed>>(QByteArray)>;
    void setComposer(Composer composer) { m_composer = std::move(composer); }
    // What the "Sign in..." button of signInAgain() starts; without it the message has none.
    void setSignIn(std::function<void()> signIn) { m_signIn = std::move(signIn); }

    QCoro::Task<> tell(QString caption, QString text, Icon icon = Icon::Information) override;
    QCoro::Task<bool> ask(QString caption, QString text) override;
    QCoro::Task<QByteArray> askValue(QString prompt, bool masked = false) override;
    QCoro::Task<std::optional<Composed>> compose(QByteArray recipient) override;
    QCoro::Task<bool> trustCertificate(CertificateProblem problem) override;
    // The message with a "Sign in..." button beside "Close".
    QCoro::Task<> signInAgain(QString caption, QString text) override;
    void restore() override;

private:
    // A hidden window would hide its dialogs too: they then stand on their own.
    QWidget* dialogParent() const;

    QPointer<QWidget> m_window;
    std::function<void()> m_restore;
    Composer m_composer;
    std::function<void()> m_signIn;
};
