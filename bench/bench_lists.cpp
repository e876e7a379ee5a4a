// Figures for large data: a sender list of 50,000 addresses (load, show, select all and move,
// save) and a 10 MB event log (load, show, add entries with and without trimming).
// "bench_lists --show addresses|passwords|responses|log" shows a page with sample data;
// "bench_lists --grab DIR" saves the main window on each of those tabs as DIR/<Tab>.png.
#include "core/config/SettingsStore.h"
#include "core/data/DataRoot.h"
#include "core/lists/PasswordList.h"
#include "core/lists/ReplyTexts.h"
#include "core/lists/SenderList.h"
#include "core/session/EventLog.h"
#include "core/session/Person.h"
#include "core/session/Workspace.h"
#include "gui/AddressesPage.h"
#include "gui/AutoResponsesPage.h"
#include "gui/LogPage.h"
#include "gui/MainWindow.h"
#include "gui/PasswordOverridePage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

// A Person that never interacts: tell returns at once, ask answers false, askValue gives an empty
// value and compose gives nothing. This lets the pages be built and driven without dialogs.
class NobodyPerson : public Person
{
public:
    QCoro::Task<> tell(QString, QString, Icon) override { co_return; }
    QCoro::Task<bool> ask(QString, QString) override { co_return false; }
    QCoro::Task<QByteArray> askValue(QString, bool) override { co_return QByteArray(); }
    QCoro::Task<std::optional<Composed>> compose(QByteArray) override { co_return std::nullopt; }
};

// Pads the step name to 58 columns and right-aligns the milliseconds in 6, so the rows line up.
// The cast to long long matches %lld whatever type qint64 is on the platform.
void report(const char* what, qint64 ms)
{
    std::printf("%-58s %6lld ms\n", what, static_cast<long long>(ms));
}

// Five rounds of event processing also run the events posted while earlier ones were handled, so a
// step's time includes the deferred work it caused.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Builds a scratch data root and times each step with one timer that is restarted before the step.
// It returns 1 as soon as a load or save fails; otherwise it returns the outcome of the final log
// save.
int measure()
{
    // QTemporaryDir removes the directory and everything in it when measure returns.
    QTemporaryDir dir;
    const DataRoot root(dir.path());
    QDir().mkpath(root.dataDir());
    SettingsStore settings(dir.path() + QStringLiteral("/settings.ini"));

    QByteArray file;
    for (int i = 0; i < 50000; ++i)
        file += "Person Number " + QByteArray::number(i) + " <person" + QByteArray::number(i) +
                "@example" + QByteArray::number(i % 97) + ".com>\r\n";
    {
        // The enclosing block closes the file before load reads it, so every byte has reached the
        // disk.
        QFile f(root.file(QStringLiteral("goodaddr.dat")));
        f.open(QIODevice::WriteOnly);
        f.write(file);
    }
    std::printf("goodaddr.dat: 50,000 addresses, %lld bytes\n",
                static_cast<long long>(file.size()));

    SenderList accept, refuse, domainAccept, domainRefuse;
    NobodyPerson person;
    QElapsedTimer t;

    t.start();
    // The result is checked only after its row is printed, so a failed load still reports its
    // time.
    auto loaded = accept.load(root.file(QStringLiteral("goodaddr.dat")));
    report("load 50,000 addresses", t.elapsed());
    if (!loaded)
        return 1;

    t.start();
    AddressesPage page(accept, refuse, domainAccept, domainRefuse, person);
    // A fixed size makes every run paint the same area.
    page.resize(411, 453);
    page.show();
    settle();
    report("build the Addresses page and show it (first paint)", t.elapsed());

    t.start();
    // repaint paints at once rather than scheduling a paint, so the time covers drawing the last
    // rows.
    page.AddressAcceptList->scrollToBottom();
    page.AddressAcceptList->repaint();
    report("scroll to the last row and repaint", t.elapsed());

    t.start();
    // The list now holds 50,001 entries, the count the save row reports.
    accept.append("one more <more@example.com>");
    settle();
    report("append one entry to the shown list", t.elapsed());

    t.start();
    auto saved = accept.save(root.file(QStringLiteral("goodaddr.dat")));
    report("save 50,001 addresses", t.elapsed());
    if (!saved)
        return 1;

    t.start();
    // A single range from row 10,000 to row 34,999 covers 25,000 rows, as one Shift-click would.
    page.AddressAcceptList->selectionModel()->select(
        QItemSelection(accept.index(10000), accept.index(34999)), QItemSelectionModel::Select);
    // i runs 0, 2, …, 998: 500 single rows at 40,000, 40,014, … 46,986. All of them lie past the
    // range and inside the list.
    for (int i = 0; i < 1000; i += 2)
        page.AddressAcceptList->selectionModel()->select(accept.index(40000 + i * 7),
                                                         QItemSelectionModel::Select);
    report("select 25,000 rows by Shift and 500 more by Ctrl", t.elapsed());
    t.start();
    // The move acts on the selection made just above.
    page.AddressMoveRefuseClick();
    settle();
    report("move them to the refuse list", t.elapsed());

    t.start();
    page.AddressAcceptList->selectAll();
    page.AcceptAddressRemoveClick();
    settle();
    report("select all remaining and remove them", t.elapsed());

    // The event log.
    QByteArray log;
    int n = 0;
    // Lines are added until the log reaches 10 MB; n counts them for the trim limits set below.
    while (log.size() < 10 * 1024 * 1024) {
        log += "12:34:56 (12/1/2026) -- Deleted message from Someone " + QByteArray::number(n) +
               " <someone@spam.example> Subject: Offer number " + QByteArray::number(n) + "\r\n";
        ++n;
    }
    {
        QFile f(root.file(QStringLiteral("log.dat")));
        f.open(QIODevice::WriteOnly);
        f.write(log);
    }
    std::printf("log.dat: %d lines, %lld bytes\n", n, static_cast<long long>(log.size()));
    EventLog events;
    // The page exists but stays hidden during the load, so the load row excludes painting and the
    // next row times the first show.
    LogPage logPage(events);
    logPage.resize(411, 453);
    t.start();
    auto logLoaded = events.load(root, settings);
    report("load the 10 MB log while the Log page is hidden", t.elapsed());
    if (!logLoaded)
        return 1;
    t.start();
    logPage.show();
    settle();
    report("show the Log page with it for the first time", t.elapsed());
    // A limit 100,000 above the n lines loaded leaves room for all 1,000 new entries, the case
    // reported as no trimming.
    events.setClearAfterText(QString::number(n + 100000));
    t.start();
    for (int i = 0; i < 1000; ++i)
        events.AddLogEntry("Deleted message from x@y Subject: entry " + QByteArray::number(i));
    settle();
    report("1,000 entries added to it, no trimming (per 1,000)", t.elapsed());

    // A limit of n sits below the n + 1,000 lines the log now holds, the case reported as trimming
    // one per entry.
    events.setClearAfterText(QString::number(n));
    t.start();
    for (int i = 0; i < 1000; ++i)
        events.AddLogEntry("Deleted message from x@y Subject: entry " + QByteArray::number(i));
    settle();
    report("1,000 entries added to it, each trimming one (per 1,000)", t.elapsed());

    // There is no settle after this loop, so only the log's own work is timed; the show that
    // follows measures the catching up.
    logPage.hide();
    t.start();
    for (int i = 0; i < 1000; ++i)
        events.AddLogEntry("Deleted message from x@y Subject: entry " + QByteArray::number(i));
    report("1,000 entries, each trimming one, page hidden (per 1,000)", t.elapsed());
    t.start();
    logPage.show();
    settle();
    report("show the page again (catches up with them)", t.elapsed());

    t.start();
    auto logSaved = events.save(root, settings);
    report("save the 10 MB log", t.elapsed());
    return logSaved ? 0 : 1;
}

// Fills the lists, a password list, one reply text and a 12-entry log in memory, without a data
// root. It then opens the page chosen by name as a top-level window until it is closed. An unknown
// name returns 2; "offense" opens the responses page on the tab at index 3.
int show(const QString& which)
{
    SenderList accept, refuse, domainAccept, domainRefuse;
    accept.setEntries({"anna@friends.example", "Bob Smith <bob@work.example>",
                       "newsletter@club.example", "j\xc3\xbcrgen@m\xc3\xbcller.example"});
    refuse.setEntries({"offers@spam.example", "winner@lottery.example"});
    domainAccept.setEntries({"family.example", "university.example"});
    domainRefuse.setEntries({"spam.example", "bulk-mail.example", "cheap-pills.example"});
    PasswordList passwords;
    // Inserting in an unsorted, mixed-case order lets the page show the order insertSorted
    // produces.
    for (const char* p : {"zebra", "Mango", "apple", "blue moon"})
        passwords.insertSorted(p);
    ReplyTexts texts;
    texts.setText(ReplyTexts::Reply::Unknown,
                  "Hello,\r\n\r\nI use a filter against unsolicited mail. Your message has not "
                  "reached me yet: please reply to this message and keep the code below, and I "
                  "will read it.\r\n\r\nSorry for the inconvenience.");
    EventLog log;
    log.setClearAfterText(QStringLiteral("100"));
    for (int i = 0; i < 12; ++i)
        log.AddLogEntry("Deleted message from offers" + QByteArray::number(i) +
                        "@spam.example (refused address) Subject: Amazing offer number " +
                        QByteArray::number(i));
    NobodyPerson person;

    // The page is deleted before show returns, so it goes before the local lists it was built on.
    QWidget* page = nullptr;
    if (which == QLatin1String("addresses"))
        page = new AddressesPage(accept, refuse, domainAccept, domainRefuse, person);
    else if (which == QLatin1String("passwords"))
        page = new PasswordOverridePage(passwords, person);
    else if (which == QLatin1String("responses"))
        page = new AutoResponsesPage(texts);
    else if (which == QLatin1String("log"))
        page = new LogPage(log);
    else if (which == QLatin1String("offense")) {
        auto* responses = new AutoResponsesPage(texts);
        responses->ResponsesPageControl->setCurrentIndex(3);
        page = responses;
    }
    if (!page)
        return 2;
    page->setWindowTitle(QStringLiteral("Quorvex"));
    page->resize(411, 453);
    page->move(40, 40);
    page->show();
    // exec runs until the last window is closed and returns the code passed to exit.
    const int code = QApplication::exec();
    delete page;
    return code;
}

// The real main window on a scratch data root with sample data; each tab saved as a PNG.
int grabWindow(const QString& outDir)
{
    // Creates every data file empty and then overwrites a few with samples. It writes settings.ini
    // pointing at the scratch root, loads a Workspace from it, and saves an image of the main
    // window for each of four tabs.
    QTemporaryDir dir;
    const DataRoot root(dir.path());
    QDir().mkpath(root.dataDir());
    // Each name from dataFileNames, plus the requests file, exists before loadAll runs, even when
    // it has no content.
    for (const QString& name : DataRoot::dataFileNames()) {
        QFile f(root.file(name));
        f.open(QIODevice::WriteOnly);
    }
    QFile(root.file(DataRoot::requestsFileName())).open(QIODevice::WriteOnly);
    // Opening WriteOnly truncates, so write replaces the empty file made above.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(root.file(QLatin1String(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    };
    write("goodaddr.dat", "anna@friends.example\r\nBob Smith <bob@work.example>\r\n"
                          "newsletter@club.example\r\nj\xc3\xbcrgen@m\xc3\xbcller.example\r\n");
    write("badaddr.dat", "offers@spam.example\r\nwinner@lottery.example\r\n");
    write("gooddom.dat", "family.example\r\nuniversity.example\r\n");
    write("baddom.dat", "spam.example\r\nbulk-mail.example\r\ncheap-pills.example\r\n");
    write("passwords.dat", "zebra\r\nMango\r\napple\r\nblue moon\r\n");
    write("unknown.txt", "Hello,\r\n\r\nI use a filter against unsolicited mail. Your message has "
                         "not reached me yet: please reply to this message and keep the code "
                         "below, and I will read it.\r\n\r\nSorry for the inconvenience.");
    QByteArray log;
    // Times run " 9:10:07" to " 9:19:07" and then wrap, because i % 10 gives the minute digit; the
    // leading space pads the hour to two columns.
    for (int i = 0; i < 14; ++i)
        log += " 9:1" + QByteArray::number(i % 10) +
               ":07 (12/1/2026) -- Deleted message from offers" + QByteArray::number(i) +
               "@spam.example (refused address) Subject: Amazing offer\r\n";
    write("log.dat", log);
    {
        // QSettings sits in its own block so it writes the file when destroyed, before
        // SettingsStore reads it.
        QSettings ini(dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Directories/DataRoot"), dir.path());
        ini.setValue(QStringLiteral("Log/Clear After"), QStringLiteral("100"));
    }
    Workspace workspace(
        std::make_unique<SettingsStore>(dir.path() + QStringLiteral("/settings.ini")));
    // readDataRoot runs first; || skips loadAll when it fails, and either failure returns 1.
    if (!workspace.readDataRoot() || !workspace.loadAll()) {
        std::printf("could not load the scratch data root\n");
        return 1;
    }
    NobodyPerson person;
    MainWindow window(workspace, person);
    window.show();
    settle();
    const QStringList tabs{QStringLiteral("AddressesTab"), QStringLiteral("AutoResponsesTab"),
                           QStringLiteral("LogTab"), QStringLiteral("PasswordOverrideTab")};
    for (const QString& name : tabs) {
        // Tabs are found by object name; a missing one returns 1 after the earlier images are
        // already saved.
        QWidget* page = window.findChild<QWidget*>(name);
        if (!page)
            return 1;
        window.MainTabs()->setCurrentWidget(page);
        // Settling before grab lets the newly chosen tab paint, so the image shows it.
        settle();
        const QString file = outDir + u'/' + name + QStringLiteral(".png");
        window.grab().save(file);
        std::printf("saved %s\n", qPrintable(file));
    }
    return 0;
}

} // namespace

// QApplication is needed in every mode because the pages are widgets. "--show" and "--grab" need a
// third argument; anything else runs measure.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("--show"))
        return show(args.at(2));
    if (args.size() >= 3 && args.at(1) == QLatin1String("--grab"))
        return grabWindow(args.at(2));
    return measure();
}
