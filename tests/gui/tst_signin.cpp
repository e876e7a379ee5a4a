// The Servers page's OAuth2 choice and "Sign in...": the password fields step aside for the
// provider, client and (for Custom) the endpoints, every field reaches the settings, and the
// sign-in dialog shows the address to copy, comes back from the browser with the tokens stored
// ("Signed in"), says why when it fails, and stops waiting on Cancel.
#include "HttpsStub.h"
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "TestServers.h"
#include "core/session/Detached.h"
#include "core/session/Workspace.h"
#include "gui/ServersPage.h"
#include "gui/SignInDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {

// Built the same way as the Servers page helper, but the page is also resized and shown, so the
// sign-in dialog opens over a visible page.
struct Page
{
    TempDataRoot root;
    ScriptedPerson person;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<ServersPage> page;

    explicit Page(const QByteArray& servers = {})
    {
        QFile f(root.settingsFile());
        if (!f.open(QIODevice::WriteOnly))
            return;
        // The servers text goes in raw, so keys use %20 for spaces, as QSettings writes them in
        // INI form.
        f.write("[Directories]\nDataRoot=" + root.path().toUtf8() + "\n[Servers]\n" + servers);
        f.close();
        workspace =
            std::make_unique<Workspace>(std::make_unique<SettingsStore>(root.settingsFile()));
        if (!workspace->readDataRoot().ok() || !workspace->loadAll().ok())
            return;
        page = std::make_unique<ServersPage>(*workspace, person);
        page->resize(900, 700);
        page->show();
    }
    QString stored(const QString& key) const
    {
        return QSettings(root.settingsFile(), QSettings::IniFormat).value(key).toString();
    }
    // A field counts as shown when it would be visible whenever its window is, so fields in a
    // hidden section read false.
    static bool shown(QWidget* w) { return w->isVisibleTo(w->window()); }
};

// The browser's part: the redirect to the listener the address names, with its state.
void comeBack(const QString& address, const QByteArray& extra)
{
    // Takes redirect_uri and state from the authorization address the dialog displays, with
    // percent escapes decoded.
    const QUrlQuery query{QUrl(address)};
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    const QByteArray state =
        query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8();
    // Heap-owned and deleted on disconnect. The function returns at once, and the request goes out
    // when the connection completes in the event loop.
    auto* socket = new QTcpSocket;
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket, state, extra] {
        // A bare GET carrying the caller's query plus the same state, percent-encoded again, as a
        // browser following the redirect would send.
        socket->write("GET /?" + extra + "&state=" + state.toPercentEncoding() +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    });
    // Only the port comes from redirect_uri. The host is always 127.0.0.1.
    socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(redirect.port()));
}

} // namespace

class SignInTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fieldsFollowTheChoice();
    void signInFromThePage();
    void failureIsShownUntilClosed();
    void cancelStopsWaiting();
};

void SignInTest::initTestCase()
{
    // Calling instance() here creates the shared servers before the first test, not inside one.
    TestServers::instance();
}

void SignInTest::fieldsFollowTheChoice()
{
    Page p;
    QVERIFY(p.page);
    ServersPage* page = p.page.get();
    // Password: as before.
    QVERIFY(Page::shown(page->PasswordText()));
    QVERIFY(!Page::shown(page->OAuthClientId()));
    QVERIFY(!Page::shown(page->SignIn()));

    // Selecting OAuth2 by item data turns on usesOAuth and swaps the password fields for the
    // provider, client and sign-in ones.
    page->Authentication()->setCurrentIndex(
        page->Authentication()->findData(QStringLiteral("OAuth2")));
    QVERIFY(p.workspace->servers().usesOAuth());
    QVERIFY(!Page::shown(page->PasswordText()));
    QVERIFY(!Page::shown(page->SavePassword()));
    QVERIFY(Page::shown(page->OAuthProvider()));
    QVERIFY(Page::shown(page->OAuthClientId()));
    QVERIFY(Page::shown(page->OAuthClientSecret()));
    QVERIFY(Page::shown(page->SignIn()));
    // Polled, since the status text may be set only after an event-loop turn.
    QTRY_COMPARE(page->SignInStatus()->text(), QStringLiteral("Not signed in"));
    // Microsoft and Google bring their endpoints; only Custom asks for them.
    QVERIFY(!Page::shown(page->OAuthTokenUrl()));
    // Custom reveals the authorization URL, token URL and scope, which are hidden for the default
    // provider.
    page->OAuthProvider()->setCurrentIndex(
        page->OAuthProvider()->findData(QStringLiteral("Custom")));
    QVERIFY(Page::shown(page->OAuthAuthorizationUrl()));
    QVERIFY(Page::shown(page->OAuthTokenUrl()));
    QVERIFY(Page::shown(page->OAuthScope()));

    page->OAuthClientId()->setText(QStringLiteral("my-client"));
    page->OAuthClientSecret()->setText(QStringLiteral("my-secret"));
    page->OAuthAuthorizationUrl()->setText(QStringLiteral("https://id.example.org/a"));
    page->OAuthTokenUrl()->setText(QStringLiteral("https://id.example.org/t"));
    page->OAuthScope()->setText(QStringLiteral("mail"));
    // SaveAll writes every field. The keys read back use plain spaces, which QSettings maps to the
    // file's escaped form.
    QVERIFY(p.workspace->SaveAll().ok());
    QCOMPARE(p.stored(QStringLiteral("Servers/Authentication")), QStringLiteral("OAuth2"));
    QCOMPARE(p.stored(QStringLiteral("Servers/OAuth Provider")), QStringLiteral("Custom"));
    QCOMPARE(p.stored(QStringLiteral("Servers/OAuth Client ID")), QStringLiteral("my-client"));
    QCOMPARE(p.stored(QStringLiteral("Servers/OAuth Client Secret")), QStringLiteral("my-secret"));
    QCOMPARE(p.stored(QStringLiteral("Servers/OAuth Authorization URL")),
             QStringLiteral("https://id.example.org/a"));
    QCOMPARE(p.stored(QStringLiteral("Servers/OAuth Token URL")),
             QStringLiteral("https://id.example.org/t"));
    QCOMPARE(p.stored(QStringLiteral("Servers/OAuth Scope")), QStringLiteral("mail"));

    // A setting changed elsewhere (quorvexctl, a detection) shows at once.
    p.workspace->servers().setUsesOAuth(false);
    // The combo follows the setting back to Password, and the password fields return.
    QCOMPARE(page->Authentication()->currentData().toString(), QStringLiteral("Password"));
    QVERIFY(Page::shown(page->PasswordText()));
    QVERIFY(!Page::shown(page->SignIn()));
}

void SignInTest::signInFromThePage()
{
    // The token endpoint replies with this JSON, a bearer token that includes a refresh token.
    HttpsStub endpoint(HttpsStub::Mode::Reply,
                       HttpsStub::http(200, R"({"access_token":"acc-page","token_type":"Bearer",)"
                                            R"("expires_in":3600,"refresh_token":"ref-page"})"));
    // Custom provider, so the test controls both URLs. The authorization address is only read back
    // from the dialog and never opened, and the token URL is the stub.
    Page p("Authentication=OAuth2\nOAuth%20Provider=Custom\nOAuth%20Client%20ID=quorvex\n"
           "OAuth%20Authorization%20URL=https://127.0.0.1:9/authorize\n"
           "OAuth%20Token%20URL=" +
           endpoint.url().toString().toUtf8() + "\nOAuth%20Scope=mail\nUser%20Name=anna\n");
    QVERIFY(p.page);
    // No browser is started: the test is the browser.
    qputenv("BROWSER", "true");
    p.page->SignIn()->click();
    SignInDialog* dialog = nullptr;
    // The assignment inside the condition keeps the dialog found once it appears after event
    // processing.
    QTRY_VERIFY((dialog = SignInDialog::current(p.page.get())) != nullptr);
    QTRY_VERIFY(
        dialog->address()->text().startsWith(QLatin1String("https://127.0.0.1:9/authorize?")));
    QVERIFY(dialog->isVisible());
    // Enabled while waiting, so the person can cancel.
    QVERIFY(dialog->closeButton()->isEnabled());
    // A QPointer becomes null if the dialog is deleted, so the wait below accepts the dialog
    // either hiding or being destroyed.
    const QPointer<SignInDialog> watched(dialog);
    // code=abc is what the redirect brings back, for the dialog to exchange at the stub.
    comeBack(dialog->address()->text(), "code=abc");
    // Thirty seconds covers the round trip through the stub.
    QTRY_VERIFY_WITH_TIMEOUT(!watched || !watched->isVisible(), 30000);
    QTRY_COMPARE(p.page->SignInStatus()->text(), QStringLiteral("Signed in"));
    const QString stored = p.stored(QStringLiteral("Servers/OAuth Tokens"));
    // The tokens are stored in one settings entry. fromStored parses it, and the refresh token
    // must be the stub's.
    QCOMPARE(OAuthTokens::fromStored(stored.toLatin1())->refreshToken, QByteArray("ref-page"));
}

void SignInTest::failureIsShownUntilClosed()
{
    // The token endpoint refuses with 400 and an invalid_grant error.
    HttpsStub endpoint(HttpsStub::Mode::Reply,
                       HttpsStub::http(400, R"({"error":"invalid_grant"})"));
    Page p("Authentication=OAuth2\nOAuth%20Provider=Custom\nOAuth%20Client%20ID=quorvex\n"
           "OAuth%20Authorization%20URL=https://127.0.0.1:9/authorize\n"
           "OAuth%20Token%20URL=" +
           endpoint.url().toString().toUtf8() + "\nOAuth%20Scope=mail\n");
    QVERIFY(p.page);
    qputenv("BROWSER", "true");
    bool ended = false;
    // Starts true, so the check below proves that run reported false rather than the flag being
    // left unset.
    bool signedIn = true;
    // run is started directly instead of through the Sign in button, so its result can be seen.
    // The page is the callback's context object.
    QCoro::connect(SignInDialog::run(*p.workspace, p.page.get()), p.page.get(),
                   [&ended, &signedIn](bool result) {
                       ended = true;
                       signedIn = result;
                   });
    SignInDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = SignInDialog::current(p.page.get())) != nullptr);
    QTRY_VERIFY(!dialog->address()->text().isEmpty());
    const QPointer<SignInDialog> watched(dialog);
    comeBack(dialog->address()->text(), "code=abc");
    // Waits for the error in the token reply to reach the dialog's state text.
    QTRY_VERIFY_WITH_TIMEOUT(watched->state()->text().contains(QLatin1String("invalid_grant")),
                             30000);
    // Still open for the person to read, with Close instead of Cancel.
    QVERIFY(watched->isVisible());
    // run has not finished: after a failure the dialog, and the task, stay open until closed.
    QVERIFY(!ended);
    QVERIFY(!watched->closeButton()->text().contains(QLatin1String("Cancel")));
    watched->closeButton()->click();
    QTRY_VERIFY(ended);
    QVERIFY(!signedIn);
    QCOMPARE(p.page->SignInStatus()->text(), QStringLiteral("Not signed in"));
}

void SignInTest::cancelStopsWaiting()
{
    // The stub is not named in these settings. Its request list is checked to be empty at the end.
    HttpsStub endpoint(HttpsStub::Mode::Reply, HttpsStub::http(500, "{}"));
    // Only the provider and client ID are set, so the provider's own endpoints are used.
    Page p("Authentication=OAuth2\nOAuth%20Provider=Google\nOAuth%20Client%20ID=quorvex\n");
    QVERIFY(p.page);
    qputenv("BROWSER", "true");
    bool ended = false;
    QCoro::connect(SignInDialog::run(*p.workspace, p.page.get()), p.page.get(),
                   [&ended](bool) { ended = true; });
    SignInDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = SignInDialog::current(p.page.get())) != nullptr);
    // Google's own sign-in page, with what Google needs for a refresh token.
    QTRY_VERIFY(dialog->address()->text().startsWith(
        QLatin1String("https://accounts.google.com/o/oauth2/v2/auth?")));
    QVERIFY(dialog->address()->text().contains(QLatin1String("access_type=offline")));
    // Cancelling before any redirect ends run without a token request.
    dialog->closeButton()->click();
    QTRY_VERIFY(ended);
    QVERIFY(endpoint.requests().isEmpty());
}

QTEST_MAIN(SignInTest)
#include "tst_signin.moc"
