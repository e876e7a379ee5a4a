// The lists, passwords, reply texts and log through the real main window: what a start reads
// is written back unchanged, and what the person edits survives a restart.
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "core/session/Workspace.h"
#include "gui/DesktopSession.h"
#include "gui/MainWindow.h"

#include <QCheckBox>
#include <QCoroTask>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Builds the desktop session the way the program does, with the scripted person answering its
// prompts; workspace and window point into the session, so they are valid only after run and only
// while the session lives.
struct Start
{
    // Borrowed, so the TempDataRoot must outlive the Start.
    TempDataRoot& root;
    ScriptedPerson person;
    // The program as quorvex assembles it; workspace and window are its own.
    std::unique_ptr<DesktopSession> session;
    Workspace* workspace = nullptr;
    MainWindow* window = nullptr;

    explicit Start(TempDataRoot& r) : root(r) {}

    bool run()
    {
        // The settings store reads the root's settings file, which writeSettings must have written
        // first.
        session = std::make_unique<DesktopSession>(
            std::make_unique<SettingsStore>(root.settingsFile()), &person);
        workspace = &session->workspace();
        window = &session->window();
        // Blocks on the start coroutine and returns its result, so the files have been read and
        // written back by the time run returns.
        return QCoro::waitFor(session->start());
    }
    template <typename T> T* find(const char* name) const
    {
        // Searches the whole window by object name and gives null when no child matches.
        return window->findChild<T*>(QLatin1String(name));
    }
};

void writeSettings(const TempDataRoot& root, const QByteArray& extra = {})
{
    QFile f(root.settingsFile());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The data root is the temporary directory and First Time is 0; %20 is how spaces in section
    // and key names are written in the file, and extra is appended verbatim, so it must begin with
    // its own section header.
    f.write("[Directories]\nDataRoot=" + root.path().toUtf8() +
            "\n[First%20Time]\nFirst%20Time=0\n" + extra);
}

} // namespace

class ListsRestartTest : public QObject
{
    Q_OBJECT

private slots:
    void startWritesBackWhatItRead_data();
    void startWritesBackWhatItRead();
    void editsSurviveRestart();
    void modelsShownOnTheirPages();
    void failedSaveToldOnceOldFileWhole();
};

void ListsRestartTest::startWritesBackWhatItRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("written");
    // told is a fragment starting after the opening quote; the test prefixes it with the full data
    // path.
    QTest::addColumn<QString>("told"); // in the one message after the start; empty: none
    // An 8-bit byte and an empty line are kept, and a final break is added.
    QTest::newRow("goodaddr.dat, 8-bit, no final break")
        << "goodaddr.dat" << QByteArray("Ren\xe9 <r@x.fr>\r\n\r\nfriend@x.org")
        << QByteArray("Ren\xe9 <r@x.fr>\r\n\r\nfriend@x.org\r\n") << QString();
    // Each LF becomes CRLF.
    QTest::newRow("badaddr.dat, lf") << "badaddr.dat" << QByteArray("a@spam\nb@spam\n")
                                     << QByteArray("a@spam\r\nb@spam\r\n") << QString();
    // Each lone CR becomes CRLF.
    QTest::newRow("gooddom.dat, cr only") << "gooddom.dat" << QByteArray("x.org\ry.org\r")
                                          << QByteArray("x.org\r\ny.org\r\n") << QString();
    // Written in case-insensitive order: apple, Mango, zebra.
    QTest::newRow("passwords.dat, sorted")
        << "passwords.dat" << QByteArray("zebra\nMango\napple")
        << QByteArray("apple\r\nMango\r\nzebra\r\n") << QString();
    // The reply text gets CRLF breaks but, unlike the lists, no final break is added.
    QTest::newRow("unknown.txt, lf")
        << "unknown.txt" << QByteArray("Hello\nthere") << QByteArray("Hello\r\nthere") << QString();
    QTest::newRow("offense.txt, 8-bit") << "offense.txt" << QByteArray("Go away \xff\r\n")
                                        << QByteArray("Go away \xff\r\n") << QString();
    // "\n\r" counts as a single break here, so three lines come back, the last still without a
    // break.
    QTest::newRow("log.dat, mixed breaks") << "log.dat" << QByteArray("one\rtwo\n\rthree")
                                           << QByteArray("one\r\ntwo\r\nthree") << QString();
    // An empty file stays empty; nothing is added.
    QTest::newRow("empty accept.txt") << "accept.txt" << QByteArray() << QByteArray() << QString();
    // Nothing after a NUL or control byte is lost, and the person hears once, with the file
    // and the line.
    QTest::newRow("goodaddr.dat, nul: friends after it kept")
        << "goodaddr.dat" << QByteArray("one@x\r\nx\0y\r\ntwo@x\r\n", 19)
        << QByteArray("one@x\r\nx\0y\r\ntwo@x\r\n", 19)
        << "goodaddr.dat\" holds a NUL byte in line 2";
    // 10 + 5 bytes read; the added final CRLF makes 17.
    QTest::newRow("baddom.dat, nul at the end")
        << "baddom.dat" << QByteArray("spam.biz\r\nju\0nk", 15)
        << QByteArray("spam.biz\r\nju\0nk\r\n", 17) << "baddom.dat\" holds a NUL byte in line 2";
    QTest::newRow("badaddr.dat, control byte")
        << "badaddr.dat" << QByteArray("a\x1b@spam\r\n") << QByteArray("a\x1b@spam\r\n")
        << "badaddr.dat\" holds a control byte in line 1";
    // Sorting still puts apple first; 12 bytes read, 7 + 8 written.
    QTest::newRow("passwords.dat, nul, sorted")
        << "passwords.dat" << QByteArray("zeb\0ra\napple", 12)
        << QByteArray("apple\r\nzeb\0ra\r\n", 15) << "passwords.dat\" holds a NUL byte in line 1";
    QTest::newRow("unknown.txt, nul")
        << "unknown.txt" << QByteArray("Hello\0there\nbye", 15)
        << QByteArray("Hello\0there\r\nbye", 16) << "unknown.txt\" holds a NUL byte in line 1";
    // The log keeps its bytes exactly, NUL included.
    QTest::newRow("log.dat, nul") << "log.dat" << QByteArray("one\r\ntw\0o\r\n", 11)
                                  << QByteArray("one\r\ntw\0o\r\n", 11)
                                  << "log.dat\" holds a NUL byte in line 2";
    QTest::newRow("requests.dat, nul in a subject")
        << "requests.dat" << QByteArray("a@x\r\nsub\0ject\r\nd1\r\nb@y\r\ns\r\nd2\r\n", 31)
        << QByteArray("a@x\r\nsub\0ject\r\nd1\r\nb@y\r\ns\r\nd2\r\n", 31)
        << "requests.dat\" holds a NUL byte in line 2";
    QTest::newRow("requests.dat, incomplete request")
        << "requests.dat" << QByteArray("a@x\r\ns\r\nd\r\nb@y\r\n")
        << QByteArray("a@x\r\ns\r\nd\r\nb@y\r\n\r\n\r\n")
        << "requests.dat\" ends with an incomplete request (line 4";
    // Code files are written only when a code changes: the start leaves them as they are.
    QTest::newRow("reqcodes.dat, one letter is no code")
        << "reqcodes.dat" << QByteArray("A\r\nABCDEFGHIJKLMNOP\r\n")
        << QByteArray("A\r\nABCDEFGHIJKLMNOP\r\n")
        << "reqcodes.dat\" holds a line that is not a request code (16 capital letters A to Z): "
           "line 1";
}

void ListsRestartTest::startWritesBackWhatItRead()
{
    // Every start but the first saves everything at once.
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, written);
    QFETCH(QString, told);
    TempDataRoot root;
    // A cap of 100 keeps the few log lines of these rows from being trimmed at the default cap.
    writeSettings(root, "[Log]\nClear%20After=100\n");
    root.write(file, bytes);
    Start s(root);
    QVERIFY(s.run());
    QCOMPARE(root.read(file), written);
    // An empty told means no message at all, not even an unrelated one.
    if (told.isEmpty()) {
        QCOMPARE(s.person.told.size(), 0);
        return;
    }
    QCOMPARE(s.person.told.size(), 1);
    QCOMPARE(s.person.told[0].caption, QStringLiteral("Quorvex"));
    QVERIFY2(s.person.told[0].text.contains(root.path() + "/data/" + told),
             qPrintable(s.person.told[0].text));
}

void ListsRestartTest::editsSurviveRestart()
{
    TempDataRoot root;
    writeSettings(root);
    root.write("goodaddr.dat", "keep\xe9@x\r\n");
    root.write("log.dat", "old entry\r\n");
    {
        Start s(root);
        QVERIFY(s.run());
        // Each queued value is what the scripted person enters at the prompt the next click opens.
        s.person.values.enqueue("New Friend <new@friend.example>");
        s.find<QPushButton>("AcceptAddressAdd")->click();
        s.person.values.enqueue("moon");
        s.find<QPushButton>("RefuseDomainAdd")->click();
        s.person.values.enqueue("Swordfish");
        s.find<QPushButton>("PasswordAdd")->click();
        s.person.values.enqueue("apple");
        s.find<QPushButton>("PasswordAdd")->click();
        s.find<QCheckBox>("DisablePasswordOverride")->setChecked(true);
        auto* unknown = s.find<QPlainTextEdit>("ResponsesUnknownText");
        // Typed with LF; the stored text is checked below with CRLF.
        unknown->setPlainText(QString::fromUtf8("Hallo,\nbitte antworten – danke"));
        s.find<QCheckBox>("RepeatOffendersNoMessage")->setChecked(true);
        // Clearing removes the old entry, so the saved log holds only the one added below.
        s.find<QPushButton>("ClearLogNow")->click();
        // A fixed clock makes the timestamp predictable; the single-digit hour is padded with a
        // space in the saved line.
        s.workspace->log().setClock([] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); });
        s.find<QLineEdit>("ClearAfterText")->setText("25");
        s.workspace->log().AddLogEntry("Deleted a message");
        // The reply text is what the next message would be answered with, unsaved as it is.
        QCOMPARE(s.workspace->replyTexts().text(ReplyTexts::Reply::Unknown),
                 QString::fromUtf8("Hallo,\r\nbitte antworten – danke").toUtf8());
        // The window starts minimised; bring it back, then minimising saves everything.
        s.window->Restore1Click();
        QVERIFY(!s.window->isMinimized());
        // Minimising is what saves; the files are checked only after the block ends.
        s.window->setWindowState(Qt::WindowMinimized);
        // The save produced no message, so every file was written.
        QVERIFY(s.person.told.isEmpty());
    }
    // The new address follows the existing one, whose 8-bit byte is kept.
    QCOMPARE(root.read("goodaddr.dat"),
             QByteArray("keep\xe9@x\r\nNew Friend <new@friend.example>\r\n"));
    QCOMPARE(root.read("baddom.dat"), QByteArray("moon\r\n"));
    // Sorted on save: apple comes before Swordfish although it was added later.
    QCOMPARE(root.read("passwords.dat"), QByteArray("apple\r\nSwordfish\r\n"));
    QCOMPARE(root.read("unknown.txt"),
             QString::fromUtf8("Hallo,\r\nbitte antworten – danke").toUtf8());
    QCOMPARE(root.read("log.dat"), QByteArray(" 3:04:05 (1/2/2026) -- Deleted a message\r\n"));

    // A second start over the same root reads back the files, and the checks below compare both
    // the models and the widgets.
    Start again(root);
    QVERIFY(again.run());
    Workspace& w = *again.workspace;
    QCOMPARE(w.addressAccept().entries(),
             (QList<QByteArray>{"keep\xe9@x", "New Friend <new@friend.example>"}));
    QCOMPARE(w.domainRefuse().entries(), QList<QByteArray>{"moon"});
    QCOMPARE(w.passwords().entries(), (QList<QByteArray>{"apple", "Swordfish"}));
    QVERIFY(w.passwords().disableOverride());
    QVERIFY(w.replyTexts().repeatOffendersNoMessage());
    QCOMPARE(w.log().clearAfterText(), QString("25"));
    QVERIFY(again.find<QCheckBox>("DisablePasswordOverride")->isChecked());
    QVERIFY(again.find<QCheckBox>("RepeatOffendersNoMessage")->isChecked());
    QCOMPARE(again.find<QLineEdit>("ClearAfterText")->text(), QString("25"));
    QCOMPARE(again.find<QPlainTextEdit>("ResponsesUnknownText")->toPlainText(),
             QString::fromUtf8("Hallo,\nbitte antworten – danke"));
}

void ListsRestartTest::modelsShownOnTheirPages()
{
    TempDataRoot root;
    writeSettings(root);
    Start s(root);
    QVERIFY(s.run());
    Workspace& w = *s.workspace;
    // Each view must show the workspace's own model object, so changes appear without reloading.
    const std::pair<const char*, QAbstractItemModel*> views[] = {
        {"AddressAcceptList", &w.addressAccept()},
        {"AddressRefuseList", &w.addressRefuse()},
        {"DomainAcceptList", &w.domainAccept()},
        {"DomainRefuseList", &w.domainRefuse()},
        {"PasswordsList", &w.passwords()}};
    for (const auto& [name, model] : views) {
        auto* view = s.find<QListView>(name);
        QVERIFY2(view, name);
        QCOMPARE(view->model(), model);
    }
    // A request click appends while the window is open: the row is there at once.
    w.domainAccept().append("friends.example");
    QCOMPARE(s.find<QListView>("DomainAcceptList")->model()->rowCount(), 1);
}

void ListsRestartTest::failedSaveToldOnceOldFileWhole()
{
    // The disk fills up while the accept list is written: the person hears of it once, with
    // the file's name, and the file keeps what it held.
    TempDataRoot root;
    writeSettings(root);
    root.write("goodaddr.dat", "old@friend.example\r\n");
    Start s(root);
    QVERIFY(s.run());
    QList<QByteArray> many;
    // Roughly 25 bytes per line over 5000 lines is about 124,000 bytes, near twice the 64 KiB
    // limit set below.
    for (int i = 0; i < 5000; ++i)
        many.append("someone" + QByteArray::number(i) + "@example.com");
    s.workspace->addressAccept().setEntries(many);
    // The refuse list is small and is saved after the accept list.
    s.workspace->addressRefuse().append("spam@example.com");
    // Restored first, so the minimising below triggers the save.
    s.window->Restore1Click();

    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; ignored, the
    // write fails with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    // A file-size limit of 64 KiB for this process.
    small.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    s.window->setWindowState(Qt::WindowMinimized);
    // Lifted straight after the save, so nothing later in the test is limited.
    setrlimit(RLIMIT_FSIZE, &before);

    QCOMPARE(s.person.told.size(), 1);
    QVERIFY2(s.person.told.at(0).text.contains("goodaddr.dat"),
             qPrintable(s.person.told.at(0).text));
    // The failed write left the previous content whole.
    QCOMPARE(root.read("goodaddr.dat"), QByteArray("old@friend.example\r\n"));
    // The lists after it are still written.
    QCOMPARE(root.read("badaddr.dat"), QByteArray("spam@example.com\r\n"));
}

QTEST_MAIN(ListsRestartTest)
#include "tst_listsrestart.moc"
