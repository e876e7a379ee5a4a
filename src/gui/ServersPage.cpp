#include "gui/ServersPage.h"

#include "core/session/Workspace.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The minutes spinner: its text field (MinutesText) is read-only and shows the interval as it
// was read, even outside 1..60; the arrows step within 1..60 without wrapping.
class MinutesSpinBox : public QSpinBox
{
public:
    MinutesSpinBox(ServerSettings& servers, QWidget* parent) : QSpinBox(parent), m_servers(servers)
    {
        setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        setValue(servers.checkMinutes());
        lineEdit()->setObjectName(QStringLiteral("MinutesText"));
        lineEdit()->setReadOnly(true);
        setAlignment(Qt::AlignRight);
        setKeyboardTracking(false);
        QObject::connect(&servers, &ServerSettings::checkMinutesChanged, this,
                         [this](qint32 minutes) { setValue(minutes); });
    }

    void stepBy(int steps) override { m_servers.stepMinutes(steps); }

    QSize sizeHint() const override
    {
        QSize hint = QSpinBox::sizeHint();
        hint.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("000")) + 40);
        return hint;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    StepEnabled stepEnabled() const override
    {
        StepEnabled enabled = StepNone;
        if (value() < ServerSettings::maxMinutes)
            enabled |= StepUpEnabled;
        if (value() > ServerSettings::minMinutes)
            enabled |= StepDownEnabled;
        return enabled;
    }

private:
    ServerSettings& m_servers;
};

QLineEdit* field(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// Keeps a line edit and a text property of a model equal in both directions.
template <typename Model, typename Signal, typename Setter>
void bindText(QLineEdit* edit, Model* model, const QString& initial, Signal changed, Setter setter)
{
    edit->setText(initial);
    QObject::connect(model, changed, edit, [edit](const QString& text) {
        if (edit->text() != text)
            edit->setText(text);
    });
    QObject::connect(edit, &QLineEdit::textChanged, model,
                     [model, setter](const QString& text) { (model->*setter)(text); });
}

template <typename Model, typename Signal, typename Setter>
void bindCheck(QCheckBox* box, Model* model, bool initial, Signal changed, Setter setter)
{
    box->setChecked(initial);
    QObject::connect(model, changed, box, [box](bool on) {
        if (box->isChecked() != on)
            box->setChecked(on);
    });
    QObject::connect(box, &QCheckBox::toggled, model,
                     [model, setter](bool on) { (model->*setter)(on); });
}

} // namespace

ServersPage::ServersPage(Workspace& workspace, Person&, QWidget* parent)
    : StyledPage(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("ServersTab"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildServers());
    layout->addWidget(buildCheck());
    layout->addWidget(buildMailReader());
    layout->addStretch();
    bind();
}

QWidget* ServersPage::buildServers()
{
    auto* group = new QGroupBox(tr("Servers"), this);
    group->setObjectName(QStringLiteral("ServersGroup"));
    m_pop3Text = field(group, "Pop3Text");
    m_smtpText = field(group, "SmtpText");
    m_usernameText = field(group, "UsernameText");
    m_passwordText = field(group, "PasswordText");
    m_passwordText->setEchoMode(QLineEdit::Password);
    m_savePassword = new QCheckBox(tr("S&ave Password"), group);
    m_savePassword->setObjectName(QStringLiteral("SavePassword"));
    m_returnAddress = field(group, "ReturnAddress");

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(tr("&POP3 Server:"), m_pop3Text);
    form->addRow(tr("SM&TP Server:"), m_smtpText);
    form->addRow(tr("&User Name:"), m_usernameText);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_passwordText, 1);
    passwordRow->addSpacing(8);
    passwordRow->addWidget(m_savePassword);
    auto* passwordLabel = new QLabel(tr("Pass&word:"), group);
    passwordLabel->setBuddy(m_passwordText);
    form->addRow(passwordLabel, passwordRow);
    m_passwordPlace = new QLabel(group);
    m_passwordPlace->setObjectName(QStringLiteral("PasswordPlace"));
    m_passwordPlace->setWordWrap(true);
    m_passwordPlace->setTextFormat(Qt::PlainText);
    form->addRow(QString(), m_passwordPlace);
    form->addRow(tr("&Your Complete E-Mail Address:"), m_returnAddress);

    auto* note = new QLabel(
        tr("Consult your ISP or system administrator if you do not know these values."), group);
    note->setObjectName(QStringLiteral("ServersNote"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);

    auto* box = new QVBoxLayout(group);
    box->addLayout(form);
    box->addWidget(note);
    return group;
}

QWidget* ServersPage::buildCheck()
{
    auto* group = new QGroupBox(tr("Check For Mail on Server:"), this);
    group->setObjectName(QStringLiteral("CheckGroup"));

    auto* panel = new QFrame(group);
    panel->setObjectName(QStringLiteral("StatusPanel"));
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Base);
    m_popStatus = new QLabel(tr("Status: Disconnected"), panel);
    m_popStatus->setObjectName(QStringLiteral("PopStatus"));
    maroon(m_popStatus);
    auto* goodMessagesCaption = new QLabel(tr("Acceptable messages on remote server:"), panel);
    goodMessagesCaption->setObjectName(QStringLiteral("Label69"));
    maroon(goodMessagesCaption);
    m_goodMessagesLabel = new QLabel(tr("<Unknown>"), panel);
    m_goodMessagesLabel->setObjectName(QStringLiteral("GoodMessagesLabel"));
    m_goodMessagesLabel->setTextFormat(Qt::PlainText);
    auto* quarantinedCaption = new QLabel(tr("Quarantined by the last check:"), panel);
    quarantinedCaption->setObjectName(QStringLiteral("QuarantinedCaption"));
    maroon(quarantinedCaption);
    m_quarantinedLabel = new QLabel(QStringLiteral("0"), panel);
    m_quarantinedLabel->setObjectName(QStringLiteral("QuarantinedLabel"));
    auto* panelLayout = new QGridLayout(panel);
    panelLayout->setContentsMargins(8, 4, 8, 4);
    panelLayout->addWidget(m_popStatus, 0, 0, 1, 2);
    panelLayout->addWidget(goodMessagesCaption, 1, 0);
    panelLayout->addWidget(m_goodMessagesLabel, 1, 1);
    panelLayout->addWidget(quarantinedCaption, 2, 0);
    panelLayout->addWidget(m_quarantinedLabel, 2, 1);
    panelLayout->setColumnStretch(1, 1);

    m_checkMessages = new QPushButton(tr("Check for messages &now"), group);
    m_checkMessages->setObjectName(QStringLiteral("CheckMessages"));
    m_checkMessages->setDefault(true);
    m_processMailEvery = new QCheckBox(tr("Ch&eck and process mail every"), group);
    m_processMailEvery->setObjectName(QStringLiteral("ProcessMailEvery"));
    m_minutesUpDown = new MinutesSpinBox(m_workspace.servers(), group);
    m_minutesUpDown->setObjectName(QStringLiteral("MinutesUpDown"));
    auto* label5 = new QLabel(tr("&Minute(s)"), group);
    label5->setObjectName(QStringLiteral("Label5"));
    label5->setBuddy(m_minutesUpDown);
    m_checkSuspend = new QCheckBox(tr("&Always Suspend Processing on Startup"), group);
    m_checkSuspend->setObjectName(QStringLiteral("CheckSuspend"));

    auto* every = new QHBoxLayout;
    every->addWidget(m_processMailEvery);
    every->addWidget(m_minutesUpDown);
    every->addWidget(label5);
    every->addStretch();

    auto* now = new QHBoxLayout;
    now->addWidget(m_checkSuspend);
    now->addStretch();
    now->addWidget(m_checkMessages);

    auto* box = new QVBoxLayout(group);
    box->addWidget(panel);
    box->addLayout(every);
    box->addLayout(now);
    boldCaption(group);
    return group;
}

QWidget* ServersPage::buildMailReader()
{
    auto* group = new QGroupBox(tr("Command to Launch Preferred E-Mail Reader"), this);
    group->setObjectName(QStringLiteral("MailReaderGroup"));
    m_mailprog = field(group, "Mailprog");
    m_browse = new QPushButton(tr("&Browse..."), group);
    m_browse->setObjectName(QStringLiteral("Browse"));
    auto* row = new QHBoxLayout(group);
    row->addWidget(m_mailprog, 1);
    row->addWidget(m_browse);
    connect(m_browse, &QPushButton::clicked, this, &ServersPage::BrowseClick);
    return group;
}

void ServersPage::bind()
{
    ServerSettings* servers = &m_workspace.servers();
    bindText(m_pop3Text, servers, servers->pop3Server(), &ServerSettings::pop3ServerChanged,
             &ServerSettings::setPop3Server);
    bindText(m_smtpText, servers, servers->smtpServer(), &ServerSettings::smtpServerChanged,
             &ServerSettings::setSmtpServer);
    bindText(m_usernameText, servers, servers->userName(), &ServerSettings::userNameChanged,
             &ServerSettings::setUserName);
    bindText(m_passwordText, servers, servers->password(), &ServerSettings::passwordChanged,
             &ServerSettings::setPassword);
    bindText(m_returnAddress, servers, servers->returnAddress(),
             &ServerSettings::returnAddressChanged, &ServerSettings::setReturnAddress);
    bindText(m_mailprog, servers, servers->mailProgram(), &ServerSettings::mailProgramChanged,
             &ServerSettings::setMailProgram);
    bindCheck(m_savePassword, servers, servers->savePassword(),
              &ServerSettings::savePasswordChanged, &ServerSettings::setSavePassword);
    bindCheck(m_processMailEvery, servers, servers->checkMail(), &ServerSettings::checkMailChanged,
              &ServerSettings::setCheckMail);
    FilterSettings* filter = &m_workspace.filter();
    bindCheck(m_checkSuspend, filter, filter->suspendOnStart(),
              &FilterSettings::suspendOnStartChanged, &FilterSettings::setSuspendOnStart);

    showPasswordPlace();
    StoredPassword* stored = &m_workspace.storedPassword();
    connect(stored, &StoredPassword::placeChanged, this, &ServersPage::showPasswordPlace);
    connect(servers, &ServerSettings::savePasswordChanged, this, &ServersPage::showPasswordPlace);

    // The minutes can only be changed while timed checks are on.
    m_minutesUpDown->setEnabled(servers->checkMail());
    connect(servers, &ServerSettings::checkMailChanged, m_minutesUpDown, &QWidget::setEnabled);

    // The status the scheduler keeps.
    MailScheduler* scheduler = &m_workspace.scheduler();
    m_popStatus->setText(scheduler->PopStatusText());
    connect(scheduler, &MailScheduler::popStatusChanged, m_popStatus, &QLabel::setText);
    m_goodMessagesLabel->setText(scheduler->GoodMessagesText());
    connect(scheduler, &MailScheduler::messageCountChanged, m_goodMessagesLabel,
            [this, scheduler] { m_goodMessagesLabel->setText(scheduler->GoodMessagesText()); });
    Quarantine* quarantine = &m_workspace.quarantine();
    m_quarantinedLabel->setText(QString::number(quarantine->countedSinceStart()));
    connect(quarantine, &Quarantine::countedChanged, m_quarantinedLabel,
            [this](int count) { m_quarantinedLabel->setText(QString::number(count)); });
    m_checkMessages->setEnabled(scheduler->checkMessagesEnabled());
    connect(scheduler, &MailScheduler::checkMessagesEnabledChanged, m_checkMessages,
            &QWidget::setEnabled);
}

void ServersPage::showPasswordPlace()
{
    const StoredPassword& stored = m_workspace.storedPassword();
    using Place = StoredPassword::Place;
    QString text;
    if (stored.place() == Place::NotLooked || stored.place() == Place::Looking)
        text = tr("Looking for the desktop keyring...");
    else if (!m_workspace.servers().savePassword())
        text = tr("Not saved: Quorvex asks for the password when it needs it.");
    else if (stored.place() == Place::Keyring)
        text = tr("Saved in the desktop keyring.");
    else if (stored.place() == Place::SettingsFile)
        text = tr("No desktop keyring in this session: saved in the settings file, which only "
                  "you can read.");
    else if (stored.fileHoldsPassword())
        text = tr("The desktop keyring cannot be used (%1): the password stays in the settings "
                  "file until it can.")
                   .arg(stored.trouble());
    else
        text = tr("The desktop keyring cannot be used (%1): the password is kept in memory "
                  "only, until it can.")
                   .arg(stored.trouble());
    m_passwordPlace->setText(text);
}

void ServersPage::BrowseClick()
{
    auto* dialog = new QFileDialog(this, tr("Choose the mail reader"));
    dialog->setObjectName(QStringLiteral("OpenDialog1"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({tr("All Files (*)")});
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { m_workspace.servers().setMailProgram(path); });
    dialog->open();
}
