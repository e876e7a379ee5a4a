// The "Detect..." button beside the e-mail address on the Servers page, the dialog it opens,
// and the offer of detection at a first start without servers. These run on the provider
// table only: nothing leaves the machine (the network sources are exercised by the journeys
// in a namespace of their own).
#include "ScriptedPerson.h"
#include "TempDataRoot.h"

#include "core/config/ServerSettings.h"
#include "core/session/Workspace.h"
#include "gui/DesktopSession.h"
#include "gui/DetectDialog.h"
#include "gui/MainWindow.h"
#include "gui/ServersPage.h"

#include <QCoroTask>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

class DetectDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void detectButtonFillsTheServers_data();
    void detectButtonFillsTheServers();
    void badAddressIsTold();
    void secondClickReusesTheDialog();
    void firstStartOffersDetection();
};

void DetectDialogTest::detectButtonFillsTheServers_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("pop3");
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("shown"); // in the result or the notes
    QTest::newRow("gmail") << "anna@gmail.com"
                           << "pop3s://pop.gmail.com:995"
                           << "smtps://smtp.gmail.com:465"
                           << "Enable POP";
    QTest::newRow("outlook") << "bo@outlook.com"
                             << "pop3s://outlook.office365.com:995"
                             << "smtp-mail.outlook.com:587"
                             << "OAuth2";
    QTest::newRow("icloud, no pop3") << "cy@icloud.com" << QString() << "smtp.mail.me.com:587"
                                     << "no POP3";
}

void DetectDialogTest::detectButtonFillsTheServers()
{
    QFETCH(QString, address);
    QFETCH(QString, pop3);
    QFETCH(QString, smtp);
    QFETCH(QString, shown);
    TempDataRoot root;
    Workspace ws(std::make_unique<SettingsStore>(root.settingsFile()));
    ScriptedPerson person;
    ServersPage page(ws, person);
    page.show();
    page.ReturnAddress()->setText(address);

    // The button sits beside the address and looks it up at once.
    QVERIFY(page.DetectButton()->isVisible());
    page.DetectButton()->click();
    auto* dialog = page.findChild<DetectDialog*>(QStringLiteral("DetectDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->found().has_value());
    auto* result = dialog->findChild<QLabel*>(QStringLiteral("DetectResult"));
    auto* notes = dialog->findChild<QLabel*>(QStringLiteral("DetectNotes"));
    auto* apply = dialog->findChild<QPushButton*>(QStringLiteral("DetectApply"));
    QVERIFY(result && notes && apply);
    const QString text = result->text() + notes->text();
    QVERIFY2(text.contains(shown), qPrintable(text));
    if (!smtp.isEmpty())
        QVERIFY(result->text().contains(smtp));

    if (pop3.isEmpty()) {
        // Nothing to use: the fields stay as they were.
        QVERIFY(!apply->isEnabled());
        QCOMPARE(ws.servers().pop3Server(), ServerSettings::placeholder());
        return;
    }
    QVERIFY(result->text().contains(pop3));
    QVERIFY(apply->isEnabled());
    apply->click();
    // The page shows each server as its host, encryption and port; the setting keeps the line.
    const auto hostOf = [](const QString& server) {
        return server.section(QStringLiteral("://"), -1).section(u':', 0, 0);
    };
    QCOMPARE(page.Pop3Text()->text(), hostOf(pop3));
    QCOMPARE(page.SmtpText()->text(), hostOf(smtp));
    QCOMPARE(ws.servers().smtpServer(), smtp);
    QCOMPARE(page.UsernameText()->text(), address);
    QCOMPARE(ws.servers().pop3Server(), pop3);
    // Microsoft takes no password: the page turns to its browser sign-in.
    const bool microsoft = address.endsWith(QLatin1String("@outlook.com"));
    QCOMPARE(ws.servers().usesOAuth(), microsoft);
    QCOMPARE(page.SignIn()->isVisible(), microsoft);
    if (microsoft)
        QCOMPARE(page.OAuthProvider()->currentData().toString(), QStringLiteral("Microsoft"));
    QTRY_VERIFY(!page.findChild<DetectDialog*>(QStringLiteral("DetectDialog")));
}

void DetectDialogTest::badAddressIsTold()
{
    TempDataRoot root;
    Workspace ws(std::make_unique<SettingsStore>(root.settingsFile()));
    ScriptedPerson person;
    ServersPage page(ws, person);
    page.show();
    DetectDialog* dialog = page.DetectClick();
    auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("DetectAddress"));
    QVERIFY(address);
    // The first-start placeholder is not offered as an address.
    QVERIFY(address->text().isEmpty());
    address->setText(QStringLiteral("anna at example.com"));
    dialog->findChild<QPushButton*>(QStringLiteral("DetectStart"))->click();
    auto* progress = dialog->findChild<QLabel*>(QStringLiteral("DetectProgress"));
    QTRY_VERIFY(progress->text().contains(QLatin1String("not an e-mail address")));
    QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("DetectApply"))->isEnabled());
    QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("DetectStart"))->isEnabled());
    dialog->findChild<QPushButton*>(QStringLiteral("DetectClose"))->click();
    QTRY_VERIFY(!page.findChild<DetectDialog*>(QStringLiteral("DetectDialog")));
}

void DetectDialogTest::secondClickReusesTheDialog()
{
    TempDataRoot root;
    Workspace ws(std::make_unique<SettingsStore>(root.settingsFile()));
    ScriptedPerson person;
    ServersPage page(ws, person);
    page.show();
    page.ReturnAddress()->setText(QStringLiteral("anna@gmail.com"));
    DetectDialog* first = page.DetectClick();
    QTRY_VERIFY(first->found().has_value());
    QCOMPARE(first->found()->pop3, QStringLiteral("pop3s://pop.gmail.com:995"));
    // The window stays usable beside it; the next click looks up the address now on the page.
    QVERIFY(!first->isModal());
    page.ReturnAddress()->setText(QStringLiteral("bo@posteo.de"));
    DetectDialog* second = page.DetectClick();
    QCOMPARE(second, first);
    QTRY_VERIFY(second->found() &&
                second->found()->pop3 == QStringLiteral("pop3s://posteo.de:995"));
    QCOMPARE(page.findChildren<DetectDialog*>().size(), 1);
}

void DetectDialogTest::firstStartOffersDetection()
{
    TempDataRoot root;
    QFile f(root.settingsFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Directories]\nDataRoot=" + root.path().toUtf8() + "\n");
    f.close();
    ScriptedPerson person;
    DesktopSession session(std::make_unique<SettingsStore>(root.settingsFile()), &person);
    QVERIFY(QCoro::waitFor(session.start()));
    MainWindow& window = session.window();
    QVERIFY(window.isVisible());
    QCOMPARE(window.MainTabs()->currentWidget()->objectName(), QStringLiteral("ServersTab"));
    auto* dialog = window.findChild<DetectDialog*>(QStringLiteral("DetectDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    dialog->findChild<QLineEdit*>(QStringLiteral("DetectAddress"))
        ->setText(QStringLiteral("di@posteo.de"));
    dialog->DetectClick();
    QTRY_VERIFY(dialog->found().has_value());
    dialog->ApplyClick();
    QCOMPARE(window.serversPage()->Pop3Text()->text(), QStringLiteral("posteo.de"));
    QCOMPARE(window.serversPage()->ReturnAddress()->text(), QStringLiteral("di@posteo.de"));
}

QTEST_MAIN(DetectDialogTest)
#include "tst_detectdialog.moc"
