// The "Password Override" page: the sorted override passwords with their add and remove
// commands, the switch that turns the override off, and the lines that explain the feature.
// The page shows the PasswordList model and holds nothing of its own.
#pragma once

#include "gui/StyledPage.h"

#include <QCoroTask>

class PasswordList;
class Person;
class QCheckBox;
class QListView;
class QPushButton;
class Workspace;

class PasswordOverridePage : public StyledPage
{
    Q_OBJECT

public:
    PasswordOverridePage(Workspace& workspace, Person& person, QWidget* parent = nullptr);
    PasswordOverridePage(PasswordList& passwords, Person& person, QWidget* parent = nullptr);

    QListView* PasswordsList;
    QPushButton* PasswordAdd;
    QPushButton* PasswordRemove;
    QCheckBox* DisablePasswordOverride;

    QCoro::Task<> PasswordAddClick();
    void PasswordRemoveClick();
    void PasswordsListClick();

    // The eight lines that explain the feature, top to bottom.
    static const QStringList& explanation();

protected:
    // "&Add..." is the page's default button: Enter presses it unless another button has
    // the focus, which Enter then presses instead.
    void keyPressEvent(QKeyEvent* event) override;

private:
    PasswordList& m_passwords;
    Person& m_person;
};
