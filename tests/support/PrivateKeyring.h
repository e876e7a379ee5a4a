// A desktop keyring of the test's own: a private D-Bus session bus and a GNOME Keyring daemon
// on it, with their home, data and runtime folders in a temporary directory, the login
// keyring created and unlocked with a known password. Nothing of the machine's own session is
// touched. The bus offers no service activation, so a stopped keyring stays gone.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <optional>

class PrivateKeyring
{
public:
    PrivateKeyring();
    ~PrivateKeyring();

    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // Both daemons run and the keyring answers.
    bool isValid() const { return m_ready; }
    QString busAddress() const { return m_address; }

    // `base` with this session's bus, and none of the desktop hints that would send QtKeychain
    // to another keyring than this one.
    QProcessEnvironment
    env(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
    // Points this test process at the private bus (before its first keyring use).
    void useInThisProcess() const;

    // What the keyring holds for Quorvex's entry `key` (the mail password unless named), read
    // with secret-tool (not through the code under test); nullopt when it holds no such entry.
    std::optional<QByteArray> lookup(const QString& key = QStringLiteral("MailPassword")) const;
    // Whether any file below `folder` holds these bytes: a password must not linger in a
    // settings file, its backup or a temporary file once the keyring has it.
    static bool folderHolds(const QString& folder, const QByteArray& bytes);

    // The keyring leaves the bus (the bus stays): as when its daemon crashes.
    void stopKeyring();
    // Freezes and thaws the keyring daemon: it stops answering without leaving the bus.
    void pauseKeyring();
    void resumeKeyring();
    // Locks the login keyring; with no prompter on this bus it cannot be unlocked again.
    bool lock() const;

private:
    QByteArray tool(const QString& program, const QStringList& arguments,
                    const QByteArray& input = {}, int* status = nullptr) const;
    bool keyringOnBus() const;

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
    bool m_ready = false;
};
