// `quorvexctl probe`: checks the server settings without running the filter. Logs in to the
// POP3 server and reports how many messages wait there; with --smtp it also greets and logs in
// to the SMTP server. Nothing is retrieved, deleted or sent. Each step is reported as it ends;
// a certificate that does not verify is shown, and --trust stores it once the person compared
// its fingerprint.
#pragma once

#include "cli/CtlCommand.h"
#include "core/config/Result.h"
#include "core/session/ConnectionTest.h"
#include "core/session/Person.h"

#include <QStringList>

class SettingsStore;

class ProbeCommand : public CtlCommand
{
public:
    struct Probe
    {
        bool ok = false;
        int count = -1;     // messages waiting on the POP3 server
        QStringList report; // one line per step: what was tried and how it went
        QString error;      // the failed step's text
        CertificateProblem certificate;
        ConnectionTest::Server certificateServer = ConnectionTest::Server::Pop3;
        QString trustFingerprint; // --trust: the fingerprint the person compared
    };

    QString name() const override { return QStringLiteral("probe"); }
    QString arguments() const override
    {
        return QStringLiteral("[--pop SERVER] [--user NAME] [--smtp [SERVER]] [--timeout SECONDS] "
                              "[--trust FINGERPRINT]");
    }
    QString summary() const override;
    QString help() const override;
    // Prints the message count on the output and the steps on the error stream; exit status
    // 0, 1 when a server failed, 2 for wrong arguments.
    QCoro::Task<int> run(CtlContext& context, QStringList arguments) override;

    // The probe itself. What the arguments do not give comes from the "Servers" settings; the
    // password is asked through the person (quorvexctl: QUORVEX_PASSWORD, else the terminal).
    // An error is a wrong argument or a missing setting; a server's failure is in the Probe.
    static QCoro::Task<Result<Probe>> probe(SettingsStore& settings, Person& person,
                                            QStringList arguments);
    // "AB:CD:.." in any case, with or without the colons, the same for comparing.
    static QString normalisedFingerprint(const QString& text);
};
