/*
 * Holds what every quorvexctl command shares. It keeps the output streams, the --data-root and
 * settings-file options, and a Workspace that is created only when first asked for. open() gets
 * the workspace ready for a command and turns its failures into messages ready to print.
 * lockSettings() guards settings changes made without opening the workspace.
 */
#include "cli/CtlContext.h"

#include <QDir>
#include <QFileInfo>

CtlContext::CtlContext(QTextStream& out, QTextStream& err, QString dataRootOption,
                       QString settingsFile)
    : m_out(out), m_err(err), m_dataRootOption(std::move(dataRootOption)),
      m_settingsFile(std::move(settingsFile))
{}

CtlContext::~CtlContext() = default;

Workspace& CtlContext::workspace()
{
    // Built once and reused. With no settings file given, the workspace uses its default store;
    // otherwise it gets a store on that file.
    if (!m_workspace) {
        m_workspace =
            m_settingsFile.isEmpty()
                ? std::make_unique<Workspace>()
                : std::make_unique<Workspace>(std::make_unique<SettingsStore>(m_settingsFile));
    }
    return *m_workspace;
}

SettingsStore& CtlContext::settings()
{
    return workspace().settings();
}

Result<void> CtlContext::open(Access access)
{
    Workspace& ws = workspace();
    Workspace::OpenOptions options;
    if (!m_dataRootOption.isEmpty())
        options.dataRoot = QDir(m_dataRootOption).absolutePath();
    // Only commands that change state take the instance lock, so read-only commands can run beside
    // the desktop program.
    options.lock = access == Access::Changes;
    if (const auto failed = ws.open(options); failed) {
        switch (failed->step) {
        case Workspace::OpenStep::DataFiles:
            // Data-file errors are extended with the data root's path, so the message says which
            // folder was checked.
            return Error{failed->text +
                         QStringLiteral("\n(data root: %1)").arg(ws.dataRoot().path())};
        case Workspace::OpenStep::Lock:
            if (ws.instanceLock().heldElsewhere())
                return Error{failed->text + QStringLiteral("; close it before changing anything "
                                                           "from the command line")};
            break;
        default:
            break;
        }
        return Error{failed->text};
    }
    // Load notes are printed as warnings on the error stream and do not make open() fail.
    for (const QString& note : ws.loadNotes())
        m_err << "quorvexctl: note: " << note << '\n';
    return {};
}

Result<void> CtlContext::lockSettings()
{
    // The window keeps every setting in memory and writes them all back when it saves, so a
    // change made behind its back would be lost: refuse while it holds the data root.
    Workspace& ws = workspace();
    bool haveRoot = false;
    if (!m_dataRootOption.isEmpty()) {
        ws.setDataRoot(QDir(m_dataRootOption).absolutePath());
        haveRoot = true;
    } else {
        haveRoot = ws.readDataRoot().ok();
    }
    // With no data root known, or a path that is not a folder, there is nothing the window could
    // overwrite, so the call succeeds without a lock.
    if (!haveRoot || !QFileInfo(ws.dataRoot().path()).isDir())
        return {};
    if (auto lock = ws.lockDataRoot(); !lock) {
        if (ws.instanceLock().heldElsewhere())
            return Error{lock.errorText() +
                         QStringLiteral("; close it before changing settings from the command "
                                        "line")};
        return lock;
    }
    return {};
}
