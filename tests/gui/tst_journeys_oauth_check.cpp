// An account that signs in with OAuth2, end to end with the shipped programs: `quorvexctl
// authorize` (the browser is tests/support/oauth_browser) stores the tokens in a real desktop
// keyring, `quorvexctl check` then challenges a stranger with POP3 and SMTP both logged in by
// token; once the provider revoked the consent the check deletes nothing, says to sign in again
// with `quorvexctl authorize` and ends with its own status. No token ever shows in what the
// programs print, in the log or in the settings. In the window the same check shows a message
// whose "Sign in..." signs in through the browser, after which the check runs again.
#include "JourneyAccount.h"
#include "JourneyDesktop.h"
#include "JourneyProgram.h"
#include "OAuthTestServer.h"
#include "PrivateKeyring.h"
#include "TestServers.h"

#include "core/auth/OAuthTokens.h"
#include "core/auth/TokenStore.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

QByteArray message(const QByteArray& from)
{
    return "From: " + from +
           "\r\nTo: me@journey.test\r\nSubject: a question\r\nDate: Mon, 7 Dec 2026 09:00:00 "
           "+0100\r\n\r\nhello\r\n";
}

struct Ran
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Ran ctl(const QProcessEnvironment& env, const QStringList& arguments)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(binary(QStringLiteral("quorvexctl")), arguments);
    p.closeWriteChannel();
    Ran ran;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return ran;
    }
    ran.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    ran.out = p.readAllStandardOutput();
    ran.err = p.readAllStandardError();
    return ran;
}

} // namespace

class OAuthCheckJourneysTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void authorizeThenCheck();
    void windowSignsInAgain();

private:
    // An account on a fresh mailbox that signs in at the local authorization server.
    static bool configure(const QProcessEnvironment& env, const TestServers::Mailbox& box,
                          const OAuthTestServer& oauth);
};

void OAuthCheckJourneysTest::initTestCase()
{
    for (const char* tool :
         {"Xvfb", "trayer", "xdotool", "gnome-keyring-daemon", "dbus-daemon", "secret-tool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing (scripts/deps --test installs it)")
                                 .arg(QLatin1String(tool))));
    }
    TestServers::instance();
}

bool OAuthCheckJourneysTest::configure(const QProcessEnvironment& env,
                                       const TestServers::Mailbox& box,
                                       const OAuthTestServer& oauth)
{
    TestServers& servers = TestServers::instance();
    const QList<QStringList> sets{
        {QStringLiteral("Servers/POP3 Server"), servers.popPlain()},
        {QStringLiteral("Servers/SMTP Server"), servers.smtpPlain()},
        {QStringLiteral("Servers/User Name"), QString::fromLatin1(box.user)},
        {QStringLiteral("Servers/Return Address"), QStringLiteral("me@journey.test")},
        {QStringLiteral("Servers/Authentication"), QStringLiteral("OAuth2")},
        {QStringLiteral("Servers/OAuth Provider"), QStringLiteral("Custom")},
        {QStringLiteral("Servers/OAuth Client ID"), QStringLiteral("quorvex-journey")},
        {QStringLiteral("Servers/OAuth Authorization URL"), oauth.authorizationUrl().toString()},
        {QStringLiteral("Servers/OAuth Token URL"), oauth.tokenUrl().toString()},
        {QStringLiteral("Servers/OAuth Scope"), QString::fromLatin1(OAuthTestServer::scope())},
        {QStringLiteral("First Time/First Time"), QStringLiteral("0")},
    };
    for (const QStringList& set : sets) {
        const Ran done =
            ctl(env, QStringList{QStringLiteral("config"), QStringLiteral("set")} + set);
        if (done.status != 0) {
            qWarning("%s", done.err.constData());
            return false;
        }
    }
    return true;
}

void OAuthCheckJourneysTest::authorizeThenCheck()
{
    Desktop desktop;
    QVERIFY(desktop.isValid());
    PrivateKeyring keyring;
    QVERIFY(keyring.isValid());
    OAuthTestServer oauth;
    TestServers& servers = TestServers::instance();
    const TestServers::Mailbox box = servers.newMailbox();
    Account account;
    QVERIFY(account.setup(desktop));
    QProcessEnvironment env = keyring.env(account.env(desktop));
    env.insert(QStringLiteral("BROWSER"), OAuthTestServer::browserScript());
    env.remove(QStringLiteral("QUORVEX_PASSWORD"));
    QVERIFY(configure(env, box, oauth));
    QList<Ran> printed;

    // The sign-in through the "browser", as a person does it once.
    const Ran authorized = ctl(env, {QStringLiteral("authorize")});
    printed << authorized;
    QVERIFY2(authorized.status == 0, authorized.err.constData());
    QCOMPARE(oauth.tokenCalls(box.user, "authorization_code"), 1);

    // A check: the stranger is challenged and the message deleted, both logins by token.
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    servers.putMessage(box, message(stranger));
    const Ran checked = ctl(env, {QStringLiteral("check")});
    printed << checked;
    QVERIFY2(checked.status == 0, checked.err.constData());
    QCOMPARE(servers.messageCount(box), 0);
    const auto challenges = servers.sentTo(stranger);
    QCOMPARE(challenges.size(), 1);
    QCOMPARE(challenges.first().login, box.user);
    QVERIFY(challenges.first().tls);

    // The tokens the keyring holds now, to look for everywhere else.
    const auto entry = keyring.lookup(TokenStore::keyringKey());
    QVERIFY2(entry, "the keyring holds no tokens");
    const auto tokens = OAuthTokens::fromStored(entry->trimmed());
    QVERIFY2(tokens, "the keyring holds no tokens");
    QVERIFY(oauth.isActive(tokens->accessToken));

    // The consent is revoked: the check deletes nothing and says how to sign in again.
    oauth.revokeAll(box.user);
    const QByteArray second = TestServers::uniqueAddress("stranger.test");
    servers.putMessage(box, message(second));
    const Ran refused = ctl(env, {QStringLiteral("check")});
    printed << refused;
    QCOMPARE(refused.status, 6);
    QVERIFY2(refused.err.contains("quorvexctl authorize"), refused.err.constData());
    QCOMPARE(servers.messageCount(box), 1);
    QVERIFY(servers.sentTo(second).isEmpty());
    QVERIFY(account.file(QStringLiteral("log.dat")).contains("sign in again"));

    for (const QByteArray& token : {tokens->accessToken, tokens->refreshToken}) {
        QVERIFY(!token.isEmpty());
        for (const Ran& ran : std::as_const(printed)) {
            QVERIFY2(!ran.out.contains(token), "a token was printed");
            QVERIFY2(!ran.err.contains(token), "a token was printed");
        }
        QVERIFY2(!account.file(QStringLiteral("log.dat")).contains(token), "a token is logged");
        QVERIFY2(!PrivateKeyring::folderHolds(account.config(), token),
                 "a token is in the settings");
    }
}

void OAuthCheckJourneysTest::windowSignsInAgain()
{
    Desktop desktop;
    QVERIFY(desktop.isValid());
    PrivateKeyring keyring;
    QVERIFY(keyring.isValid());
    OAuthTestServer oauth;
    TestServers& servers = TestServers::instance();
    const TestServers::Mailbox box = servers.newMailbox();
    Account account;
    QVERIFY(account.setup(desktop));
    QProcessEnvironment env = keyring.env(account.env(desktop));
    env.insert(QStringLiteral("BROWSER"), OAuthTestServer::browserScript());
    env.remove(QStringLiteral("QUORVEX_PASSWORD"));
    QVERIFY(configure(env, box, oauth));
    const Ran authorized = ctl(env, {QStringLiteral("authorize")});
    QVERIFY2(authorized.status == 0, authorized.err.constData());
    // The consent is withdrawn at the provider while the program is not running.
    oauth.revokeAll(box.user);
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    servers.putMessage(box, message(stranger));

    Program quorvex;
    env.insert(QStringLiteral("QUORVEX_START_PAGE"), QStringLiteral("ServersTab"));
    quorvex.start(env);
    const QString window = desktop.waitForWindow(QStringLiteral("Quorvex"));
    QVERIFY(!window.isEmpty());
    QTest::qWait(500);
    desktop.keys(window, QStringLiteral("alt+n"));
    // The check ends with the message that offers to sign in again; nothing was deleted.
    QString signInBox;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QString& id : desktop.windows(QStringLiteral("Quorvex")))
                if (id != window)
                    signInBox = id;
            return !signInBox.isEmpty();
        }(),
        60000);
    QCOMPARE(servers.messageCount(box), 1);
    QVERIFY(servers.sentTo(stranger).isEmpty());
    // "Sign in..." is the message's default button.
    const int codesBefore = oauth.tokenCalls(box.user, "authorization_code");
    desktop.keys(signInBox, QStringLiteral("Return"));
    // The browser comes back, the tokens are stored and the check runs again.
    QTRY_COMPARE_WITH_TIMEOUT(oauth.tokenCalls(box.user, "authorization_code"), codesBefore + 1,
                              60000);
    QTRY_COMPARE_WITH_TIMEOUT(servers.messageCount(box), 0, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(servers.sentTo(stranger).size(), 1, 30000);
    QCOMPARE(servers.sentTo(stranger).first().login, box.user);
    QVERIFY(quorvex.running());

    desktop.trayMenu(QStringLiteral("x"));
    desktop.answerQuorvex(QStringLiteral("alt+y"));
    QVERIFY(quorvex.endedCleanly());
    const auto entry = keyring.lookup(TokenStore::keyringKey());
    QVERIFY(entry);
    const auto tokens = OAuthTokens::fromStored(entry->trimmed());
    QVERIFY(tokens);
    for (const QByteArray& token : {tokens->accessToken, tokens->refreshToken}) {
        QVERIFY2(!account.file(QStringLiteral("log.dat")).contains(token), "a token is logged");
        QVERIFY2(!PrivateKeyring::folderHolds(account.config(), token),
                 "a token is in the settings");
    }
}

QTEST_MAIN(OAuthCheckJourneysTest)
#include "tst_journeys_oauth_check.moc"
