/*
 * Writes the token set as one line of four space-separated fields, reads that line back and
 * refuses any other shape, and tells whether the access token should be renewed.
 */
#include "core/auth/OAuthTokens.h"

#include <QList>

namespace {

constexpr auto base64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
const QByteArray version = "1";

} // namespace

bool OAuthTokens::expiresWithin(std::chrono::seconds margin) const
{
    // No access token, or no known lifetime, counts as expired whatever the margin.
    if (accessToken.isEmpty() || !expiresAt.isValid())
        return true;
    // With a margin of 60 seconds, a token that expires 30 seconds from now already counts as
    // expired.
    return QDateTime::currentDateTimeUtc().addSecs(margin.count()) >= expiresAt;
}

QByteArray OAuthTokens::stored() const
{
    // An unknown expiry is written as 0, which fromStored reads back as an invalid expiry again.
    const qint64 expiry = expiresAt.isValid() ? expiresAt.toSecsSinceEpoch() : 0;
    return version + ' ' + accessToken.toBase64(base64) + ' ' + refreshToken.toBase64(base64) +
           ' ' + QByteArray::number(expiry);
}

std::optional<OAuthTokens> OAuthTokens::fromStored(const QByteArray& text)
{
    const QList<QByteArray> parts = text.trimmed().split(' ');
    if (parts.size() != 4 || parts.at(0) != version)
        return std::nullopt;
    const auto access = QByteArray::fromBase64Encoding(
        parts.at(1), base64 | QByteArray::AbortOnBase64DecodingErrors);
    const auto refresh = QByteArray::fromBase64Encoding(
        parts.at(2), base64 | QByteArray::AbortOnBase64DecodingErrors);
    bool numeric = false;
    const qint64 expiry = parts.at(3).toLongLong(&numeric);
    // A base64 error in either token, or an expiry that is not a number or is negative, rejects
    // the whole line, so a damaged entry gives nullopt.
    if (!access || !refresh || !numeric || expiry < 0)
        return std::nullopt;
    OAuthTokens tokens;
    tokens.accessToken = *access;
    tokens.refreshToken = *refresh;
    if (expiry > 0)
        tokens.expiresAt = QDateTime::fromSecsSinceEpoch(expiry, Qt::UTC);
    return tokens;
}
