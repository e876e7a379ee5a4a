// The password never reaches what the person is shown, and the server's words are never
// garbled for it: replies that quote it are withheld, masking takes whole words only.
#include "FaultServer.h"
#include "core/transfer/PasswordMask.h"
#include "core/transfer/PopClient.h"
#include "core/transfer/SmtpClient.h"

#include <QCoroTask>
#include <QTest>

namespace {

using After = FaultServer::After;

// This coroutine returns an empty string when the login succeeds, or the error text of the step
// that failed. A connect failure is prefixed so it cannot pass for a login refusal.
QCoro::Task<QString> popLoginError(QString host, QByteArray password)
{
    PopClient pop;
    pop.setTimeout(2000);
    pop.setRemoteHost(host);
    if (auto connected = co_await pop.Connect(); !connected)
        co_return QStringLiteral("connect: ") + connected.errorText();
    const auto login = co_await pop.Login("user", password);
    co_return login ? QString() : login.errorText();
}

// The credentials are set before `Connect`, so the login happens inside `Connect`, and its error
// text is the one returned.
QCoro::Task<QString> smtpConnectError(QString host, QByteArray password)
{
    SmtpClient smtp;
    smtp.setTimeout(2000);
    smtp.setRemoteHost(host);
    smtp.setCredentials("user", password);
    const auto connected = co_await smtp.Connect();
    co_return connected ? QString() : connected.errorText();
}

} // namespace

class PasswordMaskTest : public QObject
{
    Q_OBJECT

private slots:
    void quotes_data();
    void quotes();
    void masked_data();
    void masked();
    void popLoginReply_data();
    void popLoginReply();
    void smtpLoginReply_data();
    void smtpLoginReply();
};

void PasswordMaskTest::quotes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("quoted");
    // "e" appears only inside words such as "The" and "server". Matching is by whole word, so this
    // row expects no match.
    QTest::newRow("one letter inside words")
        << QByteArray("-ERR The POP3 server said no") << QByteArray("e") << false;
    QTest::newRow("one letter on its own")
        << QByteArray("-ERR bad password e") << QByteArray("e") << true;
    QTest::newRow("long, quoted") << QByteArray("wrong password p4ss-w0rd for user")
                                  << QByteArray("p4ss-w0rd") << true;
    QTest::newRow("long, in quotes")
        << QByteArray("PASS \"hunter2\" rejected") << QByteArray("hunter2") << true;
    // "hunter22" contains the password but is a longer word, so it is not a match.
    QTest::newRow("inside a longer word")
        << QByteArray("hunter22 is not it") << QByteArray("hunter2") << false;
    // A password that equals an ordinary word of the reply still counts as quoted.
    QTest::newRow("an ordinary word")
        << QByteArray("-ERR Authentication failed.") << QByteArray("failed") << true;
    // This is expected to match even though "no" touches the password. A password whose edge
    // characters are punctuation is found without a blank beside it.
    QTest::newRow("punctuation at the edges")
        << QByteArray("no!pass! here") << QByteArray("!pass!") << true;
    QTest::newRow("not there") << QByteArray("-ERR [AUTH] Authentication failed.")
                               << QByteArray("p4ss-w0rd") << false;
    // An empty password never counts as quoted.
    QTest::newRow("empty password") << QByteArray("-ERR no") << QByteArray() << false;
}

void PasswordMaskTest::quotes()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, password);
    QFETCH(bool, quoted);
    QCOMPARE(PasswordMask::quotes(reply, {password}), quoted);
}

void PasswordMaskTest::masked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("shown");
    // The fault this replaces: a one-letter password turned "The POP3 server" into
    // "Th******** POP3 s********rv********r", and so showed the password.
    QTest::newRow("one letter: words untouched")
        << "The POP3 server said e" << QByteArray("e") << "The POP3 server said e";
    // At three characters nothing is masked, even where the password stands as a whole word.
    QTest::newRow("three letters: too short to mask")
        << "abc refused abc" << QByteArray("abc") << "abc refused abc";
    // The mask is always eight asterisks, whether the password has seven characters (here), eight,
    // or is "pässwörd". The length shown does not follow the password's length.
    QTest::newRow("whole word masked") << "wrong password hunter2 for user" << QByteArray("hunter2")
                                       << "wrong password ******** for user";
    // The trailing full stop does not stop the match, but the extra "x" does.
    QTest::newRow("inside a longer word untouched")
        << "hunter2x and hunter2." << QByteArray("hunter2") << "hunter2x and ********.";
    QTest::newRow("at both ends") << "pass1234 pass1234" << QByteArray("pass1234")
                                  << "******** ********";
    // The password is given as UTF-8 bytes and the text as a QString, so matching must work across
    // the two forms.
    QTest::newRow("non-ASCII password")
        << QString::fromUtf8("bad pässwörd.") << QString::fromUtf8("pässwörd").toUtf8()
        << "bad ********.";
    QTest::newRow("not there") << "Authentication failed" << QByteArray("p4ss-w0rd")
                               << "Authentication failed";
}

void PasswordMaskTest::masked()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, password);
    QFETCH(QString, shown);
    QCOMPARE(PasswordMask::masked(text, {password}), shown);
}

void PasswordMaskTest::popLoginReply_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown"); // part of the error the person sees
    QTest::newRow("one letter, server's words kept")
        << QByteArray("e") << QByteArray("-ERR The POP3 server refused you\r\n")
        << "refused the login: -ERR The POP3 server refused you";
    QTest::newRow("one letter quoted: withheld")
        << QByteArray("e") << QByteArray("-ERR bad PASS e\r\n")
        << "refused the login: " + PasswordMask::withheld();
    QTest::newRow("long password quoted: withheld")
        << QByteArray("p4ss-w0rd") << QByteArray("-ERR wrong password p4ss-w0rd for user\r\n")
        << "refused the login: " + PasswordMask::withheld();
    // The reply contains the password as a plain word, so the whole reply is withheld even though
    // it reads as an ordinary refusal.
    QTest::newRow("password is a word of the reply: withheld")
        << QByteArray("failed") << QByteArray("-ERR [AUTH] Authentication failed.\r\n")
        << "refused the login: " + PasswordMask::withheld();
    QTest::newRow("not quoted: the reason as the server gave it")
        << QByteArray("p4ss-w0rd") << QByteArray("-ERR [AUTH] Authentication failed.\r\n")
        << "refused the login: -ERR [AUTH] Authentication failed.";
}

void PasswordMaskTest::popLoginReply()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    // The scripted server answers CAPA with a listing that offers USER, and answers PASS with the
    // row's reply.
    FaultServer server("+OK ready\r\n", "+OK\r\n");
    server.on("CAPA", "+OK\r\nUSER\r\n.\r\n");
    server.on("PASS", reply);
    const QString error = QCoro::waitFor(popLoginError(server.address(), password));
    QVERIFY2(error.contains(shown), qPrintable(error));
    // Login replies are withheld, never partly masked, so no asterisks may appear.
    QVERIFY(!error.contains(QLatin1String("********")));
    // This confirms the password really reached the server, so the reply under test is its answer
    // to PASS.
    QVERIFY(server.received().contains("PASS " + password));
}

void PasswordMaskTest::smtpLoginReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    // This is the AUTH PLAIN credential: NUL, "user", NUL, password, base64-encoded as sent. The
    // explicit length 15 (1 + 4 + 1 + 9) keeps both NULs.
    const QByteArray token = QByteArray("\0user\0p4ss-w0rd", 15).toBase64();
    // The reply code 535 is kept, and everything after it is withheld. The password appears only
    // inside the base64 token, yet it must still count as quoted.
    QTest::newRow("token quoted: withheld") << "535 5.7.8 bad token " + token + "\r\n"
                                            << "refused the login: 535 " + PasswordMask::withheld();
    QTest::newRow("password quoted: withheld")
        << QByteArray("535 5.7.8 p4ss-w0rd is wrong\r\n")
        << "refused the login: 535 " + PasswordMask::withheld();
    QTest::newRow("not quoted: the server's words")
        << QByteArray("535 5.7.8 Error: authentication failed\r\n")
        << "refused the login: 535 5.7.8 Error: authentication failed";
}

void PasswordMaskTest::smtpLoginReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    FaultServer server("220 fault.test\r\n", "250 ok\r\n");
    // The server offers only AUTH PLAIN, which makes the client send the token built above.
    server.on("EHLO", "250-fault.test\r\n250 AUTH PLAIN\r\n");
    server.on("AUTH", reply);
    server.on("QUIT", "221 bye\r\n", After::Close);
    const QString error = QCoro::waitFor(smtpConnectError(server.address(), "p4ss-w0rd"));
    QVERIFY2(error.contains(shown), qPrintable(error));
    // Whatever the reply, the password must not appear in the error.
    QVERIFY(!error.contains(QLatin1String("p4ss-w0rd")));
}

QTEST_GUILESS_MAIN(PasswordMaskTest)
#include "tst_passwordmask.moc"
