// The built `quorvex` on a private X display with a notification area, driven with xdotool as a
// person does: checks of a mailbox of kept mail fetch only what is new, a stranger arriving
// among it is challenged, and "Check every message again" decides every message afresh. The
// outcome is read from the Dovecot mailbox, the SMTP sink and the program's own files.
#include "JourneyAccount.h"
#include "JourneyDesktop.h"
#include "JourneyProgram.h"
#include "TestServers.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace {

QByteArray message(const QByteArray& from, const QByteArray& subject)
{
    return "From: " + from + "\r\nTo: me@journey.test\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n\r\nhello\r\n";
}

// Lines of the remembered decisions (the heading not counted).
int knownLines(const Account& account)
{
    return int(account.file(QStringLiteral("known.dat")).count("\r\n")) - 1;
}

} // namespace

class JourneysKnownTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keptMailIsNotFetchedAgain();
};

void JourneysKnownTest::initTestCase()
{
    for (const char* tool : {"Xvfb", "trayer", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing (scripts/deps --test installs it)")
                                 .arg(QLatin1String(tool))));
    }
    QVERIFY(QFileInfo::exists(binary(QStringLiteral("quorvex"))));
    TestServers::instance();
}

void JourneysKnownTest::keptMailIsNotFetchedAgain()
{
    Desktop desktop;
    QVERIFY(desktop.isValid());
    TestServers& servers = TestServers::instance();
    const TestServers::Mailbox box = servers.newMailbox();
    Account account;
    QVERIFY(account.setup(desktop));
    QVERIFY(account.configure(desktop, box, false));
    const QByteArray friendAddress = TestServers::uniqueAddress("friends.test");
    {
        QFile list(account.root() + QStringLiteral("/data/goodaddr.dat"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(friendAddress + "\r\n");
    }
    for (int i = 1; i <= 3; ++i)
        servers.putMessage(box, message(friendAddress, "kept " + QByteArray::number(i)));

    Program quorvex;
    quorvex.start(account.env(desktop));
    const QString welcome = desktop.waitForWindow(QStringLiteral("Welcome!"));
    QVERIFY(!welcome.isEmpty());
    desktop.keys(welcome, QStringLiteral("Return"));
    const QString window = desktop.waitForWindow(QStringLiteral("Quorvex"));
    QVERIFY(!window.isEmpty());
    QTest::qWait(500);

    // The first check decides the three and remembers them.
    desktop.keys(window, QStringLiteral("alt+n"));
    QTRY_COMPARE_WITH_TIMEOUT(knownLines(account), 3, 60000);
    const QByteArray rememberedFirst = account.file(QStringLiteral("known.dat"));

    // A stranger arrives among the kept mail: the next check fetches only the stranger's
    // message, deletes it and challenges, and leaves what it knows as it was.
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    servers.putMessage(box, message(stranger, "new here"));
    QTest::qWait(1000);
    desktop.keys(window, QStringLiteral("alt+n"));
    QTRY_COMPARE_WITH_TIMEOUT(servers.sentTo(stranger).size(), 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(servers.messageCount(box), 3, 30000);
    QCOMPARE(account.file(QStringLiteral("known.dat")), rememberedFirst);

    // "Check every message again" (Alt+G) decides the three again and remembers them anew:
    // one more line each in the file.
    QTest::qWait(1000);
    desktop.keys(window, QStringLiteral("alt+g"));
    QTRY_COMPARE_WITH_TIMEOUT(knownLines(account), 6, 60000);
    QCOMPARE(servers.messageCount(box), 3);
    QVERIFY(quorvex.running());
}

QTEST_GUILESS_MAIN(JourneysKnownTest)
#include "tst_journeys_known.moc"
