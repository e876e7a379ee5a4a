/*
 * Runs the person's commands in one of two ways: through /bin/sh -c as a coroutine that waits for
 * the end, or detached as a program and its arguments. The awaited form reads standard input from
 * the null device, forwards standard output and keeps a bounded tail of standard error. Two Gates
 * turn QProcess's start, error and finish signals into wakeups, and their hasFired() checks catch
 * any signal that came before the await.
 */
#include "core/session/ShellCommand.h"

#include "core/transfer/Gate.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QProcess>

namespace {

QString quoted(const QString& command)
{
    // No escaping: the quotes only mark the command inside error texts.
    return u'"' + command + u'"';
}

// Qt names the system call ("execv: No such file or directory"); the person needs the reason.
QString reasonOf(const QProcess& process)
{
    QString reason = process.errorString();
    // Example: "execv: No such file or directory" becomes "No such file or directory"; a text
    // without an "exec..." prefix is kept whole.
    const qsizetype colon = reason.indexOf(QStringLiteral(": "));
    if (colon > 0 && reason.left(colon).startsWith(QStringLiteral("exec")))
        reason = reason.mid(colon + 2);
    return reason;
}

} // namespace

QCoro::Task<Result<ShellCommand::Finished>> ShellCommand::run(QString command)
{
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QStringLiteral("-c"), command});
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.setStandardInputFile(QProcess::nullDevice());

    Finished finished;
    // Keeps only the last ErrorOutputLimit bytes: after 5000 bytes, the first 904 are removed.
    QObject::connect(&process, &QProcess::readyReadStandardError, [&process, &finished] {
        finished.errorOutput.append(process.readAllStandardError());
        if (finished.errorOutput.size() > ErrorOutputLimit)
            finished.errorOutput.remove(0, finished.errorOutput.size() - ErrorOutputLimit);
    });

    // Gates in this frame wake the coroutine: QProcess's own signals carry a private tag that
    // the sanitizer build reports when awaited directly.
    Gate started;
    QObject::connect(&process, &QProcess::started, &started, &Gate::fire);
    // A failed start emits errorOccurred instead of started, so the coroutine still wakes and then
    // checks error().
    QObject::connect(&process, &QProcess::errorOccurred, &started, &Gate::fire);
    Gate ended;
    QObject::connect(&process, &QProcess::finished, &ended, &Gate::fire);
    // errorOccurred also comes for errors while the shell runs; it ends the wait only once the
    // process is no longer running.
    QObject::connect(&process, &QProcess::errorOccurred, &ended, [&process, &ended] {
        if (process.state() == QProcess::NotRunning)
            ended.fire();
    });

    process.start();
    if (!started.hasFired())
        co_await qCoro(&started, &Gate::fired);
    if (process.error() == QProcess::FailedToStart)
        co_return Error{QStringLiteral("The command %1 could not be started: %2")
                            .arg(quoted(command), reasonOf(process))};

    // No time limit: a mail reader may rightly run for hours.
    if (!ended.hasFired() && process.state() != QProcess::NotRunning)
        co_await qCoro(&ended, &Gate::fired);
    // Collects standard error left unread when the finish signal came.
    finished.errorOutput.append(process.readAllStandardError());
    if (finished.errorOutput.size() > ErrorOutputLimit)
        finished.errorOutput.remove(0, finished.errorOutput.size() - ErrorOutputLimit);
    finished.crashed = process.exitStatus() == QProcess::CrashExit;
    finished.exitCode = process.exitCode();
    co_return finished;
}

QStringList ShellCommand::commandLine(const QString& command)
{
    const QString trimmed = command.trimmed();
    const QFileInfo whole(trimmed);
    // Tried before splitting, so an executable path containing spaces is not cut into words.
    if (!trimmed.isEmpty() && whole.isFile() && whole.isExecutable())
        return {trimmed};
    return QProcess::splitCommand(trimmed);
}

Result<qint64> ShellCommand::startDetached(const QString& command)
{
    QStringList words = commandLine(command);
    if (words.isEmpty())
        return Error{QStringLiteral("No mail reader command is set.")};
    QProcess process;
    process.setProgram(words.takeFirst());
    process.setArguments(words);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        return Error{QStringLiteral("The command %1 could not be started: %2")
                         .arg(quoted(command), reasonOf(process))};
    }
    return pid;
}
