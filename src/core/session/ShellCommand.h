// Runs the person's own commands (the mail reader): through /bin/sh and awaited while the
// program goes on, or started as a program of its own without waiting.
#pragma once

#include "core/config/Result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

class ShellCommand
{
public:
    struct Finished
    {
        int exitCode = 0;
        bool crashed = false;
        // The end of what the command wrote to standard error (its standard output goes to
        // ours), for telling the person why a command could not be run.
        QByteArray errorOutput;
        // The shell's own answer for a command it could not find (127) or not execute (126).
        bool notRunnable() const { return !crashed && (exitCode == 126 || exitCode == 127); }
    };

    // Passes `command` to /bin/sh -c and resolves when the shell has ended; the event loop keeps
    // turning meanwhile. An error when the shell itself cannot be started.
    static QCoro::Task<Result<Finished>> run(QString command);

    // Starts `command` as a new program and returns at once with its process id. A command that
    // names an executable file as a whole (a path chosen with "Browse", spaces included) runs
    // that file; otherwise the text is split into a program and its arguments, double quotes
    // grouping. The error names the command and why it could not be started.
    static Result<qint64> startDetached(const QString& command);

    // How startDetached reads a command line: the program first, then its arguments.
    static QStringList commandLine(const QString& command);

    // How much of the error output is kept.
    static constexpr qsizetype ErrorOutputLimit = 4096;
};
