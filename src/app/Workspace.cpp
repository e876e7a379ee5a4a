#include "app/Workspace.h"

#include "config/DataFile.h"

#include <QDir>

Workspace::Workspace() : Workspace(std::make_unique<SettingsStore>()) {}

Workspace::Workspace(std::unique_ptr<SettingsStore> store)
    : m_settings(std::move(store)), m_servers(*m_settings), m_filter(*m_settings)
{
}

Workspace::~Workspace() = default;

QString Workspace::error001()
{
    return QStringLiteral("Error #001: DataRoot Missing From Registry  \n"
                          "Please refer to documentation for repair instructions.");
}

QString Workspace::error002()
{
    return QStringLiteral("Error #002: Data Files Missing\n"
                          "Please refer to documentation for repair instructions.");
}

Result<void> Workspace::readDataRoot()
{
    const QString path =
        m_settings->ReadString(QStringLiteral("Directories"), QStringLiteral("DataRoot"),
                               QStringLiteral("error"));
    if (path == QLatin1String("error"))
        return Error{error001()};
    const QString repair = QStringLiteral("\nPlease refer to documentation for repair instructions.");
    // A relative or padded path would silently point at some other folder (one that depends on
    // where the program was started), so neither is guessed at.
    if (path != path.trimmed())
        return Error{QStringLiteral("The DataRoot setting \"%1\" in %2 begins or ends with blank "
                                    "space.")
                         .arg(path, m_settings->fileName()) +
                     repair};
    if (!QDir::isAbsolutePath(path))
        return Error{QStringLiteral("The DataRoot setting \"%1\" in %2 is not an absolute path.")
                         .arg(path, m_settings->fileName()) +
                     repair};
    m_dataRoot = DataRoot(path);
    return {};
}

Result<void> Workspace::CheckDataFiles() const
{
    // Every file is tried, and one report covers however many are missing.
    if (!m_dataRoot.unreadableDataFiles().isEmpty())
        return Error{error002()};
    return {};
}

Result<void> Workspace::lockDataRoot()
{
    return m_lock.acquire(m_dataRoot.path());
}

bool Workspace::firstStart() const
{
    return m_settings->ReadBool(QStringLiteral("First Time"), QStringLiteral("First Time"), true);
}

Result<void> Workspace::finishFirstStart()
{
    m_settings->WriteBool(QStringLiteral("First Time"), QStringLiteral("First Time"), false);
    return m_settings->sync();
}

Result<void> Workspace::LoadSuspend()
{
    if (auto loaded = m_filter.LoadSuspend(); !loaded)
        return loaded;
    if (m_filter.suspendOnStart()) {
        m_status.setSuspended(true);
        m_status.setTrayImage(RunStatus::Suspended);
    }
    return {};
}

// The start-up order. Each model adds its loader on its own line, at its place.
QList<Workspace::Step> Workspace::loaders()
{
    return {
        {QStringLiteral("LoadSuspend"), [this] { return LoadSuspend(); }},
        // LoadLog: log.dat and "Clear After"
        {QStringLiteral("LoadServers"), [this] { return m_servers.LoadServers(); }},
        // LoadReplyTexts: the five reply texts and "RepeatOffendersNoMessage"
        // LoadPasswords: passwords.dat and "Disable Override"
        // LoadLists: goodaddr.dat, badaddr.dat, gooddom.dat, baddom.dat
        {QStringLiteral("LoadTechnique"), [this] { return m_filter.LoadTechnique(); }},
        // LoadPendingRequests. Until the pending requests model joins, the file is only read, so
        // that a missing or unreadable requests.dat still ends the start.
        {QStringLiteral("LoadPendingRequests"),
         [this]() -> Result<void> {
             if (auto read = DataFile::readBytes(m_dataRoot.file(DataRoot::requestsFileName()));
                 !read)
                 return read.error();
             return {};
         }},
        // LoadRequestCodes: reqcodes.dat
        // LoadReturnCodes: retcodes.dat
        {QStringLiteral("LoadMagicNumber"), [this] { return m_filter.LoadMagicNumber(); }},
    };
}

// The saving order. The request and return codes are not here: they are written at every
// change.
QList<Workspace::Step> Workspace::savers()
{
    return {
        // SaveReplyTexts
        {QStringLiteral("SaveServers"), [this] { return m_servers.SaveServers(); }},
        // SavePasswords
        // SaveLists
        // SaveLog
        {QStringLiteral("SaveTechnique"), [this] { return m_filter.SaveTechnique(); }},
        // SavePendingRequests
        {QStringLiteral("SaveMagicNumber"), [this] { return m_filter.SaveMagicNumber(); }},
        {QStringLiteral("SaveSuspend"), [this] { return m_filter.SaveSuspend(); }},
    };
}

Result<void> Workspace::loadAll()
{
    for (const Step& step : loaders()) {
        if (auto done = step.run(); !done)
            return done;
    }
    m_loaded = true;
    return {};
}

Result<void> Workspace::SaveAll()
{
    // Saving what was never loaded would overwrite the files with empty models.
    if (!m_loaded)
        return Error{QStringLiteral("Nothing was loaded, so nothing is saved")};
    for (const Step& step : savers()) {
        if (auto done = step.run(); !done)
            return done;
    }
    return {};
}
