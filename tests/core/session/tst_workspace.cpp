/*
 * Tests for Workspace covering the fixed order of its loader and saver steps and how readDataRoot
 * accepts or refuses the DataRoot setting. They also check that loadAll followed by SaveAll gives
 * back the data files and settings, that a failing saver lets later savers run while a failing
 * loader stops the rest, that the mail scheduler follows the server settings, and that
 * InstanceLock is exclusive. Most tests follow the same call order: write a settings file naming a
 * temporary data root, call readDataRoot, then loadAll, and only then SaveAll.
 */
#include "TempDataRoot.h"
#include "core/config/SettingKey.h"
#include "core/filter/ReplyThrottle.h"
#include "core/session/InstanceLock.h"
#include "core/session/Workspace.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

namespace {

// Overwrites the root's settings file with a [Directories] section whose DataRoot is the temporary
// root, then appends extra as raw INI text, so extra may open further sections. The returned
// Workspace has not yet read its data root, so callers still call readDataRoot before loadAll.
std::unique_ptr<Workspace> workspaceOn(const TempDataRoot& root, const QByteArray& extra = {})
{
    QFile f(root.settingsFile());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write("[Directories]\nDataRoot=" + root.path().toUtf8() + "\n" + extra);
    f.close();
    return std::make_unique<Workspace>(std::make_unique<SettingsStore>(root.settingsFile()));
}

// Reduces each step to its name so a whole sequence can be compared as one QStringList.
QStringList names(const QList<Workspace::Step>& steps)
{
    QStringList list;
    for (const auto& step : steps)
        list << step.name;
    return list;
}

} // namespace

class WorkspaceTest : public QObject
{
    Q_OBJECT

private slots:
    void ordersAreTheDocumentedOnes();
    void dataRoot_data();
    void dataRoot();
    void loadAllThenSaveAllRoundTrips();
    void everySettingRoundTripsByteForByte();
    void saveAllRefusedBeforeLoading();
    void failedSaverDoesNotStopTheRest();
    void failedLoaderStopsTheRest();
    void checkMailDrivesTheScheduler();
    void lockIsExclusive();
};

// Pins the exact sequence of the 14 loaders and 12 savers, with "sync settings" as the last saver.
// Moving, adding or renaming a step changes what this comparison expects.
void WorkspaceTest::ordersAreTheDocumentedOnes()
{
    TempDataRoot root;
    auto ws = workspaceOn(root);
    QCOMPARE(names(ws->loaders()),
             (QStringList{"LoadSuspend", "LoadLog", "LoadServers", "LoadReplyTexts",
                          "LoadPasswords", "LoadLists", "LoadTechnique", "LoadPendingRequests",
                          "LoadRequestCodes", "LoadReturnCodes", "LoadIssueTimes",
                          "LoadMagicNumber", "LoadQuarantine", "LoadStatistics"}));
    QCOMPARE(
        names(ws->savers()),
        (QStringList{"SaveReplyTexts", "SaveServers", "SavePasswords", "SaveLists", "SaveLog",
                     "SaveTechnique", "SavePendingRequests", "SaveIssueTimes", "SaveMagicNumber",
                     "SaveSuspend", "SaveQuarantineDays", "sync settings"}));
}

// Each row's line is written alone under [Directories]. The error column holds a substring the
// error text must contain, and an empty value means the line is accepted.
void WorkspaceTest::dataRoot_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::newRow("missing") << QByteArray() << "Error #001";
    QTest::newRow("error") << QByteArray("DataRoot=error") << "Error #001";
    // The marker is matched case-sensitively: "Error" is not taken as the marker and is refused
    // later, as a path that is not absolute.
    QTest::newRow("Error is a path, not the marker")
        << QByteArray("DataRoot=Error") << "not an absolute path";
    QTest::newRow("relative") << QByteArray("DataRoot=data") << "not an absolute path";
    QTest::newRow("empty") << QByteArray("DataRoot=") << "not an absolute path";
    // INI quoting keeps the blank inside the value, so the check sees "/srv/filter " untrimmed and
    // reports the blank.
    QTest::newRow("trailing blank") << QByteArray("DataRoot=\"/srv/filter \"") << "blank space";
    QTest::newRow("leading blank") << QByteArray("DataRoot=\" /srv/filter\"") << "blank space";
    QTest::newRow("absolute") << QByteArray("DataRoot=/srv/filter") << "";
}

void WorkspaceTest::dataRoot()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, error);
    // Builds the settings file by hand rather than through workspaceOn, so the DataRoot line is
    // exactly the row's text, or is absent.
    QTemporaryDir dir;
    QFile f(dir.filePath("s.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Directories]\n" + line + "\n");
    f.close();
    Workspace ws(std::make_unique<SettingsStore>(dir.filePath("s.ini")));
    const auto read = ws.readDataRoot();
    if (error.isEmpty()) {
        QVERIFY(read.ok());
        // An accepted root maps plain file names into its data subfolder, for example "log.dat"
        // becomes "/srv/filter/data/log.dat".
        QCOMPARE(ws.dataRoot().path(), QStringLiteral("/srv/filter"));
        QCOMPARE(ws.dataRoot().file("log.dat"), QStringLiteral("/srv/filter/data/log.dat"));
    } else {
        QVERIFY(!read.ok());
        QVERIFY2(read.errorText().contains(error), qPrintable(read.errorText()));
        // After a refusal the workspace holds no data root at all, not the refused value.
        QVERIFY(ws.dataRoot().isEmpty());
    }
}

// loadAll reads the files and SaveAll writes them back in the stored form: CRLF line ends, sorted
// passwords and empty lines kept.
void WorkspaceTest::loadAllThenSaveAllRoundTrips()
{
    TempDataRoot root;
    root.write("goodaddr.dat", "friend@example.com\n\nother@example.org");
    root.write("passwords.dat", "zebra\r\nApple\r\n");
    root.write("unknown.txt", "Hello\nthere");
    root.write("requests.dat", "Ann <ann@x.org>\r\nHi\r\nMon, 1 Jan 2024\r\n");
    root.write("reqcodes.dat", "ABCDEFGHIJKLMNOP\r\n");
    // "%20" is how QSettings stores a blank in a key, so these become "Log/Clear After" and
    // "Technique/Technique" when read back further down.
    auto ws = workspaceOn(root, "[Log]\nClear%20After=50\n[Technique]\nTechnique=3\n");
    QVERIFY(ws->readDataRoot().ok());
    QVERIFY(ws->CheckDataFiles().ok());
    const auto loaded = ws->loadAll();
    QVERIFY2(loaded.ok(), qPrintable(loaded.errorText()));
    // Three entries, because the blank line between the two addresses counts as an entry.
    QCOMPARE(ws->addressAccept().count(), 3);
    // Passwords come back sorted: "Apple" is first even though it was written second.
    QCOMPARE(ws->passwords().entry(0), QByteArray("Apple"));
    // Reply text lines are joined with CRLF in memory, and no line end is added after the last
    // line.
    QCOMPARE(ws->replyTexts().text(ReplyTexts::Reply::Unknown), QByteArray("Hello\r\nthere"));
    QCOMPARE(ws->requests().PendingRequestCount(), 1);
    QCOMPARE(ws->codes().RequestCodes().size(), 1);
    QCOMPARE(ws->filter().technique(), 3);
    QCOMPARE(ws->log().clearAfterText(), QStringLiteral("50"));

    const auto saved = ws->SaveAll();
    QVERIFY2(saved.ok(), qPrintable(saved.errorText()));
    // After saving, every list line ends in CRLF, including the last line, which had none. The
    // empty entry survives as an empty line.
    QCOMPARE(root.read("goodaddr.dat"),
             QByteArray("friend@example.com\r\n\r\nother@example.org\r\n"));
    QCOMPARE(root.read("passwords.dat"), QByteArray("Apple\r\nzebra\r\n"));
    QCOMPARE(root.read("unknown.txt"), QByteArray("Hello\r\nthere"));
    QCOMPARE(root.read("requests.dat"), QByteArray("Ann <ann@x.org>\r\nHi\r\nMon, 1 Jan 2024\r\n"));
    QSettings s(root.settingsFile(), QSettings::IniFormat);
    QCOMPARE(s.value("Log/Clear After").toString(), QStringLiteral("50"));
    QCOMPARE(s.value("Technique/Technique").toString(), QStringLiteral("3"));
    // SaveAll also writes keys the file did not hold: a 25-character MagicNumber and "0" for the
    // two flags checked next.
    QCOMPARE(s.value("MagicNumber/MagicNumber").toString().size(), 25);
    QCOMPARE(s.value("AutoResponses/RepeatOffendersNoMessage").toString(), QStringLiteral("0"));
    QCOMPARE(s.value("Passwords/Disable Override").toString(), QStringLiteral("0"));
}

void WorkspaceTest::everySettingRoundTripsByteForByte()
{
    // A settings file in the form the program writes it (sections and names in order), with a
    // value other than the default for every key of the table: loading and saving it changes
    // no byte.
    TempDataRoot root;
    // Sections and keys appear in sorted order with blank lines between sections, so that a byte
    // comparison is possible after SaveAll.
    const QByteArray ini = "[AutoResponses]\n"
                           "RepeatOffendersNoMessage=1\n"
                           "\n"
                           "[Directories]\n"
                           "DataRoot=" +
                           root.path().toUtf8() +
                           "\n\n"
                           "[First%20Time]\n"
                           "First%20Time=0\n"
                           "\n"
                           "[Log]\n"
                           "Clear%20After=50\n"
                           "\n"
                           "[MagicNumber]\n"
                           "MagicNumber=ABCDEFGHIJKLMNOPQRSTUVWXY\n"
                           "\n"
                           "[Passwords]\n"
                           "Disable%20Override=1\n"
                           "\n"
                           "[Servers]\n"
                           "Authentication=OAuth2\n"
                           "Check%20Mail=1\n"
                           "Check%20Minutes=7\n"
                           "Mail%20Program=mutt -R\n"
                           "MailPassword=s3cret\n"
                           "OAuth%20Authorization%20URL=https://id.example.org/authorize\n"
                           "OAuth%20Client%20ID=quorvex-desktop\n"
                           "OAuth%20Client%20Secret=not-so-secret\n"
                           "OAuth%20Provider=Custom\n"
                           "OAuth%20Scope=mail offline\n"
                           "OAuth%20Token%20URL=https://id.example.org/token\n"
                           "OAuth%20Tokens=1 YWNjZXNz cmVmcmVzaA 1893456000\n"
                           "POP3%20Certificate=pop.example.org:110 AB:CD\n"
                           "POP3%20Server=pop.example.org\n"
                           "Return%20Address=me@example.org\n"
                           "SMTP%20Certificate=smtp.example.org:587 EF:01\n"
                           "SMTP%20Server=smtp.example.org:587\n"
                           "Save%20Password=1\n"
                           "User%20Name=me\n"
                           "\n"
                           "[Session]\n"
                           "Start%20At%20Login=1\n"
                           "\n"
                           "[Suspend]\n"
                           "SuspendOnStart=1\n"
                           "\n"
                           "[Technique]\n"
                           "Daily%20Challenge%20Limit=150\n"
                           "Expire%20Days=45\n"
                           "Quarantine%20Days=12\n"
                           "Reply%20Period%20Hours=6\n"
                           "Technique=3\n"
                           "Trusted%20Authentication%20Server=mx.example.org\n";
    {
        QFile f(root.settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ini);
    }
    // A key added to the table must be added here too.
    const QSettings file(root.settingsFile(), QSettings::IniFormat);
    // Checks that the fixture covers the whole key table. Each id maps back to the same path, and
    // each key is present with a non-default value, so a saver that wrote a default instead of the
    // loaded value would change a byte.
    for (const SettingKey& key : SettingKey::all()) {
        QCOMPARE(SettingKey::of(key.id).path(), key.path());
        QVERIFY2(file.contains(key.path()), qPrintable(key.path()));
        QVERIFY2(file.value(key.path()).toString() != key.defaultValue, qPrintable(key.path()));
    }

    Workspace ws(std::make_unique<SettingsStore>(root.settingsFile()));
    QVERIFY(ws.readDataRoot().ok());
    QCOMPARE(ws.dataRoot().path(), root.path());
    const auto loaded = ws.loadAll();
    QVERIFY2(loaded.ok(), qPrintable(loaded.errorText()));
    // "First Time=0" in the file means this is not a first start.
    QVERIFY(!ws.firstStart());
    QCOMPARE(ws.servers().pop3Server(), QStringLiteral("pop.example.org"));
    QCOMPARE(ws.servers().smtpServer(), QStringLiteral("smtp.example.org:587"));
    QCOMPARE(ws.servers().userName(), QStringLiteral("me"));
    QCOMPARE(ws.servers().returnAddress(), QStringLiteral("me@example.org"));
    QCOMPARE(ws.servers().mailProgram(), QStringLiteral("mutt -R"));
    QCOMPARE(ws.servers().password(), QStringLiteral("s3cret"));
    QVERIFY(ws.servers().usesOAuth());
    QCOMPARE(ws.servers().oauthProvider(), QStringLiteral("Custom"));
    QCOMPARE(ws.servers().oauthClientId(), QStringLiteral("quorvex-desktop"));
    QCOMPARE(ws.servers().oauthClientSecret(), QStringLiteral("not-so-secret"));
    QCOMPARE(ws.servers().oauthAuthorizationUrl(),
             QStringLiteral("https://id.example.org/authorize"));
    QCOMPARE(ws.servers().oauthTokenUrl(), QStringLiteral("https://id.example.org/token"));
    QCOMPARE(ws.servers().oauthScope(), QStringLiteral("mail offline"));
    QVERIFY(ws.servers().savePassword());
    QVERIFY(ws.servers().checkMail());
    // Check Minutes=7 gives a timer interval of 7 × 60000 = 420000 ms.
    QCOMPARE(ws.scheduler().mailTimerInterval(), 7 * 60000);
    QCOMPARE(ws.filter().technique(), 3);
    QCOMPARE(ws.filter().trustedAuthServer(), QByteArray("mx.example.org"));
    QCOMPARE(ws.filter().expireDays(), 45);
    QCOMPARE(ws.filter().magicNumber(), QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXY"));
    QVERIFY(ws.filter().suspendOnStart());
    QCOMPARE(ws.quarantine().keepDays(), 12);
    QVERIFY(ws.passwords().disableOverride());
    QVERIFY(ws.replyTexts().repeatOffendersNoMessage());
    QCOMPARE(ws.log().clearAfterText(), QStringLiteral("50"));
    // The throttle's limits are read and written by the run and the Technique page, not by
    // the savers.
    const ReplyThrottle::Limits limits = ReplyThrottle::readLimits(ws.settings());
    QCOMPARE(limits.periodHours, 6);
    QCOMPARE(limits.dailyChallenges, 150);
    // The limits are written back unchanged so that their keys keep the same bytes when the file
    // is compared.
    ReplyThrottle::writeLimits(ws.settings(), limits);

    // Called on a file whose First Time is already 0, so the bytes are still expected to be
    // identical after saving.
    QVERIFY(ws.finishFirstStart().ok());
    const auto saved = ws.SaveAll();
    QVERIFY2(saved.ok(), qPrintable(saved.errorText()));
    QFile f(root.settingsFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A whole-file comparison, which also covers key order, blank lines and the "%20" escapes.
    QCOMPARE(f.readAll(), ini);
}

// SaveAll before loadAll is refused, and goodaddr.dat keeps the bytes it had before the call.
void WorkspaceTest::saveAllRefusedBeforeLoading()
{
    TempDataRoot root;
    root.write("goodaddr.dat", "keep@example.com\r\n");
    auto ws = workspaceOn(root);
    QVERIFY(ws->readDataRoot().ok());
    QVERIFY(!ws->SaveAll().ok());
    QCOMPARE(root.read("goodaddr.dat"), QByteArray("keep@example.com\r\n"));
}

// A directory is put at goodaddr.dat's path, so SaveLists reports an error while the savers after
// it still write their files.
void WorkspaceTest::failedSaverDoesNotStopTheRest()
{
    TempDataRoot root;
    auto ws = workspaceOn(root);
    QVERIFY(ws->readDataRoot().ok());
    QVERIFY(ws->loadAll().ok());
    // Adds a request after loading, so requests.dat only holds it if SavePendingRequests ran.
    ws->requests().AddPendingRequest("x@y", "s", "d");
    // goodaddr.dat cannot be replaced once it is a folder: SaveLists fails.
    QVERIFY(QFile::remove(root.file("goodaddr.dat")));
    QVERIFY(QDir().mkdir(root.file("goodaddr.dat")));
    const auto saved = ws->SaveAll();
    QVERIFY(!saved.ok());
    // The error text names the file that could not be written.
    QVERIFY2(saved.errorText().contains(root.file("goodaddr.dat")), qPrintable(saved.errorText()));
    // SavePendingRequests comes after SaveLists and still ran: one unwritable file must not
    // cost the person the requests learnt since the last save.
    QCOMPARE(root.read("requests.dat"), QByteArray("x@y\r\ns\r\nd\r\n"));
}

// With requests.dat removed, LoadPendingRequests reports an error naming that file.
// LoadRequestCodes comes later in the order and does not run, so reqcodes.dat is never read.
void WorkspaceTest::failedLoaderStopsTheRest()
{
    TempDataRoot root;
    root.write("reqcodes.dat", "ABCDEFGHIJKLMNOP\r\n");
    QVERIFY(QFile::remove(root.file("requests.dat")));
    auto ws = workspaceOn(root);
    QVERIFY(ws->readDataRoot().ok());
    const auto loaded = ws->loadAll();
    QVERIFY(!loaded.ok());
    QVERIFY2(loaded.errorText().contains(root.file("requests.dat")),
             qPrintable(loaded.errorText()));
    QVERIFY(ws->codes().RequestCodes().isEmpty()); // LoadRequestCodes comes later
    // A failed loadAll leaves the workspace marked as not loaded.
    QVERIFY(!ws->loaded());
}

// The scheduler tracks server settings as they change, with no reload in between: stepMinutes(1)
// turns 5 minutes into 6, so the interval is 360000 ms, and setCheckMail(false) turns the timer
// off.
void WorkspaceTest::checkMailDrivesTheScheduler()
{
    TempDataRoot root;
    auto ws = workspaceOn(root, "[Servers]\nCheck%20Mail=1\nCheck%20Minutes=5\n");
    QVERIFY(ws->readDataRoot().ok());
    QVERIFY(ws->loadAll().ok());
    MailScheduler& scheduler = ws->scheduler();
    QVERIFY(scheduler.mailTimerEnabled());
    QCOMPARE(scheduler.mailTimerInterval(), 5 * 60000);
    ws->servers().stepMinutes(1);
    QCOMPARE(scheduler.mailTimerInterval(), 6 * 60000);
    ws->servers().setCheckMail(false);
    QVERIFY(!scheduler.mailTimerEnabled());
}

// Both locks live in this one process, so the refusal text is expected to contain this process's
// own pid. Once the first lock is released, the same path can be locked again.
void WorkspaceTest::lockIsExclusive()
{
    TempDataRoot root;
    InstanceLock first;
    QVERIFY(first.acquire(root.path()).ok());
    QVERIFY(first.isLocked());
    InstanceLock second;
    const auto refused = second.acquire(root.path());
    QVERIFY(!refused.ok());
    QVERIFY2(refused.errorText().contains("already running"), qPrintable(refused.errorText()));
    QVERIFY(refused.errorText().contains(QString::number(QCoreApplication::applicationPid())));
    first.release();
    QVERIFY(second.acquire(root.path()).ok());
    // A data root that does not exist cannot be locked.
    InstanceLock third;
    // The lock needs the data root directory to exist.
    QVERIFY(!third.acquire(root.path() + "/missing").ok());
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which is what provides
// applicationPid above. The .moc include is needed because a Q_OBJECT class is declared in this
// .cpp file.
QTEST_GUILESS_MAIN(WorkspaceTest)
#include "tst_workspace.moc"
