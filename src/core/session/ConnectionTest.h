// Tries the account's servers without running the filter, step by step: connect to the POP3
// server, log in, count the messages, log out; then connect to the SMTP server, greet it and
// log in. Nothing is retrieved, deleted or sent. The Servers page's "Test Connection" and
// `quorvexctl probe` both run it and show its steps as they end.
#pragma once

#include "core/transfer/CertificateProblem.h"
#include "core/transfer/PopClient.h"
#include "core/transfer/SmtpClient.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

class MailLogin;
class ServerSettings;

class ConnectionTest : public QObject
{
    Q_OBJECT
public:
    struct Account
    {
        QString pop3Server; // empty: the POP3 server is not tried
        QString smtpServer; // empty: the SMTP server is not tried
        QByteArray user;
        QString pop3Certificate; // trusted certificates (CertificateProblem::trustEntry())
        QString smtpCertificate;
        int timeoutMs = 30000;
    };
    enum class Server
    {
        Pop3,
        Smtp
    };
    enum class State
    {
        Running,
        Passed,
        Failed
    };
    struct Step
    {
        Server server = Server::Pop3;
        QString title;
        State state = State::Running;
        QString detail; // how it went: "encrypted (TLS)", or the error
    };
    struct Outcome
    {
        bool ok = false;
        bool cancelled = false;
        int messageCount = -1;
        // The certificate that failed, and whose it was: the person may trust it and try again.
        CertificateProblem certificate;
        Server certificateServer = Server::Pop3;
        QString errorText; // the failed step's detail
        // The provider no longer accepts the OAuth2 sign-in: signing in again is the remedy.
        bool signInNeeded = false;
    };

    explicit ConnectionTest(QObject* parent = nullptr);

    // The account as the settings hold it (a server still at its placeholder is not tried).
    static Account accountOf(const ServerSettings& servers);

    // Both logins take their password or token from `login`.
    QCoro::Task<Outcome> run(Account account, MailLogin& login);
    // Ends the test at once; the step under way fails as cancelled.
    void cancel();
    bool isRunning() const { return m_running; }

    const QList<Step>& steps() const { return m_steps; }

Q_SIGNALS:
    // A step began (index == steps().size() - 1) or ended.
    void stepChanged(int index);
    void finished();

private:
    int begin(Server server, const QString& title);
    void pass(int index, const QString& detail);
    void failStep(int index, const QString& detail);
    // Ends a server's test at a failed step, keeping a certificate the person may trust.
    bool failed(int index, const QString& text, MailClient& client, Server server,
                Outcome* outcome);
    QCoro::Task<bool> testPop(Account account, MailLogin& login, Outcome* outcome);
    QCoro::Task<bool> testSmtp(Account account, MailLogin& login, Outcome* outcome);

    PopClient m_pop;
    SmtpClient m_smtp;
    QList<Step> m_steps;
    bool m_cancelled = false;
    bool m_running = false;
};
