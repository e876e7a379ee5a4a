// The mail password in a real desktop keyring (GNOME Keyring on a private session bus): moved
// out of an old settings file, kept in line with "Save Password", read back for a login, and
// never lost nor written to the file when the keyring hangs or goes away. The cases
// that break the keyring run last, in the order declared.
#include "PasswordSession.h"
#include "ScriptedPerson.h"

#include <QTest>

using namespace std::chrono_literals;

class StoredPasswordTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstStart_data();
    void firstStart();
    void savePasswordDecides();
    void loginReadsTheKeyring();
    void hungKeyringIsBoundedAndRecovers();
    void keyringGoneMidSession();

private:
    std::unique_ptr<PrivateKeyring> m_keyring;
};

void StoredPasswordTest::initTestCase()
{
    m_keyring = std::make_unique<PrivateKeyring>();
    QVERIFY2(m_keyring->isValid(), "the private keyring did not start (scripts/deps --test)");
    m_keyring->useInThisProcess();
}

void StoredPasswordTest::init()
{
    // Every case starts with an empty keyring.
    PasswordSession cleaner;
    (void)QCoro::waitFor(cleaner.stored->keyring().remove());
    QCOMPARE(m_keyring->lookup(), std::nullopt);
}

void StoredPasswordTest::firstStart_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("keyringBefore"); // empty: no entry
    QTest::addColumn<bool>("mayChangeFile");
    QTest::addColumn<QByteArray>("keyringAfter"); // empty: no entry
    QTest::addColumn<QString>("fileAfter");       // null: no key
    QTest::addColumn<QString>("memory");

    QTest::newRow("old file moves in")
        << QByteArray("[Servers]\nMailPassword=hunter2\nSave%20Password=1\n") << QByteArray()
        << true << QByteArray("hunter2") << QString() << "hunter2";
    QTest::newRow("file wins over an older entry")
        << QByteArray("[Servers]\nMailPassword=newer\nSave%20Password=1\n") << QByteArray("older")
        << true << QByteArray("newer") << QString() << "newer";
    QTest::newRow("non-ASCII moves byte for byte")
        << QByteArray("[Servers]\nMailPassword=p\xc3\xa4sswort \xe2\x82\xac\nSave%20Password=1\n")
        << QByteArray() << true << QByteArray("p\xc3\xa4sswort \xe2\x82\xac") << QString()
        << QString::fromUtf8("p\xc3\xa4sswort \xe2\x82\xac");
    // Not saved means not moved: the next save erases it from the file.
    QTest::newRow("without Save Password it stays out")
        << QByteArray("[Servers]\nMailPassword=hunter2\nSave%20Password=0\n") << QByteArray()
        << true << QByteArray() << "hunter2"
        << "hunter2";
    QTest::newRow("keyring only") << QByteArray("[Servers]\nSave%20Password=1\n")
                                  << QByteArray("from-keyring") << true
                                  << QByteArray("from-keyring") << QString() << "from-keyring";
    QTest::newRow("a read-only look moves nothing")
        << QByteArray("[Servers]\nMailPassword=hunter2\nSave%20Password=1\n") << QByteArray()
        << false << QByteArray() << "hunter2"
        << "hunter2";
}

void StoredPasswordTest::firstStart()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, keyringBefore);
    QFETCH(bool, mayChangeFile);
    QFETCH(QByteArray, keyringAfter);
    QFETCH(QString, fileAfter);
    QFETCH(QString, memory);
    if (!keyringBefore.isEmpty())
        QVERIFY(QCoro::waitFor(Keyring().write(keyringBefore)).answered());
    PasswordSession session(ini);
    session.stored->setMayChangeFile(mayChangeFile);
    QCoro::waitFor(session.stored->settle());

    QCOMPARE(session.stored->place(), StoredPassword::Place::Keyring);
    QCOMPARE(session.servers->password(), memory);
    QCOMPARE(m_keyring->lookup().value_or(QByteArray()), keyringAfter);
    QCOMPARE(session.inFile().value_or(QString()), fileAfter);
    if (fileAfter.isNull()) {
        // Gone from the settings folder, not only from the key: no copy or backup holds it.
        QVERIFY(!session.anyFileHolds(keyringAfter));
        QCOMPARE(QFile::permissions(session.ini_()) & 0x0077, QFileDevice::Permissions());
    }
    // The next start finds the password in the keyring alone.
    session.reopen();
    QCoro::waitFor(session.stored->settle());
    QCOMPARE(session.servers->password(), memory);
}

void StoredPasswordTest::savePasswordDecides()
{
    PasswordSession session("[Servers]\nSave%20Password=1\n");
    QCoro::waitFor(session.stored->settle());
    session.servers->setPassword(QStringLiteral("typed-once"));
    QVERIFY(session.stored->needsSaving());
    QVERIFY(session.save().ok());
    QCOMPARE(m_keyring->lookup(), std::optional<QByteArray>("typed-once"));
    QCOMPARE(session.inFile(), std::nullopt);
    QVERIFY(!session.anyFileHolds("typed-once"));

    // Unchecked: the entry leaves the keyring at the next save, and the file gets nothing.
    session.servers->setSavePassword(false);
    QVERIFY(session.save().ok());
    QCOMPARE(m_keyring->lookup(), std::nullopt);
    QVERIFY(!session.anyFileHolds("typed-once"));
    // The next start has nothing stored: the person is asked.
    session.reopen();
    QCoro::waitFor(session.stored->settle());
    QCOMPARE(session.servers->password(), QString());

    // Checked again: stored again.
    session.servers->setSavePassword(true);
    session.servers->setPassword(QStringLiteral("second"));
    QVERIFY(session.save().ok());
    QCOMPARE(m_keyring->lookup(), std::optional<QByteArray>("second"));
    QVERIFY(!session.stored->needsSaving());
}

void StoredPasswordTest::loginReadsTheKeyring()
{
    QVERIFY(QCoro::waitFor(Keyring().write("in-keyring")).answered());
    PasswordSession session("[Servers]\nSave%20Password=1\n");
    ScriptedPerson person;
    QVERIFY(session.ensure(person));
    QCOMPARE(session.servers->password(), QStringLiteral("in-keyring"));
    QVERIFY(person.prompts.isEmpty());
    QVERIFY(person.told.isEmpty());
}

void StoredPasswordTest::hungKeyringIsBoundedAndRecovers()
{
    PasswordSession session("[Servers]\nMailPassword=in-file\nSave%20Password=1\n");
    session.stored->keyring().setTimeout(1500ms);
    m_keyring->pauseKeyring();
    QCoro::waitFor(session.stored->settle());
    QCOMPARE(session.stored->place(), StoredPassword::Place::KeyringTrouble);
    QVERIFY2(session.stored->trouble().contains(QStringLiteral("did not answer")),
             qPrintable(session.stored->trouble()));
    // Nothing moved and nothing lost: the file keeps its password while the keyring hangs.
    QCOMPARE(session.servers->password(), QStringLiteral("in-file"));
    QVERIFY(session.servers->SaveServers().ok());
    QCOMPARE(session.inFile(), std::optional<QString>("in-file"));

    // A password typed meanwhile is kept where the old one was, never lost.
    session.servers->setPassword(QStringLiteral("typed-while-hung"));
    const auto saved = session.save();
    QVERIFY(!saved.ok());
    QVERIFY(saved.errorText().contains(QStringLiteral("keeps it in memory")));
    QVERIFY(!saved.errorText().contains(QStringLiteral("typed-while-hung")));
    QCOMPARE(session.servers->password(), QStringLiteral("typed-while-hung"));
    QCOMPARE(session.inFile(), std::optional<QString>("typed-while-hung"));

    // Once it answers again, the next save moves the password in and out of the file.
    m_keyring->resumeKeyring();
    session.stored->keyring().setTimeout(Keyring::defaultTimeout);
    QVERIFY(session.save().ok());
    QCOMPARE(session.stored->place(), StoredPassword::Place::Keyring);
    QCOMPARE(m_keyring->lookup(), std::optional<QByteArray>("typed-while-hung"));
    QCOMPARE(session.inFile(), std::nullopt);
}

void StoredPasswordTest::keyringGoneMidSession()
{
    PasswordSession session("[Servers]\nSave%20Password=1\n");
    QCoro::waitFor(session.stored->settle());
    session.servers->setPassword(QStringLiteral("first"));
    QVERIFY(session.save().ok());

    m_keyring->stopKeyring();
    session.servers->setPassword(QStringLiteral("changed-after"));
    const auto saved = session.save();
    QVERIFY(!saved.ok());
    QCOMPARE(session.stored->place(), StoredPassword::Place::KeyringTrouble);
    // Still at hand for the next login, and written nowhere else.
    QCOMPARE(session.servers->password(), QStringLiteral("changed-after"));
    QVERIFY(!session.anyFileHolds("changed-after"));
    ScriptedPerson person;
    QVERIFY(session.ensure(person));
    QVERIFY(person.prompts.isEmpty());
    // A second try does not take the missing keyring for a session without one.
    QCoro::waitFor(session.stored->settle());
    QCOMPARE(session.stored->place(), StoredPassword::Place::KeyringTrouble);
    QVERIFY(session.servers->SaveServers().ok());
    QVERIFY(!session.anyFileHolds("changed-after"));
}

QTEST_GUILESS_MAIN(StoredPasswordTest)
#include "tst_storedpassword.moc"
