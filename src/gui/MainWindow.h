// The main window (the "console"): the eight pages, the notification-area icon and the
// program's lifetime: the start-up, minimising to the notification area with a save, and
// closing with a save, an offer to stop a running mail check, or a refusal while requests are
// being answered.
#pragma once

#include "core/config/Result.h"

#include <QCoroTask>
#include <QWidget>

class NotificationTray;
class Person;
class QSessionManager;
class QTabWidget;
class QuarantinePage;
class RequestResponder;
class ServersPage;
class Workspace;

class MainWindow : public QWidget
{
    Q_OBJECT

public:
    MainWindow(Workspace& workspace, Person& person, QWidget* parent = nullptr);
    ~MainWindow() override;

    static QString welcomeText();
    static QString busyText();
    // The question when the window is closed during a mail check.
    static QString stopCheckText();

    // The start-up: checks the settings, the data root and the data files, takes the instance
    // lock, loads everything, shows the icon, then greets on the very first start or hides in
    // the notification area. False when the program must end.
    QCoro::Task<bool> start();
    bool StartupFailed() const { return m_startupFailed; }

    Workspace& workspace() { return m_workspace; }
    NotificationTray& TrayIcon1() { return *m_tray; }
    QTabWidget* MainTabs() const { return m_tabs; }
    ServersPage* serversPage() const { return m_serversPage; }

    // Runs the savers, then brings the password to the desktop keyring aside; never after a
    // failed start.
    Result<void> SaveAll();
    // The window was minimised: hide it (where a notification area can bring it back) and save.
    void AppMinimize();
    QCoro::Task<> ExitQuorvex1Click();
    void Restore1Click();
    void QuorvexHelp1Click();
    void ReadMail1Click();
    void SuspendQuorvex1Click();
    QCoro::Task<> TrayIcon1LeftBtnDblClick();
    // "Sign in..." of the message that the mail provider no longer accepts the sign-in: the
    // window comes back on the Servers page and runs its sign-in; once signed in, the mail
    // is checked again.
    void signIn();
    // Log-off or shut-down: save, or refuse while mail is being processed.
    void commitData(QSessionManager& manager);

signals:
    // The window has closed for good: the program ends.
    void closed();
    // A mail check run is asked for: by "Check for messages now", the menu item
    // "Process Mail Now" or a tick of the check timer (which already honours suspension).
    void processMailRequested();
    // A full check is asked for ("Check every message again"): every message fetched and
    // decided again, also those an earlier check remembers.
    void fullCheckRequested();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addPage(QWidget* page, const QString& caption);
    void bindTray();
    // Fixed size: the documented client area, or larger where the fonts or the rows a page
    // shows now need it.
    void fitSize();
    void updateHint();
    // A mail reader command that could not start, with where to change it.
    static QString mailReaderTrouble(const QString& reason);
    // The mail reader command is still the placeholder of a first start.
    static QString mailReaderUnset();
    // The error report: the message and a full stop, caption "Quorvex", error icon.
    void report(const QString& message);
    QCoro::Task<> failStart(QString caption, QString text, bool errorIcon);
    QCoro::Task<> refuseClose();
    // Closing during a mail check: offers to stop it, and closes once it has ended.
    QCoro::Task<> offerToStopCheck();
    QCoro::Task<> closeAfterFailedSave(QString message);
    // Brings the password to the keyring after a save; true when it is there. Tells the person
    // when the keyring fails.
    QCoro::Task<bool> savePassword();
    QCoro::Task<> closeAfterPasswordSaved();
    QCoro::Task<> signInAgain();

    Workspace& m_workspace;
    Person& m_person;
    QTabWidget* m_tabs;
    ServersPage* m_serversPage = nullptr;
    RequestResponder* m_responder = nullptr;
    QuarantinePage* m_quarantinePage = nullptr;
    NotificationTray* m_tray;
    bool m_startupFailed = false;
    bool m_started = false;
    bool m_starting = false;
    bool m_closeAllowed = false;
    bool m_closeAfterCheck = false;
    bool m_askingToStop = false;
};
