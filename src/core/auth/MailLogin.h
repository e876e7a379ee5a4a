// The one authentication step of every login to the mail servers (the check, its replies,
// answers to requests, delivering held copies, the connection test and `quorvexctl probe`):
// gives the login its secret, the mail password or an OAuth2 access token, and runs it. A
// token about to expire is renewed before it is used; a token the server refuses is renewed
// once and the login tried once more; a renewal the provider refuses means the person has to
// sign in again, and nothing else is tried.
#pragma once

#include "core/auth/OAuthTokens.h"
#include "core/config/Result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>

class MailClient;
class Person;
class PopClient;
class ServerSettings;
class SmtpClient;
class StoredPassword;
class TokenStore;
class Workspace;

class MailLogin
{
public:
    // What a login sends besides the user name.
    struct Secret
    {
        QByteArray value; // the mail password or the access token
        bool isToken = false;
    };

    enum class Trouble
    {
        None,
        LoginFailed,  // the login itself failed: the client's LastError() and the text say how
        NoPassword,   // the person gave no password; nothing was tried
        SignInNeeded, // no tokens, or the provider refused to renew them: sign in again
        // The tokens cannot be had just now (the keyring or the provider's token server did
        // not answer): nothing was tried; a later try may succeed.
        Unavailable,
    };

    struct Attempt
    {
        Trouble trouble = Trouble::None;
        QString text; // what went wrong, for the person and the log; never holds a secret
        bool ok() const { return trouble == Trouble::None; }
    };

    // Sets the secret on the client and logs in with it.
    using Step = std::function<QCoro::Task<Result<void>>(Secret)>;

    // `stored` null: no keyring is consulted for the password; `tokens` null: an OAuth2 account
    // has no tokens, so it has to sign in.
    MailLogin(ServerSettings& servers, Person& person, StoredPassword* stored = nullptr,
              TokenStore* tokens = nullptr);
    // The workspace's settings, keyring and tokens.
    static MailLogin of(Workspace& workspace, Person& person);

    // Whether this account logs in with an access token rather than the password.
    bool usesToken() const;

    // Makes the secret ready before anything connects: the password (from memory, the keyring,
    // or the person), or an access token renewed when it expires within a minute.
    QCoro::Task<Attempt> prepare();
    // Runs the step with the secret (prepared first when it is not yet). When the server
    // refused an access token, the token is renewed once and the step run once more.
    QCoro::Task<Attempt> run(MailClient& client, Step step);
    // The POP3 login on a connected client; reconnects for the second try when the server
    // hung up after refusing the token.
    QCoro::Task<Attempt> logInPop(PopClient& pop, QByteArray user);
    // The whole SMTP connection (greeting, encryption, AUTH) with the secret.
    QCoro::Task<Attempt> connectSmtp(SmtpClient& smtp, QByteArray user);

    // Said when the person has to sign in again; `why` is the provider's reason, if any.
    static QString signInNeededText(const QString& why);
    // Said when an OAuth2 account has no tokens at all.
    static QString notSignedInText();

private:
    QCoro::Task<Attempt> preparePassword();
    QCoro::Task<Attempt> prepareToken();
    // Gets a new access token with the refresh token and keeps both where the tokens are kept.
    QCoro::Task<Attempt> renew();

    ServerSettings& m_servers;
    Person& m_person;
    StoredPassword* m_stored = nullptr;
    TokenStore* m_tokens = nullptr;
    Secret m_secret;
    OAuthTokens m_tokensInUse;
    bool m_ready = false;
};
