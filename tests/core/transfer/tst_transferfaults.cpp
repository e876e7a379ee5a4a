// Faults a real server will not show on demand, staged by the scripted server: every one ends
// in an error the caller sees, the client back at "Disconnected" where the connection is gone,
// and never a partial file taken as a complete message.
#include "ClosedPort.h"
#include "FaultServer.h"
#include "core/transfer/PopClient.h"
#include "core/transfer/SmtpClient.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

using After = FaultServer::After;

// Passed to setTimeout in popRun and smtpRun. The trickle cases send one piece every shortTimeout
// / 8, that is 50 ms, so each piece arrives well inside this wait.
constexpr int shortTimeout = 400; // the stalls below never answer; no need to wait 30 s

// The order of the steps is relied on: pop() tests failedAt <= PopStep::Retrieve to tell a failure
// before or during retrieval from one at Delete or Quit.
enum class PopStep
{
    Connect,
    Login,
    Count,
    Retrieve,
    Delete,
    Quit
};

// What one popRun saw: only the first failing step is recorded, and the client's state is read
// after the whole sequence ends.
struct PopRun
{
    // Only meaningful when failed is true; the default of Quit is never compared on its own.
    PopStep failedAt = PopStep::Quit;
    bool failed = false;
    QString error;
    // The client's LastError() kept as an int; the tests cast it back to MailFailure to compare.
    int lastError = 0;
    QString stateText;
    // Stays -1 only if popRun never reaches its end; otherwise it holds pop.DocState().
    int docState = -1;
};

// Runs Connect, Login, RefreshMessageCount, RetrieveMessage(1), DeleteMessage(1) and Quit in that
// order on one client and stops at the first failure. Default-constructed limits leave the
// client's own bounds in place.
QCoro::Task<PopRun> popRun(QString host, QString file, QByteArray password,
                           PopClient::Limits limits = {})
{
    PopRun run;
    PopClient pop;
    pop.setTimeout(shortTimeout);
    pop.setLimits(limits);
    pop.setRemoteHost(host);
    // Captures run and pop by reference. The !run.failed test keeps the first failure's step, text
    // and code even if check were reached again. Returning r.ok() lets the && chains below skip
    // every later step once one fails.
    auto check = [&](const Result<void>& r, PopStep step) {
        if (!r && !run.failed) {
            run.failed = true;
            run.failedAt = step;
            run.error = r.errorText();
            // Read at the moment of failure, so a later state change cannot overwrite the code the
            // test compares.
            run.lastError = pop.LastError();
        }
        return r.ok();
    };
    // Login is only awaited when Connect succeeded, because && short-circuits before the second
    // co_await.
    if (check(co_await pop.Connect(), PopStep::Connect) &&
        check(co_await pop.Login("user", password), PopStep::Login)) {
        // The count itself is never used; only whether it could be read matters here.
        const auto count = co_await pop.RefreshMessageCount();
        // Turns the value-carrying result into a Result<void> with the same error, so check can
        // record it like the other steps.
        Result<void> counted = count ? Result<void>() : Result<void>(count.error());
        // Quit is reached only after Retrieve and Delete both succeeded, and its own failure is
        // recorded as PopStep::Quit.
        if (check(counted, PopStep::Count) &&
            check(co_await pop.RetrieveMessage(1, file), PopStep::Retrieve) &&
            check(co_await pop.DeleteMessage(1), PopStep::Delete))
            check(co_await pop.Quit(), PopStep::Quit);
    }
    // Read whether or not a step failed, so the tests see the state the client was left in.
    run.docState = pop.DocState();
    run.stateText = pop.StateText();
    co_return run;
}

} // namespace

// Registers these types with Qt's meta-type system so they can be columns in the QTest data tables
// below and be read back with QFETCH.
Q_DECLARE_METATYPE(PopStep)
Q_DECLARE_METATYPE(MailFailure)
Q_DECLARE_METATYPE(FaultServer::After)

class TransferFaultsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each *_data slot fills a table whose rows QtTest runs through the slot of the same name
    // without the suffix.
    void pop_data();
    void pop();
    void popBounds_data();
    void popBounds();
    void popCancelDuringRetrieval();
    void popRefusedPort();
    void smtp_data();
    void smtp();
    void smtpPlainAuthOnlyToThisMachine();
    void popApopAfterUserRefused();
    void smtpHeloFallback();
    void chosenEncryption_data();
    void chosenEncryption();
};

// Each row pairs words, replies and afters by index: the reply given to a command and what the
// staged server does after it. The expected step, failure kind, connection state and a piece of
// the error text follow.
void TransferFaultsTest::pop_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QList<QByteArray>>("words");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QList<After>>("afters");
    QTest::addColumn<PopStep>("failedAt");
    QTest::addColumn<MailFailure>("failure");
    QTest::addColumn<bool>("disconnected");
    QTest::addColumn<QString>("errorPart");

    const QByteArray ok = "+OK ready\r\n";
    // A multi-line CAPA reply, closed by a line holding only a dot, that lists STLS.
    const QByteArray capaStls = "+OK\r\nUSER\r\nSTLS\r\n.\r\n";
    const QByteArray noCapa = "+OK\r\nUSER\r\n.\r\n"; // capabilities without STLS
    // An empty greeting means the server says nothing, so Connect ends in a timeout after
    // shortTimeout.
    QTest::newRow("no greeting") << QByteArray() << QList<QByteArray>{} << QList<QByteArray>{}
                                 << QList<After>{} << PopStep::Connect << MailFailure::Timeout
                                 << true << QStringLiteral("did not answer");
    QTest::newRow("greeting -ERR") << QByteArray("-ERR go away\r\n") << QList<QByteArray>{}
                                   << QList<QByteArray>{} << QList<After>{} << PopStep::Connect
                                   << MailFailure::Connect << true << QStringLiteral("go away");
    // A reply that is neither +OK nor -ERR makes Connect fail as a protocol error, not as a
    // refusal.
    QTest::newRow("not a POP3 server")
        << QByteArray("HTTP/1.0 400 Bad\r\n") << QList<QByteArray>{} << QList<QByteArray>{}
        << QList<After>{} << PopStep::Connect << MailFailure::Protocol << true
        << QStringLiteral("not POP3");
    // The client asks for STLS because CAPA lists it; the -ERR must end the connection rather than
    // let the login go on in plain text.
    QTest::newRow("STLS offered, then refused")
        << ok << QList<QByteArray>{"CAPA", "STLS"}
        << QList<QByteArray>{capaStls, "-ERR not now\r\n"}
        << QList<After>{After::Continue, After::Continue} << PopStep::Connect << MailFailure::Tls
        << true << QStringLiteral("not now");
    QTest::newRow("STLS offered, handshake fails")
        << ok << QList<QByteArray>{"CAPA", "STLS"} << QList<QByteArray>{capaStls, "+OK go\r\n"}
        << QList<After>{After::Continue, After::BreakTls} << PopStep::Connect << MailFailure::Tls
        << true << QStringLiteral("secure connection");
    // The +OK to STLS arrives with a second line behind it; the client must treat data sent ahead
    // of the handshake as a TLS failure.
    QTest::newRow("STLS answer with injected line")
        << ok << QList<QByteArray>{"CAPA", "STLS"}
        << QList<QByteArray>{capaStls, "+OK go\r\n+OK injected\r\n"}
        << QList<After>{After::Continue, After::Continue} << PopStep::Connect << MailFailure::Tls
        << true << QStringLiteral("before the TLS handshake");
    // CAPA itself is refused, yet STLS is still sent, as the words list shows, and the broken
    // handshake must still end in a TLS failure.
    QTest::newRow("no CAPA, STLS handshake fails")
        << ok << QList<QByteArray>{"CAPA", "STLS"}
        << QList<QByteArray>{"-ERR what?\r\n", "+OK go\r\n"}
        << QList<After>{After::Continue, After::BreakTls} << PopStep::Connect << MailFailure::Tls
        << true << QStringLiteral("secure connection");
    // The server's -ERR echoes the password; the error must replace that reply with the
    // explanation, and the connection stays open after a refused login.
    QTest::newRow("password refused, password quoted")
        << ok << QList<QByteArray>{"CAPA", "PASS"}
        << QList<QByteArray>{noCapa, "-ERR wrong password p4ss-w0rd for user\r\n"}
        << QList<After>{After::Continue, After::Continue} << PopStep::Login << MailFailure::Refused
        << false << QStringLiteral("reply is not shown: it repeats what was sent as the password");
    // An empty reply followed by After::Close drops the connection just as STAT is answered.
    QTest::newRow("dropped at STAT")
        << ok << QList<QByteArray>{"CAPA", "STAT"} << QList<QByteArray>{noCapa, ""}
        << QList<After>{After::Continue, After::Close} << PopStep::Count << MailFailure::Closed
        << true << QStringLiteral("ended unexpectedly");
    // A STAT reply that is +OK but carries no numbers is a protocol error, and the connection is
    // kept.
    QTest::newRow("nonsense STAT")
        << ok << QList<QByteArray>{"CAPA", "STAT"} << QList<QByteArray>{noCapa, "+OK many\r\n"}
        << QList<After>{After::Continue, After::Continue} << PopStep::Count << MailFailure::Protocol
        << false << QStringLiteral("makes no sense");
    // The message is refused outright, so nothing is written and the connection stays usable.
    QTest::newRow("RETR -ERR") << ok << QList<QByteArray>{"CAPA", "STAT", "RETR"}
                               << QList<QByteArray>{noCapa, "+OK 1 100\r\n",
                                                    "-ERR no such message\r\n"}
                               << QList<After>{After::Continue, After::Continue, After::Continue}
                               << PopStep::Retrieve << MailFailure::Refused << false
                               << QStringLiteral("no such message");
    // The connection closes in the middle of a line of the body.
    QTest::newRow("dropped mid-RETR")
        << ok << QList<QByteArray>{"CAPA", "STAT", "RETR"}
        << QList<QByteArray>{noCapa, "+OK 1 100\r\n", "+OK\r\nSubject: x\r\n\r\npart of a bo"}
        << QList<After>{After::Continue, After::Continue, After::Close} << PopStep::Retrieve
        << MailFailure::Closed << true << QStringLiteral("ended unexpectedly");
    // Here every line is whole but the line holding only a dot never comes, so the message must
    // still count as incomplete.
    QTest::newRow("dropped after whole lines")
        << ok << QList<QByteArray>{"CAPA", "STAT", "RETR"}
        << QList<QByteArray>{noCapa, "+OK 1 100\r\n", "+OK\r\nSubject: x\r\n\r\nline\r\n"}
        << QList<After>{After::Continue, After::Continue, After::Close} << PopStep::Retrieve
        << MailFailure::Closed << true << QStringLiteral("ended unexpectedly");
    // The server sends part of the message and then stalls; the wait for more data runs out and
    // the connection is dropped.
    QTest::newRow("stalled mid-RETR")
        << ok << QList<QByteArray>{"CAPA", "STAT", "RETR"}
        << QList<QByteArray>{noCapa, "+OK 1 100\r\n", "+OK\r\nSubject: x\r\n\r\nline\r\n"}
        << QList<After>{After::Continue, After::Continue, After::Stall} << PopStep::Retrieve
        << MailFailure::Timeout << true << QStringLiteral("did not answer");
    // Retrieval completes, so the file is replaced; DELE is then refused while the connection is
    // kept.
    QTest::newRow("DELE -ERR") << ok << QList<QByteArray>{"CAPA", "STAT", "RETR", "DELE"}
                               << QList<QByteArray>{noCapa, "+OK 1 100\r\n",
                                                    "+OK\r\nSubject: x\r\n\r\nbody\r\n.\r\n",
                                                    "-ERR locked\r\n"}
                               << QList<After>{After::Continue, After::Continue, After::Continue,
                                               After::Continue}
                               << PopStep::Delete << MailFailure::Refused << false
                               << QStringLiteral("locked");
    // DELE is not staged here and gets the server's default +OK; QUIT is refused and the server
    // closes.
    QTest::newRow("QUIT -ERR") << ok << QList<QByteArray>{"CAPA", "STAT", "RETR", "QUIT"}
                               << QList<QByteArray>{noCapa, "+OK 1 100\r\n",
                                                    "+OK\r\nSubject: x\r\n\r\nbody\r\n.\r\n",
                                                    "-ERR some deleted messages not removed\r\n"}
                               << QList<After>{After::Continue, After::Continue, After::Continue,
                                               After::Close}
                               << PopStep::Quit << MailFailure::Refused << true
                               << QStringLiteral("not removed");
}

// Stages the row's replies, puts an old file at the target path, runs popRun, then checks the
// step, the failure kind, the error text, the connection state and what is on disk.
void TransferFaultsTest::pop()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QList<QByteArray>, words);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QList<After>, afters);
    QFETCH(PopStep, failedAt);
    QFETCH(MailFailure, failure);
    QFETCH(bool, disconnected);
    QFETCH(QString, errorPart);

    // The second argument answers every command that has no staged reply, such as DELE in the QUIT
    // row.
    FaultServer server(greeting, "+OK\r\n");
    // The three lists are read by the same index, so each row must give them equal lengths.
    for (qsizetype i = 0; i < words.size(); ++i)
        server.on(words.at(i), replies.at(i), afters.at(i));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("temp.dat"));
    // Old content at the target path lets the test tell whether a failed retrieval left the
    // previous file alone.
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the previous message\r\n");
    old.close();

    // waitFor runs the coroutine on a local event loop until it completes.
    const PopRun run = QCoro::waitFor(popRun(server.address(), file, "p4ss-w0rd"));
    QVERIFY(run.failed);
    QCOMPARE(run.failedAt, failedAt);
    QCOMPARE(MailFailure(run.lastError), failure);
    QVERIFY2(run.error.contains(errorPart), qPrintable(run.error));
    // A broken handshake must be reported as such, not as data sent ahead of it.
    if (errorPart == QLatin1String("secure connection"))
        QVERIFY2(!run.error.contains(QLatin1String("unexpected data")), qPrintable(run.error));
    // The error must name the server, by its address or the loopback address; failures at Connect
    // are exempt from this check.
    QVERIFY2(run.error.contains(server.address()) || failedAt == PopStep::Connect ||
                 run.error.contains(QLatin1String("127.0.0.1")),
             qPrintable(run.error));
    // Holds even for the row whose server reply repeats the password.
    QVERIFY(!run.error.contains(QLatin1String("p4ss-w0rd")));
    if (disconnected)
        QCOMPARE(run.stateText, QStringLiteral("Disconnected"));
    else
        QVERIFY(run.stateText != QLatin1String("Disconnected"));
    // The file is the old one unless the retrieval finished.
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // Up to and including Retrieve the old bytes must be intact; after it the file holds the
    // message without the +OK line and without the closing dot line.
    if (failedAt <= PopStep::Retrieve) {
        QCOMPARE(after.readAll(), QByteArray("the previous message\r\n"));
        QVERIFY(run.docState != PopClient::DocComplete);
    } else {
        QCOMPARE(after.readAll(), QByteArray("Subject: x\r\n\r\nbody\r\n"));
    }
    // Nothing was said in plain text after a failed upgrade.
    if (failure == MailFailure::Tls) {
        // A failed upgrade must stop the session before any credential is sent.
        QVERIFY(!server.receivedWord("USER"));
        QVERIFY(!server.receivedWord("PASS"));
    }
}

// Each row makes one reply never end: After::Endless sends the piece as fast as it is taken,
// After::Trickle sends one piece every interval milliseconds.
void TransferFaultsTest::popBounds_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<After>("greetingAfter");
    QTest::addColumn<QByteArray>("stepWord"); // the command whose reply misbehaves
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<After>("after");
    QTest::addColumn<QByteArray>("listReply");
    QTest::addColumn<QByteArray>("piece"); // what is streamed without end
    QTest::addColumn<int>("interval");     // 0: as fast as it is taken
    QTest::addColumn<PopStep>("failedAt");
    QTest::addColumn<MailFailure>("failure");
    QTest::addColumn<bool>("disconnected");
    QTest::addColumn<QString>("errorPart");

    const QByteArray noCapa = "+OK\r\nUSER\r\n.\r\n";
    // LIST announces a size of 120 bytes for message 1.
    const QByteArray list = "+OK 1 120\r\n";
    const QByteArray retr = "+OK\r\nSubject: x\r\n\r\n";
    const After go = After::Continue;
    // Streams never stop on their own: each case shows the client stops them, within its
    // bound, and the staged server is then left behind. A trickle never lets the wait for an
    // answer run out, so only the deadline of the whole operation ends it (on a loaded machine
    // the wait may run out first: either is a timeout within bounded time).
    QTest::newRow("endless greeting")
        << QByteArray("+OK hello") << After::Endless << QByteArray() << QByteArray() << go << list
        << QByteArray("x") << 0 << PopStep::Connect << MailFailure::TooLarge << true
        << QStringLiteral("longer than 64 KB");
    // Pieces without a line end arrive every 50 ms, so each wait for data is met while the
    // greeting line never completes.
    QTest::newRow("trickled greeting")
        << QByteArray("+OK hello") << After::Trickle << QByteArray() << QByteArray() << go << list
        << QByteArray("x") << shortTimeout / 8 << PopStep::Connect << MailFailure::Timeout << true
        << QStringLiteral("within");
    // The CAPA reply's first list line never ends, so the 64 KB bound on a single line is hit.
    QTest::newRow("endless CAPA line")
        << QByteArray("+OK\r\n") << go << QByteArray("CAPA") << QByteArray("+OK\r\nUSER")
        << After::Endless << list << QByteArray("S") << 0 << PopStep::Connect
        << MailFailure::TooLarge << true << QStringLiteral("longer than 64 KB");
    // Each streamed line is short, but together they exceed the 4 KB listing bound set in
    // popBounds.
    QTest::newRow("endless CAPA list")
        << QByteArray("+OK\r\n") << go << QByteArray("CAPA") << QByteArray("+OK\r\n")
        << After::Endless << list << QByteArray("X-LIE\r\n") << 0 << PopStep::Connect
        << MailFailure::TooLarge << true << QStringLiteral("list longer than 4 KB");
    // The STAT reply never reaches its line end, one digit every 50 ms.
    QTest::newRow("trickled STAT reply")
        << QByteArray("+OK\r\n") << go << QByteArray("STAT") << QByteArray("+OK 1")
        << After::Trickle << list << QByteArray("0") << shortTimeout / 8 << PopStep::Count
        << MailFailure::Timeout << true << QStringLiteral("within");
    // The body runs past the 120 bytes LIST announced, and the error quotes that announced size.
    QTest::newRow("endless message, LIST gives its size")
        << QByteArray("+OK\r\n") << go << QByteArray("RETR") << retr << After::Endless << list
        << QByteArray("endless line of the body\r\n") << 0 << PopStep::Retrieve
        << MailFailure::TooLarge << true << QStringLiteral("gave its size as 120 bytes");
    // LIST is refused, so no size is announced and only maxMessageSize bounds the body.
    QTest::newRow("endless message, LIST gives none")
        << QByteArray("+OK\r\n") << go << QByteArray("RETR") << retr << After::Endless
        << QByteArray("-ERR no LIST here\r\n") << QByteArray("endless line of the body\r\n") << 0
        << PopStep::Retrieve << MailFailure::TooLarge << true
        << QStringLiteral("the largest a check takes in");
    // A single body line of endless y characters that never reaches its line end.
    QTest::newRow("endless line in a message")
        << QByteArray("+OK\r\n") << go << QByteArray("RETR") << retr << After::Endless << list
        << QByteArray("y") << 0 << PopStep::Retrieve << MailFailure::TooLarge << true
        << QStringLiteral("ran past");
    // LIST announces 209715200 bytes, 200 MB, above the 4 MB bound, so the message is refused
    // before RETR and the connection is kept.
    QTest::newRow("message larger than the largest")
        << QByteArray("+OK\r\n") << go << QByteArray("RETR") << retr << go
        << QByteArray("+OK 1 209715200\r\n") << QByteArray() << 0 << PopStep::Retrieve
        << MailFailure::TooLarge << false << QStringLiteral("larger than the 4.0 MB");
    // Whole lines arrive every 50 ms, so only a bound on the whole retrieval, not the wait for
    // data, can end it.
    QTest::newRow("trickled message")
        << QByteArray("+OK\r\n") << go << QByteArray("RETR") << retr << After::Trickle << list
        << QByteArray("one more line\r\n") << shortTimeout / 8 << PopStep::Retrieve
        << MailFailure::Timeout << true << QStringLiteral("within");
}

// Stages ordinary CAPA, STAT and LIST replies around the one misbehaving step, runs popRun under
// small bounds, and checks that the client cut the stream off and left nothing behind.
void TransferFaultsTest::popBounds()
{
    QFETCH(QByteArray, greeting);
    QFETCH(After, greetingAfter);
    QFETCH(QByteArray, stepWord);
    QFETCH(QByteArray, reply);
    QFETCH(After, after);
    QFETCH(QByteArray, listReply);
    QFETCH(QByteArray, piece);
    QFETCH(int, interval);
    QFETCH(PopStep, failedAt);
    QFETCH(MailFailure, failure);
    QFETCH(bool, disconnected);
    QFETCH(QString, errorPart);

    FaultServer server(greeting, "+OK\r\n");
    // The greeting itself can end in After::Endless or After::Trickle, for the two greeting rows.
    server.setGreetingAfter(greetingAfter);
    // The piece and interval are used by whichever step of the row ends in After::Endless or
    // After::Trickle.
    server.setStream(piece, interval);
    // The ordinary CAPA reply is left out when CAPA is the step under test, so only the
    // misbehaving one is given.
    if (stepWord != "CAPA")
        server.on("CAPA", "+OK\r\nUSER\r\n.\r\n");
    if (stepWord != "STAT")
        server.on("STAT", "+OK 1 120\r\n");
    server.on("LIST", listReply);
    // Greeting rows have an empty stepWord and stage nothing further.
    if (!stepWord.isEmpty())
        server.on(stepWord, reply, after);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("temp.dat"));

    // Small bounds, so that every stream is cut off soon: the sizes and times a real check
    // allows are the defaults of the same limits.
    PopClient::Limits limits;
    // 4 MB for a message and 4 KB for a capability listing; 800 ms is minimumRetrieveTime.
    limits.maxMessageSize = 4 * 1024 * 1024;
    limits.maxListing = 4 * 1024;
    limits.minimumRetrieveTime = shortTimeout * 2;
    const PopRun run = QCoro::waitFor(popRun(server.address(), file, "pw", limits));
    QVERIFY(run.failed);
    QCOMPARE(run.failedAt, failedAt);
    QCOMPARE(MailFailure(run.lastError), failure);
    QVERIFY2(run.error.contains(errorPart), qPrintable(run.error));
    // Comparing the two booleans checks both directions: disconnected rows must end Disconnected
    // and the others must not.
    QCOMPARE(run.stateText == QLatin1String("Disconnected"), disconnected);
    QVERIFY(run.docState != PopClient::DocComplete);
    // Nothing of a cut-off message is left on disk, and nothing was marked.
    QVERIFY(!QFile::exists(file));
    QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
    // A cut-off or refused message must never be marked for deletion.
    QVERIFY(!server.receivedWord("DELE"));
    // The client stopped taking the stream in: what it was sent is bounded by the limit and
    // what the loopback buffers hold, however long the server would have gone on.
    QVERIFY2(server.streamed() < limits.maxMessageSize + 16 * 1024 * 1024,
             qPrintable(QString::number(server.streamed())));
    // Matches only the 200 MB row, the one whose announced size alone is enough to refuse the
    // message.
    if (listReply.startsWith("+OK 1 2097"))
        QVERIFY(!server.receivedWord("RETR")); // refused from its announced size alone
}

namespace {

// Stops at the first failing step and returns that step's result, or the retrieval's result when
// all succeed.
QCoro::Task<Result<void>> connectLoginRetrieve(PopClient* pop, QString file)
{
    auto step = co_await pop->Connect();
    if (step)
        step = co_await pop->Login("user", "pw");
    if (step)
        step = co_await pop->RetrieveMessage(1, file);
    co_return step;
}

// Uses the client's default timeout and packs the error text, the LastError code and StateText
// into one string joined by '|', in the order popRefusedPort splits them.
QCoro::Task<QString> popConnectOnly(QString host)
{
    PopClient pop;
    pop.setRemoteHost(host);
    const auto connected = co_await pop.Connect();
    co_return connected.errorText() + QLatin1Char('|') + QString::number(pop.LastError()) +
        QLatin1Char('|') + pop.StateText();
}

} // namespace

// The server sends part of the message and then stalls; with the default timeout only Cancel can
// end the retrieval early.
void TransferFaultsTest::popCancelDuringRetrieval()
{
    FaultServer server("+OK\r\n", "+OK\r\n");
    server.on("RETR", "+OK\r\nSubject: x\r\n\r\nline\r\n", After::Stall);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("temp.dat"));
    PopClient pop; // the default 30 s: only Cancel() can end this early
    pop.setRemoteHost(server.address());
    // The timer fires on the event loop that waitFor runs, 200 ms in, while RetrieveMessage is
    // waiting. Passing &pop as context ties the lambda to the client's lifetime.
    QTimer::singleShot(200, &pop, [&pop] { pop.Cancel(); });
    const auto result = QCoro::waitFor(connectLoginRetrieve(&pop, file));
    QVERIFY(!result.ok());
    QCOMPARE(pop.StateText(), QStringLiteral("Disconnected"));
    QCOMPARE(pop.ProtocolState(), int(PopClient::NotConnected));
    QVERIFY(!QFile::exists(file));
    QVERIFY(!server.receivedWord("QUIT")); // no logout, so nothing marked would be deleted
}

void TransferFaultsTest::popRefusedPort()
{
    const ClosedPort closed;
    QVERIFY(closed.isValid());
    const QString outcome = QCoro::waitFor(popConnectOnly(closed.address()));
    // parts holds the error text, the LastError code and StateText, in that order.
    const QStringList parts = outcome.split(QLatin1Char('|'));
    QVERIFY2(parts.at(0).contains(QLatin1String("refused")), qPrintable(outcome));
    QCOMPARE(parts.at(1).toInt(), int(MailFailure::Connect));
    QCOMPARE(parts.at(2), QStringLiteral("Disconnected"));
}

namespace {

// An empty error string means that step succeeded or was never tried.
struct SmtpRun
{
    QString connectError;
    QString sendError;
    QString secondSendError;
    int lastError = 0;
    QString stateText;
};

// Runs Connect, then Send, then a second Send only when asked and the client is back in Ready, and
// Quit only when nothing failed.
QCoro::Task<SmtpRun> smtpRun(QString host, bool twice)
{
    SmtpRun run;
    SmtpClient smtp;
    smtp.setTimeout(shortTimeout);
    smtp.setRemoteHost(host);
    smtp.setCredentials("user", "p4ss-w0rd");
    smtp.setSenderAddress("me@home.example");
    const SmtpClient::Headers headers{{"From", "me@home.example"},
                                      {"To", "them@far.example"},
                                      {"Subject", "Quorvex autoresponse"},
                                      {"X-Quorvex", "ABCDEFGHIJKLMNOP"}};
    const auto connected = co_await smtp.Connect();
    if (!connected) {
        run.connectError = connected.errorText();
    } else {
        const auto sent = co_await smtp.Send(headers, "body\r\n");
        run.sendError = sent.errorText();
        run.lastError = smtp.LastError();
        // The second send is what shows a refused message left the session usable.
        if (twice && smtp.ProtocolState() == SmtpClient::Ready) {
            const auto again = co_await smtp.Send(headers, "body\r\n");
            run.secondSendError = again ? QString() : again.errorText();
        }
    }
    // On a connect failure the else branch never ran, so the error code is read here instead.
    if (!connected)
        run.lastError = smtp.LastError();
    // After any failure Quit is skipped and the state is read as the failure left it.
    if (!connected || !run.sendError.isEmpty())
        run.stateText = smtp.StateText();
    else {
        const auto quit = co_await smtp.Quit();
        run.stateText = smtp.StateText();
    }
    co_return run;
}

} // namespace

// Each row stages replies for the listed commands; an empty words list selects the 554 greeting in
// smtp().
void TransferFaultsTest::smtp_data()
{
    QTest::addColumn<QList<QByteArray>>("words");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QList<After>>("afters");
    QTest::addColumn<bool>("atConnect");
    QTest::addColumn<MailFailure>("failure");
    QTest::addColumn<bool>("disconnected");
    QTest::addColumn<QString>("errorPart");

    // An EHLO reply that lists STARTTLS and both AUTH methods.
    const QByteArray ehloTls = "250-fault.test\r\n250-STARTTLS\r\n250 AUTH PLAIN LOGIN\r\n";
    QTest::newRow("STARTTLS offered, then refused")
        << QList<QByteArray>{"EHLO", "STARTTLS"}
        << QList<QByteArray>{ehloTls, "454 4.7.0 TLS not available\r\n"}
        << QList<After>{After::Continue, After::Continue} << true << MailFailure::Tls << true
        << QStringLiteral("TLS not available");
    QTest::newRow("STARTTLS offered, handshake fails")
        << QList<QByteArray>{"EHLO", "STARTTLS"} << QList<QByteArray>{ehloTls, "220 go ahead\r\n"}
        << QList<After>{After::Continue, After::BreakTls} << true << MailFailure::Tls << true
        << QStringLiteral("secure connection");
    // With no words staged, smtp() starts the server with a 554 greeting instead of 220.
    QTest::newRow("greeting 554") << QList<QByteArray>{} << QList<QByteArray>{} << QList<After>{}
                                  << true << MailFailure::Connect << true << QStringLiteral("554");
    QTest::newRow("sender refused")
        << QList<QByteArray>{"MAIL"} << QList<QByteArray>{"553 5.7.1 sender not yours\r\n"}
        << QList<After>{After::Continue} << false << MailFailure::Refused << false
        << QStringLiteral("553 5.7.1 sender not yours");
    QTest::newRow("recipient refused")
        << QList<QByteArray>{"RCPT"} << QList<QByteArray>{"550 5.1.1 no such user\r\n"}
        << QList<After>{After::Continue} << false << MailFailure::Refused << false
        << QStringLiteral("550 5.1.1 no such user");
    // The '.' word is the line that ends the message data.
    QTest::newRow("message refused after data")
        << QList<QByteArray>{"."} << QList<QByteArray>{"554 5.7.1 looks like spam\r\n"}
        << QList<After>{After::Continue} << false << MailFailure::Refused << false
        << QStringLiteral("554 5.7.1 looks like spam");
    QTest::newRow("DATA refused") << QList<QByteArray>{"DATA"}
                                  << QList<QByteArray>{"451 4.3.0 try later\r\n"}
                                  << QList<After>{After::Continue} << false << MailFailure::Refused
                                  << false << QStringLiteral("451");
    // The end of the data is never answered, so the wait runs out.
    QTest::newRow("stall after the data")
        << QList<QByteArray>{"."} << QList<QByteArray>{""} << QList<After>{After::Stall} << false
        << MailFailure::Timeout << true << QStringLiteral("did not answer");
    QTest::newRow("dropped at MAIL")
        << QList<QByteArray>{"MAIL"} << QList<QByteArray>{""} << QList<After>{After::Close} << false
        << MailFailure::Closed << true << QStringLiteral("ended unexpectedly");
    // A 421 reply followed by a close is a refusal, yet the connection is gone.
    QTest::newRow("421 closing") << QList<QByteArray>{"RCPT"}
                                 << QList<QByteArray>{"421 4.3.2 shutting down\r\n"}
                                 << QList<After>{After::Close} << false << MailFailure::Refused
                                 << true << QStringLiteral("421");
    // After the 250- line the server streams endless continuation lines (the piece set in smtp()),
    // so the reply never reaches its final line.
    QTest::newRow("endless multi-line reply")
        << QList<QByteArray>{"MAIL"} << QList<QByteArray>{"250-fine\r\n"}
        << QList<After>{After::Endless} << false << MailFailure::TooLarge << true
        << QStringLiteral("reply longer than 64 KB");
    // A continuation line with one code and a final line with another is a protocol error.
    QTest::newRow("multi-line reply with a wrong code")
        << QList<QByteArray>{"MAIL"} << QList<QByteArray>{"250-fine\r\n550 not fine\r\n"}
        << QList<After>{After::Continue} << false << MailFailure::Protocol << true
        << QStringLiteral("not SMTP");
}

// Stages the row's replies ahead of normal ones, runs smtpRun with a second send, and checks the
// error, its code, the connection state and what reached the server.
void TransferFaultsTest::smtp()
{
    QFETCH(QList<QByteArray>, words);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QList<After>, afters);
    QFETCH(bool, atConnect);
    QFETCH(MailFailure, failure);
    QFETCH(bool, disconnected);
    QFETCH(QString, errorPart);

    const bool badGreeting = words.isEmpty();
    // 250 ok answers every command with no staged reply.
    FaultServer server(badGreeting ? "554 5.3.2 not accepting mail\r\n" : "220 fault.test\r\n",
                       "250 ok\r\n");
    // The staged replies come first for their command; what follows a fault is a normal
    // answer again, so that a second message can show the session is still usable.
    const QList<QPair<QByteArray, QByteArray>> normal{
        {"EHLO", "250-fault.test\r\n250 8BITMIME\r\n"},
        {"MAIL", "250 ok\r\n"},
        {"RCPT", "250 ok\r\n"},
        {"DATA", "354 go ahead\r\n"},
        {".", "250 kept\r\n"},
        {"RSET", "250 ok\r\n"}};
    for (qsizetype i = 0; i < words.size(); ++i)
        server.on(words.at(i), replies.at(i), afters.at(i));
    for (const auto& [word, reply] : normal) {
        // The normal EHLO reply is left out when the row stages its own EHLO.
        if (word != "EHLO" || !words.contains("EHLO"))
            server.on(word, reply);
    }
    // QUIT is answered and the server closes, the normal end of a session.
    server.on("QUIT", "221 bye\r\n", After::Close);

    // Each streamed line is a 250- continuation of 1000 'a' characters, used only by the
    // endless-reply row.
    server.setStream("250-" + QByteArray(1000, 'a') + "\r\n"); // for the endless reply
    const SmtpRun run = QCoro::waitFor(smtpRun(server.address(), true));
    // Which error is checked depends on whether the row fails at Connect or during the first Send.
    const QString error = atConnect ? run.connectError : run.sendError;
    QVERIFY2(!error.isEmpty(), "no error");
    // When Connect fails Send is never tried, so its error stays empty.
    if (atConnect)
        QCOMPARE(run.sendError, QString());
    QCOMPARE(MailFailure(run.lastError), failure);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
    // A broken handshake must be reported as such, not as data sent ahead of it.
    if (errorPart == QLatin1String("secure connection"))
        QVERIFY2(!error.contains(QLatin1String("unexpected data")), qPrintable(error));
    // SMTP errors must always name the loopback address of the staged server.
    QVERIFY(error.contains(QLatin1String("127.0.0.1")));
    QVERIFY(!error.contains(QLatin1String("p4ss-w0rd")));
    // A row that keeps the connection must show RSET was sent and that the second message went
    // through.
    if (disconnected) {
        QCOMPARE(run.stateText, QStringLiteral("Disconnected"));
    } else {
        // A refused message leaves the session usable: RSET, and the next message goes.
        QVERIFY(server.receivedWord("RSET"));
        QCOMPARE(run.secondSendError, QString());
    }
    // A failed upgrade must stop the session before authentication or the first message.
    if (failure == MailFailure::Tls) {
        QVERIFY(!server.receivedWord("AUTH"));
        QVERIFY(!server.receivedWord("MAIL"));
    }
}

namespace {

// Returns an empty string only when both Connect and Quit succeed; an empty user means the
// credentials carry no user name.
QCoro::Task<QString> smtpConnectQuit(QString host, QByteArray user)
{
    SmtpClient smtp;
    smtp.setRemoteHost(host);
    smtp.setCredentials(user, "p4ss-w0rd");
    const auto connected = co_await smtp.Connect();
    if (!connected)
        co_return connected.errorText();
    const auto quit = co_await smtp.Quit();
    co_return quit.errorText();
}

} // namespace

void TransferFaultsTest::smtpPlainAuthOnlyToThisMachine()
{
    // No STARTTLS on offer: the password may go in plain text only to this machine.
    FaultServer server("220 fault.test\r\n", "250 ok\r\n");
    server.on("EHLO", "250-fault.test\r\n250 AUTH LOGIN PLAIN\r\n");
    server.on("AUTH", "235 2.7.0 ok\r\n");
    server.on("QUIT", "221 bye\r\n", After::Close);
    QCOMPARE(QCoro::waitFor(smtpConnectQuit(server.address(), "user")), QString());
    QVERIFY(server.receivedWord("AUTH"));
    // The 15 bytes are a NUL, the 4 of the user name, a NUL and the 9 of the password: the SASL
    // PLAIN layout. The length is given because the literal starts with a NUL.
    const QByteArray token = QByteArray("\0user\0p4ss-w0rd", 15).toBase64();
    QVERIFY(server.received().contains("AUTH PLAIN " + token));

    // Without a user name nothing is tried.
    FaultServer quiet("220 fault.test\r\n", "250 ok\r\n");
    quiet.on("EHLO", "250-fault.test\r\n250 AUTH LOGIN PLAIN\r\n");
    quiet.on("QUIT", "221 bye\r\n", After::Close);
    QCOMPARE(QCoro::waitFor(smtpConnectQuit(quiet.address(), QByteArray())), QString());
    QVERIFY(!quiet.receivedWord("AUTH"));
}

namespace {

// Returns the error text on failure, or "not in" when login returned success but the client is not
// in the Transaction state.
QCoro::Task<QString> popLogin(QString host, QByteArray user, QByteArray password)
{
    PopClient pop;
    pop.setRemoteHost(host);
    auto step = co_await pop.Connect();
    if (step)
        step = co_await pop.Login(user, password);
    if (!step)
        co_return step.errorText();
    co_return pop.ProtocolState() == PopClient::Transaction ? QString() : QStringLiteral("not in");
}

// No credentials are set; the returned text is that of the first failing step, or empty when
// Connect, Send and Quit all succeed.
QCoro::Task<QString> smtpSendOnce(QString host, QByteArray body)
{
    SmtpClient smtp;
    smtp.setRemoteHost(host);
    smtp.setSenderAddress("me@home.example");
    auto step = co_await smtp.Connect();
    const SmtpClient::Headers headers{{"From", "me@home.example"}, {"To", "you@far.example"}};
    if (step)
        step = co_await smtp.Send(headers, body);
    if (step)
        step = co_await smtp.Quit();
    co_return step.errorText();
}

} // namespace

// The greeting carries a timestamp in angle brackets; CAPA and STLS are refused, and USER is
// refused with a pointer to APOP, so the login must continue with APOP.
void TransferFaultsTest::popApopAfterUserRefused()
{
    const QByteArray timestamp = "<1896.697170952@dbc.mtview.ca.us>";
    FaultServer server("+OK POP3 server ready " + timestamp + "\r\n", "+OK\r\n");
    server.on("CAPA", "-ERR unknown\r\n");
    server.on("STLS", "-ERR unknown\r\n");
    server.on("USER", "-ERR USER not allowed, use APOP\r\n");
    server.on("APOP", "+OK maildrop has 1 message\r\n");
    QCOMPARE(QCoro::waitFor(popLogin(server.address(), "mrose", "tanstaaf")), QString());
    // The digest from the example in RFC 1939.
    QVERIFY(server.received().contains("APOP mrose c4c9334bac560ecc979e58001b3e22fb"));
    // Once USER was refused, the password is not sent in plain text.
    QVERIFY(!server.receivedWord("PASS"));
}

// EHLO is rejected, so the client must fall back to HELO; MAIL, RCPT and HELO get the default 250
// ok.
void TransferFaultsTest::smtpHeloFallback()
{
    FaultServer server("220 old.test\r\n", "250 ok\r\n");
    server.on("EHLO", "502 5.5.1 command not recognised\r\n");
    server.on("DATA", "354 go ahead\r\n");
    server.on(".", "250 kept\r\n");
    server.on("QUIT", "221 bye\r\n", After::Close);
    QCOMPARE(QCoro::waitFor(smtpSendOnce(server.address(), "Grüße\r\n")), QString());
    QVERIFY(server.receivedWord("HELO"));
    // Without 8BITMIME the 8-bit text travels as quoted-printable and no BODY= is claimed.
    for (const QByteArray& line : server.received()) {
        // Every MAIL line must be the bare form, with no parameter after the address.
        if (line.startsWith("MAIL"))
            QCOMPARE(line, QByteArray("MAIL FROM:<me@home.example>"));
    }
}

// The scheme prefixed to the host field selects the encryption mode; an empty prefix means
// automatic.
void TransferFaultsTest::chosenEncryption_data()
{
    // What the person chose for a server decides whether an upgrade is asked for at all, and
    // whether one that is not there ends the connection before anything secret is sent.
    QTest::addColumn<bool>("pop");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("upgradeOffered");
    QTest::addColumn<QString>("error"); // empty: logs in
    QTest::addColumn<QByteArray>("upgradeWord");
    QTest::addColumn<bool>("upgradeSent");
    // STLS is never sent because it is not offered, and the login stops before PASS.
    QTest::newRow("POP3 STARTTLS chosen, STLS not offered")
        << true << "pop3://" << false << "does not offer STLS" << QByteArray("STLS") << false;
    // The plain scheme logs in without asking for STLS even when the server offers it.
    QTest::newRow("POP3 none chosen, STLS offered and not used")
        << true << "pop3+plain://" << true << QString() << QByteArray("STLS") << false;
    // With no upgrade on offer the automatic mode still logs in, because the server is on this
    // machine.
    QTest::newRow("POP3 automatic, STLS stripped, this machine")
        << true << "" << false << QString() << QByteArray("STLS") << false;
    QTest::newRow("SMTP STARTTLS chosen, not offered")
        << false << "smtp://" << false << "does not offer STARTTLS" << QByteArray("STARTTLS")
        << false;
    QTest::newRow("SMTP none chosen, STARTTLS offered and not used")
        << false << "smtp+plain://" << true << QString() << QByteArray("STARTTLS") << false;
    QTest::newRow("SMTP automatic, STARTTLS stripped, this machine")
        << false << "" << false << QString() << QByteArray("STARTTLS") << false;
}

// Builds a POP or SMTP server that lists or omits the upgrade, logs in through the chosen scheme,
// and checks the result, whether the upgrade was asked for, and whether the secret was sent.
void TransferFaultsTest::chosenEncryption()
{
    QFETCH(bool, pop);
    QFETCH(QString, scheme);
    QFETCH(bool, upgradeOffered);
    QFETCH(QString, error);
    QFETCH(QByteArray, upgradeWord);
    QFETCH(bool, upgradeSent);
    std::unique_ptr<FaultServer> server;
    if (pop) {
        // The unique_ptr takes ownership of the server that FaultServer::pop() returns and deletes
        // it at the end of the test.
        server.reset(FaultServer::pop());
        server->on("CAPA",
                   upgradeOffered ? "+OK\r\nUSER\r\nSTLS\r\n.\r\n" : "+OK\r\nUSER\r\n.\r\n");
        // The upgrade would fail its handshake if it were ever sent; every row expects it not to
        // be sent.
        server->on("STLS", "+OK go\r\n", After::BreakTls);
    } else {
        server = std::make_unique<FaultServer>("220 fault.test\r\n", "250 ok\r\n");
        server->on("EHLO", upgradeOffered ? "250-fault.test\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n"
                                          : "250-fault.test\r\n250 AUTH PLAIN\r\n");
        // As for POP, an upgrade that was sent would fail, so a successful login also proves none
        // was tried.
        server->on("STARTTLS", "220 go\r\n", After::BreakTls);
        server->on("AUTH", "235 2.7.0 ok\r\n");
        server->on("QUIT", "221 bye\r\n", After::Close);
    }
    const QString field = scheme + server->address();
    const QString result = pop ? QCoro::waitFor(popLogin(field, "user", "p4ss-w0rd"))
                               : QCoro::waitFor(smtpConnectQuit(field, "user"));
    // An empty expected error requires a clean login; otherwise the result must contain the
    // expected text.
    QVERIFY2(error.isEmpty() ? result.isEmpty() : result.contains(error), qPrintable(result));
    QCOMPARE(server->receivedWord(upgradeWord), upgradeSent);
    const QByteArray secretWord = pop ? "PASS" : "AUTH";
    // PASS or AUTH reaches the server exactly in the rows expected to log in.
    QCOMPARE(server->receivedWord(secretWord), error.isEmpty());
}

// Generates main with a QCoreApplication, so the test needs no GUI.
QTEST_GUILESS_MAIN(TransferFaultsTest)
#include "tst_transferfaults.moc"
