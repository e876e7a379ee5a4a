/*
 * Implements quorvexctl authorize. It parses the two options, checks that the settings can be read
 * and describe a complete OAuth2 client, and takes the settings lock. It then awaits an
 * OAuthSignIn run and maps its outcome to an exit status. The sign-in address goes to standard
 * output and the surrounding messages go to the error stream, so the address alone can be piped or
 * copied.
 */
#include "cli/AuthorizeCommand.h"

#include "cli/CtlContext.h"
#include "cli/StopSignal.h"
#include "core/auth/OAuthConfig.h"
#include "core/auth/OAuthSignIn.h"
#include "core/auth/TokenStore.h"
#include "core/config/ServerSettings.h"
#include "core/config/SettingKey.h"

#include <chrono>

QString AuthorizeCommand::summary() const
{
    return QStringLiteral("sign in with OAuth2 in the web browser and store the tokens");
}

QString AuthorizeCommand::help() const
{
    return QStringLiteral(
               "Signs in to the mail provider with OAuth2 (authorization code with PKCE): prints\n"
               "the address of the provider's sign-in page, opens it in the web browser ($BROWSER\n"
               "when set, else xdg-open) and waits for the browser to come back to Quorvex on\n"
               "127.0.0.1. The tokens are then kept in the desktop keyring when the session has\n"
               "one, otherwise in the settings file; they are never printed. On a remote\n"
               "terminal, open the printed address in a browser on the same machine as "
               "quorvexctl.\n"
               "\n"
               "  --no-browser       only print the address\n"
               "  --timeout SECONDS  how long to wait for the sign-in (default 300)\n"
               "\n"
               "The provider and client come from the settings: %1 (Microsoft, Google or\n"
               "Custom), %2, optionally %3, and for Custom %4, %5 and %6. The user name (%7)\n"
               "is passed to the provider as the account to sign in with. %8 must be OAuth2 for\n"
               "the checks to log in with the tokens. Ctrl-C cancels.\n"
               "\n"
               "Exit status: 0 signed in, 1 failed (server unreachable, tokens not stored,\n"
               "data root in use), 2 wrong usage or the settings are incomplete, 3 the provider\n"
               "refused the sign-in, 4 not finished in time or cancelled.")
        .arg(SettingKey::of(SettingKey::OAuthProvider).path(),
             SettingKey::of(SettingKey::OAuthClientId).path(),
             SettingKey::of(SettingKey::OAuthClientSecret).path(),
             SettingKey::of(SettingKey::OAuthAuthorizationUrl).path(),
             SettingKey::of(SettingKey::OAuthTokenUrl).path(),
             SettingKey::of(SettingKey::OAuthScope).path(),
             SettingKey::of(SettingKey::UserName).path(),
             SettingKey::of(SettingKey::Authentication).path());
}

QCoro::Task<int> AuthorizeCommand::run(CtlContext& context, QStringList arguments)
{
    QTextStream& err = context.err();
    bool opensBrowser = true;
    // Starts at OAuthSignIn's default, which --timeout replaces.
    std::chrono::milliseconds timeout = OAuthSignIn::defaultTimeout;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--no-browser")) {
            opensBrowser = false;
        } else if (argument == QLatin1String("--timeout") && i + 1 < arguments.size()) {
            bool ok = false;
            const int seconds = arguments.at(++i).toInt(&ok);
            // Allows from 1 second up to 24 hours: "--timeout 90" waits 90 s, while "0", "86401"
            // or "abc" exit with 2.
            if (!ok || seconds <= 0 || seconds > 24 * 3600) {
                err << "quorvexctl authorize: --timeout wants a number of seconds\n";
                co_return 2;
            }
            timeout = std::chrono::seconds(seconds);
        } else {
            err << "quorvexctl authorize: unknown or incomplete argument \"" << argument << "\"\n"
                << "usage: quorvexctl authorize " << this->arguments() << '\n';
            co_return 2;
        }
    }

    Workspace& ws = context.workspace();
    // An unreadable settings file is exit 1, not the usage status 2, because the arguments
    // themselves were fine.
    if (auto readable = ws.settings().status(); !readable) {
        err << "quorvexctl authorize: " << readable.errorText() << '\n';
        co_return 1;
    }
    ServerSettings& servers = ws.servers();
    (void)servers.LoadServers();
    // missing() names the absent settings; reporting them exits with 2, the status the help gives
    // for incomplete settings.
    if (const QString missing = OAuthConfig::from(servers).missing(); !missing.isEmpty()) {
        err << "quorvexctl authorize: the sign-in needs " << missing
            << " (quorvexctl config set; see quorvexctl help authorize)\n";
        co_return 2;
    }
    // The tokens are a change: not behind the back of a running desktop program.
    if (auto locked = context.lockSettings(); !locked) {
        err << "quorvexctl authorize: " << locked.errorText() << '\n';
        co_return 1;
    }
    TokenStore& tokens = ws.tokenStore();
    // Set only after the settings lock is held, since storing the tokens may write the settings
    // file.
    tokens.setMayChangeFile(true);

    OAuthSignIn signIn(servers, tokens);
    signIn.setTimeout(timeout);
    signIn.setOpensBrowser(opensBrowser);
    // The lambdas capture context by reference, which holds because signIn lives in this frame
    // until run() returns. Each write is flushed so the text appears while the command waits for
    // the browser.
    QObject::connect(&signIn, &OAuthSignIn::addressReady, &signIn, [&context](const QUrl& address) {
        context.err() << "Open this address in a web browser on this machine to sign in:\n";
        context.err().flush();
        context.out() << address.toString(QUrl::FullyEncoded) << '\n';
        context.out().flush();
    });
    QObject::connect(&signIn, &OAuthSignIn::exchanging, &signIn, [&context] {
        context.err() << "The browser came back; fetching the tokens...\n";
        context.err().flush();
    });
    StopSignal stop;
    // The stop request ends the sign-in through cancel, which the switch below maps to exit 4.
    QObject::connect(&stop, &StopSignal::stopRequested, &signIn, &OAuthSignIn::cancel);
    const OAuthSignIn::Outcome outcome = co_await signIn.run();

    // Printed whatever the outcome, so a browser that failed to open is still reported when the
    // sign-in succeeded through the printed address.
    if (!signIn.browserTrouble().isEmpty())
        err << "quorvexctl authorize: " << signIn.browserTrouble() << '\n';
    using S = OAuthSignIn::Outcome;
    switch (outcome.status) {
    case S::SignedIn:
        context.out() << "Signed in: the tokens are stored in "
                      << (tokens.place() == TokenStore::Place::Keyring ? "the desktop keyring"
                                                                       : "the settings file")
                      << ".\n";
        // A sign-in still exits with 0 when Authentication is Password; the mismatch only earns a
        // note.
        if (!servers.usesOAuth())
            err << "note: " << SettingKey::of(SettingKey::Authentication).path()
                << " is Password; set it to OAuth2 for the checks to log in with the tokens\n";
        co_return 0;
    case S::Refused:
        err << "quorvexctl authorize: " << outcome.text << '\n';
        co_return refusedStatus;
    case S::TimedOut:
    case S::Cancelled:
        err << "quorvexctl authorize: " << outcome.text << '\n';
        co_return unfinishedStatus;
    // Failed leaves the switch and ends on the shared lines below with status 1.
    case S::Failed:
        break;
    }
    // Also reached by any status the switch does not list.
    err << "quorvexctl authorize: " << outcome.text << '\n';
    co_return 1;
}
