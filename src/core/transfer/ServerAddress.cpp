#include "core/transfer/ServerAddress.h"

#include <QHostAddress>
#include <QUrl>

quint16 ServerAddress::defaultPort(Protocol protocol, Tls tls)
{
    if (protocol == Protocol::Pop3)
        return tls == Tls::Implicit ? 995 : 110;
    return tls == Tls::Implicit ? 465 : 25;
}

QString ServerAddress::display() const
{
    const QString host =
        m_host.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_host + QLatin1Char(']') : m_host;
    return host + QLatin1Char(':') + QString::number(m_port);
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
    const QString plainScheme =
        protocol == Protocol::Pop3 ? QStringLiteral("pop3://") : QStringLiteral("smtp://");
    const QString tlsScheme =
        protocol == Protocol::Pop3 ? QStringLiteral("pop3s://") : QStringLiteral("smtps://");
    if (rest.startsWith(tlsScheme, Qt::CaseInsensitive)) {
        address.m_tls = Tls::Implicit;
        rest = rest.mid(tlsScheme.size());
    } else if (rest.startsWith(plainScheme, Qt::CaseInsensitive)) {
        rest = rest.mid(plainScheme.size());
    } else if (rest.contains(QLatin1String("://"))) {
        return invalid(QStringLiteral("use %1host or %2host").arg(plainScheme, tlsScheme));
    }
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
            const bool fine = c.isLetterOrNumber() || c == QLatin1Char('-') ||
                              c == QLatin1Char('.') || c == QLatin1Char('_');
            if (!fine)
                return invalid(QStringLiteral("\"%1\" is not a host name").arg(host));
        }
        if (QUrl::toAce(host).isEmpty())
            return invalid(QStringLiteral("\"%1\" is not a host name").arg(host));
    }

    address.m_host = host;
    if (portText.isEmpty()) {
        address.m_port = defaultPort(protocol, address.m_tls);
    } else {
        bool ok = false;
        const uint port = portText.toUInt(&ok, 10);
        if (!ok || port == 0 || port > 65535 || portText.startsWith(QLatin1Char('+')))
            return invalid(QStringLiteral("\"%1\" is not a port number").arg(portText));
        address.m_port = static_cast<quint16>(port);
    }
    return address;
}
