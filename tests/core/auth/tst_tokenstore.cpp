// The OAuth tokens where the session has no desktop keyring (as every test without a
// PrivateKeyring runs): kept in the settings file, which stays private, read back whole, and
// gone after signing out; a damaged entry means "not signed in", never a crash or garbage.
#include "StoredTokens.h"

#include "core/auth/TokenStore.h"
#include "core/config/SettingsStore.h"

#include <QCoroTask>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

using StoredTokens::load;

// Builds the token set that every test compares against; each call gives equal values, so it can
// be called wherever a fresh expected copy is needed.
OAuthTokens sample()
{
    // The access token below gets an explicit length of 40 because it holds a NUL before its last
    // byte; the one-argument QByteArray constructor would stop at the NUL and lose it and the
    // trailing '!'.
    OAuthTokens tokens;
    // Tokens are opaque bytes: spaces, non-ASCII and NULs must come back unchanged.
    tokens.accessToken = QByteArray("eyJ0eXAi.access token/with=odd+bytes\xc3\xa4\0!", 40);
    tokens.refreshToken = "M.C507_BAY.0.U.-refresh";
    // A fixed UTC expiry in seconds keeps stored() identical on every run and in every time zone.
    tokens.expiresAt = QDateTime::fromSecsSinceEpoch(1893456000, Qt::UTC);
    return tokens;
}

} // namespace

class TokenStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void storedFormRoundTrips_data();
    void storedFormRoundTrips();
    void expiry_data();
    void expiry();
    void settingsFileWithoutKeyring();
    void damagedEntryIsNoTokens();
};

// Each row pairs stored text with whether fromStored accepts it. The rows show the form: a version
// that must be 1, two base64 fields for the access and refresh token (either may be empty, as two
// adjacent blanks show), then expiry seconds, where 0 means none. A wrong version, a missing
// field, a non-base64 character, or a non-numeric or negative expiry each fail.
void TokenStoreTest::storedFormRoundTrips_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("readable");
    // Feeds the writer's own output to the reader, so the two are checked against each other.
    QTest::newRow("written form") << sample().stored() << true;
    QTest::newRow("no expiry") << QByteArray("1 YQ Yg 0") << true;
    QTest::newRow("empty refresh token") << QByteArray("1 YQ  1893456000") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("other version") << QByteArray("2 YQ Yg 0") << false;
    QTest::newRow("missing part") << QByteArray("1 YQ Yg") << false;
    QTest::newRow("not base64") << QByteArray("1 Y*Q Yg 0") << false;
    QTest::newRow("expiry not a number") << QByteArray("1 YQ Yg soon") << false;
    QTest::newRow("negative expiry") << QByteArray("1 YQ Yg -5") << false;
}

void TokenStoreTest::storedFormRoundTrips()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, readable);
    const auto tokens = OAuthTokens::fromStored(text);
    QCOMPARE(tokens.has_value(), readable);
    if (!readable)
        return;
    // Storing what was read must give the very same bytes, so each token set has one text form and
    // a load followed by a save leaves the entry unchanged.
    QCOMPARE(tokens->stored(), text);
    // One line of printable ASCII: safe in an INI value and a keyring's text field.
    for (char c : text)
        QVERIFY(c >= 0x20 && c < 0x7f);
    // Only the sample row has a known token set to compare; the hand-written rows are checked only
    // for the round trip.
    if (text == sample().stored())
        QCOMPARE(*tokens, sample());
}

void TokenStoreTest::expiry_data()
{
    QTest::addColumn<qint64>("secondsLeft"); // from now; 0: no expiry known
    QTest::addColumn<bool>("withinAMinute");
    QTest::newRow("an hour left") << qint64(3600) << false;
    QTest::newRow("thirty seconds left") << qint64(30) << true;
    QTest::newRow("expired") << qint64(-10) << true;
    QTest::newRow("unknown expiry") << qint64(0) << true;
}

// expiresWithin(60s) is true when under a minute is left, when the time is already past, or when
// it is unknown. 3600 s gives false; 30 and -10 give true. A null QDateTime (secondsLeft 0) also
// counts as expiring, so a token of unknown age is refreshed rather than trusted.
void TokenStoreTest::expiry()
{
    QFETCH(qint64, secondsLeft);
    QFETCH(bool, withinAMinute);
    OAuthTokens tokens = sample();
    tokens.expiresAt =
        secondsLeft ? QDateTime::currentDateTimeUtc().addSecs(secondsLeft) : QDateTime();
    QCOMPARE(tokens.expiresWithin(60s), withinAMinute);
}

void TokenStoreTest::settingsFileWithoutKeyring()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    {
        // Scoped so that both stores are destroyed before the file is inspected from outside.
        SettingsStore store(ini);
        TokenStore tokens(store);
        const auto none = load(tokens);
        QVERIFY2(none.ok(), qPrintable(none.errorText()));
        QCOMPARE(none->has_value(), false);
        // held() is an optional<bool>; once a load has run it holds a value, false here.
        QCOMPARE(tokens.held(), std::optional<bool>(false));

        const auto saved = QCoro::waitFor(tokens.save(sample()));
        QVERIFY2(saved.ok(), qPrintable(saved.errorText()));
        // With no keyring, the save lands in the settings file, and place() reports that.
        QCOMPARE(tokens.place(), TokenStore::Place::SettingsFile);
        QCOMPARE(tokens.held(), std::optional<bool>(true));
    }
    // 0x0077 masks the group and other bits of QFileDevice::Permissions, so this requires that
    // only the owner can read or write the file holding the tokens.
    QCOMPARE(QFile::permissions(ini) & 0x0077, QFileDevice::Permissions());
    // Reads the raw "OAuth Tokens" entry of the Servers group, which must equal the stored text of
    // the sample.
    QCOMPARE(QSettings(ini, QSettings::IniFormat)
                 .value(QStringLiteral("Servers/OAuth Tokens"))
                 .toByteArray(),
             sample().stored());

    // As at the next start.
    SettingsStore store(ini);
    // A fresh store on the same path stands for the next start: only the file carries over.
    TokenStore tokens(store);
    const auto loaded = load(tokens);
    QVERIFY2(loaded.ok(), qPrintable(loaded.errorText()));
    QVERIFY(loaded->has_value());
    QCOMPARE(**loaded, sample());

    // The spy is attached before erase so that the one heldChanged emission it causes is counted.
    QSignalSpy held(&tokens, &TokenStore::heldChanged);
    const auto erased = QCoro::waitFor(tokens.erase());
    QVERIFY(erased.ok());
    QCOMPARE(held.count(), 1);
    QVERIFY(!QSettings(ini, QSettings::IniFormat).contains(QStringLiteral("Servers/OAuth Tokens")));
    QCOMPARE(load(tokens)->has_value(), false);
}

void TokenStoreTest::damagedEntryIsNoTokens()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // QSettings writes a blank in a key as %20, so this is the same key the store uses,
        // holding a value that does not parse.
        f.write("[Servers]\nOAuth%20Tokens=1 %%% garbage\n");
    }
    SettingsStore store(ini);
    TokenStore tokens(store);
    const auto loaded = load(tokens);
    // A damaged entry still loads with an ok status; only the tokens are absent.
    QVERIFY(loaded.ok());
    QCOMPARE(loaded->has_value(), false);
    // A new sign-in replaces it.
    QVERIFY(QCoro::waitFor(tokens.save(sample())).ok());
    QCOMPARE(**load(tokens), sample());
}

QTEST_GUILESS_MAIN(TokenStoreTest)
#include "tst_tokenstore.moc"
