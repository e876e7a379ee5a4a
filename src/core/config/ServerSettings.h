// The "Servers" section of the settings store held in memory: server names, account, password
// or OAuth2 sign-in, the timed-check switch and interval, and the mail reader command. The Servers
// page edits it, the mail check reads it; LoadServers/SaveServers move it to and from the store.
#pragma once

#include "core/config/Result.h"

#include <QObject>
#include <QString>

class SettingsStore;

class ServerSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString mailProgram READ mailProgram WRITE setMailProgram NOTIFY mailProgramChanged)
    Q_PROPERTY(QString smtpServer READ smtpServer WRITE setSmtpServer NOTIFY smtpServerChanged)
    Q_PROPERTY(QString pop3Server READ pop3Server WRITE setPop3Server NOTIFY pop3ServerChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(
        QString returnAddress READ returnAddress WRITE setReturnAddress NOTIFY returnAddressChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool savePassword READ savePassword WRITE setSavePassword NOTIFY savePasswordChanged)
    Q_PROPERTY(QString pop3Certificate READ pop3Certificate WRITE setPop3Certificate NOTIFY
                   pop3CertificateChanged)
    Q_PROPERTY(QString smtpCertificate READ smtpCertificate WRITE setSmtpCertificate NOTIFY
                   smtpCertificateChanged)
    Q_PROPERTY(QString authentication READ authentication WRITE setAuthentication NOTIFY
                   authenticationChanged)
    Q_PROPERTY(
        QString oauthProvider READ oauthProvider WRITE setOAuthProvider NOTIFY oauthProviderChanged)
    Q_PROPERTY(
        QString oauthClientId READ oauthClientId WRITE setOAuthClientId NOTIFY oauthClientIdChanged)
    Q_PROPERTY(QString oauthClientSecret READ oauthClientSecret WRITE setOAuthClientSecret NOTIFY
                   oauthClientSecretChanged)
    Q_PROPERTY(QString oauthAuthorizationUrl READ oauthAuthorizationUrl WRITE
                   setOAuthAuthorizationUrl NOTIFY oauthAuthorizationUrlChanged)
    Q_PROPERTY(
        QString oauthTokenUrl READ oauthTokenUrl WRITE setOAuthTokenUrl NOTIFY oauthTokenUrlChanged)
    Q_PROPERTY(QString oauthScope READ oauthScope WRITE setOAuthScope NOTIFY oauthScopeChanged)
    Q_PROPERTY(bool checkMail READ checkMail WRITE setCheckMail NOTIFY checkMailChanged)
    Q_PROPERTY(
        qint32 checkMinutes READ checkMinutes WRITE setCheckMinutes NOTIFY checkMinutesChanged)

public:
    // Where SaveServers keeps the password (StoredPassword decides): in the settings file; in
    // the desktop keyring, so the file holds none; or not yet known (the keyring is being
    // looked for or is not answering), so the file gets no password it does not hold already.
    enum class PasswordPlace
    {
        SettingsFile,
        Keyring,
        Undecided,
    };

    static constexpr qint32 minMinutes = 1;
    static constexpr qint32 maxMinutes = 60;

    explicit ServerSettings(SettingsStore& store, QObject* parent = nullptr);

    static QString placeholder() { return QStringLiteral("<Please Enter>"); }
    // The two values of "Authentication".
    static QString passwordLogin() { return QStringLiteral("Password"); }
    static QString oauthLogin() { return QStringLiteral("OAuth2"); }

    const QString& mailProgram() const { return m_mailProgram; }
    const QString& smtpServer() const { return m_smtpServer; }
    const QString& pop3Server() const { return m_pop3Server; }
    const QString& userName() const { return m_userName; }
    const QString& returnAddress() const { return m_returnAddress; }
    const QString& password() const { return m_password; }
    bool savePassword() const { return m_savePassword; }
    // The certificate the person trusted for each server (CertificateProblem::trustEntry()),
    // empty when none; it is written at once, since the person decided it then.
    const QString& pop3Certificate() const { return m_pop3Certificate; }
    const QString& smtpCertificate() const { return m_smtpCertificate; }
    // "Password" or "OAuth2" (the table's spelling; anything else reads as "Password").
    const QString& authentication() const { return m_authentication; }
    bool usesOAuth() const { return m_authentication == oauthLogin(); }
    // The OAuth2 account: the provider ("Microsoft", "Google", "Custom"), the client the
    // person registered with it, and for "Custom" the endpoints and scope (OAuthConfig reads
    // them into what a sign-in uses).
    const QString& oauthProvider() const { return m_oauthProvider; }
    const QString& oauthClientId() const { return m_oauthClientId; }
    const QString& oauthClientSecret() const { return m_oauthClientSecret; }
    const QString& oauthAuthorizationUrl() const { return m_oauthAuthorizationUrl; }
    const QString& oauthTokenUrl() const { return m_oauthTokenUrl; }
    const QString& oauthScope() const { return m_oauthScope; }
    bool checkMail() const { return m_checkMail; }
    // Always within 1..60: a zero or negative interval would silently stop the timed checks.
    qint32 checkMinutes() const { return m_checkMinutes; }
    // The timer interval: minutes times 60000.
    int intervalMs() const;

    void setMailProgram(const QString& text);
    void setSmtpServer(const QString& text);
    void setPop3Server(const QString& text);
    void setUserName(const QString& text);
    void setReturnAddress(const QString& text);
    void setPassword(const QString& text);
    void setSavePassword(bool on);
    void setPop3Certificate(const QString& entry);
    void setSmtpCertificate(const QString& entry);
    // Stores a trusted certificate in the settings file now, not at the next save.
    Result<void> trustPop3Certificate(const QString& entry);
    Result<void> trustSmtpCertificate(const QString& entry);
    // Takes "Password" or "OAuth2" in any letter case; anything else is "Password".
    void setAuthentication(const QString& text);
    void setUsesOAuth(bool on);
    // Takes one of OAuthConfig::providers() in any letter case; anything else is the first.
    void setOAuthProvider(const QString& text);
    void setOAuthClientId(const QString& text);
    void setOAuthClientSecret(const QString& text);
    void setOAuthAuthorizationUrl(const QString& text);
    void setOAuthTokenUrl(const QString& text);
    void setOAuthScope(const QString& text);
    void setCheckMail(bool on);
    PasswordPlace passwordPlace() const { return m_passwordPlace; }
    void setPasswordPlace(PasswordPlace place) { m_passwordPlace = place; }
    // Held within 1..60, as the spinner holds it.
    void setCheckMinutes(qint32 minutes);
    // One step of the spinner: within 1..60, no wrap-around.
    void stepMinutes(int steps);

    Result<void> LoadServers();
    // Writes the section and syncs the store; the password is kept only when savePassword,
    // and in the file only where passwordPlace() says so.
    Result<void> SaveServers();

signals:
    void mailProgramChanged(const QString& text);
    void smtpServerChanged(const QString& text);
    void pop3ServerChanged(const QString& text);
    void userNameChanged(const QString& text);
    void returnAddressChanged(const QString& text);
    void passwordChanged(const QString& text);
    void savePasswordChanged(bool on);
    void pop3CertificateChanged(const QString& entry);
    void smtpCertificateChanged(const QString& entry);
    void authenticationChanged(const QString& text);
    void oauthProviderChanged(const QString& text);
    void oauthClientIdChanged(const QString& text);
    void oauthClientSecretChanged(const QString& text);
    void oauthAuthorizationUrlChanged(const QString& text);
    void oauthTokenUrlChanged(const QString& text);
    void oauthScopeChanged(const QString& text);
    void checkMailChanged(bool on);
    void checkMinutesChanged(qint32 minutes);

private:
    void savePasswordToFile();

    SettingsStore& m_store;
    QString m_mailProgram = placeholder();
    QString m_smtpServer = placeholder();
    QString m_pop3Server = placeholder();
    QString m_userName = placeholder();
    QString m_returnAddress = placeholder();
    QString m_password;
    bool m_savePassword = false;
    QString m_pop3Certificate;
    QString m_smtpCertificate;
    QString m_authentication = passwordLogin();
    QString m_oauthProvider;
    QString m_oauthClientId;
    QString m_oauthClientSecret;
    QString m_oauthAuthorizationUrl;
    QString m_oauthTokenUrl;
    QString m_oauthScope;
    bool m_checkMail = false;
    qint32 m_checkMinutes = 1;
    PasswordPlace m_passwordPlace = PasswordPlace::SettingsFile;
};
