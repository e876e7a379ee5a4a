// The TLS settings every connection to a server starts from: peers are verified, TLS 1.2 or
// later, and the CA named by QUORVEX_CA_FILE (a private server's CA, or the test CA) is trusted
// beside the system's. The mail clients and the account detection's HTTPS fetch share it.
#pragma once

#include "core/config/Result.h"

#include <QSslConfiguration>

class TlsTrust
{
public:
    // Fails when QUORVEX_CA_FILE names a file that holds no certificate.
    static Result<QSslConfiguration> clientConfiguration();
};
