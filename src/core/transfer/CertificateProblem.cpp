/*
 * Gathers what is shown about a server certificate that failed verification, and checks stored
 * trust entries against a certificate. The constructor keeps the server's display form, the
 * certificate and the de-duplicated error texts, and describe turns these into readable lines.
 * trustEntry and trusts share one "server fingerprint" format, with the fingerprint being the
 * SHA-256 digest as uppercase colon-separated hex. An entry written by trustEntry therefore
 * matches only the same server display and the same certificate.
 */
#include "core/transfer/CertificateProblem.h"

#include <QCryptographicHash>
#include <QLocale>

namespace {

// Uses the common name and the organization, joining several values of either with ", ", and falls
// back to the display name when both are empty.
QString names(const QSslCertificate& certificate, bool issuer)
{
    const auto part = [&](QSslCertificate::SubjectInfo info) {
        const QStringList values =
            issuer ? certificate.issuerInfo(info) : certificate.subjectInfo(info);
        return values.join(QStringLiteral(", "));
    };
    QStringList parts;
    for (const auto info : {QSslCertificate::CommonName, QSslCertificate::Organization}) {
        const QString value = part(info);
        if (!value.isEmpty())
            parts << value;
    }
    if (parts.isEmpty())
        return issuer ? certificate.issuerDisplayName() : certificate.subjectDisplayName();
    return parts.join(QStringLiteral(", "));
}

} // namespace

CertificateProblem::CertificateProblem(const ServerAddress& address,
                                       const QSslCertificate& certificate,
                                       const QList<QSslError>& errors)
    : m_server(address.display()), m_certificate(certificate)
{
    for (const QSslError& error : errors)
        m_reasons << error.errorString();
    // Several errors with the same text are shown once.
    m_reasons.removeDuplicates();
}

QString CertificateProblem::subject() const
{
    return names(m_certificate, false);
}

QString CertificateProblem::issuer() const
{
    return names(m_certificate, true);
}

QString CertificateProblem::fingerprintOf(const QSslCertificate& certificate)
{
    // The bytes 0xab 0xcd become "ab:cd" and then "AB:CD".
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

QStringList CertificateProblem::describe() const
{
    // A default-constructed QLocale is the application's default locale, so the validity dates
    // follow it.
    const QLocale locale;
    QStringList lines;
    lines << tr("Server: %1").arg(m_server);
    lines << tr("Problem: %1").arg(m_reasons.join(QStringLiteral("; ")));
    lines << tr("Issued to: %1").arg(subject());
    lines << tr("Issued by: %1").arg(issuer());
    lines << tr("Valid from %1 to %2")
                 .arg(locale.toString(validFrom(), QLocale::ShortFormat),
                      locale.toString(validTo(), QLocale::ShortFormat));
    lines << tr("SHA-256 fingerprint: %1").arg(fingerprint());
    return lines;
}

QString CertificateProblem::trustEntry() const
{
    return m_server + u' ' + fingerprint();
}

bool CertificateProblem::trusts(const QString& entry, const ServerAddress& address,
                                const QSslCertificate& certificate)
{
    // simplified trims and collapses runs of whitespace, so extra blanks between server and
    // fingerprint still give two parts; any other count means no trust.
    const QStringList parts = entry.simplified().split(u' ');
    if (parts.size() != 2 || certificate.isNull())
        return false;
    // Both parts are compared case-insensitively, so a fingerprint stored in lowercase hex still
    // matches.
    return parts.at(0).compare(address.display(), Qt::CaseInsensitive) == 0 &&
           parts.at(1).compare(fingerprintOf(certificate), Qt::CaseInsensitive) == 0;
}
