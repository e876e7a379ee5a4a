// `quorvexctl import [--dry-run] FILE...`: reads address books and sent mail, appends every
// address that none of the four sender lists holds yet to the accepted addresses, and writes
// that list's file. On a terminal a progress line shows how far the reading got.
#pragma once

#include "cli/CtlCommand.h"

class ImportCommand : public CtlCommand
{
public:
    ImportCommand();

    QString name() const override { return QStringLiteral("import"); }
    QString arguments() const override { return QStringLiteral("[--dry-run] FILE..."); }
    QString summary() const override;
    QString help() const override;
    // 0 when every input was read and the list written; 1 when an input could not be read
    // (the others are still imported) or the data root or list could not be used; 2 for
    // wrong arguments.
    QCoro::Task<int> run(CtlContext& context, QStringList arguments) override;

    // Whether a line rewritten in place shows the progress on the error stream; by default
    // when that stream is a terminal (in logs and pipes it would only add noise).
    void setProgressLine(bool on) { m_progressLine = on; }

private:
    bool m_progressLine;
};
