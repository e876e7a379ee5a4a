// `quorvexctl import [--dry-run] FILE...`: reads address books and sent mail, appends every
// address that none of the four sender lists holds yet to the accepted addresses, and writes
// that list's file. On a terminal a progress line shows how far the reading got.
#pragma once

#include "config/DataRoot.h"

#include <QCoroTask>
#include <QStringList>
#include <QTextStream>

class ImportCommand
{
public:
    // progressLine: the error stream is a terminal, where a line rewritten in place shows
    // the progress (not in logs and pipes, where it would only add noise).
    ImportCommand(DataRoot root, QTextStream& out, QTextStream& err, bool progressLine);

    // 0 when every input was read and the list written; 1 when an input could not be read
    // (the others are still imported) or the list could not be read or written; 2 for wrong
    // arguments.
    QCoro::Task<int> run(QStringList args);

    static QString usage();

private:
    DataRoot m_root;
    QTextStream& m_out;
    QTextStream& m_err;
    bool m_progressLine;
};
