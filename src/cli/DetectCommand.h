// `quorvexctl detect ADDRESS [--apply]`: finds the POP3 and SMTP settings for an e-mail
// address (provider table, autoconfig document, DNS SRV records, the usual host names) and
// prints them with where they came from; --apply stores them. `detect --providers` prints the
// built-in provider table.
#pragma once

#include "cli/CtlCommand.h"

#include <QCoreApplication>

class DetectCommand : public CtlCommand
{
    Q_DECLARE_TR_FUNCTIONS(DetectCommand)

public:
    enum Status
    {
        Found = 0,
        Failed = 1, // the settings could not be written, or the data root is in use
        Usage = 2,
        NotFound = 3,    // nothing was found (or no POP3 server, with --apply)
        Interrupted = 4, // Ctrl-C or a TERM signal stopped it
    };

    QString name() const override { return QStringLiteral("detect"); }
    QString arguments() const override
    {
        return QStringLiteral("ADDRESS [--apply] [--timeout SECONDS] | --providers");
    }
    QString summary() const override;
    QString help() const override;
    QCoro::Task<int> run(CtlContext& context, QStringList arguments) override;
};
