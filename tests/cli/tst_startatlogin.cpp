// "quorvexctl config" and the login entry: the "Session/Start At Login" key writes and removes
// the person's own autostart entry under XDG_CONFIG_HOME, pointing at the quorvex installed
// beside quorvexctl, and reads back what the entry says.
#include "TempDataRoot.h"

#include "core/config/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Section and key go to quorvexctl as one argument, joined by a slash.
const QString key = QStringLiteral("Session/Start At Login");

struct Ran
{
    // ctl sets this to -1 when the process did not exit normally.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class StartAtLoginTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void setWritesAndRemovesTheEntry();
    void getReadsTheEntry_data();
    void getReadsTheEntry();
    void badValuesAreRefused_data();
    void badValuesAreRefused();
    void worksWhileTheWindowRuns();

private:
    Ran ctl(const QStringList& arguments) const;
    // Autostart entry below the test's own XDG_CONFIG_HOME, which ctl passes to quorvexctl.
    QString entry() const
    {
        return m_config->path() + QStringLiteral("/autostart/quorvex.desktop");
    }
    QByteArray entryBytes() const
    {
        QFile f(entry());
        // Empty when the entry does not exist or cannot be opened.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Held by pointer so init() can replace both directories before each test function; assigning
    // a new one deletes the previous directory.
    std::unique_ptr<TempDataRoot> m_root;
    std::unique_ptr<QTemporaryDir> m_config;
};

void StartAtLoginTest::init()
{
    m_root = std::make_unique<TempDataRoot>();
    m_config = std::make_unique<QTemporaryDir>();
    // Only DataRoot is written, so each test starts with no Session key and no autostart entry.
    SettingsStore store(m_config->path() + QStringLiteral("/Brennick/Quorvex.ini"));
    store.WriteString("Directories", "DataRoot", m_root->path());
    QVERIFY(store.sync().ok());
}

Ran StartAtLoginTest::ctl(const QStringList& arguments) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config->path());
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(qEnvironmentVariable("QUORVEX_BINARY_DIR") + QStringLiteral("/quorvexctl"), arguments);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

void StartAtLoginTest::setWritesAndRemovesTheEntry()
{
    const Ran on = ctl({"config", "set", key, "yes"});
    QVERIFY2(on.exitCode == 0, on.err.constData());
    // The command prints the path of the entry it wrote.
    QVERIFY2(on.out.contains(entry().toUtf8()), on.out.constData());
    const QByteArray written = entryBytes();
    QVERIFY(written.startsWith("[Desktop Entry]\n"));
    // The program the desktop will start is the quorvex of this build, or the one on the PATH
    // where none was built beside quorvexctl.
    const QString beside = qEnvironmentVariable("QUORVEX_BINARY_DIR") + QStringLiteral("/quorvex");
    // Exec must name the quorvex beside quorvexctl when that file exists; otherwise only the
    // quoted Exec line is required.
    if (QFile::exists(beside))
        QVERIFY2(written.contains("\nExec=\"" + beside.toUtf8() + "\"\n"), written.constData());
    else
        QVERIFY2(written.contains("\nExec=\""), written.constData());
    // Nothing of it went into the settings file.
    QVERIFY(!SettingsStore(m_config->path() + QStringLiteral("/Brennick/Quorvex.ini"))
                 .contains(QStringLiteral("Session"), QStringLiteral("Start At Login")));

    // A false value removes the entry file rather than writing a disabled one.
    const Ran off = ctl({"config", "set", key, "0"});
    QVERIFY2(off.exitCode == 0, off.err.constData());
    QVERIFY(!QFile::exists(entry()));
}

void StartAtLoginTest::getReadsTheEntry_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: no entry
    QTest::addColumn<QByteArray>("printed");
    QTest::newRow("none") << QByteArray() << QByteArray("0\n");
    QTest::newRow("ours") << QByteArray("[Desktop Entry]\nType=Application\nExec=quorvex\n")
                          << QByteArray("1\n");
    // The file exists, but Hidden=true makes get print 0.
    QTest::newRow("switched off by the desktop")
        << QByteArray("[Desktop Entry]\nType=Application\nExec=quorvex\nHidden=true\n")
        << QByteArray("0\n");
}

void StartAtLoginTest::getReadsTheEntry()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, printed);
    // For the "none" row no file is written, so get reads a missing entry.
    if (!bytes.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(entry()).path()));
        QFile f(entry());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const Ran got = ctl({"config", "get", key});
    QCOMPARE(got.exitCode, 0);
    QCOMPARE(got.out, printed);
}

void StartAtLoginTest::badValuesAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("not a boolean") << QStringList{"config", "set", key, "sometimes"};
    QTest::newRow("no value") << QStringList{"config", "set", key};
    // Extra arguments are refused as well as missing or unreadable values.
    QTest::newRow("two values") << QStringList{"config", "set", key, "1", "1"};
}

void StartAtLoginTest::badValuesAreRefused()
{
    QFETCH(QStringList, arguments);
    const Ran refused = ctl(arguments);
    // Status 2 for each bad value, and no entry is left behind.
    QCOMPARE(refused.exitCode, 2);
    QVERIFY(!QFile::exists(entry()));
}

void StartAtLoginTest::worksWhileTheWindowRuns()
{
    // The window never writes the entry back when it saves, so the command needs no lock.
    QLockFile lock(m_root->path() + QStringLiteral("/quorvex.lock"));
    // This process takes the data root's lock at once and keeps it for the rest of the test, as a
    // running window would.
    QVERIFY(lock.tryLock(0));
    const Ran on = ctl({"config", "set", key, "1"});
    QVERIFY2(on.exitCode == 0, on.err.constData());
    QVERIFY(QFile::exists(entry()));
}

QTEST_GUILESS_MAIN(StartAtLoginTest)
#include "tst_startatlogin.moc"
