/*
 * Runs the command-line tool as a child process with XDG_CONFIG_HOME and XDG_DATA_HOME pointed
 * into a fresh temporary home, then checks its exit status, its output and the files it leaves.
 * The tests expect status 0 for success, 1 for a setup that cannot proceed, 2 for a usage error
 * and 3 for a check with no server set. The setup tests also open the result through DataRoot and
 * Workspace, so the folder setup makes must be one the program itself accepts.
 */
#include "core/data/DataRoot.h"
#include "core/session/InstanceLock.h"
#include "core/session/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Outcome
{
    // Stays -1 when the process does not finish in time, which fails every status comparison.
    int status = -1;
    QString out;
    QString err;
};

// Runs quorvexctl with its own settings and data homes under `home`.
Outcome ctl(const QTemporaryDir& home, const QStringList& arguments,
            const QString& workingDir = QString())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("share"));
    process.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(qEnvironmentVariable("QUORVEX_BINARY_DIR") + "/quorvexctl", arguments);
    // A minute is allowed; on timeout the default Outcome is returned with empty output.
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QString settingsFile(const QTemporaryDir& home)
{
    // The settings file the tool writes under the redirected XDG_CONFIG_HOME.
    return home.filePath("config/Brennick/Quorvex.ini");
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every group and other permission bit. Masking with it and comparing to no bits checks that only
// the owner has access.
constexpr QFileDevice::Permissions othersBits = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

class CtlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void usage_data();
    void usage();
    void setupCreatesADataRoot_data();
    void setupCreatesADataRoot();
    void setupNeverOverwrites();
    void setupOnUnusablePath_data();
    void setupOnUnusablePath();
    void setupRefusedWhileRunning();
    void checkWithNoServerSaysSoFirst();
};

void CtlTest::initTestCase()
{
    QVERIFY2(QFileInfo::exists(qEnvironmentVariable("QUORVEX_BINARY_DIR") + "/quorvexctl"),
             "quorvexctl must be built");
}

void CtlTest::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    // Help requests end with 0 and every malformed command line with 2; says is text that must
    // appear in standard output or standard error.
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "setup [DIR]";
    QTest::newRow("help setup") << QStringList{"help", "setup"} << 0 << "never overwritten";
    QTest::newRow("setup --help") << QStringList{"setup", "--help"} << 0 << "never overwritten";
    QTest::newRow("nothing") << QStringList{} << 2 << "usage:";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "no command frobnicate";
    QTest::newRow("unknown option") << QStringList{"--frob", "setup"} << 2 << "unknown option";
    QTest::newRow("too many") << QStringList{"setup", "a", "b"} << 2 << "usage: quorvexctl setup";
    QTest::newRow("--data-root without a folder")
        << QStringList{"--data-root"} << 2 << "--data-root needs a folder";
    QTest::newRow("--data-root= without a folder")
        << QStringList{"--data-root=", "log"} << 2 << "--data-root needs a folder";
    QTest::newRow("log -n without a number")
        << QStringList{"log", "-n"} << 2 << "-n needs a number";
    QTest::newRow("respond with an unknown action")
        << QStringList{"respond", "accept", "1"} << 2
        << "accept-address, refuse-address, accept-domain, refuse-domain";
}

void CtlTest::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, says);
    QTemporaryDir home;
    const Outcome o = ctl(home, arguments);
    QCOMPARE(o.status, status);
    QVERIFY2((o.out + o.err).contains(says), qPrintable(o.out + o.err));
    // No row may write a settings file, not even the successful help rows.
    QVERIFY(!QFileInfo::exists(settingsFile(home)));
}

void CtlTest::setupCreatesADataRoot_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("root"); // relative to the home
    // Each "@" is replaced by the temporary home's path. The relative row resolves against the
    // home, which is also the working directory, and the default row lands under XDG_DATA_HOME.
    QTest::newRow("given folder") << QStringList{"setup", "@/Filter"} << "Filter";
    QTest::newRow("default folder") << QStringList{"setup"} << "share/Quorvex";
    QTest::newRow("--data-root") << QStringList{"--data-root", "@/via option", "setup"}
                                 << "via option";
    QTest::newRow("relative folder") << QStringList{"setup", "rel/Filter"} << "rel/Filter";
}

void CtlTest::setupCreatesADataRoot()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, root);
    QTemporaryDir home;
    arguments.replaceInStrings("@", home.path());
    const Outcome o = ctl(home, arguments, home.path());
    QVERIFY2(o.status == 0, qPrintable(o.err));
    const QString dir = home.filePath(root);
    const DataRoot data(dir);

    QStringList names = DataRoot::dataFileNames();
    names << DataRoot::requestsFileName();
    for (const QString& name : names) {
        QVERIFY2(QFileInfo(data.file(name)).isFile(), qPrintable(name));
        // Each data file must exist and be closed to group and others.
        QCOMPARE(QFile::permissions(data.file(name)) & othersBits, QFileDevice::Permissions());
    }
    for (const QString& folder : {dir, data.dataDir(), dir + "/help"})
        QCOMPARE(QFile::permissions(folder) & othersBits, QFileDevice::Permissions());
    QVERIFY(read(data.helpPage()).contains("<html"));
    for (const char* reply :
         {"accept.txt", "offense.txt", "pending.txt", "refuse.txt", "unknown.txt"}) {
        const QByteArray text = read(data.file(reply));
        QVERIFY2(text.size() > 40, reply);
        QVERIFY2(!text.endsWith("\n"), reply);
        // Every "\n" and every "\r" must be counted inside a "\r\n", so a lone LF or a lone CR
        // fails one of these two comparisons.
        QCOMPARE(text.count("\n"), text.count("\r\n")); // CR LF line breaks only
        QCOMPARE(text.count("\r"), text.count("\r\n"));
    }
    // These files start empty, unlike the reply texts above.
    for (const char* empty :
         {"goodaddr.dat", "log.dat", "reqcodes.dat", "temp.dat", "requests.dat"})
        QCOMPARE(read(data.file(empty)), QByteArray());

    QSettings settings(settingsFile(home), QSettings::IniFormat);
    // The settings must record the data root as the same absolute path the test built.
    QCOMPARE(settings.value("Directories/DataRoot").toString(), dir);
    QCOMPARE(QFile::permissions(settingsFile(home)) & othersBits, QFileDevice::Permissions());
    QVERIFY2(o.out.contains(dir), qPrintable(o.out));

    // What setup made is a data root the program starts on.
    Workspace ws(std::make_unique<SettingsStore>(settingsFile(home)));
    QVERIFY(ws.readDataRoot().ok());
    QVERIFY(ws.CheckDataFiles().ok());
    const auto loaded = ws.loadAll();
    QVERIFY2(loaded.ok(), qPrintable(loaded.errorText()));
    QVERIFY(ws.replyTexts().text(ReplyTexts::Reply::Unknown).startsWith("Hello"));
}

void CtlTest::setupNeverOverwrites()
{
    QTemporaryDir home;
    const QString dir = home.filePath("Filter");
    QCOMPARE(ctl(home, {"setup", dir}).status, 0);
    const DataRoot data(dir);
    {
        QFile f(data.file("accept.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("my own text");
        QFile g(data.file("goodaddr.dat"));
        QVERIFY(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
        g.write("friend@example.com\r\n");
    }
    // The edited files must survive a second setup, and the removed files must come back and be
    // named in its output.
    QVERIFY(QFile::remove(data.file("temp.dat")));
    QVERIFY(QFile::remove(data.helpPage()));

    const Outcome again = ctl(home, {"setup", dir});
    QCOMPARE(again.status, 0);
    QCOMPARE(read(data.file("accept.txt")), QByteArray("my own text"));
    QCOMPARE(read(data.file("goodaddr.dat")), QByteArray("friend@example.com\r\n"));
    QVERIFY(QFileInfo::exists(data.file("temp.dat")));
    QVERIFY(QFileInfo::exists(data.helpPage()));
    QVERIFY2(again.out.contains("data/temp.dat"), qPrintable(again.out));
    QVERIFY2(again.out.contains("never overwritten"), qPrintable(again.out));

    const Outcome third = ctl(home, {"setup", dir});
    QCOMPARE(third.status, 0);
    // A third run, with everything in place, reports that nothing was overwritten.
    QVERIFY2(third.out.contains("nothing was overwritten"), qPrintable(third.out));
}

void CtlTest::setupOnUnusablePath_data()
{
    QTest::addColumn<QString>("kind");
    // The root would lie under a regular file; the root itself is a file; the root's data entry is
    // a file; or an existing settings file has an unclosed section header.
    QTest::newRow("under a file") << "under file";
    QTest::newRow("the root is a file") << "root file";
    QTest::newRow("data is a file") << "data file";
    QTest::newRow("settings not INI") << "bad settings";
}

void CtlTest::setupOnUnusablePath()
{
    QFETCH(QString, kind);
    QTemporaryDir home;
    QFile blocker(home.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString dir = home.filePath("Filter");
    if (kind == "under file")
        dir = home.filePath("blocker/Filter");
    if (kind == "root file")
        dir = home.filePath("blocker");
    if (kind == "data file") {
        QVERIFY(QDir().mkpath(dir));
        QFile data(dir + "/data");
        // Opening for writing creates an empty file named data, which stays in the way once the
        // QFile closes at the end of the block.
        QVERIFY(data.open(QIODevice::WriteOnly));
    }
    QByteArray settingsBefore;
    if (kind == "bad settings") {
        QVERIFY(QDir().mkpath(home.filePath("config/Brennick")));
        QFile s(settingsFile(home));
        QVERIFY(s.open(QIODevice::WriteOnly));
        settingsBefore = "[Directories\nDataRoot=/elsewhere\n";
        s.write(settingsBefore);
    }
    const Outcome o = ctl(home, {"setup", dir});
    QCOMPARE(o.status, 1);
    QVERIFY2(o.err.startsWith("quorvexctl setup:"), qPrintable(o.err));
    if (kind == "bad settings") {
        QVERIFY2(o.err.contains("not a valid INI"), qPrintable(o.err));
        // An invalid settings file stops setup before anything is made: the file stays byte for
        // byte as it was, and the root folder is not created.
        QCOMPARE(read(settingsFile(home)), settingsBefore);
        QVERIFY(!QFileInfo::exists(dir));
    } else {
        // Other failures name the root folder, or its data entry in the data-file row, and write
        // no settings file.
        QVERIFY2(o.err.contains(kind == "data file" ? dir + "/data" : dir), qPrintable(o.err));
        QVERIFY(!QFileInfo::exists(settingsFile(home))); // DataRoot is not stored
    }
}

void CtlTest::setupRefusedWhileRunning()
{
    QTemporaryDir home;
    const QString dir = home.filePath("Filter");
    QVERIFY(QDir().mkpath(dir));
    // The test process holds the instance lock on the folder, so setup must refuse and create no
    // data folder, then succeed once the lock is released.
    InstanceLock running;
    QVERIFY(running.acquire(dir).ok());
    const Outcome o = ctl(home, {"setup", dir});
    QCOMPARE(o.status, 1);
    QVERIFY2(o.err.contains("already running"), qPrintable(o.err));
    QVERIFY(!QFileInfo::exists(dir + "/data"));
    running.release();
    QCOMPARE(ctl(home, {"setup", dir}).status, 0);
}

void CtlTest::checkWithNoServerSaysSoFirst()
{
    // A fresh data root: every server field still holds its placeholder and no password is
    // stored. The missing server is named before any password is asked for.
    QTemporaryDir home;
    QCOMPARE(ctl(home, {"setup", home.filePath("Filter")}).status, 0);
    const Outcome o = ctl(home, {"check"});
    // Status 3, with an error naming the missing POP3 server and no mention of a password anywhere
    // in the output.
    QCOMPARE(o.status, 3);
    QVERIFY2(o.err.contains("No POP3 server is set"), qPrintable(o.err));
    QVERIFY2(!(o.out + o.err).contains("password", Qt::CaseInsensitive), qPrintable(o.err));
}

QTEST_GUILESS_MAIN(CtlTest)
#include "tst_ctl.moc"
