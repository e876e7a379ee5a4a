// One subcommand of quorvexctl (setup, check, log, ...): its name, its help and what it does.
// A new command is a subclass in its own file pair plus one line in ctl.cpp.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

class CtlContext;

class CtlCommand
{
public:
    virtual ~CtlCommand() = default;

    // The word that selects the command: "setup".
    virtual QString name() const = 0;
    // The arguments after the name, for the usage line: "[DIR]".
    virtual QString arguments() const { return {}; }
    // One line for the list of commands.
    virtual QString summary() const = 0;
    // The full help of `quorvexctl help NAME`; by default the summary.
    virtual QString help() const { return summary(); }

    // Runs with the arguments that followed the name; resolves to the exit status
    // (0 success, 1 failure, 2 wrong usage).
    virtual QCoro::Task<int> run(CtlContext& context, QStringList arguments) = 0;
};
