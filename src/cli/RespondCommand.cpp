/*
 * Answers pending requests from the command line. It turns the ACTION word into a responder button
 * and the 1-based request numbers into 0-based rows. It then opens the workspace for changes,
 * prepares the mail login through a terminal person, and hands the rows to RequestResponder with a
 * form-letter answer for each. Each answered sender is printed on the output stream. The exit
 * status follows the outcome: 0 when everything was answered, 1 on any failure, 2 on wrong usage.
 */
#include "cli/RespondCommand.h"

#include "cli/CtlContext.h"
#include "cli/TerminalPerson.h"
#include "core/auth/MailLogin.h"
#include "core/config/ServerSettings.h"
#include "core/requests/PendingRequests.h"
#include "core/requests/RequestResponder.h"

#include <QTextStream>
#include <optional>

namespace {

// Exact, case-sensitive match against the four action words: "Accept-Address" or an empty string
// gives nullopt, which run treats as wrong usage.
std::optional<RequestResponder::Button> buttonNamed(const QString& action)
{
    using Button = RequestResponder::Button;
    if (action == QLatin1String("accept-address"))
        return Button::AcceptAddress;
    if (action == QLatin1String("refuse-address"))
        return Button::RefuseAddress;
    if (action == QLatin1String("accept-domain"))
        return Button::AcceptDomain;
    if (action == QLatin1String("refuse-domain"))
        return Button::RefuseDomain;
    return std::nullopt;
}

} // namespace

QString RespondCommand::summary() const
{
    return QStringLiteral("answer pending requests by form letter and add them to a list");
}

QString RespondCommand::help() const
{
    return QStringLiteral(
        "Answers the pending requests with the given numbers (as `quorvexctl requests` lists\n"
        "them) through the SMTP server, with the acceptance or refusal form letter, and adds\n"
        "each sender's address or domain to the matching list. ACTION is one of\n"
        "accept-address, refuse-address, accept-domain, refuse-domain.\n"
        "A request that could not be answered stays pending and is named on the error stream.\n"
        "The password is taken from the settings, QUORVEX_PASSWORD or the terminal.\n"
        "\n"
        "Exit status: 0 every request answered, 1 some not answered or nothing could be done,\n"
        "2 wrong usage.");
}

QCoro::Task<int> RespondCommand::run(CtlContext& context, QStringList arguments)
{
    QTextStream& err = context.err();
    const auto button = buttonNamed(arguments.value(0));
    // Both a known action and at least one number are required. With "respond accept-address"
    // alone, the usage text is shown without a "no action" line, because the action was
    // recognised.
    if (!button || arguments.size() < 2) {
        if (!arguments.isEmpty() && !button)
            err << "quorvexctl respond: no action " << arguments.first() << '\n';
        err << "usage: quorvexctl respond " << this->arguments() << '\n'
            << "ACTION is one of: accept-address, refuse-address, accept-domain, "
               "refuse-domain\n";
        co_return 2;
    }
    // The workspace is opened before the numbers are checked, because the count of pending
    // requests comes from it.
    if (auto opened = context.open(CtlContext::Access::Changes); !opened) {
        err << "quorvexctl respond: " << opened.errorText() << '\n';
        co_return 1;
    }
    Workspace& workspace = context.workspace();
    const int count = workspace.requests().PendingRequestCount();
    QList<int> rows;
    for (const QString& word : arguments.mid(1)) {
        bool ok = false;
        const int number = word.toInt(&ok);
        // Numbers are 1-based, as the listing shows them. With count 3, "3" becomes row 2, while
        // "0", "4" or "x" ends the call with 2 before anything is sent. Rows are not
        // de-duplicated.
        if (!ok || number < 1 || number > count) {
            err << "quorvexctl respond: no pending request number " << word << " (there are "
                << count << ")\n";
            co_return 2;
        }
        rows.append(number - 1);
    }

    TerminalPerson person;
    MailLogin login = MailLogin::of(workspace, person);
    // The login is prepared before responding, so a missing password or an expired sign-in stops
    // the command with nothing sent.
    const MailLogin::Attempt ready = co_await login.prepare();
    if (ready.trouble == MailLogin::Trouble::NoPassword) {
        err << "quorvexctl respond: no mail password was given; nothing was sent\n";
        co_return 1;
    }
    if (!ready.ok()) {
        // SignInNeeded goes through the person, who prints the text followed by the authorize
        // hint.
        if (ready.trouble == MailLogin::Trouble::SignInNeeded)
            co_await person.signInAgain(QStringLiteral("Quorvex"), ready.text);
        else
            err << "quorvexctl respond: " << ready.text << '\n';
        err << "quorvexctl respond: nothing was sent\n";
        co_return 1;
    }
    RequestResponder responder(RequestResponder::modelsOf(workspace), person);
    // The responder asks for an answer kind; here it is always the form letter, never a personal
    // answer.
    const auto formLetter = [] { return RequestResponder::Answer::FormLetter; };
    const auto outcome = co_await responder.respond(*button, rows, formLetter);
    for (const QByteArray& sender : outcome.answered)
        context.out() << "answered\t" << QString::fromUtf8(sender) << '\n';
    // Status 0 needs a started responder, no unanswered request and no write error. Otherwise the
    // status is 1, even when some senders were answered and printed above.
    co_return outcome.started&& outcome.unanswered.isEmpty() && outcome.writeErrors.isEmpty() ? 0
                                                                                              : 1;
}
