/*
 * Keeps the Servers section in memory and moves it to and from the SettingsStore. Every setter
 * goes through assign, which stores and signals only on a real change, so reloading unchanged
 * settings emits nothing. The choice setters map text onto the SettingKey table's spelling, and
 * the minutes setters clamp into minMinutes..maxMinutes, so LoadServers cannot leave an unknown or
 * out-of-range value. SaveServers writes every field and syncs once, while savePasswordToFile
 * decides the password entry from passwordPlace and savePassword.
 */
#include "core/config/ServerSettings.h"

#include "core/config/SettingsStore.h"

#include <algorithm>

namespace {

// Compares first, so a setter called with the value already held neither assigns nor signals. The
// signal is a pointer to a member signal, invoked on self with the newly stored value.
template <typename T, typename Signal>
void assign(ServerSettings* self, T& member, const T& value, Signal signal)
{
    if (member == value)
        return;
    member = value;
    emit(self->*signal)(member);
}

} // namespace

// The provider starts at the table's default rather than empty, so oauthProvider() holds a known
// choice even before LoadServers.
ServerSettings::ServerSettings(SettingsStore& store, QObject* parent)
    : QObject(parent), m_store(store),
      m_oauthProvider(SettingKey::of(SettingKey::OAuthProvider).defaultValue)
{}

int ServerSettings::intervalMs() const
{
    // Stays within int because checkMinutes is held within 1..60: 60 minutes gives 3600000.
    return m_checkMinutes * 60000;
}

void ServerSettings::setMailProgram(const QString& text)
{
    assign(this, m_mailProgram, text, &ServerSettings::mailProgramChanged);
}

void ServerSettings::setSmtpServer(const QString& text)
{
    assign(this, m_smtpServer, text, &ServerSettings::smtpServerChanged);
}

void ServerSettings::setPop3Server(const QString& text)
{
    assign(this, m_pop3Server, text, &ServerSettings::pop3ServerChanged);
}

void ServerSettings::setUserName(const QString& text)
{
    assign(this, m_userName, text, &ServerSettings::userNameChanged);
}

void ServerSettings::setReturnAddress(const QString& text)
{
    assign(this, m_returnAddress, text, &ServerSettings::returnAddressChanged);
}

void ServerSettings::setPassword(const QString& text)
{
    assign(this, m_password, text, &ServerSettings::passwordChanged);
}

void ServerSettings::setSavePassword(bool on)
{
    assign(this, m_savePassword, on, &ServerSettings::savePasswordChanged);
}

void ServerSettings::setPop3Certificate(const QString& entry)
{
    assign(this, m_pop3Certificate, entry, &ServerSettings::pop3CertificateChanged);
}

void ServerSettings::setSmtpCertificate(const QString& entry)
{
    assign(this, m_smtpCertificate, entry, &ServerSettings::smtpCertificateChanged);
}

Result<void> ServerSettings::trustPop3Certificate(const QString& entry)
{
    // Writes only this key before syncing and returns the sync's result; the other fields in
    // memory wait for SaveServers.
    setPop3Certificate(entry);
    m_store.write(SettingKey::Pop3Certificate, entry);
    return m_store.sync();
}

Result<void> ServerSettings::trustSmtpCertificate(const QString& entry)
{
    setSmtpCertificate(entry);
    m_store.write(SettingKey::SmtpCertificate, entry);
    return m_store.sync();
}

void ServerSettings::setAuthentication(const QString& text)
{
    // choice matches trimmed text case-insensitively and returns the table's spelling, so " oauth2
    // " becomes "OAuth2"; an unknown text comes back empty and falls back to "Password".
    const QString known = SettingKey::of(SettingKey::Authentication).choice(text);
    assign(this, m_authentication, known.isEmpty() ? passwordLogin() : known,
           &ServerSettings::authenticationChanged);
}

void ServerSettings::setUsesOAuth(bool on)
{
    setAuthentication(on ? oauthLogin() : passwordLogin());
}

void ServerSettings::setOAuthProvider(const QString& text)
{
    const SettingKey& key = SettingKey::of(SettingKey::OAuthProvider);
    // An unknown provider falls back to the table's default, the first of the OAuth providers.
    const QString known = key.choice(text);
    assign(this, m_oauthProvider, known.isEmpty() ? key.defaultValue : known,
           &ServerSettings::oauthProviderChanged);
}

void ServerSettings::setOAuthClientId(const QString& text)
{
    assign(this, m_oauthClientId, text, &ServerSettings::oauthClientIdChanged);
}

void ServerSettings::setOAuthClientSecret(const QString& text)
{
    assign(this, m_oauthClientSecret, text, &ServerSettings::oauthClientSecretChanged);
}

void ServerSettings::setOAuthAuthorizationUrl(const QString& text)
{
    assign(this, m_oauthAuthorizationUrl, text, &ServerSettings::oauthAuthorizationUrlChanged);
}

void ServerSettings::setOAuthTokenUrl(const QString& text)
{
    assign(this, m_oauthTokenUrl, text, &ServerSettings::oauthTokenUrlChanged);
}

void ServerSettings::setOAuthScope(const QString& text)
{
    assign(this, m_oauthScope, text, &ServerSettings::oauthScopeChanged);
}

void ServerSettings::setCheckMail(bool on)
{
    assign(this, m_checkMail, on, &ServerSettings::checkMailChanged);
}

void ServerSettings::setCheckMinutes(qint32 minutes)
{
    // Clamping here holds the range for every caller: 0 becomes 1, and 90 becomes 60.
    assign(this, m_checkMinutes, std::clamp(minutes, minMinutes, maxMinutes),
           &ServerSettings::checkMinutesChanged);
}

void ServerSettings::stepMinutes(int steps)
{
    // Widened to qint64 so a large step cannot overflow the sum. For example, 60 plus 1 clamps to
    // 60 instead of wrapping to 1, and the clamp comes before the narrowing cast.
    const qint64 stepped = qint64(m_checkMinutes) + steps;
    setCheckMinutes(qint32(std::clamp<qint64>(stepped, minMinutes, maxMinutes)));
}

Result<void> ServerSettings::LoadServers()
{
    // Each value passes through its setter, so choices and minutes are normalized and only changed
    // fields signal; nothing here reports a failure, so the method always returns success.
    setMailProgram(m_store.read(SettingKey::MailProgram));
    setSmtpServer(m_store.read(SettingKey::SmtpServer));
    setPop3Server(m_store.read(SettingKey::Pop3Server));
    setUserName(m_store.read(SettingKey::UserName));
    setReturnAddress(m_store.read(SettingKey::ReturnAddress));
    // Shown whatever "Save Password" says; the next save erases it when that is off.
    setPassword(m_store.read(SettingKey::MailPassword));
    setSavePassword(m_store.readBool(SettingKey::SavePassword));
    setPop3Certificate(m_store.read(SettingKey::Pop3Certificate));
    setSmtpCertificate(m_store.read(SettingKey::SmtpCertificate));
    setAuthentication(m_store.read(SettingKey::Authentication));
    setOAuthProvider(m_store.read(SettingKey::OAuthProvider));
    setOAuthClientId(m_store.read(SettingKey::OAuthClientId));
    setOAuthClientSecret(m_store.read(SettingKey::OAuthClientSecret));
    setOAuthAuthorizationUrl(m_store.read(SettingKey::OAuthAuthorizationUrl));
    setOAuthTokenUrl(m_store.read(SettingKey::OAuthTokenUrl));
    setOAuthScope(m_store.read(SettingKey::OAuthScope));
    setCheckMail(m_store.readBool(SettingKey::CheckMail));
    setCheckMinutes(m_store.readInteger(SettingKey::CheckMinutes));
    return {};
}

void ServerSettings::savePasswordToFile()
{
    // SettingsFile writes the password, or an empty one when savePassword is off; Keyring removes
    // the entry so the file holds none.
    switch (m_passwordPlace) {
    case PasswordPlace::SettingsFile:
        m_store.write(SettingKey::MailPassword, m_savePassword ? m_password : QString());
        break;
    case PasswordPlace::Keyring:
        m_store.remove(SettingKey::MailPassword);
        break;
    // With savePassword off the file gets an empty password. With it on, the file is updated only
    // when it already holds a non-empty password and the new one is non-empty, so an empty entry
    // stays empty.
    case PasswordPlace::Undecided:
        // Kept up to date where it already is; a password the person expects in the keyring
        // never lands in the file because the keyring is slow or away.
        if (!m_savePassword)
            m_store.write(SettingKey::MailPassword, QString());
        else if (!m_store.read(SettingKey::MailPassword).isEmpty() && !m_password.isEmpty())
            m_store.write(SettingKey::MailPassword, m_password);
        break;
    }
}

Result<void> ServerSettings::SaveServers()
{
    m_store.write(SettingKey::MailProgram, m_mailProgram);
    m_store.write(SettingKey::SmtpServer, m_smtpServer);
    m_store.write(SettingKey::Pop3Server, m_pop3Server);
    m_store.write(SettingKey::UserName, m_userName);
    m_store.write(SettingKey::ReturnAddress, m_returnAddress);
    // The password goes through savePasswordToFile, so its entry follows passwordPlace instead of
    // being written as held.
    savePasswordToFile();
    m_store.writeBool(SettingKey::SavePassword, m_savePassword);
    m_store.write(SettingKey::Pop3Certificate, m_pop3Certificate);
    m_store.write(SettingKey::SmtpCertificate, m_smtpCertificate);
    m_store.write(SettingKey::Authentication, m_authentication);
    m_store.write(SettingKey::OAuthProvider, m_oauthProvider);
    m_store.write(SettingKey::OAuthClientId, m_oauthClientId);
    m_store.write(SettingKey::OAuthClientSecret, m_oauthClientSecret);
    m_store.write(SettingKey::OAuthAuthorizationUrl, m_oauthAuthorizationUrl);
    m_store.write(SettingKey::OAuthTokenUrl, m_oauthTokenUrl);
    m_store.write(SettingKey::OAuthScope, m_oauthScope);
    m_store.writeBool(SettingKey::CheckMail, m_checkMail);
    m_store.writeInteger(SettingKey::CheckMinutes, m_checkMinutes);
    return m_store.sync();
}
