// What the account detection found for one e-mail address: the POP3 and SMTP server fields in
// the syntax the settings read, the user name, where each server came from and the notes the
// person needs. Shown by the window and by `quorvexctl detect`, which store settings().
#pragma once

#include "core/config/Result.h"
#include "core/config/SettingKey.h"
#include "core/transfer/ServerAddress.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <utility>

class DetectedAccount
{
    Q_DECLARE_TR_FUNCTIONS(DetectedAccount)

public:
    enum class Encryption
    {
        Tls,      // TLS from the first byte
        StartTls, // a plain start upgraded by STLS / STARTTLS
        None,     // the server offers no encryption
    };

    QString address;
    QString pop3; // server field; empty when none was found
    QString smtp;
    QString userName;
    QString userNameForm; // "the full e-mail address", for the person
    QString pop3Source;   // where the POP3 server came from
    QString smtpSource;
    QString authservId; // the provider's Authentication-Results name, when known
    // The "OAuth Provider" when the provider takes no password over POP3 and SMTP ("Microsoft"):
    // the account is then set up for an OAuth2 sign-in.
    QString oauthProvider;
    QStringList notes;
    // The provider table said this provider has no POP3: nothing else is asked.
    bool noPop3 = false;

    bool found() const { return !pop3.isEmpty() || !smtp.isEmpty(); }
    // The POP3 or SMTP server field, and setting it with where it came from.
    const QString& server(ServerAddress::Protocol protocol) const;
    void setServer(ServerAddress::Protocol protocol, const QString& field, const QString& source);

    // The settings' server field for a host, port and encryption: "pop3s://host:995",
    // "smtps://host:465", "host:587" (upgraded with STARTTLS).
    static QString serverField(ServerAddress::Protocol protocol, const QString& host, quint16 port,
                               Encryption encryption);
    // "TLS (port 995)", "STARTTLS (port 587)" for a server field.
    static QString encryptionText(const QString& field, ServerAddress::Protocol protocol);

    // The lines `quorvexctl detect` prints and the window shows: the settings as
    // "Name=value", then the encryption, the user name form, the sources and the notes.
    QStringList report() const;
    // The settings the detection fills in, by key: the servers found, the user name and the
    // address. An error when no POP3 server was found: without one Quorvex cannot guard the
    // mailbox, and half a set-up would only mislead.
    Result<QList<std::pair<SettingKey::Id, QString>>> settings() const;
};
