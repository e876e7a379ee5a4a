/*
 * Implements the probe command. The "Servers" settings give the defaults and the arguments
 * override them. A POP3 login then counts the waiting messages, and with --smtp an SMTP connection
 * and login checks the sending side with the same user and password. Each step returns its first
 * failure as an Error and ends the run. Lines are added to m_report as steps succeed, so after a
 * failure report() holds the lines up to that point.
 */
#include "app/ProbeCommand.h"

#include "config/SettingsStore.h"
#include "transfer/PopClient.h"
#include "transfer/SmtpClient.h"

namespace {

const QString servers = QStringLiteral("Servers");
const QString notSet = QStringLiteral("<Please Enter>");

// Maps the placeholder that marks an unfilled field to an empty string, so the checks after the
// argument loop treat it like a missing value.
QString setting(const SettingsStore& settings, const QString& key)
{
    const QString value = settings.ReadString(servers, key, notSet);
    return value == notSet ? QString() : value;
}

} // namespace

ProbeCommand::ProbeCommand(const SettingsStore& settings, Person& person)
    : m_settings(settings), m_person(person)
{
}

QString ProbeCommand::usage()
{
    return QStringLiteral(
        "probe [--pop SERVER] [--user NAME] [--smtp [SERVER]] [--timeout SECONDS]\n"
        "  Logs in to the POP3 server (and with --smtp to the SMTP server) and prints the\n"
        "  number of waiting messages. Unset values come from the settings; the password\n"
        "  from QUORVEX_PASSWORD or the terminal.");
}

QCoro::Task<Result<int>> ProbeCommand::run(QStringList arguments)
{
    QString pop = setting(m_settings, QStringLiteral("POP3 Server"));
    QString smtp;
    bool probeSmtp = false;
    QByteArray user = setting(m_settings, QStringLiteral("User Name")).toUtf8();
    // Milliseconds: 30 s unless --timeout replaces it with seconds × 1000 (for example, "--timeout
    // 45" gives 45000).
    int timeout = 30000;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A following argument counts as the option's value only if it does not begin with '-'. So
        // "--smtp --timeout 10" gives --smtp no value and the SMTP server comes from the settings,
        // while "--pop --user x" sends --pop to the error branch.
        const bool hasValue = i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(u'-');
        if (argument == QLatin1String("--pop") && hasValue) {
            pop = arguments.at(++i);
        } else if (argument == QLatin1String("--user") && hasValue) {
            user = arguments.at(++i).toUtf8();
        } else if (argument == QLatin1String("--smtp")) {
            probeSmtp = true;
            smtp = hasValue ? arguments.at(++i) : setting(m_settings, QStringLiteral("SMTP Server"));
        } else if (argument == QLatin1String("--timeout") && hasValue) {
            bool ok = false;
            const int seconds = arguments.at(++i).toInt(&ok);
            // Rejects text that is not a number, zero and negative values.
            if (!ok || seconds <= 0)
                co_return Error{QStringLiteral("--timeout wants a number of seconds.")};
            timeout = seconds * 1000;
        } else {
            co_return Error{QStringLiteral("Unknown or incomplete argument \"%1\".\n%2")
                                .arg(argument, usage())};
        }
    }
    // Checked only after the loop, so arguments can supply what the settings lack.
    if (pop.isEmpty())
        co_return Error{QStringLiteral("No POP3 server: set one in the settings or give --pop.")};
    if (user.isEmpty())
        co_return Error{QStringLiteral("No user name: set one in the settings or give --user.")};
    if (probeSmtp && smtp.isEmpty())
        co_return Error{QStringLiteral("No SMTP server: set one in the settings or give --smtp SERVER.")};

    // Asked only once all arguments and settings are accepted, so a usage error never prompts for
    // a password; the same bytes are reused for the SMTP credentials.
    const QByteArray password =
        co_await m_person.askValue(QStringLiteral("Please enter mail password"), true);
    if (password.isEmpty())
        co_return Error{QStringLiteral("No password given.")};

    PopClient client;
    client.setTimeout(timeout);
    client.setRemoteHost(pop);
    auto step = co_await client.Connect();
    if (!step)
        co_return step.error();
    // The wording records whether the POP3 connection is encrypted, so a plain connection stands
    // out in the report.
    m_report << QStringLiteral("POP3 %1 port %2: connected%3")
                    .arg(pop)
                    .arg(client.RemotePort())
                    .arg(client.isEncrypted() ? QStringLiteral(" over TLS")
                                              : QStringLiteral(" WITHOUT TLS"));
    step = co_await client.Login(user, password);
    // Failures after the connection is open call Cancel on the client before returning the error.
    if (!step) {
        client.Cancel();
        co_return step.error();
    }
    const auto count = co_await client.RefreshMessageCount();
    if (!count) {
        client.Cancel();
        co_return count.error();
    }
    m_report << QStringLiteral("POP3: logged in as %1, %2 message(s) waiting")
                    .arg(QString::fromUtf8(user))
                    .arg(*count);
    // Nothing was marked, so the logout changes nothing on the server.
    step = co_await client.Quit();
    if (!step)
        co_return step.error();

    // The SMTP check runs only after the POP3 session has ended with Quit.
    if (probeSmtp) {
        SmtpClient sender;
        sender.setTimeout(timeout);
        sender.setRemoteHost(smtp);
        sender.setCredentials(user, password);
        step = co_await sender.Connect();
        if (!step)
            co_return step.error();
        m_report << QStringLiteral("SMTP %1 port %2: connected%3%4")
                        .arg(smtp)
                        .arg(sender.RemotePort())
                        .arg(sender.isEncrypted() ? QStringLiteral(" over TLS")
                                                  : QStringLiteral(" WITHOUT TLS"))
                        .arg(sender.isAuthenticated() ? QStringLiteral(", logged in")
                                                      : QStringLiteral(", no login offered"));
        step = co_await sender.Quit();
        if (!step)
            co_return step.error();
    }
    // The command's value is the POP3 count; the SMTP part adds only report lines or an error.
    co_return *count;
}
