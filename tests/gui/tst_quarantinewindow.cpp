/*
 * Runs the whole desktop program on a temporary data root and checks the quarantine page inside
 * its main window. Start writes a settings file and holds two copies before the program starts.
 * run then builds the session from those settings and waits for its start coroutine, after which
 * window, workspace and page() become usable. The delivery tests send through the shared test mail
 * servers and read back what arrived. The other tests check the tab order, the days-to-keep
 * setting and the count of copies held since a check began.
 */
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "TestServers.h"
#include "core/quarantine/Quarantine.h"
#include "core/session/Workspace.h"
#include "gui/DesktopSession.h"
#include "gui/MainWindow.h"
#include "gui/NotificationTray.h"
#include "gui/QuarantinePage.h"
#include "gui/TechniquePage.h"

#include <QCoroTask>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

// Written into the settings as the magic number; delivered copies are expected to carry it in a
// header line.
const QByteArray kMagic = "MNBVCXZLKJHGFDSAPOIUYTREW";

// The program started on a data root of the test's own, with copies already held.
struct Start
{
    TempDataRoot root;
    ScriptedPerson person;
    // The program as quorvex assembles it; workspace and window are its own.
    std::unique_ptr<DesktopSession> session;
    // Set only by run; null before it.
    Workspace* workspace = nullptr;
    MainWindow* window = nullptr;
    QList<QByteArray> ids; // oldest first

    // Extra settings text goes after the directory and magic-number sections, so a test can add
    // whole sections such as Servers or Technique.
    explicit Start(const QByteArray& settings = {})
    {
        QFile f(root.settingsFile());
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write settings");
        f.write("[Directories]\nDataRoot=" + root.path().toUtf8() +
                "\n[MagicNumber]\nMagicNumber=" + kMagic + "\n" + settings);
        f.close();
        // This store object lives only inside the constructor; the program opens the same data
        // root itself when run starts it.
        Quarantine q;
        if (!q.open(root.path()).ok())
            qFatal("cannot open the quarantine");
        const QDateTime now = QDateTime::currentDateTime();
        // Ann's copy is held two hours ago and the shop's one minute ago, so in the newest-first
        // list the shop copy is row 0 and Ann's is row 1.
        ids << q.hold("From: Ann <ann@example.org>\r\nSubject: Lunch?\r\n\r\nTomorrow?\r\n",
                      {"Refused", "Unknown Sender", "Ann <ann@example.org>", "Lunch?", "",
                       now.addSecs(-7200)})
                   .value();
        ids << q.hold("From: shop@example.com\r\nSubject: Receipt\r\n\r\nThanks.\r\n",
                      {"Refused", "On Domain Refuse List", "shop@example.com", "Receipt", "",
                       now.addSecs(-60)})
                   .value();
    }

    // Must be called before page, select or the window and workspace pointers are used; returns
    // whether the session started.
    bool run()
    {
        session = std::make_unique<DesktopSession>(
            std::make_unique<SettingsStore>(root.settingsFile()), &person);
        workspace = &session->workspace();
        window = &session->window();
        return QCoro::waitFor(session->start());
    }

    QuarantinePage* page() const { return window->findChild<QuarantinePage*>("QuarantineTab"); }

    // Replaces the selection with one full row and makes that row current.
    void select(int row) const
    {
        QTableView* view = page()->QuarantineMessages;
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect |
                                           QItemSelectionModel::Rows);
        view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                                QItemSelectionModel::NoUpdate);
    }
};

} // namespace

class QuarantineWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void tabAfterRequestsShowsHeldCopies();
    void deliverFromTheWindow_data();
    void deliverFromTheWindow();
    void passwordAskedWhenNotHeld();
    void daysToKeepOnTheTechniquePage();
    void lastCheckCountInHintAndStatus();
};

void QuarantineWindowTest::tabAfterRequestsShowsHeldCopies()
{
    Start s;
    QVERIFY(s.run());
    auto* tabs = s.window->findChild<QTabWidget*>("MainTabs");
    QVERIFY(tabs);
    const int requests = tabs->indexOf(s.window->findChild<QWidget*>("RequestsTab"));
    // The Quarantine tab must sit directly after the Requests tab.
    QCOMPARE(tabs->tabText(requests + 1), QStringLiteral("Quarantine"));
    QCOMPARE(tabs->widget(requests + 1), s.page());
    const QAbstractItemModel* m = s.page()->QuarantineMessages->model();
    QCOMPARE(m->rowCount(), 2);
    // Receipt, held a minute ago, is the newest and so row 0.
    QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("Receipt"));
    QVERIFY(s.page()->QuarantineSpace->text().startsWith(QStringLiteral("2 messages held")));
}

void QuarantineWindowTest::deliverFromTheWindow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("deliver") << "DeliverButton" << false;
    QTest::newRow("deliver and accept sender") << "DeliverAcceptButton" << true;
}

void QuarantineWindowTest::deliverFromTheWindow()
{
    QFETCH(QString, button);
    QFETCH(bool, accepted);
    TestServers& servers = TestServers::instance();
    const TestServers::Mailbox mailbox = servers.newMailbox();
    const QByteArray me = TestServers::uniqueAddress();
    // The settings hold a saved password, so delivery needs no prompt; the return address is
    // unique, so sentTo finds only this test's mail.
    Start s("[Servers]\nSMTP Server=" + servers.smtpPlain().toUtf8() +
            "\nUser Name=" + mailbox.user + "\nMailPassword=" + mailbox.password +
            "\nSave Password=1\nReturn Address=Me <" + me + ">\n");
    QVERIFY(s.run());
    s.select(1);                                       // Ann, the older one
    const qsizetype toldBefore = s.person.told.size(); // the first start's welcome
    QTest::mouseClick(s.page()->findChild<QPushButton*>(button), Qt::LeftButton);
    // Delivery goes through a real server, so the wait allows up to a minute.
    QTRY_VERIFY_WITH_TIMEOUT(!s.page()->isBusy(), 60000);
    // Nothing new may be told to the person during delivery; if something is, the failure shows
    // its text.
    QVERIFY2(s.person.told.size() == toldBefore, qPrintable(s.person.told.last().text));

    const auto sent = servers.sentTo(me);
    QCOMPARE(sent.size(), 1);
    // The delivered bytes are the held message unchanged, with one header carrying the magic
    // number put in front.
    QCOMPARE(sent.first().bytes, "X-Quorvex-Magic: " + kMagic +
                                     "\r\nFrom: Ann <ann@example.org>\r\nSubject: Lunch?\r\n\r\n"
                                     "Tomorrow?\r\n");
    // The delivered copy leaves the quarantine, so only Receipt remains.
    QCOMPARE(s.page()->QuarantineMessages->model()->rowCount(), 1);
    // Only the accepting button adds Ann's address to the accept list; the saved file then holds
    // it with a CRLF line end, and otherwise it reads as empty.
    QCOMPARE(s.workspace->addressAccept().entries().contains("ann@example.org"), accepted);
    QCOMPARE(s.root.read("goodaddr.dat"),
             accepted ? QByteArray("ann@example.org\r\n") : QByteArray());
}

void QuarantineWindowTest::passwordAskedWhenNotHeld()
{
    TestServers& servers = TestServers::instance();
    const TestServers::Mailbox mailbox = servers.newMailbox();
    const QByteArray me = TestServers::uniqueAddress();
    // There is no MailPassword and no Save Password, so the first delivery has to ask for one.
    Start s("[Servers]\nSMTP Server=" + servers.smtpPlain().toUtf8() +
            "\nUser Name=" + mailbox.user + "\nReturn Address=" + me + "\n");
    QVERIFY(s.run());
    // Cancelled: nothing is sent and the copy stays.
    s.select(0);
    QTest::mouseClick(s.page()->DeliverButton, Qt::LeftButton);
    QTRY_VERIFY(!s.page()->isBusy());
    // Asked exactly once, with this text.
    QCOMPARE(s.person.prompts, QStringList{"Please enter mail password"});
    QVERIFY(servers.sentTo(me).isEmpty());
    QCOMPARE(s.page()->QuarantineMessages->model()->rowCount(), 2);
    // Given: the message goes, and the password is kept for the next click.
    s.person.values.enqueue(mailbox.password);
    QTest::mouseClick(s.page()->DeliverButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!s.page()->isBusy(), 60000);
    QCOMPARE(servers.sentTo(me).size(), 1);
    // The given password is stored in the workspace's server settings.
    QCOMPARE(s.workspace->servers().password(), QString::fromUtf8(mailbox.password));
    // Row 0 is now Ann's copy, the only one left after Receipt was delivered.
    s.select(0);
    QTest::mouseClick(s.page()->DeliverButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!s.page()->isBusy(), 60000);
    QCOMPARE(servers.sentTo(me).size(), 2);
    // There is no new prompt, because the stored password served the second delivery.
    QCOMPARE(s.person.prompts.size(), 2);
}

void QuarantineWindowTest::daysToKeepOnTheTechniquePage()
{
    Start s("[Technique]\nQuarantine Days=12\n");
    QVERIFY(s.run());
    auto* spin = s.window->findChild<QSpinBox*>("QuarantineDays");
    QVERIFY(spin);
    QCOMPARE(spin->value(), 12);
    // The spin box and keepDays start from the settings value, and changing the box updates
    // keepDays at once.
    QCOMPARE(s.workspace->quarantine().keepDays(), 12);
    spin->setValue(0);
    // Zero is shown as the special text until deleted.
    QCOMPARE(spin->text(), QStringLiteral("until deleted"));
    spin->setValue(45);
    QCOMPARE(s.workspace->quarantine().keepDays(), 45);
    // SaveAll writes the new value back under the Technique section.
    QVERIFY(s.workspace->SaveAll().ok());
    QSettings settings(s.root.settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value("Technique/Quarantine Days").toString(), QStringLiteral("45"));
}

void QuarantineWindowTest::lastCheckCountInHintAndStatus()
{
    Start s;
    QVERIFY(s.run());
    auto* tray = s.window->findChild<NotificationTray*>();
    QVERIFY(tray);
    auto* status = s.window->findChild<QLabel*>("QuarantinedLabel");
    QVERIFY(status);
    // A fresh start has counted nothing, and the tray hint leaves the Quarantined part out.
    QCOMPARE(status->text(), QStringLiteral("0"));
    QVERIFY(!tray->hint().contains(QStringLiteral("Quarantined")));

    // What a check does: count from its start, hold what it deletes.
    Quarantine& q = s.workspace->quarantine();
    // startCounting begins a new count, and each hold after it raises the number shown in the
    // label and the hint.
    q.startCounting();
    for (int i = 0; i < 3; ++i)
        QVERIFY(q.hold("From: x@example.org\r\n\r\n",
                       {"Refused", "Unknown Sender", "x@example.org", "", "", QDateTime()})
                    .ok());
    QCOMPARE(status->text(), QStringLiteral("3"));
    // A nonzero count adds the Quarantined part at the end of the hint.
    QVERIFY2(tray->hint().endsWith(QStringLiteral(" , Quarantined: 3")), qPrintable(tray->hint()));
    // For a person to look at: the window on the Servers, Quarantine and Technique tabs.
    if (const QString out = qEnvironmentVariable("QUORVEX_SCREENSHOT_DIR"); !out.isEmpty()) {
        auto* tabs = s.window->findChild<QTabWidget*>("MainTabs");
        s.window->show();
        for (const char* name : {"ServersTab", "QuarantineTab", "TechniqueTab"}) {
            tabs->setCurrentWidget(s.window->findChild<QWidget*>(name));
            // Saves one image per tab, named after the tab's object name.
            QVERIFY(s.window->grab().save(out + u'/' + QLatin1String(name) + ".png"));
        }
    }
    // Five rows: the two copies held before the start plus the three held here.
    QCOMPARE(s.page()->QuarantineMessages->model()->rowCount(), 5);

    // The next check that deletes nothing.
    q.startCounting();
    // Starting a new count resets the label to zero and drops the part from the hint.
    QCOMPARE(status->text(), QStringLiteral("0"));
    QVERIFY(!tray->hint().contains(QStringLiteral("Quarantined")));
}

QTEST_MAIN(QuarantineWindowTest)
#include "tst_quarantinewindow.moc"
