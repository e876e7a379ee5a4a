// `quorvexctl probe`: checks the server settings without running the filter. Logs in to the
// POP3 server and reports how many messages wait there; with --smtp it also logs in to the
// SMTP server. Nothing is retrieved, deleted or sent.
#pragma once

#include "cli/CtlCommand.h"
#include "core/config/Result.h"
#include "core/session/Person.h"

#include <QStringList>

class SettingsStore;

class ProbeCommand : public CtlCommand
{
public:
    struct Probe
    {
        int count = -1;     // messages waiting on the POP3 server
        QStringList report; // one line per server: how it was reached
    };

    QString name() const override { return QStringLiteral("probe"); }
    QString arguments() const override
    {
        return QStringLiteral("[--pop SERVER] [--user NAME] [--smtp [SERVER]] [--timeout SECONDS]");
    }
    QString summary() const override;
    QString help() const override;
    // Prints the message count on the output and how the servers were reached on the error
    // stream; exit status 0, 1 when a server failed, 2 for wrong arguments.
    QCoro::Task<int> run(CtlContext& context, QStringList arguments) override;

    // The probe itself. What the arguments do not give comes from the "Servers" settings; the
    // password is asked through the person (quorvexctl: QUORVEX_PASSWORD, else the terminal).
    static QCoro::Task<Result<Probe>> probe(SettingsStore& settings, Person& person,
                                            QStringList arguments);
};
