/*
 * Builds an OAuthConfig from the server settings. A provider found in the provider table supplies
 * the endpoints, scope, redirect host and extra query; otherwise the settings' own URLs and scope
 * are used. missing() then names, for the person, each required piece that is empty or not an
 * https address.
 */
#include "core/auth/OAuthConfig.h"

#include "core/config/ServerSettings.h"
#include "core/detect/MailProvider.h"

namespace {

bool usableEndpoint(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

QStringList OAuthConfig::providers()
{
    return MailProvider::oauthProviders();
}

OAuthConfig OAuthConfig::from(const ServerSettings& servers)
{
    OAuthConfig config;
    config.provider = servers.oauthProvider();
    config.clientId = servers.oauthClientId().trimmed();
    config.clientSecret = servers.oauthClientSecret().trimmed();
    if (const MailProvider::OAuth* known = MailProvider::oauthFor(config.provider)) {
        config.authorizationUrl = QUrl(known->authorizationUrl);
        config.tokenUrl = QUrl(known->tokenUrl);
        config.scope = known->scope;
        if (!known->redirectHost.isEmpty())
            config.redirectHost = known->redirectHost;
        config.extraQuery = known->extraQuery;
    } else {
        // In StrictMode malformed text yields an invalid URL, which missing() then reports.
        config.authorizationUrl = QUrl(servers.oauthAuthorizationUrl().trimmed(), QUrl::StrictMode);
        config.tokenUrl = QUrl(servers.oauthTokenUrl().trimmed(), QUrl::StrictMode);
        config.scope = servers.oauthScope().simplified();
    }
    return config;
}

QString OAuthConfig::missing() const
{
    QStringList wanted;
    if (clientId.isEmpty())
        wanted << tr("the OAuth client ID");
    if (!usableEndpoint(authorizationUrl))
        wanted << tr("an authorization URL starting with https://");
    if (!usableEndpoint(tokenUrl))
        wanted << tr("a token URL starting with https://");
    if (scope.isEmpty())
        wanted << tr("the scope");
    return wanted.join(QStringLiteral(", "));
}
