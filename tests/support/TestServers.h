// The local Dovecot and SMTP sink every mail test talks to: their ports and CA, a fresh
// mailbox per test, putting messages into it and reading them back, and the messages the
// sink received. Uses the servers that scripts/test started (QUORVEX_TEST_* variables) or,
// when a test runs on its own, starts a set of its own with tests/support/servers.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class TestServers
{
public:
    struct Mailbox
    {
        QByteArray user;
        QByteArray password;
        QString maildir;
    };

    struct SentMessage
    {
        QByteArray mailFrom;       // envelope sender ("" for <>)
        QList<QByteArray> rcptTos; // envelope recipients
        QList<QByteArray> mailOptions;
        QByteArray bytes; // the message as received, CR LF kept, dots un-stuffed
        QByteArray login; // the AUTH user name, empty without AUTH
        QByteArray helo;  // the EHLO / HELO argument
        bool tls = false; // sent over STARTTLS or SMTPS
        // XOAUTH2 or OAUTHBEARER after a login by access token, else empty.
        QByteArray mechanism;
    };

    // The servers, started on first use if the environment names none. Fails the process
    // with a clear message when they cannot be started.
    static TestServers& instance();

    quint16 popPort() const { return m_popPort; }
    quint16 pop3sPort() const { return m_pop3sPort; }
    quint16 smtpPort() const { return m_smtpPort; }
    quint16 smtpsPort() const { return m_smtpsPort; }
    // POP3S and SMTPS servers that take the same mailboxes but offer only one of the SASL
    // mechanisms for OAuth2 access tokens each (see OAuthTestServer).
    quint16 xoauth2Pop3sPort() const { return m_xoauth2Pop3sPort; }
    quint16 oauthbearerPop3sPort() const { return m_oauthbearerPop3sPort; }
    quint16 xoauth2SmtpsPort() const { return m_xoauth2SmtpsPort; }
    quint16 oauthbearerSmtpsPort() const { return m_oauthbearerSmtpsPort; }
    QString dir() const { return m_dir; }
    QString caFile() const { return m_dir + QStringLiteral("/certs/ca.crt"); }
    // A CA that signed nothing the servers use.
    QString otherCaFile() const { return m_dir + QStringLiteral("/certs/other-ca.crt"); }

    // Server fields as the person would type them.
    QString popPlain() const { return QStringLiteral("127.0.0.1:%1").arg(m_popPort); }
    QString pop3s() const { return QStringLiteral("pop3s://127.0.0.1:%1").arg(m_pop3sPort); }
    QString smtpPlain() const { return QStringLiteral("127.0.0.1:%1").arg(m_smtpPort); }
    QString smtps() const { return QStringLiteral("smtps://127.0.0.1:%1").arg(m_smtpsPort); }

    // A new Dovecot user with an empty Maildir; the SMTP sink accepts the same login.
    Mailbox newMailbox(const QByteArray& password = "secret-pw");
    // Delivers bytes as the next message of the mailbox (numbered after those already there).
    void putMessage(const Mailbox& mailbox, const QByteArray& bytes);
    // The message files of the mailbox in the server's numbering order.
    QList<QByteArray> messages(const Mailbox& mailbox) const;
    int messageCount(const Mailbox& mailbox) const { return int(messages(mailbox).size()); }

    // Every message the sink received for this envelope recipient, oldest first.
    QList<SentMessage> sentTo(const QByteArray& recipient) const;
    // An address no other test uses, for reading back what was sent to it.
    static QByteArray uniqueAddress(const QByteArray& domain = "example.test");

    ~TestServers();

private:
    TestServers();
    void startOwn();
    QStringList messageFiles(const Mailbox& mailbox) const;

    QString m_dir;
    quint16 m_popPort = 0;
    quint16 m_pop3sPort = 0;
    quint16 m_smtpPort = 0;
    quint16 m_smtpsPort = 0;
    quint16 m_xoauth2Pop3sPort = 0;
    quint16 m_oauthbearerPop3sPort = 0;
    quint16 m_xoauth2SmtpsPort = 0;
    quint16 m_oauthbearerSmtpsPort = 0;
};
