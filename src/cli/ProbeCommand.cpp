#include "cli/ProbeCommand.h"

#include "cli/CtlContext.h"
#include "cli/TerminalPerson.h"
#include "core/config/ServerSettings.h"
#include "core/config/SettingsStore.h"
#include "core/config/StoredPassword.h"
#include "core/session/MailPassword.h"
#include "core/transfer/PopClient.h"
#include "core/transfer/SmtpClient.h"

namespace {

// A server or user name still at its first-start placeholder is not set.
QString setting(const SettingsStore& settings, SettingKey::Id key)
{
    const QString value = settings.read(key);
    return value == ServerSettings::placeholder() ? QString() : value;
}

// Arguments that are wrong, as opposed to a server that failed.
const QString usagePrefix = QStringLiteral("usage: ");

} // namespace

QString ProbeCommand::summary() const
{
    return QStringLiteral("log in to the POP3 (and SMTP) server and print the message count");
}

QString ProbeCommand::help() const
{
    return QStringLiteral(
               "Logs in to the POP3 server and prints the number of waiting messages; with --smtp\n"
               "also logs in to the SMTP server. Nothing is retrieved, deleted or sent.\n"
               "\n"
               "  --pop SERVER       the POP3 server (default: the \"%1\" setting)\n"
               "  --user NAME        the user name (default: the \"%2\" setting)\n"
               "  --smtp [SERVER]    also the SMTP server (default: the \"%3\" setting)\n"
               "  --timeout SECONDS  how long to wait for an answer (default 30)\n"
               "\n"
               "Servers are written host, host:port, pop3s://host[:port] or smtps://host[:port].\n"
               "The password is the stored one (for the stored user name); otherwise it is taken\n"
               "from QUORVEX_PASSWORD or asked on the terminal.")
        .arg(SettingKey::of(SettingKey::Pop3Server).name, SettingKey::of(SettingKey::UserName).name,
             SettingKey::of(SettingKey::SmtpServer).name);
}

QCoro::Task<int> ProbeCommand::run(CtlContext& context, QStringList arguments)
{
    TerminalPerson person;
    const auto result = co_await probe(context.settings(), person, arguments);
    if (!result) {
        const QString text = result.errorText();
        if (text.startsWith(usagePrefix)) {
            context.err() << "quorvexctl probe: " << text.mid(usagePrefix.size()) << '\n'
                          << "usage: quorvexctl probe " << this->arguments() << '\n';
            co_return 2;
        }
        context.err() << "quorvexctl probe: " << text << '\n';
        co_return 1;
    }
    for (const QString& line : result->report)
        context.err() << line << '\n';
    context.out() << result->count << '\n';
    co_return 0;
}

QCoro::Task<Result<ProbeCommand::Probe>> ProbeCommand::probe(SettingsStore& settings,
                                                             Person& person, QStringList arguments)
{
    QString pop = setting(settings, SettingKey::Pop3Server);
    QString smtp;
    bool probeSmtp = false;
    QByteArray user = setting(settings, SettingKey::UserName).toUtf8();
    int timeout = 30000;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(u'-');
        if (argument == QLatin1String("--pop") && hasValue) {
            pop = arguments.at(++i);
        } else if (argument == QLatin1String("--user") && hasValue) {
            user = arguments.at(++i).toUtf8();
        } else if (argument == QLatin1String("--smtp")) {
            probeSmtp = true;
            smtp = hasValue ? arguments.at(++i) : setting(settings, SettingKey::SmtpServer);
        } else if (argument == QLatin1String("--timeout") && hasValue) {
            bool ok = false;
            const int seconds = arguments.at(++i).toInt(&ok);
            if (!ok || seconds <= 0 || seconds > 3600)
                co_return Error{usagePrefix +
                                QStringLiteral("--timeout wants a number of seconds")};
            timeout = seconds * 1000;
        } else {
            co_return Error{usagePrefix +
                            QStringLiteral("unknown or incomplete argument \"%1\"").arg(argument)};
        }
    }
    if (pop.isEmpty())
        co_return Error{QStringLiteral("No POP3 server: set one in the settings or give --pop.")};
    if (user.isEmpty())
        co_return Error{QStringLiteral("No user name: set one in the settings or give --user.")};
    if (probeSmtp && smtp.isEmpty())
        co_return Error{
            QStringLiteral("No SMTP server: set one in the settings or give --smtp SERVER.")};

    // The stored password belongs to the stored user name; another user is asked for theirs.
    // A look only: the settings file stays as it is.
    ServerSettings servers(settings);
    (void)servers.LoadServers();
    StoredPassword stored(servers, settings);
    const bool storedUser = user == setting(settings, SettingKey::UserName).toUtf8();
    if (!storedUser)
        servers.setPassword(QString());
    const bool havePassword =
        co_await MailPassword::ensure(servers, person, storedUser ? &stored : nullptr);
    const QByteArray password = havePassword ? servers.password().toUtf8() : QByteArray();
    if (password.isEmpty())
        co_return Error{QStringLiteral("No password given: store one (quorvexctl config set %1), "
                                       "set QUORVEX_PASSWORD, or run on a terminal.")
                            .arg(SettingKey::of(SettingKey::MailPassword).path())};

    Probe probe;
    PopClient client;
    client.setTimeout(timeout);
    client.setRemoteHost(pop);
    auto step = co_await client.Connect();
    if (!step)
        co_return step.error();
    const QString popReached =
        QStringLiteral("POP3 %1 (port %2): %3")
            .arg(pop)
            .arg(client.RemotePort())
            .arg(client.isEncrypted() ? QStringLiteral("TLS") : QStringLiteral("NO TLS"));
    step = co_await client.Login(user, password);
    if (!step) {
        client.Cancel();
        co_return step.error();
    }
    const auto count = co_await client.RefreshMessageCount();
    if (!count) {
        client.Cancel();
        co_return count.error();
    }
    probe.count = *count;
    probe.report << popReached + QStringLiteral(", logged in as %1, %2 message(s) waiting")
                                     .arg(QString::fromUtf8(user))
                                     .arg(*count);
    // Nothing was marked, so the logout changes nothing on the server.
    step = co_await client.Quit();
    if (!step)
        co_return step.error();

    if (probeSmtp) {
        SmtpClient sender;
        sender.setTimeout(timeout);
        sender.setRemoteHost(smtp);
        sender.setCredentials(user, password);
        step = co_await sender.Connect();
        if (!step)
            co_return step.error();
        probe.report << QStringLiteral("SMTP %1 (port %2): %3, %4")
                            .arg(smtp)
                            .arg(sender.RemotePort())
                            .arg(sender.isEncrypted() ? QStringLiteral("TLS")
                                                      : QStringLiteral("NO TLS"))
                            .arg(sender.isAuthenticated() ? QStringLiteral("logged in")
                                                          : QStringLiteral("no login offered"));
        step = co_await sender.Quit();
        if (!step)
            co_return step.error();
    }
    co_return probe;
}
