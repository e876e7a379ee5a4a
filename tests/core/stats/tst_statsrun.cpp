// The figures as real mail checks and deliveries from the quarantine record them: a check
// against the local Dovecot and SMTP sink on a temporary data root, stats.dat read back.
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "TestServers.h"

#include "core/config/FilterSettings.h"
#include "core/quarantine/QuarantineDelivery.h"
#include "core/session/MailCheck.h"
#include "core/session/RunSetup.h"
#include "core/session/Workspace.h"
#include "core/stats/DailyStats.h"

#include <QCoroTask>
#include <QTest>

namespace {

using Category = DayFigures::Category;

const QByteArray kMe = "me@quorvex.test";

QByteArray message(const QByteArray& from, const QByteArray& subject,
                   const QByteArray& extraHeaders = {})
{
    return "From: " + from + "\r\nTo: " + kMe + "\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0100\r\n" + extraHeaders + "\r\nhello\r\n";
}

struct Setup
{
    TempDataRoot root;
    ScriptedPerson person;
    std::unique_ptr<Workspace> ws;
    std::unique_ptr<MailCheck> check;

    explicit Setup(const TestServers::Mailbox& box)
    {
        auto& servers = TestServers::instance();
        SettingsStore store(root.settingsFile());
        store.WriteString("Servers", "POP3 Server", servers.popPlain());
        store.WriteString("Servers", "SMTP Server", servers.smtpPlain());
        store.WriteString("Servers", "User Name", QString::fromUtf8(box.user));
        store.WriteString("Servers", "MailPassword", QString::fromUtf8(box.password));
        store.WriteBool("Servers", "Save Password", true);
        store.WriteString("Servers", "Return Address", QString::fromUtf8(kMe));
        store.WriteString("MagicNumber", "MagicNumber",
                          QStringLiteral("QWERTYUIOPASDFGHJKLZXCVBN"));
        (void)store.sync();
    }
    void open()
    {
        ws = std::make_unique<Workspace>(std::make_unique<SettingsStore>(root.settingsFile()));
        ws->setDataRoot(root.path());
        QVERIFY(ws->loadAll().ok());
        check = std::make_unique<MailCheck>(RunSetup::parts(*ws), ws->scheduler(), person);
    }
    DayFigures today() const
    {
        DailyStats stats;
        stats.load(root.file(DailyStats::fileName()));
        return stats.days(QDate::currentDate(), QDate::currentDate()).first();
    }
};

} // namespace

class StatsRunTest : public QObject
{
    Q_OBJECT

private slots:
    void checkAndDeliveryCountOnce();
    void keptMailCountsOnce();
};

void StatsRunTest::checkAndDeliveryCountOnce()
{
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    Setup s(box);
    const QByteArray spammer = TestServers::uniqueAddress("junk.test");
    s.root.write("badaddr.dat", spammer + "\r\n");
    servers.putMessage(box, message(spammer, "one"));
    servers.putMessage(box, message("Spam <" + spammer + ">", "two"));
    servers.putMessage(box, message(TestServers::uniqueAddress("stranger.test"), "hello"));
    servers.putMessage(box, message(TestServers::uniqueAddress("lists.test"), "news",
                                    "Auto-Submitted: auto-generated\r\n"));
    s.open();

    const MailCheck::Report report = QCoro::waitFor(s.check->ProcessMail());
    QVERIFY2(report.ok(), qPrintable(report.reason));
    QCOMPARE(servers.messageCount(box), 0);
    DayFigures day = s.today();
    QCOMPARE(day.count(Category::Refused), 2);
    QCOMPARE(day.count(Category::Challenged), 1);
    QCOMPARE(day.count(Category::Silent), 1);
    QCOMPARE(day.count(Category::Kept), 0);
    QCOMPARE(day.refusedSenders(), (QHash<QByteArray, int>{{spammer.toLower(), 2}}));
    // The page sees the workspace's figures at once.
    QCOMPARE(s.ws->stats().days(QDate::currentDate(), QDate::currentDate()).first(), day);

    // One held copy delivered: counted where both the window and quorvexctl deliver.
    const QByteArray id = s.ws->quarantine().entries().first().id;
    const auto delivered =
        QCoro::waitFor(QuarantineDelivery::DeliverHeld(*s.ws, s.person, {id}, false));
    QVERIFY(delivered);
    QCOMPARE(delivered->delivered.size(), 1);
    QCOMPARE(s.today().count(Category::Delivered), 1);

    // The delivered copy comes back to the mailbox: kept, but no new decision to count.
    const QList<TestServers::SentMessage> sent = servers.sentTo(kMe);
    QVERIFY(!sent.isEmpty());
    servers.putMessage(box, sent.last().bytes);
    const MailCheck::Report second = QCoro::waitFor(s.check->ProcessMail());
    QVERIFY2(second.ok(), qPrintable(second.reason));
    QCOMPARE(servers.messageCount(box), 1);
    day.add(Category::Delivered);
    QVERIFY(s.today() == day);
}

void StatsRunTest::keptMailCountsOnce()
{
    // Mail left on the server is counted the day it is first kept: not again when a later
    // check skips it as known, nor when a change makes a check decide it afresh.
    auto& servers = TestServers::instance();
    const auto box = servers.newMailbox();
    Setup s(box);
    const QByteArray friendAddress = TestServers::uniqueAddress("pal.test");
    s.root.write("goodaddr.dat", friendAddress + "\r\n");
    servers.putMessage(box, message(friendAddress, "one"));
    servers.putMessage(box, message(friendAddress, "two"));
    s.open();

    MailCheck::Report report = QCoro::waitFor(s.check->ProcessMail());
    QVERIFY2(report.ok(), qPrintable(report.reason));
    QCOMPARE(s.today().count(Category::Kept), 2);

    report = QCoro::waitFor(s.check->ProcessMail());
    QVERIFY2(report.ok(), qPrintable(report.reason));
    QCOMPARE(report.known, 2);
    QCOMPARE(s.today().count(Category::Kept), 2);

    // Whatever the decision read changes, so both are decided again; still kept, not recounted.
    s.ws->filter().setTechnique(FilterSettings::TechniqueAccept);
    report = QCoro::waitFor(s.check->ProcessMail(MailCheck::Scope::Everything));
    QVERIFY2(report.ok(), qPrintable(report.reason));
    QCOMPARE(report.handled, 2);
    QCOMPARE(s.today().count(Category::Kept), 2);

    // A third message is new: counted.
    servers.putMessage(box, message(friendAddress, "three"));
    report = QCoro::waitFor(s.check->ProcessMail());
    QVERIFY2(report.ok(), qPrintable(report.reason));
    QCOMPARE(s.today().count(Category::Kept), 3);
}

QTEST_GUILESS_MAIN(StatsRunTest)
#include "tst_statsrun.moc"
