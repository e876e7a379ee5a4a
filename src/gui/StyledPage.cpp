#include "gui/StyledPage.h"

#include <QPushButton>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>

void StyledPage::boldCaption(QGroupBox* group)
{
    QFont bold = group->font();
    bold.setBold(true);
    group->setFont(bold);
    // Children inherit the group's font unless they carry one of their own; the weight must be
    // set explicitly, or the child would still inherit bold.
    QFont normal = QApplication::font();
    normal.setBold(false);
    for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setFont(normal);
}

void StyledPage::maroon(QLabel* label)
{
    QPalette palette = label->palette();
    // On a Base-coloured panel a label draws with Text rather than WindowText.
    palette.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    palette.setColor(QPalette::Text, QColor(0x80, 0x00, 0x00));
    label->setPalette(palette);
}

void StyledPage::link(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000ee;"
                                  "text-decoration:underline\">%1</a>")
                       .arg(text.toHtmlEscaped()));
    label->setCursor(Qt::PointingHandCursor);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
}

QLabel* StyledPage::note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setIndent(22);
    return label;
}

QPushButton* StyledPage::button(const QString& name, const QString& caption, QWidget* parent,
                                const QString& hint)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}
