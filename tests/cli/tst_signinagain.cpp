// `quorvexctl check` and `quorvexctl probe` on an OAuth2 account whose sign-in is gone (never
// made, or its consent revoked at the provider), as the real program against the local
// authorization server and Dovecot: nothing is fetched or deleted, the person reads that they
// have to sign in again with `quorvexctl authorize`, the check ends with status 6, and no
// token shows in what the programs print or in the log.
#include "OAuthTestServer.h"
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/auth/OAuthTokens.h"
#include "core/auth/TokenStore.h"
#include "core/config/SettingsStore.h"

#include <QCoroTask>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Ran
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class SignInAgainTest : public QObject
{
    Q_OBJECT

private slots:
    void checkAndProbeSaySignInAgain_data();
    void checkAndProbeSaySignInAgain();

private:
    Ran ctl(const QString& config, const QStringList& arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.remove(QStringLiteral("QUORVEX_PASSWORD"));
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(qEnvironmentVariable("QUORVEX_BINARY_DIR") + QStringLiteral("/quorvexctl"),
                arguments);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }
};

void SignInAgainTest::checkAndProbeSaySignInAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("refreshes");
    QTest::newRow("never signed in") << "none" << 0;
    // The access token is about to expire, so the check renews it first: refused.
    QTest::newRow("consent revoked") << "revoked" << 1;
}

void SignInAgainTest::checkAndProbeSaySignInAgain()
{
    QFETCH(QString, how);
    QFETCH(int, refreshes);
    TestServers& servers = TestServers::instance();
    OAuthTestServer oauth;
    const TestServers::Mailbox box = servers.newMailbox();
    TempDataRoot root;
    QTemporaryDir config;
    const QString settingsFile = config.path() + QStringLiteral("/Brennick/Quorvex.ini");
    QList<QByteArray> tokens;
    {
        SettingsStore store(settingsFile);
        store.WriteString("Directories", "DataRoot", root.path());
        store.WriteString("Servers", "POP3 Server", servers.popPlain());
        store.WriteString("Servers", "SMTP Server", servers.smtpPlain());
        store.WriteString("Servers", "User Name", QString::fromUtf8(box.user));
        store.WriteString("Servers", "Return Address", "me@quorvex.test");
        store.WriteString("Servers", "Authentication", "OAuth2");
        store.WriteString("Servers", "OAuth Provider", "Custom");
        store.WriteString("Servers", "OAuth Client ID", "quorvex-test");
        store.WriteString("Servers", "OAuth Authorization URL",
                          oauth.authorizationUrl().toString());
        store.WriteString("Servers", "OAuth Token URL", oauth.tokenUrl().toString());
        store.WriteString("Servers", "OAuth Scope", QString::fromLatin1(OAuthTestServer::scope()));
        QVERIFY(store.sync().ok());
        if (how == QLatin1String("revoked")) {
            const OAuthTestServer::Tokens issued = oauth.issueTokens(box.user);
            tokens << issued.accessToken << issued.refreshToken;
            // Without a keyring (as here) the settings file keeps them.
            TokenStore store2(store);
            const OAuthTokens kept{issued.accessToken, issued.refreshToken,
                                   QDateTime::currentDateTimeUtc().addSecs(20)};
            QVERIFY(QCoro::waitFor(store2.save(kept)).ok());
            oauth.revokeAll(box.user);
        }
    }
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    servers.putMessage(box, "From: " + stranger +
                                "\r\nTo: me@quorvex.test\r\nSubject: hi\r\n\r\nHello.\r\n");
    const QList<QByteArray> mailbox = servers.messages(box);
    const int before = oauth.tokenCalls(box.user, "refresh_token");

    const Ran checked = ctl(config.path(), {"check"});
    QCOMPARE(checked.exitCode, 6);
    QVERIFY2(checked.err.contains("sign in again"), checked.err.constData());
    QVERIFY2(checked.err.contains("Sign in again with: quorvexctl authorize"),
             checked.err.constData());
    // Nothing was fetched, so there is no count of decisions to print.
    QVERIFY2(!checked.out.contains("messages decided"), checked.out.constData());
    QCOMPARE(servers.messages(box), mailbox);
    QVERIFY(servers.sentTo(stranger).isEmpty());
    QVERIFY2(root.read("log.dat").contains("sign in again"), root.read("log.dat").constData());
    QCOMPARE(oauth.tokenCalls(box.user, "refresh_token") - before, refreshes);

    const Ran probed = ctl(config.path(), {"probe", "--smtp"});
    QCOMPARE(probed.exitCode, 1);
    QVERIFY2(probed.err.contains("quorvexctl authorize"), probed.err.constData());
    QCOMPARE(servers.messages(box), mailbox);

    for (const QByteArray& token : std::as_const(tokens)) {
        for (const Ran& ran : {checked, probed}) {
            QVERIFY2(!ran.out.contains(token), "a token was printed");
            QVERIFY2(!ran.err.contains(token), "a token was printed");
        }
        QVERIFY2(!root.read("log.dat").contains(token), "a token is in the log");
    }
}

QTEST_GUILESS_MAIN(SignInAgainTest)
#include "tst_signinagain.moc"
