/*
 * Implements the import subcommand. It reads the arguments, loads the four sender lists from the
 * data root and registers their entries with AddressImport as known. It then reads the named
 * files, printing read errors without stopping. After that it either lists each address found with
 * its status (dry run) or adds the new ones to the accepted list and saves that list. The exit
 * status is 2 for bad arguments, 1 for any load, read or save error, and 0 otherwise.
 */
#include "app/ImportCommand.h"

#include "lists/AddressImport.h"
#include "lists/SenderList.h"

#include <QFileInfo>
#include <array>

// With progressLine set, progress goes to the error stream as one line that is rewritten in place.
ImportCommand::ImportCommand(DataRoot root, QTextStream& out, QTextStream& err, bool progressLine)
    : m_root(std::move(root)), m_out(out), m_err(err), m_progressLine(progressLine)
{}

QString ImportCommand::usage()
{
    return QStringLiteral(
        "usage: quorvexctl import [--dry-run] FILE...\n"
        "Adds the addresses found in vCard (.vcf) and CSV address books, mbox files, Maildir\n"
        "folders and message files of sent mail (To, Cc and Bcc) to the accepted addresses,\n"
        "leaving out those already on one of the four lists. --dry-run only lists them.\n");
}

QCoro::Task<int> ImportCommand::run(QStringList args)
{
    // removeAll drops every occurrence, so the flag may stand anywhere and more than once among
    // the file names.
    const bool dryRun = args.removeAll(QStringLiteral("--dry-run")) > 0;
    // Any other argument that starts with '-' and is longer than one character counts as an
    // unknown option and gives the usage text and status 2; a lone "-" passes through as a file
    // name.
    if (args.isEmpty() || std::any_of(args.cbegin(), args.cend(), [](const QString& arg) {
            return arg.startsWith(u'-') && arg.size() > 1;
        })) {
        m_err << usage();
        m_err.flush();
        co_return 2;
    }

    struct Known
    {
        const char* file;
        QString label;
        SenderList list;
    };
    // The accepted addresses must stay at index 0, because importInto below writes into known[0].
    std::array<Known, 4> known{{{"goodaddr.dat", QStringLiteral("accepted addresses"), {}},
                                {"badaddr.dat", QStringLiteral("refused addresses"), {}},
                                {"gooddom.dat", QStringLiteral("accepted domains"), {}},
                                {"baddom.dat", QStringLiteral("refused domains"), {}}}};
    AddressImport import;
    for (Known& list : known) {
        // Any list that fails to load stops the command before a single file is read.
        if (auto loaded = list.list.load(m_root.file(QString::fromLatin1(list.file))); !loaded) {
            m_err << loaded.errorText() << '\n';
            m_err.flush();
            co_return 1;
        }
        import.addKnownList(list.label, list.list.entries());
    }

    // shown keeps the last whole percent printed, so the line is redrawn only when it changes; for
    // example, 537 and 539 permille both give 53.
    int shown = -1;
    if (m_progressLine) {
        QObject::connect(&import, &AddressImport::progressChanged,
                         [this, &shown](int permille, const QString& path) {
                             if (path.isEmpty() || permille / 10 == shown)
                                 return;
                             shown = permille / 10;
                             // "\r\033[K" moves back to the start of the line and clears it before
                             // the new text is drawn.
                             m_err << "\r\033[KReading " << QFileInfo(path).fileName() << ": "
                                   << shown << '%';
                             m_err.flush();
                         });
    }
    co_await import.read(args);
    // The progress line is cleared only if one was ever drawn.
    if (m_progressLine && shown >= 0) {
        m_err << "\r\033[K";
        m_err.flush();
    }
    for (const QString& error : import.errors())
        m_err << error << '\n';
    m_err.flush();

    const int found = import.rowCount();
    // This is the number already on a list: for example, 40 found with 25 checked leaves 15.
    const int known_ = found - import.checkedCount();
    if (dryRun) {
        for (const AddressImport::Row& row : import.rows()) {
            m_out << (row.checked ? "new   " : "known ") << QString::fromUtf8(row.address);
            if (!row.name.isEmpty())
                m_out << "  (" << QString::fromUtf8(row.name) << ')';
            if (!row.lists.isEmpty())
                m_out << "  on " << row.lists.join(QStringLiteral(", "));
            m_out << '\n';
        }
        m_out << found << " addresses found, " << import.checkedCount()
              << " would be added to the accepted addresses.\n";
        m_out.flush();
        co_return import.errors().isEmpty() ? 0 : 1;
    }

    // importInto adds the checked rows to the accepted list and saves it to goodaddr.dat; a
    // failure here gives status 1 and no summary line.
    const auto imported =
        import.importInto(known[0].list, m_root.file(QStringLiteral("goodaddr.dat")));
    if (!imported) {
        m_err << imported.errorText() << '\n';
        m_err.flush();
        co_return 1;
    }
    m_out << "Added " << *imported << " of " << found
          << " addresses found to the accepted addresses";
    if (known_ > 0)
        m_out << " (" << known_ << " already on a list)";
    m_out << ".\n";
    m_out.flush();
    co_return import.errors().isEmpty() ? 0 : 1;
}
