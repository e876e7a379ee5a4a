// A journey's account: its own settings folder and data root, set up through quorvexctl.
#pragma once

#include "JourneyDesktop.h"
#include "TestServers.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

// A person's account: settings of its own, a data root made by `quorvexctl setup`.
struct Account
{
    // Holds config and root both, so the account's files go when the object does.
    QTemporaryDir home;
    QString config() const { return home.path() + QStringLiteral("/config"); }
    QString root() const { return home.path() + QStringLiteral("/root"); }
    QString settingsFile() const { return config() + QStringLiteral("/Brennick/Quorvex.ini"); }

    // Adds XDG_CONFIG_HOME to the desktop's environment so that programs run with it use this
    // account's config folder, where settingsFile lies.
    QProcessEnvironment env(const Desktop& desktop) const
    {
        QProcessEnvironment e = desktop.env();
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        return e;
    }
    // The password travels in QUORVEX_PASSWORD and is set only when non-empty. status starts at -1
    // for run to fill in.
    int ctl(const Desktop& desktop, const QStringList& arguments,
            const QString& password = {}) const
    {
        QProcessEnvironment e = env(desktop);
        if (!password.isEmpty())
            e.insert(QStringLiteral("QUORVEX_PASSWORD"), password);
        int status = -1;
        run(binary(QStringLiteral("quorvexctl")), arguments, e, &status);
        return status;
    }
    bool setup(const Desktop& desktop) const
    {
        return ctl(desktop, {QStringLiteral("setup"), root()}) == 0;
    }
    QString setting(const QString& key) const
    {
        // Reads the ini file directly; a missing key gives an empty string.
        return QSettings(settingsFile(), QSettings::IniFormat).value(key).toString();
    }
    // Points the account at a fresh mailbox on the test servers.
    bool configure(const Desktop& desktop, const TestServers::Mailbox& box, bool timed) const
    {
        TestServers& servers = TestServers::instance();
        const QList<QStringList> sets{
            {QStringLiteral("Servers/POP3 Server"), servers.popPlain()},
            {QStringLiteral("Servers/SMTP Server"), servers.smtpPlain()},
            {QStringLiteral("Servers/User Name"), QString::fromLatin1(box.user)},
            {QStringLiteral("Servers/Return Address"), QStringLiteral("me@journey.test")},
            {QStringLiteral("Servers/Save Password"), QStringLiteral("1")},
            {QStringLiteral("Servers/Check Mail"),
             timed ? QStringLiteral("1") : QStringLiteral("0")},
            {QStringLiteral("Servers/Check Minutes"), QStringLiteral("1")},
        };
        // Each setting is one `quorvexctl config set` call, and the first non-zero exit stops the
        // rest. "Check Mail" is 1 only when timed, and the interval is one minute.
        for (const QStringList& set : sets) {
            if (ctl(desktop, QStringList{QStringLiteral("config"), QStringLiteral("set")} + set) !=
                0)
                return false;
        }
        // The password is set last, through the environment rather than as an argument.
        return ctl(desktop,
                   {QStringLiteral("config"), QStringLiteral("set"),
                    QStringLiteral("Servers/MailPassword")},
                   QString::fromLatin1(box.password)) == 0;
    }
    QByteArray file(const QString& name) const
    {
        QFile f(root() + QStringLiteral("/data/") + name);
        // Reads root/data/name; a missing file and an empty file both give an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
