// The daily figures as a person meets them: `quorvexctl check` on different days (the clock
// moved with faketime), `quorvexctl stats` printing each day's counts, and the "Statistics"
// page of the real `quorvex` drawing them on a private X display.
#include "JourneyAccount.h"
#include "JourneyDesktop.h"
#include "JourneyProgram.h"
#include "TestServers.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTest>

namespace {

// Path to the preloadable libfaketime library; initTestCase fails the run if it is absent, because
// every shifted-clock run below depends on it.
const QString kFaketime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");

// A minimal message with CRLF breaks and a fixed Date header, so only the sender decides how a
// check treats it.
QByteArray message(const QByteArray& from, const QByteArray& subject)
{
    return "From: " + from + "\r\nTo: me@journey.test\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n\r\nhello\r\n";
}

// The account's environment with the clock `days` ahead.
QProcessEnvironment later(QProcessEnvironment env, int days)
{
    // Preloading the library makes the child see shifted wall-clock time: FAKETIME "+3d" puts it
    // three days ahead.
    env.insert(QStringLiteral("LD_PRELOAD"), kFaketime);
    env.insert(QStringLiteral("FAKETIME"), QStringLiteral("+%1d").arg(days));
    // Monotonic clocks stay real, so waits and timeouts inside the child are not shifted along
    // with the date.
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    // The sanitizer runtime would insist on coming first; the preloaded clock is harmless.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                   QStringLiteral(":verify_asan_link_order=0"));
    // env is taken by value, so the caller's environment keeps its real clock.
    return env;
}

// Counts pixels whose RGB matches color, masking off the alpha byte, so an opaque 0xffe53935 pixel
// matches 0xe53935; it visits every pixel of the image.
int pixelsOf(const QImage& image, QRgb color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (color & 0xffffff) ? 1 : 0;
    return n;
}

} // namespace

class StatsJourneyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void checksOnDifferentDaysAreCountedAndDrawn();
};

void StatsJourneyTest::initTestCase()
{
    // Each tool must be on PATH; a missing one fails the whole case and names the tool.
    for (const char* tool : {"Xvfb", "trayer", "xdotool", "import"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing (scripts/deps --test installs it)")
                                 .arg(QLatin1String(tool))));
    }
    QVERIFY2(QFileInfo::exists(kFaketime), "faketime is missing (scripts/deps --test)");
    // Creates the shared servers before the first test function rather than inside it.
    TestServers::instance();
}

void StatsJourneyTest::checksOnDifferentDaysAreCountedAndDrawn()
{
    Desktop desktop;
    QVERIFY(desktop.isValid());
    TestServers& servers = TestServers::instance();
    const TestServers::Mailbox box = servers.newMailbox();
    Account account;
    QVERIFY(account.setup(desktop));
    QVERIFY(account.configure(desktop, box, false));
    // This address goes into the refuse list before any check, so every message from it is counted
    // as refused.
    const QByteArray spammer = TestServers::uniqueAddress("junk.test");
    {
        // The inner scope closes the file, so its CRLF line is on disk before the tool reads it.
        QFile list(account.root() + QStringLiteral("/data/badaddr.dat"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(spammer + "\r\n");
    }
    // Each call runs one check with the clock days ahead; status starts at -1, so a run that never
    // sets it fails the comparison with 0.
    const auto check = [&](int days) {
        int status = -1;
        run(binary(QStringLiteral("quorvexctl")), {QStringLiteral("check")},
            later(account.env(desktop), days), &status);
        return status;
    };

    // Tomorrow: a stranger is challenged, the spammer refused.
    servers.putMessage(box, message(TestServers::uniqueAddress("stranger.test"), "hello"));
    // Day one: the stranger adds to challenged and the spammer adds to refused.
    servers.putMessage(box, message(spammer, "offer"));
    QCOMPARE(check(1), 0);
    // Both messages have left the server, so the next check starts empty.
    QCOMPARE(servers.messageCount(box), 0);
    // The day after: nothing. Three days on: the spammer twice.
    QCOMPARE(check(2), 0);
    servers.putMessage(box, message(spammer, "offer again"));
    servers.putMessage(box, message(spammer, "last offer"));
    // Day three: two refusals on the same day.
    QCOMPARE(check(3), 0);

    int status = -1;
    // Run at the same three-day offset, four days cover today through today+3.
    const QByteArray printed =
        run(binary(QStringLiteral("quorvexctl")),
            {QStringLiteral("stats"), QStringLiteral("--days"), QStringLiteral("4")},
            later(account.env(desktop), 3), &status);
    QCOMPARE(status, 0);
    // The test process itself is not preloaded, so this is the real date, and line(n, …) names the
    // day the check with offset n ran on.
    const QDate today = QDate::currentDate();
    const auto line = [&today](int days, const char* counts) {
        return today.addDays(days).toString(Qt::ISODate).toLatin1() + '\t' + counts;
    };
    // A header row, then one tab-separated row per day, oldest first; line(3, …) is the day with
    // refused 2.
    const QList<QByteArray> expected{
        "date\tkept\tchallenged\trefused\tsilent\trequests\treturned\tdelivered",
        line(0, "0\t0\t0\t0\t0\t0\t0"),
        line(1, "0\t1\t1\t0\t0\t0\t0"),
        line(2, "0\t0\t0\t0\t0\t0\t0"),
        line(3, "0\t0\t2\t0\t0\t0\t0"),
    };
    // trimmed drops the final break, so split yields exactly five lines.
    QCOMPARE(printed.trimmed().split('\n'), expected);

    // The window three days on, its "Statistics" page (the seventh) chosen with Ctrl+Tab:
    // the challenged and refused bars are drawn in their colours.
    QVERIFY(account.ctl(desktop, {QStringLiteral("config"), QStringLiteral("set"),
                                  QStringLiteral("First Time/First Time"), QStringLiteral("1")}) ==
            0);
    Program quorvex;
    // The window runs at the same three-day offset, so its statistics include every day checked.
    quorvex.start(later(account.env(desktop), 3));
    const QString welcome = desktop.waitForWindow(QStringLiteral("Welcome!"));
    QVERIFY(!welcome.isEmpty());
    // Return dismisses the welcome window so the main window appears.
    desktop.keys(welcome, QStringLiteral("Return"));
    const QString window = desktop.waitForWindow(QStringLiteral("Quorvex"));
    QVERIFY(!window.isEmpty());
    QTest::qWait(500);
    // Six Ctrl+Tab steps from the first page reach the seventh.
    for (int tab = 0; tab < 6; ++tab)
        desktop.keys(window, QStringLiteral("ctrl+Tab"));
    const auto barsDrawn = [&desktop] {
        // A PNG of the whole root window, captured with import and decoded in memory.
        const QImage screen = QImage::fromData(
            run(QStringLiteral("import"),
                {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")},
                desktop.env()));
        // More than 50 pixels of each colour, so a few stray pixels cannot pass as bars.
        return pixelsOf(screen, 0xe53935) > 50 && pixelsOf(screen, 0x1e88e5) > 50;
    };
    // Drawing lags behind the key presses, so the check is retried for up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(barsDrawn(), 30000);
    QVERIFY(quorvex.running());
}

QTEST_GUILESS_MAIN(StatsJourneyTest)
#include "tst_journeys_stats.moc"
