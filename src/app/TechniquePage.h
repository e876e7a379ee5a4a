// The "Technique" page: the four ways to treat mail from an unknown sender, each a radio
// button with its explanation. It shows and edits FilterSettings::technique.
#pragma once

#include "app/StyledPage.h"

class Person;
class QRadioButton;
class Workspace;

class TechniquePage : public StyledPage
{
    Q_OBJECT

public:
    TechniquePage(Workspace& workspace, Person& person, QWidget* parent = nullptr);

    QRadioButton* button(int technique) const;

private:
    void showTechnique(int technique);

    QRadioButton* m_buttons[4];
};
