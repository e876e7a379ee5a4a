/*
 * Implements the probe command. probe() builds an account from the stored settings, overridden by
 * the options, and settles the credentials through MailLogin. It then runs a ConnectionTest and
 * turns its steps into report lines. run() prints that report; when a certificate failed to verify
 * and --trust names its fingerprint, run() stores the certificate for the server that showed it
 * and probes once more. Errors come back as text, and the "usage: " prefix is what separates exit
 * status 2 from 1.
 */
#include "cli/ProbeCommand.h"

#include "cli/CtlContext.h"
#include "cli/TerminalPerson.h"
#include "core/auth/MailLogin.h"
#include "core/auth/TokenStore.h"
#include "core/config/ServerSettings.h"
#include "core/config/SettingsStore.h"
#include "core/config/StoredPassword.h"

#include <QCoreApplication>

namespace {

// A server or user name still at its first-start placeholder is not set.
QString setting(const SettingsStore& settings, SettingKey::Id key)
{
    // The value is compared exactly with the placeholder, so a setting still holding it reads as
    // empty and the callers' isEmpty checks catch both cases.
    const QString value = settings.read(key);
    return value == ServerSettings::placeholder() ? QString() : value;
}

// Arguments that are wrong, as opposed to a server that failed.
const QString usagePrefix = QStringLiteral("usage: ");

QString tr(const char* text)
{
    return QCoreApplication::translate("ProbeCommand", text);
}

} // namespace

QString ProbeCommand::summary() const
{
    return tr("log in to the POP3 (and SMTP) server and print the message count");
}

QString ProbeCommand::help() const
{
    return tr("Logs in to the POP3 server and prints the number of waiting messages; with --smtp\n"
              "also greets the SMTP server and logs in. Nothing is retrieved, deleted or sent.\n"
              "Each step is reported on the error stream as it ends.\n"
              "\n"
              "  --pop SERVER       the POP3 server (default: the \"%1\" setting)\n"
              "  --user NAME        the user name (default: the \"%2\" setting)\n"
              "  --smtp [SERVER]    also the SMTP server (default: the \"%3\" setting)\n"
              "  --timeout SECONDS  how long to wait for an answer (default 30)\n"
              "  --trust FINGERPRINT  trust the certificate with this SHA-256 fingerprint for\n"
              "                     the server that showed it (compare it with what the server's\n"
              "                     administrator gives you first); it is stored in the settings\n"
              "                     and checked from then on\n"
              "\n"
              "Servers are written host or host:port (TLS from the start on 995 and 465,\n"
              "otherwise STLS / STARTTLS), pop3s://host[:port] or smtps://host[:port] (TLS from\n"
              "the start), pop3://host[:port] or smtp://host[:port] (STLS / STARTTLS required),\n"
              "or pop3+plain://host[:port] and smtp+plain://host[:port] (no encryption: only then\n"
              "is the password sent unencrypted to another machine).\n"
              "The password is the stored one (for the stored user name); otherwise it is taken\n"
              "from QUORVEX_PASSWORD or asked on the terminal. An account that signs in with\n"
              "OAuth2 logs in with the access token of its last sign-in (quorvexctl authorize),\n"
              "renewed when it is about to expire. QUORVEX_CA_FILE names a file of CA\n"
              "certificates trusted besides the system's.")
        .arg(SettingKey::of(SettingKey::Pop3Server).name, SettingKey::of(SettingKey::UserName).name,
             SettingKey::of(SettingKey::SmtpServer).name);
}

// Keeps only letters and digits, upper-cased, and joins them in pairs with colons, so "ab cd:ef"
// becomes "AB:CD:EF". A SHA-256 fingerprint of 64 hex digits gives 32 pairs and 31 colons, 95
// characters in all, which is the length probe() demands of --trust. An odd count leaves the last
// character as a group of its own.
QString ProbeCommand::normalisedFingerprint(const QString& text)
{
    QString hex;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            hex += c.toUpper();
    }
    QString grouped;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        if (!grouped.isEmpty())
            grouped += u':';
        grouped += hex.mid(i, 2);
    }
    return grouped;
}

QCoro::Task<int> ProbeCommand::run(CtlContext& context, QStringList arguments)
{
    TerminalPerson person;
    // The same TerminalPerson serves both the first attempt and any retry.
    auto result = co_await probe(context.settings(), person, arguments);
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
    // The step report goes to the error stream, so the message count is the only thing on the
    // output.
    for (const QString& line : result->report)
        context.err() << line << '\n';

    const QString wanted = result->trustFingerprint;
    // A retry happens only when the probe failed, recorded a certificate problem and --trust was
    // given. The normalised wanted fingerprint must equal the one the certificate shows; otherwise
    // nothing is stored.
    if (!result->ok && !result->certificate.isNull() && !wanted.isEmpty()) {
        const QString shown = result->certificate.fingerprint();
        if (normalisedFingerprint(wanted) != shown) {
            context.err() << "quorvexctl probe: "
                          << tr("the certificate shown has the fingerprint %1, not %2; nothing "
                                "was trusted.")
                                 .arg(shown, wanted)
                          << '\n';
            co_return 1;
        }
        // The settings are changed: not behind the back of a running desktop program.
        if (const auto opened = context.open(CtlContext::Access::Changes); !opened) {
            context.err() << "quorvexctl probe: " << opened.errorText() << '\n';
            co_return 1;
        }
        ServerSettings& servers = context.workspace().servers();
        const QString entry = result->certificate.trustEntry();
        // The trust entry is stored for whichever server showed the certificate, POP3 or SMTP.
        const auto stored = result->certificateServer == ConnectionTest::Server::Pop3
                                ? servers.trustPop3Certificate(entry)
                                : servers.trustSmtpCertificate(entry);
        if (!stored) {
            context.err() << "quorvexctl probe: " << stored.errorText() << '\n';
            co_return 1;
        }
        context.err() << tr("Trusted the certificate of %1 (SHA-256 %2); trying again.")
                             .arg(result->certificate.server(), shown)
                      << '\n';
        // Removes the fingerprint first, at the index after --trust, and then every --trust
        // itself. The retry therefore runs without --trust, its trustFingerprint is empty, and no
        // second trust round follows.
        arguments.removeAt(arguments.indexOf(QStringLiteral("--trust")) + 1);
        arguments.removeAll(QStringLiteral("--trust"));
        // The retry builds its account afresh from the settings and the reduced arguments.
        result = co_await probe(context.settings(), person, arguments);
        if (!result) {
            context.err() << "quorvexctl probe: " << result.errorText() << '\n';
            co_return 1;
        }
        for (const QString& line : result->report)
            context.err() << line << '\n';
    }
    // After a failure with a certificate problem, prints a command line to copy: the arguments as
    // they now stand, plus --trust and the shown fingerprint. Without a certificate problem, the
    // failed step in the report above is all that is said.
    if (!result->ok) {
        if (!result->certificate.isNull()) {
            QStringList again{QStringLiteral("quorvexctl probe")};
            again << arguments << QStringLiteral("--trust") << result->certificate.fingerprint();
            context.err() << tr("Compare the fingerprint with the one the server's administrator "
                                "gives; if they are the same, trust this certificate with:")
                          << "\n  " << again.join(u' ') << '\n';
        }
        co_return 1;
    }
    context.out() << result->count << '\n';
    co_return 0;
}

QCoro::Task<Result<ProbeCommand::Probe>> ProbeCommand::probe(SettingsStore& settings,
                                                             Person& person, QStringList arguments)
{
    // The settings give the defaults; each option below overrides one of them, in any order.
    ConnectionTest::Account account;
    account.pop3Server = setting(settings, SettingKey::Pop3Server);
    account.user = setting(settings, SettingKey::UserName).toUtf8();
    bool probeSmtp = false;
    QString trust;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A value is taken only when a next argument exists and does not begin with a dash. So
        // "--pop --user x" leaves --pop without a value and ends in the unknown-or-incomplete
        // error, while a bare --smtp falls back to the stored SMTP server.
        const bool hasValue = i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(u'-');
        if (argument == QLatin1String("--pop") && hasValue) {
            account.pop3Server = arguments.at(++i);
        } else if (argument == QLatin1String("--user") && hasValue) {
            account.user = arguments.at(++i).toUtf8();
        } else if (argument == QLatin1String("--smtp")) {
            probeSmtp = true;
            account.smtpServer =
                hasValue ? arguments.at(++i) : setting(settings, SettingKey::SmtpServer);
        } else if (argument == QLatin1String("--timeout") && hasValue) {
            bool ok = false;
            const int seconds = arguments.at(++i).toInt(&ok);
            // The range is 1 to 3600 seconds, so seconds * 1000 is at most 3,600,000, well within
            // int.
            if (!ok || seconds <= 0 || seconds > 3600)
                co_return Error{usagePrefix +
                                QStringLiteral("--timeout wants a number of seconds")};
            account.timeoutMs = seconds * 1000;
        } else if (argument == QLatin1String("--trust") && hasValue) {
            trust = arguments.at(++i);
            // Only the normalised length is checked here; the comparison with the shown
            // certificate happens in run().
            if (normalisedFingerprint(trust).size() != 32 * 3 - 1)
                co_return Error{usagePrefix + tr("--trust wants a SHA-256 fingerprint "
                                                 "(32 pairs of hex digits)")};
        } else {
            co_return Error{usagePrefix +
                            QStringLiteral("unknown or incomplete argument \"%1\"").arg(argument)};
        }
    }
    // These checks come after parsing so that an option can supply what the settings lack.
    if (account.pop3Server.isEmpty())
        co_return Error{QStringLiteral("No POP3 server: set one in the settings or give --pop.")};
    if (account.user.isEmpty())
        co_return Error{QStringLiteral("No user name: set one in the settings or give --user.")};
    if (probeSmtp && account.smtpServer.isEmpty())
        co_return Error{
            QStringLiteral("No SMTP server: set one in the settings or give --smtp SERVER.")};

    // The stored password belongs to the stored user name; another user is asked for theirs.
    // A look only: the settings file stays as it is.
    ServerSettings servers(settings);
    (void)servers.LoadServers();
    StoredPassword stored(servers, settings);
    // The comparison is on UTF-8 bytes; a --user equal to the stored name counts as the stored
    // user.
    const bool storedUser = account.user == setting(settings, SettingKey::UserName).toUtf8();
    // Clearing the password in this local ServerSettings means another user is asked for their own
    // password instead of being given the stored one.
    if (!storedUser)
        servers.setPassword(QString());
    // The tokens of the last sign-in are the stored user's as well.
    TokenStore tokens(settings);
    // The stored password and tokens are offered only to the stored user; for anyone else
    // MailLogin receives null pointers.
    MailLogin login(servers, person, storedUser ? &stored : nullptr,
                    storedUser ? &tokens : nullptr);
    // prepare() settles the credentials before any connection is made. A missing password, a
    // needed sign-in or any other trouble ends the probe as an error (status 1), not as a failed
    // step.
    const MailLogin::Attempt ready = co_await login.prepare();
    if (ready.trouble == MailLogin::Trouble::NoPassword)
        co_return Error{QStringLiteral("No password given: store one (quorvexctl config set %1), "
                                       "set QUORVEX_PASSWORD, or run on a terminal.")
                            .arg(SettingKey::of(SettingKey::MailPassword).path())};
    if (ready.trouble == MailLogin::Trouble::SignInNeeded)
        co_return Error{ready.text + u'\n' + TerminalPerson::signInHint()};
    if (!ready.ok())
        co_return Error{ready.text};
    // The certificates trusted earlier for each server travel with the account into the test.
    account.pop3Certificate = settings.read(SettingKey::Pop3Certificate);
    account.smtpCertificate = settings.read(SettingKey::SmtpCertificate);

    ConnectionTest test;
    const ConnectionTest::Outcome outcome = co_await test.run(account, login);
    Probe probe;
    probe.ok = outcome.ok;
    probe.count = outcome.messageCount;
    probe.error = outcome.errorText;
    probe.certificate = outcome.certificate;
    probe.certificateServer = outcome.certificateServer;
    probe.trustFingerprint = trust;
    // Each step becomes one line such as "POP3: title: ok: detail". Only Passed reads as ok; every
    // other state reads FAILED.
    for (const ConnectionTest::Step& step : test.steps()) {
        const QString kind = step.server == ConnectionTest::Server::Pop3 ? QStringLiteral("POP3")
                                                                         : QStringLiteral("SMTP");
        const QString mark = step.state == ConnectionTest::State::Passed ? tr("ok") : tr("FAILED");
        probe.report << QStringLiteral("%1: %2: %3: %4").arg(kind, step.title, mark, step.detail);
    }
    // When the outcome says a sign-in is needed, the report ends with the sign-in hint.
    if (outcome.signInNeeded)
        probe.report << TerminalPerson::signInHint();
    co_return probe;
}
