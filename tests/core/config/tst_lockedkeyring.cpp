// A locked desktop keyring (GNOME Keyring on a private session bus, locked with no prompter to
// unlock it): the person hears why the password is asked, nothing typed is lost, and nothing
// lands in the settings file. A file of its own: the lock lasts for the bus's lifetime.
#include "PrivateKeyring.h"
#include "ScriptedPerson.h"

#include "core/config/ServerSettings.h"
#include "core/config/SettingsStore.h"
#include "core/config/StoredPassword.h"
#include "core/session/MailPassword.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// One program's view of the password: a settings file, the models and the keyring.
struct Session
{
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<ServerSettings> servers;
    std::unique_ptr<StoredPassword> stored;

    explicit Session(const QByteArray& ini = {})
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Brennick")));
        QFile f(ini_());
        if (f.open(QIODevice::WriteOnly))
            f.write(ini);
        f.close();
        reopen();
    }
    QString ini_() const { return dir.filePath(QStringLiteral("Brennick/Quorvex.ini")); }
    // As at a start of the program: a fresh look at the file and the keyring.
    void reopen()
    {
        stored.reset();
        servers.reset();
        store = std::make_unique<SettingsStore>(ini_());
        servers = std::make_unique<ServerSettings>(*store);
        (void)servers->LoadServers();
        stored = std::make_unique<StoredPassword>(*servers, *store);
        stored->setMayChangeFile(true);
    }
    // What the file on disk holds, read afresh; nullopt when the key is not there at all.
    std::optional<QString> inFile() const
    {
        QSettings s(ini_(), QSettings::IniFormat);
        const QVariant v = s.value(QStringLiteral("Servers/MailPassword"));
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    }
    // Whether any file in the settings folder still holds these bytes (a backup, a temporary
    // file, the old file itself).
    bool anyFileHolds(const QByteArray& bytes) const
    {
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes))
                return true;
        }
        return false;
    }
    // SaveAll's part: the servers section, then the keyring.
    Result<void> save()
    {
        if (auto saved = servers->SaveServers(); !saved)
            return saved;
        return QCoro::waitFor(stored->save());
    }
};

QCoro::Task<bool> ensure(ServerSettings* servers, Person* person, StoredPassword* stored)
{
    co_return co_await MailPassword::ensure(*servers, *person, stored);
}

} // namespace

class LockedKeyringTest : public QObject
{
    Q_OBJECT

private slots:
    void lockedKeyringLosesNothing();
};

void LockedKeyringTest::lockedKeyringLosesNothing()
{
    PrivateKeyring keyring;
    QVERIFY(keyring.isValid());
    keyring.useInThisProcess();
    QVERIFY(keyring.store("in-keyring"));
    QVERIFY(keyring.lock());
    Session session("[Servers]\nSave%20Password=1\n");
    session.stored->keyring().setTimeout(20s);
    ScriptedPerson person;
    person.values.enqueue("typed");
    QVERIFY(QCoro::waitFor(ensure(session.servers.get(), &person, session.stored.get())));
    QCOMPARE(session.stored->place(), StoredPassword::Place::KeyringTrouble);
    // The person hears why they are asked, then is asked once.
    QCOMPARE(person.told.size(), 1);
    QVERIFY(person.told.first().text.contains(QStringLiteral("desktop keyring")));
    QCOMPARE(person.prompts, QStringList{MailPassword::prompt()});
    QCOMPARE(session.servers->password(), QStringLiteral("typed"));
    // The typed password goes nowhere the person does not expect it.
    QVERIFY(session.servers->SaveServers().ok());
    QVERIFY(!session.anyFileHolds("typed"));
    // Saving cannot store it; the person is told, and it stays in memory.
    const auto saved = session.save();
    QVERIFY(!saved.ok());
    QVERIFY(saved.errorText().contains(QStringLiteral("keeps it in memory")));
    QCOMPARE(session.servers->password(), QStringLiteral("typed"));
    QVERIFY(!session.anyFileHolds("typed"));
}

QTEST_GUILESS_MAIN(LockedKeyringTest)
#include "tst_lockedkeyring.moc"
