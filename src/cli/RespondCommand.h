// `quorvexctl respond`: answers pending acceptance requests by form letter from the command line,
// accepting or refusing each sender's address or domain, the same way as the "Requests" page.
#pragma once

#include "cli/CtlCommand.h"

class RespondCommand : public CtlCommand
{
public:
    QString name() const override { return QStringLiteral("respond"); }
    QString arguments() const override { return QStringLiteral("ACTION NUMBER..."); }
    QString summary() const override;
    QString help() const override;
    QCoro::Task<int> run(CtlContext& context, QStringList arguments) override;
};
