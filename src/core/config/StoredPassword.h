// Where the mail password is kept: in the desktop keyring when the session has one, otherwise
// in the settings file (private to the user) as before. Moves a password found in the settings
// file into the keyring, brings the keyring in line with "Save Password" at each save, and
// reads the password back for MailPassword::ensure. A keyring that fails after it was found is
// never swapped for the file behind the person's back: the password stays in memory and the
// trouble is told. The workspace owns one; the Servers page shows place().
#pragma once

#include "core/config/Keyring.h"
#include "core/config/Result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class ServerSettings;
class SettingsStore;

class StoredPassword : public QObject
{
    Q_OBJECT

public:
    enum class Place
    {
        NotLooked,      // nobody has asked for the keyring yet: the settings file rules
        Looking,        // asking the keyring
        Keyring,        // the keyring holds it (or will at the next save)
        SettingsFile,   // no keyring in this session: the settings file holds it
        KeyringTrouble, // a keyring is there but locked, refusing or not answering: trouble()
    };

    StoredPassword(ServerSettings& servers, SettingsStore& store, QObject* parent = nullptr);

    Keyring& keyring() { return m_keyring; }
    Place place() const { return m_place; }
    // Why the keyring cannot be used just now; empty unless KeyringTrouble.
    const QString& trouble() const { return m_trouble; }
    // Whether the settings file holds a password (the one place it may still be read from
    // while the keyring is in trouble).
    bool fileHoldsPassword() const;
    // Only a program holding the data root moves the password out of the settings file (a
    // read-only look leaves the file as it is).
    void setMayChangeFile(bool may) { m_mayChangeFile = may; }

    // Looks for the keyring (again, after trouble), takes the password from it when none is
    // in memory, and moves one found in the settings file into it. Callers during a look wait
    // for that one. Bounded by the keyring's timeout.
    QCoro::Task<> settle();
    // Makes the keyring hold what the settings say: the password while "Save Password" is on,
    // nothing otherwise; the settings file then holds none. Nothing to do where the file is
    // the place (SaveServers wrote it). The error is the text to tell.
    QCoro::Task<Result<void>> save();
    // Stores this password where passwords are kept now, whatever "Save Password" says; an
    // empty one erases it (quorvexctl config set). Refused while the keyring is in trouble.
    QCoro::Task<Result<void>> put(QByteArray password);
    // Whether save() has something to bring to the keyring.
    bool needsSaving() const;

signals:
    void placeChanged();

private:
    QByteArray wanted() const;
    void setPlace(Place place);
    QCoro::Task<> look();
    // Writes or removes the keyring's entry unless it holds `want` already.
    QCoro::Task<Result<void>> bring(QByteArray want);
    // The settings file's password goes once the keyring holds it (and only from a program
    // that may change the file).
    Result<void> eraseFromFile();

    ServerSettings& m_servers;
    SettingsStore& m_store;
    Keyring m_keyring;
    Place m_place = Place::NotLooked;
    QString m_trouble;
    bool m_mayChangeFile = false;
    // What the keyring holds as far as known (empty: no entry); nullopt when unknown.
    std::optional<QByteArray> m_inKeyring;
};
