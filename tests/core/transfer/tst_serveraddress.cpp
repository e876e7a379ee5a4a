// The server field syntax: bare host names keep working, a scheme or the well-known TLS port
// chooses the encryption, and the Servers page's parts compose the same field again.
#include "core/transfer/ServerAddress.h"

#include <QTest>

using Protocol = ServerAddress::Protocol;
using Tls = ServerAddress::Tls;
using Encryption = ServerAddress::Encryption;

// Tests parse(), plain-login permission, and the compose/split pair that maps the Servers page's
// parts to the field and back.
class ServerAddressTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void refused_data();
    void refused();
    void plainLogin_data();
    void plainLogin();
    void composeAndSplit_data();
    void composeAndSplit();
    void composeKeepsWholeFields_data();
    void composeKeepsWholeFields();
};

void ServerAddressTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<Tls>("tls");
    QTest::addColumn<QString>("display");

    const auto pop = Protocol::Pop3;
    const auto smtp = Protocol::Smtp;
    // A bare host takes the protocol's default port (110 for POP3, 25 for SMTP) and Tls::Upgrade.
    QTest::newRow("bare pop host") << "mail.example.org" << pop << "mail.example.org" << 110
                                   << Tls::Upgrade << "mail.example.org:110";
    QTest::newRow("bare smtp host") << "mail.example.org" << smtp << "mail.example.org" << 25
                                    << Tls::Upgrade << "mail.example.org:25";
    // Surrounding spaces and tabs are trimmed.
    QTest::newRow("blanks around") << "  mail.example.org \t" << pop << "mail.example.org" << 110
                                   << Tls::Upgrade << "mail.example.org:110";
    QTest::newRow("host:port") << "mail.example.org:1110" << pop << "mail.example.org" << 1110
                               << Tls::Upgrade << "mail.example.org:1110";
    QTest::newRow("submission port") << "smtp.example.org:587" << smtp << "smtp.example.org" << 587
                                     << Tls::Upgrade << "smtp.example.org:587";
    // An explicit pop3 scheme turns the optional upgrade into Tls::Required.
    QTest::newRow("pop3:// requires STLS") << "pop3://mail.example.org" << pop << "mail.example.org"
                                           << 110 << Tls::Required << "mail.example.org:110";
    // Without a scheme, port 995 means implicit TLS only for POP3 and port 465 only for SMTP, as
    // the next three rows show.
    QTest::newRow("995 without a scheme is TLS")
        << "pop.example.org:995" << pop << "pop.example.org" << 995 << Tls::Implicit
        << "pop.example.org:995";
    QTest::newRow("465 without a scheme is TLS")
        << "127.0.0.1:465" << smtp << "127.0.0.1" << 465 << Tls::Implicit << "127.0.0.1:465";
    QTest::newRow("465 is not special for POP3")
        << "pop.example.org:465" << pop << "pop.example.org" << 465 << Tls::Upgrade
        << "pop.example.org:465";
    QTest::newRow("995 is not special for SMTP")
        << "smtp.example.org:995" << smtp << "smtp.example.org" << 995 << Tls::Upgrade
        << "smtp.example.org:995";
    // An explicit scheme wins over the port: pop3 on 995 still means STLS.
    QTest::newRow("pop3:// on 995 stays STLS")
        << "pop3://pop.example.org:995" << pop << "pop.example.org" << 995 << Tls::Required
        << "pop.example.org:995";
    QTest::newRow("pop3+plain://") << "pop3+plain://pop.example.org" << pop << "pop.example.org"
                                   << 110 << Tls::Off << "pop.example.org:110";
    // Schemes are matched case-insensitively, and +plain turns TLS off even on 465.
    QTest::newRow("smtp+plain:// on 465 stays plain")
        << "SMTP+PLAIN://smtp.example.org:465" << smtp << "smtp.example.org" << 465 << Tls::Off
        << "smtp.example.org:465";
    QTest::newRow("pop3s://") << "pop3s://mail.example.org" << pop << "mail.example.org" << 995
                              << Tls::Implicit << "mail.example.org:995";
    // A trailing slash is accepted, and the host keeps the letter case it was typed in.
    QTest::newRow("POP3S:// upper case, port")
        << "POP3S://Mail.Example.org:9995/" << pop << "Mail.Example.org" << 9995 << Tls::Implicit
        << "Mail.Example.org:9995";
    QTest::newRow("smtp://") << "smtp://smtp.example.org:2525" << smtp << "smtp.example.org" << 2525
                             << Tls::Required << "smtp.example.org:2525";
    QTest::newRow("smtps://") << "smtps://smtp.example.org" << smtp << "smtp.example.org" << 465
                              << Tls::Implicit << "smtp.example.org:465";
    QTest::newRow("ipv4") << "192.0.2.7:110" << pop << "192.0.2.7" << 110 << Tls::Upgrade
                          << "192.0.2.7:110";
    // The brackets are removed from the host and put back in display().
    QTest::newRow("ipv6") << "[2001:db8::1]" << pop << "2001:db8::1" << 110 << Tls::Upgrade
                          << "[2001:db8::1]:110";
    QTest::newRow("ipv6 with port, smtps")
        << "smtps://[::1]:4650" << smtp << "::1" << 4650 << Tls::Implicit << "[::1]:4650";
    // A non-ASCII host name is kept as typed.
    QTest::newRow("international name") << "mail.bücher.example" << pop << "mail.bücher.example"
                                        << 110 << Tls::Upgrade << "mail.bücher.example:110";
}

void ServerAddressTest::parse()
{
    QFETCH(QString, text);
    QFETCH(Protocol, protocol);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(Tls, tls);
    QFETCH(QString, display);
    const auto address = ServerAddress::parse(text, protocol);
    QVERIFY2(address.ok(), qPrintable(address.errorText()));
    QCOMPARE(address->host(), host);
    QCOMPARE(int(address->port()), port);
    QCOMPARE(address->tls(), tls);
    QCOMPARE(address->display(), display);
}

void ServerAddressTest::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Protocol>("protocol");
    QTest::newRow("empty") << "" << Protocol::Pop3;
    QTest::newRow("blanks only") << "   " << Protocol::Smtp;
    // A scheme alone, with no host, is refused.
    QTest::newRow("scheme only") << "pop3s://" << Protocol::Pop3;
    // The scheme must belong to the protocol being parsed.
    QTest::newRow("smtp scheme for pop") << "smtps://mail.example.org" << Protocol::Pop3;
    QTest::newRow("pop scheme for smtp") << "pop3://mail.example.org" << Protocol::Smtp;
    QTest::newRow("other scheme") << "imap://mail.example.org" << Protocol::Pop3;
    QTest::newRow("smtp+plain for pop") << "smtp+plain://mail.example.org" << Protocol::Pop3;
    QTest::newRow("plain without a protocol") << "plain://mail.example.org" << Protocol::Smtp;
    // Ports must be plain decimal digits from 1 to 65535; zero, an empty port, a sign and words
    // are refused.
    QTest::newRow("port zero") << "mail.example.org:0" << Protocol::Pop3;
    QTest::newRow("port too big") << "mail.example.org:65536" << Protocol::Pop3;
    QTest::newRow("port not a number") << "mail.example.org:pop" << Protocol::Pop3;
    QTest::newRow("empty port") << "mail.example.org:" << Protocol::Pop3;
    QTest::newRow("signed port") << "mail.example.org:+110" << Protocol::Pop3;
    QTest::newRow("ipv6 without brackets") << "2001:db8::1" << Protocol::Pop3;
    QTest::newRow("bracket not closed") << "[2001:db8::1" << Protocol::Pop3;
    QTest::newRow("not ipv6 in brackets") << "[mail.example.org]" << Protocol::Pop3;
    QTest::newRow("text after bracket") << "[::1]x" << Protocol::Pop3;
    QTest::newRow("space inside") << "mail example.org" << Protocol::Pop3;
    QTest::newRow("user part") << "user@mail.example.org" << Protocol::Pop3;
    QTest::newRow("path") << "mail.example.org/inbox" << Protocol::Pop3;
    // A host containing a line break is refused.
    QTest::newRow("line break") << "mail.example.org\r\nQUIT" << Protocol::Smtp;
}

void ServerAddressTest::refused()
{
    QFETCH(QString, text);
    QFETCH(Protocol, protocol);
    const auto address = ServerAddress::parse(text, protocol);
    QVERIFY(!address.ok());
    // Every refusal names the protocol it was parsing for.
    QVERIFY2(address.errorText().contains(protocol == Protocol::Pop3 ? QLatin1String("POP3")
                                                                     : QLatin1String("SMTP")),
             qPrintable(address.errorText()));
}

void ServerAddressTest::plainLogin_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("loopback");
    QTest::addColumn<bool>("allowed");
    // Plain login is allowed only to the local machine under automatic encryption, or anywhere
    // when +plain chose no encryption; a pop3 scheme to another machine is never allowed.
    QTest::newRow("automatic, another machine") << "pop.example.org" << false << false;
    QTest::newRow("automatic, this machine") << "127.0.0.1:1110" << true << true;
    QTest::newRow("STARTTLS, another machine") << "pop3://pop.example.org" << false << false;
    QTest::newRow("none chosen, another machine")
        << "pop3+plain://pop.example.org" << false << true;
}

void ServerAddressTest::plainLogin()
{
    QFETCH(QString, text);
    QFETCH(bool, loopback);
    QFETCH(bool, allowed);
    const auto address = ServerAddress::parse(text, Protocol::Pop3);
    QVERIFY(address.ok());
    QCOMPARE(address->allowsPlainLogin(loopback), allowed);
}

void ServerAddressTest::composeAndSplit_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<QString>("host");
    QTest::addColumn<Encryption>("encryption");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("splitPort"); // 0: the field names none
    const auto pop = Protocol::Pop3;
    const auto smtp = Protocol::Smtp;
    // Automatic encryption on the default port gives the bare host, and split reports port 0 for
    // it.
    QTest::newRow("automatic, own port")
        << pop << "pop.example.org" << Encryption::Automatic << 110 << "pop.example.org" << 0;
    // Automatic on 995 keeps the port in the field, since a bare host would mean 110.
    QTest::newRow("automatic, 995")
        << pop << "pop.gmail.com" << Encryption::Automatic << 995 << "pop.gmail.com:995" << 995;
    // TLS on its default port 995 gives a scheme with no port, and split returns 0.
    QTest::newRow("TLS, own port")
        << pop << "pop.example.org" << Encryption::Tls << 995 << "pop3s://pop.example.org" << 0;
    QTest::newRow("TLS, other port") << smtp << "smtp.example.org" << Encryption::Tls << 4650
                                     << "smtps://smtp.example.org:4650" << 4650;
    QTest::newRow("STARTTLS, submission") << smtp << "smtp.example.org" << Encryption::StartTls
                                          << 587 << "smtp://smtp.example.org:587" << 587;
    QTest::newRow("none") << pop << "pop.lan" << Encryption::None << 110 << "pop3+plain://pop.lan"
                          << 0;
    // Port 0 means no port, so the field names none.
    QTest::newRow("no port given") << smtp << "smtp.example.org" << Encryption::None << 0
                                   << "smtp+plain://smtp.example.org" << 0;
    // An IPv6 host gets brackets in the field, and split returns it without them.
    QTest::newRow("ipv6 gets brackets")
        << pop << "2001:db8::1" << Encryption::Tls << 9995 << "pop3s://[2001:db8::1]:9995" << 9995;
}

void ServerAddressTest::composeAndSplit()
{
    QFETCH(Protocol, protocol);
    QFETCH(QString, host);
    QFETCH(Encryption, encryption);
    QFETCH(int, port);
    QFETCH(QString, field);
    QFETCH(int, splitPort);
    // Composes the field, splits it back, and composes the split parts again; both fields must be
    // equal.
    QCOMPARE(ServerAddress::compose(protocol, host, encryption, quint16(port)), field);
    const ServerAddress::Parts parts = ServerAddress::split(field, protocol);
    QCOMPARE(parts.host, host);
    QCOMPARE(parts.encryption, encryption);
    QCOMPARE(int(parts.port), splitPort);
    // What the page shows composes the same field again.
    QCOMPARE(ServerAddress::compose(protocol, parts.host, parts.encryption, parts.port), field);
    // Every composed field must also pass parse().
    QVERIFY(ServerAddress::parse(field, protocol).ok());
}

void ServerAddressTest::composeKeepsWholeFields_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("scheme typed into the host field") << "pop3s://mail.example.com";
    QTest::newRow("port typed into the host field") << "pop.gmail.com:995";
    QTest::newRow("bracketed address with port") << "[::1]:1110";
    // The placeholder does not parse as a server, so split keeps it whole as the host with
    // Automatic encryption.
    QTest::newRow("first-start placeholder") << "<Please Enter>";
}

void ServerAddressTest::composeKeepsWholeFields()
{
    // What the person typed whole is never rewritten by the other two controls: it is the field.
    QFETCH(QString, typed);
    // The StartTls and 2525 passed in are ignored whenever the host text is already a whole field.
    QCOMPARE(ServerAddress::compose(Protocol::Pop3, typed, Encryption::StartTls, 2525), typed);
    const ServerAddress::Parts parts = ServerAddress::split(typed, Protocol::Pop3);
    if (!ServerAddress::parse(typed, Protocol::Pop3).ok()) {
        // Nothing the person typed is lost, even when it is not a server yet.
        QCOMPARE(parts.host, typed);
        QCOMPARE(parts.encryption, Encryption::Automatic);
    }
}

QTEST_GUILESS_MAIN(ServerAddressTest)
#include "tst_serveraddress.moc"
