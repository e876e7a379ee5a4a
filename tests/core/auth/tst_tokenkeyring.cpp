// The OAuth tokens in a real desktop keyring (GNOME Keyring on a private session bus): an entry
// of their own beside the mail password, never written to the settings file, tokens kept in
// the file by a session without a keyring moved in, and a keyring that stops answering reported
// rather than swapped for the file.
#include "PrivateKeyring.h"
#include "StoredTokens.h"

#include "core/auth/TokenStore.h"
#include "core/config/SettingsStore.h"

#include <QCoroTask>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

using StoredTokens::load;

// Fixed tokens for equality checks; the access token can be changed, so tokens read from the file
// can be told apart.
OAuthTokens sample(const QByteArray& access = "access-7f3a9c")
{
    OAuthTokens tokens;
    tokens.accessToken = access;
    tokens.refreshToken = "refresh-c0ffee";
    // A fixed UTC expiry keeps every save-and-load comparison independent of the clock.
    tokens.expiresAt = QDateTime::fromSecsSinceEpoch(1893456000, Qt::UTC);
    return tokens;
}

} // namespace

class TokenKeyringTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void keptInTheKeyringOnly();
    void fileTokensMoveIn_data();
    void fileTokensMoveIn();
    void hungKeyringIsReported();

private:
    // Started once in initTestCase and used by every test.
    std::unique_ptr<PrivateKeyring> m_keyring;
};

void TokenKeyringTest::initTestCase()
{
    m_keyring = std::make_unique<PrivateKeyring>();
    QVERIFY2(m_keyring->isValid(), "the private keyring did not start (scripts/deps --test)");
    // Makes this process use the private keyring, for the token stores and for the test's own
    // lookups alike.
    m_keyring->useInThisProcess();
}

void TokenKeyringTest::init()
{
    // Runs before each test: a throwaway token store erases the entry, so every test starts with
    // no tokens in the keyring.
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    TokenStore cleaner(store);
    QVERIFY(QCoro::waitFor(cleaner.erase()).ok());
    QCOMPARE(m_keyring->lookup(TokenStore::keyringKey()), std::nullopt);
}

void TokenKeyringTest::keptInTheKeyringOnly()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The settings file already holds an unrelated setting before any token is saved.
        f.write("[Servers]\nUser%20Name=alice\n");
    }
    SettingsStore store(ini);
    TokenStore tokens(store);
    const auto saved = QCoro::waitFor(tokens.save(sample()));
    QVERIFY2(saved.ok(), qPrintable(saved.errorText()));
    QCOMPARE(tokens.place(), TokenStore::Place::Keyring);
    // The keyring entry holds exactly what stored() produces for the sample.
    QCOMPARE(m_keyring->lookup(TokenStore::keyringKey()), std::optional(sample().stored()));
    // The mail password's entry is a different one.
    QCOMPARE(m_keyring->lookup(), std::nullopt);
    // No file in the temporary folder holds the base64url form of the access token.
    QVERIFY(!PrivateKeyring::folderHolds(
        dir.path(), QByteArray("access-7f3a9c")
                        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    QVERIFY(!QSettings(ini, QSettings::IniFormat).contains(QStringLiteral("Servers/OAuth Tokens")));

    // A fresh store over the same file reads the tokens back from the keyring.
    SettingsStore again(ini);
    TokenStore reopened(again);
    const auto loaded = load(reopened);
    QVERIFY2(loaded.ok(), qPrintable(loaded.errorText()));
    QCOMPARE(loaded->value(), sample());

    // After erase the entry is gone and load gives an empty optional.
    QVERIFY(QCoro::waitFor(reopened.erase()).ok());
    QCOMPARE(m_keyring->lookup(TokenStore::keyringKey()), std::nullopt);
    QCOMPARE(load(reopened)->has_value(), false);
}

void TokenKeyringTest::fileTokensMoveIn_data()
{
    QTest::addColumn<bool>("mayChangeFile");
    QTest::newRow("a program holding the data root moves them") << true;
    QTest::newRow("a read-only look leaves the file") << false;
}

void TokenKeyringTest::fileTokensMoveIn()
{
    QFETCH(bool, mayChangeFile);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Puts tokens into the settings file in their stored form, under the key the other tests
        // check is absent.
        f.write("[Servers]\nOAuth%20Tokens=" + sample("from-the-file").stored() + "\n");
    }
    SettingsStore store(ini);
    TokenStore tokens(store);
    // With false, load may read the file entry, but the test expects it neither removed nor copied
    // into the keyring.
    tokens.setMayChangeFile(mayChangeFile);
    const auto loaded = load(tokens);
    QVERIFY2(loaded.ok(), qPrintable(loaded.errorText()));
    QCOMPARE(loaded->value(), sample("from-the-file"));
    const bool inFile =
        QSettings(ini, QSettings::IniFormat).contains(QStringLiteral("Servers/OAuth Tokens"));
    // Moved tokens leave the file and enter the keyring; a read-only look leaves the file as it
    // is; in both cases load returns them.
    QCOMPARE(inFile, !mayChangeFile);
    QCOMPARE(m_keyring->lookup(TokenStore::keyringKey()).has_value(), mayChangeFile);
}

void TokenKeyringTest::hungKeyringIsReported()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    SettingsStore store(ini);
    TokenStore tokens(store);
    // This first load reaches the keyring before it is paused, so the failures that follow come
    // from a keyring that stops answering.
    QVERIFY(load(tokens).ok()); // found the keyring
    tokens.keyring().setTimeout(1500ms);
    m_keyring->pauseKeyring();
    const auto saved = QCoro::waitFor(tokens.save(sample()));
    const auto loaded = load(tokens);
    // Resumed before any check, so a failing QVERIFY cannot leave the keyring paused for the tests
    // after it.
    m_keyring->resumeKeyring();
    QVERIFY(!saved.ok());
    QVERIFY2(saved.errorText().contains(QLatin1String("did not answer")),
             qPrintable(saved.errorText()));
    QVERIFY(!saved.errorText().contains(QLatin1String("access-7f3a9c")));
    QVERIFY(!loaded.ok());
    // Never swapped for the file.
    QVERIFY(!QSettings(ini, QSettings::IniFormat).contains(QStringLiteral("Servers/OAuth Tokens")));
    // Puts back the default timeout once the checks have passed.
    tokens.keyring().setTimeout(Keyring::defaultTimeout);
}

QTEST_GUILESS_MAIN(TokenKeyringTest)
#include "tst_tokenkeyring.moc"
