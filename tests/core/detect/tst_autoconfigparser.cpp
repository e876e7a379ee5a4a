// Autoconfig documents as providers publish them, and as a hostile server could send them.
#include "core/detect/AutoconfigParser.h"

#include <QTest>

namespace {

// Builds one server element by pasting the arguments in unescaped, so a row can put line breaks,
// entity references or stray text straight into the XML. The user name defaults to the
// whole-address placeholder and the authentication to cleartext password.
QByteArray server(const char* kind, const char* type, const QByteArray& host,
                  const QByteArray& port, const char* socketType,
                  const QByteArray& user = "%EMAILADDRESS%",
                  const char* authentication = "password-cleartext")
{
    return QByteArray("<") + kind + " type=\"" + type + "\"><hostname>" + host +
           "</hostname><port>" + port + "</port><socketType>" + socketType +
           "</socketType><username>" + user + "</username><authentication>" + authentication +
           "</authentication></" + kind + ">\n";
}

// An incoming POP3 server entry. The same default user placeholder and authentication apply unless
// a row overrides them.
QByteArray pop(const QByteArray& host, const QByteArray& port, const char* socketType,
               const QByteArray& user = "%EMAILADDRESS%",
               const char* authentication = "password-cleartext")
{
    return server("incomingServer", "pop3", host, port, socketType, user, authentication);
}

// An outgoing SMTP entry that always uses the default user placeholder and cleartext
// authentication.
QByteArray smtp(const QByteArray& host, const QByteArray& port, const char* socketType)
{
    return server("outgoingServer", "smtp", host, port, socketType);
}

// Wraps the server elements in a full client configuration. Provider id, domain, display name and
// a documentation element sit around them, so the parser must pass over elements that hold no
// server.
QByteArray document(const QByteArray& servers)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<clientConfig version=\"1.1\">\n"
           "<emailProvider id=\"example.com\"><domain>example.com</domain>\n"
           "<displayName>Example Mail</displayName>\n" +
           servers +
           "<documentation url=\"https://example.com/help\"><descr lang=\"en\">Help</descr>"
           "</documentation>\n</emailProvider>\n</clientConfig>\n";
}

// Passed to every parse call. The test expects it in every error text, and as pop3Source or
// smtpSource whenever that field is filled.
const QString source = QStringLiteral("https://autoconfig.example.com/mail/config-v1.1.xml");

} // namespace

class AutoconfigParserTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

// A row with ok true but an empty pop3 means the document was accepted and its server dropped. The
// text column then must be found in the notes rather than in an error.
void AutoconfigParserTest::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("pop3");
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("text"); // a note, or the error, must hold it

    const QByteArray imap = server("incomingServer", "imap", "imap.example.com", "993", "SSL");
    QTest::newRow("provider document") << document(imap + pop("pop.example.com", "995", "SSL") +
                                                   pop("pop.example.com", "110", "STARTTLS") +
                                                   smtp("smtp.example.com", "465", "SSL") +
                                                   smtp("smtp.example.com", "587", "STARTTLS"))
                                       << true << "pop3s://pop.example.com:995"
                                       << "smtps://smtp.example.com:465"
                                       << "anna@example.com" << QString();
    // The plain and the STARTTLS entry on port 110 both yield the bare host:port form with no
    // scheme. Because of that, this row pins the form of the field but checks no note.
    QTest::newRow("better encryption listed later")
        << document(pop("pop.example.com", "110", "plain") +
                    pop("pop.example.com", "110", "STARTTLS") +
                    smtp("smtp.example.com", "587", "STARTTLS"))
        << true << "pop.example.com:110"
        << "smtp.example.com:587"
        << "anna@example.com" << QString();
    QTest::newRow("local part as user name")
        << document(pop("pop.example.com", "995", "SSL", "%EMAILLOCALPART%")) << true
        << "pop3s://pop.example.com:995" << QString() << "anna" << QString();
    // Both placeholders are replaced within one template: anna, a plus, then example.com.
    QTest::newRow("fixed user name template")
        << document(pop("pop.example.com", "995", "SSL", "%EMAILLOCALPART%+%EMAILDOMAIN%")) << true
        << "pop3s://pop.example.com:995" << QString() << "anna+example.com" << QString();
    // With no POP3 entry, the user name stays empty even though SMTP is found, and a STARTTLS SMTP
    // on 587 gives the bare host:port form.
    QTest::newRow("imap only") << document(imap + smtp("smtp.example.com", "587", "STARTTLS"))
                               << true << QString() << "smtp.example.com:587" << QString()
                               << QString();
    // A plain-text-only server is still used, but a note must say there is no encryption.
    QTest::newRow("plain text only") << document(pop("pop.example.com", "110", "plain")) << true
                                     << "pop.example.com:110" << QString() << "anna@example.com"
                                     << "no encryption";
    // OAuth2 authentication does not drop the server; it has to be mentioned in a note.
    QTest::newRow("oauth2 only") << document(pop("pop.example.com", "995", "SSL", "%EMAILADDRESS%",
                                                 "OAuth2"))
                                 << true << "pop3s://pop.example.com:995" << QString()
                                 << "anna@example.com"
                                 << "OAuth2";
    // Blanks and line breaks around the host and port are trimmed. With no username element, the
    // whole address is used as the user name.
    QTest::newRow("blanks around values")
        << document("<incomingServer type=\"pop3\"><hostname>\n  pop.example.com \n</hostname>"
                    "<port> 995 </port><socketType>SSL</socketType></incomingServer>")
        << true << "pop3s://pop.example.com:995" << QString() << "anna@example.com" << QString();
    // Input that ends mid-element still returns what was read before the cut, so the POP3 server
    // found first is kept and ok stays true.
    QTest::newRow("cut off after the pop3 server")
        << QByteArray("<clientConfig><emailProvider>" + pop("pop.example.com", "995", "SSL") +
                      "<outgoingServer type=\"smtp\"><host")
        << true << "pop3s://pop.example.com:995" << QString() << "anna@example.com" << QString();

    // Hostile or broken documents.
    QTest::newRow("not xml") << QByteArray("{\"pop3\": \"pop.example.com\"}") << false << QString()
                             << QString() << QString() << "not well-formed";
    // Well-formed XML without a client configuration root fails the same way as empty input.
    QTest::newRow("an html page") << QByteArray("<html><body>Not found</body></html>") << false
                                  << QString() << QString() << QString()
                                  << "no mail settings document";
    QTest::newRow("empty") << QByteArray() << false << QString() << QString() << QString()
                           << "no mail settings document";
    // Entity c would expand to 6 × 8 × 8 = 384 bytes. Both this row and the external SYSTEM
    // reference must fail with an error naming the document type.
    QTest::newRow("entity expansion")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE clientConfig [<!ENTITY a \"aaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;\">]>"
                      "<clientConfig>&c;</clientConfig>")
        << false << QString() << QString() << QString() << "document type";
    QTest::newRow("external entity")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE clientConfig SYSTEM "
                      "\"file:///etc/passwd\"><clientConfig/>")
        << false << QString() << QString() << QString() << "document type";
    // Seventy KiB of padding pushes an otherwise valid document past the size limit, and the error
    // must say it is larger than allowed.
    QTest::newRow("too large") << document(pop("pop.example.com", "995", "SSL") +
                                           QByteArray(70 * 1024, ' '))
                               << false << QString() << QString() << QString() << "larger than";
    // Five thousand open elements must trip the element count limit, and the error must name it.
    QTest::newRow("too many elements")
        << QByteArray("<clientConfig>" + QByteArray("<a>").repeated(5000) + "</clientConfig>")
        << false << QString() << QString() << QString() << "too many elements";
    // The next three rows keep ok true but drop the server: a host holding a path, a CR LF plus
    // command, or an IPv6 literal. The pop3 field and user name stay empty, and a note must say
    // the host is unusable.
    QTest::newRow("host with a path") << document(pop("evil.example.com/x", "995", "SSL")) << true
                                      << QString() << QString() << QString() << "unusable host";
    QTest::newRow("host with a command")
        << document(pop("pop.example.com\r\nUSER x", "995", "SSL")) << true << QString()
        << QString() << QString() << "unusable host";
    QTest::newRow("ipv6 literal") << document(pop("::1", "995", "SSL")) << true << QString()
                                  << QString() << QString() << "unusable host";
    // Out-of-range or non-numeric ports and unknown socket types also drop the server, but their
    // note text is not checked.
    QTest::newRow("port out of range") << document(pop("pop.example.com", "70000", "SSL")) << true
                                       << QString() << QString() << QString() << QString();
    QTest::newRow("port not a number") << document(pop("pop.example.com", "995a", "SSL")) << true
                                       << QString() << QString() << QString() << QString();
    QTest::newRow("unknown socket type")
        << document(pop("pop.example.com", "995", "TLS1.3")) << true << QString() << QString()
        << QString() << QString();
    // The character references decode to CR LF inside the user name. The server is kept, but the
    // user name falls back to the whole address.
    QTest::newRow("user name with a line break")
        << document(pop("pop.example.com", "995", "SSL", "anna&#13;&#10;DELE 1")) << true
        << "pop3s://pop.example.com:995" << QString() << "anna@example.com" << QString();
    // A host name of 312 characters drops the server.
    QTest::newRow("very long host name")
        << document(pop(QByteArray(300, 'a') + ".example.com", "995", "SSL")) << true << QString()
        << QString() << QString() << QString();
}

void AutoconfigParserTest::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QString, pop3);
    QFETCH(QString, smtp);
    QFETCH(QString, userName);
    QFETCH(QString, text);
    const auto parsed = AutoconfigParser::parse(bytes, QStringLiteral("anna@example.com"), source);
    QCOMPARE(parsed.ok(), ok);
    // On failure, only the error text is checked: it must hold both the expected words and the
    // source URL.
    if (!ok) {
        QVERIFY2(parsed.errorText().contains(text), qPrintable(parsed.errorText()));
        QVERIFY(parsed.errorText().contains(source));
        return;
    }
    QCOMPARE(parsed->pop3, pop3);
    QCOMPARE(parsed->smtp, smtp);
    QCOMPARE(parsed->userName, userName);
    // A source is recorded only for a field that was filled; an empty field must have an empty
    // source.
    QCOMPARE(parsed->pop3Source, pop3.isEmpty() ? QString() : source);
    QCOMPARE(parsed->smtpSource, smtp.isEmpty() ? QString() : source);
    if (!text.isEmpty())
        QVERIFY2(parsed->notes.join(u'\n').contains(text), qPrintable(parsed->notes.join(u'\n')));
    // Whatever was found is a field the settings read.
    if (!pop3.isEmpty())
        QVERIFY(ServerAddress::parse(pop3, ServerAddress::Protocol::Pop3).ok());
    if (!smtp.isEmpty())
        QVERIFY(ServerAddress::parse(smtp, ServerAddress::Protocol::Smtp).ok());
}

QTEST_GUILESS_MAIN(AutoconfigParserTest)
#include "tst_autoconfigparser.moc"
