/*
 * Keeps the login entry as a file in the person's autostart folder: path() says where it lies,
 * isOn() reads it back, and setOn() writes it from the shipped menu entry through entryText() and
 * execArgument(), or removes it. The file on disk is read at each call, so a change made by a
 * desktop's own tool shows up at the next isOn().
 */
#include "core/session/AutostartEntry.h"

#include "core/data/DataFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString entryName = QStringLiteral("quorvex.desktop");

// A "Key=value" line's value when the line sets `key`, trimmed; empty otherwise.
QByteArray valueOf(const QByteArray& line, const QByteArray& key)
{
    // Both sides are trimmed, so "  Hidden = true " gives "true", while "HiddenFoo=true" gives
    // nothing because what follows the key must start with '='.
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.startsWith(key))
        return {};
    const QByteArray rest = trimmed.mid(key.size()).trimmed();
    return rest.startsWith('=') ? rest.mid(1).trimmed() : QByteArray();
}

} // namespace

QString AutostartEntry::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + entryName;
}

bool AutostartEntry::isOn()
{
    QFile file(path());
    // A missing or unreadable entry counts as off.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Desktops switch an entry off without removing it; either key means "do not start".
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (valueOf(line, "Hidden") == "true" ||
            valueOf(line, "X-GNOME-Autostart-enabled") == "false")
            return false;
    }
    return true;
}

Result<void> AutostartEntry::setOn(bool on, const QString& program)
{
    const QString file = path();
    if (!on) {
        // QFileInfo::exists() follows a link, so a link whose target is gone reports false; the
        // isSymLink() check lets such a link still be removed instead of being taken as already
        // off.
        if (!QFileInfo(file).isSymLink() && !QFileInfo::exists(file))
            return {};
        if (!QFile::remove(file))
            return Error{
                QCoreApplication::translate("AutostartEntry", "Could not remove the login entry %1")
                    .arg(file)};
        return {};
    }
    if (!QDir().mkpath(QFileInfo(file).path()))
        return Error{QCoreApplication::translate("AutostartEntry", "Could not create the folder %1")
                         .arg(QFileInfo(file).path())};
    return DataFile::writeBytes(file, entryText(program));
}

QString AutostartEntry::program()
{
    // An executable beside the running one wins over the PATH, and the bare name is the last
    // resort when neither is found.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/quorvex");
    if (QFileInfo(beside).isExecutable())
        return beside;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("quorvex"));
    return found.isEmpty() ? QStringLiteral("quorvex") : found;
}

QByteArray AutostartEntry::entryText(const QString& program)
{
    // The shipped entry is read from the program's Qt resources; blank lines are dropped and every
    // other line is copied except the two keys rewritten here.
    QFile shipped(QStringLiteral(":/desktop/quorvex.desktop"));
    const bool opened = shipped.open(QIODevice::ReadOnly);
    Q_ASSERT(opened);
    QByteArray text;
    const QList<QByteArray> lines = shipped.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("Exec="))
            text += "Exec=" + execArgument(program) + '\n';
        else if (line.startsWith("TryExec="))
            text += "TryExec=" + program.toUtf8() + '\n';
        else if (!line.isEmpty())
            text += line + '\n';
    }
    return text;
}

QByteArray AutostartEntry::execArgument(const QString& program)
{
    QByteArray quoted;
    // For /opt/a$b the first pass gives /opt/a\$b, the doubling gives /opt/a\\$b, and the result
    // is "/opt/a\\$b" with the quotes; a % would become %%.
    for (const char c : program.toUtf8()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted.replace("\\", "\\\\");
    quoted.replace("%", "%%");
    return '"' + quoted + '"';
}
