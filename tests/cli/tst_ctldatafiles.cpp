// Hostile data files through the real `quorvexctl` against the local Dovecot and SMTP sink:
// a link planted in the data root never sends a byte outside it, a NUL or an odd line loses
// nothing, and the person is told once, naming the file and the line.
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/config/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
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

QByteArray message(const QByteArray& from, const QByteArray& subject, const QByteArray& body)
{
    return "From: " + from + "\r\nTo: me@quorvex.test\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n\r\n" + body + "\r\n";
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A data root set up for one mailbox, with a settings folder of its own.
struct Setup
{
    TestServers& servers = TestServers::instance();
    TestServers::Mailbox box = servers.newMailbox();
    TempDataRoot root;
    QTemporaryDir config;
    QTemporaryDir outside; // stands for everything outside the data root

    Setup()
    {
        SettingsStore store(iniPath());
        store.WriteString("Directories", "DataRoot", root.path());
        store.WriteString("Servers", "POP3 Server", servers.popPlain());
        store.WriteString("Servers", "SMTP Server", servers.smtpPlain());
        store.WriteString("Servers", "User Name", QString::fromLatin1(box.user));
        store.WriteString("Servers", "MailPassword", QString::fromLatin1(box.password));
        store.WriteBool("Servers", "Save Password", true);
        store.WriteString("Servers", "Return Address", "me@quorvex.test");
        store.WriteBool("First Time", "First Time", false);
        (void)store.sync();
    }

    QString iniPath() const { return config.path() + QStringLiteral("/Brennick/Quorvex.ini"); }

    Ran run(const QStringList& arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.remove(QStringLiteral("QUORVEX_PASSWORD"));
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(qEnvironmentVariable("QUORVEX_BINARY_DIR") + QStringLiteral("/quorvexctl"),
                arguments);
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }
};

} // namespace

class CtlDataFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void linkInTheDataRoot_data();
    void linkInTheDataRoot();
    void oddBytesLoseNothing();
    void settingsAsPeopleWriteThem();
};

void CtlDataFilesTest::linkInTheDataRoot_data()
{
    QTest::addColumn<QString>("link"); // relative to the data root
    QTest::addColumn<bool>("folder");  // the link points to a folder outside
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("told"); // after the link's full path
    QTest::newRow("a data file") << "data/goodaddr.dat" << false << 1
                                 << "\" is a symbolic link; data files must be files inside";
    QTest::newRow("the data folder")
        << "data" << true << 1 << "\" is a symbolic link; the data folder";
    // Planted where the fetched message is written: the stranger's bytes must not land in it.
    QTest::newRow("the message being fetched")
        << "data/temp.dat.part" << false << 4 << "\": it is a symbolic link";
    QTest::newRow("the quarantine folder")
        << "quarantine" << true << 1 << "\" is a symbolic link. Quorvex keeps held copies";
    QTest::newRow("where held copies go")
        << "quarantine/new" << true << 1 << "\" is a symbolic link. Quorvex keeps held copies";
}

void CtlDataFilesTest::linkInTheDataRoot()
{
    QFETCH(QString, link);
    QFETCH(bool, folder);
    QFETCH(int, exitCode);
    QFETCH(QString, told);
    Setup s;
    const QByteArray stranger = TestServers::uniqueAddress("stranger.test");
    s.servers.putMessage(s.box, message(stranger, "offer", "buy now"));

    const QString linkPath = s.root.path() + u'/' + link;
    const QString target = s.outside.filePath("target");
    if (folder) {
        // A folder already there moves out, with its content: the link takes its place.
        if (QFileInfo(linkPath).isDir())
            QVERIFY(QDir().rename(linkPath, target));
        else
            QVERIFY(QDir().mkpath(target));
    } else {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not Quorvex's\n");
    }
    QVERIFY(QDir().mkpath(QFileInfo(linkPath).absolutePath()));
    QFile::remove(linkPath);
    QVERIFY(QFile::link(target, linkPath));
    const QStringList before = QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const Ran ran = s.run({"check"});
    QCOMPARE(ran.exitCode, exitCode);
    QVERIFY2(ran.err.contains(("\"" + linkPath + told).toUtf8()), ran.err.constData());
    // Said once.
    QCOMPARE(ran.err.count(linkPath.toUtf8()), 1);

    // Nothing outside was touched, the link is still a link, nothing left the mailbox.
    QVERIFY(QFileInfo(linkPath).isSymLink());
    if (folder)
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    else
        QCOMPARE(readFile(target), QByteArray("not Quorvex's\n"));
    QCOMPARE(s.servers.messageCount(s.box), 1);
}

void CtlDataFilesTest::oddBytesLoseNothing()
{
    Setup s;
    const QByteArray friendAddress = TestServers::uniqueAddress("friends.test");
    const QByteArray spammer = TestServers::uniqueAddress("stranger.test");
    const QByteArray answering = TestServers::uniqueAddress("newcontact.test");
    const QByteArray code = "KQXWMBRTPLZNDHEV";
    // A list with a NUL before the friend, a one-letter line among the codes, and a pending
    // request with a NUL in its subject, as an older version or a hand edit left them.
    const QByteArray list = QByteArray("someone\0else\r\n", 14) + friendAddress + "\r\n";
    const QByteArray pending = QByteArray("old@x.test\r\nsub\0ject\r\nSun\r\n", 27);
    s.root.write("goodaddr.dat", list);
    s.root.write("reqcodes.dat", "A\r\n" + code + "\r\n");
    s.root.write("requests.dat", pending);
    s.servers.putMessage(s.box, message(friendAddress, "hello", "from a friend"));
    s.servers.putMessage(s.box, message(spammer, "A deal", "A spam message"));
    s.servers.putMessage(s.box, message(answering, "it is me", "> Quorvex Request Code: " + code));

    const Ran ran = s.run({"check"});
    QCOMPARE(ran.exitCode, 0);
    // One note per file, each naming the file and the line.
    int notes = 0;
    for (const QByteArray& line : ran.err.split('\n'))
        notes += line.startsWith("quorvexctl: note: ") ? 1 : 0;
    QCOMPARE(notes, 3);
    QVERIFY2(
        ran.err.contains(s.root.file("goodaddr.dat").toUtf8() + "\" holds a NUL byte in line 1"),
        ran.err.constData());
    QVERIFY2(ran.err.contains(s.root.file("reqcodes.dat").toUtf8() +
                              "\" holds a line that is not a request code"),
             ran.err.constData());
    QVERIFY2(
        ran.err.contains(s.root.file("requests.dat").toUtf8() + "\" holds a NUL byte in line 2"),
        ran.err.constData());

    // The friend's mail stays and the friend is not challenged; the one-letter line made no
    // request of the spam; the real answer did.
    const QList<QByteArray> left = s.servers.messages(s.box);
    QCOMPARE(left.size(), 1);
    QVERIFY(left.first().contains("from a friend"));
    QCOMPARE(s.servers.sentTo(friendAddress).size(), 0);
    QCOMPARE(s.servers.sentTo(spammer).size(), 1);
    // Every byte of the list is still there, the old request too, and the new one after it.
    QCOMPARE(s.root.read("goodaddr.dat"), list);
    QCOMPARE(s.root.read("requests.dat"),
             pending + answering + "\r\nit is me\r\nMon, 7 Dec 2026 09:00:00 +0100\r\n");
    QVERIFY(s.root.read("reqcodes.dat").startsWith("A\r\n"));
}

void CtlDataFilesTest::settingsAsPeopleWriteThem()
{
    Setup s;
    {
        QFile ini(s.iniPath());
        QVERIFY(ini.open(QIODevice::Append));
        // As a person types them: plain blanks in the keys, words for booleans.
        ini.write("[Technique]\nTechnique=9\n[Suspend]\nSuspendOnStart=yes\n");
    }
    const QByteArray before = readFile(s.iniPath());
    // Out of range or nonsense is refused at the door and changes nothing.
    for (const QStringList& set : {QStringList{"config", "set", "Technique/Technique", "0"},
                                   QStringList{"config", "set", "Technique/Technique", "abc"},
                                   QStringList{"config", "set", "Servers/Check Minutes", "0"},
                                   QStringList{"config", "set", "Servers/Check Minutes", "61"},
                                   QStringList{"config", "set", "Servers/Check Mail", "maybe"}}) {
        const Ran ran = s.run(set);
        QCOMPARE(ran.exitCode, 2);
        QVERIFY2(ran.err.contains(set.at(2).toUtf8()), ran.err.constData());
    }
    QCOMPARE(readFile(s.iniPath()), before);
    // What is in the file reads as the program uses it: 9 is no technique, "yes" is true.
    QCOMPARE(s.run({"config", "get", "Technique/Technique"}).out, QByteArray("1\n"));
    QCOMPARE(s.run({"config", "get", "Suspend/SuspendOnStart"}).out, QByteArray("1\n"));
    const Ran fixed = s.run({"config", "set", "Servers/Check Minutes", "60"});
    QCOMPARE(fixed.exitCode, 0);
    QCOMPARE(s.run({"config", "get", "Servers/Check Minutes"}).out, QByteArray("60\n"));
    // Loading tells once, naming the key.
    const Ran listed = s.run({"requests"});
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.err.count("Technique/Technique"), 1);
    QVERIFY2(listed.err.contains("is \"9\", outside 1 to 4; 1 is used instead."),
             listed.err.constData());
}

QTEST_GUILESS_MAIN(CtlDataFilesTest)
#include "tst_ctldatafiles.moc"
