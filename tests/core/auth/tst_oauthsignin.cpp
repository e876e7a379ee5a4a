// One browser sign-in from start to stored tokens, with the test as the browser and a scripted
// token endpoint: the address carries PKCE S256, the state and the login hint; only the
// redirect with the right state counts; the code and the verifier reach the token endpoint;
// refusals, a timeout and Cancel end it with nothing stored.
#include "HttpsStub.h"
#include "StoredTokens.h"
#include "TestServers.h"

#include "core/auth/OAuthSignIn.h"
#include "core/auth/TokenStore.h"
#include "core/config/ServerSettings.h"
#include "core/config/SettingsStore.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <memory>

using namespace std::chrono_literals;

namespace {

using StoredTokens::load;

// A successful token answer shared by the tests: a Bearer access token with an expires_in of 3600
// seconds and a refresh token, so signsIn can check that both values reach the store.
const QByteArray granted = HttpsStub::http(
    200,
    R"({"access_token":"acc-9","token_type":"Bearer","expires_in":3600,"refresh_token":"ref-9"})");

// The settings, the token store and a sign-in over them.
struct Session
{
    // Members are built top to bottom, so the folder exists before the settings path is taken from
    // it, and the store, server settings and token store exist before the sign-in that is built
    // over them; they are destroyed in reverse, so the sign-in goes first.
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("settings.ini"))};
    ServerSettings servers{store};
    TokenStore tokens{store};
    OAuthSignIn signIn{servers, tokens};

    // These are the settings a complete custom-provider sign-in needs; settingsMissing clears the
    // client ID after this runs to break one of them.
    explicit Session(const QUrl& tokenUrl)
    {
        servers.setUserName(QStringLiteral("anna+mail@example.org"));
        servers.setUsesOAuth(true);
        servers.setOAuthProvider(QStringLiteral("Custom"));
        servers.setOAuthClientId(QStringLiteral("quorvex-test"));
        // The authorization URL already carries a query item of its own, which signsIn expects to
        // find beside the items the sign-in adds.
        servers.setOAuthAuthorizationUrl(
            QStringLiteral("https://id.example.org/authorize?tenant=x"));
        servers.setOAuthTokenUrl(tokenUrl.toString());
        servers.setOAuthScope(QStringLiteral("mail offline"));
        // Keeps the sign-in from opening a real browser; the Browser helper reads the address from
        // addressReady instead.
        signIn.setOpensBrowser(false);
    }
    // Unwraps the load result into the optional it holds; an empty optional means nothing was
    // stored.
    std::optional<OAuthTokens> stored() { return load(tokens).value(); }
};

// What the browser does once the address is shown: requests each of `paths` (built from the
// redirect address and the state) at the program's loopback listener, one after the other.
class Browser : public QObject
{
public:
    using Step = std::function<QByteArray(const QByteArray& redirect, const QByteArray& state)>;

    // The steps are only kept here; they run once addressReady fires, because the redirect port
    // and the state are known only after the sign-in has built its address.
    Browser(OAuthSignIn& signIn, QList<Step> steps) : m_steps(std::move(steps))
    {
        // The Browser is the connection's context object, so the connection ends when the Browser
        // is destroyed.
        connect(&signIn, &OAuthSignIn::addressReady, this, [this](const QUrl& address) {
            m_address = address;
            const QUrlQuery query(address);
            // FullyDecoded gives the redirect and the state as plain text, so a step can encode
            // the state itself, as redirectWith does.
            m_redirect =
                query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded).toUtf8();
            m_state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8();
            // Starts only the first step; each later step is started by the previous answer in
            // next(), so no two requests overlap.
            next();
        });
    }
    const QUrl& address() const { return m_address; }
    // The status line of each answer the program gave.
    const QList<QByteArray>& answers() const { return m_answers; }

private:
    // Takes one step, opens a fresh TCP connection to the redirect port and sends that step's raw
    // request once connected; with no steps left it returns, which ends the chain.
    void next()
    {
        if (m_steps.isEmpty())
            return;
        // Every step gets the redirect and the state, including steps that ignore them, so all
        // steps share one signature.
        const QByteArray request = m_steps.takeFirst()(m_redirect, m_state);
        const QUrl redirect(QString::fromUtf8(m_redirect));
        // A new socket for each step, parented to the Browser so it is freed with it.
        auto* socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, socket,
                [socket, request] { socket->write(request); });
        // The status line of the answer, or "closed" when the program cut the connection
        // before one came (it may, after a request too large to read).
        const auto done = [this, socket] {
            // readyRead can fire more than once, and errorOccurred can follow it when the program
            // closes the connection; the "done" property lets only the first of these count, so
            // each step adds exactly one answer.
            if (socket->property("done").toBool())
                return;
            socket->setProperty("done", true);
            // Only the first line, the status line, is read; an error before any data leaves it
            // empty, which is recorded as "closed".
            const QByteArray line = socket->readLine().trimmed();
            m_answers.append(line.isEmpty() ? QByteArray("closed") : line);
            // abort drops the connection at once, without reading the rest of the answer, before
            // the next step starts.
            socket->abort();
            next();
        };
        connect(socket, &QTcpSocket::readyRead, this, done);
        connect(socket, &QTcpSocket::errorOccurred, this, done);
        // Connects by the literal loopback address, on the port the program put in redirect_uri.
        socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(redirect.port()));
    }

    QList<Step> m_steps;
    QUrl m_address;
    QByteArray m_redirect;
    QByteArray m_state;
    QList<QByteArray> m_answers;
};

// A minimal HTTP/1.1 request: the Host header that HTTP/1.1 requires, then the blank line that
// ends the headers.
QByteArray get(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// The literal STATE in `query` is replaced by the real state, percent-encoded, so a fixed query
// can carry a value known only at run time: "code=c&state=STATE" becomes "code=c&state=" plus the
// encoded state. A query without STATE, like the forged one, is sent unchanged.
Browser::Step redirectWith(const QByteArray& query)
{
    return [query](const QByteArray&, const QByteArray& state) {
        QByteArray q = query;
        q.replace("STATE", state.toPercentEncoding());
        return get("/?" + q);
    };
}

// Wraps run() in a task for QCoro::waitFor, whose event loop also drives the Browser's sockets and
// the stub while the sign-in waits.
QCoro::Task<OAuthSignIn::Outcome> runSignIn(OAuthSignIn* signIn)
{
    co_return co_await signIn->run();
}

} // namespace

class OAuthSignInTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signsIn();
    void endsWithoutTokens_data();
    void endsWithoutTokens();
    void timeoutAndCancel();
    void settingsMissing();
};

void OAuthSignInTest::initTestCase()
{
    // Done once for the whole run, before any HttpsStub starts.
    TestServers::instance(); // the CA of the scripted endpoint
}

void OAuthSignInTest::signsIn()
{
    // Besides answering with `granted`, the stub keeps the form body the sign-in posted, which is
    // read back through endpoint.body().
    HttpsStub endpoint(HttpsStub::Mode::Reply, granted);
    Session session(endpoint.url());
    // A page of another site may send the browser to the listener with a code of its own: it
    // counts for nothing. So do the browser's own requests.
    Browser browser(session.signIn,
                    {redirectWith("code=forged&state=not-the-state"),
                     [](const QByteArray&, const QByteArray&) { return get("/favicon.ico"); },
                     [](const QByteArray&, const QByteArray&) {
                         // A request target of 20000 bytes; the test accepts either a 431 answer
                         // or a dropped connection, and the sign-in must go on listening
                         // afterwards.
                         return QByteArray("GET /?" + QByteArray(20000, 'x') + " HTTP/1.1\r\n\r\n");
                     },
                     redirectWith("code=the%2Bcode&state=STATE")});
    // Blocks until run() ends; the four steps run meanwhile, each one started by the answer to the
    // one before.
    const OAuthSignIn::Outcome outcome = QCoro::waitFor(runSignIn(&session.signIn));
    QCOMPARE(int(outcome.status), int(OAuthSignIn::Outcome::SignedIn));
    // Four answers show that the listener stayed up through the three rejected requests until the
    // real redirect arrived.
    QCOMPARE(browser.answers().size(), 4);
    // The forged redirect is answered with 400 and does not end the sign-in.
    QVERIFY(browser.answers().at(0).startsWith("HTTP/1.1 400"));
    QVERIFY(browser.answers().at(1).startsWith("HTTP/1.1 404"));
    QVERIFY2(browser.answers().at(2).startsWith("HTTP/1.1 431") ||
                 browser.answers().at(2) == "closed",
             browser.answers().at(2).constData());
    // Only the redirect carrying the real state gets 200.
    QVERIFY(browser.answers().at(3).startsWith("HTTP/1.1 200"));

    // The address the person opens.
    const QUrl address = browser.address();
    QCOMPARE(address.host(), QStringLiteral("id.example.org"));
    const QUrlQuery query(address);
    const auto item = [&query](const char* name) {
        return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };
    QCOMPARE(item("tenant"), QStringLiteral("x"));
    QCOMPARE(item("response_type"), QStringLiteral("code"));
    QCOMPARE(item("client_id"), QStringLiteral("quorvex-test"));
    QCOMPARE(item("scope"), QStringLiteral("mail offline"));
    // The user name from the settings comes back intact, "+" included, after full decoding.
    QCOMPARE(item("login_hint"), QStringLiteral("anna+mail@example.org"));
    QCOMPARE(item("code_challenge_method"), QStringLiteral("S256"));
    const QUrl redirect(item("redirect_uri"));
    QCOMPARE(redirect.scheme(), QStringLiteral("http"));
    QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(redirect.port() > 0);
    // The state must be at least 32 characters long, so a page sending a forged redirect cannot
    // easily match it.
    QVERIFY(item("state").size() >= 32);

    // The token endpoint got the code, the redirect and the verifier whose SHA-256 is the
    // challenge.
    QUrlQuery form(QString::fromLatin1(endpoint.body()));
    const auto field = [&form](const char* name) {
        return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };
    QCOMPARE(field("grant_type"), QStringLiteral("authorization_code"));
    // The browser sent "the%2Bcode"; expecting "the+code" here shows the listener decoded %2B and
    // the form to the token endpoint kept the "+" as a plus, not a space.
    QCOMPARE(field("code"), QStringLiteral("the+code"));
    // The token endpoint must get exactly the redirect_uri that went out in the address.
    QCOMPARE(field("redirect_uri"), item("redirect_uri"));
    const QByteArray verifier = field("code_verifier").toLatin1();
    // 43 to 128 characters is the length range PKCE allows for a verifier.
    QVERIFY(verifier.size() >= 43 && verifier.size() <= 128);
    // S256 ties the two requests together: the challenge in the address must be the unpadded
    // base64url form of the SHA-256 hash of the verifier sent to the token endpoint.
    QCOMPARE(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
             item("code_challenge").toLatin1());
    // Only the hash travels through the browser; the verifier itself must not appear in the
    // address.
    QVERIFY(!address.toString().contains(QString::fromLatin1(verifier)));

    const auto tokens = session.stored();
    QVERIFY(tokens.has_value());
    QCOMPARE(tokens->accessToken, QByteArray("acc-9"));
    QCOMPARE(tokens->refreshToken, QByteArray("ref-9"));
    // The outcome text is meant for display, so it must not carry the access token.
    QVERIFY(!outcome.text.contains(QLatin1String("acc-9")));
}

void OAuthSignInTest::endsWithoutTokens_data()
{
    // Each row gives the query of the one redirect, the token endpoint's answer, the expected
    // status and a fragment the outcome text must hold.
    QTest::addColumn<QByteArray>("redirect");
    QTest::addColumn<QByteArray>("tokenReply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // An error redirect ends the run as Refused; the description reaches the text decoded from its
    // %20 escapes.
    QTest::newRow("consent denied")
        << QByteArray("error=access_denied&error_description=The%20user%20said%20no&state=STATE")
        << granted << int(OAuthSignIn::Outcome::Refused) << "The user said no";
    // The right state, but neither a code nor an error, ends as Refused with "no_code" in the
    // text.
    QTest::newRow("no code") << QByteArray("state=STATE") << granted
                             << int(OAuthSignIn::Outcome::Refused) << "no_code";
    // The code reaches the token endpoint, which refuses it; the text carries the endpoint's
    // error_description.
    QTest::newRow("code refused")
        << QByteArray("code=c&state=STATE")
        << HttpsStub::http(400, R"({"error":"invalid_grant","error_description":"PKCE failed"})")
        << int(OAuthSignIn::Outcome::Refused) << "PKCE failed";
    // A 502 with a plain-text body ends as Failed rather than Refused, with the status number in
    // the text.
    QTest::newRow("token endpoint broken")
        << QByteArray("code=c&state=STATE") << HttpsStub::http(502, "bad gateway", "text/plain")
        << int(OAuthSignIn::Outcome::Failed) << "502";
}

void OAuthSignInTest::endsWithoutTokens()
{
    QFETCH(QByteArray, redirect);
    QFETCH(QByteArray, tokenReply);
    QFETCH(int, status);
    QFETCH(QString, text);
    HttpsStub endpoint(HttpsStub::Mode::Reply, tokenReply);
    Session session(endpoint.url());
    // A single step: one redirect with this row's query.
    Browser browser(session.signIn, {redirectWith(redirect)});
    const OAuthSignIn::Outcome outcome = QCoro::waitFor(runSignIn(&session.signIn));
    QCOMPARE(int(outcome.status), status);
    QVERIFY2(outcome.text.contains(text), qPrintable(outcome.text));
    // Every row ends with nothing stored, including the rows whose token endpoint would have
    // granted.
    QCOMPARE(session.stored(), std::nullopt);
}

void OAuthSignInTest::timeoutAndCancel()
{
    HttpsStub endpoint(HttpsStub::Mode::Reply, granted);
    {
        Session session(endpoint.url());
        // No Browser is attached, so nothing ever reaches the listener and the one-second timeout
        // ends the run.
        session.signIn.setTimeout(1s);
        const OAuthSignIn::Outcome outcome = QCoro::waitFor(runSignIn(&session.signIn));
        QCOMPARE(int(outcome.status), int(OAuthSignIn::Outcome::TimedOut));
        QCOMPARE(session.stored(), std::nullopt);
    }
    {
        // Cancel while the browser is out; the listener is gone afterwards.
        Session session(endpoint.url());
        // Kept from the address so that, after the cancel, the test can probe the listener's port.
        QUrl redirect;
        connect(&session.signIn, &OAuthSignIn::addressReady, &session.signIn,
                [&session, &redirect](const QUrl& address) {
                    redirect = QUrl(QUrlQuery(address).queryItemValue(
                        QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
                    // The cancel is queued 100 ms ahead instead of being called inside the
                    // handler, so it arrives from the event loop while the sign-in waits for a
                    // redirect.
                    QTimer::singleShot(100, &session.signIn, &OAuthSignIn::cancel);
                });
        const OAuthSignIn::Outcome outcome = QCoro::waitFor(runSignIn(&session.signIn));
        QCOMPARE(int(outcome.status), int(OAuthSignIn::Outcome::Cancelled));
        QCOMPARE(session.stored(), std::nullopt);
        // Connecting to the old port must fail within two seconds; a connection that succeeds
        // would mean the listener is still open.
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(redirect.port()));
        QVERIFY(!probe.waitForConnected(2000));
    }
}

void OAuthSignInTest::settingsMissing()
{
    HttpsStub endpoint(HttpsStub::Mode::Reply, granted);
    Session session(endpoint.url());
    // Clears the client ID that the Session constructor set, leaving every other setting in place.
    session.servers.setOAuthClientId(QString());
    QSignalSpy shown(&session.signIn, &OAuthSignIn::addressReady);
    const OAuthSignIn::Outcome outcome = QCoro::waitFor(runSignIn(&session.signIn));
    QCOMPARE(int(outcome.status), int(OAuthSignIn::Outcome::Failed));
    QVERIFY2(outcome.text.contains(QLatin1String("client ID")), qPrintable(outcome.text));
    // No address was shown and no request reached the token endpoint, so a missing client ID ends
    // the run before either.
    QCOMPARE(shown.count(), 0);
    QVERIFY(endpoint.requests().isEmpty());
}

QTEST_GUILESS_MAIN(OAuthSignInTest)
#include "tst_oauthsignin.moc"
