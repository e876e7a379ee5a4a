// Stands in for a page of the main window whose real contents are not built yet, under the
// page's own object name.
#pragma once

#include "gui/StyledPage.h"

class PlaceholderPage : public StyledPage
{
    Q_OBJECT

public:
    PlaceholderPage(const QString& objectName, const QString& caption, QWidget* parent = nullptr);
};
