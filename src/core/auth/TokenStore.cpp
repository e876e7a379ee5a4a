/*
 * Keeps the token line either in the keyring or in the settings file. look() chooses between them
 * once and caches the choice, so a keyring that fails later gives an error instead of falling back
 * to the file. Each load, save and erase updates held() from what it found.
 */
#include "core/auth/TokenStore.h"

#include "core/config/SettingsStore.h"

TokenStore::TokenStore(SettingsStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_keyring(keyringKey())
{}

QCoro::Task<TokenStore::Place> TokenStore::look()
{
    // Only the first call probes the keyring; nothing here resets m_place.
    if (m_place == Place::NotLooked) {
        const bool present = co_await m_keyring.present();
        m_place = present ? Place::Keyring : Place::SettingsFile;
    }
    co_return m_place;
}

void TokenStore::setHeld(bool held)
{
    // m_held starts as nullopt, so the first result, even false, differs from it and emits
    // heldChanged.
    if (m_held == held)
        return;
    m_held = held;
    emit heldChanged();
}

Result<void> TokenStore::eraseFromFile()
{
    if (!m_store.contains(SettingKey::OAuthTokens))
        return {};
    m_store.remove(SettingKey::OAuthTokens);
    return m_store.sync();
}

QCoro::Task<Result<std::optional<OAuthTokens>>> TokenStore::load()
{
    using Loaded = Result<std::optional<OAuthTokens>>;
    // The file's value is read up front because both the file branch and the move into the keyring
    // below use it.
    const QByteArray inFile = m_store.read(SettingKey::OAuthTokens).toLatin1();
    const Place place = co_await look();
    if (place == Place::SettingsFile) {
        const auto tokens = OAuthTokens::fromStored(inFile);
        setHeld(tokens.has_value());
        co_return Loaded(tokens);
    }

    const Keyring::Answer found = co_await m_keyring.read();
    if (found.status == Keyring::Answer::Done) {
        const auto tokens = OAuthTokens::fromStored(found.secret);
        setHeld(tokens.has_value());
        co_return Loaded(tokens);
    }
    // Any keyring answer other than Done or NotFound is an error, and the file copy is then not
    // consulted.
    if (found.status != Keyring::Answer::NotFound)
        co_return Error{tr("The OAuth tokens could not be read from the desktop keyring: %1.")
                            .arg(found.reason)};

    // Tokens kept while the session had no keyring move into it now.
    const auto fromFile = OAuthTokens::fromStored(inFile);
    // Without leave to change the file, the tokens are still returned from it but stay there; the
    // file copy goes only after the keyring confirmed the write.
    if (fromFile && m_mayChangeFile) {
        const Keyring::Answer written = co_await m_keyring.write(fromFile->stored());
        if (written.answered())
            (void)
                eraseFromFile(); // a file that cannot be written now keeps them until the next save
    }
    setHeld(fromFile.has_value());
    co_return Loaded(fromFile);
}

QCoro::Task<Result<void>> TokenStore::save(OAuthTokens tokens)
{
    const Place place = co_await look();
    if (place == Place::SettingsFile) {
        m_store.write(SettingKey::OAuthTokens, QString::fromLatin1(tokens.stored()));
        const auto written = m_store.sync();
        // held becomes true only once the file is on disk.
        if (written)
            setHeld(true);
        co_return written;
    }
    const Keyring::Answer done = co_await m_keyring.write(tokens.stored());
    if (!done.answered())
        co_return Error{tr("The OAuth tokens could not be stored in the desktop keyring: %1. "
                           "Sign in again once the keyring can be used.")
                            .arg(done.reason)};
    setHeld(true);
    // The keyring now holds them, so the file copy is removed; a failure there is the result even
    // though the tokens are stored.
    co_return eraseFromFile();
}

QCoro::Task<Result<void>> TokenStore::erase()
{
    const Place place = co_await look();
    if (place == Place::Keyring) {
        const Keyring::Answer done = co_await m_keyring.remove();
        // A keyring that refuses leaves both the file copy and held() as they were.
        if (!done.answered())
            co_return Error{tr("The OAuth tokens could not be removed from the desktop "
                               "keyring: %1.")
                                .arg(done.reason)};
    }
    // Runs in the keyring case too, so a copy left in the file goes as well.
    const auto erased = eraseFromFile();
    if (erased)
        setHeld(false);
    co_return erased;
}
