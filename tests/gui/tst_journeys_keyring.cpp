// The desktop program with the mail password in a real desktop keyring (GNOME Keyring on a
// private session bus): set up through quorvexctl, or moved from an old settings file at the
// first start with a keyring, the window's "Check for messages now" logs in with it while the
// settings file holds none; without a keyring the settings file stays the place.
#include "JourneyAccount.h"
#include "JourneyDesktop.h"
#include "JourneyProgram.h"
#include "PrivateKeyring.h"
#include "TestServers.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {

QByteArray message(const QByteArray& from)
{
    return "From: " + from +
           "\r\nTo: me@journey.test\r\nSubject: offer\r\nDate: Mon, 7 Dec 2026 09:00:00 "
           "+0100\r\n\r\nhello\r\n";
}

bool configHolds(const Account& account, const QByteArray& bytes)
{
    return PrivateKeyring::folderHolds(account.config(), bytes);
}

} // namespace

class KeyringJourneysTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowLogsInWithTheKeyring_data();
    void windowLogsInWithTheKeyring();
};

void KeyringJourneysTest::initTestCase()
{
    for (const char* tool :
         {"Xvfb", "trayer", "xdotool", "gnome-keyring-daemon", "dbus-daemon", "secret-tool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing (scripts/deps --test installs it)")
                                 .arg(QLatin1String(tool))));
    }
    TestServers::instance();
}

void KeyringJourneysTest::windowLogsInWithTheKeyring_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("set through quorvexctl") << "ctl";
    QTest::newRow("moved from an old settings file") << "old file";
    QTest::newRow("no keyring: the settings file") << "no keyring";
}

void KeyringJourneysTest::windowLogsInWithTheKeyring()
{
    QFETCH(QString, how);
    const bool withKeyring = how != QLatin1String("no keyring");
    Desktop desktop;
    QVERIFY(desktop.isValid());
    PrivateKeyring keyring;
    QVERIFY(keyring.isValid());
    TestServers& servers = TestServers::instance();
    const TestServers::Mailbox box = servers.newMailbox("j0urney-k3yring");
    Account account;
    QVERIFY(account.setup(desktop));
    // An old settings file, or a session without a keyring: quorvexctl writes the file.
    QVERIFY(account.configure(desktop, box, false));
    QCOMPARE(account.setting(QStringLiteral("Servers/MailPassword")),
             QString::fromLatin1(box.password));
    if (how == QLatin1String("ctl")) {
        QProcessEnvironment env = keyring.env(account.env(desktop));
        env.insert(QStringLiteral("QUORVEX_PASSWORD"), QString::fromLatin1(box.password));
        int status = -1;
        run(binary(QStringLiteral("quorvexctl")),
            {QStringLiteral("config"), QStringLiteral("set"),
             QStringLiteral("Servers/MailPassword")},
            env, &status);
        QCOMPARE(status, 0);
        QVERIFY(!configHolds(account, box.password));
    }
    QVERIFY(account.ctl(desktop, {QStringLiteral("config"), QStringLiteral("set"),
                                  QStringLiteral("First Time/First Time"), QStringLiteral("0")}) ==
            0);
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    servers.putMessage(box, message(stranger));

    Program quorvex;
    QProcessEnvironment env = account.env(desktop);
    if (withKeyring)
        env = keyring.env(env);
    env.insert(QStringLiteral("QUORVEX_START_PAGE"), QStringLiteral("ServersTab"));
    quorvex.start(env);
    const QString window = desktop.waitForWindow(QStringLiteral("Quorvex"));
    QVERIFY(!window.isEmpty());
    if (withKeyring) {
        // The start moved the password: the keyring has it, the settings folder does not.
        QTRY_COMPARE_WITH_TIMEOUT(keyring.lookup(), std::optional<QByteArray>(box.password), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!configHolds(account, box.password), 30000);
    }
    QTest::qWait(500);
    desktop.keys(window, QStringLiteral("alt+n"));
    QTRY_COMPARE_WITH_TIMEOUT(servers.messageCount(box), 0, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(servers.sentTo(stranger).size(), 1, 30000);
    QVERIFY(quorvex.running());

    // Leaving saves everything; the password stays where it was kept.
    desktop.trayMenu(QStringLiteral("x"));
    desktop.answerQuorvex(QStringLiteral("alt+y"));
    QVERIFY(quorvex.endedCleanly());
    QCOMPARE(quorvex.process.exitCode(), 0);
    if (withKeyring) {
        QCOMPARE(keyring.lookup(), std::optional<QByteArray>(box.password));
        QVERIFY(!configHolds(account, box.password));
    } else {
        QCOMPARE(keyring.lookup(), std::nullopt);
        QCOMPARE(account.setting(QStringLiteral("Servers/MailPassword")),
                 QString::fromLatin1(box.password));
    }
}

QTEST_GUILESS_MAIN(KeyringJourneysTest)
#include "tst_journeys_keyring.moc"
