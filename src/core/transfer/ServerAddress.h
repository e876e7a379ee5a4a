// Turns the one-line server field of the settings into host, port and the kind of TLS to use,
// so that a bare host name keeps working while a scheme or the well-known TLS port asks for
// implicit TLS, and composes that field again from the parts the Servers page edits. Which
// encryption a server gets, and whether a password may go to it unencrypted, is decided here.
#pragma once

#include "core/config/Result.h"

#include <QCoreApplication>
#include <QString>

class ServerAddress
{
    Q_DECLARE_TR_FUNCTIONS(ServerAddress)
public:
    enum class Protocol
    {
        Pop3,
        Smtp
    };
    // What the person chose for the server; the scheme of the field stores it.
    enum class Encryption
    {
        Automatic, // no scheme: TLS from the start on 995 / 465, otherwise STLS / STARTTLS
        Tls,       // pop3s:// smtps://
        StartTls,  // pop3:// smtp://
        None,      // pop3+plain:// smtp+plain://: never TLS; the password may go readable
    };
    // What the connection does.
    enum class Tls
    {
        Upgrade,  // plain connection, upgraded with STLS / STARTTLS whenever the server offers it
        Implicit, // TLS from the first byte
        Required, // plain connection that must be upgraded before anything else is said
        Off,      // plain text throughout, chosen by the person
    };

    // Accepts "host", "host:port", "[v6]", "[v6]:port", and the same after one of the schemes
    // above for the protocol. A trailing "/" is tolerated.
    static Result<ServerAddress> parse(const QString& text, Protocol protocol);

    // The field's parts as the Servers page shows them; a field that does not parse is all
    // host, so that nothing the person typed is lost.
    struct Parts
    {
        QString host;
        Encryption encryption = Encryption::Automatic;
        quint16 port = 0; // 0: none given
    };
    static Parts split(const QString& text, Protocol protocol);
    // The field for these parts: the scheme of the encryption, the port only when it is not
    // the one the encryption implies. A host that already holds a scheme or a port (typed or
    // pasted whole), or that is no host name, is taken as the whole field.
    static QString compose(Protocol protocol, const QString& host, Encryption encryption,
                           quint16 port);

    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    Tls tls() const { return m_tls; }
    Encryption encryption() const { return m_encryption; }
    // Whether a password may be sent over a connection that is not encrypted: only when the
    // person chose no encryption, or to this very machine.
    bool allowsPlainLogin(bool loopback) const { return m_tls == Tls::Off || loopback; }
    // host:port with brackets around an IPv6 host, for messages to the person.
    QString display() const;

    // The port a field without one means.
    static quint16 defaultPort(Protocol protocol, Encryption encryption);
    // The well-known port of implicit TLS (995, 465).
    static quint16 implicitTlsPort(Protocol protocol);
    static QString scheme(Protocol protocol, Encryption encryption);

private:
    QString m_host;
    quint16 m_port = 0;
    bool m_portGiven = false;
    Tls m_tls = Tls::Upgrade;
    Encryption m_encryption = Encryption::Automatic;
};
