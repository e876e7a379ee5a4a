#include "gui/SendForm.h"

#include "core/transfer/Gate.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* navyLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(palette);
    return label;
}

} // namespace

SendForm::SendForm(const QByteArray& recipient, QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TSendForm"));
    setWindowTitle(QStringLiteral("Quorvex"));
    setSizeGripEnabled(true);

    m_label1 = navyLabel(QStringLiteral("Label1"), tr("Compose your personalized response"), this);
    m_label1->setAlignment(Qt::AlignHCenter);
    // The recipient is foreign text: shown literally, never as rich text.
    m_sendLabel =
        navyLabel(QStringLiteral("SendLabel"), tr("To: ") + QString::fromUtf8(recipient), this);
    m_sendLabel->setTextFormat(Qt::PlainText);
    m_sendLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A very long sender text must not stretch the window off the screen; the whole text stays
    // readable in the tooltip.
    m_sendLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_sendLabel->setToolTip(m_sendLabel->text());
    m_subjectLabel = navyLabel(QStringLiteral("SubjectLabel"), tr("Subject:"), this);

    m_subject = new QLineEdit(this);
    m_subject->setObjectName(QStringLiteral("Subject"));
    m_subjectLabel->setBuddy(m_subject);

    m_messageText = new QPlainTextEdit(this);
    m_messageText->setObjectName(QStringLiteral("Memo1"));
    m_messageText->setTabChangesFocus(true);

    m_messageSend = new QPushButton(tr("Send"), this);
    m_messageSend->setObjectName(QStringLiteral("MessageSend"));
    // The default button: Enter in the one-line subject sends, while Enter in the text area
    // starts a new line because the text area takes the key itself.
    m_messageSend->setDefault(true);
    m_messageSend->setAutoDefault(false);
    connect(m_messageSend, &QPushButton::clicked, this, &SendForm::MessageSendClick);

    auto* subjectRow = new QHBoxLayout;
    subjectRow->addWidget(m_subjectLabel);
    subjectRow->addWidget(m_subject, 1);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_messageSend);
    buttonRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label1);
    layout->addWidget(m_sendLabel);
    layout->addLayout(subjectRow);
    layout->addWidget(m_messageText, 1);
    layout->addLayout(buttonRow);

    // Writing starts in the text area; Tab goes on to "Send", then to the subject.
    setTabOrder(m_messageText, m_messageSend);
    setTabOrder(m_messageSend, m_subject);
    m_messageText->setFocus();

    resize(435, 328);
}

QByteArray SendForm::textForSending(const QString& memoText)
{
    QByteArray text = memoText.toUtf8();
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    text.replace("\n", "\r\n");
    return text;
}

void SendForm::MessageSendClick()
{
    m_composed =
        Person::Composed{m_subject->text().toUtf8(), textForSending(m_messageText->toPlainText())};
    accept();
}

QCoro::Task<std::optional<Person::Composed>> SendForm::compose(QWidget* owner, QByteArray recipient)
{
    QPointer<SendForm> form = new SendForm(recipient, owner);
    // Lives in this frame, so its queued wake-up always has a live receiver, even when the
    // window goes with its owner. finished() comes whichever way the window closes: "Send",
    // Escape or the close box.
    Gate gate;
    QObject::connect(form.data(), &QDialog::finished, &gate, &Gate::fire);
    QObject::connect(form.data(), &QObject::destroyed, &gate, &Gate::fire);
    // Window-modal over its owner without a nested loop: the rest of the program (timers,
    // network, a run in progress) keeps going while the person writes.
    form->open();
    form->m_messageText->setFocus();
    co_await qCoro(&gate, &Gate::fired);
    if (!form)
        co_return std::nullopt;
    const std::optional<Person::Composed> composed = form->m_composed;
    form->deleteLater();
    co_return composed;
}
