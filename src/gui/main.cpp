// quorvex: the desktop program.
#include "gui/GuiPerson.h"
#include "gui/MainWindow.h"
#include "core/session/RunSetup.h"
#include "core/session/Workspace.h"
#include "core/filter/CodeGenerator.h"
#include "core/session/MailCheck.h"
#include "core/session/CoreDumps.h"

#include "Version.h"

#include <QApplication>
#include <QIcon>
#include <QTabWidget>
#include <QTimer>

namespace {

// Shows the console on a named page right after the start (used for screenshots and
// demonstrations): QUORVEX_START_PAGE=TechniqueTab, for instance.
void openStartPage(MainWindow& window)
{
    const QString page = qEnvironmentVariable("QUORVEX_START_PAGE");
    if (page.isEmpty())
        return;
    if (auto* widget = window.MainTabs()->findChild<QWidget*>(page))
        window.MainTabs()->setCurrentWidget(widget);
    window.Restore1Click();
}

QCoro::Task<> startUp(MainWindow& window)
{
    if (!co_await window.start()) {
        QCoreApplication::exit(1);
        co_return;
    }
    openStartPage(window);
}

} // namespace

int main(int argc, char** argv)
{
    disableCoreDumps(); // the memory holds the mail password
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEX_VERSION));
    // Ties the windows to the installed menu entry (its name and icon in task switchers).
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvex"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorvex.svg")));
    // The window hides in the notification area; closing a message box meanwhile must not end
    // the program. The window's own close does.
    QApplication::setQuitOnLastWindowClosed(false);
    // Codes must not be predictable from the start time.
    CodeGenerator::instance().seedSecurely();

    Workspace workspace;
    GuiPerson person;
    MainWindow window(workspace, person);
    person.setWindow(&window);
    person.setRestore([&window] { window.Restore1Click(); });
    // The mail check run: the button, the tray's "Process Mail Now" and the timer start it.
    MailCheck check(RunSetup::parts(workspace), workspace.scheduler(), person);
    QObject::connect(&window, &MainWindow::processMailRequested, &check,
                     &MailCheck::CheckMessagesClick);
    QObject::connect(&window, &MainWindow::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, &MainWindow::commitData);
    // The start-up runs once the event loop turns, so that its dialogs and its request to end
    // the program are served by it.
    QTimer::singleShot(0, &window, [&window] { startUp(window); });
    return app.exec();
}
