/*
 * Implements the requests command. It refuses any argument and opens the data root read-only. It
 * then prints each pending request as one tab-separated line: its 1-based number, sender, subject
 * and date, in the order PendingRequests holds them. An empty list prints nothing and still ends
 * with 0.
 */
#include "cli/RequestsCommand.h"

#include "cli/CtlContext.h"
#include "core/requests/PendingRequests.h"

QString RequestsCommand::summary() const
{
    return QStringLiteral("list the pending acceptance requests");
}

QString RequestsCommand::help() const
{
    return QStringLiteral(
        "Lists the pending acceptance requests, oldest first, one per line:\n"
        "the number, the sender text, the subject and the date, separated by tabs.\n"
        "Nothing is changed, so this also works while quorvex runs (it then shows the\n"
        "requests as last saved).\n"
        "\n"
        "Exit status: 0 listed (also when there are none), 1 the data root or its files\n"
        "could not be read, 2 wrong usage.");
}

QCoro::Task<int> RequestsCommand::run(CtlContext& context, QStringList arguments)
{
    // The command takes no arguments; only the first extra one is named in the message.
    if (!arguments.isEmpty()) {
        context.err() << "quorvexctl requests: unexpected argument " << arguments.first() << '\n';
        co_return 2;
    }
    if (auto opened = context.open(CtlContext::Access::ReadOnly); !opened) {
        context.err() << "quorvexctl requests: " << opened.errorText() << '\n';
        co_return 1;
    }
    // Loaded with the workspace's other data files.
    const PendingRequests& requests = context.workspace().requests();
    QTextStream& out = context.out();
    // The printed number is i + 1, so the first request is shown as 1.
    for (int i = 0; i < requests.PendingRequestCount(); ++i) {
        const PendingRequest& r = requests.at(i);
        out << (i + 1) << '\t' << QString::fromUtf8(r.sender) << '\t'
            << QString::fromUtf8(r.subject) << '\t' << QString::fromUtf8(r.date) << '\n';
    }
    co_return 0;
}
