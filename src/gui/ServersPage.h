// The "Servers" page: the server and account fields, the mail check controls with the status
// panel, and the mail reader command. It shows and edits ServerSettings and FilterSettings;
// the mail check binds the check button and the status labels.
#pragma once

#include "gui/StyledPage.h"

class Person;
class QCheckBox;
class QLabel;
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
    QLineEdit* UsernameText() const { return m_usernameText; }
    QLineEdit* PasswordText() const { return m_passwordText; }
    QCheckBox* SavePassword() const { return m_savePassword; }
    // The line under the password that says where it is kept.
    QLabel* PasswordPlace() const { return m_passwordPlace; }
    QLineEdit* ReturnAddress() const { return m_returnAddress; }
    QPushButton* CheckMessages() const { return m_checkMessages; }
    QCheckBox* ProcessMailEvery() const { return m_processMailEvery; }
    QSpinBox* MinutesUpDown() const { return m_minutesUpDown; }
    QCheckBox* CheckSuspend() const { return m_checkSuspend; }
    QLabel* PopStatus() const { return m_popStatus; }
    QLabel* GoodMessagesLabel() const { return m_goodMessagesLabel; }
    QLineEdit* Mailprog() const { return m_mailprog; }
    QPushButton* Browse() const { return m_browse; }

    // Opens the file dialog for the mail reader; a chosen file becomes the command.
    void BrowseClick();

private:
    QWidget* buildServers();
    QWidget* buildCheck();
    QWidget* buildMailReader();
    void bind();
    void showPasswordPlace();

    Workspace& m_workspace;
    QLineEdit* m_pop3Text;
    QLineEdit* m_smtpText;
    QLineEdit* m_usernameText;
    QLineEdit* m_passwordText;
    QCheckBox* m_savePassword;
    QLabel* m_passwordPlace;
    QLineEdit* m_returnAddress;
    QPushButton* m_checkMessages;
    QCheckBox* m_processMailEvery;
    QSpinBox* m_minutesUpDown;
    QCheckBox* m_checkSuspend;
    QLabel* m_popStatus;
    QLabel* m_quarantinedLabel = nullptr;
    QLabel* m_goodMessagesLabel;
    QLineEdit* m_mailprog;
    QPushButton* m_browse;
};
