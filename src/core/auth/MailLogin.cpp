#include "core/auth/MailLogin.h"

#include "core/auth/OAuthConfig.h"
#include "core/auth/TokenEndpoint.h"
#include "core/auth/TokenStore.h"
#include "core/config/ServerSettings.h"
#include "core/session/MailPassword.h"
#include "core/session/Person.h"
#include "core/session/Workspace.h"
#include "core/transfer/MailSocket.h"
#include "core/transfer/PopClient.h"
#include "core/transfer/SmtpClient.h"

#include <chrono>

namespace {

// A token this close to its expiry is renewed before a login: it might run out on the way.
constexpr std::chrono::seconds renewMargin{60};

// The POP3 login with the secret. A server may hang up after refusing a token; the second
// try then needs a connection again.
QCoro::Task<Result<void>> popLogin(PopClient& pop, QByteArray user, MailLogin::Secret secret)
{
    if (pop.ProtocolState() == PopClient::NotConnected) {
        const auto connected = co_await pop.Connect();
        if (!connected)
            co_return connected;
    }
    // Each await in a statement of its own, its result in a named local (g++ 12).
    Result<void> loggedIn;
    if (secret.isToken)
        loggedIn = co_await pop.LoginWithToken(user, secret.value);
    else
        loggedIn = co_await pop.Login(user, secret.value);
    co_return loggedIn;
}

// The SMTP session with the secret: EHLO, encryption and AUTH are one step of the client.
QCoro::Task<Result<void>> smtpConnect(SmtpClient& smtp, QByteArray user, MailLogin::Secret secret)
{
    if (secret.isToken)
        smtp.setAccessToken(user, secret.value);
    else
        smtp.setCredentials(user, secret.value);
    const Result<void> connected = co_await smtp.Connect();
    co_return connected;
}

} // namespace

MailLogin::MailLogin(ServerSettings& servers, Person& person, StoredPassword* stored,
                     TokenStore* tokens)
    : m_servers(servers), m_person(person), m_stored(stored), m_tokens(tokens)
{}

MailLogin MailLogin::of(Workspace& workspace, Person& person)
{
    return MailLogin(workspace.servers(), person, &workspace.storedPassword(),
                     &workspace.tokenStore());
}

bool MailLogin::usesToken() const
{
    return m_servers.usesOAuth();
}

QString MailLogin::signInNeededText(const QString& why)
{
    QString text = QStringLiteral("The mail provider no longer accepts Quorvex's sign-in");
    if (!why.isEmpty())
        text += QStringLiteral(" (") + why + u')';
    return text + QStringLiteral(". Please sign in again; nothing was fetched or deleted.");
}

QString MailLogin::notSignedInText()
{
    return QStringLiteral("Quorvex holds no sign-in for this OAuth2 account (never signed in, or "
                          "signed out). Please sign in again; nothing was fetched or deleted.");
}

QCoro::Task<MailLogin::Attempt> MailLogin::prepare()
{
    m_ready = false;
    Attempt ready;
    if (usesToken())
        ready = co_await prepareToken();
    else
        ready = co_await preparePassword();
    m_ready = ready.ok();
    co_return ready;
}

QCoro::Task<MailLogin::Attempt> MailLogin::preparePassword()
{
    const bool havePassword = co_await MailPassword::ensure(m_servers, m_person, m_stored);
    if (!havePassword)
        co_return Attempt{Trouble::NoPassword, QStringLiteral("No mail password was given.")};
    m_secret = Secret{m_servers.password().toUtf8(), false};
    co_return Attempt{};
}

QCoro::Task<MailLogin::Attempt> MailLogin::prepareToken()
{
    // Read afresh each time: `quorvexctl authorize` or the window may have signed in since.
    if (!m_tokens)
        co_return Attempt{Trouble::SignInNeeded, notSignedInText()};
    const auto loaded = co_await m_tokens->load();
    if (!loaded)
        co_return Attempt{Trouble::Unavailable, loaded.errorText()};
    if (!*loaded)
        co_return Attempt{Trouble::SignInNeeded, notSignedInText()};
    m_tokensInUse = **loaded;
    if (m_tokensInUse.accessToken.isEmpty() || m_tokensInUse.expiresWithin(renewMargin)) {
        const Attempt renewed = co_await renew();
        // A token server that does not answer just now does not stop a token that still
        // has a few seconds to go.
        const bool stillGood = !m_tokensInUse.accessToken.isEmpty() &&
                               !m_tokensInUse.expiresWithin(std::chrono::seconds(0));
        if (renewed.trouble != Trouble::Unavailable || !stillGood)
            co_return renewed;
    }
    m_secret = Secret{m_tokensInUse.accessToken, true};
    co_return Attempt{};
}

QCoro::Task<MailLogin::Attempt> MailLogin::renew()
{
    if (m_tokensInUse.refreshToken.isEmpty())
        co_return Attempt{Trouble::SignInNeeded,
                          signInNeededText(QStringLiteral("the sign-in gave no refresh token"))};
    const OAuthConfig config = OAuthConfig::from(m_servers);
    if (const QString missing = config.missing(); !missing.isEmpty())
        co_return Attempt{Trouble::SignInNeeded,
                          signInNeededText(QStringLiteral("missing: ") + missing)};
    TokenEndpoint endpoint;
    const TokenEndpoint::Reply reply =
        co_await endpoint.refresh(config, m_tokensInUse.refreshToken);
    if (reply.status == TokenEndpoint::Reply::Refused)
        co_return Attempt{Trouble::SignInNeeded, signInNeededText(reply.text)};
    if (reply.status != TokenEndpoint::Reply::Granted)
        co_return Attempt{Trouble::Unavailable,
                          QStringLiteral("The sign-in server could not renew the access token: ") +
                              reply.text};
    m_tokensInUse = reply.tokens;
    m_secret = Secret{m_tokensInUse.accessToken, true};
    // The new token works whether or not it could be kept; a refresh token that was not kept
    // may mean signing in again later, so the person hears of it.
    const auto saved = co_await m_tokens->save(m_tokensInUse);
    if (!saved)
        co_await m_person.tell(QStringLiteral("Quorvex"), saved.errorText(), Person::Icon::Error);
    co_return Attempt{};
}

QCoro::Task<MailLogin::Attempt> MailLogin::run(MailClient& client, Step step)
{
    if (!m_ready) {
        const Attempt ready = co_await prepare();
        if (!ready.ok())
            co_return ready;
    }
    const Result<void> first = co_await step(m_secret);
    if (first)
        co_return Attempt{};
    const bool tokenRefused = m_secret.isToken && client.LastError() == int(MailFailure::Refused);
    if (!tokenRefused)
        co_return Attempt{Trouble::LoginFailed, first.errorText()};
    // A token that looked good was refused (revoked, or expired early): renewed once, and
    // the login tried once more; a refused renewal means signing in again.
    const Attempt renewed = co_await renew();
    if (!renewed.ok())
        co_return renewed;
    const Result<void> second = co_await step(m_secret);
    if (second)
        co_return Attempt{};
    co_return Attempt{Trouble::LoginFailed, second.errorText()};
}

QCoro::Task<MailLogin::Attempt> MailLogin::logInPop(PopClient& pop, QByteArray user)
{
    const Step step = [&pop, user](Secret secret) { return popLogin(pop, user, secret); };
    const Attempt attempt = co_await run(pop, step);
    co_return attempt;
}

QCoro::Task<MailLogin::Attempt> MailLogin::connectSmtp(SmtpClient& smtp, QByteArray user)
{
    const Step step = [&smtp, user](Secret secret) { return smtpConnect(smtp, user, secret); };
    const Attempt attempt = co_await run(smtp, step);
    co_return attempt;
}
