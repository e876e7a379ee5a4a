// `quorvexctl requests`: lists the pending acceptance requests, one per line, in the order they
// arrived (number, sender text, subject and date, separated by tabs).
#pragma once

#include "cli/CtlCommand.h"

class RequestsCommand : public CtlCommand
{
public:
    QString name() const override { return QStringLiteral("requests"); }
    QString summary() const override;
    QString help() const override;
    QCoro::Task<int> run(CtlContext& context, QStringList arguments) override;
};
