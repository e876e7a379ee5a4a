/*
 * Posts a form to the token endpoint and sorts its JSON answer into a Reply. exchangeCode and
 * refresh only choose the grant fields. post adds the client credentials, sends over https with
 * the TlsTrust configuration, and bounds the answer in size and time. It then tells Granted,
 * Refused or Unreachable apart. Every text from the server passes through serverText, which hides
 * the values this exchange sent.
 */
#include "core/auth/TokenEndpoint.h"

#include "core/transfer/TlsTrust.h"

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

namespace {

// application/x-www-form-urlencoded by hand: QUrlQuery leaves "+" as it is, which the server
// reads as a space, and codes and tokens do hold "+".
QByteArray formBody(const QList<QByteArray>& pairs)
{
    QByteArray body;
    // Entries are read two at a time, name then value, and each side is percent-encoded, so a code
    // holding "+" goes out as "%2B".
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
        if (!body.isEmpty())
            body += '&';
        body += pairs.at(i).toPercentEncoding() + '=' + pairs.at(i + 1).toPercentEncoding();
    }
    return body;
}

// A text from the server for the person: one line, bounded, and never one of the secrets this
// exchange sent (a server that echoes the request must not put a token on the screen or in the
// log).
QString serverText(QString text, const QList<QByteArray>& secrets)
{
    for (const QByteArray& secret : secrets) {
        // Secrets under four bytes are skipped; this covers the client secret when none is
        // configured, since it is always in the list.
        if (secret.size() >= 4)
            text.replace(QString::fromUtf8(secret), QStringLiteral("[hidden]"));
    }
    for (QChar& c : text) {
        // Control and format characters, line breaks among them, become spaces, and simplified()
        // then folds runs of blanks so the text stays on one line.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u' ';
    }
    text = text.simplified();
    constexpr qsizetype maxText = 300;
    if (text.size() > maxText)
        text = text.left(maxText) + QStringLiteral("...");
    return text;
}

// An error code as RFC 6749 spells them (letters, digits, "_", "-", "."); anything else is
// left out.
QString errorCode(const QJsonValue& value)
{
    const QString code = value.toString();
    if (code.isEmpty() || code.size() > 64)
        return {};
    for (QChar c : code) {
        // Only ASCII letters and digits pass the first test, so a code with any non-Latin letter
        // is dropped as a whole and the caller sees no code at all.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_' && c != u'-' && c != u'.')
            return {};
    }
    return code;
}

// Errors that say the endpoint is there but cannot answer now: try later, not sign in again.
bool temporary(const QString& code)
{
    return code == QLatin1String("temporarily_unavailable") ||
           code == QLatin1String("server_error") || code == QLatin1String("slow_down");
}

// Seconds as a JSON number or a text of digits (some providers send "3599").
std::optional<qint64> seconds(const QJsonValue& value)
{
    if (value.isDouble()) {
        // Fractions are cut off, so 3599.7 gives 3599; negative values and a billion seconds or
        // more give nullopt.
        const double v = value.toDouble();
        if (v >= 0 && v < 1e9)
            return qint64(v);
        return std::nullopt;
    }
    bool ok = false;
    // Any other JSON type reads as an empty text, which fails toLongLong, so a missing expires_in
    // also gives nullopt.
    const qint64 v = value.toString().toLongLong(&ok);
    if (ok && v >= 0 && v < 1000000000)
        return v;
    return std::nullopt;
}

} // namespace

TokenEndpoint::TokenEndpoint(QObject* parent) : QObject(parent)
{
    // A token endpoint never redirects a POST anywhere worth following, and nothing it sets is
    // kept.
    m_network.setCookieJar(nullptr);
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<TokenEndpoint::Reply> TokenEndpoint::exchangeCode(OAuthConfig config, QByteArray code,
                                                              QByteArray verifier,
                                                              QByteArray redirectUri)
{
    // A code exchange has no earlier refresh token to keep, so an answer without refresh_token
    // leaves the new set with none.
    QList<Field> fields = {{"grant_type", "authorization_code"},
                           {"code", code},
                           {"redirect_uri", redirectUri},
                           {"code_verifier", verifier}};
    co_return co_await post(std::move(config), std::move(fields), QByteArray());
}

QCoro::Task<TokenEndpoint::Reply> TokenEndpoint::refresh(OAuthConfig config,
                                                         QByteArray refreshToken)
{
    QList<Field> fields = {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}};
    if (!config.scope.isEmpty())
        fields.append({"scope", config.scope.toUtf8()});
    // The refresh token is passed as the one to keep, so a grant without a new one still holds it;
    // as a field value it is also hidden in server texts.
    co_return co_await post(std::move(config), std::move(fields), refreshToken);
}

QCoro::Task<TokenEndpoint::Reply> TokenEndpoint::post(OAuthConfig config, QList<Field> fields,
                                                      QByteArray keptRefresh)
{
    Reply answer;
    const QString host = config.tokenUrl.host();
    auto unreachable = [&answer, &host](const QString& why) {
        answer.status = Reply::Unreachable;
        answer.text = tr("The sign-in server %1 could not be used just now: %2").arg(host, why);
        return answer;
    };
    // An http URL, or one without a host, is turned down before any request is made.
    if (config.tokenUrl.scheme() != QLatin1String("https") || host.isEmpty())
        co_return unreachable(tr("the token URL is no https:// address"));
    const auto tls = TlsTrust::clientConfiguration();
    if (!tls)
        co_return unreachable(tls.errorText());

    fields.append({"client_id", config.clientId.toUtf8()});
    if (!config.clientSecret.isEmpty())
        fields.append({"client_secret", config.clientSecret.toUtf8()});
    QList<QByteArray> pairs;
    QList<QByteArray> secrets = {config.clientSecret.toUtf8()};
    for (const Field& field : fields) {
        pairs << field.name << field.value;
        // Every value except these four non-secret fields is collected, so the code, the verifier,
        // the refresh token and the client secret are what gets hidden.
        if (field.name != "grant_type" && field.name != "client_id" && field.name != "scope" &&
            field.name != "redirect_uri")
            secrets << field.value;
    }

    QNetworkRequest request(config.tokenUrl);
    request.setSslConfiguration(*tls);
    request.setTransferTimeout(int(m_timeout.count()));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quorvex"));
    // The network cache is neither read nor written, so a token answer is never served from it or
    // kept in it.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The reply is owned here and deleted when the coroutine ends on any path, which also drops
    // the connections made to it below.
    std::unique_ptr<QNetworkReply> reply(m_network.post(request, formBody(pairs)));
    QNetworkReply* raw = reply.get();

    // An answer larger than any real one is not taken in.
    auto tooLarge = std::make_shared<bool>(false);
    // The flag is shared so the copy inside the connection and this coroutine see the same value.
    // It aborts once more than 64 KB arrived or a larger total was announced, such as a
    // Content-Length of 70000; an unknown total comes as -1 and never triggers it.
    auto bound = [raw, tooLarge](qint64 received, qint64 total) {
        if (received > maxReplyBytes || total > maxReplyBytes) {
            *tooLarge = true;
            raw->abort();
        }
    };
    connect(raw, &QNetworkReply::downloadProgress, raw, bound);
    connect(this, &TokenEndpoint::cancelRequested, raw, &QNetworkReply::abort);
    // The transfer timeout ends a silent server; this ends one that trickles.
    const bool finished = co_await qCoro(raw).waitForFinished(m_timeout);
    // waitForFinished gives false when m_timeout passed first; with the default 30000 ms the text
    // says 30 seconds.
    if (!finished) {
        raw->abort();
        co_return unreachable(
            tr("no answer within %n seconds", nullptr,
               int(std::chrono::duration_cast<std::chrono::seconds>(m_timeout).count())));
    }
    // Checked before the status, so the size is the reason given, not the abort it caused.
    if (*tooLarge)
        co_return unreachable(tr("its answer was larger than %1 KB").arg(maxReplyBytes / 1024));

    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = raw->error();
    if (status == 0) {
        // No HTTP answer at all: refused connection, TLS failure, cancelled, timed out.
        co_return unreachable(error == QNetworkReply::OperationCanceledError
                                  ? tr("the request was cancelled")
                                  : serverText(raw->errorString(), secrets));
    }
    // Reading one byte past the bound tells an answer of exactly 64 KB from a longer one: 65537
    // bytes read means too large.
    const QByteArray body = raw->read(maxReplyBytes + 1);
    if (body.size() > maxReplyBytes)
        co_return unreachable(tr("its answer was larger than %1 KB").arg(maxReplyBytes / 1024));
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parsed);
    const QJsonObject json = document.object();
    if (parsed.error != QJsonParseError::NoError || !document.isObject())
        co_return unreachable(tr("it answered HTTP %1 without a token answer").arg(status));

    if (status != 200) {
        const QString code = errorCode(json.value(QLatin1String("error")));
        // A well-formed error code with a status below 500 is Refused, as with 400 and
        // invalid_grant. A 503 with invalid_grant, a 400 with slow_down, or any status without a
        // usable code is Unreachable.
        if (code.isEmpty() || temporary(code) || status >= 500)
            co_return unreachable(tr("it answered HTTP %1").arg(status) +
                                  (code.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(code)));
        answer.status = Reply::Refused;
        answer.errorCode = code;
        const QString description =
            serverText(json.value(QLatin1String("error_description")).toString(), secrets);
        answer.text = description.isEmpty()
                          ? tr("%1 refused the sign-in (%2).").arg(host, code)
                          : tr("%1 refused the sign-in (%2): %3").arg(host, code, description);
        co_return answer;
    }

    const QByteArray access = json.value(QLatin1String("access_token")).toString().toUtf8();
    const QString type = json.value(QLatin1String("token_type")).toString();
    if (access.isEmpty())
        co_return unreachable(tr("its answer holds no access token"));
    // A missing token_type is accepted and case is ignored, so "bearer" passes while "mac" does
    // not.
    if (!type.isEmpty() && type.compare(QLatin1String("Bearer"), Qt::CaseInsensitive) != 0)
        co_return unreachable(
            tr("it issued a token of type \"%1\", not Bearer").arg(serverText(type, secrets)));
    answer.status = Reply::Granted;
    answer.tokens.accessToken = access;
    answer.tokens.refreshToken = json.value(QLatin1String("refresh_token")).toString().toUtf8();
    if (answer.tokens.refreshToken.isEmpty())
        answer.tokens.refreshToken = keptRefresh;
    // An expires_in of 3600 gives an expiry one hour from now; without a usable value expiresAt
    // stays invalid and the token counts as expired at once.
    if (const auto lifetime = seconds(json.value(QLatin1String("expires_in"))))
        answer.tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(*lifetime);
    co_return answer;
}
