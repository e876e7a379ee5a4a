// Finds the POP3 and SMTP settings for an e-mail address, asking in turn: the built-in table of
// large providers, the domain's autoconfig document over HTTPS, its DNS SRV records (RFC 6186),
// and last a knock on the usual host names and ports. Every network step is bounded by a short
// timeout and ends at once on cancel(); the window and `quorvexctl detect` both use it.
#pragma once

#include "core/config/Result.h"
#include "core/detect/DetectedAccount.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <optional>

class AccountDetector : public QObject
{
    Q_OBJECT

public:
    explicit AccountDetector(QObject* parent = nullptr);

    // The longest wait of one step (a download, a DNS answer, a connection and its greeting).
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    int timeout() const { return m_timeout; }

    // The domain of an address, in lower case; an error text for the person when the address
    // has none or it could not be a host name.
    static Result<QString> domainOf(const QString& address);

    // Fails with a text that says what was tried when nothing is found, and with cancelledText()
    // when cancel() ended it.
    QCoro::Task<Result<DetectedAccount>> detect(QString address);
    void cancel();
    bool running() const { return m_running; }
    static QString cancelledText();

Q_SIGNALS:
    // What is being asked now, for the person: "Reading https://autoconfig.example.com/...".
    void progress(const QString& text);
    void cancelRequested();

private:
    QCoro::Task<DetectedAccount> fromAutoconfig(QString address, QString domain);
    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);
    QCoro::Task<DetectedAccount> fromSrv(QString address, QString domain);
    // The target of the best SRV record; an empty host when none was found, "." when the
    // domain says the service is not offered.
    QCoro::Task<std::pair<QString, quint16>> srvTarget(QString name);
    QCoro::Task<DetectedAccount> fromProbes(QString address, QString domain, bool pop3, bool smtp);
    QCoro::Task<bool> probe(QString field, ServerAddress::Protocol protocol);

    QNetworkAccessManager m_network;
    int m_timeout = 8000;
    bool m_running = false;
    bool m_cancelled = false;
};
