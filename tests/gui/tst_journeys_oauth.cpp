// Signing in with OAuth2 as a person does, against the local authorization server: the real
// quorvex on a private display, its Servers page set to OAuth2 with a Custom provider, "Sign
// in..." pressed, and the $BROWSER script completing the sign-in; and `quorvexctl authorize` as
// a process, signed in, refused, or never finished. The tokens end where the password would be
// (the keyring when there is one, else the settings file) and in no output, log or other file.
#include "JourneyAccount.h"
#include "JourneyDesktop.h"
#include "JourneyProgram.h"
#include "OAuthTestServer.h"
#include "PrivateKeyring.h"
#include "TestServers.h"

#include "core/auth/OAuthTokens.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

QByteArray uniqueUser()
{
    return "oauth-" + QUuid::createUuid().toByteArray(QUuid::Id128).left(12);
}

// The account set to OAuth2 with the local authorization server as its Custom provider.
bool configureOAuth(const Account& account, const Desktop& desktop, OAuthTestServer& server,
                    const QByteArray& user)
{
    TestServers& servers = TestServers::instance();
    const QList<QStringList> sets{
        {QStringLiteral("Servers/POP3 Server"), servers.popPlain()},
        {QStringLiteral("Servers/SMTP Server"), servers.smtpPlain()},
        {QStringLiteral("Servers/User Name"), QString::fromLatin1(user)},
        {QStringLiteral("Servers/Return Address"), QStringLiteral("me@journey.test")},
        {QStringLiteral("Servers/Authentication"), QStringLiteral("OAuth2")},
        {QStringLiteral("Servers/OAuth Provider"), QStringLiteral("Custom")},
        {QStringLiteral("Servers/OAuth Client ID"), QStringLiteral("quorvex-test")},
        {QStringLiteral("Servers/OAuth Authorization URL"), server.authorizationUrl().toString()},
        {QStringLiteral("Servers/OAuth Token URL"), server.tokenUrl().toString()},
        {QStringLiteral("Servers/OAuth Scope"), QString::fromLatin1(OAuthTestServer::scope())},
        {QStringLiteral("First Time/First Time"), QStringLiteral("0")},
    };
    for (const QStringList& set : sets) {
        if (account.ctl(desktop,
                        QStringList{QStringLiteral("config"), QStringLiteral("set")} + set) != 0)
            return false;
    }
    return true;
}

// Whether any file of the account (settings, data root, log) holds these bytes.
bool accountHolds(const Account& account, const QByteArray& bytes)
{
    return PrivateKeyring::folderHolds(account.home.path(), bytes);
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
    p.waitForFinished(120000);
    Ran ran;
    ran.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    ran.out = p.readAllStandardOutput();
    ran.err = p.readAllStandardError();
    return ran;
}

} // namespace

class OAuthJourneysTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowSignsIn();
    void authorizeFromTheCommandLine_data();
    void authorizeFromTheCommandLine();
};

void OAuthJourneysTest::initTestCase()
{
    for (const char* tool : {"Xvfb", "trayer", "xdotool", "gnome-keyring-daemon", "dbus-daemon",
                             "secret-tool", "python3"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing (scripts/deps --test installs it)")
                                 .arg(QLatin1String(tool))));
    }
    TestServers::instance();
}

void OAuthJourneysTest::windowSignsIn()
{
    Desktop desktop;
    QVERIFY(desktop.isValid());
    PrivateKeyring keyring;
    QVERIFY(keyring.isValid());
    OAuthTestServer server;
    const QByteArray user = uniqueUser();
    Account account;
    QVERIFY(account.setup(desktop));
    QVERIFY(configureOAuth(account, desktop, server, user));
    QTemporaryDir scratch;
    const QString browserLog = scratch.filePath(QStringLiteral("browser.log"));

    Program quorvex;
    QProcessEnvironment env = keyring.env(account.env(desktop));
    env.insert(QStringLiteral("BROWSER"), OAuthTestServer::browserScript());
    env.insert(QStringLiteral("QUORVEX_TEST_BROWSER_LOG"), browserLog);
    env.insert(QStringLiteral("QUORVEX_START_PAGE"), QStringLiteral("ServersTab"));
    quorvex.start(env);
    const QString window = desktop.waitForWindow(QStringLiteral("Quorvex"));
    QVERIFY(!window.isEmpty());
    QTest::qWait(500);
    desktop.keys(window, QStringLiteral("alt+i"));

    // The browser was sent to the server's sign-in page for this user, came back, and the
    // tokens went into the keyring.
    QTRY_VERIFY_WITH_TIMEOUT(keyring.lookup(QStringLiteral("OAuthTokens")).has_value(), 60000);
    const auto tokens = OAuthTokens::fromStored(*keyring.lookup(QStringLiteral("OAuthTokens")));
    QVERIFY(tokens.has_value());
    QVERIFY(server.isActive(tokens->accessToken));
    QCOMPARE(server.tokenCalls(user, "authorization_code"), 1);
    QFile log(browserLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray opened = log.readAll();
    QVERIFY(opened.startsWith(server.authorizationUrl().toString().toUtf8() + '?'));
    QVERIFY(opened.contains("login_hint=" + user));
    QVERIFY(opened.contains("code_challenge_method=S256"));
    // The sign-in window closed by itself.
    QTRY_VERIFY_WITH_TIMEOUT(desktop.windows(QStringLiteral("Sign In")).isEmpty(), 30000);

    desktop.trayMenu(QStringLiteral("x"));
    desktop.answerQuorvex(QStringLiteral("alt+y"));
    QVERIFY(quorvex.endedCleanly());
    QCOMPARE(quorvex.process.exitCode(), 0);
    // Nowhere but in the keyring: not the settings file, the data root or the log.
    QVERIFY(!accountHolds(account, tokens->accessToken));
    QVERIFY(!accountHolds(account, tokens->refreshToken));
    QVERIFY(!accountHolds(account, tokens->stored()));
    QCOMPARE(account.setting(QStringLiteral("Servers/Authentication")), QStringLiteral("OAuth2"));
}

void OAuthJourneysTest::authorizeFromTheCommandLine_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("status");
    QTest::newRow("signed in") << "sign in" << 0;
    QTest::newRow("the provider refuses") << "refuse" << 3;
    QTest::newRow("nobody finishes in the browser") << "no browser" << 4;
    QTest::newRow("settings incomplete") << "no client" << 2;
}

void OAuthJourneysTest::authorizeFromTheCommandLine()
{
    QFETCH(QString, how);
    QFETCH(int, status);
    Desktop desktop; // only for the environment: no window is involved
    QVERIFY(desktop.isValid());
    OAuthTestServer server;
    const QByteArray user = uniqueUser();
    Account account;
    QVERIFY(account.setup(desktop));
    QVERIFY(configureOAuth(account, desktop, server, user));
    if (how == QLatin1String("refuse"))
        server.refuseNextAuthorization(user);
    if (how == QLatin1String("no client"))
        QCOMPARE(account.ctl(desktop, {QStringLiteral("config"), QStringLiteral("set"),
                                       QStringLiteral("Servers/OAuth Client ID"), QString()}),
                 0);

    // A session without a keyring (as under cron or ssh): the settings file keeps them.
    QProcessEnvironment env = account.env(desktop);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.insert(QStringLiteral("BROWSER"), how == QLatin1String("no browser")
                                              ? QStringLiteral("true")
                                              : OAuthTestServer::browserScript());
    const Ran ran =
        ctl(env, {QStringLiteral("authorize"), QStringLiteral("--timeout"), QStringLiteral("5")});
    QVERIFY2(ran.status == status, ran.err.constData());
    const Ran asked = ctl(env, {QStringLiteral("config"), QStringLiteral("get"),
                                QStringLiteral("Servers/OAuth Tokens")});
    QCOMPARE(asked.status, 0);
    if (status != 0) {
        QCOMPARE(asked.out, QByteArray("unset\n"));
        QVERIFY(!ran.err.isEmpty());
        return;
    }
    // The address for a browser elsewhere, and the outcome.
    QVERIFY2(ran.out.startsWith(server.authorizationUrl().toString().toUtf8() + '?'),
             ran.out.constData());
    QVERIFY(ran.out.contains("Signed in"));
    QCOMPARE(asked.out, QByteArray("set\n"));
    const auto tokens =
        OAuthTokens::fromStored(account.setting(QStringLiteral("Servers/OAuth Tokens")).toLatin1());
    QVERIFY(tokens.has_value());
    QVERIFY(server.isActive(tokens->accessToken));
    for (const QByteArray& output : {ran.out, ran.err, asked.out, asked.err}) {
        QVERIFY(!output.contains(tokens->accessToken));
        QVERIFY(!output.contains(tokens->refreshToken));
    }

    // Signing out takes them away again.
    const Ran out = ctl(env, {QStringLiteral("config"), QStringLiteral("set"),
                              QStringLiteral("Servers/OAuth Tokens"), QString()});
    QCOMPARE(out.status, 0);
    QVERIFY(!accountHolds(account, tokens->refreshToken));
}

QTEST_GUILESS_MAIN(OAuthJourneysTest)
#include "tst_journeys_oauth.moc"
