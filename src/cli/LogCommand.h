// `quorvexctl log [-n N]`: prints the event log as last saved, or its newest N lines.
#pragma once

#include "cli/CtlCommand.h"

class LogCommand : public CtlCommand
{
public:
    QString name() const override { return QStringLiteral("log"); }
    QString arguments() const override { return QStringLiteral("[-n N]"); }
    QString summary() const override;
    QString help() const override;
    QCoro::Task<int> run(CtlContext& context, QStringList arguments) override;
};
