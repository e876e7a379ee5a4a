// The person's login entry: written where the XDG autostart rules look, valid for the desktop's
// own validator, pointing at the program however its path is spelt, switched off the ways
// desktops do it, and never written through a link.
#include "core/session/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class AutostartEntryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void execArgument_data();
    void execArgument();
    void writesAValidEntryAndRemovesIt();
    void switchedOffEntries_data();
    void switchedOffEntries();
    void turningOnReplacesASwitchedOffEntry();
    void refusesToWriteThroughALink();

private:
    // Returns the entry's bytes, or an empty array when the file cannot be opened, so a missing
    // entry reads as empty instead of failing the test.
    QByteArray readEntry() const;
    // Writes raw bytes as the entry, so a test can put in place one that setOn would never write.
    void writeEntry(const QByteArray& bytes) const;

    // Held by pointer so that init can replace it for each test; replacing it deletes the previous
    // folder.
    std::unique_ptr<QTemporaryDir> m_config;
};

void AutostartEntryTest::init()
{
    // QStandardPaths reads XDG_CONFIG_HOME at each call: every test has a folder of its own.
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
}

QByteArray AutostartEntryTest::readEntry() const
{
    QFile f(AutostartEntry::path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void AutostartEntryTest::writeEntry(const QByteArray& bytes) const
{
    // setOn has not run yet, so the autostart folder under the test's config folder must be made
    // here.
    QDir().mkpath(m_config->path() + QStringLiteral("/autostart"));
    QFile f(AutostartEntry::path());
    // A failing QVERIFY here returns only from this helper, but the running test is still marked
    // failed.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each row pairs a program path with the exact bytes expected for the Exec value.
void AutostartEntryTest::execArgument_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("exec");
    // Even a path that needs no quoting is quoted.
    QTest::newRow("plain") << "/usr/bin/quorvex" << QByteArray("\"/usr/bin/quorvex\"");
    // The blank stays inside the quotes, so the path is one argument and not two.
    QTest::newRow("blank") << "/home/a b/quorvex" << QByteArray("\"/home/a b/quorvex\"");
    // Inside quotes '"', '`', '$' and '\' take a backslash; the format's string rule then
    // doubles every backslash.
    QTest::newRow("quote") << "/x/\"q\"/quorvex" << QByteArray("\"/x/\\\\\"q\\\\\"/quorvex\"");
    // '$' becomes '\$' by the quoting rule, then '\\$' by the string rule: two backslashes, four
    // in the C++ literal.
    QTest::newRow("dollar") << "/x/$HOME/quorvex" << QByteArray("\"/x/\\\\$HOME/quorvex\"");
    // One backslash becomes two by the quoting rule and four by the string rule, which is eight in
    // the C++ literal.
    QTest::newRow("backslash") << "/x/a\\b/quorvex" << QByteArray("\"/x/a\\\\\\\\b/quorvex\"");
    // A field code would be expanded by the desktop.
    QTest::newRow("percent") << "/x/100%/quorvex" << QByteArray("\"/x/100%%/quorvex\"");
}

void AutostartEntryTest::execArgument()
{
    QFETCH(QString, program);
    QFETCH(QByteArray, exec);
    QCOMPARE(AutostartEntry::execArgument(program), exec);
}

void AutostartEntryTest::writesAValidEntryAndRemovesIt()
{
    QCOMPARE(AutostartEntry::path(),
             m_config->path() + QStringLiteral("/autostart/quorvex.desktop"));
    // The config folder is new, so no entry exists yet.
    QVERIFY(!AutostartEntry::isOn());
    // The folder does not exist yet: it is made.
    const QString program = m_config->path() + QStringLiteral("/My Apps/quorvex");
    const auto on = AutostartEntry::setOn(true, program);
    QVERIFY2(on.ok(), qPrintable(on.errorText()));
    QVERIFY(AutostartEntry::isOn());

    const QList<QByteArray> lines = readEntry().split('\n');
    QVERIFY(lines.contains("[Desktop Entry]"));
    QVERIFY(lines.contains("Type=Application"));
    QVERIFY(lines.contains("Name=Quorvex"));
    // A path with a blank needs no escape, only the surrounding quotes.
    QVERIFY(lines.contains("Exec=\"" + program.toUtf8() + "\""));
    // TryExec takes the bare path, without the quotes or escapes Exec gets.
    QVERIFY(lines.contains("TryExec=" + program.toUtf8()));
    // Private, as every file Quorvex writes.
    QCOMPARE(QFile::permissions(AutostartEntry::path()),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // What the desktop's own tool says of it.
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        QProcess validate;
        // Merged channels put warnings as well as errors into said.
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), {AutostartEntry::path()});
        QVERIFY(validate.waitForFinished(60000));
        const QByteArray said = validate.readAll();
        // Any output at all fails the test, so warnings count as failures just like a nonzero
        // exit.
        QVERIFY2(validate.exitCode() == 0 && said.isEmpty(), said.constData());
    } else {
        // A machine without the validator fails instead of skipping, so the check cannot pass
        // silently.
        QFAIL("desktop-file-validate is missing (scripts/deps --test installs it)");
    }

    QVERIFY(AutostartEntry::setOn(false, program).ok());
    // Switching off deletes the file instead of marking it hidden.
    QVERIFY(!QFile::exists(AutostartEntry::path()));
    QVERIFY(!AutostartEntry::isOn());
    // Turning off what is off is no error.
    QVERIFY(AutostartEntry::setOn(false, program).ok());
}

void AutostartEntryTest::switchedOffEntries_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("on");
    // Each row adds one line to an otherwise plain entry; on tells whether isOn should still
    // report the entry as on.
    QTest::newRow("hidden") << QByteArray("Hidden=true") << false;
    // Blanks around '=' do not keep the key from being recognised.
    QTest::newRow("hidden, blanks") << QByteArray("Hidden = true") << false;
    QTest::newRow("gnome off") << QByteArray("X-GNOME-Autostart-enabled=false") << false;
    QTest::newRow("gnome on") << QByteArray("X-GNOME-Autostart-enabled=true") << true;
    QTest::newRow("not hidden") << QByteArray("Hidden=false") << true;
    // The key must match as a whole, not just as a prefix.
    QTest::newRow("a key that only begins alike") << QByteArray("HiddenX=true") << true;
}

void AutostartEntryTest::switchedOffEntries()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, on);
    writeEntry("[Desktop Entry]\nType=Application\nName=Quorvex\nExec=quorvex\n" + line + '\n');
    QCOMPARE(AutostartEntry::isOn(), on);
}

void AutostartEntryTest::turningOnReplacesASwitchedOffEntry()
{
    // Written by hand, as a desktop's own settings would switch the entry off.
    writeEntry("[Desktop Entry]\nType=Application\nName=Quorvex\nExec=quorvex\nHidden=true\n");
    QVERIFY(!AutostartEntry::isOn());
    QVERIFY(AutostartEntry::setOn(true, QStringLiteral("/usr/bin/quorvex")).ok());
    QVERIFY(AutostartEntry::isOn());
    // setOn rewrites the whole entry, so the old Hidden line does not survive.
    QVERIFY(!readEntry().contains("Hidden"));
}

void AutostartEntryTest::refusesToWriteThroughALink()
{
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("target.desktop"));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me\n");
    }
    QVERIFY(QDir().mkpath(m_config->path() + QStringLiteral("/autostart")));
    // The entry path is a symbolic link to a file outside the config folder.
    QVERIFY(QFile::link(target, AutostartEntry::path()));

    const auto on = AutostartEntry::setOn(true, QStringLiteral("/usr/bin/quorvex"));
    QVERIFY(!on.ok());
    // The error names the entry path, not the link target.
    QVERIFY2(on.errorText().contains(AutostartEntry::path()), qPrintable(on.errorText()));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The target's bytes are unchanged.
    QCOMPARE(f.readAll(), QByteArray("keep me\n"));

    // Turning it off removes the link, never what it points at.
    QVERIFY(AutostartEntry::setOn(false, QStringLiteral("/usr/bin/quorvex")).ok());
    // The link itself is gone after switching off.
    QVERIFY(!QFileInfo(AutostartEntry::path()).isSymLink());
    QVERIFY(QFile::exists(target));
}

QTEST_GUILESS_MAIN(AutostartEntryTest)
#include "tst_autostartentry.moc"
