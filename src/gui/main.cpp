// quorvex: the desktop program.
#include "core/filter/CodeGenerator.h"
#include "core/session/CoreDumps.h"
#include "gui/DesktopSession.h"
#include "gui/MainWindow.h"
#include "gui/Translation.h"

#include "Version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTimer>

int main(int argc, char** argv)
{
    disableCoreDumps(); // the memory holds the mail password
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEX_VERSION));
    // Ties the windows to the installed menu entry (its name and icon in task switchers).
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvex"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorvex.svg")));
    Translation::install(&app);

    QCommandLineParser options;
    options.setApplicationDescription(QCoreApplication::translate(
        "main", "A mail filter that guards one POP3 mailbox by challenge and response.\n"
                "It lives in the notification area; quorvexctl is the same filter\n"
                "without a window."));
    options.addHelpOption();
    options.addVersionOption();
    options.process(app);
    // The window hides in the notification area; closing a message box meanwhile must not end
    // the program. The window's own close does.
    QApplication::setQuitOnLastWindowClosed(false);
    // Codes must not be predictable from the start time.
    CodeGenerator::instance().seedSecurely();

    DesktopSession session;
    QObject::connect(
        &session, &DesktopSession::ended, &app, [](int status) { QCoreApplication::exit(status); },
        Qt::QueuedConnection);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &session.window(),
                     &MainWindow::commitData);
    // The start-up runs once the event loop turns, so that its dialogs and its request to end
    // the program are served by it.
    QTimer::singleShot(0, &session, &DesktopSession::launch);
    return app.exec();
}
