// The server field syntax: bare host names keep working, schemes choose implicit TLS.
#include "core/transfer/ServerAddress.h"

#include <QTest>

using Protocol = ServerAddress::Protocol;
using Tls = ServerAddress::Tls;

class ServerAddressTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void refused_data();
    void refused();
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
    QTest::newRow("bare pop host") << "mail.example.org" << pop << "mail.example.org" << 110
                                   << Tls::Upgrade << "mail.example.org:110";
    QTest::newRow("bare smtp host") << "mail.example.org" << smtp << "mail.example.org" << 25
                                    << Tls::Upgrade << "mail.example.org:25";
    QTest::newRow("blanks around") << "  mail.example.org \t" << pop << "mail.example.org" << 110
                                   << Tls::Upgrade << "mail.example.org:110";
    QTest::newRow("host:port") << "mail.example.org:1110" << pop << "mail.example.org" << 1110
                               << Tls::Upgrade << "mail.example.org:1110";
    QTest::newRow("submission port") << "smtp.example.org:587" << smtp << "smtp.example.org" << 587
                                     << Tls::Upgrade << "smtp.example.org:587";
    QTest::newRow("pop3://") << "pop3://mail.example.org" << pop << "mail.example.org" << 110
                             << Tls::Upgrade << "mail.example.org:110";
    QTest::newRow("pop3s://") << "pop3s://mail.example.org" << pop << "mail.example.org" << 995
                              << Tls::Implicit << "mail.example.org:995";
    QTest::newRow("POP3S:// upper case, port")
        << "POP3S://Mail.Example.org:9995/" << pop << "Mail.Example.org" << 9995 << Tls::Implicit
        << "Mail.Example.org:9995";
    QTest::newRow("smtp://") << "smtp://smtp.example.org:2525" << smtp << "smtp.example.org" << 2525
                             << Tls::Upgrade << "smtp.example.org:2525";
    QTest::newRow("smtps://") << "smtps://smtp.example.org" << smtp << "smtp.example.org" << 465
                              << Tls::Implicit << "smtp.example.org:465";
    QTest::newRow("ipv4") << "192.0.2.7:110" << pop << "192.0.2.7" << 110 << Tls::Upgrade
                          << "192.0.2.7:110";
    QTest::newRow("ipv6") << "[2001:db8::1]" << pop << "2001:db8::1" << 110 << Tls::Upgrade
                          << "[2001:db8::1]:110";
    QTest::newRow("ipv6 with port, smtps")
        << "smtps://[::1]:4650" << smtp << "::1" << 4650 << Tls::Implicit << "[::1]:4650";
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
    QTest::newRow("scheme only") << "pop3s://" << Protocol::Pop3;
    QTest::newRow("smtp scheme for pop") << "smtps://mail.example.org" << Protocol::Pop3;
    QTest::newRow("pop scheme for smtp") << "pop3://mail.example.org" << Protocol::Smtp;
    QTest::newRow("other scheme") << "imap://mail.example.org" << Protocol::Pop3;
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
    QTest::newRow("line break") << "mail.example.org\r\nQUIT" << Protocol::Smtp;
}

void ServerAddressTest::refused()
{
    QFETCH(QString, text);
    QFETCH(Protocol, protocol);
    const auto address = ServerAddress::parse(text, protocol);
    QVERIFY(!address.ok());
    QVERIFY2(address.errorText().contains(protocol == Protocol::Pop3 ? QLatin1String("POP3")
                                                                     : QLatin1String("SMTP")),
             qPrintable(address.errorText()));
}

QTEST_GUILESS_MAIN(ServerAddressTest)
#include "tst_serveraddress.moc"
