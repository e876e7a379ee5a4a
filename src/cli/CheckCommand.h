// `quorvexctl check`: one mail check run on the data root, the same run the window starts,
// printing one line per message and a summary.
#pragma once

#include "cli/CtlCommand.h"

class CheckCommand : public CtlCommand
{
public:
    // Exit statuses beyond the common 0, 1 and 2.
    enum Status
    {
        Checked = 0,
        Failed = 1, // data root, settings or a data file
        Usage = 2,
        NoConnection = 3, // a server could not be reached, or the login was refused
        Interrupted = 4,  // the run stopped before the logout; nothing was deleted
        NoPassword = 5,   // no password stored, in QUORVEX_PASSWORD or typed
        SignInNeeded = 6, // the provider no longer accepts the OAuth2 sign-in
    };

    QString name() const override { return QStringLiteral("check"); }
    QString summary() const override;
    QString help() const override;
    QCoro::Task<int> run(CtlContext& context, QStringList arguments) override;
};
