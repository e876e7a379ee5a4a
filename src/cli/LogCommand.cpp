/*
 * Implements the log command. It parses -n in either the separate "-n 20" or the joined "-n20"
 * form and opens the data root read-only. It then reads the log file's text, splits it into lines
 * and prints either the last N lines or all of them. Wrong arguments end with status 2 before
 * anything is opened; a failure to open or read the log ends with 1.
 */
#include "cli/LogCommand.h"

#include "cli/CtlContext.h"
#include "core/data/DataFile.h"
#include "core/data/DataRoot.h"
#include "core/data/LineSplit.h"

QString LogCommand::summary() const
{
    return QStringLiteral("print the event log (its newest N lines with -n N)");
}

QString LogCommand::help() const
{
    return QStringLiteral(
        "Prints the event log, oldest line first: what the mail check deleted and why.\n"
        "  -n N   only the newest N lines\n"
        "The log is read from log.dat, so while quorvex runs it shows the log as last saved.\n"
        "\n"
        "Exit status: 0 printed, 1 the data root or log.dat could not be read, 2 wrong usage.");
}

QCoro::Task<int> LogCommand::run(CtlContext& context, QStringList arguments)
{
    // -1 means no limit. A repeated -n leaves the last value in force.
    qsizetype newest = -1;
    while (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        QString value;
        if (option == QLatin1String("-n")) {
            if (arguments.isEmpty()) {
                context.err() << "quorvexctl log: -n needs a number of lines: log -n 20\n";
                co_return 2;
            }
            value = arguments.takeFirst();
        } else if (option.startsWith(QLatin1String("-n")) && option.size() > 2) {
            value = option.mid(2);
        } else {
            context.err() << "quorvexctl log: unexpected argument " << option << '\n';
            co_return 2;
        }
        bool ok = false;
        newest = value.toLongLong(&ok);
        // Zero is accepted and prints nothing; a negative or non-numeric value is a usage error.
        if (!ok || newest < 0) {
            context.err() << "quorvexctl log: -n needs a number of lines, not \"" << value
                          << "\"\n";
            co_return 2;
        }
    }
    if (auto opened = context.open(CtlContext::Access::ReadOnly); !opened) {
        context.err() << "quorvexctl log: " << opened.errorText() << '\n';
        co_return 1;
    }
    const auto text = DataFile::readText(context.workspace().dataRoot().file(DataRoot::File::Log));
    if (!text) {
        context.err() << "quorvexctl log: " << text.errorText() << '\n';
        co_return 1;
    }
    QList<QByteArray> lines = LineSplit::lines(*text);
    if (newest >= 0 && newest < lines.size())
        lines = lines.mid(lines.size() - newest);
    for (const QByteArray& line : lines)
        context.out() << QString::fromUtf8(line) << '\n';
    co_return 0;
}
