// Quorvex as a citizen of the person's desktop, driven as a person does (Xvfb, trayer,
// xdotool): the window in the language of the locale, and starting at login, turned on and off
// on the "Technique" page and with quorvexctl, through the person's own autostart entry, which
// starts the program hidden in the notification area.
#include "JourneyAccount.h"
#include "JourneyDesktop.h"
#include "JourneyProgram.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

namespace {

// Saves the screen when QUORVEX_JOURNEY_SHOTS names a folder (to look at what a person sees).
void screenshot(const Desktop& desktop, const QString& name)
{
    const QString folder = qEnvironmentVariable("QUORVEX_JOURNEY_SHOTS");
    if (folder.isEmpty())
        return;
    run(QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), folder + u'/' + name}, desktop.env());
}

// A data root of the account's own, with the first start's welcome behind it.
bool pastFirstStart(const Desktop& desktop, const Account& account)
{
    return account.setup(desktop) &&
           account.ctl(desktop, {QStringLiteral("config"), QStringLiteral("set"),
                                 QStringLiteral("First Time/First Time"), QStringLiteral("0")}) ==
               0;
}

QString loginEntry(const Account& account)
{
    return account.config() + QStringLiteral("/autostart/quorvex.desktop");
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class DesktopJourneysTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void germanWindowTurnsStartAtLoginOnAndOff();
    void loginEntryFromQuorvexctlStartsHiddenInTheTray();
};

void DesktopJourneysTest::initTestCase()
{
    for (const char* tool : {"Xvfb", "trayer", "xdotool", "desktop-file-validate"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing (scripts/deps --test installs it)")
                                 .arg(QLatin1String(tool))));
    }
    QVERIFY(QFileInfo::exists(binary(QStringLiteral("quorvex"))));
}

void DesktopJourneysTest::germanWindowTurnsStartAtLoginOnAndOff()
{
    Desktop desktop;
    QVERIFY(desktop.isValid());
    Account account;
    QVERIFY(pastFirstStart(desktop, account));
    const QString entry = loginEntry(account);

    // German from LANG alone, whether or not the machine has that locale generated.
    QProcessEnvironment env = account.env(desktop);
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("QUORVEX_START_PAGE"), QStringLiteral("TechniqueTab"));
    Program quorvex;
    quorvex.start(env);
    const QString window = desktop.waitForWindow(QStringLiteral("Quorvex"));
    QVERIFY2(!window.isEmpty(), "no window");
    QTest::qWait(500);
    screenshot(desktop, QStringLiteral("journey-german-technique.png"));

    // "Quorvex beim Anmel&den starten": the underlined letter exists only in the German window
    // (in English, Alt+D picks "&Delete Message" instead and no entry is written).
    desktop.keys(window, QStringLiteral("alt+d"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(entry), 20000);
    const QByteArray written = readFile(entry);
    QVERIFY2(written.contains("\nExec=\"" + binary(QStringLiteral("quorvex")).toUtf8() + "\"\n"),
             written.constData());
    int status = -1;
    const QByteArray validated =
        run(QStringLiteral("desktop-file-validate"), {entry}, desktop.env(), &status);
    QVERIFY2(status == 0 && validated.isEmpty(), validated.constData());
    QCOMPARE(run(binary(QStringLiteral("quorvexctl")),
                 {QStringLiteral("config"), QStringLiteral("get"),
                  QStringLiteral("Session/Start At Login")},
                 account.env(desktop)),
             QByteArray("1\n"));

    desktop.keys(window, QStringLiteral("alt+d"));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(entry), 20000);

    // "Quorvex &beenden" from the notification area's German menu, then Qt's German "&Ja".
    desktop.trayMenu(QStringLiteral("b"));
    desktop.answerQuorvex(QStringLiteral("alt+j"));
    QVERIFY(quorvex.endedCleanly());
    QCOMPARE(quorvex.process.exitCode(), 0);
    // The keys reached the box, not the radio buttons: the technique is still the default.
    QCOMPARE(account.setting(QStringLiteral("Technique/Technique")), QStringLiteral("1"));
}

void DesktopJourneysTest::loginEntryFromQuorvexctlStartsHiddenInTheTray()
{
    Desktop desktop;
    QVERIFY(desktop.isValid());
    Account account;
    QVERIFY(pastFirstStart(desktop, account));
    const QString entry = loginEntry(account);
    QCOMPARE(account.ctl(desktop, {QStringLiteral("config"), QStringLiteral("set"),
                                   QStringLiteral("Session/Start At Login"), QStringLiteral("1")}),
             0);
    QVERIFY(QFile::exists(entry));

    // The session starts what the entry's Exec line names (one quoted path, no arguments).
    QByteArray exec;
    for (const QByteArray& line : readFile(entry).split('\n')) {
        if (line.startsWith("Exec="))
            exec = line.mid(5);
    }
    QVERIFY2(exec.startsWith('"') && exec.endsWith('"'), exec.constData());
    const QString program = QString::fromUtf8(exec.mid(1, exec.size() - 2));
    QCOMPARE(program, binary(QStringLiteral("quorvex")));
    Program quorvex;
    quorvex.start(account.env(desktop), program);
    // Hidden in the notification area: the start has saved (it holds the data root) and no
    // window shows until the tray's "&Quorvex Console" brings it.
    QTRY_VERIFY_WITH_TIMEOUT(!account.setting(QStringLiteral("MagicNumber/MagicNumber")).isEmpty(),
                             30000);
    QTest::qWait(500);
    QVERIFY(desktop.windows(QStringLiteral("Quorvex")).isEmpty());
    screenshot(desktop, QStringLiteral("journey-started-hidden.png"));
    desktop.trayMenu(QStringLiteral("q"));
    QVERIFY(!desktop.waitForWindow(QStringLiteral("Quorvex")).isEmpty());

    // Turned off from the command line while the program runs: the entry goes.
    QCOMPARE(
        account.ctl(desktop, {QStringLiteral("config"), QStringLiteral("set"),
                              QStringLiteral("Session/Start At Login"), QStringLiteral("off")}),
        0);
    QVERIFY(!QFile::exists(entry));
    desktop.trayMenu(QStringLiteral("x"));
    desktop.answerQuorvex(QStringLiteral("alt+y"));
    QVERIFY(quorvex.endedCleanly());
    QCOMPARE(quorvex.process.exitCode(), 0);
}

QTEST_MAIN(DesktopJourneysTest)
#include "tst_journeys_desktop.moc"
