/*
 * Serves `quorvexctl import`: it collects addresses from the given inputs into an AddressImport.
 * Each address is compared against the four address and domain lists that the opened workspace
 * loaded. A dry run only lists the rows and opens the workspace read-only. Otherwise the new
 * addresses go into the accepted list and its data file. Unreadable inputs are reported without
 * stopping the others, and they make the exit status 1.
 */
#include "cli/ImportCommand.h"

#include "cli/CtlContext.h"
#include "core/data/DataRoot.h"
#include "core/import/AddressImport.h"
#include "core/session/Workspace.h"

#include <QFileInfo>
#include <unistd.h>

// The progress line rewrites itself with a carriage return and an escape sequence, so it is
// enabled only when stderr is a terminal.
ImportCommand::ImportCommand() : m_progressLine(isatty(STDERR_FILENO) == 1) {}

QString ImportCommand::summary() const
{
    return QStringLiteral("add your correspondents to the accepted addresses");
}

QString ImportCommand::help() const
{
    return QStringLiteral(
        "Adds the addresses found in vCard (.vcf) and CSV address books, mbox files, Maildir\n"
        "folders and message files of sent mail (To, Cc and Bcc) to the accepted addresses,\n"
        "leaving out those already on one of the four lists. An input that cannot be read\n"
        "is named with its line and gives nothing; the others are still imported.\n"
        "  --dry-run   only list the addresses found and the lists that hold them");
}

QCoro::Task<int> ImportCommand::run(CtlContext& context, QStringList args)
{
    QTextStream& out = context.out();
    QTextStream& err = context.err();
    // --dry-run may appear anywhere and any number of times; removing it leaves only inputs and
    // other options in args.
    const bool dryRun = args.removeAll(QStringLiteral("--dry-run")) > 0;
    const bool unknownOption = std::any_of(args.cbegin(), args.cend(), [](const QString& arg) {
        // A lone "-" is not treated as an option, so it stays as an input argument.
        return arg.startsWith(u'-') && arg.size() > 1;
    });
    if (args.isEmpty() || unknownOption) {
        err << "usage: quorvexctl import " << arguments() << "\n\n" << help() << '\n';
        err.flush();
        co_return 2;
    }
    // A dry run only reads, so it may run beside the desktop program.
    if (auto opened =
            context.open(dryRun ? CtlContext::Access::ReadOnly : CtlContext::Access::Changes);
        !opened) {
        err << opened.errorText() << '\n';
        err.flush();
        co_return 1;
    }
    const DataRoot& root = context.workspace().dataRoot();

    // The lists as the workspace loaded them; the import goes to the accepted addresses.
    Workspace& workspace = context.workspace();
    AddressImport import;
    import.addKnownList(QStringLiteral("accepted addresses"), workspace.addressAccept().entries());
    import.addKnownList(QStringLiteral("refused addresses"), workspace.addressRefuse().entries());
    import.addKnownList(QStringLiteral("accepted domains"), workspace.domainAccept().entries());
    import.addKnownList(QStringLiteral("refused domains"), workspace.domainRefuse().entries());

    int shown = -1;
    if (m_progressLine) {
        QObject::connect(&import, &AddressImport::progressChanged,
                         [&err, &shown](int permille, const QString& path) {
                             // Progress comes in thousandths but is redrawn only when the whole
                             // percentage changes: 453 and 457 both show 45%, so the second is
                             // skipped. An event with an empty path is ignored.
                             if (path.isEmpty() || permille / 10 == shown)
                                 return;
                             shown = permille / 10;
                             err << "\r\033[KReading " << QFileInfo(path).fileName() << ": "
                                 << shown << '%';
                             err.flush();
                         });
    }
    co_await import.read(args);
    // shown stays at -1 unless a progress line was drawn, so the clearing sequence is written only
    // on a terminal that showed one.
    if (shown >= 0)
        err << "\r\033[K";
    for (const QString& error : import.errors())
        err << error << '\n';
    err.flush();

    const int found = import.rowCount();
    // Rows not checked are those already on a list. For example, 12 found with 9 checked leaves 3
    // on lists.
    const int onLists = found - import.checkedCount();
    if (dryRun) {
        for (const AddressImport::Row& row : import.rows()) {
            out << (row.checked ? "new   " : "known ") << QString::fromUtf8(row.address);
            if (!row.name.isEmpty())
                out << "  (" << QString::fromUtf8(row.name) << ')';
            if (!row.lists.isEmpty())
                out << "  on " << row.lists.join(QStringLiteral(", "));
            out << '\n';
        }
        out << found << " addresses found, " << import.checkedCount()
            << " would be added to the accepted addresses.\n";
        out.flush();
        // Even a dry run reports unreadable inputs through its exit status, after listing what the
        // readable ones gave.
        co_return import.errors().isEmpty() ? 0 : 1;
    }

    const auto imported =
        import.importInto(workspace.addressAccept(), root.file(DataRoot::File::GoodAddr));
    if (!imported) {
        err << imported.errorText() << '\n';
        err.flush();
        co_return 1;
    }
    out << "Added " << *imported << " of " << found << " addresses found to the accepted addresses";
    if (onLists > 0)
        out << " (" << onLists << " already on a list)";
    out << ".\n";
    out.flush();
    // The import is kept, but any unreadable input still makes the exit status 1.
    co_return import.errors().isEmpty() ? 0 : 1;
}
