// A server on another machine that offers no encryption, or whose STLS / STARTTLS offer was
// stripped on the way: the clients refuse to log in and say why and how to allow it, and the
// server receives no password, no APOP digest and no AUTH, unless the person chose no
// encryption for it. The other machine is a network namespace the test makes.
#include "NetworkNamespace.h"
#include "core/transfer/PopClient.h"
#include "core/transfer/SmtpClient.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QCoro::Task<QString> popLogin(QString field)
{
    PopClient pop;
    pop.setTimeout(20000);
    pop.setRemoteHost(field);
    auto step = co_await pop.Connect();
    if (step)
        step = co_await pop.Login("alice", "s3cret-over-the-wire");
    if (step)
        step = co_await pop.Quit();
    co_return step.errorText();
}

QCoro::Task<QString> smtpLogin(QString field)
{
    SmtpClient smtp;
    smtp.setTimeout(20000);
    smtp.setRemoteHost(field);
    smtp.setCredentials("alice", "s3cret-over-the-wire");
    auto step = co_await smtp.Connect();
    if (step)
        step = co_await smtp.Quit();
    co_return step.errorText();
}

} // namespace

class PlainTextHostTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noPasswordInPlainText_data();
    void noPasswordInPlainText();
};

void PlainTextHostTest::noPasswordInPlainText_data()
{
    QTest::addColumn<QString>("mode");   // how the server behaves (plain_mail_server.py)
    QTest::addColumn<bool>("pop");       // POP3, else SMTP
    QTest::addColumn<QString>("scheme"); // what the person chose
    QTest::addColumn<bool>("refused");
    QTest::newRow("POP3, STLS stripped from CAPA") << "capa" << true << "" << true;
    QTest::newRow("POP3, no CAPA, STLS refused") << "nocapa" << true << "" << true;
    QTest::newRow("POP3, APOP offered") << "apop" << true << "" << true;
    QTest::newRow("POP3, STARTTLS chosen") << "capa" << true << "pop3://" << true;
    QTest::newRow("POP3, none chosen") << "capa" << true << "pop3+plain://" << false;
    QTest::newRow("SMTP, STARTTLS stripped") << "capa" << false << "" << true;
    QTest::newRow("SMTP, none chosen") << "capa" << false << "smtp+plain://" << false;
}

void PlainTextHostTest::noPasswordInPlainText()
{
    QFETCH(QString, mode);
    QFETCH(bool, pop);
    QFETCH(QString, scheme);
    QFETCH(bool, refused);
    NetworkNamespace host(true);
    QVERIFY2(host.isValid(), "could not make the test host (needs root and iproute2)");
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("received.log"));
    const QString script = qEnvironmentVariable("QUORVEX_SOURCE_DIR") +
                           QStringLiteral("/tests/support/plain_mail_server.py");
    QVERIFY(host.start(
        QStringLiteral("/usr/bin/python3"),
        {script, host.address(), QStringLiteral("110"), QStringLiteral("25"), log, mode}));

    const QString field = scheme + host.address();
    const QString error = pop ? QCoro::waitFor(popLogin(field)) : QCoro::waitFor(smtpLogin(field));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray received = file.readAll();
    if (!refused) {
        QCOMPARE(error, QString());
        // The person chose it: the login goes as the server asks for it.
        QVERIFY2(received.contains(pop ? "\nPOP3 PASS s3cret-over-the-wire" : "\nSMTP AUTH PLAIN"),
                 received.constData());
        return;
    }
    QVERIFY2(!received.contains("USER") && !received.contains("PASS") &&
                 !received.contains("APOP") && !received.contains("AUTH"),
             received.constData());
    QVERIFY(!received.contains("s3cret"));
    if (scheme.isEmpty()) {
        // Says why, and the two ways to allow it.
        QVERIFY2(error.contains(QLatin1String("offers no encryption")), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("\"None\"")), qPrintable(error));
        QVERIFY2(error.contains(
                     (pop ? QStringLiteral("pop3+plain://") : QStringLiteral("smtp+plain://")) +
                     host.address()),
                 qPrintable(error));
    } else {
        QVERIFY2(error.contains(QLatin1String("does not offer STLS")), qPrintable(error));
    }
}

QTEST_GUILESS_MAIN(PlainTextHostTest)
#include "tst_plaintexthost.moc"
