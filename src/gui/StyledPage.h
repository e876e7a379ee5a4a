// The base of every page of the main window: one look for all of them (bold group captions,
// maroon status texts, link labels, explanation notes).
#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;

class StyledPage : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // A group box whose caption is bold while its contents keep the normal font. Call it after
    // the contents were added.
    static void boldCaption(QGroupBox* group);
    // Dark red text, for status lines.
    static void maroon(QLabel* label);
    // Shows `text` as a blue underlined link; a click raises linkActivated.
    static void link(QLabel* label, const QString& text);
    // The explanation under an option: indented, normal weight.
    static QLabel* note(const QString& text, QWidget* parent);
    // A push button known by `name` (its objectName), with an optional tool tip.
    static QPushButton* button(const QString& name, const QString& caption, QWidget* parent,
                               const QString& hint = {});
};
