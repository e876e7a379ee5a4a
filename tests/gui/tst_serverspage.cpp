// The Servers page's server rows (host, encryption, port) against the one server setting they
// make, and "Test Connection" against the real servers: every step shown, the window free
// meanwhile, a stalled server cancelled at once, and an untrusted certificate put to the person
// and trusted for that server only.
#include "FaultServer.h"
#include "ScriptedPerson.h"
#include "TempDataRoot.h"
#include "TestServers.h"
#include "core/session/Workspace.h"
#include "gui/ConnectionTestDialog.h"
#include "gui/ServersPage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSslCertificate>
#include <QTest>

namespace {

using Encryption = ServerAddress::Encryption;

// Builds a Servers page over a new settings file in a temporary data root. The file holds a
// DataRoot entry plus the given [Servers] lines. The workspace loads that file, and the page is
// created only if loading succeeds. Any failure leaves page null, which every test checks before
// using it.
struct Page
{
    // Declared first so it is destroyed last, after the workspace and page that use its settings
    // file.
    TempDataRoot root;
    // Tests queue answers (values, trusts) into it beforehand and read what it was asked (prompts,
    // certificates) afterwards.
    ScriptedPerson person;
    std::unique_ptr<Workspace> workspace;
    // Declared after workspace, so it is destroyed first, before the workspace it was built on.
    std::unique_ptr<ServersPage> page;

    explicit Page(const QByteArray& servers = {})
    {
        QFile f(root.settingsFile());
        // If the file cannot be written, the constructor returns with both workspace and page
        // null.
        if (!f.open(QIODevice::WriteOnly))
            return;
        // The servers text is appended raw under [Servers]. Callers therefore write keys the way
        // QSettings stores them in INI form, with %20 for each space.
        f.write("[Directories]\nDataRoot=" + root.path().toUtf8() + "\n[Servers]\n" + servers);
        f.close();
        workspace =
            std::make_unique<Workspace>(std::make_unique<SettingsStore>(root.settingsFile()));
        // loadAll runs only if readDataRoot succeeded, and either failure leaves page null.
        if (!workspace->readDataRoot().ok() || !workspace->loadAll().ok())
            return;
        page = std::make_unique<ServersPage>(*workspace, person);
    }
    ServerSettings& servers() { return workspace->servers(); }
    // Reads the file through a fresh QSettings, so it sees only what was actually saved, not the
    // workspace's memory. A missing key gives an empty string.
    QString stored(const QString& key) const
    {
        return QSettings(root.settingsFile(), QSettings::IniFormat).value(key).toString();
    }
    Encryption popEncryption() const
    {
        // The combo's item data holds each Encryption as an int, and this casts the current one
        // back.
        return Encryption(page->Pop3Encryption()->currentData().toInt());
    }
    void choosePop(Encryption encryption) const
    {
        // Selects by item data rather than by index, so the order of the entries does not matter.
        // The tests expect the selection to update the setting, just as a person's choice would.
        page->Pop3Encryption()->setCurrentIndex(page->Pop3Encryption()->findData(int(encryption)));
    }
    // Runs Test Connection to its end; the dialog it left open.
    ConnectionTestDialog* test()
    {
        // click only starts the test. The dialog is fetched from the page afterwards.
        page->TestConnection()->click();
        ConnectionTestDialog* dialog = page->testDialog();
        if (!dialog)
            return nullptr;
        // The spy is created after click, so a done signal emitted during click would be missed
        // and the wait would time out, giving null.
        QSignalSpy done(dialog, &ConnectionTestDialog::done);
        // Waits up to two minutes. On timeout it returns null, so the caller's QVERIFY fails
        // instead of reading an unfinished dialog.
        if (!done.wait(120000))
            return nullptr;
        return dialog;
    }
};

} // namespace

class ServersPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void settingShownInParts_data();
    void settingShownInParts();
    void partsMakeTheSetting();
    void wholeServerTypedIsTakenApart();
    void testConnectionShowsEverySteps();
    void testConnectionCancelsAtOnce();
    void untrustedCertificateIsAsked_data();
    void untrustedCertificateIsAsked();
};

void ServersPageTest::settingShownInParts_data()
{
    // stored holds the raw [Servers] lines. The other columns are what the host field, encryption
    // combo, port box and warning should show.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("host");
    QTest::addColumn<Encryption>("encryption");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("warning");
    // With no setting, the host shows "<Please Enter>", and Automatic goes with port 110.
    QTest::newRow("first start") << QByteArray() << "<Please Enter>" << Encryption::Automatic << 110
                                 << false;
    QTest::newRow("bare host") << QByteArray("POP3%20Server=pop.example.org\n") << "pop.example.org"
                               << Encryption::Automatic << 110 << false;
    // An explicit 995 with no scheme stays Automatic: the port box shows the number given and does
    // not switch the choice to TLS.
    QTest::newRow("published TLS port") << QByteArray("POP3%20Server=pop.gmail.com:995\n")
                                        << "pop.gmail.com" << Encryption::Automatic << 995 << false;
    // The pop3s scheme selects Tls, and without a port the box shows 995.
    QTest::newRow("pop3s scheme") << QByteArray("POP3%20Server=pop3s://mail.example.com\n")
                                  << "mail.example.com" << Encryption::Tls << 995 << false;
    // pop3+plain selects None with its own port, and this is the only row that expects the
    // warning.
    QTest::newRow("no encryption, own port")
        << QByteArray("POP3%20Server=pop3+plain://pop.lan:1110\n") << "pop.lan" << Encryption::None
        << 1110 << true;
    // Text that does not parse as a server is still shown whole as the host, with defaults for the
    // rest.
    QTest::newRow("not a server yet") << QByteArray("POP3%20Server=mail example\n")
                                      << "mail example" << Encryption::Automatic << 110 << false;
}

void ServersPageTest::settingShownInParts()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, host);
    QFETCH(Encryption, encryption);
    QFETCH(int, port);
    QFETCH(bool, warning);
    Page p(stored);
    QVERIFY(p.page);
    QCOMPARE(p.page->Pop3Text()->text(), host);
    QCOMPARE(p.popEncryption(), encryption);
    QCOMPARE(p.page->Pop3Port()->value(), port);
    // The page is never shown, so isVisibleTo tells whether the warning would be visible once the
    // page is.
    QCOMPARE(p.page->EncryptionWarning()->isVisibleTo(p.page.get()), warning);
    // Showing a setting never changes it: an existing settings file is written back as it was.
    const QString before = p.stored(QStringLiteral("Servers/POP3 Server"));
    QVERIFY(p.servers().SaveServers().ok());
    QCOMPARE(p.stored(QStringLiteral("Servers/POP3 Server")),
             before.isEmpty() ? QStringLiteral("<Please Enter>") : before);
}

void ServersPageTest::partsMakeTheSetting()
{
    // Both servers start as bare hosts, so each row begins at Automatic with its default port.
    Page p("POP3%20Server=pop.example.org\nSMTP%20Server=smtp.example.org\n");
    QVERIFY(p.page);
    // A port left at the choice's own follows the choice.
    p.choosePop(Encryption::Tls);
    // Choosing Tls writes the scheme. The port stays out of the setting while it equals that
    // choice's default.
    QCOMPARE(p.servers().pop3Server(), QStringLiteral("pop3s://pop.example.org"));
    QCOMPARE(p.page->Pop3Port()->value(), 995);
    // 2995 differs from 995, so the port now appears in the setting.
    p.page->Pop3Port()->setValue(2995);
    QCOMPARE(p.servers().pop3Server(), QStringLiteral("pop3s://pop.example.org:2995"));
    // A port the person set stays when the choice changes.
    p.choosePop(Encryption::StartTls);
    // StartTls maps to the pop3 scheme, which keeps it distinct from pop3s for Tls.
    QCOMPARE(p.servers().pop3Server(), QStringLiteral("pop3://pop.example.org:2995"));
    QVERIFY(!p.page->EncryptionWarning()->isVisibleTo(p.page.get()));
    p.choosePop(Encryption::None);
    // None maps to pop3+plain and shows a warning that names the protocol.
    QCOMPARE(p.servers().pop3Server(), QStringLiteral("pop3+plain://pop.example.org:2995"));
    QVERIFY(p.page->EncryptionWarning()->isVisibleTo(p.page.get()));
    QVERIFY(p.page->EncryptionWarning()->text().contains(QLatin1String("POP3")));
    p.choosePop(Encryption::Automatic);
    p.page->Pop3Port()->setValue(995);
    // Automatic writes no scheme, so a port set by hand appears as a bare host:port.
    QCOMPARE(p.servers().pop3Server(), QStringLiteral("pop.example.org:995"));
    QVERIFY(!p.page->EncryptionWarning()->isVisibleTo(p.page.get()));
    // The SMTP row is its own.
    auto* smtpEncryption = p.page->SmtpEncryption();
    // For SMTP, Tls gives smtps and a default port of 465, which is left out of the setting.
    smtpEncryption->setCurrentIndex(smtpEncryption->findData(int(Encryption::Tls)));
    QCOMPARE(p.servers().smtpServer(), QStringLiteral("smtps://smtp.example.org"));
    QCOMPARE(p.page->SmtpPort()->value(), 465);
    // A change from elsewhere (a load, the command line) shows in the three.
    p.servers().setPop3Server(QStringLiteral("pop3s://other.example.org:9995"));
    QCOMPARE(p.page->Pop3Text()->text(), QStringLiteral("other.example.org"));
    QCOMPARE(p.popEncryption(), Encryption::Tls);
    QCOMPARE(p.page->Pop3Port()->value(), 9995);
    // Saved as composed.
    QVERIFY(p.servers().SaveServers().ok());
    QCOMPARE(p.stored(QStringLiteral("Servers/SMTP Server")),
             QStringLiteral("smtps://smtp.example.org"));
}

void ServersPageTest::wholeServerTypedIsTakenApart()
{
    // The host starts as "<Please Enter>", so it is cleared before typing.
    Page p;
    QVERIFY(p.page);
    QLineEdit* host = p.page->Pop3Text();
    host->clear();
    // Typed key by key, so the setting follows each character.
    QTest::keyClicks(host, "pop3s://mail.example.com:9995");
    // While typing, the text is the setting as it stands.
    QCOMPARE(p.servers().pop3Server(), QStringLiteral("pop3s://mail.example.com:9995"));
    // Emitted directly instead of moving focus or pressing Return. The split into parts happens on
    // this signal.
    Q_EMIT host->editingFinished();
    QCOMPARE(host->text(), QStringLiteral("mail.example.com"));
    QCOMPARE(p.popEncryption(), Encryption::Tls);
    QCOMPARE(p.page->Pop3Port()->value(), 9995);
    // Splitting changes only the display: the setting afterwards equals the text that was typed.
    QCOMPARE(p.servers().pop3Server(), QStringLiteral("pop3s://mail.example.com:9995"));
}

void ServersPageTest::testConnectionShowsEverySteps()
{
    // The servers are shared across tests, so a new mailbox keeps the count at exactly the two
    // messages put here.
    auto& servers = TestServers::instance();
    const auto mailbox = servers.newMailbox();
    servers.putMessage(mailbox, "Subject: a\r\n\r\na\r\n");
    servers.putMessage(mailbox, "Subject: b\r\n\r\nb\r\n");
    Page p;
    QVERIFY(p.page);
    p.servers().setPop3Server(servers.pop3s());
    p.servers().setSmtpServer(servers.smtpPlain());
    p.servers().setUserName(QString::fromLatin1(mailbox.user));
    // No password is set, so the test has to ask. The queued value is the answer ScriptedPerson
    // gives to that prompt.
    p.person.values.enqueue(mailbox.password);

    ConnectionTestDialog* dialog = p.test();
    QVERIFY(dialog);
    // The password was asked once, as for a check.
    QCOMPARE(p.person.prompts, QStringList{QStringLiteral("Please enter mail password")});
    const auto& steps = dialog->test().steps();
    // Six steps: every one must pass, with a failing one reporting its detail, and three of them
    // are checked for their text.
    QCOMPARE(steps.size(), 6);
    for (const auto& step : steps)
        QVERIFY2(step.state == ConnectionTest::State::Passed, qPrintable(step.detail));
    QCOMPARE(steps.at(0).detail, QStringLiteral("encrypted (TLS)"));
    QCOMPARE(steps.at(2).detail, QStringLiteral("2 message(s) waiting"));
    QVERIFY2(steps.at(4).detail.contains(QLatin1String("encrypted (TLS), logged in as")),
             qPrintable(steps.at(4).detail));
    // Every step is on screen with its result.
    const auto details = dialog->findChildren<QLabel*>(QStringLiteral("StepDetail"));
    // There is one StepDetail label per step, so each result is on screen, not only a summary.
    QCOMPARE(details.size(), 6);
    QCOMPARE(details.at(2)->text(), QStringLiteral("2 message(s) waiting"));
    // Once the test has ended, the button reads Close. The next test checks that it reads Cancel
    // while running.
    QCOMPARE(dialog->closeButton()->text(), QStringLiteral("&Close"));
    // Testing the connection leaves both messages on the server.
    QCOMPARE(servers.messageCount(mailbox), 2);
}

void ServersPageTest::testConnectionCancelsAtOnce()
{
    // A server that never greets: the test waits, the window does not, Cancel ends it.
    FaultServer silent(QByteArray(), "+OK\r\n");
    Page p;
    QVERIFY(p.page);
    p.servers().setPop3Server(silent.address());
    p.servers().setUserName(QStringLiteral("user"));
    // With a password set, no prompt stands between the click and the server.
    p.servers().setPassword(QStringLiteral("pw"));
    p.page->TestConnection()->click();
    ConnectionTestDialog* dialog = p.page->testDialog();
    QVERIFY(dialog);
    // Polls until the first step is listed, meaning the test has started and is waiting on the
    // server.
    QTRY_COMPARE(dialog->test().steps().size(), 1);
    // The test is still running after QTRY turned the event loop, which shows the window stayed
    // responsive during the wait.
    QVERIFY(dialog->isRunning());
    QCOMPARE(dialog->closeButton()->text(), QStringLiteral("&Cancel"));
    // This time the spy exists before the click, so even an immediate done is caught.
    QSignalSpy done(dialog, &ConnectionTestDialog::done);
    dialog->closeButton()->click();
    // The ten-second limit makes the test fail if Cancel waits for the server.
    QVERIFY(done.wait(10000));
    // done carries false for a test that did not succeed.
    QCOMPARE(done.first().first().toBool(), false);
    QCOMPARE(dialog->test().steps().first().state, ConnectionTest::State::Failed);
    QCOMPARE(dialog->test().steps().first().detail, QStringLiteral("Cancelled."));
}

void ServersPageTest::untrustedCertificateIsAsked_data()
{
    QTest::addColumn<bool>("trust");
    QTest::newRow("refused") << false;
    QTest::newRow("trusted") << true;
}

void ServersPageTest::untrustedCertificateIsAsked()
{
    QFETCH(bool, trust);
    auto& servers = TestServers::instance();
    const auto mailbox = servers.newMailbox();
    Page p;
    QVERIFY(p.page);
    p.servers().setPop3Server(servers.pop3s());
    p.servers().setSmtpServer(servers.smtps());
    p.servers().setUserName(QString::fromLatin1(mailbox.user));
    p.servers().setPassword(QString::fromLatin1(mailbox.password));
    // The fingerprint of the test servers' certificate, in CertificateProblem's form, to compare
    // with what the person is shown and what is stored.
    const QString fingerprint = CertificateProblem::fingerprintOf(
        QSslCertificate::fromPath(servers.dir() + QStringLiteral("/certs/server.crt")).first());
    // Only the system's authorities: the test CA is unknown, as a self-signed server's is.
    const QByteArray caFile = qgetenv("QUORVEX_CA_FILE");
    // The variable is restored right after the run and before QVERIFY can return early, so later
    // tests get it back even if test() failed.
    qunsetenv("QUORVEX_CA_FILE");
    // Two answers are queued. When trusting, one is used per server. When refusing, only the first
    // is used.
    p.person.trusts << trust << trust;
    ConnectionTestDialog* dialog = p.test();
    qputenv("QUORVEX_CA_FILE", caFile);
    QVERIFY(dialog);

    // A refusal stops at POP3, so one certificate is put to the person. Trusting leads to a second
    // question for SMTP.
    QCOMPARE(p.person.certificates.size(), trust ? 2 : 1);
    // The question names the server as address:port, so a trust covers that endpoint only.
    QCOMPARE(p.person.certificates.first().server(),
             QStringLiteral("127.0.0.1:%1").arg(servers.pop3sPort()));
    QCOMPARE(p.person.certificates.first().fingerprint(), fingerprint);
    const QString popEntry = p.stored(QStringLiteral("Servers/POP3 Certificate"));
    const QString smtpEntry = p.stored(QStringLiteral("Servers/SMTP Certificate"));
    if (!trust) {
        // A refusal stores nothing, and the failed first step names the fingerprint.
        QCOMPARE(popEntry, QString());
        QCOMPARE(dialog->test().steps().first().state, ConnectionTest::State::Failed);
        QVERIFY(dialog->test().steps().first().detail.contains(fingerprint));
        return;
    }
    // Stored at once, for that server; the test ran again and got through both servers.
    QCOMPARE(popEntry, QStringLiteral("127.0.0.1:%1 %2").arg(servers.pop3sPort()).arg(fingerprint));
    QCOMPARE(smtpEntry,
             QStringLiteral("127.0.0.1:%1 %2").arg(servers.smtpsPort()).arg(fingerprint));
    QCOMPARE(p.person.certificates.last().server(),
             QStringLiteral("127.0.0.1:%1").arg(servers.smtpsPort()));
    for (const auto& step : dialog->test().steps())
        QVERIFY2(step.state == ConnectionTest::State::Passed, qPrintable(step.detail));
    // The in-memory setting equals what the file holds, so the trust was written at once.
    QCOMPARE(p.servers().pop3Certificate(), popEntry);
}

QTEST_MAIN(ServersPageTest)
#include "tst_serverspage.moc"
