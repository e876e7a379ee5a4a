// The single-value entry dialog: asks for one line of text (an address, a domain, a password,
// the mail password) and hands back what was typed, or nothing when cancelled.
#pragma once

#include <QByteArray>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class AddValueDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AddValueDialog(const QString& prompt, QWidget* parent = nullptr);

    // Shows '*' for every typed character (the mail password).
    void setMasked(bool masked);
    // The caption of the accepting button ("&Add" unless set): "&OK" where nothing is added
    // to a list, as for the mail password.
    void setAcceptText(const QString& text);
    // What "&Add" took from the field, as UTF-8; empty when cancelled or left empty.
    const QByteArray& value() const { return m_value; }

private:
    void AddButtonClick();

    QLabel* m_label;
    QLineEdit* m_addText;
    QPushButton* m_addButton;
    QPushButton* m_cancelAdd;
    QByteArray m_value;
};
