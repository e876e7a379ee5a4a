// "Sign in..." for an OAuth2 account: opens the person's browser at the provider's sign-in
// page, shows the same address to copy (for a browser the program could not start), waits for
// the browser to come back and says how it went; Cancel stops the wait. The Servers page's
// button and the window's "sign in again" message both use run().
#pragma once

#include "core/auth/OAuthSignIn.h"

#include <QCoroTask>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class Workspace;

class SignInDialog : public QDialog
{
    Q_OBJECT

public:
    // Opens the dialog over `parent`, runs one sign-in with the workspace's settings and token
    // store, and ends once the tokens are stored (true; the dialog closes by itself) or the
    // person has closed the dialog after a failure or cancelled (false).
    static QCoro::Task<bool> run(Workspace& workspace, QWidget* parent);

    // The one dialog of a sign-in under way below `parent`, if any (tests, a second click).
    static SignInDialog* current(QWidget* parent);

    QLineEdit* address() const { return m_address; }
    QLabel* state() const { return m_state; }
    // "Cancel" while waiting, "Close" after a failure.
    QPushButton* closeButton() const { return m_close; }
    bool isRunning() const { return m_signIn != nullptr; }

    void reject() override;

private:
    explicit SignInDialog(QWidget* parent);
    void attach(OAuthSignIn* signIn);
    void finish(const OAuthSignIn::Outcome& outcome);
    void showIntro(const QString& host);

    OAuthSignIn* m_signIn = nullptr;
    QLabel* m_intro;
    QLineEdit* m_address;
    QPushButton* m_copy;
    QLabel* m_state;
    QPushButton* m_close;
};
