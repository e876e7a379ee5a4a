/*
 * Implements quorvexctl check. It parses --full, opens the workspace for changes, builds one
 * MailCheck from RunSetup's parts with a terminal Person, and awaits a single ProcessMail run.
 * Each handled message prints one tab-separated line as it is decided. Afterwards a summary
 * follows, except when the run was cancelled, was already running or needs a new sign-in. The
 * report's outcome is then mapped to the exit statuses listed in help(). The records saver is
 * wrapped so that a password that was not stored before the run is kept out of the saved settings.
 */
#include "cli/CheckCommand.h"

#include "cli/CtlContext.h"
#include "cli/StopSignal.h"
#include "cli/TerminalPerson.h"
#include "core/config/SettingKey.h"
#include "core/session/MailCheck.h"
#include "core/session/MailScheduler.h"
#include "core/session/RunSetup.h"

#include <QCoreApplication>
#include <QLocale>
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
               "A message an earlier check kept is not fetched again while nothing its decision\n"
               "read has changed (the lists, pending requests, codes, passwords, technique):\n"
               "the summary counts it as known. This needs a server that gives unique ids\n"
               "(UIDL); without one every message is fetched.\n"
               "  --full   fetch and decide every message again\n"
               "\n"
               "The password is the stored one (in the desktop keyring, or in the settings file\n"
               "where the session has no keyring); when none is stored it is taken from the\n"
               "environment variable QUORVEX_PASSWORD or asked on the terminal without echo, and\n"
               "never stored (quorvexctl config set %1 stores one).\n"
               "An account that signs in with OAuth2 uses the access token of its last sign-in\n"
               "(quorvexctl authorize), renewed when it is about to expire.\n"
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
               "  5  no password was given\n"
               "  6  the mail provider no longer accepts the OAuth2 sign-in (no tokens, or their\n"
               "     renewal was refused): sign in again with quorvexctl authorize; nothing was\n"
               "     fetched or deleted")
        .arg(SettingKey::of(SettingKey::MailPassword).path());
}

QCoro::Task<int> CheckCommand::run(CtlContext& context, QStringList arguments)
{
    QTextStream& out = context.out();
    QTextStream& err = context.err();
    // removeAll strips every "--full", so repeating it is accepted; any other leftover argument is
    // a usage error, reported by the first one.
    const bool full = arguments.removeAll(QStringLiteral("--full")) > 0;
    if (!arguments.isEmpty()) {
        err << "quorvexctl check: unexpected argument " << arguments.first() << '\n';
        co_return Usage;
    }
    // Access::Changes is requested because the check writes records; a refusal exits with Failed
    // (1).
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
    // Blanks an unstored password only for the duration of SaveAll, then puts it back whether or
    // not the save worked, so the rest of the run keeps using it.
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

    // Ctrl-C or a TERM stop the check in order.
    StopSignal stop;
    QObject::connect(&stop, &StopSignal::stopRequested, &check, &MailCheck::Cancel);
    const MailCheck::Report report = co_await check.ProcessMail(
        full ? MailCheck::Scope::Everything : MailCheck::Scope::NewAndChanged);
    using O = MailCheck::Outcome;
    // The three outcomes skipped here have no counts worth printing; their explanation comes from
    // the switch below or was already given.
    if (report.outcome != O::Cancelled && report.outcome != O::AlreadyRunning &&
        report.outcome != O::SignInNeeded) {
        out << report.handled << " of " << report.messages << " messages decided, "
            << report.deleted << (report.deletionsFinal ? " deleted, " : " marked (not deleted), ")
            << report.replies << " replies sent\n";
        if (report.forged > 0)
            out << QCoreApplication::translate("CheckCommand",
                                               "%1 with a forged sender held in the quarantine, "
                                               "unanswered\n")
                       .arg(report.forged);
        if (report.expired > 0)
            out << QCoreApplication::translate("CheckCommand",
                                               "%1 pending request(s) expired and removed\n")
                       .arg(report.expired);
        // Shown only when the report proposes an authentication server; the line gives the exact
        // config command that trusts it.
        if (!report.proposedAuthServer.isEmpty())
            out << QCoreApplication::translate(
                       "CheckCommand",
                       "Every message was checked by %1. If that is your provider's server, "
                       "let its verdicts keep forged senders out:\n  quorvexctl config set "
                       "\"%2\" %1\n")
                       .arg(QString::fromUtf8(report.proposedAuthServer),
                            SettingKey::of(SettingKey::TrustedAuthServer).path());
        // Known messages were not decided again: they are not in the first line's counts.
        out << MailCheck::countsText(report) << ", "
            << QLocale().formattedDataSize(report.bytesRetrieved, 1, QLocale::DataSizeSIFormat)
            << QCoreApplication::translate("CheckCommand", " retrieved");
        // The note about missing unique ids is added only for a completed run.
        if (!report.uniqueIds && report.outcome == O::Completed)
            out << QCoreApplication::translate(
                "CheckCommand", " (the server gives no unique ids, so every message was fetched)");
        out << '\n';
    }
    switch (report.outcome) {
    case O::Completed:
        co_return Checked;
    // The Cancelled outcome is reported as no password given and exits with NoPassword.
    case O::Cancelled:
        err << "quorvexctl check: no password: store one, set " << TerminalPerson::PasswordVariable
            << ", or run on a terminal\n";
        co_return NoPassword;
    case O::SignInNeeded:
        // The person was told why, with the command that signs in again.
        co_return SignInNeeded;
    case O::AlreadyRunning:
        err << "quorvexctl check: a check is already running\n";
        co_return Failed;
    // Connection and login failures share one exit status and print nothing here.
    case O::PopUnreachable:
    case O::LoginRefused:
    case O::SmtpUnreachable:
        co_return NoConnection;
    // A failed record write exits with Failed and prints nothing here.
    case O::RecordFailed:
        co_return Failed;
    case O::Stopped:
        // The run tells nobody when it is stopped on purpose; the terminal still says so.
        err << "quorvexctl check: " << report.reason << '\n';
        co_return Interrupted;
    // These interruptions print nothing here, unlike Stopped above.
    case O::RetrievalFailed:
    case O::QuitFailed:
        co_return Interrupted;
    }
    // Reached only by an outcome the switch does not list.
    co_return Failed;
}
