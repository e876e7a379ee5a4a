// `quorvexctl setup [DIR]`: creates a data root with every data file, the first reply texts
// and the help page, and stores it as the DataRoot setting. Existing files are never
// overwritten; only missing ones are added.
#pragma once

#include "cli/CtlCommand.h"

class SetupCommand : public CtlCommand
{
public:
    QString name() const override { return QStringLiteral("setup"); }
    QString arguments() const override { return QStringLiteral("[DIR]"); }
    QString summary() const override;
    QString help() const override;
    QCoro::Task<int> run(CtlContext& context, QStringList arguments) override;

    // $XDG_DATA_HOME/Quorvex, usually ~/.local/share/Quorvex.
    static QString defaultDataRoot();
    // The first content of a data file: a reply text for the five replies, empty otherwise.
    static QByteArray firstContent(const QString& fileName);
};
