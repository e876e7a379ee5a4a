/*
 * Turns a host, port and encryption into the server field text, reads a field's encryption back,
 * and renders a detected account either as report lines or as setting pairs to store.
 */
#include "core/detect/DetectedAccount.h"

#include "core/config/ServerSettings.h"

QString DetectedAccount::serverField(ServerAddress::Protocol protocol, const QString& host,
                                     quint16 port, Encryption encryption)
{
    const QString hostPart = host.contains(u':') ? u'[' + host + u']' : host;
    const QString hostPort = hostPart + u':' + QString::number(port);
    if (encryption != Encryption::Tls)
        return hostPort;
    return (protocol == ServerAddress::Protocol::Pop3 ? QStringLiteral("pop3s://")
                                                      : QStringLiteral("smtps://")) +
           hostPort;
}

const QString& DetectedAccount::server(ServerAddress::Protocol protocol) const
{
    return protocol == ServerAddress::Protocol::Pop3 ? pop3 : smtp;
}

// Writes the field and its source as a pair, so a server never keeps an earlier source.
void DetectedAccount::setServer(ServerAddress::Protocol protocol, const QString& field,
                                const QString& source)
{
    const bool isPop3 = protocol == ServerAddress::Protocol::Pop3;
    (isPop3 ? pop3 : smtp) = field;
    (isPop3 ? pop3Source : smtpSource) = source;
}

// Yields empty text when the field cannot be parsed; only implicit TLS reads as "TLS", and every
// other mode reads as STARTTLS.
QString DetectedAccount::encryptionText(const QString& field, ServerAddress::Protocol protocol)
{
    const auto address = ServerAddress::parse(field, protocol);
    if (!address)
        return {};
    if (address->tls() == ServerAddress::Tls::Implicit)
        return tr("TLS (port %1)").arg(address->port());
    return tr("STARTTLS (port %1)").arg(address->port());
}

QStringList DetectedAccount::report() const
{
    QStringList lines;
    // The setting names stay untranslated: the lines are what `config set` takes.
    auto setting = [&lines](SettingKey::Id id, const QString& value) {
        if (!value.isEmpty())
            lines << SettingKey::of(id).name + u'=' + value;
    };
    setting(SettingKey::Pop3Server, pop3);
    setting(SettingKey::SmtpServer, smtp);
    setting(SettingKey::UserName, userName);
    setting(SettingKey::ReturnAddress, address);
    if (!oauthProvider.isEmpty()) {
        setting(SettingKey::Authentication, ServerSettings::oauthLogin());
        setting(SettingKey::OAuthProvider, oauthProvider);
    }
    if (noPop3)
        lines << tr("POP3: none, this provider offers no POP3");
    else if (!pop3.isEmpty())
        lines << tr("POP3 encryption: %1").arg(encryptionText(pop3, ServerAddress::Protocol::Pop3));
    else
        lines << tr("POP3: not found");
    if (!smtp.isEmpty())
        lines << tr("SMTP encryption: %1").arg(encryptionText(smtp, ServerAddress::Protocol::Smtp));
    else
        lines << tr("SMTP: not found");
    if (!userNameForm.isEmpty())
        lines << tr("User name: %1").arg(userNameForm);
    // A single "Found in" line appears when only one source is known or both sources are equal;
    // otherwise each protocol gets its own line.
    if (pop3Source.isEmpty() || smtpSource.isEmpty() || pop3Source == smtpSource) {
        const QString source = pop3Source.isEmpty() ? smtpSource : pop3Source;
        if (!source.isEmpty())
            lines << tr("Found in: %1").arg(source);
    } else {
        lines << tr("POP3 found in: %1").arg(pop3Source);
        lines << tr("SMTP found in: %1").arg(smtpSource);
    }
    for (const QString& note : notes)
        lines << tr("Note: %1").arg(note);
    return lines;
}

Result<QList<std::pair<SettingKey::Id, QString>>> DetectedAccount::settings() const
{
    // Without POP3 nothing is returned to store, even when SMTP was found.
    if (pop3.isEmpty())
        return Error{tr("No POP3 server was found for %1, so nothing was stored.").arg(address)};
    QList<std::pair<SettingKey::Id, QString>> values{{SettingKey::Pop3Server, pop3}};
    // An SMTP server the person set up already stays when none was found.
    if (!smtp.isEmpty())
        values.append({SettingKey::SmtpServer, smtp});
    // Falls back to the address, as detect() also does.
    values.append({SettingKey::UserName, userName.isEmpty() ? address : userName});
    values.append({SettingKey::ReturnAddress, address});
    if (!oauthProvider.isEmpty()) {
        values.append({SettingKey::Authentication, ServerSettings::oauthLogin()});
        values.append({SettingKey::OAuthProvider, oauthProvider});
    }
    return values;
}
