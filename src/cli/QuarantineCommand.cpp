/*
 * Implements the quarantine subcommands. run() takes the action from the first argument and opens
 * the data root read-only for list and show, or for changes for deliver, delete and purge. It then
 * hands the remaining arguments to one helper. The helpers that name messages resolve every ID
 * through resolveAll first, so one bad ID stops the action before anything is read, sent or
 * removed.
 */
#include "cli/QuarantineCommand.h"

#include "cli/CtlContext.h"
#include "cli/TerminalPerson.h"
#include "core/lists/SenderList.h"
#include "core/quarantine/Quarantine.h"
#include "core/quarantine/QuarantineDelivery.h"
#include "core/quarantine/QuarantineModel.h"
#include "core/session/Workspace.h"
#include "core/transfer/MimeText.h"

#include <QFile>
#include <QLocale>

namespace {

// Exit statuses shared by all actions: done, something could not be done, and wrong arguments.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

QString oneLine(const QByteArray& headerValue)
{
    // Decodes encoded header words and folds every run of whitespace, line breaks included, into
    // one space, so a field stays inside its tab-separated column.
    return MimeText::decodeHeader(headerValue).simplified();
}

// Full ids, or unique beginnings of them; every argument must name exactly one held message.
std::optional<QList<QByteArray>> resolveAll(const Quarantine& quarantine, const QStringList& args,
                                            QTextStream& err)
{
    // ids keeps the arguments' order and drops duplicates, so two prefixes of the same message
    // name it only once.
    QList<QByteArray> ids;
    bool ok = true;
    for (const QString& arg : args) {
        const QList<QByteArray> found = quarantine.resolve(arg.toUtf8());
        if (found.size() == 1) {
            if (!ids.contains(found.first()))
                ids.append(found.first());
            continue;
        }
        // Parsing continues after a bad argument so that every unknown or ambiguous ID is reported
        // in one run. For example, "ab" matching three held messages is reported as possibly any
        // of 3. The whole list is then refused.
        ok = false;
        err << (found.isEmpty() ? QStringLiteral("quorvexctl: no held message has the id \"%1\"\n")
                                : QStringLiteral("quorvexctl: \"%1\" could be any of %2 held "
                                                 "messages; give more of the id\n")
                                      .arg(QString::number(found.size())))
                   .arg(arg);
    }
    if (!ok)
        return std::nullopt;
    return ids;
}

} // namespace

QString QuarantineCommand::summary() const
{
    return QStringLiteral("list, read, deliver, delete or purge the messages Quarantine held");
}

QString QuarantineCommand::help() const
{
    return QStringLiteral(
               "Every message a mail check deletes is first held in the quarantine under the data\n"
               "root. These commands reach it without the window:\n"
               "\n"
               "  quarantine list [-n N]          held messages, newest first (at most N): id, "
               "date\n"
               "                                  held, sender, subject and reason, separated by "
               "tabs\n"
               "  quarantine show [--raw] ID      the message decoded for reading; --raw writes "
               "its\n"
               "                                  bytes exactly as they were retrieved\n"
               "  quarantine deliver [--accept] ID...\n"
               "                                  sends the messages to your own address "
               "(\"Return\n"
               "                                  Address\") through the SMTP server, unchanged "
               "but for\n"
               "                                  an X-Quorvex-Magic header so the next check "
               "keeps\n"
               "                                  them; --accept also adds their senders to the\n"
               "                                  accepted addresses. Delivered copies leave the\n"
               "                                  quarantine.\n"
               "  quarantine delete ID...         removes held copies for good\n"
               "  quarantine purge                removes the copies held longer than the days to "
               "keep\n"
               "                                  (Technique settings, %1 by default)\n"
               "\n"
               "An ID may be shortened to any beginning that names one message only.\n"
               "deliver, delete and purge are refused while Quorvex is running on the data root.")
        .arg(Quarantine::defaultKeepDays());
}

namespace {

int list(Quarantine& quarantine, const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    int limit = -1;
    // Only the exact form "-n N" is accepted; "-n5" or extra words are usage errors. N = 0 lists
    // nothing.
    if (arguments.size() == 2 && arguments.first() == QLatin1String("-n")) {
        bool ok = false;
        limit = arguments.at(1).toInt(&ok);
        if (!ok || limit < 0) {
            err << "quorvexctl: -n needs a number of messages\n"
                   "usage: quorvexctl quarantine list [-n N]\n";
            return kUsage;
        }
    } else if (!arguments.isEmpty()) {
        err << "usage: quorvexctl quarantine list [-n N]\n";
        return kUsage;
    }
    const auto& entries = quarantine.entries();
    int shown = 0;
    // Walks entries() from its end, the order the help text calls newest first. With -n 5, the
    // first five from that end are printed.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (limit >= 0 && shown == limit)
            break;
        out << QString::fromUtf8(it->id) << '\t'
            << it->heldAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")) << '\t'
            << oneLine(it->sender) << '\t' << oneLine(it->subject) << '\t'
            << QString::fromUtf8(it->reason.isEmpty() ? it->decision : it->reason).simplified()
            << '\n';
        ++shown;
    }
    return kOk;
}

int show(Quarantine& quarantine, QStringList arguments, QTextStream& out, QTextStream& err)
{
    // --raw may stand before or after the ID; every copy of it is removed, leaving only the ID.
    const bool raw = arguments.removeAll(QStringLiteral("--raw")) > 0;
    if (arguments.size() != 1) {
        err << "usage: quorvexctl quarantine show [--raw] ID\n";
        return kUsage;
    }
    const auto ids = resolveAll(quarantine, arguments, err);
    if (!ids)
        return kFailed;
    const QByteArray id = ids->first();
    const auto bytes = quarantine.read(id);
    if (!bytes) {
        err << "quorvexctl: " << bytes.errorText() << '\n';
        return kFailed;
    }
    if (raw) {
        // Flushes text already queued on the stream so that it comes before the raw bytes, which
        // bypass the stream and go straight to stdout unconverted.
        out.flush();
        QFile stdoutFile;
        // A failed open and a short write both count as failure.
        if (!stdoutFile.open(stdout, QIODevice::WriteOnly) ||
            stdoutFile.write(*bytes) != bytes->size()) {
            err << "quorvexctl: cannot write the message\n";
            return kFailed;
        }
        return kOk;
    }
    // The id was resolved from this same quarantine just above, so find() is expected to locate
    // its entry.
    const QString text = QuarantineModel::previewText(*quarantine.find(id), *bytes);
    out << text;
    if (!text.endsWith(u'\n'))
        out << '\n';
    return kOk;
}

int purge(Workspace& workspace, const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    if (!arguments.isEmpty()) {
        err << "usage: quorvexctl quarantine purge\n";
        return kUsage;
    }
    Quarantine& quarantine = workspace.quarantine();
    const int days = Quarantine::readKeepDays(workspace.settings());
    // Zero days to keep means held messages never expire: nothing is purged and the status is
    // still 0.
    if (days == 0) {
        out << "Held messages are kept until deleted (days to keep: 0); nothing purged.\n";
        return kOk;
    }
    // The cutoff is the current time minus the days to keep. With 30 days, copies held before this
    // moment 30 days ago are purged.
    const auto purged = quarantine.purgeOlderThan(QDateTime::currentDateTime().addDays(-days));
    if (!purged) {
        err << "quorvexctl: " << purged.errorText() << '\n';
        return kFailed;
    }
    out << "Purged " << *purged << " held message(s) older than " << days << " days; "
        << quarantine.count() << " held.\n";
    return kOk;
}

int remove(Quarantine& quarantine, const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    if (arguments.isEmpty()) {
        err << "usage: quorvexctl quarantine delete ID...\n";
        return kUsage;
    }
    const auto ids = resolveAll(quarantine, arguments, err);
    if (!ids)
        return kFailed;
    // All resolved ids are removed in one call; on failure the count line is not printed.
    if (auto removed = quarantine.remove(*ids); !removed) {
        err << "quorvexctl: " << removed.errorText() << '\n';
        return kFailed;
    }
    out << "Deleted " << ids->size() << " held message(s).\n";
    return kOk;
}

QCoro::Task<int> deliver(Workspace& workspace, QStringList arguments, QTextStream& out,
                         QTextStream& err)
{
    // --accept is recognised anywhere among the IDs.
    const bool accept = arguments.removeAll(QStringLiteral("--accept")) > 0;
    if (arguments.isEmpty()) {
        err << "usage: quorvexctl quarantine deliver [--accept] ID...\n";
        co_return kUsage;
    }
    const auto ids = resolveAll(workspace.quarantine(), arguments, err);
    if (!ids)
        co_return kFailed;
    TerminalPerson person;
    const auto delivered =
        co_await QuarantineDelivery::DeliverHeld(workspace, person, *ids, accept);
    if (!delivered)
        co_return kFailed; // told already, or no password given
    out << "Delivered " << delivered->delivered.size() << " of " << ids->size()
        << " held message(s)";
    if (accept)
        out << "; " << delivered->accepted.size() << " sender(s) added to the accepted addresses";
    out << ".\n";
    // Status 0 only when every resolved message was delivered and no problem was reported. A
    // partial delivery still prints its count but ends with 1.
    co_return delivered->delivered.size() == ids->size() && delivered->problems.isEmpty() ? kOk
                                                                                          : kFailed;
}

} // namespace

QCoro::Task<int> QuarantineCommand::run(CtlContext& context, QStringList arguments)
{
    QTextStream& out = context.out();
    QTextStream& err = context.err();
    if (arguments.isEmpty()) {
        err << "usage: quorvexctl quarantine " << this->arguments() << '\n';
        co_return kUsage;
    }
    const QString action = arguments.takeFirst();
    // Only these three actions change the quarantine and ask for the Changes access, which the
    // help text says is refused while Quorvex runs on the data root.
    const bool changes = action == QLatin1String("deliver") || action == QLatin1String("delete") ||
                         action == QLatin1String("purge");
    // Unknown actions are refused before the data root is opened.
    if (!changes && action != QLatin1String("list") && action != QLatin1String("show")) {
        err << "quorvexctl: unknown quarantine command \"" << action << "\"\n"
            << "usage: quorvexctl quarantine " << this->arguments() << '\n';
        co_return kUsage;
    }
    if (auto opened =
            context.open(changes ? CtlContext::Access::Changes : CtlContext::Access::ReadOnly);
        !opened) {
        err << "quorvexctl: " << opened.errorText() << '\n';
        co_return kFailed;
    }
    // Opened with the workspace's other data files.
    Workspace& workspace = context.workspace();
    if (action == QLatin1String("list"))
        co_return list(workspace.quarantine(), arguments, out, err);
    if (action == QLatin1String("show"))
        co_return show(workspace.quarantine(), arguments, out, err);
    if (action == QLatin1String("purge"))
        co_return purge(workspace, arguments, out, err);
    if (action == QLatin1String("delete"))
        co_return remove(workspace.quarantine(), arguments, out, err);
    // Only deliver can remain here, because the action was checked against the five names above.
    const int delivered = co_await deliver(workspace, arguments, out, err);
    co_return delivered;
}
