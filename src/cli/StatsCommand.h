// `quorvexctl stats [--days N]`: the filter's daily figures, one tab-separated line per day,
// oldest first, for reading or for a spreadsheet.
#pragma once

#include "cli/CtlCommand.h"

class StatsCommand : public CtlCommand
{
public:
    QString name() const override { return QStringLiteral("stats"); }
    QString arguments() const override { return QStringLiteral("[--days N]"); }
    QString summary() const override;
    QString help() const override;
    QCoro::Task<int> run(CtlContext& context, QStringList arguments) override;

    // The most days one call prints: the figures are kept for two years.
    static constexpr int maxDays = 3660;
};
