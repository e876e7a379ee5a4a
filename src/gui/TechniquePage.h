// The "Technique" page: the four ways to treat mail from an unknown sender, each a radio
// button with its explanation. It shows and edits FilterSettings::technique, the server whose
// verdicts on forged senders are trusted (offering the one a check found), the days after
// which codes and requests expire, how many days the quarantine keeps copies of deleted
// messages, and whether Quorvex starts at login.
#pragma once

#include "gui/StyledPage.h"

class FilterSettings;
class Person;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class Workspace;

class TechniquePage : public StyledPage
{
    Q_OBJECT

public:
    TechniquePage(Workspace& workspace, Person& person, QWidget* parent = nullptr);

    QRadioButton* button(int technique) const;

    // Days a copy of a deleted message is kept (0: until deleted by hand).
    QSpinBox* QuarantineDays;
    QSpinBox* ReplyPeriodHours;
    QSpinBox* DailyChallengeLimit;
    // Codes and requests older than this count for nothing (0: never).
    QSpinBox* ExpireDays;
    // The authserv-id whose Authentication-Results are trusted; empty reads none.
    QLineEdit* TrustedAuthServer;
    // What the last check proposes, and the button that takes it.
    QLabel* TrustedAuthProposal;
    QPushButton* TrustProposedServer;
    // "Start Quorvex when I log in": the person's own autostart entry.
    QCheckBox* StartAtLogin;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setStartAtLogin(bool on);

    void showTechnique(int technique);
    void showProposal();

    FilterSettings* m_filter;

    QRadioButton* m_buttons[4];
    Person& m_person;
};
