/*
 * Makes sure a mail password is at hand before a login. The stored password is settled first; a
 * password already in memory is used as it is. Otherwise the person is asked, after being warned
 * when the keyring failed and the password is meant to be saved.
 */
#include "core/session/MailPassword.h"

#include "core/config/ServerSettings.h"
#include "core/config/StoredPassword.h"
#include "core/session/Person.h"

#include <QCoreApplication>

// The keyring's own reason goes in place of %1.
QString MailPassword::keyringTroubleText(const QString& reason)
{
    return QCoreApplication::translate("MailPassword",
                                       "Quorvex could not read the mail password from the "
                                       "desktop keyring: %1.\n\nPlease enter it instead; it is "
                                       "kept in memory until the keyring answers again.")
        .arg(reason);
}

// Gives false only when the person enters nothing; a typed password stays in servers.
QCoro::Task<bool> MailPassword::ensure(ServerSettings& servers, Person& person,
                                       StoredPassword* stored)
{
    // Settled even with a password at hand: the first login with a keyring is also when a
    // password from an old settings file moves into it.
    if (stored)
        co_await stored->settle();
    if (!servers.password().isEmpty())
        co_return true;
    if (stored) {
        // The warning is given only when the settings ask for the password to be saved.
        if (stored->place() == StoredPassword::Place::KeyringTrouble && servers.savePassword()) {
            const QString text = keyringTroubleText(stored->trouble());
            co_await person.tell(QStringLiteral("Quorvex"), text, Person::Icon::Error);
        }
    }
    const QByteArray typed = co_await person.askValue(prompt(), true);
    // An empty answer counts as cancelled, and no password is set.
    if (typed.isEmpty())
        co_return false;
    servers.setPassword(QString::fromUtf8(typed));
    co_return true;
}
