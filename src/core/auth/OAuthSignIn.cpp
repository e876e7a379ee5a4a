/*
 * Runs one OAuth2 authorization-code sign-in with PKCE. It checks the config, listens with a
 * LoopbackReceiver on the coroutine frame, builds the authorization address, optionally opens the
 * browser, waits up to m_timeout for the redirect, exchanges the code and saves the tokens.
 * cancel() may arrive during any await. It sets m_cancelled, cancels the receiver through
 * m_receiver and cancels the endpoint. After each await a QPointer check returns a default Outcome
 * if this object is gone.
 */
#include "core/auth/OAuthSignIn.h"

#include "core/auth/BrowserLauncher.h"
#include "core/auth/OAuthConfig.h"
#include "core/auth/TokenStore.h"
#include "core/config/ServerSettings.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

// Without padding, 32 random bytes encode to 43 characters and 24 bytes to 32.
constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Bytes from the system's secure source, as base64url text.
QByteArray randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return raw.toBase64(base64url);
}

} // namespace

OAuthSignIn::OAuthSignIn(ServerSettings& servers, TokenStore& tokens, QObject* parent)
    : QObject(parent), m_servers(servers), m_tokens(tokens), m_endpoint(this)
{}

OAuthSignIn::Outcome OAuthSignIn::outcome(Outcome::Status status, const QString& text)
{
    Outcome result;
    result.status = status;
    result.text = text;
    return result;
}

void OAuthSignIn::cancel()
{
    m_cancelled = true;
    if (m_receiver)
        m_receiver->cancel();
    // The endpoint is cancelled even when no exchange is in progress.
    m_endpoint.cancel();
}

QCoro::Task<OAuthSignIn::Outcome> OAuthSignIn::run()
{
    // Resets the flag so that a cancel from an earlier run does not end this one.
    m_cancelled = false;
    const OAuthConfig config = OAuthConfig::from(m_servers);
    if (const QString missing = config.missing(); !missing.isEmpty())
        co_return outcome(Outcome::Failed,
                          tr("The OAuth2 sign-in needs %1 (Servers settings).").arg(missing));

    LoopbackReceiver receiver;
    QString listenError;
    if (!receiver.listen(&listenError))
        co_return outcome(Outcome::Failed, listenError);
    // m_receiver points at the local receiver only while this frame runs. Forget's destructor
    // clears it on every co_return, so cancel() never reaches a destroyed receiver.
    m_receiver = &receiver;
    struct Forget
    {
        LoopbackReceiver*& receiver;
        ~Forget() { receiver = nullptr; }
    } forget{m_receiver};

    // PKCE (RFC 7636): 32 random bytes give a 43-character verifier; only its SHA-256 leaves
    // before the code comes back.
    const QByteArray verifier = randomText(32);
    const QByteArray challenge =
        QCryptographicHash::hash(verifier, QCryptographicHash::Sha256).toBase64(base64url);
    // The receiver ignores every redirect that lacks this state.
    const QByteArray state = randomText(24);
    receiver.expectState(state);
    const QByteArray redirectUri =
        QStringLiteral("http://%1:%2/").arg(config.redirectHost).arg(receiver.port()).toUtf8();

    // The query is put together by hand: QUrlQuery would leave "+" and "&" inside a value as
    // they are. Whatever query the authorization URL has already stays in front.
    QUrl address = config.authorizationUrl;
    // An existing query such as "tenant=x" stays in front: "tenant=x&response_type=code&...".
    QByteArray query = address.query(QUrl::FullyEncoded).toLatin1();
    const auto add = [&query](const QString& name, const QString& value) {
        if (!query.isEmpty())
            query += '&';
        // toPercentEncoding escapes everything but unreserved characters, so "a+b&c" becomes
        // "a%2Bb%26c".
        query += name.toUtf8().toPercentEncoding() + '=' + value.toUtf8().toPercentEncoding();
    };
    add(QStringLiteral("response_type"), QStringLiteral("code"));
    add(QStringLiteral("client_id"), config.clientId);
    add(QStringLiteral("redirect_uri"), QString::fromUtf8(redirectUri));
    add(QStringLiteral("scope"), config.scope);
    add(QStringLiteral("state"), QString::fromLatin1(state));
    add(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    add(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    const QString user = m_servers.userName().trimmed();
    if (!user.isEmpty() && user != ServerSettings::placeholder())
        add(QStringLiteral("login_hint"), user);
    const QUrlQuery extra(config.extraQuery);
    // The extra items are decoded first so that add() encodes each of them exactly once.
    for (const auto& [name, value] : extra.queryItems(QUrl::FullyDecoded))
        add(name, value);
    address.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    m_address = address;
    m_browserTrouble.clear();
    if (m_opensBrowser) {
        if (auto opened = BrowserLauncher::open(m_address); !opened)
            m_browserTrouble = opened.errorText();
    }
    // Shown whether the browser started or not: a person may open it elsewhere on this machine.
    emit addressReady(m_address);

    QPointer<OAuthSignIn> self(this);
    // The wait is skipped if cancel() or a redirect already ended things, for example from a
    // handler of addressReady.
    if (receiver.redirect().kind == LoopbackReceiver::Redirect::Waiting && !m_cancelled) {
        const auto arrived = co_await qCoro(&receiver, &LoopbackReceiver::done, m_timeout);
        if (!self)
            co_return Outcome{};
        // A redirect recorded just as the wait ran out is still used rather than reported as a
        // timeout.
        if (!arrived && receiver.redirect().kind == LoopbackReceiver::Redirect::Waiting) {
            // m_timeout of 300 s reads "5 minutes" and 90 s reads "90 seconds". Integer division
            // turns 150 s into "2 minutes".
            const int seconds =
                int(std::chrono::duration_cast<std::chrono::seconds>(m_timeout).count());
            co_return outcome(
                Outcome::TimedOut,
                seconds >= 120
                    ? tr("The sign-in was not finished in the browser within %n minutes.", nullptr,
                         seconds / 60)
                    : tr("The sign-in was not finished in the browser within %n seconds.", nullptr,
                         seconds));
        }
    }
    const LoopbackReceiver::Redirect redirect = receiver.redirect();
    // m_cancelled is checked too, because cancel() may come after the receiver already recorded a
    // code.
    if (m_cancelled || redirect.kind == LoopbackReceiver::Redirect::Cancelled)
        co_return outcome(Outcome::Cancelled, tr("The sign-in was cancelled."));
    if (redirect.kind == LoopbackReceiver::Redirect::Error) {
        // For example "access_denied: The user declined".
        const QString why =
            redirect.description.isEmpty()
                ? redirect.error
                : QStringLiteral("%1: %2").arg(redirect.error, redirect.description.simplified());
        co_return outcome(
            Outcome::Refused,
            tr("%1 did not grant the sign-in (%2).").arg(config.authorizationUrl.host(), why));
    }

    emit exchanging();
    // The verifier leaves only here, so the token endpoint can check it against the earlier
    // challenge.
    const TokenEndpoint::Reply reply =
        co_await m_endpoint.exchangeCode(config, redirect.code, verifier, redirectUri);
    if (!self)
        co_return Outcome{};
    if (m_cancelled)
        co_return outcome(Outcome::Cancelled, tr("The sign-in was cancelled."));
    if (reply.status == TokenEndpoint::Reply::Refused)
        co_return outcome(Outcome::Refused, reply.text);
    if (reply.status != TokenEndpoint::Reply::Granted)
        co_return outcome(Outcome::Failed, reply.text);

    // Tokens are saved only after a Granted reply. A failed save makes the whole sign-in Failed.
    const auto saved = co_await m_tokens.save(reply.tokens);
    if (!self)
        co_return Outcome{};
    if (!saved)
        co_return outcome(Outcome::Failed, saved.errorText());
    co_return outcome(Outcome::SignedIn, tr("Signed in: the tokens are stored."));
}
