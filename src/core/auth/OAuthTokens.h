// The tokens one OAuth2 sign-in gave: the access token a login sends, its expiry, and the
// refresh token that gets the next one without the browser. How TokenStore keeps them is
// `stored()`/`fromStored()`; no debug output exists for them, so none can reach a log.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <chrono>
#include <optional>

struct OAuthTokens
{
    QByteArray accessToken;
    QByteArray refreshToken;
    QDateTime expiresAt; // UTC; invalid when the provider gave no lifetime (taken as expired)

    // Whether the access token is gone or will be within `margin` of now.
    bool expiresWithin(std::chrono::seconds margin) const;
    bool operator==(const OAuthTokens& other) const = default;

    // One line of printable ASCII for the keyring or the settings file: a version, the two
    // tokens in base64url and the expiry in seconds since 1970.
    QByteArray stored() const;
    // nullopt for a text that is not such a line (a damaged entry means signing in again).
    static std::optional<OAuthTokens> fromStored(const QByteArray& text);
};
