// The "Servers" page: the server and account fields, the mail check controls with the status
// panel, and the mail reader command. It shows and edits ServerSettings and FilterSettings;
// the mail check binds the check button and the status labels.
#pragma once

#include "gui/StyledPage.h"

#include <QCoroTask>

class ConnectionTestDialog;
class DetectDialog;
class Person;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class Workspace;

class ServersPage : public StyledPage
{
    Q_OBJECT

public:
    ServersPage(Workspace& workspace, Person& person, QWidget* parent = nullptr);

    QLineEdit* Pop3Text() const { return m_pop3Text; }
    QLineEdit* SmtpText() const { return m_smtpText; }
    // How each server is reached (Automatic, TLS, STARTTLS, None) and on which port; they
    // and the host field together make the server setting.
    QComboBox* Pop3Encryption() const { return m_pop3Encryption; }
    QSpinBox* Pop3Port() const { return m_pop3Port; }
    QComboBox* SmtpEncryption() const { return m_smtpEncryption; }
    QSpinBox* SmtpPort() const { return m_smtpPort; }
    // Shown while a server is set to no encryption.
    QLabel* EncryptionWarning() const { return m_encryptionWarning; }
    QPushButton* TestConnection() const { return m_testConnection; }
    // The dialog of the test under way, or of the last one while it is open.
    ConnectionTestDialog* testDialog() const;
    QLineEdit* UsernameText() const { return m_usernameText; }
    QLineEdit* PasswordText() const { return m_passwordText; }
    QCheckBox* SavePassword() const { return m_savePassword; }
    // The line under the password that says where it is kept.
    QLabel* PasswordPlace() const { return m_passwordPlace; }
    // Password or OAuth2; with OAuth2 the provider, its client and "Sign in..." replace the
    // password fields.
    QComboBox* Authentication() const { return m_authentication; }
    QComboBox* OAuthProvider() const { return m_oauthProvider; }
    QLineEdit* OAuthClientId() const { return m_oauthClientId; }
    QLineEdit* OAuthClientSecret() const { return m_oauthClientSecret; }
    // Only for the "Custom" provider.
    QLineEdit* OAuthAuthorizationUrl() const { return m_oauthAuthorizationUrl; }
    QLineEdit* OAuthTokenUrl() const { return m_oauthTokenUrl; }
    QLineEdit* OAuthScope() const { return m_oauthScope; }
    QPushButton* SignIn() const { return m_signIn; }
    // "Signed in" or "Not signed in": whether tokens are stored.
    QLabel* SignInStatus() const { return m_signInStatus; }
    QLineEdit* ReturnAddress() const { return m_returnAddress; }
    QPushButton* CheckMessages() const { return m_checkMessages; }
    // Fetches and decides every message again, also those an earlier check remembers.
    QPushButton* CheckAllMessages() const { return m_checkAllMessages; }
    QLabel* LastCheckLabel() const { return m_lastCheckLabel; }
    QCheckBox* ProcessMailEvery() const { return m_processMailEvery; }
    QSpinBox* MinutesUpDown() const { return m_minutesUpDown; }
    QCheckBox* CheckSuspend() const { return m_checkSuspend; }
    QLabel* PopStatus() const { return m_popStatus; }
    QLabel* GoodMessagesLabel() const { return m_goodMessagesLabel; }
    QLineEdit* Mailprog() const { return m_mailprog; }
    QPushButton* Browse() const { return m_browse; }
    QPushButton* DetectButton() const { return m_detect; }

    // Opens the file dialog for the mail reader; a chosen file becomes the command.
    void BrowseClick();
    // Opens the connection test dialog and starts the test.
    void TestConnectionClick();
    // Opens the account detection for the address in the field (the dialog asks for one when
    // the field holds none) and starts it when there is one.
    DetectDialog* DetectClick();
    // Runs the browser sign-in in its dialog (SignInDialog).
    void SignInClick();

signals:
    // Rows were shown or hidden (Password or OAuth2, Custom or a known provider).
    void rowsChanged();

private:
    QWidget* buildServers();
    QWidget* buildCheck();
    QWidget* buildMailReader();
    void bind();
    void updateEncryptionWarning();
    void showPasswordPlace();
    void buildOAuthRows(QWidget* group, QFormLayout* form);
    void updateAuthenticationRows();
    void showSignInStatus();
    QCoro::Task<> lookForTokens();

    Workspace& m_workspace;
    Person& m_person;
    QLineEdit* m_pop3Text;
    QLineEdit* m_smtpText;
    QComboBox* m_pop3Encryption;
    QSpinBox* m_pop3Port;
    QComboBox* m_smtpEncryption;
    QSpinBox* m_smtpPort;
    QLabel* m_encryptionWarning;
    QWidget* m_encryptionWarningRow = nullptr;
    QFormLayout* m_serversForm = nullptr;
    QPushButton* m_testConnection;
    QLineEdit* m_usernameText;
    QLineEdit* m_passwordText;
    QCheckBox* m_savePassword;
    QLabel* m_passwordPlace;
    QLineEdit* m_returnAddress;
    QComboBox* m_authentication = nullptr;
    QComboBox* m_oauthProvider = nullptr;
    QLineEdit* m_oauthClientId = nullptr;
    QLineEdit* m_oauthClientSecret = nullptr;
    QLineEdit* m_oauthAuthorizationUrl = nullptr;
    QLineEdit* m_oauthTokenUrl = nullptr;
    QLineEdit* m_oauthScope = nullptr;
    QPushButton* m_signIn = nullptr;
    QLabel* m_signInStatus = nullptr;
    QLayout* m_passwordRow = nullptr;
    QLayout* m_providerRow = nullptr;
    QWidget* m_signInRow = nullptr;
    bool m_lookingForTokens = false;
    QPushButton* m_checkMessages;
    QCheckBox* m_processMailEvery;
    QSpinBox* m_minutesUpDown;
    QCheckBox* m_checkSuspend;
    QLabel* m_popStatus;
    QLabel* m_quarantinedLabel = nullptr;
    QPushButton* m_checkAllMessages = nullptr;
    QLabel* m_lastCheckLabel = nullptr;
    QLabel* m_goodMessagesLabel;
    QLineEdit* m_mailprog;
    QPushButton* m_browse;
    QPushButton* m_detect;
};
