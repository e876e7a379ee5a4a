// What `cmake --install` puts on a system, installed from this build into a temporary folder:
// every file in its place, the menu entry and the AppStream metainfo accepted by the desktop's
// validators, the manual pages rendered without a warning and naming every command, the icon
// at every size, and the installed quorvexctl running. No autostart entry is installed for
// everyone.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Result of one process run: exitCode stays -1 unless the process exited normally.
struct Ran
{
    int exitCode = -1;
    QByteArray out; // standard output and error together
};

// Runs program with arguments and the given environment, waiting up to 300000 ms (five minutes); a
// process still running then is killed, and the abnormal exit maps its code to -1. Both output
// streams are merged into one buffer.
Ran run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(300000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

} // namespace

class InstallTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filesInTheirPlaces_data();
    void filesInTheirPlaces();
    void iconSizes_data();
    void iconSizes();
    void menuEntryValidates();
    void metainfoValidates();
    void manualPagesRender_data();
    void manualPagesRender();
    void manualPageNamesEveryCommand();
    void installedProgramRuns();

private:
    // Maps a path under the /usr prefix to where it lands in the staging folder; bin/x becomes the
    // temporary folder, then /usr/bin/x.
    QString installed(const QString& path) const
    {
        return m_dest.path() + QStringLiteral("/usr/") + path;
    }

    // Made when the test object is built and removed with it, so every slot reads the one install
    // done in initTestCase.
    QTemporaryDir m_dest;
};

void InstallTest::initTestCase()
{
    // Fails the whole test case up front, naming the tool, when one is not on the PATH.
    for (const char* tool : {"cmake", "desktop-file-validate", "appstreamcli", "groff"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing (scripts/deps --test installs it)")
                                 .arg(QLatin1String(tool))));
    }
    // DESTDIR makes cmake --install stage under the temporary folder while the prefix stays /usr,
    // which is why installed() adds both.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), m_dest.path());
    const Ran install =
        run(QStringLiteral("cmake"),
            {QStringLiteral("--install"), qEnvironmentVariable("QUORVEX_BINARY_DIR"),
             QStringLiteral("--prefix"), QStringLiteral("/usr")},
            env);
    // The install log is shown when the install fails.
    QVERIFY2(install.exitCode == 0, install.out.constData());
}

void InstallTest::filesInTheirPlaces_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("desktop program") << "bin/quorvex";
    QTest::newRow("command-line program") << "bin/quorvexctl";
    QTest::newRow("menu entry") << "share/applications/quorvex.desktop";
    QTest::newRow("metainfo") << "share/metainfo/org.brennick.Quorvex.metainfo.xml";
    QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/quorvex.svg";
    QTest::newRow("quorvex manual") << "share/man/man1/quorvex.1.gz";
    QTest::newRow("quorvexctl manual") << "share/man/man1/quorvexctl.1.gz";
    QTest::newRow("help page") << "share/doc/quorvex/help/index.html";
    QTest::newRow("copyright") << "share/doc/quorvex/copyright";
    QTest::newRow("changelog") << "share/doc/quorvex/changelog.Debian.gz";
}

void InstallTest::filesInTheirPlaces()
{
    QFETCH(QString, path);
    QVERIFY2(QFileInfo(installed(path)).isFile(), qPrintable(path));
    // Programs under bin must also be executable.
    if (path.startsWith(QLatin1String("bin/")))
        QVERIFY(QFileInfo(installed(path)).isExecutable());
    // Nothing starts at login for people who did not ask for it.
    QVERIFY(!QDir(m_dest.path() + QStringLiteral("/etc/xdg/autostart")).exists());
    // Checked both at the staging root and under /usr, since either could receive files for etc.
    QVERIFY(!QDir(m_dest.path() + QStringLiteral("/usr/etc/xdg/autostart")).exists());
}

void InstallTest::iconSizes_data()
{
    QTest::addColumn<int>("size");
    // One row per bitmap size, named by the size.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void InstallTest::iconSizes()
{
    QFETCH(int, size);
    const QImage icon(
        installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/quorvex.png").arg(size)));
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.size(), QSize(size, size));
    // Drawn, not blank: the middle of the figure is opaque.
    QVERIFY(qAlpha(icon.pixel(size / 2, size / 2)) > 0);
}

void InstallTest::menuEntryValidates()
{
    const QString entry = installed(QStringLiteral("share/applications/quorvex.desktop"));
    const Ran validated = run(QStringLiteral("desktop-file-validate"), {entry});
    // The validator must exit 0 and print nothing, so warnings fail the test too.
    QVERIFY2(validated.exitCode == 0 && validated.out.trimmed().isEmpty(),
             validated.out.constData());
    QFile f(entry);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Lines are compared whole, so the Exec and Icon lines must carry nothing but the name.
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The installed program is found on the PATH, and its icon in the theme.
    QVERIFY(lines.contains("Exec=quorvex"));
    QVERIFY(lines.contains("Icon=quorvex"));
}

void InstallTest::metainfoValidates()
{
    const QString metainfo =
        installed(QStringLiteral("share/metainfo/org.brennick.Quorvex.metainfo.xml"));
    // --no-net: the screenshot addresses are not fetched.
    const Ran validated =
        run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                             QStringLiteral("--pedantic"), metainfo});
    // --pedantic reports even minor issues; the second check fails on any warning or error line,
    // even with exit code 0.
    QVERIFY2(validated.exitCode == 0, validated.out.constData());
    QVERIFY2(!validated.out.contains("W:") && !validated.out.contains("E:"),
             validated.out.constData());
    QFile f(metainfo);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    QVERIFY(xml.contains("<component type=\"desktop-application\">"));
    QVERIFY(xml.contains("<launchable type=\"desktop-id\">quorvex.desktop</launchable>"));
    QVERIFY(xml.contains("<content_rating type=\"oars-1.1\""));
    QVERIFY(xml.contains("<screenshot type=\"default\">"));
    // The release is this version.
    const Ran version =
        run(installed(QStringLiteral("bin/quorvexctl")), {QStringLiteral("--version")});
    // Takes the second space-separated word of the version output: a name followed by a number
    // gives the number, and no second word gives an empty array.
    const QByteArray number = version.out.trimmed().split(' ').value(1);
    QVERIFY(!number.isEmpty());
    // The metainfo must list a release with exactly that number.
    QVERIFY2(xml.contains("<release version=\"" + number + "\""), xml.constData());
}

void InstallTest::manualPagesRender_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("quorvex") << "quorvex";
    QTest::newRow("quorvexctl") << "quorvexctl";
}

void InstallTest::manualPagesRender()
{
    QFETCH(QString, page);
    // The page is passed to sh as $1, after the name sh as $0, so its path needs no quoting inside
    // the script.
    const QString file = installed(QStringLiteral("share/man/man1/%1.1.gz").arg(page));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // C.UTF-8 fixes the locale for both groff runs.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // -ww: every warning groff knows; -z: no output but the warnings.
    const Ran checked =
        run(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("zcat \"$1\" | groff -man -Tutf8 -ww -z"),
             QStringLiteral("sh"), file},
            env);
    // With -z the rendered text is dropped, so any output at all is a warning.
    QVERIFY2(checked.exitCode == 0 && checked.out.isEmpty(), checked.out.constData());
    // -P-cbou asks the terminal driver for text without escape sequences, overstriking or
    // underlining, so headings come out as plain lines.
    const Ran shown =
        run(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("zcat \"$1\" | groff -man -Tutf8 -P-cbou"),
             QStringLiteral("sh"), file},
            env);
    // Each heading must stand alone on its own line.
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                "ENVIRONMENT", "FILES", "SEE ALSO"})
        QVERIFY2(shown.out.contains("\n" + QByteArray(section) + "\n"), section);
}

void InstallTest::manualPageNamesEveryCommand()
{
    const Ran help = run(installed(QStringLiteral("bin/quorvexctl")), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    // The command names are the first words of the lines under "Commands:".
    const QByteArray commands = help.out.mid(help.out.indexOf("Commands:\n") + 10);
    QStringList names;
    for (const QByteArray& line : commands.split('\n')) {
        // Command lines are indented by two spaces, and the first word after trimming is the name.
        if (line.startsWith("  "))
            names << QString::fromUtf8(line.trimmed().split(' ').value(0));
    }
    // Requiring at least nine names, config among them, shows the parse found the command list.
    QVERIFY(names.size() >= 9);
    QVERIFY(names.contains(QStringLiteral("config")));
    const Ran page = run(QStringLiteral("/bin/sh"),
                         {QStringLiteral("-c"), QStringLiteral("zcat \"$1\""), QStringLiteral("sh"),
                          installed(QStringLiteral("share/man/man1/quorvexctl.1.gz"))});
    for (const QString& name : names) {
        // Each command needs a .TP item whose next line starts with .B or .BR and then the name as
        // a whole word.
        const QRegularExpression item(QStringLiteral("\\n\\.TP\\n\\.BR? %1\\b").arg(name));
        QVERIFY2(item.match(QString::fromUtf8(page.out)).hasMatch(),
                 qPrintable(QStringLiteral("quorvexctl.1 does not describe the command ") + name));
    }
    // The start-at-login key too.
    QVERIFY(page.out.contains("Session/Start At Login"));
}

void InstallTest::installedProgramRuns()
{
    const Ran version =
        run(installed(QStringLiteral("bin/quorvexctl")), {QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // The command-line program's version output starts with its own name.
    QVERIFY(version.out.startsWith("quorvexctl "));
    const Ran gui = run(installed(QStringLiteral("bin/quorvex")), {QStringLiteral("--version")});
    QCOMPARE(gui.exitCode, 0);
    // Qt may warn on the error stream first (no XDG_RUNTIME_DIR in a bare session).
    const QList<QByteArray> lines = gui.out.split('\n');
    // Passes if any line starts with the desktop program's version prefix, since warnings may come
    // first.
    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                         [](const QByteArray& line) { return line.startsWith("Quorvex "); }),
             gui.out.constData());
}

// Builds a main() with a QCoreApplication only: no window is opened here.
QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
