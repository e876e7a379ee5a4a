// Where the OAuth2 tokens of the last sign-in are kept: in the desktop keyring (an entry of its
// own, "OAuthTokens", beside the mail password) when the session has one, otherwise in the
// settings file (private to the user), as the password is. Tokens found in the file once a
// keyring exists move into it. A keyring that fails after it was found is never swapped for the
// file behind the person's back: the operation fails and says why. The workspace owns one.
#pragma once

#include "core/auth/OAuthTokens.h"
#include "core/config/Keyring.h"
#include "core/config/Result.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

class SettingsStore;

class TokenStore : public QObject
{
    Q_OBJECT

public:
    enum class Place
    {
        NotLooked,    // nobody has asked yet
        Keyring,      // the desktop keyring
        SettingsFile, // no keyring in this session
    };

    explicit TokenStore(SettingsStore& store, QObject* parent = nullptr);

    // The keyring entry's key.
    static QString keyringKey() { return QStringLiteral("OAuthTokens"); }

    Keyring& keyring() { return m_keyring; }
    Place place() const { return m_place; }
    // Only a program holding the data root moves tokens out of the settings file.
    void setMayChangeFile(bool may) { m_mayChangeFile = may; }
    // Whether tokens are stored, as the last load, save or erase found; nullopt before any.
    std::optional<bool> held() const { return m_held; }

    // The stored tokens; nullopt when there are none (never signed in, signed out, or an
    // entry too damaged to read: the person signs in again). An error says why the keyring
    // could not be read; it never holds a token.
    QCoro::Task<Result<std::optional<OAuthTokens>>> load();
    QCoro::Task<Result<void>> save(OAuthTokens tokens);
    // Removes them from the keyring and the settings file.
    QCoro::Task<Result<void>> erase();

signals:
    // held() changed.
    void heldChanged();

private:
    QCoro::Task<Place> look();
    void setHeld(bool held);
    // Takes the file's copy out (after the keyring has them); the error names the file.
    Result<void> eraseFromFile();

    SettingsStore& m_store;
    Keyring m_keyring;
    Place m_place = Place::NotLooked;
    bool m_mayChangeFile = false;
    std::optional<bool> m_held;
};
