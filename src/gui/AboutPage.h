// The "About" page: the mascot, the version, and the product's web and support addresses,
// which open in the desktop's browser and mail program.
#pragma once

#include "gui/StyledPage.h"

class Person;
class QLabel;
class Workspace;

class AboutPage : public StyledPage
{
    Q_OBJECT

public:
    AboutPage(Workspace& workspace, Person& person, QWidget* parent = nullptr);

    void Label66Click();
    void Label25Click();
};
