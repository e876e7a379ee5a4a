/*
 * Builds the TLS configuration for client connections from Qt's defaults, with peer verification,
 * TLS 1.2 or later, and an optional extra CA file named by an environment variable.
 */
#include "core/transfer/TlsTrust.h"

namespace {

constexpr const char* caFileVariable = "QUORVEX_CA_FILE";

} // namespace

Result<QSslConfiguration> TlsTrust::clientConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // An unset or empty variable adds nothing, but a named file that yields no certificate fails
    // the whole call.
    const QString caFile = qEnvironmentVariable(caFileVariable);
    // addCaCertificates keeps the system CAs trusted as well.
    if (!caFile.isEmpty() && !configuration.addCaCertificates(caFile))
        return Error{QStringLiteral("The certificate file \"%1\" named by %2 could not be read.")
                         .arg(caFile, QString::fromLatin1(caFileVariable))};
    return configuration;
}
