// What a sign-in uses for each "OAuth Provider": the provider table's endpoints for Microsoft
// and Google whatever the Custom fields hold, the person's own for Custom, and what is missing
// before a sign-in can start.
#include "core/auth/OAuthConfig.h"
#include "core/config/ServerSettings.h"
#include "core/config/SettingsStore.h"

#include <QTemporaryDir>
#include <QTest>

class OAuthConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void fromSettings_data();
    void fromSettings();
    void providersFollowTheTable();
};

// Each row types the four Custom fields and a client ID, then names what OAuthConfig::from must
// yield; the missing column only has to appear somewhere inside missing(), so a row checks one gap
// and other gaps may be listed beside it.
void OAuthConfigTest::fromSettings_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("clientId");
    QTest::addColumn<QString>("authorizationUrl"); // the Custom fields as typed
    QTest::addColumn<QString>("tokenUrl");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("usedAuthorization");
    QTest::addColumn<QString>("usedScope");
    QTest::addColumn<QString>("missing"); // a text the missing() list holds; empty: usable

    // The typed authorization URL, token URL and the scope "all" are expected to be dropped in
    // favour of the Microsoft table entry's endpoint and its three scopes.
    QTest::newRow("microsoft ignores the custom fields")
        << "Microsoft"
        << "app-id"
        << "https://evil.example/authorize"
        << "https://evil.example/token"
        << "all"
        << "https://login.microsoftonline.com/common/oauth2/v2.0/authorize"
        << "https://outlook.office.com/POP.AccessAsUser.All https://outlook.office.com/SMTP.Send "
           "offline_access"
        << QString();
    // A lower-case provider name is still expected to end with Google's endpoint and scope.
    QTest::newRow("google") << "google"
                            << "123.apps.googleusercontent.com" << QString() << QString()
                            << QString() << "https://accounts.google.com/o/oauth2/v2/auth"
                            << "https://mail.google.com/" << QString();
    // Expected to be tidied: the spaces around the authorization URL are trimmed, and the runs of
    // spaces in "  mail   offline " collapse to "mail offline".
    QTest::newRow("custom") << "Custom"
                            << "quorvex"
                            << " https://id.example.org/authorize "
                            << "https://id.example.org/token"
                            << "  mail   offline "
                            << "https://id.example.org/authorize"
                            << "mail offline" << QString();
    // A client ID of only spaces trims to empty (see the clientId check below) and is expected to
    // be reported as the missing client ID.
    QTest::newRow("no client id") << "Google"
                                  << "  " << QString() << QString() << QString()
                                  << "https://accounts.google.com/o/oauth2/v2/auth"
                                  << "https://mail.google.com/"
                                  << "client ID";
    // The client secret and the refresh token would travel in the clear.
    QTest::newRow("custom over plain http") << "Custom"
                                            << "quorvex"
                                            << "https://id.example.org/authorize"
                                            << "http://id.example.org/token"
                                            << "mail"
                                            << "https://id.example.org/authorize"
                                            << "mail"
                                            << "token URL";
    // With no URLs typed, the authorization URL reads back as an empty string and is the gap
    // expected in missing().
    QTest::newRow("custom without anything") << "Custom"
                                             << "quorvex" << QString() << QString() << QString()
                                             << QString() << QString() << "authorization URL";
    // Both URLs are present, so the empty scope is the gap that missing() must name.
    QTest::newRow("custom without scope")
        << "Custom"
        << "quorvex"
        << "https://id.example.org/authorize"
        << "https://id.example.org/token" << QString() << "https://id.example.org/authorize"
        << QString() << "scope";
}

void OAuthConfigTest::fromSettings()
{
    QFETCH(QString, provider);
    QFETCH(QString, clientId);
    QFETCH(QString, authorizationUrl);
    QFETCH(QString, tokenUrl);
    QFETCH(QString, scope);
    QFETCH(QString, usedAuthorization);
    QFETCH(QString, usedScope);
    QFETCH(QString, missing);

    // A fresh settings file in a temporary directory for every row, so no row reads values another
    // row stored.
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    ServerSettings servers(store);
    servers.setUsesOAuth(true);
    servers.setOAuthProvider(provider);
    servers.setOAuthClientId(clientId);
    servers.setOAuthAuthorizationUrl(authorizationUrl);
    servers.setOAuthTokenUrl(tokenUrl);
    servers.setOAuthScope(scope);
    // Confirms the setter stored the flag before the config is derived from these settings.
    QVERIFY(servers.usesOAuth());

    const OAuthConfig config = OAuthConfig::from(servers);
    QCOMPARE(config.authorizationUrl.toString(), usedAuthorization);
    QCOMPARE(config.scope, usedScope);
    // The client ID is expected trimmed, so the "  " row expects an empty ID.
    QCOMPARE(config.clientId, clientId.trimmed());
    // An empty expectation demands that missing() be exactly empty, not merely free of one text.
    if (missing.isEmpty()) {
        QCOMPARE(config.missing(), QString());
    } else {
        QVERIFY2(config.missing().contains(missing), qPrintable(config.missing()));
    }
}

void OAuthConfigTest::providersFollowTheTable()
{
    QCOMPARE(OAuthConfig::providers(),
             QStringList({QStringLiteral("Google"), QStringLiteral("Microsoft"),
                          QStringLiteral("Custom")}));
    // The Microsoft token endpoint sits beside its authorization endpoint.
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    ServerSettings servers(store);
    // Only the provider is set here, so the token URL can come from nothing but the provider
    // table.
    servers.setOAuthProvider(QStringLiteral("Microsoft"));
    QCOMPARE(OAuthConfig::from(servers).tokenUrl,
             QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token")));
    servers.setOAuthProvider(QStringLiteral("Google"));
    QCOMPARE(OAuthConfig::from(servers).tokenUrl,
             QUrl(QStringLiteral("https://oauth2.googleapis.com/token")));
    // An unknown name is the default, never an empty provider.
    servers.setOAuthProvider(QStringLiteral("Yahoo"));
    // Reading back after storing an unknown name must give the first entry of providers(), which
    // by the check above is "Google".
    QCOMPARE(servers.oauthProvider(), OAuthConfig::providers().first());
}

QTEST_GUILESS_MAIN(OAuthConfigTest)
#include "tst_oauthconfig.moc"
