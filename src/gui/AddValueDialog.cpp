/*
 * Implements the one-field prompt dialog. The typed value is copied out only when the accepting
 * button is clicked; every other way out rejects the dialog and leaves the stored value as it was.
 */
#include "gui/AddValueDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AddValueDialog::AddValueDialog(const QString& prompt, QWidget* parent)
    : QDialog(parent), m_label(new QLabel(prompt, this)), m_addText(new QLineEdit(this)),
      m_addButton(new QPushButton(tr("&Add"), this)),
      m_cancelAdd(new QPushButton(tr("&Cancel"), this))
{
    setObjectName(QStringLiteral("AddValue"));
    setWindowTitle(QStringLiteral("Quorvex"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    m_label->setObjectName(QStringLiteral("Label"));
    m_addText->setObjectName(QStringLiteral("AddText"));
    m_addButton->setObjectName(QStringLiteral("AddButton"));
    m_cancelAdd->setObjectName(QStringLiteral("CancelAdd"));
    // Lets a mnemonic in the prompt text move focus to the field.
    m_label->setBuddy(m_addText);
    // Wide enough for about forty average characters of the field's font.
    m_addText->setMinimumWidth(m_addText->fontMetrics().averageCharWidth() * 40);
    // The accepting button is the default, so Enter in the field triggers it; Cancel is kept from
    // becoming the default when it has focus.
    m_addButton->setDefault(true);
    m_addButton->setAutoDefault(true);
    m_cancelAdd->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_cancelAdd);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_addText);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // Fixes the dialog at its layout's size hint, matching the fixed-size window hint set above.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_addButton, &QPushButton::clicked, this, &AddValueDialog::AddButtonClick);
    // Cancel, Escape and the close box all leave the value empty.
    connect(m_cancelAdd, &QPushButton::clicked, this, &QDialog::reject);
}

void AddValueDialog::setMasked(bool masked)
{
    m_addText->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void AddValueDialog::setAcceptText(const QString& text)
{
    m_addButton->setText(text);
}

void AddValueDialog::AddButtonClick()
{
    // The value is taken as UTF-8, and it is empty when the field is empty.
    m_value = m_addText->text().toUtf8();
    accept();
}
