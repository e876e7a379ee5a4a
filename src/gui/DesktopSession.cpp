#include "gui/DesktopSession.h"

#include "core/session/Detached.h"
#include "core/session/MailCheck.h"
#include "core/session/RunSetup.h"
#include "core/session/Workspace.h"
#include "gui/GuiPerson.h"
#include "gui/MainWindow.h"

#include <QTabWidget>

namespace {

std::unique_ptr<SettingsStore> storeOrUsers(std::unique_ptr<SettingsStore> store)
{
    return store ? std::move(store) : std::make_unique<SettingsStore>();
}

} // namespace

DesktopSession::DesktopSession(std::unique_ptr<SettingsStore> store, Person* person)
    : m_ownPerson(person ? nullptr : std::make_unique<GuiPerson>()),
      m_person(person ? *person : *m_ownPerson),
      m_workspace(std::make_unique<Workspace>(storeOrUsers(std::move(store)))),
      m_window(std::make_unique<MainWindow>(*m_workspace, m_person))
{
    if (m_ownPerson) {
        // Dialogs belong to the window while it shows, and "restore" is its console command.
        MainWindow* window = m_window.get();
        m_ownPerson->setWindow(window);
        m_ownPerson->setRestore([window] { window->Restore1Click(); });
        m_ownPerson->setSignIn([window] { window->signIn(); });
    }
    connect(m_window.get(), &MainWindow::closed, this, [this] { emit ended(0); });
}

DesktopSession::~DesktopSession()
{
    // The run reports to the window's scheduler and person: it goes before them.
    m_check.reset();
    m_window.reset();
}

QCoro::Task<bool> DesktopSession::start()
{
    const bool started = co_await m_window->start();
    if (!started)
        co_return false;
    // The run is built on the data root and the models the start-up has just loaded: built
    // before, it would hold an empty data root and fail at its first message.
    m_check = std::make_unique<MailCheck>(RunSetup::parts(*m_workspace), m_workspace->scheduler(),
                                          m_person);
    connect(m_window.get(), &MainWindow::processMailRequested, m_check.get(),
            &MailCheck::CheckMessagesClick);
    connect(m_window.get(), &MainWindow::fullCheckRequested, m_check.get(),
            &MailCheck::CheckAllMessagesClick);
    openStartPage();
    co_return true;
}

void DesktopSession::launch()
{
    runDetached(startOrEnd());
}

QCoro::Task<> DesktopSession::startOrEnd()
{
    const bool started = co_await start();
    if (!started)
        emit ended(1);
}

void DesktopSession::openStartPage()
{
    const QString page = qEnvironmentVariable("QUORVEX_START_PAGE");
    if (page.isEmpty())
        return;
    if (auto* widget = m_window->MainTabs()->findChild<QWidget*>(page))
        m_window->MainTabs()->setCurrentWidget(widget);
    m_window->Restore1Click();
}
