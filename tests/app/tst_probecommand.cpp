// The command-line probe against the real servers: it logs in, reports the message count and
// changes nothing in the mailbox.
#include "ScriptedPerson.h"
#include "TestServers.h"
#include "app/ProbeCommand.h"
#include "config/SettingsStore.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The outcome of one probe run: count stays -1 when the run failed, and error then holds the
// failure text.
struct Probed
{
    int count = -1;
    QString error;
};

// waitFor needs a default-constructible result.
QCoro::Task<Probed> probe(ProbeCommand* command, QStringList arguments)
{
    const auto count = co_await command->run(arguments);
    // Turns the command's result into a plain value; on failure the count stays -1.
    co_return count ? Probed{*count, QString()} : Probed{-1, count.errorText()};
}

} // namespace

class ProbeCommandTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void probe_data();
    void probe();
};

// Rows cover servers taken from the settings and from arguments, an added SMTP check, and a wrong
// password whose error must contain the given text; an empty error means success is expected.
void ProbeCommandTest::probe_data()
{
    QTest::addColumn<bool>("fromSettings");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<bool>("withSmtp");
    QTest::addColumn<QString>("error");
    QTest::newRow("servers from the settings") << true << true << false << QString();
    QTest::newRow("servers from arguments, with smtp") << false << true << true << QString();
    QTest::newRow("wrong password") << false << false << false
                                    << QStringLiteral("Authentication failed");
}

void ProbeCommandTest::probe()
{
    QFETCH(bool, fromSettings);
    QFETCH(bool, rightPassword);
    QFETCH(bool, withSmtp);
    QFETCH(QString, error);
    auto& servers = TestServers::instance();
    const auto mailbox = servers.newMailbox();
    // Three waiting messages give the count to expect and, at the end, show that nothing was
    // deleted.
    for (int n = 0; n < 3; ++n)
        servers.putMessage(mailbox, "Subject: waiting\r\n\r\nbody\r\n");

    QTemporaryDir dir;
    SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
    QStringList arguments;
    if (fromSettings) {
        settings.WriteString(QStringLiteral("Servers"), QStringLiteral("POP3 Server"), servers.pop3s());
        settings.WriteString(QStringLiteral("Servers"), QStringLiteral("User Name"),
                             QString::fromLatin1(mailbox.user));
    } else {
        arguments << QStringLiteral("--pop") << servers.popPlain() << QStringLiteral("--user")
                  << QString::fromLatin1(mailbox.user);
    }
    if (withSmtp)
        arguments << QStringLiteral("--smtp") << servers.smtpPlain();
    ScriptedPerson person;
    // The scripted person answers the single password prompt with either the right password or a
    // wrong one.
    person.values.enqueue(rightPassword ? mailbox.password : QByteArray("wrong"));
    ProbeCommand command(settings, person);

    // The leading :: reaches the free probe function, which the member probe() would otherwise
    // hide.
    const auto count = QCoro::waitFor(::probe(&command, arguments));
    // Exactly one prompt with this wording in every row, the failing one included.
    QCOMPARE(person.prompts, QStringList{QStringLiteral("Please enter mail password")});
    if (error.isEmpty()) {
        QCOMPARE(count.error, QString());
        QCOMPARE(count.count, 3);
        QVERIFY(command.report().join(u'\n').contains(QLatin1String("3 message(s) waiting")));
        QVERIFY(command.report().first().contains(QLatin1String("over TLS")));
        // The report has two lines, or three when SMTP was checked too; in that case the last line
        // says it logged in.
        QCOMPARE(command.report().size(), withSmtp ? 3 : 2);
        if (withSmtp)
            QVERIFY(command.report().last().contains(QLatin1String("logged in")));
    } else {
        QCOMPARE(count.count, -1);
        QVERIFY2(count.error.contains(error), qPrintable(count.error));
    }
    // Even after a failed login, the mailbox still holds all three messages.
    QCOMPARE(servers.messageCount(mailbox), 3);
}

QTEST_GUILESS_MAIN(ProbeCommandTest)
#include "tst_probecommand.moc"
