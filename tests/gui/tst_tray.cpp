/*
 * Drives the tray icon and console window of a fully started program: what a double click does for
 * each tray image, how an unrunnable or quietly failing mail reader is reported, the Read Mail,
 * Restore and Help actions, the reader chooser, the About page links and the installed desktop
 * entry. Console builds a DesktopSession from a settings file naming the data root and marking the
 * first start done, then runs its start to completion; tests reach workspace and window through
 * it. While a UrlCatcher lives, opened links are recorded instead of shown. What the program tells
 * the person is read back from ScriptedPerson's told list.
 */
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "core/config/ServerSettings.h"
#include "core/session/MailScheduler.h"
#include "core/session/Workspace.h"
#include "gui/AboutPage.h"
#include "gui/DesktopSession.h"
#include "gui/MainWindow.h"
#include "gui/NotificationTray.h"

#include "Version.h"

#include <QAction>
#include <QCoroTask>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <optional>

namespace {

// Stands in for the desktop's default handlers: every link the program opens lands here.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // QDesktopServices calls the slot by its name "open" with the URL, so that slot must keep this
    // name and signature.
    UrlCatcher()
    {
        for (const char* scheme : {"file", "https", "http", "mailto"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Unregistered on destruction so no later open reaches an object that is gone.
    ~UrlCatcher() override
    {
        for (const char* scheme : {"file", "https", "http", "mailto"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    // Every URL handed over, in the order opened.
    QList<QUrl> opened;

public Q_SLOTS:
    // Records the URL and nothing else, so no link is really shown.
    void open(const QUrl& url) { opened.append(url); }
};

// The program after a later start: loaded, hidden (here: minimised) with its icon showing.
struct Console
{
    TempDataRoot root;
    ScriptedPerson person;
    // The program as quorvex assembles it; workspace and window are its own.
    std::unique_ptr<DesktopSession> session;
    Workspace* workspace = nullptr;
    MainWindow* window = nullptr;

    // The settings name the data root and turn the first-time flag off, so start takes the path of
    // a later start.
    Console()
    {
        QFile f(root.settingsFile());
        if (f.open(QIODevice::WriteOnly))
            f.write("[Directories]\nDataRoot=" + root.path().toUtf8() +
                    "\n[First%20Time]\nFirst%20Time=0\n");
        f.close();
        // The session owns workspace and window; the two raw pointers borrow them and stay valid
        // only while session lives.
        session = std::make_unique<DesktopSession>(
            std::make_unique<SettingsStore>(root.settingsFile()), &person);
        workspace = &session->workspace();
        window = &session->window();
        // waitFor runs the start coroutine to its end; each test checks started before going on.
        started = QCoro::waitFor(session->start());
    }
    bool started = false;

    NotificationTray& tray() { return window->TrayIcon1(); }
    // Brings the scheduler to the state in which the tray shows `image`.
    void showImage(int image)
    {
        MailScheduler& scheduler = workspace->scheduler();
        // A run in progress needs nothing waiting, so the suspend toggling below is skipped.
        if (image == MailScheduler::RunInProgress) {
            scheduler.beginRun();
            return;
        }
        // BothWaiting passes both tests, adding a request and 4 messages.
        if (image == MailScheduler::RequestsWaiting || image == MailScheduler::BothWaiting)
            workspace->requests().AddPendingRequest("ann@example.org", "Hi", "today");
        if (image == MailScheduler::MessagesWaiting || image == MailScheduler::BothWaiting)
            scheduler.PopClientRefreshMessageCount(4);
        scheduler.SuspendQuorvex1Click(); // suspended: image 3
        if (image != MailScheduler::SuspendedImage)
            scheduler.SuspendQuorvex1Click(); // lifted: the resting image
    }
    // A minimised window counts as hidden, matching how Console leaves it after start.
    bool consoleShown() const { return window->isVisible() && !window->isMinimized(); }
    // Looks a widget up by object name anywhere below the window; null when absent.
    template <typename T> T* find(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }
};

} // namespace

class TrayTest : public QObject
{
    Q_OBJECT

private slots:
    void doubleClick_data();
    void doubleClick();
    void doubleClickOnUnrunnableReader_data();
    void doubleClickOnUnrunnableReader();
    void doubleClickReaderEndingQuietly();
    void readMail_data();
    void readMail();
    void consoleCommand();
    void helpPage_data();
    void helpPage();
    void browse_data();
    void browse();
    void aboutPage();
    void desktopEntry();
};

void TrayTest::doubleClick_data()
{
    QTest::addColumn<int>("image");
    QTest::addColumn<bool>("runsReader");
    // Only rows 2 and 4, where messages wait and nothing blocks them, run the reader.
    QTest::newRow("0 nothing waiting") << 0 << false;
    QTest::newRow("1 requests") << 1 << false;
    QTest::newRow("2 messages") << 2 << true;
    QTest::newRow("3 suspended, even with messages") << 3 << false;
    QTest::newRow("4 messages and requests") << 4 << true;
    QTest::newRow("5 run in progress") << 5 << false;
}

void TrayTest::doubleClick()
{
    QFETCH(int, image);
    QFETCH(bool, runsReader);
    Console c;
    QVERIFY(c.started);
    QVERIFY(!c.consoleShown());
    QTemporaryDir dir;
    const QString marker = dir.filePath("reader ran");
    // Through the shell: the redirection and the quoting only work there.
    c.workspace->servers().setMailProgram(QStringLiteral("echo \"$0\" > '%1'").arg(marker));
    // Messages are added before showImage suspends, so row 3 proves suspension blocks the reader
    // even with mail waiting.
    if (image == 3)
        c.workspace->scheduler().PopClientRefreshMessageCount(4);
    c.showImage(image);
    // Confirms the tray really shows the wanted image before the click.
    QCOMPARE(c.tray().imageIndex(), image);

    // Waits for the whole double-click coroutine, reader included, before the file is checked.
    QCoro::waitFor(c.window->TrayIcon1LeftBtnDblClick());
    QCOMPARE(QFile::exists(marker), runsReader);
    if (runsReader) {
        QFile f(marker);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The value $0 wrote: the shell that ran the command.
        QCOMPARE(f.readAll(), QByteArray("/bin/sh\n"));
    }
    // The reader does not bring the console back; every other image does.
    QCOMPARE(c.consoleShown(), !runsReader);
    // Neither the reader nor the console case tells the person anything.
    QVERIFY(c.person.told.isEmpty());
}

void TrayTest::doubleClickOnUnrunnableReader_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("because");
    // Still the placeholder of a first start: the person learns where to set the reader.
    QTest::newRow("first start placeholder")
        << ServerSettings::placeholder() << "No mail reader is set yet";
    QTest::newRow("unknown program") << "quorvex-no-such-reader -f inbox"
                                     << "not found";
    QTest::newRow("not executable") << "/dev/null"
                                    << "Permission denied";
}

void TrayTest::doubleClickOnUnrunnableReader()
{
    QFETCH(QString, command);
    QFETCH(QString, because);
    Console c;
    QVERIFY(c.started);
    c.workspace->servers().setMailProgram(command);
    c.showImage(MailScheduler::MessagesWaiting);
    QCoro::waitFor(c.window->TrayIcon1LeftBtnDblClick());
    QCOMPARE(c.person.told.size(), 1);
    const QString text = c.person.told.first().text;
    // The placeholder is not quoted in the message; every real command is, between double quotes.
    if (command != ServerSettings::placeholder())
        QVERIFY2(text.contains(u'"' + command + u'"'), qPrintable(text));
    QVERIFY2(text.contains(because), qPrintable(text));
    // Each failure points the person to the page where the reader is set.
    QVERIFY2(text.contains("\"Servers\" page"), qPrintable(text));
    // A failed reader still leaves the console hidden.
    QVERIFY(!c.consoleShown());
}

// A reader's own exit code, without a complaint from the shell, is not the program's business.
void TrayTest::doubleClickReaderEndingQuietly()
{
    Console c;
    QVERIFY(c.started);
    // The shell runs this without error output and only returns 3.
    c.workspace->servers().setMailProgram(QStringLiteral("exit 3"));
    c.showImage(MailScheduler::BothWaiting);
    QCoro::waitFor(c.window->TrayIcon1LeftBtnDblClick());
    QVERIFY(c.person.told.isEmpty());
    QVERIFY(!c.consoleShown());
}

void TrayTest::readMail_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("starts");
    // Only a real command starts; the other two end in a message.
    QTest::newRow("reader with arguments") << "touch %1/started" << true;
    QTest::newRow("placeholder") << "<Please Enter>" << false;
    QTest::newRow("missing program") << "/opt/nowhere/mailreader --inbox" << false;
}

void TrayTest::readMail()
{
    QFETCH(QString, command);
    QFETCH(bool, starts);
    Console c;
    QVERIFY(c.started);
    QTemporaryDir dir;
    // Puts the temporary directory into the command so its start leaves a file there.
    if (command.contains("%1"))
        command = command.arg(dir.path());
    c.workspace->servers().setMailProgram(command);
    // The action stays enabled whatever the command is.
    QVERIFY(c.tray().ReadMail1()->isEnabled());
    c.tray().ReadMail1()->trigger();
    if (starts) {
        // Started without waiting: the reader works on its own while the program goes on.
        QTRY_VERIFY(QFile::exists(dir.filePath("started")));
        QVERIFY(c.person.told.isEmpty());
    } else {
        // QTRY polls the event loop, since the message may arrive after trigger returns.
        QTRY_COMPARE(c.person.told.size(), 1);
        const QString text = c.person.told.first().text;
        // The placeholder row passes only if its literal in readMail_data equals
        // ServerSettings::placeholder().
        if (command == ServerSettings::placeholder())
            QVERIFY2(text.contains("No mail reader is set yet"), qPrintable(text));
        else
            QVERIFY2(text.contains(u'"' + command + u'"'), qPrintable(text));
        QVERIFY2(text.contains("\"Servers\" page"), qPrintable(text));
        QCOMPARE(c.person.told.first().caption, QStringLiteral("Quorvex"));
    }
    // A failing command is kept as it was set, not cleared.
    QCOMPARE(c.workspace->servers().mailProgram(), command);
    QVERIFY(!c.consoleShown());
}

void TrayTest::consoleCommand()
{
    Console c;
    QVERIFY(c.started);
    // The page is chosen while the console is hidden; Restore must come back to it.
    c.window->MainTabs()->setCurrentIndex(6);
    c.tray().Restore1()->trigger();
    QVERIFY(c.consoleShown());
    // Back on the page last shown; again while shown changes nothing.
    QCOMPARE(c.window->MainTabs()->currentIndex(), 6);
    c.tray().Restore1()->trigger();
    QVERIFY(c.consoleShown());
    QCOMPARE(c.window->MainTabs()->currentIndex(), 6);
    QVERIFY(c.person.told.isEmpty());
}

void TrayTest::helpPage_data()
{
    QTest::addColumn<bool>("browser");
    QTest::addColumn<bool>("pagePresent");
    QTest::addColumn<QString>("told"); // empty: nothing told
    QTest::newRow("opened") << true << true << "";
    QTest::newRow("no program shows web pages") << false << true << "No program to show web pages";
    QTest::newRow("page missing") << true << false << "quorvexctl setup";
}

void TrayTest::helpPage()
{
    QFETCH(bool, browser);
    QFETCH(bool, pagePresent);
    QFETCH(QString, told);
    // Without a catcher the link would go to the machine's real opener, so this row runs only
    // where none exists.
    if (!browser && !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        QSKIP("this machine has a program that opens web pages");
    // Only the rows with a browser install a catcher; the others let the open fail.
    std::optional<UrlCatcher> urls;
    if (browser)
        urls.emplace();
    Console c;
    QVERIFY(c.started);
    const QString page = c.root.path() + "/help/index.html";
    if (pagePresent) {
        QVERIFY(QDir().mkpath(c.root.path() + "/help"));
        QFile f(page);
        // An empty file is enough: only its presence matters.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    c.tray().QuorvexHelp1()->trigger();
    if (told.isEmpty()) {
        // Only the "opened" row has an empty told, and that row always has a catcher, so urls
        // holds a value here.
        QCOMPARE(urls->opened, QList<QUrl>{QUrl::fromLocalFile(page)});
        QVERIFY(c.person.told.isEmpty());
        return;
    }
    // Where nothing can show it, the person learns where the page is.
    QTRY_COMPARE(c.person.told.size(), 1);
    QVERIFY2(c.person.told.first().text.contains(told), qPrintable(c.person.told.first().text));
    QVERIFY2(c.person.told.first().text.contains(page), qPrintable(c.person.told.first().text));
    QCOMPARE(c.person.told.first().icon, Person::Icon::Error);
    // A catcher with a missing page must not have been handed any link.
    if (urls)
        QVERIFY(urls->opened.isEmpty());
}

void TrayTest::browse_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("chosen path becomes the command") << true;
    QTest::newRow("cancel leaves it") << false;
}

void TrayTest::browse()
{
    QFETCH(bool, confirm);
    Console c;
    QVERIFY(c.started);
    QTemporaryDir dir;
    // A name with a blank, to check the chosen path becomes the command unquoted.
    const QString reader = dir.filePath("Mail Reader");
    {
        QFile f(reader);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A known command first, so a cancel can be seen to leave it.
    c.workspace->servers().setMailProgram(QStringLiteral("mutt"));
    c.find<QPushButton>("Browse")->click();
    // The dialog is open without a nested loop: the test goes on while it shows.
    QFileDialog* dialog = c.find<QFileDialog>("OpenDialog1");
    QVERIFY(dialog);
    // QTRY waits for the dialog to appear, since it opens without blocking.
    QTRY_VERIFY(dialog->isVisible());
    if (confirm) {
        dialog->selectFile(reader);
        static_cast<QDialog*>(dialog)->accept();
    } else {
        dialog->reject();
    }
    // Accepting stores the chosen path as is; rejecting keeps "mutt".
    const QString expected = confirm ? reader : QStringLiteral("mutt");
    QTRY_COMPARE(c.workspace->servers().mailProgram(), expected);
    // The line edit on the page shows the same command.
    QCOMPARE(c.find<QLineEdit>("Mailprog")->text(), expected);
    // Read Mail stays enabled after either choice.
    QVERIFY(c.tray().ReadMail1()->isEnabled());
}

void TrayTest::aboutPage()
{
    UrlCatcher urls;
    Console c;
    QVERIFY(c.started);
    auto* about = c.window->findChild<AboutPage*>();
    QVERIFY(about);
    // The web address and the support address each appear on their label.
    QVERIFY(about->findChild<QLabel*>("Label66")->text().contains(QUORVEX_WEB_ADDRESS));
    QCOMPARE(about->findChild<QLabel*>("Label24")->text(), QStringLiteral("Report bugs to:"));
    QVERIFY(about->findChild<QLabel*>("Label25")->text().contains(QUORVEX_SUPPORT_ADDRESS));
    // The version from the build shows on the page.
    bool versionShown = false;
    for (QLabel* label : about->findChildren<QLabel*>())
        versionShown = versionShown || label->text().contains(QStringLiteral(QUORVEX_VERSION));
    QVERIFY(versionShown);

    // The two clicks must open the web address, then a mailto link, in that order.
    about->Label66Click();
    about->Label25Click();
    QCOMPARE(urls.opened, (QList<QUrl>{QUrl(QStringLiteral(QUORVEX_WEB_ADDRESS)),
                                       QUrl(QStringLiteral("mailto:" QUORVEX_SUPPORT_ADDRESS))}));
}

// What the desktop reads to list and start the program: the menu entry points at the program
// (quoted, so a path with blanks and quotes survives) and the icon lies where themes look.
void TrayTest::desktopEntry()
{
    const QString source = qEnvironmentVariable("QUORVEX_SOURCE_DIR");
    // Without the source tree the install script cannot be found.
    if (source.isEmpty())
        QSKIP("QUORVEX_SOURCE_DIR is set by CTest");
    QTemporaryDir dir;
    // A directory with a blank and double quotes, so the Exec line's quoting is put to the test.
    QVERIFY(QDir(dir.path()).mkpath("My \"Apps\""));
    const QString program = dir.filePath("My \"Apps\"/quorvex");
    // Any executable file will do as the installed program.
    QVERIFY(QFile::copy("/bin/true", program));
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the install into the temporary directory, so nothing is written to the real data
    // home.
    env.insert("XDG_DATA_HOME", dir.filePath("share"));
    install.setProcessEnvironment(env);
    install.start(source + "/scripts/install-desktop", {program});
    QVERIFY(install.waitForFinished());
    QCOMPARE(install.exitCode(), 0);

    QFile entry(dir.filePath("share/applications/quorvex.desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // Split on newlines so each key line must match exactly.
    const QList<QByteArray> lines = entry.readAll().split('\n');
    QVERIFY(lines.contains("[Desktop Entry]"));
    QVERIFY(lines.contains("Type=Application"));
    QVERIFY(lines.contains("Name=Quorvex"));
    QVERIFY(lines.contains("Icon=quorvex"));
    // Quoted, the quote escaped, then every backslash doubled by the format's string rule.
    const QByteArray quotedPath = program.toUtf8().replace("\"", "\\\\\"");
    QVERIFY2(lines.contains("Exec=\"" + quotedPath + "\""), entry.fileName().toUtf8());
    // The scalable icon under the hicolor theme, named to match the entry's Icon key.
    QVERIFY(QFile::exists(dir.filePath("share/icons/hicolor/scalable/apps/quorvex.svg")));
}

QTEST_MAIN(TrayTest)
#include "tst_tray.moc"
