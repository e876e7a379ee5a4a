// One program's view of the mail password for core tests: a settings file of its own, the
// "Servers" model and the StoredPassword over them, reopened as at a new start.
#pragma once

#include "PrivateKeyring.h"

#include "core/config/ServerSettings.h"
#include "core/config/SettingsStore.h"
#include "core/config/StoredPassword.h"
#include "core/session/MailPassword.h"
#include "core/session/Person.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <optional>

struct PasswordSession
{
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<ServerSettings> servers;
    std::unique_ptr<StoredPassword> stored;

    explicit PasswordSession(const QByteArray& ini = {})
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Brennick")));
        QFile f(ini_());
        if (f.open(QIODevice::WriteOnly))
            f.write(ini);
        f.close();
        reopen();
    }
    QString ini_() const { return dir.filePath(QStringLiteral("Brennick/Quorvex.ini")); }
    // As at a start of the program: a fresh look at the file and the keyring.
    void reopen()
    {
        stored.reset();
        servers.reset();
        store = std::make_unique<SettingsStore>(ini_());
        servers = std::make_unique<ServerSettings>(*store);
        (void)servers->LoadServers();
        stored = std::make_unique<StoredPassword>(*servers, *store);
        stored->setMayChangeFile(true);
    }
    // What the file on disk holds, read afresh; nullopt when the key is not there at all.
    std::optional<QString> inFile() const
    {
        QSettings s(ini_(), QSettings::IniFormat);
        const QVariant v = s.value(QStringLiteral("Servers/MailPassword"));
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    }
    // Whether any file in the settings folder still holds these bytes (a backup, a temporary
    // file, the old file itself).
    bool anyFileHolds(const QByteArray& bytes) const
    {
        return PrivateKeyring::folderHolds(dir.path(), bytes);
    }
    // SaveAll's part: the servers section, then the keyring.
    Result<void> save()
    {
        if (auto saved = servers->SaveServers(); !saved)
            return saved;
        return QCoro::waitFor(stored->save());
    }
    // A login's way to the password.
    bool ensure(Person& person)
    {
        return QCoro::waitFor(ensureTask(servers.get(), &person, stored.get()));
    }

private:
    static QCoro::Task<bool> ensureTask(ServerSettings* servers, Person* person,
                                        StoredPassword* stored)
    {
        co_return co_await MailPassword::ensure(*servers, *person, stored);
    }
};
