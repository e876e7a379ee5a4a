// `quorvexctl quarantine`: the messages Quarantine held, from the command line: list them, read
// one, deliver some to the user's own address (optionally accepting their senders), delete
// some, or purge those older than the days to keep.
#pragma once

#include "cli/CtlCommand.h"

class QuarantineCommand : public CtlCommand
{
public:
    QString name() const override { return QStringLiteral("quarantine"); }
    QString arguments() const override
    {
        return QStringLiteral("list [-n N] | show [--raw] ID | deliver [--accept] ID... | "
                              "delete ID... | purge");
    }
    QString summary() const override;
    QString help() const override;
    QCoro::Task<int> run(CtlContext& context, QStringList arguments) override;
};
