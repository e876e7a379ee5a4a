// What every quorvexctl command works with: the global options, the output streams, and the
// workspace opened the way the desktop program opens it (settings, data root, data files,
// instance lock, loaders).
#pragma once

#include "core/config/Result.h"
#include "core/session/Workspace.h"

#include <QTextStream>
#include <memory>

class CtlContext
{
public:
    enum class Access
    {
        ReadOnly, // reads only: allowed while the desktop program runs
        Changes,  // changes files or settings: refused while the desktop program runs
    };

    // `settingsFile` empty: the user's settings store.
    CtlContext(QTextStream& out, QTextStream& err, QString dataRootOption = {},
               QString settingsFile = {});
    ~CtlContext();

    QTextStream& out() { return m_out; }
    QTextStream& err() { return m_err; }
    // The folder given with --data-root; empty when none was given.
    const QString& dataRootOption() const { return m_dataRootOption; }

    // The settings store, opened on first use.
    SettingsStore& settings();
    // The workspace, opened on first use (nothing loaded yet).
    Workspace& workspace();

    // Prepares the workspace for a command: the data root from --data-root or the settings,
    // the data files checked, the instance lock taken when the command changes state, and
    // everything loaded. The error is ready to print.
    Result<void> open(Access access);
    // Before a command changes settings without opening the workspace: takes the instance lock
    // of the data root (from --data-root or the settings) when there is one. The error is ready
    // to print.
    Result<void> lockSettings();

private:
    QTextStream& m_out;
    QTextStream& m_err;
    QString m_dataRootOption;
    QString m_settingsFile;
    std::unique_ptr<Workspace> m_workspace;
};
