#include "core/session/Workspace.h"

#include "core/data/DataRoot.h"
#include "core/data/LoadNotes.h"

#include <QCoreApplication>
#include <QDir>

Workspace::Workspace() : Workspace(std::make_unique<SettingsStore>()) {}

Workspace::Workspace(std::unique_ptr<SettingsStore> store)
    : m_settings(std::move(store)), m_servers(*m_settings),
      m_storedPassword(m_servers, *m_settings), m_tokenStore(*m_settings), m_filter(*m_settings),
      m_scheduler(m_servers)
{
    m_scheduler.setRequests(&m_requests);
    m_codes.setIssueTimes(&m_times);
}

void Workspace::setDataRoot(const QString& path)
{
    m_dataRoot = DataRoot(path);
    m_codes.setDataRoot(m_dataRoot);
}

Workspace::~Workspace() = default;

QString Workspace::error001()
{
    return QCoreApplication::translate("Workspace",
                                       "Error #001: DataRoot Missing From Registry  \n"
                                       "Please refer to documentation for repair instructions.");
}

QString Workspace::error002(const QStringList& problems)
{
    QString text = QCoreApplication::translate("Workspace", "Error #002: Data Files Missing\n");
    for (const QString& problem : problems)
        text += problem + u'\n';
    return text + QCoreApplication::translate(
                      "Workspace", "Please refer to documentation for repair instructions.");
}

QString Workspace::loadNotesText(const QStringList& notes)
{
    return QCoreApplication::translate(
               "Workspace", "Quorvex found something unexpected while loading its data, and "
                            "kept it as it was:\n\n") +
           notes.join(QStringLiteral("\n\n"));
}

Result<void> Workspace::readDataRoot()
{
    const QString path = m_settings->read(SettingKey::DataRoot);
    if (path == SettingKey::of(SettingKey::DataRoot).defaultValue)
        return Error{error001() +
                     QStringLiteral("\n\nTo make one, run \"quorvexctl setup\": it creates a data "
                                    "root with every data file and names it in %1.")
                         .arg(m_settings->fileName())};
    const QString repair =
        QStringLiteral("\nPlease refer to documentation for repair instructions.");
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
    setDataRoot(path);
    return {};
}

Result<void> Workspace::CheckDataFiles() const
{
    // Every file is tried, and one report covers however many are missing.
    if (const QStringList problems = m_dataRoot.dataFileProblems(); !problems.isEmpty())
        return Error{error002(problems) +
                     QStringLiteral("\n\n\"quorvexctl setup %1\" adds the missing files and keeps "
                                    "the others.")
                         .arg(m_dataRoot.path())};
    return {};
}

std::optional<Workspace::OpenFailure> Workspace::open(const OpenOptions& options)
{
    if (auto readable = m_settings->status(); !readable)
        return OpenFailure{OpenStep::Settings, readable.errorText()};
    if (!options.dataRoot.isEmpty()) {
        setDataRoot(options.dataRoot);
    } else if (auto root = readDataRoot(); !root) {
        return OpenFailure{OpenStep::DataRoot, root.errorText()};
    }
    if (auto files = CheckDataFiles(); !files)
        return OpenFailure{OpenStep::DataFiles, files.errorText()};
    if (options.lock) {
        if (auto lock = lockDataRoot(); !lock)
            return OpenFailure{OpenStep::Lock, lock.errorText()};
    }
    // Only the holder of the data root moves the password out of the settings file.
    m_storedPassword.setMayChangeFile(options.lock);
    m_tokenStore.setMayChangeFile(options.lock);
    if (auto loaded = loadAll(); !loaded)
        return OpenFailure{OpenStep::Load, loaded.errorText()};
    return std::nullopt;
}

Result<void> Workspace::lockDataRoot()
{
    return m_lock.acquire(m_dataRoot.path());
}

bool Workspace::firstStart() const
{
    return m_settings->readBool(SettingKey::FirstTime);
}

Result<void> Workspace::finishFirstStart()
{
    m_settings->writeBool(SettingKey::FirstTime, false);
    return m_settings->sync();
}

Result<void> Workspace::LoadSuspend()
{
    if (auto loaded = m_filter.LoadSuspend(); !loaded)
        return loaded;
    if (m_filter.suspendOnStart())
        m_scheduler.suspend();
    return {};
}

// The four sender lists; each file is read whole before the next.
Result<void> Workspace::LoadLists()
{
    const std::pair<SenderList*, DataRoot::File> lists[] = {
        {&m_addressAccept, DataRoot::File::GoodAddr},
        {&m_addressRefuse, DataRoot::File::BadAddr},
        {&m_domainAccept, DataRoot::File::GoodDom},
        {&m_domainRefuse, DataRoot::File::BadDom},
    };
    for (const auto& [list, name] : lists) {
        if (auto loaded = list->load(m_dataRoot.file(name)); !loaded)
            return loaded;
    }
    return {};
}

Result<void> Workspace::SaveLists()
{
    const std::pair<const SenderList*, DataRoot::File> lists[] = {
        {&m_addressAccept, DataRoot::File::GoodAddr},
        {&m_addressRefuse, DataRoot::File::BadAddr},
        {&m_domainAccept, DataRoot::File::GoodDom},
        {&m_domainRefuse, DataRoot::File::BadDom},
    };
    // Every list is written even when one fails, so one bad file costs no other list.
    QStringList errors;
    for (const auto& [list, name] : lists) {
        if (auto saved = list->save(m_dataRoot.file(name)); !saved)
            errors.append(saved.errorText());
    }
    if (!errors.isEmpty())
        return Error{errors.join(u'\n')};
    return {};
}

// The start-up order. Each model adds its loader on its own line, at its place.
QList<Workspace::Step> Workspace::loaders()
{
    return {
        {QStringLiteral("LoadSuspend"), [this] { return LoadSuspend(); }},
        {QStringLiteral("LoadLog"), [this] { return m_log.load(m_dataRoot, *m_settings); }},
        {QStringLiteral("LoadServers"), [this] { return m_servers.LoadServers(); }},
        {QStringLiteral("LoadReplyTexts"),
         [this] { return m_replyTexts.load(m_dataRoot, *m_settings); }},
        {QStringLiteral("LoadPasswords"),
         [this] { return m_passwords.load(m_dataRoot, *m_settings); }},
        {QStringLiteral("LoadLists"), [this] { return LoadLists(); }},
        {QStringLiteral("LoadTechnique"), [this] { return m_filter.LoadTechnique(); }},
        {QStringLiteral("LoadPendingRequests"),
         [this] { return m_requests.load(m_dataRoot.file(DataRoot::requestsFileName())); }},
        {QStringLiteral("LoadRequestCodes"), [this] { return m_codes.LoadRequestCodes(); }},
        {QStringLiteral("LoadReturnCodes"), [this] { return m_codes.LoadReturnCodes(); }},
        // When the codes and requests above were issued (missing in older data roots).
        {QStringLiteral("LoadIssueTimes"),
         [this] { return m_times.load(m_dataRoot.file(IssueTimes::fileName())); }},
        {QStringLiteral("LoadMagicNumber"), [this] { return m_filter.LoadMagicNumber(); }},
        // The copies of deleted messages: a run deletes nothing it could not keep a copy of.
        {QStringLiteral("LoadQuarantine"),
         [this] {
             m_quarantine.setKeepDays(Quarantine::readKeepDays(*m_settings));
             return m_quarantine.open(m_dataRoot.path());
         }},
        // Only figures: a file that cannot be read is noted, never a reason not to start.
        {QStringLiteral("LoadStatistics"),
         [this] {
             m_stats.load(m_dataRoot.file(DailyStats::fileName()));
             return Result<void>();
         }},
    };
}

// The saving order. The request and return codes are not here: they are written at every
// change. The last step writes whatever the savers left in the settings store.
QList<Workspace::Step> Workspace::savers()
{
    return {
        {QStringLiteral("SaveReplyTexts"),
         [this] { return m_replyTexts.save(m_dataRoot, *m_settings); }},
        {QStringLiteral("SaveServers"), [this] { return m_servers.SaveServers(); }},
        {QStringLiteral("SavePasswords"),
         [this] { return m_passwords.save(m_dataRoot, *m_settings); }},
        {QStringLiteral("SaveLists"), [this] { return SaveLists(); }},
        {QStringLiteral("SaveLog"), [this] { return m_log.save(m_dataRoot, *m_settings); }},
        {QStringLiteral("SaveTechnique"), [this] { return m_filter.SaveTechnique(); }},
        {QStringLiteral("SavePendingRequests"),
         [this] { return m_requests.save(m_dataRoot.file(DataRoot::requestsFileName())); }},
        {QStringLiteral("SaveIssueTimes"), [this] { return SaveIssueTimes(); }},
        {QStringLiteral("SaveMagicNumber"), [this] { return m_filter.SaveMagicNumber(); }},
        {QStringLiteral("SaveSuspend"), [this] { return m_filter.SaveSuspend(); }},
        {QStringLiteral("SaveQuarantineDays"),
         [this] {
             Quarantine::writeKeepDays(*m_settings, m_quarantine.keepDays());
             return Result<void>();
         }},
        {QStringLiteral("sync settings"), [this] { return m_settings->sync(); }},
    };
}

Result<void> Workspace::SaveIssueTimes()
{
    QList<QByteArray> senders;
    for (const PendingRequest& request : m_requests.requests())
        senders.append(request.sender);
    return m_times.save(m_dataRoot.file(IssueTimes::fileName()), m_codes.RequestCodes(),
                        m_codes.ReturnCodes(), senders);
}

Result<void> Workspace::loadAll()
{
    // Collected while the loaders run, so that the person hears of each problem once.
    LoadNotes notes;
    for (const QString& note : m_settings->check())
        LoadNotes::add(note);
    for (const Step& step : loaders()) {
        if (auto done = step.run(); !done)
            return done;
    }
    m_loadNotes = notes.notes();
    m_loaded = true;
    return {};
}

Result<void> Workspace::SaveAll()
{
    // Saving what was never loaded would overwrite the files with empty models.
    if (!m_loaded)
        return Error{QStringLiteral("Nothing was loaded, so nothing is saved")};
    // One file that cannot be written must not keep the others from being saved: every saver
    // runs, and the person hears once about all that failed.
    QStringList failures;
    for (const Step& step : savers()) {
        if (auto done = step.run(); !done)
            failures << done.errorText();
    }
    if (!failures.isEmpty())
        return Error{failures.join(u'\n')};
    return {};
}
