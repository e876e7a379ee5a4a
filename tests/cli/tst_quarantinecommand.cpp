/*
 * Runs quorvexctl's quarantine subcommands as a separate process and checks their output, exit
 * status and effect on the held messages. Ctl gives each test its own data root and config folder,
 * with a settings file that points at that root. It fills the quarantine with three messages held
 * 40 days, 3 days and 60 seconds ago. After a run, most tests open a second Quarantine on the same
 * root to see what is left on disk. Exit status 0 means success, 1 an id that is unknown or
 * ambiguous, and 2 a usage error.
 */
#include "TempDataRoot.h"
#include "TestServers.h"
#include "core/filter/MessageHeader.h"
#include "core/lists/SenderList.h"
#include "core/quarantine/Quarantine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Written as MagicNumber in the settings of the delivery test, and expected back as the
// X-Quorvex-Magic header on every delivered copy.
const QByteArray kMagic = "ZYXWVUTSRQPONMLKJIHGFEDCB";

// quorvexctl run as a person would run it, on a data root and settings of the test's own.
struct Ctl
{
    TempDataRoot root;
    QTemporaryDir config;
    Quarantine quarantine;
    QList<QByteArray> ids; // oldest first

    // Setup failures abort at once because no test can mean anything without the quarantine. The
    // three ages straddle the purge limits: the default of 30 days removes only the 40-day
    // message, while 2 days also removes the 3-day one.
    Ctl()
    {
        if (!quarantine.open(root.path()).ok())
            qFatal("cannot open the quarantine");
        writeSettings({});
        const QDateTime now = QDateTime::currentDateTime();
        hold("From: Bank <service@bank.example>\r\nSubject: Statement\r\n\r\nYour statement.\r\n",
             "Bank <service@bank.example>", "Statement", "Unknown Sender", now.addDays(-40));
        // The sender and subject are MIME encoded words and the body is quoted-printable UTF-8, so
        // list and show must decode them to compare equal.
        hold("From: =?UTF-8?Q?J=C3=BCrgen?= <jm@example.de>\r\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?="
             "\r\nContent-Type: text/plain; charset=utf-8\r\n"
             "Content-Transfer-Encoding: quoted-printable\r\n\r\nSch=C3=B6n.\r\n",
             "=?UTF-8?Q?J=C3=BCrgen?= <jm@example.de>",
             "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=", "On Address Refuse List", now.addDays(-3));
        // A body line that begins with a dot must come back unchanged from a raw show.
        hold("From: spam@junk.example\r\nSubject: Pills\r\n\r\n.dot line\r\n", "spam@junk.example",
             "Pills", "On Domain Refuse List", now.addSecs(-60));
    }

    // ids are appended in call order, which is what makes ids[0] the oldest and ids[2] the newest.
    void hold(const QByteArray& message, const QByteArray& sender, const QByteArray& subject,
              const QByteArray& reason, const QDateTime& when)
    {
        ids.append(
            quarantine.hold(message, {"Refused", reason, sender, subject, "", when}).value());
    }

    // The file is truncated on each call, so a later call replaces any earlier extra sections
    // while keeping the DataRoot line.
    void writeSettings(const QByteArray& extra) const
    {
        QDir().mkpath(config.path() + "/Brennick");
        QFile f(config.path() + "/Brennick/Quorvex.ini");
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write settings");
        f.write("[Directories]\nDataRoot=" + root.path().toUtf8() + "\n" + extra);
    }

    struct Run
    {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };

    // status stays -1 if the process never starts. Closing the write channel after the input tells
    // a command reading standard input that nothing more is coming.
    Run run(const QStringList& arguments, const QByteArray& input = {}) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("QUORVEX_BINARY_DIR") + "/quorvexctl", arguments);
        if (!p.waitForStarted())
            return {};
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }
};

} // namespace

class QuarantineCommandTest : public QObject
{
    Q_OBJECT

private slots:
    void listNewestFirst_data();
    void listNewestFirst();
    void showDecodedAndRaw();
    void badIds_data();
    void badIds();
    void deleteRemovesCopies();
    void purgeByTheSetting_data();
    void purgeByTheSetting();
    void deliverThroughTheServer_data();
    void deliverThroughTheServer();
    void wrongUsage_data();
    void wrongUsage();
};

void QuarantineCommandTest::listNewestFirst_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("lines");
    // "all" expects 3 lines because Ctl holds three messages; -n caps the count, and 0 gives no
    // lines.
    QTest::newRow("all") << QStringList{"quarantine", "list"} << 3;
    QTest::newRow("two") << QStringList{"quarantine", "list", "-n", "2"} << 2;
    QTest::newRow("none") << QStringList{"quarantine", "list", "-n", "0"} << 0;
}

void QuarantineCommandTest::listNewestFirst()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, lines);
    Ctl ctl;
    const auto r = ctl.run(arguments);
    QCOMPARE(r.status, 0);
    // Counting the newlines drops the empty piece that follows the final newline; for example,
    // "a\nb\n" splits into three pieces and mid(0, 2) keeps two.
    const QList<QByteArray> rows = r.out.split('\n').mid(0, r.out.count('\n'));
    QCOMPARE(rows.size(), lines);
    // Rows are newest first, with the encoded sender and subject shown decoded as UTF-8. The
    // second column only marks where the hold time goes.
    const QList<QByteArray> expected{
        ctl.ids[2] + "\t*\tspam@junk.example\tPills\tOn Domain Refuse List",
        ctl.ids[1] + "\t*\tJ\xc3\xbcrgen <jm@example.de>\tGr\xc3\xbc\xc3\x9f"
                     "e\tOn Address Refuse List",
        ctl.ids[0] + "\t*\tBank <service@bank.example>\tStatement\tUnknown Sender"};
    for (int i = 0; i < lines; ++i) {
        QList<QByteArray> got = rows[i].split('\t');
        QList<QByteArray> want = expected[i].split('\t');
        QCOMPARE(got.size(), 5);
        // The hold time must parse in the yyyy-MM-dd hh:mm format; it is then masked on both sides
        // so the remaining columns compare exactly.
        QVERIFY(QDateTime::fromString(QString::fromUtf8(got[1]), "yyyy-MM-dd hh:mm").isValid());
        got[1] = want[1] = "*";
        QCOMPARE(got, want);
    }
}

void QuarantineCommandTest::showDecodedAndRaw()
{
    Ctl ctl;
    // A unique beginning of the id is enough.
    const QByteArray prefix = ctl.ids[1].left(ctl.ids[1].indexOf('Q') + 2);
    QCOMPARE(ctl.quarantine.resolve(prefix).size(), 1);
    const auto decoded = ctl.run({"quarantine", "show", QString::fromUtf8(prefix)});
    QCOMPARE(decoded.status, 0);
    QVERIFY2(
        decoded.out.startsWith("From: J\xc3\xbcrgen <jm@example.de>\nSubject: Gr\xc3\xbc\xc3\x9f"
                               "e\n"),
        decoded.out.constData());
    QVERIFY(decoded.out.endsWith("Sch\xc3\xb6n.\n"));
    const auto raw = ctl.run({"quarantine", "show", "--raw", QString::fromUtf8(ctl.ids[2])});
    QCOMPARE(raw.status, 0);
    // With --raw the output must equal the stored bytes exactly, with no decoding.
    QCOMPARE(raw.out, ctl.quarantine.read(ctl.ids[2]).value());
}

void QuarantineCommandTest::badIds_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("show") << "show";
    QTest::newRow("delete") << "delete";
    QTest::newRow("deliver") << "deliver";
}

void QuarantineCommandTest::badIds()
{
    QFETCH(QString, action);
    Ctl ctl;
    const auto unknown = ctl.run({"quarantine", action, "no-such-id"});
    QCOMPARE(unknown.status, 1);
    QVERIFY2(unknown.err.contains("no held message has the id \"no-such-id\""),
             unknown.err.constData());
    // Every id begins with the same seconds: too short a beginning names several.
    const auto ambiguous = ctl.run({"quarantine", action, QString::fromUtf8(ctl.ids[0].left(1))});
    QCOMPARE(ambiguous.status, 1);
    QVERIFY2(ambiguous.err.contains("could be any of"), ambiguous.err.constData());
    // A fresh Quarantine reads the state from disk, so any removal by the failed runs would show.
    Quarantine again;
    QVERIFY(again.open(ctl.root.path()).ok());
    QCOMPARE(again.count(), 3);
}

void QuarantineCommandTest::deleteRemovesCopies()
{
    Ctl ctl;
    // Deletes the oldest and the newest message, so only ids[1] should remain.
    const auto r = ctl.run(
        {"quarantine", "delete", QString::fromUtf8(ctl.ids[0]), QString::fromUtf8(ctl.ids[2])});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QByteArray("Deleted 2 held message(s).\n"));
    Quarantine again;
    QVERIFY(again.open(ctl.root.path()).ok());
    QCOMPARE(again.count(), 1);
    QVERIFY(again.find(ctl.ids[1]));
    // The message file itself must be gone, not only its entry in the index.
    QVERIFY(!QFile::exists(again.messagePath(ctl.ids[0])));
}

void QuarantineCommandTest::purgeByTheSetting_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("left");
    // With no setting the 30-day default applies, so only the 40-day message goes and 2 remain. A
    // value of 2 days also removes the 3-day message, and 0 turns purging off.
    QTest::newRow("default 30 days") << QByteArray() << 2;
    QTest::newRow("2 days") << QByteArray("[Technique]\nQuarantine Days=2\n") << 1;
    QTest::newRow("0 keeps all") << QByteArray("[Technique]\nQuarantine Days=0\n") << 3;
}

void QuarantineCommandTest::purgeByTheSetting()
{
    QFETCH(QByteArray, setting);
    QFETCH(int, left);
    Ctl ctl;
    ctl.writeSettings(setting);
    const auto r = ctl.run({"quarantine", "purge"});
    QCOMPARE(r.status, 0);
    Quarantine again;
    QVERIFY(again.open(ctl.root.path()).ok());
    QCOMPARE(again.count(), left);
    // The newest message, 60 seconds old, survives every setting.
    QVERIFY(again.find(ctl.ids[2]));
}

void QuarantineCommandTest::deliverThroughTheServer_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("deliver") << false;
    QTest::newRow("deliver and accept") << true;
}

void QuarantineCommandTest::deliverThroughTheServer()
{
    QFETCH(bool, accept);
    TestServers& servers = TestServers::instance();
    const TestServers::Mailbox mailbox = servers.newMailbox();
    const QByteArray me = TestServers::uniqueAddress();
    Ctl ctl;
    // The settings supply the SMTP server, the login, the return address that delivery goes to,
    // and the magic value that delivery stamps on each copy.
    ctl.writeSettings("[Servers]\nSMTP Server=" + servers.smtpPlain().toUtf8() +
                      "\nUser Name=" + mailbox.user + "\nMailPassword=" + mailbox.password +
                      "\nSave Password=1\nReturn Address=" + me +
                      "\n[MagicNumber]\nMagicNumber=" + kMagic + "\n");
    QStringList args{"quarantine", "deliver"};
    if (accept)
        args << "--accept";
    args << QString::fromUtf8(ctl.ids[1]) << QString::fromUtf8(ctl.ids[2]);
    // The held bytes are read before the run, because delivery removes the messages from the
    // quarantine.
    const QByteArray first = ctl.quarantine.read(ctl.ids[1]).value();
    const QByteArray second = ctl.quarantine.read(ctl.ids[2]).value();
    const auto r = ctl.run(args);
    QVERIFY2(r.status == 0, r.err.constData());
    const auto sent = servers.sentTo(me);
    QCOMPARE(sent.size(), 2);
    // Each sent copy is the held message with a single X-Quorvex-Magic line put in front. The
    // copies arrive in the order the ids were given.
    QCOMPARE(sent[0].bytes, "X-Quorvex-Magic: " + kMagic + "\r\n" + first);
    QCOMPARE(sent[1].bytes, "X-Quorvex-Magic: " + kMagic + "\r\n" + second);
    QCOMPARE(r.out, accept ? QByteArray("Delivered 2 of 2 held message(s); 2 sender(s) added to "
                                        "the accepted addresses.\n")
                           : QByteArray("Delivered 2 of 2 held message(s).\n"));
    QCOMPARE(MessageHeader(sent[1].bytes).magic(), kMagic);

    Quarantine again;
    QVERIFY(again.open(ctl.root.path()).ok());
    QCOMPARE(again.count(), 1);
    QVERIFY(again.find(ctl.ids[0]));
    // With --accept, the bare addresses of both senders are appended in delivery order, without
    // the decoded display name.
    QCOMPARE(ctl.root.read("goodaddr.dat"),
             accept ? QByteArray("jm@example.de\r\nspam@junk.example\r\n") : QByteArray());
}

void QuarantineCommandTest::wrongUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Each row is malformed in one way only: no action, an unknown action, a count that is not a
    // number, two ids for show, --accept with no ids, or an extra argument for purge.
    QTest::newRow("nothing") << QStringList{"quarantine"};
    QTest::newRow("unknown action") << QStringList{"quarantine", "frobnicate"};
    QTest::newRow("bad count") << QStringList{"quarantine", "list", "-n", "many"};
    QTest::newRow("show two") << QStringList{"quarantine", "show", "a", "b"};
    QTest::newRow("deliver nothing") << QStringList{"quarantine", "deliver", "--accept"};
    QTest::newRow("purge extra") << QStringList{"quarantine", "purge", "now"};
}

void QuarantineCommandTest::wrongUsage()
{
    QFETCH(QStringList, arguments);
    Ctl ctl;
    const auto r = ctl.run(arguments);
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains("usage: quorvexctl quarantine"), r.err.constData());
    // A usage error must leave all three held messages in place.
    QCOMPARE(ctl.quarantine.count(), 3);
}

QTEST_GUILESS_MAIN(QuarantineCommandTest)
#include "tst_quarantinecommand.moc"
