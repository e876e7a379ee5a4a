// Everything the program holds in memory, without any window: the settings store, the data
// root and one of each core model, with the start-up checks and the fixed orders in which the
// models are loaded (loadAll) and saved (SaveAll). The window, quorvexctl and the tests each
// build one Workspace and work on it.
#pragma once

#include "app/InstanceLock.h"
#include "app/RunStatus.h"
#include "config/DataRoot.h"
#include "config/FilterSettings.h"
#include "config/Result.h"
#include "config/ServerSettings.h"
#include "config/SettingsStore.h"

#include <QList>
#include <functional>
#include <memory>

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
    ServerSettings& servers() { return m_servers; }
    FilterSettings& filter() { return m_filter; }
    RunStatus& status() { return m_status; }
    InstanceLock& instanceLock() { return m_lock; }

    static QString error001();
    static QString error002();

    // Reads "DataRoot"; the error is the text to show ("Error #001" when it is missing).
    Result<void> readDataRoot();
    // Uses a data root given on the command line instead of the stored one.
    void setDataRoot(const QString& path) { m_dataRoot = DataRoot(path); }
    // Whether all fourteen data files can be opened for reading ("Error #002" when not).
    Result<void> CheckDataFiles() const;
    // Takes the instance lock of the data root.
    Result<void> lockDataRoot();

    // True until the welcome of the very first start has been shown.
    bool firstStart() const;
    Result<void> finishFirstStart();

    // Runs the loaders in the start-up order; stops at the first failure.
    Result<void> loadAll();
    bool loaded() const { return m_loaded; }
    // Runs the savers in their fixed order; stops at the first failure, whose message names
    // the file. Refused unless loadAll() succeeded.
    Result<void> SaveAll();

    QList<Step> loaders();
    QList<Step> savers();

private:
    Result<void> LoadSuspend();

    std::unique_ptr<SettingsStore> m_settings;
    DataRoot m_dataRoot;
    InstanceLock m_lock;
    bool m_loaded = false;
    RunStatus m_status;
    // The models. A new one is a member here plus one line in loaders() and in savers().
    ServerSettings m_servers;
    FilterSettings m_filter;
};
