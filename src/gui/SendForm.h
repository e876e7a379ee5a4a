// The personal response composer: one small window per recipient in which the person writes the
// subject and text of a reply. It only collects them; the click that opened it does the sending.
#pragma once

#include "core/session/Person.h"

#include <QCoroTask>
#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class SendForm : public QDialog
{
    Q_OBJECT

public:
    // `recipient` is the sender text of the request being answered, shown after "To: ".
    explicit SendForm(const QByteArray& recipient, QWidget* owner = nullptr);

    // What "Send" stored; nullopt while the window is open and after closing it without "Send".
    const std::optional<Person::Composed>& composed() const { return m_composed; }

    // Shows a new composer window-modal over `owner` (no nested event loop) and resolves when
    // it closes: with the subject and text when "Send" closed it, nullopt otherwise. The window
    // deletes itself once closed.
    static QCoro::Task<std::optional<Person::Composed>> compose(QWidget* owner,
                                                                QByteArray recipient);

    // The text area's content as stored for sending: UTF-8, lines separated by CR LF and no
    // line break added after the last line.
    static QByteArray textForSending(const QString& memoText);

public Q_SLOTS:
    void MessageSendClick();

private:
    QLabel* m_label1;
    QLabel* m_sendLabel;
    QLabel* m_subjectLabel;
    QLineEdit* m_subject;
    QPlainTextEdit* m_messageText;
    QPushButton* m_messageSend;
    std::optional<Person::Composed> m_composed;
};
