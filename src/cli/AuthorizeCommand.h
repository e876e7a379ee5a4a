// `quorvexctl authorize`: the OAuth2 sign-in from the command line. Prints the address to open
// (for a terminal on another machine) and opens the browser, waits for the provider's redirect
// (bounded; Ctrl-C cancels), and stores the tokens where the mail password would be kept.
#pragma once

#include "cli/CtlCommand.h"

class AuthorizeCommand : public CtlCommand
{
public:
    // Exit statuses beside 0 (signed in), 1 (failed) and 2 (wrong usage or settings missing).
    static constexpr int refusedStatus = 3;    // the provider refused (consent, code, client)
    static constexpr int unfinishedStatus = 4; // timed out or cancelled

    QString name() const override { return QStringLiteral("authorize"); }
    QString arguments() const override
    {
        return QStringLiteral("[--no-browser] [--timeout SECONDS]");
    }
    QString summary() const override;
    QString help() const override;
    QCoro::Task<int> run(CtlContext& context, QStringList arguments) override;
};
