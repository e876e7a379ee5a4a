/*
 * Turns the one-line server field into host, port, encryption and TLS mode, and builds that field
 * again from its parts. parse strips an optional scheme, splits a bracketed IPv6 literal or
 * "host:port", checks the host and port, fills in the default port, and maps the chosen encryption
 * to a Tls mode. split and compose wrap parse for the Servers page, and compose also calls it to
 * decide whether a host is complete. scheme and defaultPort serve both directions, so a composed
 * field parses back to the same encryption and port.
 */
#include "core/transfer/ServerAddress.h"

#include <QHostAddress>
#include <QUrl>

quint16 ServerAddress::implicitTlsPort(Protocol protocol)
{
    return protocol == Protocol::Pop3 ? 995 : 465;
}

quint16 ServerAddress::defaultPort(Protocol protocol, Encryption encryption)
{
    if (encryption == Encryption::Tls)
        return implicitTlsPort(protocol);
    // Automatic, StartTls and None all start plain, so they share 110 / 25; only Tls moves to the
    // implicit-TLS port.
    return protocol == Protocol::Pop3 ? 110 : 25;
}

QString ServerAddress::scheme(Protocol protocol, Encryption encryption)
{
    const QString name =
        protocol == Protocol::Pop3 ? QStringLiteral("pop3") : QStringLiteral("smtp");
    switch (encryption) {
    case Encryption::Automatic:
        // Automatic has no scheme; parse leaves it out of its prefix loop, because an empty prefix
        // would match every text.
        return QString();
    case Encryption::Tls:
        return name + QStringLiteral("s://");
    case Encryption::StartTls:
        return name + QStringLiteral("://");
    case Encryption::None:
        return name + QStringLiteral("+plain://");
    }
    // Reached only for a value outside the four cases.
    return QString();
}

QString ServerAddress::display() const
{
    // A parsed host holds a colon only when it is an IPv6 literal, since parse refuses colons in
    // host names: "::1" with port 25 gives "[::1]:25".
    const QString host =
        m_host.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_host + QLatin1Char(']') : m_host;
    return host + QLatin1Char(':') + QString::number(m_port);
}

ServerAddress::Parts ServerAddress::split(const QString& text, Protocol protocol)
{
    const auto address = parse(text, protocol);
    if (!address)
        return Parts{text, Encryption::Automatic, 0};
    // A port that parse filled in from the default reads as 0, so the page shows no port for it.
    return Parts{address->m_host, address->m_encryption,
                 address->m_portGiven ? address->m_port : quint16(0)};
}

QString ServerAddress::compose(Protocol protocol, const QString& host, Encryption encryption,
                               quint16 port)
{
    const QString name = host.trimmed();
    QHostAddress literal;
    // setAddress is tried on the trimmed text so a bare IPv6 literal can be recognised and
    // bracketed below.
    const bool v6 = literal.setAddress(name) && literal.protocol() == QAbstractSocket::IPv6Protocol;
    // A scheme, a colon outside an IPv6 literal, or a leading bracket means the field was typed
    // whole, so it is returned untrimmed as given.
    if (name.contains(QLatin1String("://")) || (!v6 && name.contains(QLatin1Char(':'))) ||
        name.startsWith(QLatin1Char('[')))
        return host;
    // Text that is no host name yet (the first-start placeholder, half a name) stays as typed:
    // a scheme or port around it would only hide what needs filling in.
    if (!v6 && !parse(name, protocol))
        return host;
    QString field = scheme(protocol, encryption);
    field += v6 ? QLatin1Char('[') + name + QLatin1Char(']') : name;
    if (port != 0 && port != defaultPort(protocol, encryption))
        field += QLatin1Char(':') + QString::number(port);
    return field;
}

Result<ServerAddress> ServerAddress::parse(const QString& text, Protocol protocol)
{
    const QString kind =
        protocol == Protocol::Pop3 ? QStringLiteral("POP3") : QStringLiteral("SMTP");
    auto invalid = [&](const QString& why) {
        return Error{QStringLiteral("The %1 server \"%2\" is not valid: %3.").arg(kind, text, why)};
    };

    QString rest = text.trimmed();
    ServerAddress address;
    // The longest scheme first: "pop3://" is the start of neither of the others, but
    // "pop3s://" and "pop3+plain://" must not be read as a host.
    bool schemeFound = false;
    // Automatic is left out: its empty scheme would match any text.
    for (const Encryption encryption : {Encryption::None, Encryption::Tls, Encryption::StartTls}) {
        const QString prefix = scheme(protocol, encryption);
        if (rest.startsWith(prefix, Qt::CaseInsensitive)) {
            address.m_encryption = encryption;
            rest = rest.mid(prefix.size());
            schemeFound = true;
            break;
        }
    }
    if (!schemeFound && rest.contains(QLatin1String("://")))
        return invalid(tr("use %1host, %2host or %3host")
                           .arg(scheme(protocol, Encryption::StartTls),
                                scheme(protocol, Encryption::Tls),
                                scheme(protocol, Encryption::None)));
    // Only one trailing "/" is removed; "host//" still fails the host check.
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    if (rest.isEmpty())
        return invalid(QStringLiteral("no host name given"));

    QString host;
    QString portText;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return invalid(QStringLiteral("\"[\" without \"]\""));
        // "[::1]:2525" gives host "::1" and port text "2525"; the first "]" closes the literal.
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return invalid(QStringLiteral("unexpected text after \"]\""));
            portText = after.mid(1);
            if (portText.isEmpty())
                return invalid(QStringLiteral("no port after \":\""));
        }
        QHostAddress v6;
        if (!v6.setAddress(host) || v6.protocol() != QAbstractSocket::IPv6Protocol)
            return invalid(QStringLiteral("\"%1\" is not an IPv6 address").arg(host));
    } else {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        // Two or more colons without brackets can only be an IPv6 address, which would otherwise
        // be split at its first colon.
        if (colon >= 0 && rest.indexOf(QLatin1Char(':'), colon + 1) >= 0)
            return invalid(QStringLiteral("write an IPv6 address in brackets, e.g. [::1]"));
        if (colon >= 0) {
            host = rest.left(colon);
            portText = rest.mid(colon + 1);
            if (portText.isEmpty())
                return invalid(QStringLiteral("no port after \":\""));
        } else {
            host = rest;
        }
        if (host.isEmpty())
            return invalid(QStringLiteral("no host name given"));
        // A host name is checked the way a URL would take it; this refuses spaces, "/", "@"
        // and other text that could never reach a server.
        for (const QChar c : host) {
            // isLetterOrNumber also accepts non-ASCII letters, so an internationalised name gets
            // this far and is then checked by toAce.
            const bool fine = c.isLetterOrNumber() || c == QLatin1Char('-') ||
                              c == QLatin1Char('.') || c == QLatin1Char('_');
            if (!fine)
                return invalid(QStringLiteral("\"%1\" is not a host name").arg(host));
        }
        // toAce gives an empty result for a name it cannot convert.
        if (QUrl::toAce(host).isEmpty())
            return invalid(QStringLiteral("\"%1\" is not a host name").arg(host));
    }

    address.m_host = host;
    if (portText.isEmpty()) {
        address.m_port = defaultPort(protocol, address.m_encryption);
    } else {
        bool ok = false;
        const uint port = portText.toUInt(&ok, 10);
        // toUInt accepts a leading "+", so that form is refused separately; 0 and anything above
        // 65535 are refused too.
        if (!ok || port == 0 || port > 65535 || portText.startsWith(QLatin1Char('+')))
            return invalid(QStringLiteral("\"%1\" is not a port number").arg(portText));
        address.m_port = static_cast<quint16>(port);
        address.m_portGiven = true;
    }
    switch (address.m_encryption) {
    case Encryption::Automatic:
        // The published port of implicit TLS speaks TLS from the first byte: talking plain
        // text to it would only wait for a greeting that never comes.
        address.m_tls = address.m_port == implicitTlsPort(protocol) ? Tls::Implicit : Tls::Upgrade;
        break;
    case Encryption::Tls:
        address.m_tls = Tls::Implicit;
        break;
    case Encryption::StartTls:
        address.m_tls = Tls::Required;
        break;
    case Encryption::None:
        address.m_tls = Tls::Off;
        break;
    }
    return address;
}
