// `quorvexctl check` run again and again on a mailbox of kept mail, as the real program against
// the local Dovecot and SMTP sink: later checks fetch only what is new or what may be decided
// otherwise now, say how many messages were new and how many known, and --full decides every
// message again.
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/config/SettingsStore.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Ran
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QByteArray message(const QByteArray& from, const QByteArray& subject)
{
    return "From: " + from + "\r\nTo: me@quorvex.test\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n\r\nHello.\r\n";
}

} // namespace

class CheckKnownTest : public QObject
{
    Q_OBJECT

private slots:
    void laterChecksFetchWhatIsNew();

private:
    Ran ctl(const QStringList& arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        env.remove(QStringLiteral("QUORVEX_PASSWORD"));
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(qEnvironmentVariable("QUORVEX_BINARY_DIR") + QStringLiteral("/quorvexctl"),
                arguments);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

    TempDataRoot m_root;
    QTemporaryDir m_config;
};

void CheckKnownTest::laterChecksFetchWhatIsNew()
{
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    {
        SettingsStore store(m_config.path() + QStringLiteral("/Brennick/Quorvex.ini"));
        store.WriteString("Directories", "DataRoot", m_root.path());
        store.WriteString("Servers", "POP3 Server", servers.popPlain());
        store.WriteString("Servers", "SMTP Server", servers.smtpPlain());
        store.WriteString("Servers", "User Name", QString::fromUtf8(box.user));
        store.WriteString("Servers", "MailPassword", QString::fromUtf8(box.password));
        store.WriteBool("Servers", "Save Password", true);
        store.WriteString("Servers", "Return Address", "me@quorvex.test");
        QVERIFY(store.sync().ok());
    }
    const QByteArray friendAddress = TestServers::uniqueAddress("friends.test");
    m_root.write("goodaddr.dat", friendAddress + "\r\n");
    for (int i = 1; i <= 3; ++i)
        servers.putMessage(box, message(friendAddress, "kept " + QByteArray::number(i)));

    Ran ran = ctl({"check"});
    QVERIFY2(ran.exitCode == 0, ran.err.constData());
    QVERIFY2(ran.out.contains("3 new, 0 known"), ran.out.constData());

    ran = ctl({"check"});
    QVERIFY2(ran.exitCode == 0, ran.err.constData());
    QVERIFY2(ran.out.contains("0 of 3 messages decided"), ran.out.constData());
    QVERIFY2(ran.out.contains("0 new, 3 known, 0 bytes retrieved"), ran.out.constData());
    // No line per message: nothing was decided.
    QVERIFY2(!ran.out.contains("kept: "), ran.out.constData());

    // A stranger among the kept mail is challenged at the next check.
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    servers.putMessage(box, message(stranger, "who am I"));
    ran = ctl({"check"});
    QVERIFY2(ran.exitCode == 0, ran.err.constData());
    QVERIFY2(ran.out.contains("1 new, 3 known"), ran.out.constData());
    QVERIFY2(ran.out.contains("challenge sent"), ran.out.constData());
    QCOMPARE(servers.sentTo(stranger).size(), 1);
    QCOMPARE(servers.messageCount(box), 3);

    ran = ctl({"check", "--full"});
    QVERIFY2(ran.exitCode == 0, ran.err.constData());
    QVERIFY2(ran.out.contains("0 new, 0 known, 3 decided again"), ran.out.constData());

    // A sender moved to the refuse list has the kept mail deleted at the next check.
    m_root.write("goodaddr.dat", {});
    m_root.write("badaddr.dat", friendAddress + "\r\n");
    ran = ctl({"check"});
    QVERIFY2(ran.exitCode == 0, ran.err.constData());
    QVERIFY2(ran.out.contains("0 new, 0 known, 3 decided again"), ran.out.constData());
    QCOMPARE(servers.messageCount(box), 0);
    QVERIFY(m_root.read("log.dat").contains("On Address Refuse List"));

    ran = ctl({"check", "--fast"});
    QCOMPARE(ran.exitCode, 2);
}

QTEST_GUILESS_MAIN(CheckKnownTest)
#include "tst_checkknown.moc"
