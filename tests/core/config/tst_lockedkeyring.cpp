// A locked desktop keyring (GNOME Keyring on a private session bus, locked with no prompter to
// unlock it): the person hears why the password is asked, nothing typed is lost, and nothing
// lands in the settings file. A file of its own: the lock lasts for the bus's lifetime.
#include "PasswordSession.h"
#include "ScriptedPerson.h"

#include <QTest>

using namespace std::chrono_literals;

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
    QVERIFY(QCoro::waitFor(Keyring().write("in-keyring")).answered());
    QVERIFY(keyring.lock());
    PasswordSession session("[Servers]\nSave%20Password=1\n");
    session.stored->keyring().setTimeout(20s);
    ScriptedPerson person;
    person.values.enqueue("typed");
    QVERIFY(session.ensure(person));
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
