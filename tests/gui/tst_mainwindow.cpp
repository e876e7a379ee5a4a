/*
 * Exercises the main window as DesktopSession assembles it, each case on its own temporary data
 * root with a ScriptedPerson that records what it is told and asked and answers questions from a
 * queue. The Start helper writes a settings file, builds the session, waits for its start and
 * finds widgets by object name. ageFiles and rewrittenFiles bracket a step: files are stamped with
 * one fixed old time, and any file whose time later differs was written by that step. The cases
 * cover layout, the tray menu, failed and refused starts, what first and second starts save,
 * closing, exiting and minimising, and how the Servers page and the model stay in step.
 */
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "core/session/InstanceLock.h"
#include "core/session/Workspace.h"
#include "gui/DesktopSession.h"
#include "gui/MainWindow.h"
#include "gui/NotificationTray.h"
#include "gui/QuarantinePage.h"
#include "gui/ServersPage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <algorithm>

namespace {

// Fixed UTC stamp set by ageFiles; rewrittenFiles compares against it exactly, so any write after
// aging moves a file off this value.
const QDateTime longAgo(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

// One start of the program on a temporary data root with its own settings file.
struct Start
{
    TempDataRoot root;
    // The session is given the person's address, and members are destroyed in reverse order of
    // declaration, so session goes before person and root.
    ScriptedPerson person;
    // The program as quorvex assembles it; workspace and window are its own.
    std::unique_ptr<DesktopSession> session;
    // Both point into objects the session owns; they stay null until run() and are valid only
    // while session lives.
    Workspace* workspace = nullptr;
    MainWindow* window = nullptr;

    // Truncates and writes the bytes as given, so malformed INI text can be set up; a QVERIFY
    // failure here returns only from this helper, and the calling case keeps running with the
    // failure recorded.
    void writeSettings(const QByteArray& ini) const
    {
        QFile f(root.settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini);
    }
    // Minimal settings naming only the data root, enough for a start that passes the DataRoot
    // checks.
    QByteArray dataRootLine() const
    {
        return "[Directories]\nDataRoot=" + root.path().toUtf8() + "\n";
    }

    // Every file under the data root and the settings file, made old, so a rewrite shows.
    void ageFiles() const
    {
        // Only plain files directly in the data folder are aged; subfolders and their contents are
        // not listed.
        QDir dir(root.path() + "/data");
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadWrite));
            // setFileTime needs an open file, hence the ReadWrite open without any write.
            QVERIFY(f.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
        QFile s(root.settingsFile());
        // The "no settings" start has no settings file, so it is skipped here rather than failing.
        if (s.exists()) {
            QVERIFY(s.open(QIODevice::ReadWrite));
            QVERIFY(s.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
    }
    // Lists data files in directory order plus the entry "settings" for the settings file, for
    // each whose modification time is no longer longAgo; callers sort before comparing where order
    // matters.
    QStringList rewrittenFiles() const
    {
        QStringList rewritten;
        QDir dir(root.path() + "/data");
        for (const QString& name : dir.entryList(QDir::Files)) {
            if (QFileInfo(dir.filePath(name)).lastModified() != longAgo)
                rewritten << name;
        }
        const QFileInfo s(root.settingsFile());
        if (s.exists() && s.lastModified() != longAgo)
            rewritten << QStringLiteral("settings");
        return rewritten;
    }

    // The workspace and window pointers are taken before the start, so a failed start still leaves
    // them usable; returns the start coroutine's result once it has finished.
    bool run()
    {
        session = std::make_unique<DesktopSession>(
            std::make_unique<SettingsStore>(root.settingsFile()), &person);
        workspace = &session->workspace();
        window = &session->window();
        return QCoro::waitFor(session->start());
    }

    // Takes "Section/Key"; QSettings decodes %20 in INI keys, so "Servers/POP3 Server" finds a key
    // written raw as POP3%20Server. A missing key gives an empty string.
    QString setting(const QString& key) const
    {
        QSettings s(root.settingsFile(), QSettings::IniFormat);
        return s.value(key).toString();
    }
    // Recursive search by object name; null when no child of type T has that name.
    template <typename T> T* find(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }
};

} // namespace

// Each private slot is one case; a slot ending in _data supplies the rows of the slot of the same
// name.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void pagesInOrder();
    void windowLooksAsDocumented();
    void trayMenu();
    void failedStart_data();
    void failedStart();
    void secondInstanceIsRefused();
    void firstStart();
    void secondStartSavesWhatWasLoaded();
    void suspendOnStart();
    void closeAfterFailedStartSavesNothing();
    void closeDuringRunOffersToStopIt();
    void closeDuringDeliveryIsRefused();
    void exitQuestion_data();
    void exitQuestion();
    void minimisingSaves();
    void failedSaveOnCloseAsks_data();
    void failedSaveOnCloseAsks();
    void serversPageEditsTheModel();
    void minutesSpinner();
    void readMailFollowsMailProgram();
    void suspendMenuToggles();
    void hint();
    void runRequests_data();
    void runRequests();
    void launchWithMessageBoxes_data();
    void launchWithMessageBoxes();
};

// The tabs must appear in exactly this order with these captions, and the Servers page must be
// current after a start.
void MainWindowTest::pagesInOrder()
{
    Start s;
    s.writeSettings(s.dataRootLine());
    QVERIFY(s.run());
    QTabWidget* tabs = s.find<QTabWidget>("MainTabs");
    QVERIFY(tabs);
    const QStringList names{
        "ServersTab",    "AddressesTab",  "AutoResponsesTab",    "LogTab",       "RequestsTab",
        "QuarantineTab", "StatisticsTab", "PasswordOverrideTab", "TechniqueTab", "TabSheet3"};
    const QStringList captions{"Servers",   "Addresses",  "Auto-Responses", "Log",
                               "Requests",  "Quarantine", "Statistics",     "Password Override",
                               "Technique", "About"};
    // Comparing counts first keeps the index loop below inside both name lists.
    QCOMPARE(tabs->count(), names.size());
    for (int i = 0; i < tabs->count(); ++i) {
        QCOMPARE(tabs->widget(i)->objectName(), names[i]);
        QCOMPARE(tabs->tabText(i), captions[i]);
    }
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("ServersTab"));
}

void MainWindowTest::windowLooksAsDocumented()
{
    Start s;
    s.writeSettings(s.dataRootLine());
    QVERIFY(s.run());
    MainWindow* w = s.window;
    QCOMPARE(w->objectName(), QStringLiteral("MainForm"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Quorvex"));
    // Only a lower bound on size is checked.
    QVERIFY(w->width() >= 411);
    QVERIFY(w->height() >= 453);
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(w->minimumSize(), w->maximumSize()); // not resizable
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);

    // Every documented control exists under its name with its caption.
    const QList<QPair<const char*, QString>> buttons{{"CheckMessages", "Check for messages &now"},
                                                     {"Browse", "&Browse..."}};
    for (const auto& [name, caption] : buttons) {
        auto* b = s.find<QPushButton>(name);
        QVERIFY2(b, name);
        QCOMPARE(b->text(), caption);
    }
    const QList<QPair<const char*, QString>> checks{
        {"SavePassword", "S&ave Password"},
        {"ProcessMailEvery", "Ch&eck and process mail every"},
        {"CheckSuspend", "&Always Suspend Processing on Startup"}};
    for (const auto& [name, caption] : checks) {
        auto* c = s.find<QCheckBox>(name);
        QVERIFY2(c, name);
        QCOMPARE(c->text(), caption);
    }
    // These line edits are only checked to exist, with the right type.
    for (const char* name : {"Pop3Text", "SmtpText", "UsernameText", "PasswordText",
                             "ReturnAddress", "Mailprog", "MinutesText"})
        QVERIFY2(s.find<QLineEdit>(name), name);
    QCOMPARE(s.find<QLineEdit>("PasswordText")->echoMode(), QLineEdit::Password);
    QVERIFY(s.find<QLineEdit>("MinutesText")->isReadOnly());
    QVERIFY(s.find<QSpinBox>("MinutesUpDown"));
    QCOMPARE(s.find<QLabel>("PopStatus")->text(), QStringLiteral("Status: Disconnected"));
    QCOMPARE(s.find<QLabel>("GoodMessagesLabel")->text(), QStringLiteral("<Unknown>"));
    QCOMPARE(s.find<QLabel>("Label69")->text(),
             QStringLiteral("Acceptable messages on remote server:"));
    QCOMPARE(s.find<QLabel>("Label5")->text(), QStringLiteral("&Minute(s)"));
    // Checked as plain QWidget, so only name and existence count here.
    for (const char* name :
         {"TechniqueDefault", "TechniqueRename", "TechniqueDelete", "TechniqueAccept"})
        QVERIFY2(s.window->findChild<QWidget*>(name), name);
    // The about labels are checked loosely: a link and an address are present, but not their exact
    // text.
    QVERIFY(s.find<QLabel>("Label66")->text().contains("http"));
    QCOMPARE(s.find<QLabel>("Label24")->text(), QStringLiteral("Report bugs to:"));
    QVERIFY(s.find<QLabel>("Label25")->text().contains("@"));
    QVERIFY(!s.find<QLabel>("Mascot")->pixmap().isNull());
}

void MainWindowTest::trayMenu()
{
    Start s;
    s.writeSettings(s.dataRootLine());
    QVERIFY(s.run());
    NotificationTray& tray = s.window->TrayIcon1();
    QVERIFY(tray.isVisible());
    // A normal start with nothing suspended and no count yet shows image 0.
    QCOMPARE(tray.imageIndex(), 0);
    QMenu* menu = tray.PopupMenu1();
    QCOMPARE(menu->objectName(), QStringLiteral("PopupMenu1"));
    const QList<QAction*> items = menu->actions();
    const QStringList names{"ReadMail1",       "N2", "SuspendQuorvex1",
                            "ProcessMailNow1", "N3", "Restore1",
                            "QuorvexHelp1",    "N1", "ExitQuorvex1"};
    const QStringList captions{"Read &Mail",        "", "&Suspend Processing",
                               "&Process Mail Now", "", "&Quorvex Console",
                               "Quorvex Help",      "", "E&xit Quorvex"};
    QCOMPARE(items.size(), names.size());
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i]->objectName(), names[i]);
        // An empty caption marks a separator, and only separators have empty captions.
        QCOMPARE(items[i]->isSeparator(), captions[i].isEmpty());
        if (!captions[i].isEmpty())
            QCOMPARE(items[i]->text(), captions[i]);
    }
    QVERIFY(tray.SuspendQuorvex1()->isCheckable());
    // Image indices 0 through 5 must each give a non-null 16x16 pixmap.
    for (int i = 0; i < 6; ++i)
        QVERIFY2(!NotificationTray::image(i).pixmap(16, 16).isNull(),
                 qPrintable(QString::number(i)));
}

void MainWindowTest::failedStart_data()
{
    // setup picks how the start is broken; caption and text are what the single report must carry,
    // text as a substring.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    const QString e001 = "Error #001: DataRoot Missing From Registry  \n"
                         "Please refer to documentation for repair instructions.";
    // Error #002 keeps its first and last lines and names each file in between.
    const QString e002 = "Error #002: Data Files Missing\n";
    // No settings file, no DataRoot key and the value "error" all give the same Error #001 text.
    QTest::newRow("no settings file") << "no settings"
                                      << "Quorvex Error!" << e001;
    QTest::newRow("no DataRoot key") << "no key"
                                     << "Quorvex Error!" << e001;
    QTest::newRow("DataRoot is error") << "error"
                                       << "Quorvex Error!" << e001;
    QTest::newRow("temp.dat missing")
        << "missing temp.dat"
        << "Quorvex Error!" << e002 + "<root>/data/temp.dat\" is missing.\n";
    QTest::newRow("several missing")
        << "missing several"
        << "Quorvex Error!"
        << e002 + "<root>/data/accept.txt\" is missing.\n<root>/data/log.dat\" is missing.\n"
                  "<root>/data/unknown.txt\" is missing.\n";
    // DataRoot points at the file log.dat, so the data folder looked for is log.dat/data.
    QTest::newRow("data root is a file")
        << "root is file"
        << "Quorvex Error!" << e002 + "<root>/data/log.dat/data\" is missing.\n";
    QTest::newRow("data file is a folder")
        << "file is folder"
        << "Quorvex Error!" << e002 + "<root>/data/goodaddr.dat\" is a folder, not a file.\n";
    QTest::newRow("data file is a link")
        << "file is link"
        << "Quorvex Error!"
        << e002 + "<root>/data/baddom.dat\" is a symbolic link; data files must be files "
                  "inside the data root.\n";
    // Here the caption is "Quorvex" and only the file name is required; failedStart checks the
    // rest of the message separately.
    QTest::newRow("requests.dat missing") << "missing requests.dat"
                                          << "Quorvex"
                                          << "requests.dat";
    // For these three rows only a fragment of the explanation is matched.
    QTest::newRow("relative DataRoot") << "relative"
                                       << "Quorvex Error!"
                                       << "not an absolute path";
    QTest::newRow("DataRoot with trailing blank") << "trailing blank"
                                                  << "Quorvex Error!"
                                                  << "blank space";
    QTest::newRow("settings not INI") << "bad ini"
                                      << "Quorvex Error!"
                                      << "not a valid INI";
}

void MainWindowTest::failedStart()
{
    QFETCH(QString, setup);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    Start s;
    const QByteArray root = s.root.path().toUtf8();
    // Each setup that needs odd settings writes them here; every other setup except "no settings"
    // writes a valid DataRoot, and "no settings" leaves no file at all.
    if (setup == "no key")
        s.writeSettings("[Servers]\nPOP3%20Server=x\n");
    else if (setup == "error")
        s.writeSettings("[Directories]\nDataRoot=error\n");
    else if (setup == "relative")
        s.writeSettings("[Directories]\nDataRoot=Filter/data\n");
    else if (setup == "trailing blank")
        s.writeSettings("[Directories]\nDataRoot=\"" + root + " \"\n");
    else if (setup == "bad ini")
        s.writeSettings("[Directories\nDataRoot=" + root + "\n");
    else if (setup == "root is file")
        s.writeSettings("[Directories]\nDataRoot=" + root + "/data/log.dat\n");
    else if (setup != "no settings")
        s.writeSettings(s.dataRootLine());
    // Data files are removed or replaced only after the settings file is written, so each setup
    // breaks just one thing.
    if (setup == "missing temp.dat")
        QVERIFY(QFile::remove(s.root.file("temp.dat")));
    if (setup == "missing several") {
        QVERIFY(QFile::remove(s.root.file("accept.txt")));
        QVERIFY(QFile::remove(s.root.file("unknown.txt")));
        QVERIFY(QFile::remove(s.root.file("log.dat")));
    }
    if (setup == "file is folder") {
        QVERIFY(QFile::remove(s.root.file("goodaddr.dat")));
        QVERIFY(QDir().mkdir(s.root.file("goodaddr.dat")));
    }
    if (setup == "file is link") {
        QVERIFY(QFile::remove(s.root.file("baddom.dat")));
        QVERIFY(QFile::link(s.root.file("badaddr.dat"), s.root.file("baddom.dat")));
    }
    if (setup == "missing requests.dat")
        QVERIFY(QFile::remove(s.root.file("requests.dat")));
    const QByteArray settingsBefore = [&] {
        QFile f(s.root.settingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }();
    // Aging comes after all setup, so the setup's own writes are not reported as rewrites.
    s.ageFiles();

    QVERIFY(!s.run());

    // The window is still built and reports the failure.
    QVERIFY(s.window->StartupFailed());
    QCOMPARE(s.person.told.size(), 1); // one report, however many files are missing
    QCOMPARE(s.person.told[0].caption, caption);
    // For "temp.dat missing" the expected text "Error #002: Data Files
    // Missing\n<root>/data/temp.dat\" is missing.\n" becomes the header, then the root path in
    // quotes, "/data/temp.dat\" is missing.", then the repair line.
    if (text.startsWith("Error #002"))
        text = text.replace("\n<root>", "\n\"" + s.root.path()) +
               "Please refer to documentation for repair instructions.";
    QVERIFY2(s.person.told[0].text.contains(text), qPrintable(s.person.told[0].text));
    // Both numbered errors must begin with their documented text followed by a blank line and then
    // point to quorvexctl setup.
    if (text.startsWith("Error #")) {
        // The documented lines first, then what to do about it.
        QVERIFY(s.person.told[0].text.startsWith(text + "\n\n"));
        QVERIFY(s.person.told[0].text.contains("quorvexctl setup"));
    }
    // This failure is reported as an error naming the full path, as one sentence.
    if (setup == "missing requests.dat") {
        QCOMPARE(s.person.told[0].icon, Person::Icon::Error);
        QVERIFY(s.person.told[0].text.startsWith("Cannot open file"));
        QVERIFY(s.person.told[0].text.contains(s.root.file("requests.dat")));
        QVERIFY(s.person.told[0].text.endsWith('.'));
    }
    // A failed start shows neither the tray icon nor the window.
    QVERIFY(!s.window->TrayIcon1().isVisible());
    QVERIFY(!s.window->isVisible());
    // Neither data files nor the settings file may be written by a failed start.
    QCOMPARE(s.rewrittenFiles(), QStringList());
    const QByteArray settingsAfter = [&] {
        QFile f(s.root.settingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }();
    QCOMPARE(settingsAfter, settingsBefore);
    // Minimising after a failed start saves nothing either.
    s.window->AppMinimize();
    // After a failed start, SaveAll refuses instead of writing over the data.
    QVERIFY(!s.window->SaveAll().ok());
    QCOMPARE(s.rewrittenFiles(), QStringList());
}

void MainWindowTest::secondInstanceIsRefused()
{
    Start s;
    // First Time=0 avoids the welcome message, so the refusal is the only report.
    s.writeSettings(s.dataRootLine() + "[First%20Time]\nFirst%20Time=0\n");
    // Another InstanceLock on the same root makes this start the second instance.
    InstanceLock other;
    QVERIFY(other.acquire(s.root.path()).ok());
    s.ageFiles();
    // The refused start writes nothing and reports once.
    QVERIFY(!s.run());
    QCOMPARE(s.person.told.size(), 1);
    QVERIFY2(s.person.told[0].text.contains("already running"), qPrintable(s.person.told[0].text));
    QCOMPARE(s.rewrittenFiles(), QStringList());
    other.release();

    // Once the other one ended, the start goes through.
    Start again;
    again.writeSettings(again.dataRootLine());
    QVERIFY(again.run());
}

void MainWindowTest::firstStart()
{
    Start s;
    // With no First Time key this counts as a first start, which brings the welcome message.
    s.writeSettings(s.dataRootLine());
    s.ageFiles();
    QVERIFY(s.run());
    QCOMPARE(s.person.told.size(), 1);
    QCOMPARE(s.person.told[0].caption, QStringLiteral("Welcome!"));
    QCOMPARE(s.person.told[0].text, MainWindow::welcomeText());
    QCOMPARE(s.person.told[0].icon, Person::Icon::Information);
    QVERIFY(s.window->isVisible());
    QVERIFY(!s.window->isMinimized());
    QCOMPARE(s.window->MainTabs()->currentWidget()->objectName(), QStringLiteral("ServersTab"));
    // First Time is stored as 0 at once, so the next start is not a first one.
    QCOMPARE(s.setting("First Time/First Time"), QStringLiteral("0"));
    // The settings file got "First Time"; no data file was rewritten.
    QCOMPARE(s.rewrittenFiles(), QStringList{"settings"});
    // The magic number is generated but only stored by the first save.
    QCOMPARE(s.workspace->filter().magicNumber().size(), 25);
    // Nothing is saved at this point, so the key is still absent from the file.
    QVERIFY(s.setting("MagicNumber/MagicNumber").isEmpty());
}

void MainWindowTest::secondStartSavesWhatWasLoaded()
{
    Start s;
    // Odd stored values: Check Minutes 0x0A is read as 10, Save Password 2 is stored back as 1,
    // and Technique 7 falls back to 1; SMTP Server is absent and is saved as "<Please Enter>".
    s.writeSettings(s.dataRootLine() +
                    "[First%20Time]\nFirst%20Time=0\n"
                    "[Servers]\nPOP3%20Server=pop.example.com\nCheck%20Minutes=0x0A\n"
                    "Save%20Password=2\nMailPassword=secret\nCheck%20Mail=1\n"
                    "[Technique]\nTechnique=7\n"
                    "[MagicNumber]\nMagicNumber=ABCDEFGHIJKLMNOPQRSTUVWXY\n");
    s.ageFiles();
    // A second start saves everything it loaded, normalised, before the checks below.
    QVERIFY(s.run());
    // Technique 7 is none of the four: the default, and the person is told once.
    QCOMPARE(s.person.told.size(), 1);
    QVERIFY2(s.person.told[0].text.contains("\"Technique/Technique\"") &&
                 s.person.told[0].text.contains("1 is used instead"),
             qPrintable(s.person.told[0].text));
    QVERIFY(s.window->TrayIcon1().isVisible());
    // No notification area here: the window waits minimised instead of hidden.
    QVERIFY(!NotificationTray::available());
    QVERIFY(s.window->isMinimized());
    // Every file a saver writes was rewritten; the code files (written at each change) and
    // temp.dat were not.
    QStringList saved{"accept.txt",   "badaddr.dat", "baddom.dat",    "goodaddr.dat", "gooddom.dat",
                      "log.dat",      "offense.txt", "passwords.dat", "pending.txt",  "refuse.txt",
                      "requests.dat", "times.dat",   "unknown.txt",   "settings"};
    QStringList rewritten = s.rewrittenFiles();
    // Both lists are sorted because entryList order differs from the order written here.
    rewritten.sort();
    saved.sort();
    QCOMPARE(rewritten, saved);
    QCOMPARE(s.setting("Servers/POP3 Server"), QStringLiteral("pop.example.com"));
    QCOMPARE(s.setting("Servers/Check Minutes"), QStringLiteral("10"));
    QCOMPARE(s.setting("Servers/Save Password"), QStringLiteral("1"));
    QCOMPARE(s.setting("Servers/MailPassword"), QStringLiteral("secret"));
    QCOMPARE(s.setting("Servers/Check Mail"), QStringLiteral("1"));
    QCOMPARE(s.setting("Servers/SMTP Server"), QStringLiteral("<Please Enter>"));
    QCOMPARE(s.setting("Technique/Technique"), QStringLiteral("1"));
    QCOMPARE(s.setting("MagicNumber/MagicNumber"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"));
    QCOMPARE(s.setting("Suspend/SuspendOnStart"), QStringLiteral("0"));
    // DataRoot is written back exactly as the root path.
    QCOMPARE(s.setting("Directories/DataRoot"), s.root.path());
}

void MainWindowTest::suspendOnStart()
{
    Start s;
    // SuspendOnStart=1 starts suspended: the tray menu item checked, the scheduler suspended and
    // the page checkbox set.
    s.writeSettings(s.dataRootLine() + "[Suspend]\nSuspendOnStart=1\n");
    QVERIFY(s.run());
    // Image 3 is also what suspendMenuToggles sees after suspending by hand.
    QCOMPARE(s.window->TrayIcon1().imageIndex(), 3);
    QVERIFY(s.window->TrayIcon1().SuspendQuorvex1()->isChecked());
    QVERIFY(s.workspace->scheduler().Suspended());
    QVERIFY(s.find<QCheckBox>("CheckSuspend")->isChecked());
}

void MainWindowTest::closeAfterFailedStartSavesNothing()
{
    Start s;
    s.writeSettings("[Directories]\nDataRoot=error\n");
    s.ageFiles();
    QVERIFY(!s.run());
    QSignalSpy closed(s.window, &MainWindow::closed);
    // A failed start leaves the window hidden, so it is shown before closing.
    s.window->show();
    // Close is accepted at once and nothing is saved, since nothing was loaded.
    QVERIFY(s.window->close());
    QCOMPARE(closed.size(), 1);
    QCOMPARE(s.person.told.size(), 1);
    QCOMPARE(s.rewrittenFiles(), QStringList());
}

void MainWindowTest::closeDuringRunOffersToStopIt()
{
    Start s;
    s.writeSettings(s.dataRootLine());
    QVERIFY(s.run());
    // The welcome message and anything asked at start are cleared, so later counts cover only the
    // close.
    s.person.told.clear();
    s.person.prompts.clear();
    // Aged after the start, so only the close can mark files as rewritten.
    s.ageFiles();
    QSignalSpy closed(s.window, &MainWindow::closed);
    MailScheduler& scheduler = s.workspace->scheduler();
    QSignalSpy stopRequested(&scheduler, &MailScheduler::stopRequested);
    // Marks a run as in progress straight through the scheduler, without any mail server.
    QVERIFY(scheduler.beginRun());

    // "No": the check goes on and the window stays.
    s.person.answers.enqueue(false);
    QVERIFY(!s.window->close());
    QVERIFY(s.window->isVisible());
    // A prompt is recorded as caption and text joined by "|".
    QCOMPARE(s.person.prompts,
             QStringList{QStringLiteral("Quorvex|") + MainWindow::stopCheckText()});
    QCOMPARE(stopRequested.size(), 0);
    QCOMPARE(closed.size(), 0);
    QVERIFY(s.person.told.isEmpty());
    // A refused close saves nothing.
    QCOMPARE(s.rewrittenFiles(), QStringList());

    // "Yes": the check is asked to stop; the window closes, saving, once it has ended.
    s.person.answers.enqueue(true);
    // Even after "yes", close returns false: the window waits for the run to end before closing.
    QVERIFY(!s.window->close());
    QCOMPARE(stopRequested.size(), 1);
    QCOMPARE(closed.size(), 0);
    // This change is made after the stop request, so finding it in the file shows the save happens
    // at the end of the run, not at the request.
    s.workspace->servers().setUserName("alice");
    scheduler.endRun();
    // QTRY because the close completes later, after endRun.
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(s.setting("Servers/User Name"), QStringLiteral("alice"));
}

void MainWindowTest::closeDuringDeliveryIsRefused()
{
    // Held copies being delivered: their records are written after the mail went out.
    Start s;
    s.writeSettings(s.dataRootLine());
    QVERIFY(s.run());
    s.person.told.clear();
    auto* page = s.window->findChild<QuarantinePage*>();
    QVERIFY(page);
    // While the quarantine page is busy, closing is refused with busyText and no question is
    // asked.
    page->setBusy(true);
    QVERIFY(!s.window->close());
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.person.told.size(), 1);
    QCOMPARE(s.person.told[0].text, MainWindow::busyText());
    page->setBusy(false);
    // Once the page is no longer busy, the same close is accepted.
    QVERIFY(s.window->close());
}

void MainWindowTest::exitQuestion_data()
{
    QTest::addColumn<bool>("answer");
    // hidden closes the window first, as when exit is chosen from the notification area.
    QTest::addColumn<bool>("hidden");
    QTest::newRow("no") << false << false;
    QTest::newRow("yes") << true << false;
    QTest::newRow("yes from the notification area") << true << true;
}

void MainWindowTest::exitQuestion()
{
    QFETCH(bool, answer);
    QFETCH(bool, hidden);
    Start s;
    s.writeSettings(s.dataRootLine());
    QVERIFY(s.run());
    if (hidden)
        s.window->hide();
    QSignalSpy closed(s.window, &MainWindow::closed);
    s.person.answers.enqueue(answer);
    // Changed before the question, so the setting shows whether exit saved.
    s.workspace->servers().setSmtpServer("smtp.example.com");
    // ExitQuorvex1Click is a coroutine; waitFor runs it to completion, question included.
    QCoro::waitFor(s.window->ExitQuorvex1Click());
    QCOMPARE(s.person.prompts.last(),
             QStringLiteral("Quorvex|Are you sure you want to exit Quorvex?"));
    QCOMPARE(closed.size(), answer ? 1 : 0);
    // The window stays visible only when the answer is no and it was not hidden before.
    QCOMPARE(s.window->isVisible(), !answer && !hidden);
    // On "no" nothing is saved, and the file, written with only DataRoot, has no SMTP Server key,
    // hence the empty string.
    QCOMPARE(s.setting("Servers/SMTP Server"),
             answer ? QStringLiteral("smtp.example.com") : QString());
}

void MainWindowTest::minimisingSaves()
{
    Start s;
    s.writeSettings(s.dataRootLine());
    QVERIFY(s.run());
    // Editing the line edit changes the model; minimising then writes it to the settings file at
    // once.
    s.find<QLineEdit>("Pop3Text")->setText("pop3s://mail.example.com");
    s.window->setWindowState(Qt::WindowMinimized);
    QCOMPARE(s.setting("Servers/POP3 Server"), QStringLiteral("pop3s://mail.example.com"));
    // Restoring shows the window again on the page last shown.
    s.window->MainTabs()->setCurrentIndex(6);
    s.window->Restore1Click();
    QVERIFY(s.window->isVisible());
    QVERIFY(!s.window->isMinimized());
    QCOMPARE(s.window->MainTabs()->currentIndex(), 6);
}

void MainWindowTest::failedSaveOnCloseAsks_data()
{
    QTest::addColumn<bool>("exitAnyway");
    QTest::newRow("stay") << false;
    QTest::newRow("exit without saving") << true;
}

void MainWindowTest::failedSaveOnCloseAsks()
{
    QFETCH(bool, exitAnyway);
    Start s;
    s.writeSettings(s.dataRootLine());
    QVERIFY(s.run());
    s.person.told.clear();
    QSignalSpy closed(s.window, &MainWindow::closed);
    // Replace the settings file by a folder: the next save cannot write it.
    QVERIFY(QFile::remove(s.root.settingsFile()));
    QVERIFY(QDir().mkdir(s.root.settingsFile()));
    s.person.answers.enqueue(exitAnyway);
    s.window->close();
    // QTRY because the question comes after the failed save has been reported; the person is told
    // one error naming the settings path, then asked.
    QTRY_COMPARE(s.person.prompts.size(), 1);
    QCOMPARE(s.person.told.size(), 1);
    QCOMPARE(s.person.told[0].icon, Person::Icon::Error);
    QVERIFY2(s.person.told[0].text.contains(s.root.settingsFile()),
             qPrintable(s.person.told[0].text));
    QTRY_COMPARE(closed.size(), exitAnyway ? 1 : 0);
    // Answering no keeps the window open; answering yes closes it without saving.
    QCOMPARE(s.window->isVisible(), !exitAnyway);
}

void MainWindowTest::serversPageEditsTheModel()
{
    Start s;
    s.writeSettings(s.dataRootLine() + "[Servers]\nUser%20Name=bob\n");
    QVERIFY(s.run());
    ServerSettings& servers = s.workspace->servers();
    QCOMPARE(s.find<QLineEdit>("UsernameText")->text(), QStringLiteral("bob"));
    // SMTP Server is absent from the settings, so the model's default shows; no password is
    // stored, so the password field is empty.
    QCOMPARE(s.find<QLineEdit>("SmtpText")->text(), QStringLiteral("<Please Enter>"));
    QCOMPARE(s.find<QLineEdit>("PasswordText")->text(), QString());
    QTest::keyClicks(s.find<QLineEdit>("SmtpText"), "x");
    // keyClicks appends to the existing text, giving "<Please Enter>x" in the model.
    QCOMPARE(servers.smtpServer(), QStringLiteral("<Please Enter>x"));
    // Save Password starts unset here, so one click turns it on.
    s.find<QCheckBox>("SavePassword")->click();
    QVERIFY(servers.savePassword());
    servers.setReturnAddress("me@example.com");
    QCOMPARE(s.find<QLineEdit>("ReturnAddress")->text(), QStringLiteral("me@example.com"));
    // The delete radio button maps to technique 3; setting technique 2 in the model checks the
    // rename button.
    s.find<QRadioButton>("TechniqueDelete")->click();
    QCOMPARE(s.workspace->filter().technique(), 3);
    s.workspace->filter().setTechnique(2);
    QVERIFY(s.find<QRadioButton>("TechniqueRename")->isChecked());
    // Scheduler calls drive the count and status labels directly, without a POP connection.
    s.workspace->scheduler().PopClientRefreshMessageCount(3);
    QCOMPARE(s.find<QLabel>("GoodMessagesLabel")->text(), QStringLiteral("3"));
    s.workspace->scheduler().PopClientStateChanged("Connected");
    QCOMPARE(s.find<QLabel>("PopStatus")->text(), QStringLiteral("Status: Connected"));
    auto* check = s.find<QPushButton>("CheckMessages");
    QVERIFY(check->isEnabled());
    // beginRun disables the check button until endRun enables it again.
    QVERIFY(s.workspace->scheduler().beginRun());
    QVERIFY(!check->isEnabled());
    s.workspace->scheduler().endRun();
    QVERIFY(check->isEnabled());
}

void MainWindowTest::minutesSpinner()
{
    Start s;
    s.writeSettings(s.dataRootLine() + "[Servers]\nCheck%20Minutes=0\n");
    QVERIFY(s.run());
    auto* spin = s.find<QSpinBox>("MinutesUpDown");
    auto* text = s.find<QLineEdit>("MinutesText");
    auto* every = s.find<QCheckBox>("ProcessMailEvery");
    // 0 would stop the timed checks without a word: held at 1, and the person told.
    QCOMPARE(text->text(), QStringLiteral("1"));
    // (The other message of this first start is the welcome.)
    QCOMPARE(std::count_if(s.person.told.cbegin(), s.person.told.cend(),
                           [](const auto& told) {
                               return told.text.contains("\"Servers/Check Minutes\" in ");
                           }),
             1);
    // Check Mail is not set, so the spinner starts disabled; ticking the checkbox enables it and
    // sets checkMail in the model.
    QVERIFY(!spin->isEnabled());
    every->click();
    QVERIFY(spin->isEnabled());
    QVERIFY(s.workspace->servers().checkMail());
    // From 1, one step up gives 2; two steps down give 1, then stay at 1.
    spin->stepUp();
    QCOMPARE(text->text(), QStringLiteral("2"));
    spin->stepDown();
    spin->stepDown();
    QCOMPARE(s.workspace->servers().checkMinutes(), 1); // no wrap below 1
    s.workspace->servers().setCheckMinutes(60);
    QCOMPARE(text->text(), QStringLiteral("60"));
    spin->stepUp();
    QCOMPARE(s.workspace->servers().checkMinutes(), 60); // no wrap above 60
    spin->stepDown();
    // After stepping down from 60 the interval is 59 minutes, 59 × 60000 = 3,540,000 ms.
    QCOMPARE(s.workspace->servers().intervalMs(), 59 * 60000);
    // Unticking disables both spinner and text again.
    every->click();
    QVERIFY(!spin->isEnabled());
    QVERIFY(!text->isEnabled());
}

void MainWindowTest::readMailFollowsMailProgram()
{
    Start s;
    // An empty Mail Program leaves Read Mail disabled; any text enables it, and clearing disables
    // it again.
    s.writeSettings(s.dataRootLine() + "[Servers]\nMail%20Program=\n");
    QVERIFY(s.run());
    QAction* readMail = s.window->TrayIcon1().ReadMail1();
    QVERIFY(!readMail->isEnabled());
    QTest::keyClicks(s.find<QLineEdit>("Mailprog"), "m");
    QVERIFY(readMail->isEnabled());
    s.find<QLineEdit>("Mailprog")->clear();
    QVERIFY(!readMail->isEnabled());
}

void MainWindowTest::suspendMenuToggles()
{
    Start s;
    s.writeSettings(s.dataRootLine());
    QVERIFY(s.run());
    NotificationTray& tray = s.window->TrayIcon1();
    tray.SuspendQuorvex1()->trigger();
    QVERIFY(s.workspace->scheduler().Suspended());
    QVERIFY(tray.SuspendQuorvex1()->isChecked());
    QCOMPARE(tray.imageIndex(), 3);
    // A count of 3 is set while suspended, so resuming shows the messages-waiting image, not the
    // start image.
    s.workspace->scheduler().PopClientRefreshMessageCount(3);
    tray.SuspendQuorvex1()->trigger();
    QVERIFY(!s.workspace->scheduler().Suspended());
    QVERIFY(!tray.SuspendQuorvex1()->isChecked());
    QCOMPARE(tray.imageIndex(), 2); // messages wait, no requests
}

void MainWindowTest::hint()
{
    Start s;
    s.writeSettings(s.dataRootLine());
    QVERIFY(s.run());
    NotificationTray& tray = s.window->TrayIcon1();
    // The hint is kept fresh, so it is right whenever the desktop shows it.
    QCOMPARE(tray.hint(), QStringLiteral("Messages: <Unknown> , Requests: 0"));
    s.workspace->requests().AddPendingRequest("a@b", "s", "d");
    QCOMPARE(tray.hint(), QStringLiteral("Messages: <Unknown> , Requests: 1"));
    // Removing the only request brings the count back to 0 before the message count is set.
    s.workspace->requests().removeAt(0);
    s.workspace->scheduler().PopClientRefreshMessageCount(3);
    QCOMPARE(tray.hint(), QStringLiteral("Messages: 3 , Requests: 0"));
}

void MainWindowTest::runRequests_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("button") << "button";
    QTest::newRow("enter in a field") << "enter";
    QTest::newRow("menu") << "menu";
}

void MainWindowTest::runRequests()
{
    QFETCH(QString, how);
    Start s;
    s.writeSettings(s.dataRootLine());
    QVERIFY(s.run());
    // Only the request signal is watched; no mail check is run.
    QSignalSpy requested(s.window, &MainWindow::processMailRequested);
    if (how == "button") {
        s.find<QPushButton>("CheckMessages")->click();
    } else if (how == "enter") {
        // "Check for messages now" is the default button: Enter in a line edit reaches it.
        QTest::keyClick(s.find<QLineEdit>("UsernameText"), Qt::Key_Return);
    } else {
        s.window->TrayIcon1().ProcessMailNow1()->trigger();
    }
    // QTRY because the request may arrive after the triggering event returns.
    QTRY_COMPARE(requested.size(), 1);
}

// The program's own start, as main() begins it: real message boxes answered with their button,
// the run built once the start went through, the end asked for when it did not.
void MainWindowTest::launchWithMessageBoxes_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("caption");
    QTest::newRow("first start") << true << "Welcome!";
    QTest::newRow("no data root") << false << "Quorvex Error!";
}

void MainWindowTest::launchWithMessageBoxes()
{
    QFETCH(bool, configured);
    QFETCH(QString, caption);
    TempDataRoot root;
    if (configured) {
        QFile f(root.settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Directories]\nDataRoot=" + root.path().toUtf8() + "\n");
    }
    // No ScriptedPerson is given, so real QMessageBox dialogs appear.
    DesktopSession session(std::make_unique<SettingsStore>(root.settingsFile()));
    QSignalSpy ended(&session, &DesktopSession::ended);
    // launch returns before the dialog is answered; the modal box is polled for.
    session.launch();
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr);
    QCOMPARE(box->windowTitle(), caption);
    box->button(QMessageBox::Ok)->click();
    if (configured) {
        QTRY_VERIFY(session.window().isVisible());
        QVERIFY(session.mailCheck());
        // A short wait gives a late ended signal time to arrive before its absence is checked.
        QTest::qWait(100);
        QCOMPARE(ended.size(), 0);
    } else {
        QTRY_COMPARE(ended.size(), 1);
        // A failed start ends the session with the value 1, and no mail check is built.
        QCOMPARE(ended.first().first().toInt(), 1);
        QVERIFY(!session.mailCheck());
    }
}

// Creates the application and runs every private slot in order of declaration.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
