// Turns the one-line server field of the settings into host, port and the kind of TLS to use,
// so that a bare host name keeps working while pop3s:// or smtps:// ask for implicit TLS.
#pragma once

#include "core/config/Result.h"

#include <QString>

class ServerAddress
{
public:
    enum class Protocol
    {
        Pop3,
        Smtp
    };
    enum class Tls
    {
        Upgrade,  // plain connection, upgraded with STLS / STARTTLS whenever the server offers it
        Implicit, // TLS from the first byte (pop3s, smtps)
    };

    // Accepts "host", "host:port", "[v6]", "[v6]:port", and the same after "pop3://",
    // "pop3s://" (POP) or "smtp://", "smtps://" (SMTP). A trailing "/" is tolerated.
    static Result<ServerAddress> parse(const QString& text, Protocol protocol);

    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    Tls tls() const { return m_tls; }
    // host:port with brackets around an IPv6 host, for messages to the person.
    QString display() const;

    static quint16 defaultPort(Protocol protocol, Tls tls);

private:
    QString m_host;
    quint16 m_port = 0;
    Tls m_tls = Tls::Upgrade;
};
