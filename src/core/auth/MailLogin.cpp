#include "core/auth/MailLogin.h"

#include "core/config/ServerSettings.h"
#include "core/session/MailPassword.h"
#include "core/session/Workspace.h"
#include "core/transfer/MailSocket.h"
#include "core/transfer/PopClient.h"
#include "core/transfer/SmtpClient.h"

MailLogin::MailLogin(ServerSettings& servers, Person& person, StoredPassword* stored,
                     TokenStore* tokens)
    : m_servers(servers), m_person(person), m_stored(stored), m_tokens(tokens)
{}

MailLogin MailLogin::of(Workspace& workspace, Person& person)
{
    return MailLogin(workspace.servers(), person, &workspace.storedPassword());
}

bool MailLogin::usesToken() const
{
    return false;
}

QString MailLogin::signInNeededText(const QString& why)
{
    QString text = QStringLiteral("The mail provider no longer accepts Quorvex's sign-in");
    if (!why.isEmpty())
        text += QStringLiteral(" (") + why + u')';
    return text + QStringLiteral(". Please sign in again; nothing was fetched or deleted.");
}

QCoro::Task<MailLogin::Attempt> MailLogin::prepare()
{
    m_ready = false;
    Attempt ready = co_await preparePassword();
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

QCoro::Task<MailLogin::Attempt> MailLogin::run(MailClient& client, Step step)
{
    if (!m_ready) {
        const Attempt ready = co_await prepare();
        if (!ready.ok())
            co_return ready;
    }
    const auto first = co_await step(m_secret);
    if (first)
        co_return Attempt{};
    co_return Attempt{Trouble::LoginFailed, first.errorText()};
    Q_UNUSED(client);
}

QCoro::Task<MailLogin::Attempt> MailLogin::logInPop(PopClient& pop, QByteArray user)
{
    co_return co_await run(pop, [&pop, user](Secret secret) -> QCoro::Task<Result<void>> {
        return pop.Login(user, secret.value);
    });
}

QCoro::Task<MailLogin::Attempt> MailLogin::connectSmtp(SmtpClient& smtp, QByteArray user)
{
    co_return co_await run(smtp, [&smtp, user](Secret secret) -> QCoro::Task<Result<void>> {
        smtp.setCredentials(user, secret.value);
        return smtp.Connect();
    });
}
