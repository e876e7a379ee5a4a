/*
 * Looks up POP3 and SMTP settings for an e-mail address with an AccountDetector and copies a found
 * result into ServerSettings. DetectClick() starts detect(), which clears the last result, waits
 * for the detector and shows either a table of what was found, with its notes, or the error. After
 * each change, updateState() works out every control's enabled, visible and label state again from
 * whether the detector runs and what was found. Close and reject() cancel a running detection, and
 * the dialog closes only once that detection has ended.
 */
#include "gui/DetectDialog.h"

#include "core/config/ServerSettings.h"
#include "core/detect/AccountDetector.h"
#include "core/session/Detached.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// The detector is created as a child of the dialog, so it is deleted together with the dialog.
DetectDialog::DetectDialog(ServerSettings& servers, QWidget* parent)
    : QDialog(parent), m_servers(servers), m_detector(new AccountDetector(this))
{
    setObjectName(QStringLiteral("DetectDialog"));
    setWindowTitle(tr("Detect Account Settings"));

    auto* intro = new QLabel(tr("Quorvex can look up the POP3 and SMTP servers for most mail "
                                "providers. Enter your e-mail address:"),
                             this);
    intro->setWordWrap(true);
    DetectAddress = new QLineEdit(this);
    DetectAddress->setObjectName(QStringLiteral("DetectAddress"));
    DetectAddress->setPlaceholderText(tr("name@example.com"));
    takeAddress();
    DetectStart = new QPushButton(tr("&Detect"), this);
    DetectStart->setObjectName(QStringLiteral("DetectStart"));
    DetectStart->setDefault(true);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(DetectAddress, 1);
    addressRow->addWidget(DetectStart);

    DetectBusy = new QProgressBar(this);
    DetectBusy->setObjectName(QStringLiteral("DetectBusy"));
    // A range of 0 to 0 turns the bar into an indeterminate busy indicator; progress is reported
    // only as text in the label below it.
    DetectBusy->setRange(0, 0);
    DetectBusy->setTextVisible(false);
    DetectBusy->setMaximumHeight(8);
    DetectProgress = new QLabel(this);
    DetectProgress->setObjectName(QStringLiteral("DetectProgress"));
    DetectProgress->setTextFormat(Qt::PlainText);
    DetectProgress->setWordWrap(true);

    DetectResult = new QLabel(this);
    DetectResult->setObjectName(QStringLiteral("DetectResult"));
    // Result and notes use rich text because showResult() builds an HTML table and list for them,
    // escaping every value it puts in.
    DetectResult->setTextFormat(Qt::RichText);
    DetectResult->setWordWrap(true);
    DetectResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    DetectNotes = new QLabel(this);
    DetectNotes->setObjectName(QStringLiteral("DetectNotes"));
    DetectNotes->setTextFormat(Qt::RichText);
    DetectNotes->setWordWrap(true);
    DetectNotes->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(this);
    DetectApply = buttons->addButton(tr("&Use These Settings"), QDialogButtonBox::AcceptRole);
    DetectApply->setObjectName(QStringLiteral("DetectApply"));
    DetectClose = buttons->addButton(QDialogButtonBox::Close);
    DetectClose->setObjectName(QStringLiteral("DetectClose"));
    // Neither button becomes default on focus, so Enter in the address field starts a detection
    // instead of applying or closing.
    DetectApply->setAutoDefault(false);
    DetectClose->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(addressRow);
    layout->addWidget(DetectBusy);
    layout->addWidget(DetectProgress);
    layout->addWidget(DetectResult);
    layout->addWidget(DetectNotes);
    layout->addWidget(buttons);
    setMinimumWidth(600);

    connect(DetectStart, &QPushButton::clicked, this, &DetectDialog::DetectClick);
    connect(DetectAddress, &QLineEdit::returnPressed, this, &DetectDialog::DetectClick);
    connect(DetectApply, &QPushButton::clicked, this, &DetectDialog::ApplyClick);
    // While a detection runs the button stops it and the dialog stays; otherwise it closes.
    connect(DetectClose, &QPushButton::clicked, this, [this] {
        if (m_detector->running())
            m_detector->cancel();
        else
            reject();
    });
    connect(m_detector, &AccountDetector::progress, DetectProgress, &QLabel::setText);
    // Called once at construction, while the dialog is idle and nothing has been found, so the bar
    // and the empty labels are hidden and Apply is disabled.
    updateState();
}

DetectDialog::~DetectDialog() = default;

void DetectDialog::updateState()
{
    const bool running = m_detector->running();
    DetectBusy->setVisible(running);
    DetectStart->setEnabled(!running);
    DetectAddress->setReadOnly(running);
    // Apply needs a finished result that names a POP3 server. A result with only SMTP, or one
    // marked noPop3 with an empty pop3, leaves it disabled.
    DetectApply->setEnabled(!running && m_found && !m_found->pop3.isEmpty());
    DetectClose->setText(running ? tr("&Cancel") : tr("&Close"));
    // Empty result and notes labels are hidden so they take no room in the layout.
    DetectResult->setVisible(!DetectResult->text().isEmpty());
    DetectNotes->setVisible(!DetectNotes->text().isEmpty());
}

void DetectDialog::takeAddress()
{
    const QString address = m_servers.returnAddress().trimmed();
    // The model's placeholder return address is not copied, so the field keeps showing its hint
    // text.
    if (address != ServerSettings::placeholder())
        DetectAddress->setText(address);
}

bool DetectDialog::detecting() const
{
    return m_detector->running();
}

bool DetectDialog::hasAddress() const
{
    // Only looks for an @ somewhere in the text; the address is not otherwise checked.
    return DetectAddress->text().contains(u'@');
}

void DetectDialog::DetectClick()
{
    // A click or Enter during a detection is ignored, so only one detection is in progress at a
    // time.
    if (m_detector->running())
        return;
    runDetached(detect(DetectAddress->text()));
}

QCoro::Task<> DetectDialog::detect(QString address)
{
    // The previous result is dropped first, so Apply cannot use settings found for an earlier
    // address.
    m_found.reset();
    DetectResult->clear();
    DetectNotes->clear();
    DetectProgress->setText(tr("Looking for the settings of %1...").arg(address.trimmed()));
    QPointer<DetectDialog> self(this);
    // The detector is this dialog's child; the dialog waits for it before it goes (reject()).
    auto task = m_detector->detect(address);
    // updateState() runs after detect() has been called, so it reads the detector's state once the
    // detection has begun.
    updateState();
    const auto found = co_await std::move(task);
    if (!self)
        co_return;
    if (found) {
        m_found = *found;
        DetectProgress->clear();
        showResult();
    } else {
        DetectProgress->setText(found.errorText());
    }
    updateState();
    // The result and its notes are longer than the empty dialog: it takes the height they need
    // at its width.
    resize(width(), heightForWidth(width()));
    Q_EMIT finished();
    // reject() sets this flag during a detection. The base reject() is called directly because the
    // detection is over and nothing is left to cancel.
    if (m_closeWhenDone)
        QDialog::reject();
}

void DetectDialog::showResult()
{
    const DetectedAccount& account = *m_found;
    // Both name and value are escaped, so a host name or source text cannot change the label's
    // HTML.
    auto row = [](const QString& name, const QString& value) {
        return QStringLiteral("<tr><td style=\"padding-right:12px\"><b>%1</b></td><td>%2</td></tr>")
            .arg(name.toHtmlEscaped(), value.toHtmlEscaped());
    };
    const QString none = tr("not found");
    QString html = QStringLiteral("<table>");
    // The POP3 cell tells a provider known to offer no POP3 apart from one whose server was simply
    // not found. A found host is followed by its encryption in parentheses, as for SMTP below.
    html +=
        row(tr("POP3 server:"),
            account.noPop3 ? tr("none: this provider offers no POP3")
            : account.pop3.isEmpty()
                ? none
                : account.pop3 + QStringLiteral("  (") +
                      DetectedAccount::encryptionText(account.pop3, ServerAddress::Protocol::Pop3) +
                      u')');
    html +=
        row(tr("SMTP server:"),
            account.smtp.isEmpty()
                ? none
                : account.smtp + QStringLiteral("  (") +
                      DetectedAccount::encryptionText(account.smtp, ServerAddress::Protocol::Smtp) +
                      u')');
    html += row(tr("User name:"),
                account.userName + QStringLiteral("  (") + account.userNameForm + u')');
    // When both servers came from the same non-empty source, it is shown once. Otherwise each
    // non-empty source gets its own row and empty ones are left out.
    if (!account.pop3Source.isEmpty() && account.pop3Source == account.smtpSource) {
        html += row(tr("Found in:"), account.pop3Source);
    } else {
        if (!account.pop3Source.isEmpty())
            html += row(tr("POP3 found in:"), account.pop3Source);
        if (!account.smtpSource.isEmpty())
            html += row(tr("SMTP found in:"), account.smtpSource);
    }
    html += QStringLiteral("</table>");
    DetectResult->setText(html);

    QString notes;
    for (const QString& note : account.notes)
        notes += QStringLiteral("<li>%1</li>").arg(note.toHtmlEscaped());
    // The heading and list appear only when there is at least one note; an empty text makes
    // updateState() hide the label.
    DetectNotes->setText(notes.isEmpty()
                             ? QString()
                             : QStringLiteral("<b>%1</b><ul style=\"margin-left:0\">%2</ul>")
                                   .arg(tr("Before you start:").toHtmlEscaped(), notes));
}

void DetectDialog::ApplyClick()
{
    if (!m_found)
        return;
    const auto values = m_found->settings();
    // If the found account cannot be turned into settings, the error is shown in the progress
    // label and the dialog stays open without changing the model.
    if (!values) {
        DetectProgress->setText(values.errorText());
        return;
    }
    // The page's fields follow the model, and the next save stores them.
    for (const auto& [id, value] : *values) {
        switch (id) {
        case SettingKey::Pop3Server:
            m_servers.setPop3Server(value);
            break;
        case SettingKey::SmtpServer:
            m_servers.setSmtpServer(value);
            break;
        case SettingKey::UserName:
            m_servers.setUserName(value);
            break;
        case SettingKey::ReturnAddress:
            m_servers.setReturnAddress(value);
            break;
        case SettingKey::Authentication:
            m_servers.setAuthentication(value);
            break;
        case SettingKey::OAuthProvider:
            m_servers.setOAuthProvider(value);
            break;
        // Keys this dialog has no setter for are ignored.
        default:
            break;
        }
    }
    accept();
}

void DetectDialog::reject()
{
    // A running detection is stopped first; the dialog closes once it has ended, so nothing
    // it waits on goes away under it.
    if (m_detector->running()) {
        m_closeWhenDone = true;
        m_detector->cancel();
        return;
    }
    QDialog::reject();
}
