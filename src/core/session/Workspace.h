// Everything the program holds in memory, without any window: the settings store, the data
// root and one of each core model, with the start-up checks and the fixed orders in which the
// models are loaded (loadAll) and saved (SaveAll). The window, quorvexctl and the tests each
// build one Workspace and work on it.
#pragma once

#include "core/auth/TokenStore.h"
#include "core/config/FilterSettings.h"
#include "core/config/Result.h"
#include "core/config/ServerSettings.h"
#include "core/config/SettingsStore.h"
#include "core/config/StoredPassword.h"
#include "core/data/DataRoot.h"
#include "core/filter/CodeBook.h"
#include "core/filter/IssueTimes.h"
#include "core/lists/PasswordList.h"
#include "core/lists/ReplyTexts.h"
#include "core/lists/SenderList.h"
#include "core/quarantine/Quarantine.h"
#include "core/requests/PendingRequests.h"
#include "core/session/EventLog.h"
#include "core/session/InstanceLock.h"
#include "core/session/MailScheduler.h"
#include "core/stats/DailyStats.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

class Workspace
{
public:
    // One loading or saving step, named for reports and tests.
    struct Step
    {
        QString name;
        std::function<Result<void>()> run;
    };

    // Opens the user's settings store.
    Workspace();
    // Works on the given store (tests, a settings file of its own).
    explicit Workspace(std::unique_ptr<SettingsStore> store);
    ~Workspace();

    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    SettingsStore& settings() { return *m_settings; }
    const DataRoot& dataRoot() const { return m_dataRoot; }
    InstanceLock& instanceLock() { return m_lock; }
    // The check timer, suspension and status; follows servers() for "Check Mail" and
    // "Check Minutes".
    MailScheduler& scheduler() { return m_scheduler; }

    ServerSettings& servers() { return m_servers; }
    // Where the mail password is kept (the desktop keyring or the settings file).
    StoredPassword& storedPassword() { return m_storedPassword; }
    // Where the OAuth2 tokens of the last sign-in are kept (the same places as the password).
    TokenStore& tokenStore() { return m_tokenStore; }
    FilterSettings& filter() { return m_filter; }
    EventLog& log() { return m_log; }
    ReplyTexts& replyTexts() { return m_replyTexts; }
    PasswordList& passwords() { return m_passwords; }
    SenderList& addressAccept() { return m_addressAccept; }
    SenderList& addressRefuse() { return m_addressRefuse; }
    SenderList& domainAccept() { return m_domainAccept; }
    SenderList& domainRefuse() { return m_domainRefuse; }
    PendingRequests& requests() { return m_requests; }
    CodeBook& codes() { return m_codes; }
    IssueTimes& issueTimes() { return m_times; }
    Quarantine& quarantine() { return m_quarantine; }
    DailyStats& stats() { return m_stats; }

    static QString error001();
    // The report, its first and last lines as documented, naming each file in between.
    static QString error002(const QStringList& problems);

    // Reads "DataRoot"; the error is the text to show ("Error #001" when it is missing).
    Result<void> readDataRoot();
    // Uses a data root given on the command line instead of the stored one.
    void setDataRoot(const QString& path);
    // Whether all fourteen data files can be opened for reading and none (nor requests.dat)
    // is a symbolic link ("Error #002" naming each file when not).
    Result<void> CheckDataFiles() const;
    // Takes the instance lock of the data root.
    Result<void> lockDataRoot();

    // The start-up, the same for the window and quorvexctl: the settings store is readable, the
    // data root is read (or the one given is used), the data set is complete, the instance lock
    // is taken when asked for, and the loaders run. On failure, the step that failed and the
    // text to show.
    enum class OpenStep
    {
        Settings,
        DataRoot,
        DataFiles,
        Lock,
        Load,
    };
    struct OpenFailure
    {
        OpenStep step;
        QString text;
    };
    struct OpenOptions
    {
        QString dataRoot; // empty: the stored "DataRoot"
        bool lock = true;
    };
    std::optional<OpenFailure> open(const OpenOptions& options);

    // True until the welcome of the very first start has been shown.
    bool firstStart() const;
    Result<void> finishFirstStart();

    // Runs the loaders in the start-up order; stops at the first failure.
    Result<void> loadAll();
    bool loaded() const { return m_loaded; }
    // What the last loadAll() found unexpected but kept (odd bytes in data files, settings
    // out of range): one sentence each, to be told to the person once.
    const QStringList& loadNotes() const { return m_loadNotes; }
    // The one message that tells them.
    static QString loadNotesText(const QStringList& notes);
    // Runs every saver in their fixed order, even after a failure, and reports all failures
    // at once, each naming its file. Refused unless loadAll() succeeded.
    Result<void> SaveAll();

    QList<Step> loaders();
    QList<Step> savers();

private:
    Result<void> LoadSuspend();
    Result<void> LoadLists();
    Result<void> SaveLists();
    // The times of the codes and requests still outstanding.
    Result<void> SaveIssueTimes();

    std::unique_ptr<SettingsStore> m_settings;
    DataRoot m_dataRoot;
    InstanceLock m_lock;
    bool m_loaded = false;
    QStringList m_loadNotes;
    // The models. A new one is a member here plus one line in loaders() and in savers().
    ServerSettings m_servers;
    StoredPassword m_storedPassword;
    TokenStore m_tokenStore;
    FilterSettings m_filter;
    EventLog m_log;
    ReplyTexts m_replyTexts;
    PasswordList m_passwords;
    SenderList m_addressAccept;
    SenderList m_addressRefuse;
    SenderList m_domainAccept;
    SenderList m_domainRefuse;
    PendingRequests m_requests;
    CodeBook m_codes;
    IssueTimes m_times;
    Quarantine m_quarantine;
    DailyStats m_stats;
    MailScheduler m_scheduler;
};
