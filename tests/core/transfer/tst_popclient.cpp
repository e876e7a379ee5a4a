// POP3 client against the real Dovecot: login over STLS and POP3S, counting, byte-exact
// retrieval, deletion only at logout, and certificate checks.
#include "TestServers.h"
#include "core/transfer/PopClient.h"

#include <QSslCertificate>

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What Dovecot sends for a stored file: every line ended by CR LF.
QByteArray asServed(const QByteArray& stored)
{
    // Builds the copy byte by byte and inserts a CR before every LF that does not already follow
    // one, so existing CR LF pairs pass through unchanged. For example, stored "a\nb\r\nc" becomes
    // "a\r\nb\r\nc\r\n".
    QByteArray out;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const char c = stored.at(i);
        if (c == '\n' && (i == 0 || stored.at(i - 1) != '\r'))
            out += '\r';
        out += c;
    }
    // A last line without a break gets CR LF appended. For example, the dots row ends in a lone
    // "." and comes back ending ".\r\n". Empty input stays empty and gets no break.
    if (!out.isEmpty() && !out.endsWith("\r\n"))
        out += "\r\n"; // the server ends the last line
    return out;
}

// The fields start at sentinel values so each test can tell how far the session got. protocolState
// -1 means Connect failed. count -1 means login failed or never ran, and -2 means counting failed
// after a successful login.
struct Session
{
    QString connectError;
    QString loginError;
    int protocolState = -1;
    bool encrypted = false;
    int count = -1;
    QString stateAfterQuit;
};

// Arguments are taken by value so the coroutine frame holds its own copies across every co_await.
// Quit runs whenever Connect succeeded, whether or not login did.
QCoro::Task<Session> loginAndCount(QString host, TestServers::Mailbox mailbox, QByteArray password)
{
    Session session;
    PopClient pop;
    pop.setRemoteHost(host);
    const auto connected = co_await pop.Connect();
    // Returns before Quit, so stateAfterQuit stays empty and protocolState stays -1; certificate()
    // relies on that -1.
    if (!connected) {
        session.connectError = connected.errorText();
        co_return session;
    }
    // Read before Login, so it records whether the connection was already encrypted after Connect,
    // including the STLS upgrade on the plain port.
    session.encrypted = pop.isEncrypted();
    const auto login = co_await pop.Login(mailbox.user, password);
    session.loginError = login.errorText();
    session.protocolState = pop.ProtocolState();
    if (login) {
        const auto count = co_await pop.RefreshMessageCount();
        session.count = count ? *count : -2;
    }
    // The Quit result itself is not kept; only the state text afterwards is recorded.
    const auto quit = co_await pop.Quit();
    session.stateAfterQuit = pop.StateText();
    co_return session;
}

// Each list gets one entry per message retrieved, in message-number order. A failure stops the
// loop, so the lists can be shorter than the mailbox.
struct Retrieved
{
    QString error;
    QList<QByteArray> files;
    QList<QByteArray> headers;
    QList<int> docStates;
};

QCoro::Task<Retrieved> retrieveAll(QString host, TestServers::Mailbox mailbox, QString path)
{
    Retrieved result;
    PopClient pop;
    pop.setRemoteHost(host);
    auto step = co_await pop.Connect();
    // `step` is reused, so Login runs only after a successful Connect, and the single check below
    // reports whichever of the two failed.
    if (step)
        step = co_await pop.Login(mailbox.user, mailbox.password);
    if (!step) {
        result.error = step.errorText();
        co_return result;
    }
    const auto count = co_await pop.RefreshMessageCount();
    // The condition tests `count` on every pass, so a failed count gives zero iterations.
    // Numbering starts at 1, as POP3 numbers messages.
    for (int n = 1; count && n <= *count; ++n) {
        // Every message goes to the same path, so the file is read back before the next retrieval
        // overwrites it.
        const auto retrieved = co_await pop.RetrieveMessage(n, path);
        if (!retrieved) {
            result.error = retrieved.errorText();
            break;
        }
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        result.files << file.readAll();
        // headers() and DocState() are read after each retrieval, so each entry belongs to the
        // message just fetched.
        result.headers << pop.headers();
        result.docStates << pop.DocState();
    }
    // Quit also runs after a retrieval error, so the session is always ended.
    co_await pop.Quit();
    co_return result;
}

// Logs in, marks the given messages deleted, then ends with Quit or Cancel.
QCoro::Task<QString> deleteThenEnd(QString host, TestServers::Mailbox mailbox, QList<int> numbers,
                                   bool quit, QString path)
{
    // Returns an empty string on success and an error text otherwise. The retrieve after the
    // deletes checks that numbering did not shift; for example, deleting {2} then retrieves 3, and
    // deleting {1, 3} retrieves 2.
    PopClient pop;
    pop.setRemoteHost(host);
    auto step = co_await pop.Connect();
    if (step)
        step = co_await pop.Login(mailbox.user, mailbox.password);
    // Each DeleteMessage runs only while every earlier step succeeded.
    for (const int n : numbers) {
        if (step)
            step = co_await pop.DeleteMessage(n);
    }
    // Numbers do not shift: the message after a deleted one keeps its number.
    if (step && !numbers.isEmpty())
        step = co_await pop.RetrieveMessage(numbers.first() + 1, path);
    // Any failed step, including that retrieval, returns here without Quit or Cancel.
    if (!step)
        co_return step.errorText();
    if (quit) {
        const auto done = co_await pop.Quit();
        if (!done)
            co_return done.errorText();
    } else {
        // Cancel ends the session without QUIT, so the server discards the deletion marks; the
        // "delete 2, cancelled" row expects all three messages to remain.
        pop.Cancel();
    }
    // Both endings must leave the client Disconnected; otherwise the returned text fails the
    // empty-string comparison in deletion().
    co_return pop.StateText() == QLatin1String("Disconnected") ? QString()
                                                               : QStringLiteral("still connected");
}

// Uses a PopClient owned by the caller, so QSignalSpy objects attached before the call see every
// signal it emits. Returns -1 if any step fails.
QCoro::Task<int> countEmitted(QString host, TestServers::Mailbox mailbox, PopClient* pop)
{
    pop->setRemoteHost(host);
    auto step = co_await pop->Connect();
    if (step)
        step = co_await pop->Login(mailbox.user, mailbox.password);
    if (!step)
        co_return -1;
    const auto count = co_await pop->RefreshMessageCount();
    co_await pop->Quit();
    co_return count ? *count : -1;
}

// Sets or clears the CA-file environment variable for the object's lifetime and writes back the
// value it read at construction when destroyed.
class CaFile
{
public:
    explicit CaFile(const QString& path) : m_old(qgetenv("QUORVEX_CA_FILE"))
    {
        // A null QString, as the "system store only" rows pass, removes the variable rather than
        // setting it to an empty path.
        if (path.isNull())
            qunsetenv("QUORVEX_CA_FILE");
        else
            qputenv("QUORVEX_CA_FILE", QFile::encodeName(path));
    }
    ~CaFile() { qputenv("QUORVEX_CA_FILE", m_old); }

private:
    QByteArray m_old;
};

} // namespace

// Each slot ending in _data supplies the rows that QTest feeds to the slot of the same name
// through QFETCH.
class PopClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void login_data();
    void login();
    void retrieve_data();
    void retrieve();
    void deletion_data();
    void deletion();
    void countIsAnnounced();
    void certificate_data();
    void certificate();
    void trustedCertificate_data();
    void trustedCertificate();
};

void PopClientTest::login_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("rightPassword");
    auto& servers = TestServers::instance();
    QTest::newRow("stls, right password") << servers.popPlain() << true;
    QTest::newRow("stls, wrong password") << servers.popPlain() << false;
    QTest::newRow("pop3s, right password") << servers.pop3s() << true;
    QTest::newRow("pop3s, wrong password") << servers.pop3s() << false;
    // The pop3 scheme requires STLS, so this row must also come back encrypted.
    QTest::newRow("pop3 scheme, localhost")
        << QStringLiteral("pop3://localhost:%1").arg(servers.popPort()) << true;
}

void PopClientTest::login()
{
    QFETCH(QString, host);
    QFETCH(bool, rightPassword);
    auto& servers = TestServers::instance();
    const auto mailbox = servers.newMailbox("pw-" + QByteArray::number(rightPassword));
    servers.putMessage(mailbox, "Subject: one\r\n\r\nbody\r\n");
    servers.putMessage(mailbox, "Subject: two\r\n\r\nbody\r\n");
    // Wrong-password rows send a fixed wrong password.
    const QByteArray password = rightPassword ? mailbox.password : "not-the-password";

    const Session session = QCoro::waitFor(loginAndCount(host, mailbox, password));
    QCOMPARE(session.connectError, QString());
    // Checked on every row, including wrong-password rows, because encryption comes before login.
    QVERIFY(session.encrypted); // the plain port offers STLS, which must be taken
    if (rightPassword) {
        QCOMPARE(session.loginError, QString());
        QCOMPARE(session.protocolState, int(PopClient::Transaction));
        QCOMPARE(session.count, 2);
    } else {
        QVERIFY(session.loginError.contains(QLatin1String("Authentication failed")));
        // The error must name the server address and must never echo either the password sent or
        // the mailbox's real one.
        QVERIFY(session.loginError.contains(QLatin1String("127.0.0.1")));
        QVERIFY(!session.loginError.contains(QString::fromLatin1(password)));
        QVERIFY(!session.loginError.contains(QString::fromLatin1(mailbox.password)));
        // A refused login leaves the client in the Authorization state, yet Quit still has to
        // reach Disconnected.
        QCOMPARE(session.protocolState, int(PopClient::Authorization));
    }
    QCOMPARE(session.stateAfterQuit, QStringLiteral("Disconnected"));
}

void PopClientTest::retrieve_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("header");
    auto& servers = TestServers::instance();

    // Lines of 60 to 99 x characters are appended until the message reaches 5 MiB, so retrieval
    // has to span many reads.
    QByteArray big = "From: big@example.test\r\nSubject: big\r\n\r\n";
    for (int i = 0; big.size() < 5 * 1024 * 1024; ++i)
        big += "line " + QByteArray::number(i) + ' ' + QByteArray(60 + i % 40, 'x') + "\r\n";
    // The body is one line holding every byte value from 1 to 255 except CR and LF; NUL is
    // excluded because the loop starts at 1.
    QByteArray eightBit = "Subject: =?utf-8?q?x?=\r\nX-Raw: caf\xc3\xa9 \xff\xfe\r\n\r\n";
    for (int c = 1; c < 256; ++c) {
        if (c != '\r' && c != '\n')
            eightBit += char(c);
    }
    eightBit += "\r\n";
    // A single 200 KiB line followed by a lone "." line. That dot line must arrive as stored, not
    // be taken as the end of the retrieval.
    const QByteArray longLine = "Subject: long\r\n\r\n" + QByteArray(200 * 1024, 'y') + "\r\n.\r\n";

    QTest::newRow("small, stls") << servers.popPlain()
                                 << QByteArray(
                                        "From: a@example.test\r\nSubject: hi\r\n\r\nHello\r\n")
                                 << QByteArray("From: a@example.test\r\nSubject: hi\r\n");
    QTest::newRow("small, pop3s") << servers.pop3s()
                                  << QByteArray("From: a@example.test\r\n\r\nHello\r\n")
                                  << QByteArray("From: a@example.test\r\n");
    QTest::newRow("5 MB") << servers.pop3s() << big
                          << QByteArray("From: big@example.test\r\nSubject: big\r\n");
    QTest::newRow("lines starting with dots")
        << servers.popPlain()
        << QByteArray("Subject: dots\r\n\r\n.\r\n..\r\n.hidden\r\n. \r\n...\r\nend.\r\n.")
        << QByteArray("Subject: dots\r\n");
    QTest::newRow("8-bit bytes")
        << servers.pop3s() << eightBit
        << QByteArray("Subject: =?utf-8?q?x?=\r\nX-Raw: caf\xc3\xa9 \xff\xfe\r\n");
    QTest::newRow("LF line breaks, folded header")
        << servers.popPlain() << QByteArray("Subject: a\n folded\nFrom: b@example.test\n\nbody\n")
        << QByteArray("Subject: a\r\n folded\r\nFrom: b@example.test\r\n");
    QTest::newRow("line longer than a read piece")
        << servers.pop3s() << longLine << QByteArray("Subject: long\r\n");
    QTest::newRow("no body") << servers.popPlain() << QByteArray("Subject: only\r\n")
                             << QByteArray("Subject: only\r\n");
    QTest::newRow("empty header") << servers.popPlain() << QByteArray("\r\njust a body\r\n")
                                  << QByteArray();
}

void PopClientTest::retrieve()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, header);
    auto& servers = TestServers::instance();
    const auto mailbox = servers.newMailbox();
    servers.putMessage(mailbox, stored);
    // A plain second message checks that the session is still in step after a difficult first one.
    servers.putMessage(mailbox, "Subject: second\r\n\r\nsecond\r\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("temp.dat"));

    const Retrieved result = QCoro::waitFor(retrieveAll(host, mailbox, path));
    QCOMPARE(result.error, QString());
    QCOMPARE(result.files.size(), 2);
    // Compares the bytes exactly. The failure message shows only the two sizes, since a 5 MB
    // difference cannot be printed usefully.
    QVERIFY2(result.files.at(0) == asServed(stored),
             qPrintable(QStringLiteral("got %1 bytes, expected %2")
                            .arg(result.files.at(0).size())
                            .arg(asServed(stored).size())));
    QCOMPARE(result.files.at(1), QByteArray("Subject: second\r\n\r\nsecond\r\n"));
    QCOMPARE(result.headers.at(0), header);
    QCOMPARE(result.headers.at(1), QByteArray("Subject: second\r\n"));
    QCOMPARE(result.docStates, QList<int>({PopClient::DocComplete, PopClient::DocComplete}));
    // The retrieved file must not be readable by group or others.
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

void PopClientTest::deletion_data()
{
    QTest::addColumn<QList<int>>("deleted");
    QTest::addColumn<bool>("quit");
    QTest::addColumn<QList<int>>("left"); // numbers of the messages left, from 1
    QTest::newRow("delete 2 of 3, quit") << QList<int>{2} << true << QList<int>{1, 3};
    QTest::newRow("delete 1 and 3, quit") << QList<int>{1, 3} << true << QList<int>{2};
    QTest::newRow("nothing deleted, quit") << QList<int>{} << true << QList<int>{1, 2, 3};
    // Cancelling drops the deletion mark, so nothing is removed.
    QTest::newRow("delete 2, cancelled") << QList<int>{2} << false << QList<int>{1, 2, 3};
}

void PopClientTest::deletion()
{
    QFETCH(QList<int>, deleted);
    QFETCH(bool, quit);
    QFETCH(QList<int>, left);
    auto& servers = TestServers::instance();
    const auto mailbox = servers.newMailbox();
    QList<QByteArray> stored;
    // Each message has its own subject, so the messages left can be matched by content and order.
    for (int n = 1; n <= 3; ++n) {
        stored << "Subject: message " + QByteArray::number(n) + "\r\n\r\nbody\r\n";
        servers.putMessage(mailbox, stored.last());
    }
    QTemporaryDir dir;
    const QString error = QCoro::waitFor(
        deleteThenEnd(servers.popPlain(), mailbox, deleted, quit, dir.filePath("temp.dat")));
    QCOMPARE(error, QString());
    QList<QByteArray> expected;
    for (const int n : left)
        expected << stored.at(n - 1);
    // The mailbox contents are compared in order against the stored messages whose numbers are
    // listed in `left`.
    QCOMPARE(servers.messages(mailbox), expected);
}

void PopClientTest::countIsAnnounced()
{
    auto& servers = TestServers::instance();
    const auto mailbox = servers.newMailbox();
    for (int n = 0; n < 4; ++n)
        servers.putMessage(mailbox, "Subject: x\r\n\r\nx\r\n");
    PopClient pop;
    // The spies are attached before any call, so they catch every emission.
    QSignalSpy counts(&pop, &PopClient::messageCountChanged);
    QSignalSpy states(&pop, &PopClient::stateChanged);
    QCOMPARE(pop.StateText(), QStringLiteral("Disconnected"));
    QCOMPARE(QCoro::waitFor(countEmitted(servers.pop3s(), mailbox, &pop)), 4);
    // The count is announced exactly once, with 4 as its argument.
    QCOMPARE(counts.size(), 1);
    QCOMPARE(counts.at(0).at(0).toInt(), 4);
    // Only a lower bound on state changes is fixed; their exact number is not checked.
    QVERIFY(states.size() >= 2);
    QCOMPARE(pop.StateText(), QStringLiteral("Disconnected"));
    QCOMPARE(pop.LastError(), 0);
}

void PopClientTest::certificate_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<bool>("accepted");
    auto& servers = TestServers::instance();
    QTest::newRow("stls, test CA") << servers.popPlain() << servers.caFile() << true;
    QTest::newRow("pop3s, test CA") << servers.pop3s() << servers.caFile() << true;
    QTest::newRow("stls, unrelated CA") << servers.popPlain() << servers.otherCaFile() << false;
    QTest::newRow("pop3s, unrelated CA") << servers.pop3s() << servers.otherCaFile() << false;
    // A null CA file clears the variable, leaving only the system store, which does not hold the
    // test CA.
    QTest::newRow("stls, system store only") << servers.popPlain() << QString() << false;
    QTest::newRow("pop3s, system store only") << servers.pop3s() << QString() << false;
}

void PopClientTest::certificate()
{
    QFETCH(QString, host);
    QFETCH(QString, caFile);
    QFETCH(bool, accepted);
    auto& servers = TestServers::instance();
    const auto mailbox = servers.newMailbox();
    // `trust` lives until the test returns, so the variable stays set for the whole connection.
    const CaFile trust(caFile);
    const Session session = QCoro::waitFor(loginAndCount(host, mailbox, mailbox.password));
    if (accepted) {
        QCOMPARE(session.connectError, QString());
        QCOMPARE(session.count, 0);
    } else {
        QVERIFY2(session.connectError.contains(QLatin1String("127.0.0.1")),
                 qPrintable(session.connectError));
        QVERIFY2(session.connectError.contains(QLatin1String("certificate"), Qt::CaseInsensitive),
                 qPrintable(session.connectError));
        // Still -1, which shows that loginAndCount returned at the connect failure and never tried
        // to log in.
        QCOMPARE(session.protocolState, -1);
    }
}

namespace {

struct Trusted
{
    QString error;
    CertificateProblem problem;
    bool encrypted = false;
};

// The result is taken right after Connect, so certificateProblem() describes the handshake. Quit
// then runs even if Connect failed.
QCoro::Task<Trusted> connectTrusting(QString host, QString entry)
{
    PopClient pop;
    pop.setRemoteHost(host);
    pop.setTrustedCertificate(entry);
    const auto connected = co_await pop.Connect();
    Trusted result{connected.errorText(), pop.certificateProblem(), pop.isEncrypted()};
    co_await pop.Quit();
    co_return result;
}

} // namespace

void PopClientTest::trustedCertificate_data()
{
    // Without the test CA the servers' certificate does not verify; only a stored fingerprint
    // of exactly that certificate, for exactly that server, lets it through.
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("entry"); // SERVER and FINGERPRINT stand for the real ones
    QTest::addColumn<bool>("accepted");
    auto& servers = TestServers::instance();
    QTest::newRow("nothing trusted, pop3s") << servers.pop3s() << QString() << false;
    QTest::newRow("nothing trusted, stls") << servers.popPlain() << QString() << false;
    QTest::newRow("trusted, pop3s") << servers.pop3s() << "SERVER FINGERPRINT" << true;
    QTest::newRow("trusted, stls") << servers.popPlain() << "SERVER FINGERPRINT" << true;
    // The fingerprint is matched regardless of letter case.
    QTest::newRow("fingerprint in lower case") << servers.pop3s() << "SERVER fingerprint" << true;
    QTest::newRow("another certificate was trusted") << servers.pop3s() << "SERVER OTHER" << false;
    // The same fingerprint with a different server address is refused: a trust entry holds only
    // for the server it names.
    QTest::newRow("trusted for another server")
        << servers.pop3s() << "127.0.0.1:1 FINGERPRINT" << false;
}

void PopClientTest::trustedCertificate()
{
    QFETCH(QString, host);
    QFETCH(QString, entry);
    QFETCH(bool, accepted);
    auto& servers = TestServers::instance();
    const auto certificates =
        QSslCertificate::fromPath(servers.dir() + QStringLiteral("/certs/server.crt"));
    const auto others = QSslCertificate::fromPath(servers.otherCaFile());
    QVERIFY(!certificates.isEmpty() && !others.isEmpty());
    // The fingerprint is computed from the server certificate in the test servers' directory,
    // giving the value a rejection must report.
    const QString fingerprint = CertificateProblem::fingerprintOf(certificates.first());
    // The server text is what display() produces for the parsed host, the same form a trust entry
    // begins with.
    const QString server = ServerAddress::parse(host, ServerAddress::Protocol::Pop3)->display();
    entry.replace(QLatin1String("SERVER"), server);
    entry.replace(QLatin1String("FINGERPRINT"), fingerprint);
    // replace() is case-sensitive, so the upper-case placeholder and the lower-case one are filled
    // independently.
    entry.replace(QLatin1String("fingerprint"), fingerprint.toLower());
    entry.replace(QLatin1String("OTHER"), CertificateProblem::fingerprintOf(others.first()));

    // Clears the CA file so the handshake cannot verify and only the stored trust entry decides.
    const CaFile systemOnly{QString()};
    const Trusted result = QCoro::waitFor(connectTrusting(host, entry));
    if (accepted) {
        QCOMPARE(result.error, QString());
        QVERIFY(result.encrypted);
        QVERIFY(result.problem.isNull());
        return;
    }
    // A refused certificate must leave the connection unencrypted and describe the problem.
    QVERIFY(!result.encrypted);
    // What the person needs to decide: the server, why, and the fingerprint to compare.
    QVERIFY(!result.problem.isNull());
    QCOMPARE(result.problem.server(), server);
    QCOMPARE(result.problem.fingerprint(), fingerprint);
    QCOMPARE(result.problem.subject(), QStringLiteral("127.0.0.1"));
    QCOMPARE(result.problem.issuer(), QStringLiteral("Quorvex Test Mail CA"));
    QVERIFY(!result.problem.reasons().isEmpty());
    // The suggested trust entry is "server fingerprint", the same form the accepted rows use, so
    // it can be stored as it stands.
    QCOMPARE(result.problem.trustEntry(), server + u' ' + fingerprint);
    // The error text must also carry the server, the fingerprint and the labels of the certificate
    // details.
    for (const QString& part :
         {server, fingerprint, QStringLiteral("SHA-256 fingerprint"), QStringLiteral("Valid from")})
        QVERIFY2(result.error.contains(part), qPrintable(result.error));
}

QTEST_GUILESS_MAIN(PopClientTest)
#include "tst_popclient.moc"
