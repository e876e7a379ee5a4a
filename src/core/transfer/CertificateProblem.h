// A server certificate that did not verify: what the person needs to decide whether to trust
// it (host, reasons, holder, issuer, validity, SHA-256 fingerprint), and the one rule for a
// certificate the person trusted: its fingerprint is stored with the server it belongs to, and
// only that exact certificate from that server is accepted in spite of its problems.
#pragma once

#include "core/transfer/ServerAddress.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>

class CertificateProblem
{
    Q_DECLARE_TR_FUNCTIONS(CertificateProblem)
public:
    CertificateProblem() = default;
    CertificateProblem(const ServerAddress& address, const QSslCertificate& certificate,
                       const QList<QSslError>& errors);

    bool isNull() const { return m_certificate.isNull(); }
    // "host:port" of the server that showed the certificate.
    QString server() const { return m_server; }
    QStringList reasons() const { return m_reasons; }
    QString subject() const;
    QString issuer() const;
    QDateTime validFrom() const { return m_certificate.effectiveDate(); }
    QDateTime validTo() const { return m_certificate.expiryDate(); }
    // "AB:CD:..." (32 bytes in hex).
    QString fingerprint() const { return fingerprintOf(m_certificate); }
    // Lines for a terminal or a message: server, reasons, holder, issuer, validity, fingerprint.
    QStringList describe() const;

    // What the settings keep for a trusted certificate: "host:port SHA256-fingerprint".
    QString trustEntry() const;
    // Whether `entry` trusts `certificate` shown by the server at `address`.
    static bool trusts(const QString& entry, const ServerAddress& address,
                       const QSslCertificate& certificate);
    static QString fingerprintOf(const QSslCertificate& certificate);

private:
    QString m_server;
    QSslCertificate m_certificate;
    QStringList m_reasons;
};
