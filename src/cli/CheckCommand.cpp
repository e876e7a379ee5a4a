#include "cli/CheckCommand.h"

#include "cli/CtlContext.h"
#include "cli/TerminalPerson.h"
#include "core/config/SettingKey.h"
#include "core/session/MailCheck.h"
#include "core/session/MailScheduler.h"
#include "core/session/RunSetup.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Ctrl-C or a TERM stop the check in order, through a pipe the event loop watches: a signal
// handler may do little more than write a byte. A second signal ends the program at once.
int stopPipe[2] = {-1, -1};

void stopSignal(int signal)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(stopPipe[1], &byte, 1);
    std::signal(signal, SIG_DFL);
}

} // namespace

QString CheckCommand::summary() const
{
    return QStringLiteral("check the mailbox once: fetch, decide, answer, delete");
}

QString CheckCommand::help() const
{
    return QStringLiteral(
               "Runs one mail check on the data root, exactly as the window's \"Check for\n"
               "messages now\" does: logs in to the POP3 server, decides every waiting message,\n"
               "sends the replies through the SMTP server, writes every record, and logs out,\n"
               "which makes the deletions final. Prints one line per message (number, sender\n"
               "text, decision) and a summary.\n"
               "\n"
               "The password is the stored one (in the desktop keyring, or in the settings file\n"
               "where the session has no keyring); when none is stored it is taken from the\n"
               "environment variable QUORVEX_PASSWORD or asked on the terminal without echo, and\n"
               "never stored (quorvexctl config set %1 stores one).\n"
               "Refused while quorvex runs on the same data root.\n"
               "\n"
               "Exit status:\n"
               "  0  the check ran to the end\n"
               "  1  the data root, the settings or a data file could not be used, or a record\n"
               "     could not be written (nothing was deleted)\n"
               "  2  wrong usage\n"
               "  3  a server could not be reached, or the login was refused\n"
               "  4  the check stopped early (a message could not be fetched, was too large or "
               "too\n"
               "     slow, the server did not confirm the logout, or Ctrl-C or a TERM signal "
               "stopped\n"
               "     it); nothing was deleted that was not recorded\n"
               "  5  no password was given")
        .arg(SettingKey::of(SettingKey::MailPassword).path());
}

QCoro::Task<int> CheckCommand::run(CtlContext& context, QStringList arguments)
{
    QTextStream& out = context.out();
    QTextStream& err = context.err();
    if (!arguments.isEmpty()) {
        err << "quorvexctl check: unexpected argument " << arguments.first() << '\n';
        co_return Usage;
    }
    if (auto opened = context.open(CtlContext::Access::Changes); !opened) {
        err << "quorvexctl check: " << opened.errorText() << '\n';
        co_return Failed;
    }
    Workspace& ws = context.workspace();
    TerminalPerson person;

    // A password typed or taken from the environment is used, not stored: only the one the
    // person saved in the window (with "Save Password") stays in the settings.
    const bool storedPassword = !ws.servers().password().isEmpty();
    MailCheck::Parts parts = RunSetup::parts(ws);
    parts.saveRecords = [&ws, storedPassword] {
        ServerSettings& servers = ws.servers();
        const QString password = servers.password();
        if (!storedPassword)
            servers.setPassword(QString());
        auto saved = ws.SaveAll();
        servers.setPassword(password);
        return saved;
    };
    MailCheck check(std::move(parts), ws.scheduler(), person);
    QObject::connect(&check, &MailCheck::messageHandled, &check,
                     [&out](const MessageHandler::Decision& d) {
                         out << d.messageNumber << '\t' << QString::fromUtf8(d.sender) << '\t'
                             << QString::fromUtf8(MailCheck::describe(d)) << '\n';
                         out.flush();
                     });

    std::unique_ptr<QSocketNotifier> stopNotifier;
    struct sigaction oldInt = {};
    struct sigaction oldTerm = {};
    const bool stoppable = ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) == 0;
    if (stoppable) {
        stopNotifier = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
        QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, &check, [&check] {
            char byte = 0;
            while (::read(stopPipe[0], &byte, 1) > 0) {
            }
            check.Cancel();
        });
        struct sigaction action = {};
        action.sa_handler = stopSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &oldInt);
        ::sigaction(SIGTERM, &action, &oldTerm);
    }
    const MailCheck::Report report = co_await check.ProcessMail();
    if (stoppable) {
        ::sigaction(SIGINT, &oldInt, nullptr);
        ::sigaction(SIGTERM, &oldTerm, nullptr);
        stopNotifier.reset();
        ::close(stopPipe[0]);
        ::close(stopPipe[1]);
        stopPipe[0] = stopPipe[1] = -1;
    }
    using O = MailCheck::Outcome;
    if (report.outcome != O::Cancelled && report.outcome != O::AlreadyRunning) {
        out << report.handled << " of " << report.messages << " messages decided, "
            << report.deleted << (report.deletionsFinal ? " deleted, " : " marked (not deleted), ")
            << report.replies << " replies sent\n";
    }
    switch (report.outcome) {
    case O::Completed:
        co_return Checked;
    case O::Cancelled:
        err << "quorvexctl check: no password: store one, set " << TerminalPerson::PasswordVariable
            << ", or run on a terminal\n";
        co_return NoPassword;
    case O::AlreadyRunning:
        err << "quorvexctl check: a check is already running\n";
        co_return Failed;
    case O::PopUnreachable:
    case O::LoginRefused:
    case O::SmtpUnreachable:
        co_return NoConnection;
    case O::RecordFailed:
        co_return Failed;
    case O::Stopped:
        // The run tells nobody when it is stopped on purpose; the terminal still says so.
        err << "quorvexctl check: " << report.reason << '\n';
        co_return Interrupted;
    case O::RetrievalFailed:
    case O::QuitFailed:
        co_return Interrupted;
    }
    co_return Failed;
}
