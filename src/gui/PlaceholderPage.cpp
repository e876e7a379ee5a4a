/*
 * Builds a page that takes the given object name and shows only one centered, disabled label
 * saying that the page named by `caption` is not available.
 */
#include "gui/PlaceholderPage.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& objectName, const QString& caption, QWidget* parent)
    : StyledPage(parent)
{
    setObjectName(objectName);
    auto* label = new QLabel(tr("The %1 page is not available in this build.").arg(caption), this);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}
