/*
 * Picks and drives an OAuth2 SASL login from a server's mechanism list: choose() prefers
 * OAUTHBEARER, usable() screens the user name and token before anything is built, and
 * initialResponse() formats the client's first message. Exchange wraps one AUTH attempt: its
 * constructor encodes that message once and decides whether it fits on the command line, then
 * answer() is called for each server challenge and allows at most the one delayed response plus
 * one error challenge. reasonOf() reduces an error challenge to a short printable reason, and
 * secrets() lists the forms of the token to keep out of shown replies.
 */
#include "core/transfer/OAuthSasl.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Space (0x20) is rejected too, so a passing value is a single word; an empty value passes.
bool printableWord(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// RFC 5801 saslname: "," and "=" would end or garble the authorization identity.
QByteArray saslName(const QByteArray& user)
{
    // Example: "a=b,c" becomes "a=3Db=2Cc"; "=" is replaced first so the "=" of "=2C" is not
    // escaped again.
    QByteArray escaped = user;
    escaped.replace('=', "=3D");
    escaped.replace(',', "=2C");
    return escaped;
}

} // namespace

std::optional<OAuthSasl::Mechanism> OAuthSasl::choose(const QList<QByteArray>& offered)
{
    const auto offers = [&offered](const QByteArray& name) {
        return std::any_of(offered.begin(), offered.end(), [&name](const QByteArray& mechanism) {
            // Offered names are upper-cased before comparing, so "xoauth2" from a server still
            // matches.
            return mechanism.toUpper() == name;
        });
    };
    if (offers(name(Mechanism::OAuthBearer)))
        return Mechanism::OAuthBearer;
    if (offers(name(Mechanism::XOAuth2)))
        return Mechanism::XOAuth2;
    return std::nullopt;
}

QByteArray OAuthSasl::name(Mechanism mechanism)
{
    return mechanism == Mechanism::OAuthBearer ? QByteArrayLiteral("OAUTHBEARER")
                                               : QByteArrayLiteral("XOAUTH2");
}

bool OAuthSasl::usable(const QByteArray& user, const QByteArray& accessToken)
{
    const bool userClean = std::none_of(user.begin(), user.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    return !user.isEmpty() && userClean && !accessToken.isEmpty() && printableWord(accessToken);
}

QByteArray OAuthSasl::initialResponse(Mechanism mechanism, const QByteArray& user,
                                      const QByteArray& accessToken)
{
    // The "n," prefix is the GS2 header without channel binding; only this form escapes the user
    // name, while the XOAUTH2 form puts it in raw.
    if (mechanism == Mechanism::OAuthBearer)
        return "n,a=" + saslName(user) +
               ",\x01"
               "auth=Bearer " +
               accessToken + "\x01\x01";
    return "user=" + user +
           "\x01"
           "auth=Bearer " +
           accessToken + "\x01\x01";
}

QByteArray OAuthSasl::challengeAnswer(Mechanism mechanism)
{
    // "\x01" in base64 is "AQ=="; XOAUTH2 answers with an empty line.
    return mechanism == Mechanism::OAuthBearer ? QByteArray("\x01").toBase64() : QByteArray();
}

QList<QByteArray> OAuthSasl::secrets(const QByteArray& accessToken,
                                     const QByteArray& initialResponse)
{
    // Both raw and base64 forms are listed because a server may echo either the token or the whole
    // response.
    return {accessToken, initialResponse, initialResponse.toBase64(), accessToken.toBase64()};
}

QByteArray OAuthSasl::reasonOf(const QByteArray& challenge)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        challenge.trimmed(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Malformed base64 yields an empty reason rather than garbled bytes.
    if (!decoded)
        return {};
    const QJsonObject error = QJsonDocument::fromJson(*decoded).object();
    const QJsonValue status = error.value(QStringLiteral("status"));
    QByteArray reason =
        status.isDouble() ? QByteArray::number(status.toInteger()) : status.toString().toUtf8();
    if (reason.size() > 64 || !printableWord(reason))
        return {};
    return reason;
}

QString OAuthSasl::unusableText()
{
    return QStringLiteral("The user name is empty or holds a control character, or the access "
                          "token is not one word of printable characters.");
}

QString OAuthSasl::notOfferedText(const QString& server)
{
    return QStringLiteral("%1 offers neither OAUTHBEARER nor XOAUTH2, so it takes no sign-in "
                          "with OAuth2; the access token was not sent.")
        .arg(server);
}

OAuthSasl::Exchange::Exchange(Mechanism mechanism, const QByteArray& user,
                              const QByteArray& accessToken, qsizetype longestCommand)
    : m_mechanism(mechanism)
{
    const QByteArray response = initialResponse(mechanism, user, accessToken);
    // Example: "AUTH XOAUTH2" is 12 bytes, so a 100-byte encoded response needs 12 + 1 + 100 + 2 =
    // 115 and goes inline when longestCommand is 512.
    m_encoded = response.toBase64();
    m_secrets = OAuthSasl::secrets(accessToken, response);
    m_command = "AUTH " + name(mechanism);
    // The line break counts toward the longest command.
    m_responseSent = m_command.size() + 1 + m_encoded.size() + 2 <= longestCommand;
    if (m_responseSent)
        m_command += ' ' + m_encoded;
}

std::optional<QByteArray> OAuthSasl::Exchange::answer(const QByteArray& challenge)
{
    // Without an inline response, the server's first, empty challenge is the cue to send it.
    if (!m_responseSent && challenge.trimmed().isEmpty()) {
        m_responseSent = true;
        return m_encoded;
    }
    // After the response, exactly one challenge (the error) is answered; a second one, or a
    // non-empty one before the response, gets nullopt.
    if (!m_responseSent || m_answered)
        return std::nullopt;
    m_answered = true;
    m_reason = reasonOf(challenge);
    return challengeAnswer(m_mechanism);
}
