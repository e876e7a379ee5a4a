// The large mail providers whose settings are known without asking the network: their domains,
// POP3 and SMTP server fields, the user name they expect, what a person must know before
// Quorvex can log in (POP3 switched on, an app password, no POP3 at all) and, for those with
// an OAuth2 sign-in for mail programs, its endpoints and scope. The account
// detection looks here first; the help page and the README list the same table.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

class MailProvider
{
    Q_DECLARE_TR_FUNCTIONS(MailProvider)

public:
    QString name;
    QStringList domains;
    // Server fields in the syntax of the settings ("pop3s://host:995", "host:587"); empty when
    // the provider offers no such server.
    QString pop3;
    QString smtp;
    // The name the provider's own servers give themselves in Authentication-Results headers
    // (RFC 8601), where it is known; empty otherwise.
    QString authservId;
    // Untranslated; notes() gives them in the person's language.
    QList<const char*> noteSources;
    // The provider's OAuth2 sign-in: `provider` is the "OAuth Provider" setting that picks it
    // ("Microsoft", "Google"); empty where the table knows none.
    struct OAuth
    {
        QString provider;
        QString authorizationUrl;
        QString tokenUrl;
        QString scope; // space-separated, as the authorization request sends it
        // The host of the loopback redirect the provider matches against the registration
        // (empty: 127.0.0.1, as RFC 8252 recommends).
        QString redirectHost = {};
        // Parameters the provider needs beside the standard ones ("a=b&c=d").
        QString extraQuery = {};
        // Whether POP3 and SMTP refuse a password: the detection then sets OAuth2 up.
        bool required = false;
    };
    OAuth oauth = {};

    QStringList notes() const;
    bool offersPop3() const { return !pop3.isEmpty(); }

    static const QList<MailProvider>& all();
    // The provider that hosts addresses at `domain` (compared without regard to case);
    // nullptr when the table does not know it.
    static const MailProvider* forDomain(const QString& domain);
    // The "OAuth Provider" choices: the table's OAuth2 sign-ins, then "Custom"
    // (OAuthConfig::customProvider()).
    static QStringList oauthProviders();
    // The table's OAuth2 sign-in named `provider` ("Microsoft", "Google"); nullptr when none.
    static const OAuth* oauthFor(const QString& provider);
    // The table as a Markdown list for the README and the help page (inside <pre> there).
    static QString listing();
};
