// `quorvexctl probe`: checks the server settings without running the filter. Logs in to the
// POP3 server and reports how many messages wait there; with --smtp it also logs in to the
// SMTP server. Nothing is retrieved, deleted or sent.
#pragma once

#include "app/Person.h"
#include "config/Result.h"

#include <QCoroTask>
#include <QStringList>

class SettingsStore;

class ProbeCommand
{
public:
    ProbeCommand(const SettingsStore& settings, Person& person);

    // Arguments after "probe": [--pop SERVER] [--user NAME] [--smtp [SERVER]]
    // [--timeout SECONDS]. What is not given comes from the "Servers" settings; the password
    // is asked through the person (quorvexctl: QUORVEX_PASSWORD, else the terminal).
    // The result is the message count.
    QCoro::Task<Result<int>> run(QStringList arguments);
    // Progress lines for the person ("POP3 ...: logged in over TLS").
    QStringList report() const { return m_report; }

    static QString usage();

private:
    const SettingsStore& m_settings;
    Person& m_person;
    QStringList m_report;
};
