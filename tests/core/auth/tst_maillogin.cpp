// Logins of an OAuth2 account against the real Dovecot (oauth2 passdb) and SMTP sink, with the
// local authorization server issuing, expiring and revoking the tokens: the check, the answer
// to a request, the delivery of a held copy and the connection test all take the access token
// from MailLogin, renew it before it runs out and once more after a refusal, and end with
// "sign in again" (nothing fetched, nothing deleted) when the provider refuses the renewal.
#include "OAuthTestServer.h"
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/auth/MailLogin.h"
#include "core/auth/OAuthTokens.h"
#include "core/auth/TokenStore.h"
#include "core/data/DataFile.h"
#include "core/quarantine/Quarantine.h"
#include "core/quarantine/QuarantineDelivery.h"
#include "core/requests/PendingRequests.h"
#include "core/requests/RequestResponder.h"
#include "core/session/ConnectionTest.h"
#include "core/session/MailCheck.h"
#include "core/session/RunSetup.h"
#include "core/session/Workspace.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QTest>

namespace {

using Outcome = MailCheck::Outcome;

const QByteArray kMe = "me@quorvex.test";
const QByteArray kMagic = "ZXCVBNMASDFGHJKLQWERTYUIOP";

QByteArray message(const QByteArray& from, const QByteArray& subject)
{
    return "From: " + from + "\r\nTo: " + kMe + "\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n\r\nhello\r\n";
}

// Whether a file below `folder` other than `except` holds these bytes.
bool folderHolds(const QString& folder, const QByteArray& bytes, const QString& except)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (path != except && file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes))
            return true;
    }
    return false;
}

// What the store keeps; nullopt when nothing, or when it could not be read.
QCoro::Task<std::optional<OAuthTokens>> load(TokenStore& store)
{
    const auto loaded = co_await store.load();
    if (!loaded)
        co_return std::nullopt;
    co_return *loaded;
}

// A workspace on a temporary data root whose account signs in with OAuth2 at the local
// authorization server; the mailbox has no password in the settings at all.
struct Setup
{
    TestServers& servers = TestServers::instance();
    OAuthTestServer oauth;
    TestServers::Mailbox box = servers.newMailbox();
    TempDataRoot root;
    std::unique_ptr<Workspace> ws;
    ScriptedPerson person;
    std::unique_ptr<MailCheck> check;
    // Every token the test saw, to look for in the files afterwards.
    QList<QByteArray> tokens;

    Setup()
    {
        SettingsStore store(root.settingsFile());
        store.WriteString("Servers", "POP3 Server", servers.popPlain());
        store.WriteString("Servers", "SMTP Server", servers.smtpPlain());
        store.WriteString("Servers", "User Name", QString::fromUtf8(box.user));
        store.WriteString("Servers", "Return Address", QString::fromUtf8(kMe));
        store.WriteString("Servers", "Authentication", "OAuth2");
        store.WriteString("Servers", "OAuth Provider", "Custom");
        store.WriteString("Servers", "OAuth Client ID", "quorvex-test");
        store.WriteString("Servers", "OAuth Authorization URL",
                          oauth.authorizationUrl().toString());
        store.WriteString("Servers", "OAuth Token URL", oauth.tokenUrl().toString());
        store.WriteString("Servers", "OAuth Scope", QString::fromLatin1(OAuthTestServer::scope()));
        store.WriteString("MagicNumber", "MagicNumber", QString::fromLatin1(kMagic));
        if (!store.sync().ok())
            qFatal("cannot write the settings");
        ws = std::make_unique<Workspace>(std::make_unique<SettingsStore>(root.settingsFile()));
        ws->setDataRoot(root.path());
        if (!ws->loadAll().ok())
            qFatal("cannot load the workspace");
        check = std::make_unique<MailCheck>(RunSetup::parts(*ws), ws->scheduler(), person);
    }

    // As if the person had just signed in: the server's tokens in the workspace's store.
    bool signIn()
    {
        const OAuthTestServer::Tokens issued = oauth.issueTokens(box.user);
        tokens << issued.accessToken << issued.refreshToken;
        OAuthTokens kept{issued.accessToken, issued.refreshToken,
                         QDateTime::currentDateTimeUtc().addSecs(issued.expiresIn)};
        return QCoro::waitFor(ws->tokenStore().save(kept)).ok();
    }

    std::optional<OAuthTokens> stored()
    {
        const auto loaded = QCoro::waitFor(load(ws->tokenStore()));
        if (loaded)
            tokens << loaded->accessToken << loaded->refreshToken;
        return loaded;
    }

    int refreshes() { return oauth.tokenCalls(box.user, "refresh_token"); }

    MailCheck::Report run() { return QCoro::waitFor(check->ProcessMail()); }

    // No token in the log or any other file of the data root. Without a keyring (as here)
    // the settings file is where the tokens are kept; the journey with a keyring shows that
    // it then holds none.
    void noTokenLeft()
    {
        for (const QByteArray& token : std::as_const(tokens)) {
            QVERIFY(!token.isEmpty());
            QVERIFY2(!root.read("log.dat").contains(token), "a token is in the log");
            QVERIFY2(!folderHolds(root.path(), token, root.settingsFile()),
                     "a token is in a file of the data root");
        }
    }
};

} // namespace

class MailLoginTest : public QObject
{
    Q_OBJECT

private slots:
    void checkLogsInWithTheToken_data();
    void checkLogsInWithTheToken();
    void signInNeeded_data();
    void signInNeeded();
    void everyLoginRenewsARefusedToken_data();
    void everyLoginRenewsARefusedToken();
    void passwordAccountIsUnchanged();
};

void MailLoginTest::checkLogsInWithTheToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("refreshes");
    QTest::newRow("fresh: used as it is") << "fresh" << 0;
    // Renewed before the check starts, without a word to the person.
    QTest::newRow("expiring within the minute: renewed first") << "expiring" << 1;
    // The server refuses a token that looked good: one renewal, one more try.
    QTest::newRow("refused by the server: renewed once, tried again") << "refused" << 1;
}

void MailLoginTest::checkLogsInWithTheToken()
{
    QFETCH(QString, token);
    QFETCH(int, refreshes);
    Setup s;
    if (token == QLatin1String("expiring"))
        s.oauth.setLifetime(s.box.user, 30);
    QVERIFY(s.signIn());
    if (token == QLatin1String("expiring"))
        s.oauth.setLifetime(s.box.user, 3600);
    if (token == QLatin1String("refused"))
        s.oauth.expireAccessTokens(s.box.user);
    const QByteArray stranger = "Carol <" + TestServers::uniqueAddress("stranger.test") + '>';
    s.servers.putMessage(s.box, message(stranger, "a question"));
    const int before = s.refreshes();

    const MailCheck::Report report = s.run();
    QVERIFY2(report.ok(), qPrintable(report.reason));
    QCOMPARE(report.handled, 1);
    QCOMPARE(report.deleted, 1);
    QVERIFY(report.deletionsFinal);
    QCOMPARE(s.servers.messageCount(s.box), 0);
    QCOMPARE(s.refreshes() - before, refreshes);
    // Nobody was asked or told anything: no password prompt, no message.
    QVERIFY2(s.person.prompts.isEmpty(), qPrintable(s.person.prompts.join(u'|')));
    QVERIFY(s.person.told.isEmpty());
    // The challenge went out through an SMTP session logged in as the mailbox by token (the
    // settings hold no password the sink could have taken).
    const auto sent = s.servers.sentTo(
        stranger.mid(stranger.indexOf('<') + 1, stranger.indexOf('>') - stranger.indexOf('<') - 1));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().login, s.box.user);
    QVERIFY(sent.first().tls);
    // A renewed token is kept for the next check.
    const auto kept = s.stored();
    QVERIFY(kept);
    QVERIFY(s.oauth.isActive(kept->accessToken));
    QVERIFY(!kept->expiresWithin(std::chrono::minutes(1)));
    s.noTokenLeft();
}

void MailLoginTest::signInNeeded_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("refreshes");
    QTest::newRow("consent revoked: the renewal is refused") << "revoked" << 1;
    QTest::newRow("never signed in: no tokens") << "none" << 0;
}

void MailLoginTest::signInNeeded()
{
    QFETCH(QString, how);
    QFETCH(int, refreshes);
    Setup s;
    if (how == QLatin1String("revoked")) {
        QVERIFY(s.signIn());
        s.oauth.revokeAll(s.box.user);
    }
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    s.servers.putMessage(s.box, message(stranger, "a question"));
    const QList<QByteArray> mailbox = s.servers.messages(s.box);
    const int before = s.refreshes();

    const MailCheck::Report report = s.run();
    QCOMPARE(report.outcome, Outcome::SignInNeeded);
    QVERIFY2(report.reason.contains(QStringLiteral("sign in again")), qPrintable(report.reason));
    QCOMPARE(report.handled, 0);
    QCOMPARE(report.deleted, 0);
    // Nothing fetched, nothing deleted, nobody answered.
    QCOMPARE(s.servers.messages(s.box), mailbox);
    QVERIFY(s.servers.sentTo(stranger).isEmpty());
    QCOMPARE(s.refreshes() - before, refreshes);
    // The person is told once, as a failure, and the log keeps the same words.
    QCOMPARE(s.person.told.size(), 1);
    QCOMPARE(s.person.told.first().icon, Person::Icon::Error);
    QCOMPARE(s.person.told.first().text, report.reason);
    QVERIFY(s.person.prompts.isEmpty());
    QVERIFY2(s.root.read("log.dat").contains("sign in again"), s.root.read("log.dat").constData());
    s.noTokenLeft();
}

void MailLoginTest::everyLoginRenewsARefusedToken_data()
{
    QTest::addColumn<QString>("login");
    QTest::newRow("answering a request") << "request";
    QTest::newRow("delivering a held copy") << "delivery";
    QTest::newRow("connection test, POP3 and SMTP") << "connection test";
}

void MailLoginTest::everyLoginRenewsARefusedToken()
{
    QFETCH(QString, login);
    Setup s;
    QVERIFY(s.signIn());
    s.oauth.expireAccessTokens(s.box.user);
    const int before = s.refreshes();
    const QByteArray stranger = TestServers::uniqueAddress("asking.test");

    if (login == QLatin1String("request")) {
        s.ws->requests().AddPendingRequest(stranger, "please", "Mon, 7 Dec 2026 09:00:00 +0100");
        RequestResponder responder(RequestResponder::modelsOf(*s.ws), s.person);
        const auto outcome =
            QCoro::waitFor(responder.respond(RequestResponder::Button::AcceptAddress, {0},
                                             [] { return RequestResponder::Answer::FormLetter; }));
        QCOMPARE(outcome.answered, QList<QByteArray>{stranger});
        QCOMPARE(s.servers.sentTo(stranger).size(), 1);
        QCOMPARE(s.servers.sentTo(stranger).first().login, s.box.user);
    } else if (login == QLatin1String("delivery")) {
        const QByteArray held = message(stranger, "held");
        const auto id =
            s.ws->quarantine().hold(held, {"Refused", "Unknown Sender", stranger, "held", "", {}});
        QVERIFY(id);
        const auto outcome =
            QCoro::waitFor(QuarantineDelivery::DeliverHeld(*s.ws, s.person, {*id}, false));
        QVERIFY(outcome);
        QCOMPARE(outcome->delivered, QList<QByteArray>{*id});
    } else {
        ConnectionTest test;
        MailLogin mailLogin = MailLogin::of(*s.ws, s.person);
        const auto outcome =
            QCoro::waitFor(test.run(ConnectionTest::accountOf(s.ws->servers()), mailLogin));
        QVERIFY2(outcome.ok, qPrintable(outcome.errorText));
        QCOMPARE(outcome.messageCount, 0);
    }
    QCOMPARE(s.refreshes() - before, 1);
    QVERIFY2(s.person.told.isEmpty(), qPrintable(s.person.told.value(0).text));
    QVERIFY(s.person.prompts.isEmpty());
    const auto kept = s.stored();
    QVERIFY(kept);
    QVERIFY(s.oauth.isActive(kept->accessToken));
    s.noTokenLeft();
}

void MailLoginTest::passwordAccountIsUnchanged()
{
    // The same step for a password account: the password, from the person when none is kept,
    // and a refusal is the server's, with no renewal and no second try.
    TempDataRoot root;
    SettingsStore store(root.settingsFile());
    ServerSettings servers(store);
    ScriptedPerson person;
    TestServers& mail = TestServers::instance();
    const TestServers::Mailbox box = mail.newMailbox();
    servers.setUserName(QString::fromUtf8(box.user));
    MailLogin login(servers, person);
    QVERIFY(!login.usesToken());

    person.values.enqueue("wrong-" + box.password);
    PopClient pop;
    pop.setRemoteHost(mail.popPlain());
    QVERIFY(QCoro::waitFor(pop.Connect()).ok());
    const MailLogin::Attempt refused = QCoro::waitFor(login.logInPop(pop, box.user));
    QCOMPARE(refused.trouble, MailLogin::Trouble::LoginFailed);
    QCOMPARE(pop.LastError(), int(MailFailure::Refused));
    QCOMPARE(person.prompts.size(), 1);
    QVERIFY(!refused.text.contains("wrong-" + box.password));

    // The password in memory is used without asking again.
    servers.setPassword(QString::fromUtf8(box.password));
    QVERIFY(QCoro::waitFor(login.prepare()).ok());
    const MailLogin::Attempt ok = QCoro::waitFor(login.logInPop(pop, box.user));
    QVERIFY2(ok.ok(), qPrintable(ok.text));
    QCOMPARE(person.prompts.size(), 1);
    (void)QCoro::waitFor(pop.Quit());
}

QTEST_GUILESS_MAIN(MailLoginTest)
#include "tst_maillogin.moc"
