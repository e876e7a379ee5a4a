// quorvexctl: the program's core without a window, for scripts, servers and cron.
#include "cli/AuthorizeCommand.h"
#include "cli/CheckCommand.h"
#include "cli/ConfigCommand.h"
#include "cli/CtlCommand.h"
#include "cli/CtlContext.h"
#include "cli/DetectCommand.h"
#include "cli/ImportCommand.h"
#include "cli/LogCommand.h"
#include "cli/ProbeCommand.h"
#include "cli/QuarantineCommand.h"
#include "cli/RequestsCommand.h"
#include "cli/RespondCommand.h"
#include "cli/SetupCommand.h"
#include "cli/StatsCommand.h"
#include "core/filter/CodeGenerator.h"
#include "core/session/CoreDumps.h"

#include "Version.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Every command, in the order `--help` lists them. A new command is one line here.
std::vector<std::unique_ptr<CtlCommand>> allCommands()
{
    // The order of these pushes is the order of the listing in usage.
    std::vector<std::unique_ptr<CtlCommand>> commands;
    commands.push_back(std::make_unique<SetupCommand>());
    commands.push_back(std::make_unique<QuarantineCommand>());
    commands.push_back(std::make_unique<DetectCommand>());
    commands.push_back(std::make_unique<ProbeCommand>());
    commands.push_back(std::make_unique<AuthorizeCommand>());
    commands.push_back(std::make_unique<CheckCommand>());
    commands.push_back(std::make_unique<RequestsCommand>());
    commands.push_back(std::make_unique<RespondCommand>());
    commands.push_back(std::make_unique<LogCommand>());
    commands.push_back(std::make_unique<StatsCommand>());
    commands.push_back(std::make_unique<ConfigCommand>());
    commands.push_back(std::make_unique<ImportCommand>());
    return commands;
}

void usage(QTextStream& out, const std::vector<std::unique_ptr<CtlCommand>>& commands)
{
    out << "usage: quorvexctl [--data-root DIR] COMMAND [ARGUMENTS]\n"
           "\n"
           "Quorvex without a window: the same data, settings and rules as the desktop\n"
           "program. Commands that change anything are refused while quorvex runs on the\n"
           "same data root.\n"
           "\n"
           "Options:\n"
           "  --data-root DIR   work on DIR instead of the data root stored in the settings\n"
           "  -h, --help        show this help (quorvexctl help COMMAND: one command)\n"
           "  --version         show the version\n"
           "\n"
           "Commands:\n";
    // Each call is trimmed so a command without arguments has no trailing blank, then padded to 22
    // columns. A longer call pushes its summary further right.
    for (const auto& command : commands) {
        const QString call = command->name() + u' ' + command->arguments();
        out << "  " << call.trimmed().leftJustified(22) << ' ' << command->summary() << '\n';
    }
}

// Linear search by exact name; nullptr when no command matches.
CtlCommand* find(const std::vector<std::unique_ptr<CtlCommand>>& commands, const QString& name)
{
    for (const auto& command : commands) {
        if (command->name() == name)
            return command.get();
    }
    return nullptr;
}

QCoro::Task<> runCommand(CtlCommand* command, CtlContext* context, QStringList arguments)
{
    // The command's status becomes the return value of app.exec. Both streams are flushed first,
    // because QTextStream buffers until flushed.
    const int status = co_await command->run(*context, std::move(arguments));
    context->out().flush();
    context->err().flush();
    QCoreApplication::exit(status);
}

// One command's usage line and help text, for "help COMMAND" and "COMMAND --help".
void commandHelp(QTextStream& out, const CtlCommand& command)
{
    out << "usage: quorvexctl " << (command.name() + u' ' + command.arguments()).trimmed() << "\n\n"
        << command.help() << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    disableCoreDumps(); // the memory holds the mail password
    // A terminal program needs no GLib main loop; Qt's own is lighter, and a mail check waits
    // on its sockets thousands of times.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvexctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEX_VERSION));
    // Seeded before any command runs.
    CodeGenerator::instance().seedSecurely();

    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto commands = allCommands();

    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString dataRoot;
    // Only options before the command name are global. Parsing stops at the first word without a
    // dash, and later options go to the command.
    while (!arguments.isEmpty() && arguments.first().startsWith(u'-')) {
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("-h") || option == QLatin1String("--help")) {
            usage(out, commands);
            return 0;
        }
        if (option == QLatin1String("--version")) {
            out << "quorvexctl " << QUORVEX_VERSION << '\n';
            return 0;
        }
        // "--data-root=" with nothing after it, and "--data-root" followed by nothing or an empty
        // word, are usage errors with status 2.
        if (option == QLatin1String("--data-root") || option == QLatin1String("--data-root=")) {
            if (option == QLatin1String("--data-root=") || arguments.isEmpty() ||
                arguments.first().isEmpty()) {
                err << "quorvexctl: --data-root needs a folder: --data-root DIR\n";
                return 2;
            }
            dataRoot = arguments.takeFirst();
        } else if (option.startsWith(QLatin1String("--data-root="))) {
            // mid(12) skips "--data-root=", so "--data-root=/srv/q" gives "/srv/q".
            dataRoot = option.mid(12);
        } else {
            err << "quorvexctl: unknown option " << option << "\n\n";
            usage(err, commands);
            return 2;
        }
    }
    // Options alone, with no command, print the usage on the error stream with status 2.
    if (arguments.isEmpty()) {
        usage(err, commands);
        return 2;
    }
    const QString name = arguments.takeFirst();
    // "help" is not in the command list, so it is handled before the lookup.
    if (name == QLatin1String("help")) {
        if (arguments.isEmpty()) {
            usage(out, commands);
            return 0;
        }
        CtlCommand* command = find(commands, arguments.first());
        if (!command) {
            err << "quorvexctl: no command " << arguments.first() << '\n';
            return 2;
        }
        commandHelp(out, *command);
        return 0;
    }
    CtlCommand* command = find(commands, name);
    if (!command) {
        err << "quorvexctl: no command " << name << "\n\n";
        usage(err, commands);
        return 2;
    }
    // -h or --help anywhere among the command's arguments shows its help instead of running it,
    // even where it would be a value.
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        commandHelp(out, *command);
        return 0;
    }

    // The context lives on main's stack until exec returns. That covers the whole command, since
    // the lambda holds only its address.
    CtlContext context(out, err, dataRoot);
    // The command starts once the event loop turns, so that its request to end is served.
    QTimer::singleShot(
        0, &app, [command, &context, arguments] { runCommand(command, &context, arguments); });
    return app.exec();
}
