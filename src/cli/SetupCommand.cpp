/*
 * Creates or completes a data root and records it in the settings. The target folder comes from
 * the argument, then --data-root, then the default. It is made absolute, and the settings are
 * checked to be readable before anything is written. The root folder is made, the instance lock is
 * taken on it, and then the data and help folders are created and every missing file is installed.
 * Only at the end is DataRoot written and synced. Any failure stops at once and leaves behind what
 * was already created.
 */
#include "cli/SetupCommand.h"

#include "cli/CtlContext.h"
#include "core/data/DataFile.h"
#include "core/data/DataRoot.h"
#include "core/data/LineSplit.h"
#include "core/session/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Reads a resource whole. Failing to open gives an empty array, so that file is installed empty.
QByteArray resource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString SetupCommand::summary() const
{
    return QStringLiteral("create a data root with every data file and store it as DataRoot");
}

QString SetupCommand::help() const
{
    return QStringLiteral(
               "Creates the data root DIR (default: %1, or the folder given with --data-root):\n"
               "its data/ folder with the fourteen data files and requests.dat, the first texts "
               "of\n"
               "the five automatic replies, and help/index.html. Then stores DIR as DataRoot in "
               "the\n"
               "settings, so that quorvex and quorvexctl find it.\n"
               "\n"
               "Existing files are never overwritten: on an existing data root only missing files\n"
               "are added. New folders are private to you (0700), new files too (0600).\n"
               "Refused while Quorvex is running on DIR.")
        .arg(defaultDataRoot());
}

QString SetupCommand::defaultDataRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quorvex");
}

QByteArray SetupCommand::firstContent(const QString& fileName)
{
    // Only names with a resource under :/replies/ get text; every other data file starts empty.
    const QByteArray text = resource(QStringLiteral(":/replies/") + fileName);
    if (text.isEmpty())
        return {};
    // A reply is used whole as a message body: CR LF line breaks, none after the last line.
    QByteArray body = LineSplit::toCrLfJoiningLfCr(text);
    // For a body ending "Bye\r\n\r\n", both trailing pairs are removed, leaving "Bye".
    while (body.endsWith("\r\n"))
        body.chop(2);
    return body;
}

QCoro::Task<int> SetupCommand::run(CtlContext& context, QStringList arguments)
{
    QTextStream& out = context.out();
    QTextStream& err = context.err();
    if (arguments.size() > 1) {
        err << "usage: quorvexctl setup [DIR]\n";
        co_return 2;
    }
    // A positional DIR wins over --data-root. Cleaning the absolute path lets "q/../Quorvex" and
    // its plain form compare equal to the stored DataRoot later.
    QString dir = arguments.value(0, context.dataRootOption());
    if (dir.isEmpty())
        dir = defaultDataRoot();
    dir = QDir::cleanPath(QDir(dir).absolutePath());

    SettingsStore& settings = context.settings();
    // Checked first, so an unreadable settings file leaves the disk untouched.
    if (auto readable = settings.status(); !readable) {
        err << "quorvexctl setup: " << readable.errorText() << "; nothing was changed.\n";
        co_return 1;
    }

    const auto fail = [&err](const QString& message) {
        err << "quorvexctl setup: " << message << ".\n";
        return 1;
    };
    // The root must exist before the lock can be acquired on it.
    if (auto made = DataFile::makeFolder(dir); !made)
        co_return fail(made.errorText());
    InstanceLock lock;
    // The lock is held until run returns. When another process holds it, "close it first" is
    // appended to the message.
    if (auto locked = lock.acquire(dir); !locked)
        co_return fail(lock.heldElsewhere()
                           ? locked.errorText() + QStringLiteral("; close it first")
                           : locked.errorText());

    const DataRoot root(dir);
    if (auto made = DataFile::makeFolder(root.dataDir()); !made)
        co_return fail(made.errorText());
    if (auto made = DataFile::makeFolder(dir + QStringLiteral("/help")); !made)
        co_return fail(made.errorText());

    QStringList created;
    QStringList kept;
    // An existing path, whatever its content, is only recorded as kept. Paths are reported
    // relative to dir.
    const auto install = [&](const QString& path, const QByteArray& content) -> Result<void> {
        const QString shown = QDir(dir).relativeFilePath(path);
        if (QFileInfo::exists(path)) {
            kept.append(shown);
            return {};
        }
        if (auto written = DataFile::writeBytes(path, content); !written)
            return written;
        created.append(shown);
        return {};
    };
    QStringList names = DataRoot::dataFileNames();
    names.append(DataRoot::requestsFileName());
    for (const QString& name : names) {
        // The first failing file stops the setup; files installed before it stay.
        if (auto done = install(root.file(name), firstContent(name)); !done)
            co_return fail(done.errorText());
    }
    if (auto done = install(root.helpPage(), resource(QStringLiteral(":/help/index.html"))); !done)
        co_return fail(done.errorText());

    // Read before the write, so the report can name the old value and tell whether it changed.
    const QString previous =
        settings.contains(SettingKey::DataRoot) ? settings.read(SettingKey::DataRoot) : QString();
    settings.write(SettingKey::DataRoot, dir);
    // A failed sync counts as failure even though the files were created.
    if (auto synced = settings.sync(); !synced)
        co_return fail(synced.errorText());

    // An empty created list means every file already existed.
    if (created.isEmpty()) {
        out << "The data root " << dir << " already has every file; nothing was overwritten.\n";
    } else {
        out << "Created in " << dir << ": " << created.join(QStringLiteral(", ")) << ".\n";
        if (!kept.isEmpty())
            out << "Kept unchanged (existing files are never overwritten): "
                << kept.join(QStringLiteral(", ")) << ".\n";
    }
    if (previous != dir) {
        out << "DataRoot is now " << dir << " in " << settings.fileName();
        if (!previous.isEmpty())
            out << " (it was " << previous << ")";
        out << ".\n";
    }
    co_return 0;
}
