// What a sign-in and the token endpoint need to know about the person's OAuth2 account: the
// provider's endpoints and scope (from the provider table, or the person's own for "Custom")
// and the client registered with it. Read afresh from the Servers settings before each use.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QUrl>

class ServerSettings;

class OAuthConfig
{
    Q_DECLARE_TR_FUNCTIONS(OAuthConfig)

public:
    QString provider; // "Microsoft", "Google" or "Custom"
    QString clientId;
    QString clientSecret; // optional; many providers issue none to desktop programs
    QUrl authorizationUrl;
    QUrl tokenUrl;
    QString scope; // space-separated
    // The loopback redirect's host as the provider expects it ("127.0.0.1" or "localhost"),
    // and what else its authorization request needs ("access_type=offline").
    QString redirectHost = QStringLiteral("127.0.0.1");
    QString extraQuery;

    // The provider that takes the endpoints and scope from the settings themselves.
    static QString customProvider() { return QStringLiteral("Custom"); }
    // The "OAuth Provider" choices: the provider table's OAuth2 sign-ins, then "Custom".
    static QStringList providers();

    // The endpoints and scope of the table's provider, or the settings' own for "Custom".
    static OAuthConfig from(const ServerSettings& servers);
    // Empty when a sign-in can start; otherwise what is still to fill in, for the person ("the
    // OAuth client ID, a token URL starting with https://"). An endpoint that is no https://
    // address counts as missing: the client secret and the tokens never travel unencrypted.
    QString missing() const;
};
