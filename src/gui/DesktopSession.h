// The desktop program put together in one place: the workspace, the person who answers its
// questions, the main window with its notification-area icon, the scheduler and the mail check
// run that "Check for messages now", the tray's "Process Mail Now" and the timer start.
// quorvex's main() only creates one and launches it; the window tests build the same object, so
// nothing can pass on an assembly the shipped program does not use.
#pragma once

#include "core/config/SettingsStore.h"

#include <QCoroTask>
#include <QObject>
#include <memory>

class GuiPerson;
class MailCheck;
class MainWindow;
class Person;
class Workspace;

class DesktopSession : public QObject
{
    Q_OBJECT

public:
    // `store` null: the user's settings store. `person` null: questions go to message boxes on
    // the desktop (GuiPerson); tests may answer them instead.
    explicit DesktopSession(std::unique_ptr<SettingsStore> store = nullptr,
                            Person* person = nullptr);
    ~DesktopSession() override;

    // The start-up: the window's checks, loaders and greeting, then the mail check run is
    // built on what was loaded and bound to the window's three starts. False when the program
    // must end; the person has been told why.
    QCoro::Task<bool> start();
    // start(), begun from the event loop by main(); ended() follows a failed start.
    void launch();

    Workspace& workspace() { return *m_workspace; }
    MainWindow& window() { return *m_window; }
    Person& person() { return m_person; }
    // The run; null until a start has succeeded.
    MailCheck* mailCheck() const { return m_check.get(); }

signals:
    // The program should end with this exit status: 1 after a failed start, 0 once the window
    // has closed for good.
    void ended(int status);

private:
    QCoro::Task<> startOrEnd();
    // Shows the window on a named page right after the start (QUORVEX_START_PAGE=ServersTab,
    // used by the demonstration and for screenshots).
    void openStartPage();

    std::unique_ptr<GuiPerson> m_ownPerson;
    Person& m_person;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<MailCheck> m_check;
};
