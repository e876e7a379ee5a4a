// The built-in provider table: the answers a person gets for the large providers without any
// network, and the README and help page that list the same table.
#include "core/detect/AccountDetector.h"
#include "core/detect/MailProvider.h"

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// QCoro::waitFor needs a result it can make empty first.
QCoro::Task<std::optional<Result<DetectedAccount>>> detect(AccountDetector* detector,
                                                           QString address)
{
    auto found = co_await detector->detect(address);
    // The Result converts to the optional here, so waitFor always receives a filled value and
    // callers can dereference it at once.
    co_return found;
}

} // namespace

class MailProviderTest : public QObject
{
    Q_OBJECT

private slots:
    void everyEntryIsUsable();
    void detectAnswersFromTheTable_data();
    void detectAnswersFromTheTable();
    void addressesThatAreRefused_data();
    void addressesThatAreRefused();
    void listedCopiesMatchTheTable_data();
    void listedCopiesMatchTheTable();
};

void MailProviderTest::everyEntryIsUsable()
{
    // Collects domains across all providers, so a domain listed under two entries fails with
    // "<domain> twice". Each domain must also already be in lower case.
    QStringList seen;
    for (const MailProvider& provider : MailProvider::all()) {
        QVERIFY2(!provider.domains.isEmpty(), qPrintable(provider.name));
        for (const QString& domain : provider.domains) {
            QVERIFY2(!seen.contains(domain), qPrintable(domain + QStringLiteral(" twice")));
            QCOMPARE(domain, domain.toLower());
            seen << domain;
        }
        // Every server field is one the settings read, with its port written out.
        if (provider.offersPop3())
            QVERIFY2(ServerAddress::parse(provider.pop3, ServerAddress::Protocol::Pop3).ok(),
                     qPrintable(provider.pop3));
        if (!provider.smtp.isEmpty())
            QVERIFY2(ServerAddress::parse(provider.smtp, ServerAddress::Protocol::Smtp).ok(),
                     qPrintable(provider.smtp));
        // A provider without POP3 says so in a note.
        if (!provider.offersPop3())
            QVERIFY2(provider.notes().join(u' ').contains(QLatin1String("no POP3")),
                     qPrintable(provider.name));
    }
    // Each of these large-provider domains must have an entry, so removing one from the table
    // fails here with the domain as the message.
    for (const char* domain : {"gmail.com", "outlook.com", "hotmail.com", "yahoo.com", "aol.com",
                               "icloud.com", "fastmail.com", "gmx.net", "web.de", "mail.com",
                               "mailbox.org", "posteo.de", "zoho.com", "yandex.com", "proton.me"})
        QVERIFY2(MailProvider::forDomain(QLatin1String(domain)), domain);
}

// authservId is an empty string for providers whose row gives none.
void MailProviderTest::detectAnswersFromTheTable_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("pop3");
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("note"); // a text one of the notes must hold
    QTest::addColumn<QString>("authservId");
    QTest::newRow("gmail") << "anna@gmail.com"
                           << "pop3s://pop.gmail.com:995"
                           << "smtps://smtp.gmail.com:465"
                           << "When messages are accessed with POP"
                           << "mx.google.com";
    QTest::newRow("gmail app password") << "anna@googlemail.com"
                                        << "pop3s://pop.gmail.com:995"
                                        << "smtps://smtp.gmail.com:465"
                                        << "app password"
                                        << "mx.google.com";
    // The mixed-case domain still finds the entry, yet the user name is compared to the address
    // exactly as typed, capitals included.
    QTest::newRow("domain in capitals") << "Anna@GMail.COM"
                                        << "pop3s://pop.gmail.com:995"
                                        << "smtps://smtp.gmail.com:465"
                                        << "Enable POP"
                                        << "mx.google.com";
    // The SMTP field without a scheme is the STARTTLS form on 587, while POP3 keeps SSL on 995.
    QTest::newRow("hotmail needs oauth") << "bo@hotmail.com"
                                         << "pop3s://outlook.office365.com:995"
                                         << "smtp-mail.outlook.com:587"
                                         << "only through OAuth2" << QString();
    // An SMTP server is still given, even though POP3 is absent.
    QTest::newRow("icloud has no pop3") << "cy@icloud.com" << QString() << "smtp.mail.me.com:587"
                                        << "no POP3 at all" << QString();
    QTest::newRow("proton has no pop3")
        << "di@proton.me" << QString() << QString() << "no POP3" << QString();
    QTest::newRow("web.de starttls") << "ed@web.de"
                                     << "pop3s://pop3.web.de:995"
                                     << "smtp.web.de:587"
                                     << "switched on" << QString();
    QTest::newRow("posteo") << "fi@posteo.de"
                            << "pop3s://posteo.de:995"
                            << "smtps://posteo.de:465" << QString() << QString();
}

void MailProviderTest::detectAnswersFromTheTable()
{
    QFETCH(QString, address);
    QFETCH(QString, pop3);
    QFETCH(QString, smtp);
    QFETCH(QString, note);
    QFETCH(QString, authservId);
    // A fresh detector for each row. The spy counts progress signals, and zero of them shows no
    // network step was taken.
    AccountDetector detector;
    QSignalSpy progress(&detector, &AccountDetector::progress);
    // waitFor runs the event loop until the coroutine finishes, then the optional is dereferenced.
    const auto found = *QCoro::waitFor(detect(&detector, address));
    QVERIFY2(found.ok(), qPrintable(found.errorText()));
    // The table answers without asking the network.
    QCOMPARE(progress.size(), 0);
    QCOMPARE(found->pop3, pop3);
    QCOMPARE(found->smtp, smtp);
    // noPop3 must be set exactly when the table gives no POP3 field.
    QCOMPARE(found->noPop3, pop3.isEmpty());
    QCOMPARE(found->userName, address);
    QCOMPARE(found->authservId, authservId);
    // pop3Source names the provider table even for providers without POP3.
    QVERIFY(found->pop3Source.contains(QLatin1String("provider table")));
    if (!note.isEmpty())
        QVERIFY2(found->notes.join(u'\n').contains(note), qPrintable(found->notes.join(u'\n')));

    const QStringList report = found->report();
    if (!pop3.isEmpty()) {
        QVERIFY(report.contains(QStringLiteral("POP3 Server=") + pop3));
        QVERIFY(found->settings().ok());
        // Microsoft takes no password: its accounts are set up for the browser sign-in.
        const bool microsoft = pop3.contains(QLatin1String("office365"));
        const auto values = *found->settings();
        const bool oauth = values.contains({SettingKey::Authentication, QStringLiteral("OAuth2")});
        QCOMPARE(oauth, microsoft);
        QCOMPARE(values.contains({SettingKey::OAuthProvider, QStringLiteral("Microsoft")}),
                 microsoft);
    } else {
        // Nothing is pretended: no POP3 line, and nothing to store.
        QVERIFY(!report.join(u'\n').contains(QLatin1String("POP3 Server=")));
        QVERIFY(report.join(u'\n').contains(QLatin1String("offers no POP3")));
        // Settings fail to build when there is no POP3 server, so nothing is stored.
        QVERIFY(!found->settings().ok());
    }
}

void MailProviderTest::addressesThatAreRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("no at") << "anna.example.com";
    QTest::newRow("nothing before at") << "@example.com";
    QTest::newRow("nothing after at") << "anna@";
    QTest::newRow("no dot") << "anna@localhost";
    QTest::newRow("space in domain") << "anna@exa mple.com";
    QTest::newRow("slash in domain") << "anna@example.com/evil";
    QTest::newRow("port") << "anna@example.com:25";
    QTest::newRow("double dot") << "anna@example..com";
    QTest::newRow("leading dot") << "anna@.example.com";
}

// Each refused address must fail before any network step: an error text, no progress signal, and a
// detector that is no longer running.
void MailProviderTest::addressesThatAreRefused()
{
    QFETCH(QString, address);
    AccountDetector detector;
    QSignalSpy progress(&detector, &AccountDetector::progress);
    const auto found = *QCoro::waitFor(detect(&detector, address));
    QVERIFY(!found.ok());
    QVERIFY(!found.errorText().isEmpty());
    QCOMPARE(progress.size(), 0);
    QVERIFY(!detector.running());
}

void MailProviderTest::listedCopiesMatchTheTable_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("html");
    QTest::newRow("README") << "README.md" << false;
    QTest::newRow("help page") << "resources/help/index.html" << true;
}

// The copies in the README and the help page are made by `quorvexctl detect --providers`;
// a change to the table that is not copied there fails here.
void MailProviderTest::listedCopiesMatchTheTable()
{
    QFETCH(QString, file);
    QFETCH(bool, html);
    // The path comes from QUORVEX_SOURCE_DIR. If it is unset, the path starts with a slash and the
    // open fails, naming that path.
    QFile f(qEnvironmentVariable("QUORVEX_SOURCE_DIR") + u'/' + file);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    const QString text = QString::fromUtf8(f.readAll());
    const QString begin =
        QStringLiteral("<!-- providers: begin (quorvexctl detect --providers) -->\n");
    const QString end = QStringLiteral("<!-- providers: end -->");
    // The begin marker includes its newline, so the section starts on the line after it.
    const qsizetype from = text.indexOf(begin);
    const qsizetype to = text.indexOf(end);
    QVERIFY2(from >= 0 && to > from, "the provider section's markers are missing");
    // If begin is found at 10 with length 60 and end at 200, the section is mid(70, 130), which
    // excludes both markers.
    QString section = text.mid(from + begin.size(), to - from - begin.size());
    QString expected = MailProvider::listing();
    if (html) {
        // The HTML page holds the listing escaped inside a pre element, while the README holds it
        // in a code fence.
        expected =
            QStringLiteral("<pre>\n") + expected.toHtmlEscaped() + QStringLiteral("</pre>\n");
    } else {
        expected = QStringLiteral("```\n") + expected + QStringLiteral("```\n");
    }
    QCOMPARE(section, expected);
}

QTEST_GUILESS_MAIN(MailProviderTest)
#include "tst_mailprovider.moc"
