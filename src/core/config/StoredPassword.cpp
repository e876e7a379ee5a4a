/*
 * Tracks where the mail password lives through the Place states and keeps the keyring, the
 * settings file and the password held by ServerSettings in step. Within this file only look() asks
 * whether a keyring is present; settle() runs one look, and callers arriving during it wait on
 * placeChanged. save() and put() settle first and then go through bring(), which writes or removes
 * the keyring entry and, on success, erases the file's copy. m_inKeyring caches what the keyring
 * holds so that bring() skips calls that would change nothing; it becomes unknown after a failed
 * call.
 */
#include "core/config/StoredPassword.h"

#include "core/config/ServerSettings.h"
#include "core/config/SettingsStore.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QPointer>

StoredPassword::StoredPassword(ServerSettings& servers, SettingsStore& store, QObject* parent)
    : QObject(parent), m_servers(servers), m_store(store)
{}

bool StoredPassword::fileHoldsPassword() const
{
    // An empty stored value counts as no password.
    return !m_store.read(SettingKey::MailPassword).isEmpty();
}

QByteArray StoredPassword::wanted() const
{
    // This is empty when "Save Password" is off, and bring() turns an empty value into removing
    // the keyring entry.
    return m_servers.savePassword() ? m_servers.password().toUtf8() : QByteArray();
}

bool StoredPassword::needsSaving() const
{
    // An unknown m_inKeyring (nullopt) never equals the wanted bytes, so after a failed keyring
    // call a save is always due.
    if (m_place != Place::Keyring && m_place != Place::KeyringTrouble)
        return false;
    return m_inKeyring != wanted();
}

void StoredPassword::setPlace(Place place)
{
    using P = ServerSettings::PasswordPlace;
    // ServerSettings knows only three places. NotLooked counts as the settings file there, and
    // Looking and KeyringTrouble both count as Undecided.
    switch (place) {
    case Place::NotLooked:
    case Place::SettingsFile:
        m_servers.setPasswordPlace(P::SettingsFile);
        break;
    case Place::Keyring:
        m_servers.setPasswordPlace(P::Keyring);
        break;
    case Place::Looking:
    case Place::KeyringTrouble:
        m_servers.setPasswordPlace(P::Undecided);
        break;
    }
    // trouble() is therefore empty in every place but KeyringTrouble. The ServerSettings update
    // above runs even when the place has not changed.
    if (place != Place::KeyringTrouble)
        m_trouble.clear();
    // placeChanged fires only on a real change, and settle()'s waiting loop depends on that signal
    // when the place leaves Looking.
    if (m_place == place)
        return;
    m_place = place;
    emit placeChanged();
}

QCoro::Task<> StoredPassword::settle()
{
    // NotLooked and KeyringTrouble both lead to a fresh look, which is how a keyring in trouble is
    // tried again.
    if (m_place == Place::Keyring || m_place == Place::SettingsFile)
        co_return;
    if (m_place == Place::Looking) {
        // Another caller is asking the keyring; its answer is this one's too.
        QPointer<StoredPassword> self(this);
        while (self && m_place == Place::Looking)
            co_await qCoro(this, &StoredPassword::placeChanged);
        co_return;
    }
    co_await look();
}

QCoro::Task<> StoredPassword::look()
{
    // The place before this look decides what a missing keyring means: after trouble it stays
    // trouble, and otherwise the settings file is used.
    const Place before = m_place;
    setPlace(Place::Looking);
    // What the person sees now: the settings file's password, or one typed earlier.
    const QString shown = m_servers.password();
    const bool present = co_await m_keyring.present();
    if (!present) {
        // After trouble, a keyring that has gone keeps the password off the file until the
        // next start decides afresh.
        if (before == Place::KeyringTrouble) {
            m_trouble = QCoreApplication::translate("StoredPassword",
                                                    "the desktop keyring is no longer running");
            setPlace(Place::KeyringTrouble);
        } else {
            setPlace(Place::SettingsFile);
        }
        co_return;
    }
    const Keyring::Answer found = co_await m_keyring.read();
    if (!found.answered()) {
        m_trouble = found.reason;
        setPlace(Place::KeyringTrouble);
        co_return;
    }
    // An answer that is not Done is cached as an empty keyring, which bring() treats as having no
    // entry.
    m_inKeyring = found.status == Keyring::Answer::Done ? found.secret : QByteArray();

    // A password in the settings file moves into the keyring: it is the one last saved there
    // (an older Quorvex, or a session without a keyring). Without "Save Password" it is not
    // moved: the next save erases it.
    const QString inFile = m_store.read(SettingKey::MailPassword);
    if (m_mayChangeFile && !inFile.isEmpty() && m_servers.savePassword()) {
        const QByteArray moving = inFile.toUtf8();
        // If the keyring already holds the same bytes, it is not written again and only the file's
        // copy is erased.
        if (m_inKeyring != moving) {
            const Keyring::Answer written = co_await m_keyring.write(moving);
            if (!written.answered()) {
                m_trouble = written.reason;
                setPlace(Place::KeyringTrouble);
                co_return;
            }
            m_inKeyring = moving;
        }
        // At this point the keyring holds the password, whether or not the file's copy can be
        // erased below.
        setPlace(Place::Keyring);
        // A file that cannot be written now keeps it until the next save takes it out.
        (void)eraseFromFile();
    } else {
        setPlace(Place::Keyring);
    }
    // The keyring's password is shown unless the person has typed one meanwhile.
    if (m_servers.password() == shown && shown.isEmpty() && !m_inKeyring->isEmpty())
        m_servers.setPassword(QString::fromUtf8(*m_inKeyring));
}

// Returns success without touching anything for a program that may not change the file, or when
// the file holds no password. Otherwise removal and sync happen together, and a sync error is
// returned.
Result<void> StoredPassword::eraseFromFile()
{
    if (!m_mayChangeFile || !m_store.contains(SettingKey::MailPassword))
        return {};
    m_store.remove(SettingKey::MailPassword);
    return m_store.sync();
}

QCoro::Task<Result<void>> StoredPassword::save()
{
    // settle() runs only before or during a look. In KeyringTrouble, save() goes straight to
    // bring(), which tries the keyring again.
    if (m_place == Place::NotLooked || m_place == Place::Looking)
        co_await settle();
    if (m_place != Place::Keyring && m_place != Place::KeyringTrouble)
        co_return Result<void>();
    co_return co_await bring(wanted());
}

QCoro::Task<Result<void>> StoredPassword::put(QByteArray password)
{
    // Unlike save(), this settles every time, so a keyring in trouble is looked for again before
    // the password is placed.
    co_await settle();
    // The password is taken into memory even when storing it fails below.
    m_servers.setPassword(QString::fromUtf8(password));
    if (m_place == Place::SettingsFile) {
        m_store.write(SettingKey::MailPassword, QString::fromUtf8(password));
        co_return m_store.sync();
    }
    // The keyring is still in trouble after settle(); nothing is written to the settings file in
    // this case.
    if (m_place != Place::Keyring) {
        const QString text = QCoreApplication::translate(
                                 "StoredPassword", "The desktop keyring cannot be used just now "
                                                   "(%1), so the password was not stored.")
                                 .arg(m_trouble);
        co_return Error{text};
    }
    co_return co_await bring(password);
}

// An empty `want` means removing the entry. When the cache already equals `want`, no keyring call
// is made; for example, a removal when the cache is already empty makes none.
QCoro::Task<Result<void>> StoredPassword::bring(QByteArray want)
{
    if (m_inKeyring != want) {
        Keyring::Answer done;
        if (want.isEmpty())
            done = co_await m_keyring.remove();
        else
            done = co_await m_keyring.write(want);
        if (!done.answered()) {
            // After a failed call the keyring's content is unknown, so needsSaving() is true until
            // a later call succeeds.
            m_inKeyring.reset();
            m_trouble = done.reason;
            setPlace(Place::KeyringTrouble);
            const QString text =
                want.isEmpty()
                    ? QCoreApplication::translate(
                          "StoredPassword",
                          "The mail password could not be removed from the desktop keyring: "
                          "%1.\n\nQuorvex tries again at the next save.")
                    : QCoreApplication::translate(
                          "StoredPassword",
                          "The mail password could not be stored in the desktop keyring: %1."
                          "\n\nQuorvex keeps it in memory until it ends and writes it nowhere "
                          "else; it tries again at the next save.");
            co_return Error{text.arg(done.reason)};
        }
        m_inKeyring = want;
    }
    // Success, even without a keyring call, moves the place out of trouble and clears trouble();
    // the result of erasing the file's copy becomes the result.
    setPlace(Place::Keyring);
    co_return eraseFromFile();
}
