#include "cli/CtlContext.h"

#include <QDir>

CtlContext::CtlContext(QTextStream& out, QTextStream& err, QString dataRootOption,
                       QString settingsFile)
    : m_out(out), m_err(err), m_dataRootOption(std::move(dataRootOption)),
      m_settingsFile(std::move(settingsFile))
{}

CtlContext::~CtlContext() = default;

Workspace& CtlContext::workspace()
{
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
    if (auto readable = ws.settings().status(); !readable)
        return readable;
    if (!m_dataRootOption.isEmpty()) {
        ws.setDataRoot(QDir(m_dataRootOption).absolutePath());
    } else if (auto root = ws.readDataRoot(); !root) {
        return root;
    }
    if (auto files = ws.CheckDataFiles(); !files)
        return Error{files.errorText() +
                     QStringLiteral("\n(data root: %1)").arg(ws.dataRoot().path())};
    if (access == Access::Changes) {
        if (auto lock = ws.lockDataRoot(); !lock) {
            if (!ws.instanceLock().heldElsewhere())
                return lock;
            return Error{lock.errorText() + QStringLiteral("; close it before changing anything "
                                                           "from the command line")};
        }
    }
    if (auto loaded = ws.loadAll(); !loaded)
        return loaded;
    for (const QString& note : ws.loadNotes())
        m_err << "quorvexctl: note: " << note << '\n';
    return {};
}
