/*
 * Builds a command from each entry of $BROWSER in turn and starts the first one that launches as a
 * detached process, with its standard streams on the null device. It falls back to xdg-open only
 * when $BROWSER yields no command to try. Otherwise the error lists every program that failed to
 * start.
 */
#include "core/auth/BrowserLauncher.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

// One command with the address in its place.
QStringList commandFor(const QString& entry, const QString& address)
{
    // splitCommand honours quoting, and the placeholder may sit inside a word: "app --url=%s"
    // becomes ["app", "--url=<address>"].
    QStringList words = QProcess::splitCommand(entry);
    bool placed = false;
    for (QString& word : words) {
        if (word.contains(QLatin1String("%s"))) {
            word.replace(QLatin1String("%s"), address);
            placed = true;
        }
    }
    // An entry without "%s", such as "firefox", becomes ["firefox", address]. An entry that splits
    // to nothing stays empty, and open() skips it.
    if (!placed && !words.isEmpty())
        words << address;
    return words;
}

bool startDetached(const QStringList& command)
{
    // The member startDetached uses the program, arguments and redirections set on this object.
    // The child is not tied to the local QProcess going away.
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    // What the browser prints is not Quorvex's output (and may name the address).
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace

Result<void> BrowserLauncher::open(const QUrl& url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    QStringList tried;
    const QString browsers = qEnvironmentVariable("BROWSER");
    for (const QString& entry : browsers.split(u':', Qt::SkipEmptyParts)) {
        const QStringList command = commandFor(entry, address);
        if (command.isEmpty())
            continue;
        if (startDetached(command))
            return {};
        tried << command.first();
    }
    // Example: BROWSER="::" splits to no entries, so xdg-open runs. Entries that were tried and
    // all failed go straight to the error, without xdg-open.
    if (tried.isEmpty() || browsers.isEmpty()) {
        if (startDetached({QStringLiteral("xdg-open"), address}))
            return {};
        tried << QStringLiteral("xdg-open");
    }
    return Error{
        QCoreApplication::translate("BrowserLauncher", "The web browser could not be started (%1).")
            .arg(tried.join(QStringLiteral(", ")))};
}
