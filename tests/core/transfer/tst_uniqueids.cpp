// The UIDL and LIST listings read from a scripted POP3 server, where a hostile or broken one
// can be staged: ids that RFC 1939 does not allow, shared ids, numbers given twice or out of
// range, and listings longer than the mailbox.
#include "FaultServer.h"

#include "core/transfer/PopClient.h"

#include <QCoroTask>
#include <QTest>

namespace {

// What one session gave back: error stays empty only if connect, login and both listings
// succeeded, failure is set only when a listing step failed, and offered tells whether the server
// answered UIDL at all.
struct Listed
{
    QString error;
    MailFailure failure = MailFailure::None;
    bool offered = false;
    QList<QByteArray> ids;
    QList<qint64> sizes;
};

// Connects, logs in, then asks for unique ids and message sizes for count messages, in that order,
// returning at the first step that fails with its error text. UniqueIds yields a result whose
// value is itself optional: a failed result is an error, while an empty optional means the server
// did not offer UIDL, and LIST is still asked after it.
QCoro::Task<Listed> listBoth(QString host, int count)
{
    Listed listed;
    PopClient pop;
    pop.setTimeout(2000);
    pop.setRemoteHost(host);
    const auto connected = co_await pop.Connect();
    if (!connected) {
        listed.error = connected.errorText();
        co_return listed;
    }
    const auto login = co_await pop.Login("user", "pw");
    if (!login) {
        listed.error = login.errorText();
        co_return listed;
    }
    const auto ids = co_await pop.UniqueIds(count);
    if (!ids) {
        listed.error = ids.errorText();
        // Only the listing steps record LastError, so a failed connect or login leaves failure at
        // None.
        listed.failure = MailFailure(pop.LastError());
        co_return listed;
    }
    listed.offered = ids->has_value();
    if (listed.offered)
        listed.ids = **ids;
    const auto sizes = co_await pop.MessageSizes(count);
    if (!sizes) {
        listed.error = sizes.errorText();
        listed.failure = MailFailure(pop.LastError());
        co_return listed;
    }
    listed.sizes = *sizes;
    co_return listed;
}

} // namespace

Q_DECLARE_METATYPE(MailFailure)

class UniqueIdsTest : public QObject
{
    Q_OBJECT

private slots:
    void uniqueIds_data();
    void uniqueIds();
    void isUniqueId_data();
    void isUniqueId();
};

void UniqueIdsTest::uniqueIds_data()
{
    QTest::addColumn<QByteArray>("uidl");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QList<QByteArray>>("ids");
    QTest::addColumn<MailFailure>("failure");

    using L = QList<QByteArray>;
    const QByteArray seventy(70, 'a');
    QTest::newRow("every message") << QByteArray("+OK\r\n1 000000016b1d3cea\r\n2 x-2\r\n.\r\n") << 2
                                   << true << L{"000000016b1d3cea", "x-2"} << MailFailure::None;
    QTest::newRow("not offered") << QByteArray("-ERR unknown command\r\n") << 2 << false << L{}
                                 << MailFailure::None;
    QTest::newRow("empty mailbox")
        << QByteArray("+OK\r\n.\r\n") << 0 << true << L{} << MailFailure::None;
    // Seventy is the longest id kept: the first line keeps its 70 a's, while the second has 71
    // characters and leaves an empty id in its slot.
    QTest::newRow("70 characters kept, 71 not")
        << ("+OK\r\n1 " + seventy + "\r\n2 " + seventy + "b\r\n.\r\n") << 2 << true
        << L{seventy, ""} << MailFailure::None;
    QTest::newRow("control character or blank in an id")
        << QByteArray("+OK\r\n1 ab\x01"
                      "c\r\n2 ab c\r\n3 ok\r\n.\r\n")
        << 3 << true << L{"", "", "ok"} << MailFailure::None;
    QTest::newRow("one id for two messages")
        << QByteArray("+OK\r\n1 same\r\n2 same\r\n3 other\r\n.\r\n") << 3 << true
        << L{"", "", "other"} << MailFailure::None;
    // Traced with count 3: message 1 is listed twice, so both of its ids are dropped and it stays
    // empty; message 2 gets c; message 3 is never listed and stays empty.
    QTest::newRow("a number given twice")
        << QByteArray("+OK\r\n1 a\r\n1 b\r\n2 c\r\n.\r\n") << 3 << true << L{"", "c", ""}
        << MailFailure::None;
    // Message 3 lies past a count of 2 and is ignored; message 2 is never listed and stays empty.
    QTest::newRow("a number out of range, one missing")
        << QByteArray("+OK\r\n3 z\r\n1 a\r\n.\r\n") << 2 << true << L{"a", ""} << MailFailure::None;
    QTest::newRow("not a number") << QByteArray("+OK\r\nx a\r\n2 b\r\n.\r\n") << 2 << true
                                  << L{"", "b"} << MailFailure::None;
    // Too many lines, or one overlong line, fail the whole listing as TooLarge rather than being
    // cut short.
    QTest::newRow("more lines than messages") << QByteArray("+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n")
                                              << 2 << false << L{} << MailFailure::TooLarge;
    QTest::newRow("a line longer than an id needs")
        << ("+OK\r\n1 " + QByteArray(4000, 'x') + "\r\n.\r\n") << 1 << false << L{}
        << MailFailure::TooLarge;
}

void UniqueIdsTest::uniqueIds()
{
    QFETCH(QByteArray, uidl);
    QFETCH(int, count);
    QFETCH(bool, offered);
    QFETCH(QList<QByteArray>, ids);
    QFETCH(MailFailure, failure);

    FaultServer* server = FaultServer::pop(this);
    server->on("CAPA", "+OK\r\nUSER\r\n.\r\n");
    server->on("UIDL", uidl);
    // LIST answers with no lines for an empty mailbox, and otherwise with a size for message 1 and
    // an unreadable one for message 2, whatever the UIDL row holds.
    server->on("LIST", count == 0 ? QByteArray("+OK\r\n.\r\n")
                                  : QByteArray("+OK\r\n1 120\r\n2 nonsense\r\n.\r\n"));
    // waitFor runs an event loop until the task finishes, which lets the scripted server answer in
    // the meantime.
    const Listed listed = QCoro::waitFor(listBoth(server->address(), count));
    QCOMPARE(listed.failure, failure);
    if (failure != MailFailure::None) {
        QVERIFY(!listed.error.isEmpty());
        return;
    }
    QVERIFY2(listed.error.isEmpty(), qPrintable(listed.error));
    QCOMPARE(listed.offered, offered);
    QCOMPARE(listed.ids, ids);
    // Sizes come from LIST: a size that is no number is none.
    if (count == 2)
        QCOMPARE(listed.sizes, (QList<qint64>{120, -1}));
}

// Allowed ids are 1 to 70 bytes, each a printable ASCII character from ! to ~; empty ids, blanks,
// DEL and bytes above 127 are refused.
void UniqueIdsTest::isUniqueId_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("dovecot") << QByteArray("000000016b1d3cea") << true;
    QTest::newRow("every printable") << QByteArray("!~azAZ09") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("blank") << QByteArray("a b") << false;
    QTest::newRow("DEL") << QByteArray("a\x7f") << false;
    QTest::newRow("eight bit") << QByteArray("caf\xc3\xa9") << false;
    QTest::newRow("70") << QByteArray(70, 'z') << true;
    QTest::newRow("71") << QByteArray(71, 'z') << false;
}

void UniqueIdsTest::isUniqueId()
{
    QFETCH(QByteArray, id);
    QFETCH(bool, allowed);
    QCOMPARE(PopClient::isUniqueId(id), allowed);
}

QTEST_GUILESS_MAIN(UniqueIdsTest)
#include "tst_uniqueids.moc"
