// The desktop keyring (the Secret Service of GNOME, KWallet on KDE) through QtKeychain: reads,
// writes and removes one of the secrets Quorvex keeps there (the mail password, the OAuth
// tokens), each a coroutine whose wait is bounded, so a locked or hung keyring never holds the
// program up. StoredPassword and TokenStore decide what goes there.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <utility>

class Keyring
{
public:
    // What one keyring operation came to.
    struct Answer
    {
        enum Status
        {
            Done,      // read (the secret is in `secret`), written or removed
            NotFound,  // the keyring holds no such entry (a removal counts as done)
            NoKeyring, // no keyring runs in this session (no session bus, no keyring service)
            Refused,   // the keyring is locked or refused access
            NoAnswer,  // no answer within the timeout
            Failed,    // any other failure; `reason` says which
        };
        Status status = Failed;
        QByteArray secret;
        QString reason; // for the person; never holds the secret
        bool answered() const { return status == Done || status == NotFound; }
    };

    // The entries' service and the mail password's key as the keyring lists them ("Quorvex",
    // "MailPassword"); an entry of another key sits beside it under the same service.
    static QString service() { return QStringLiteral("Quorvex"); }
    static QString mailPasswordKey() { return QStringLiteral("MailPassword"); }

    explicit Keyring(QString key = mailPasswordKey()) : m_key(std::move(key)) {}
    const QString& key() const { return m_key; }

    // How long a person may take to unlock the keyring at its prompt.
    static constexpr std::chrono::milliseconds defaultTimeout{60000};
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Whether a keyring service runs (or can be started) on the session bus.
    QCoro::Task<bool> present() const;
    QCoro::Task<Answer> read() const;
    QCoro::Task<Answer> write(QByteArray secret) const;
    QCoro::Task<Answer> remove() const;

private:
    // Whether the Secret Service's default collection is locked (false where there is none).
    QCoro::Task<bool> defaultCollectionLocked() const;

    QString m_key;
    std::chrono::milliseconds m_timeout = defaultTimeout;
};
