/*
 * Runs the connection test one step at a time: run() tries POP3 through testPop() and then SMTP
 * through testSmtp(), and each step is opened by begin() and closed by pass() or failed(), which
 * emit stepChanged so a view can follow m_steps. m_running refuses a second run while one is under
 * way, and m_cancelled, set by cancel(), turns the failing step's detail into "Cancelled." and
 * keeps the outcome from counting as ok.
 */
#include "core/session/ConnectionTest.h"

#include "core/auth/MailLogin.h"
#include "core/config/ServerSettings.h"

ConnectionTest::ConnectionTest(QObject* parent) : QObject(parent) {}

ConnectionTest::Account ConnectionTest::accountOf(const ServerSettings& servers)
{
    const auto set = [](const QString& value) {
        // A server still at its placeholder text becomes empty, which run() reads as "do not try
        // this server".
        return value == ServerSettings::placeholder() ? QString() : value.trimmed();
    };
    Account account;
    account.pop3Server = set(servers.pop3Server());
    account.smtpServer = set(servers.smtpServer());
    account.user = set(servers.userName()).toUtf8();
    account.pop3Certificate = servers.pop3Certificate();
    account.smtpCertificate = servers.smtpCertificate();
    return account;
}

int ConnectionTest::begin(Server server, const QString& title)
{
    m_steps.append(Step{server, title, State::Running, QString()});
    // The new step is always the last one, so its index is size() - 1.
    const int index = int(m_steps.size()) - 1;
    Q_EMIT stepChanged(index);
    return index;
}

void ConnectionTest::pass(int index, const QString& detail)
{
    m_steps[index].state = State::Passed;
    m_steps[index].detail = detail;
    Q_EMIT stepChanged(index);
}

void ConnectionTest::failStep(int index, const QString& detail)
{
    m_steps[index].state = State::Failed;
    // After cancel() the client's own error text is replaced, so the person sees the cancellation
    // rather than a broken-connection message.
    m_steps[index].detail = m_cancelled ? tr("Cancelled.") : detail;
    Q_EMIT stepChanged(index);
}

bool ConnectionTest::failed(int index, const QString& text, MailClient& client, Server server,
                            Outcome* outcome)
{
    failStep(index, text);
    // The outcome's error text is taken from the step after failStep(), so it also reads
    // "Cancelled." when the test was cancelled.
    outcome->errorText = m_steps.at(index).detail;
    if (!client.certificateProblem().isNull()) {
        outcome->certificate = client.certificateProblem();
        outcome->certificateServer = server;
    }
    // The client is cancelled so a half-open session does not stay connected; the false return
    // lets testPop() and testSmtp() co_return straight from the fail lambda.
    client.Cancel();
    return false;
}

void ConnectionTest::cancel()
{
    // Cancelling with no test under way would leave m_cancelled set; it is only cleared at the
    // start of the next run.
    if (!m_running)
        return;
    m_cancelled = true;
    m_pop.Cancel();
    m_smtp.Cancel();
}

QCoro::Task<ConnectionTest::Outcome> ConnectionTest::run(Account account, MailLogin& login)
{
    Outcome outcome;
    if (m_running) {
        outcome.errorText = tr("A connection test is already running.");
        co_return outcome;
    }
    // The flags and the step list are reset before the first await, so steps() shows only this
    // run's steps.
    m_running = true;
    m_cancelled = false;
    m_steps.clear();
    bool ok = true;
    if (!account.pop3Server.isEmpty()) {
        const bool popOk = co_await testPop(account, login, &outcome);
        ok = popOk;
    }
    // SMTP is tried only after POP3 passed or was not tried at all, and never after a cancel; with
    // both servers empty the test passes with no steps.
    if (ok && !m_cancelled && !account.smtpServer.isEmpty()) {
        const bool smtpOk = co_await testSmtp(account, login, &outcome);
        ok = smtpOk;
    }
    // A cancel that comes after the last step passed still leaves ok false.
    outcome.ok = ok && !m_cancelled;
    outcome.cancelled = m_cancelled;
    m_running = false;
    Q_EMIT finished();
    co_return outcome;
}

QCoro::Task<bool> ConnectionTest::testPop(Account account, MailLogin& login, Outcome* outcome)
{
    m_pop.setTimeout(account.timeoutMs);
    m_pop.setRemoteHost(account.pop3Server);
    m_pop.setTrustedCertificate(account.pop3Certificate);
    // The lambda holds references to this call's outcome and client, so it is only used inside
    // this coroutine while they live.
    const auto fail = [&](int index, const QString& text) {
        return failed(index, text, m_pop, Server::Pop3, outcome);
    };

    int step = begin(Server::Pop3, tr("Connect to the POP3 server %1").arg(account.pop3Server));
    const auto connected = co_await m_pop.Connect();
    if (!connected)
        co_return fail(step, connected.errorText());
    pass(step, m_pop.isEncrypted() ? tr("encrypted (TLS)") : tr("not encrypted"));

    step = begin(Server::Pop3, tr("Log in as %1").arg(QString::fromUtf8(account.user)));
    const MailLogin::Attempt loggedIn = co_await login.logInPop(m_pop, account.user);
    if (!loggedIn.ok()) {
        // Only this trouble kind is reported as "sign in again"; any other login failure is left
        // as a plain error text.
        outcome->signInNeeded = loggedIn.trouble == MailLogin::Trouble::SignInNeeded;
        co_return fail(step, loggedIn.text);
    }
    pass(step, tr("logged in"));

    step = begin(Server::Pop3, tr("Count the waiting messages"));
    const auto count = co_await m_pop.RefreshMessageCount();
    if (!count)
        co_return fail(step, count.errorText());
    // The count is stored only when this step succeeds; otherwise the outcome keeps -1.
    outcome->messageCount = *count;
    pass(step, tr("%n message(s) waiting", nullptr, *count));

    // Nothing was marked, so the logout changes nothing on the server.
    step = begin(Server::Pop3, tr("Log out"));
    const auto quit = co_await m_pop.Quit();
    if (!quit)
        co_return fail(step, quit.errorText());
    pass(step, tr("done"));
    co_return true;
}

QCoro::Task<bool> ConnectionTest::testSmtp(Account account, MailLogin& login, Outcome* outcome)
{
    m_smtp.setTimeout(account.timeoutMs);
    m_smtp.setRemoteHost(account.smtpServer);
    m_smtp.setTrustedCertificate(account.smtpCertificate);
    // Same lambda as in testPop(), but tied to the SMTP client so a certificate problem is
    // reported as the SMTP server's.
    const auto fail = [&](int index, const QString& text) {
        return failed(index, text, m_smtp, Server::Smtp, outcome);
    };

    // EHLO, STARTTLS and AUTH are one step of the client: a session is only usable whole.
    int step = begin(
        Server::Smtp,
        tr("Connect to the SMTP server %1, greet it (EHLO) and log in").arg(account.smtpServer));
    const MailLogin::Attempt connected = co_await login.connectSmtp(m_smtp, account.user);
    if (!connected.ok()) {
        outcome->signInNeeded = connected.trouble == MailLogin::Trouble::SignInNeeded;
        co_return fail(step, connected.text);
    }
    const QString encryption = m_smtp.isEncrypted() ? tr("encrypted (TLS)") : tr("not encrypted");
    // A server that accepts mail without AUTH still passes; the detail then says no login was
    // asked for.
    pass(step, m_smtp.isAuthenticated()
                   ? tr("%1, logged in as %2").arg(encryption, QString::fromUtf8(account.user))
                   : tr("%1, the server asks for no login").arg(encryption));

    step = begin(Server::Smtp, tr("Log out"));
    const auto quit = co_await m_smtp.Quit();
    if (!quit)
        co_return fail(step, quit.errorText());
    pass(step, tr("done"));
    co_return true;
}
