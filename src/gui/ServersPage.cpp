/*
 * Builds the servers page from three group boxes (server and login settings, timed checks with the
 * scheduler's status, and the mail reader command) and ties every field to the workspace's
 * settings objects. bind() runs after all widgets exist. It sets each widget from the model, sends
 * widget edits to the model's setter, and lets model change signals update the widget only when
 * the value differs, which keeps a pair from echoing each other. Each server's host, encryption
 * and port are kept as one stored text, split for display and composed again on every edit. The
 * password or OAuth2 rows, the encryption warning and the sign-in and password-storage notes are
 * shown or updated from the settings' change signals.
 */
#include "gui/ServersPage.h"

#include "core/auth/OAuthConfig.h"
#include "core/session/Detached.h"
#include "core/session/Workspace.h"
#include "core/transfer/ServerAddress.h"
#include "gui/ConnectionTestDialog.h"
#include "gui/DetectDialog.h"
#include "gui/SignInDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The minutes spinner: its text field (MinutesText) is read-only and shows the interval as it
// was read, even outside 1..60; the arrows step within 1..60 without wrapping.
class MinutesSpinBox : public QSpinBox
{
public:
    // The value is shown from the settings and changed only when checkMinutesChanged comes back,
    // so the box never holds a value the settings do not have.
    MinutesSpinBox(ServerSettings& servers, QWidget* parent) : QSpinBox(parent), m_servers(servers)
    {
        // The full int range means setValue never clamps, so a stored interval outside 1..60 is
        // shown exactly as read.
        setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        setValue(servers.checkMinutes());
        lineEdit()->setObjectName(QStringLiteral("MinutesText"));
        // The text cannot be typed into; only the arrows change the interval.
        lineEdit()->setReadOnly(true);
        setAlignment(Qt::AlignRight);
        setKeyboardTracking(false);
        // Model to widget: each change of the stored minutes is shown.
        QObject::connect(&servers, &ServerSettings::checkMinutesChanged, this,
                         [this](qint32 minutes) { setValue(minutes); });
    }

    // The arrows do not change the value themselves; the steps go to ServerSettings::stepMinutes
    // and the result comes back through checkMinutesChanged.
    void stepBy(int steps) override { m_servers.stepMinutes(steps); }

    QSize sizeHint() const override
    {
        QSize hint = QSpinBox::sizeHint();
        // QSpinBox sizes itself by the text of its minimum and maximum, which over the whole int
        // range would be very wide; three digits plus 40 pixels is used instead.
        hint.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("000")) + 40);
        return hint;
    }
    // Using the same hint as the minimum keeps layouts from squeezing the box below three digits.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The arrows are greyed by the current value: at maxMinutes only down works, at minMinutes
    // only up, and a value read from outside the range enables only the arrow that leads back into
    // it.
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

// Creates a line edit with the object name given as a C string.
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
    // The initial text is set before any connection exists, so it does not call the setter back.
    edit->setText(initial);
    QObject::connect(model, changed, edit, [edit](const QString& text) {
        // Setting only when the text differs breaks the loop: setText would emit textChanged, call
        // the setter, and the model would signal again.
        if (edit->text() != text)
            edit->setText(text);
    });
    // Every text change, typed or set from the model, reaches the model's setter through a pointer
    // to member.
    QObject::connect(edit, &QLineEdit::textChanged, model,
                     [model, setter](const QString& text) { (model->*setter)(text); });
}

// Same two-way binding as bindText, for a check box and a bool property.
template <typename Model, typename Signal, typename Setter>
void bindCheck(QCheckBox* box, Model* model, bool initial, Signal changed, Setter setter)
{
    box->setChecked(initial);
    QObject::connect(model, changed, box, [box](bool on) {
        // Setting only on a difference keeps toggled from bouncing back into the setter.
        if (box->isChecked() != on)
            box->setChecked(on);
    });
    QObject::connect(box, &QCheckBox::toggled, model,
                     [model, setter](bool on) { (model->*setter)(on); });
}

using Encryption = ServerAddress::Encryption;
using Protocol = ServerAddress::Protocol;

// The four choices are added in a fixed order, each with its Encryption as int item data and a
// tooltip whose wording depends on the protocol. Lookups use findData, never a fixed index.
QComboBox* encryptionBox(QWidget* parent, const char* name, Protocol protocol)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    const bool pop = protocol == Protocol::Pop3;
    const struct
    {
        QString text;
        Encryption encryption;
        QString hint;
    } choices[] = {
        {ServersPage::tr("Automatic"), Encryption::Automatic,
         pop ? ServersPage::tr("TLS from the start on port 995, otherwise STLS; the password is "
                               "only sent encrypted")
             : ServersPage::tr("TLS from the start on port 465, otherwise STARTTLS; the password "
                               "is only sent encrypted")},
        {ServersPage::tr("TLS"), Encryption::Tls,
         ServersPage::tr("TLS from the first byte (%1)")
             .arg(pop ? QStringLiteral("pop3s") : QStringLiteral("smtps"))},
        {ServersPage::tr("STARTTLS"), Encryption::StartTls,
         ServersPage::tr("A plain connection that must switch to TLS (%1) before anything else")
             .arg(pop ? QStringLiteral("STLS") : QStringLiteral("STARTTLS"))},
        {ServersPage::tr("None"), Encryption::None,
         ServersPage::tr("No encryption: the password and the mail can be read on the way")},
    };
    for (const auto& choice : choices) {
        box->addItem(choice.text, int(choice.encryption));
        // The tooltip goes on the item just added, the last one.
        box->setItemData(box->count() - 1, choice.hint, Qt::ToolTipRole);
    }
    box->setAccessibleName(pop ? ServersPage::tr("POP3 encryption")
                               : ServersPage::tr("SMTP encryption"));
    return box;
}

// The range 1 to 65535 covers every TCP port; 0 cannot be entered.
QSpinBox* portBox(QWidget* parent, const char* name, Protocol protocol)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(1, 65535);
    box->setAlignment(Qt::AlignRight);
    box->setAccessibleName(protocol == Protocol::Pop3 ? ServersPage::tr("POP3 port")
                                                      : ServersPage::tr("SMTP port"));
    return box;
}

// The host field, the encryption choice and the port together are one server setting: the
// model keeps the one text that ServerAddress composes from them and splits again, so a
// setting written by hand (with a scheme or a port) shows in the three and survives unchanged
// until the person edits it.
void bindServer(ServerSettings* servers, Protocol protocol, QLineEdit* host, QComboBox* encryption,
                QSpinBox* port, const QString& (ServerSettings::*get)() const,
                void (ServerSettings::*changed)(const QString&),
                void (ServerSettings::*set)(const QString&))
{
    // The current choice, read back from the item's int data.
    const auto chosen = [encryption] { return Encryption(encryption->currentData().toInt()); };
    // The stored text the three widgets stand for right now.
    const auto compose = [=] {
        return ServerAddress::compose(protocol, host->text(), chosen(), quint16(port->value()));
    };
    // With always false, a model text equal to what the widgets already compose is skipped, so the
    // echo of the person's own edit never rewrites the fields. Otherwise the text is split into
    // the three widgets with their signals blocked, so setting them one by one stores no
    // half-updated text.
    const auto show = [=](const QString& text, bool always) {
        if (!always && compose() == text)
            return;
        const ServerAddress::Parts parts = ServerAddress::split(text, protocol);
        const QSignalBlocker blockHost(host);
        const QSignalBlocker blockEncryption(encryption);
        const QSignalBlocker blockPort(port);
        host->setText(parts.host);
        encryption->setCurrentIndex(encryption->findData(int(parts.encryption)));
        // A split port of 0 means the text names no port, so the default for the split encryption
        // is shown.
        port->setValue(parts.port != 0 ? parts.port
                                       : ServerAddress::defaultPort(protocol, parts.encryption));
        // "shown" remembers the encryption on display, so the change handler below can tell which
        // choice was left.
        encryption->setProperty("shown", int(parts.encryption));
    };
    const auto store = [=] { (servers->*set)(compose()); };
    // Filled from the model once, unconditionally, before any connection exists.
    show((servers->*get)(), true);
    // The host field is the receiver context, so the connection ends with the widgets.
    QObject::connect(servers, changed, host, [show](const QString& text) { show(text, false); });
    // Host and port edits store the composed text at once.
    QObject::connect(host, &QLineEdit::textChanged, servers, store);
    QObject::connect(port, &QSpinBox::valueChanged, servers, store);
    // When the encryption changes, a port still equal to the default of the choice being left
    // follows to the new choice's default, while a port set by hand stays. The port's signals are
    // blocked, so the text is stored once, at the end.
    QObject::connect(encryption, &QComboBox::currentIndexChanged, servers, [=] {
        // A port left at the old choice's own follows the new choice (110 becomes 995).
        const auto before = Encryption(encryption->property("shown").toInt());
        if (port->value() == ServerAddress::defaultPort(protocol, before)) {
            const QSignalBlocker blockPort(port);
            port->setValue(ServerAddress::defaultPort(protocol, chosen()));
        }
        // Updated before storing, so the next change compares against this choice.
        encryption->setProperty("shown", int(chosen()));
        store();
    });
    // A whole server typed or pasted into the host field ("pop3s://host:995") is taken apart
    // once the person leaves the field.
    QObject::connect(host, &QLineEdit::editingFinished, servers, [=] {
        // The model's text is split first, so the three fields hold its parts, and then stored
        // again as the text composed from those parts.
        show((servers->*get)(), true);
        store();
    });
}

} // namespace

// bind() runs last because it needs every widget, including the OAuth rows and the minutes spinner
// made inside the build functions.
ServersPage::ServersPage(Workspace& workspace, Person& person, QWidget* parent)
    : StyledPage(parent), m_workspace(workspace), m_person(person)
{
    setObjectName(QStringLiteral("ServersTab"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildServers());
    layout->addWidget(buildCheck());
    layout->addWidget(buildMailReader());
    layout->addStretch();
    bind();
}

// Builds the server and login group. The form layout is kept in m_serversForm so that later code
// can show and hide its rows.
QWidget* ServersPage::buildServers()
{
    auto* group = new QGroupBox(tr("Servers"), this);
    group->setObjectName(QStringLiteral("ServersGroup"));
    m_pop3Text = field(group, "Pop3Text");
    m_smtpText = field(group, "SmtpText");
    m_usernameText = field(group, "UsernameText");
    m_passwordText = field(group, "PasswordText");
    // The password is masked as it is typed.
    m_passwordText->setEchoMode(QLineEdit::Password);
    m_savePassword = new QCheckBox(tr("S&ave Password"), group);
    m_savePassword->setObjectName(QStringLiteral("SavePassword"));
    m_returnAddress = field(group, "ReturnAddress");

    // Each protocol gets its own encryption box and port box, with tooltips and accessible names
    // worded for that protocol.
    m_pop3Encryption = encryptionBox(group, "Pop3Encryption", Protocol::Pop3);
    m_pop3Port = portBox(group, "Pop3Port", Protocol::Pop3);
    m_smtpEncryption = encryptionBox(group, "SmtpEncryption", Protocol::Smtp);
    m_smtpPort = portBox(group, "SmtpPort", Protocol::Smtp);
    const auto serverRow = [group](QLineEdit* host, QComboBox* encryption, QSpinBox* port) {
        auto* row = new QHBoxLayout;
        row->addWidget(host, 1);
        row->addSpacing(8);
        auto* encryptionLabel = new QLabel(tr("Encryption:"), group);
        encryptionLabel->setBuddy(encryption);
        row->addWidget(encryptionLabel);
        row->addWidget(encryption);
        row->addSpacing(8);
        auto* portLabel = new QLabel(tr("Port:"), group);
        portLabel->setBuddy(port);
        row->addWidget(portLabel);
        row->addWidget(port);
        return row;
    };

    auto* form = new QFormLayout;
    // Kept so that updateAuthenticationRows and updateEncryptionWarning can toggle rows.
    m_serversForm = form;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* pop3Label = new QLabel(tr("&POP3 Server:"), group);
    pop3Label->setBuddy(m_pop3Text);
    form->addRow(pop3Label, serverRow(m_pop3Text, m_pop3Encryption, m_pop3Port));
    auto* smtpLabel = new QLabel(tr("SM&TP Server:"), group);
    smtpLabel->setBuddy(m_smtpText);
    form->addRow(smtpLabel, serverRow(m_smtpText, m_smtpEncryption, m_smtpPort));

    // The warning row is filled and shown or hidden by updateEncryptionWarning.
    m_encryptionWarning = new QLabel(group);
    m_encryptionWarning->setObjectName(QStringLiteral("EncryptionWarning"));
    m_encryptionWarning->setWordWrap(true);
    auto* warningIcon = new QLabel(group);
    // The warning icon uses the style's small icon size.
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    warningIcon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    auto* warning = new QWidget(group);
    warning->setObjectName(QStringLiteral("EncryptionWarningRow"));
    auto* warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->addWidget(warningIcon, 0, Qt::AlignTop);
    warningRow->addWidget(m_encryptionWarning, 1);
    // An empty label makes the warning line up with the fields.
    form->addRow(QString(), warning);
    m_encryptionWarningRow = warning;

    form->addRow(tr("&User Name:"), m_usernameText);
    m_authentication = new QComboBox(group);
    m_authentication->setObjectName(QStringLiteral("Authentication"));
    // The item data are the settings' own values, so findData can match the stored authentication
    // text.
    m_authentication->addItem(tr("Password"), ServerSettings::passwordLogin());
    m_authentication->addItem(tr("OAuth2 (sign in with the browser)"),
                              ServerSettings::oauthLogin());
    // Tooltip on item 1, the OAuth2 entry added just above.
    m_authentication->setItemData(
        1, tr("Outlook.com, Hotmail and Microsoft 365 accept only this; Gmail prefers it"),
        Qt::ToolTipRole);
    auto* authenticationLabel = new QLabel(tr("Aut&hentication:"), group);
    authenticationLabel->setBuddy(m_authentication);
    auto* authenticationRow = new QHBoxLayout;
    authenticationRow->addWidget(m_authentication);
    authenticationRow->addStretch();
    form->addRow(authenticationLabel, authenticationRow);
    auto* passwordRow = new QHBoxLayout;
    // The row's layout is kept so that setRowVisible can find the password row.
    m_passwordRow = passwordRow;
    passwordRow->addWidget(m_passwordText, 1);
    passwordRow->addSpacing(8);
    passwordRow->addWidget(m_savePassword);
    auto* passwordLabel = new QLabel(tr("Pass&word:"), group);
    passwordLabel->setBuddy(m_passwordText);
    form->addRow(passwordLabel, passwordRow);
    // Plain text, so the keyring trouble text inserted by showPasswordPlace is shown literally.
    m_passwordPlace = new QLabel(group);
    m_passwordPlace->setObjectName(QStringLiteral("PasswordPlace"));
    m_passwordPlace->setWordWrap(true);
    m_passwordPlace->setTextFormat(Qt::PlainText);
    form->addRow(QString(), m_passwordPlace);
    // The OAuth rows go after the password rows and before the address row.
    buildOAuthRows(group, form);
    // Detection starts from the address, so its button sits beside it.
    m_detect = new QPushButton(tr("&Detect..."), group);
    m_detect->setObjectName(QStringLiteral("DetectButton"));
    m_detect->setToolTip(tr("Look up the POP3 and SMTP servers for this address"));
    // The lambda discards the dialog pointer that DetectClick returns.
    connect(m_detect, &QPushButton::clicked, this, [this] { DetectClick(); });
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(m_returnAddress, 1);
    addressRow->addWidget(m_detect);
    auto* addressLabel = new QLabel(tr("&Your Complete E-Mail Address:"), group);
    addressLabel->setBuddy(m_returnAddress);
    form->addRow(addressLabel, addressRow);

    auto* note = new QLabel(
        tr("Consult your ISP or system administrator if you do not know these values."), group);
    note->setObjectName(QStringLiteral("ServersNote"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);

    // StyledPage's button helper also sets the tooltip.
    m_testConnection = button(QStringLiteral("TestConnection"), tr("Te&st Connection"), group,
                              tr("Log in to both servers with these settings and show each "
                                 "step; nothing is retrieved, deleted or sent"));
    connect(m_testConnection, &QPushButton::clicked, this, &ServersPage::TestConnectionClick);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note, 1);
    bottom->addWidget(m_testConnection);

    auto* box = new QVBoxLayout(group);
    box->addLayout(form);
    box->addLayout(bottom);
    return group;
}

// Builds the timed-check group: a sunken status panel fed by the scheduler, the two check buttons,
// the interval controls and the startup suspend option.
QWidget* ServersPage::buildCheck()
{
    auto* group = new QGroupBox(tr("Check For Mail on Server:"), this);
    group->setObjectName(QStringLiteral("CheckGroup"));

    auto* panel = new QFrame(group);
    panel->setObjectName(QStringLiteral("StatusPanel"));
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Base);
    // The starting texts stand only until bind() replaces them with the scheduler's.
    m_popStatus = new QLabel(tr("Status: Disconnected"), panel);
    m_popStatus->setObjectName(QStringLiteral("PopStatus"));
    maroon(m_popStatus);
    auto* goodMessagesCaption = new QLabel(tr("Acceptable messages on remote server:"), panel);
    goodMessagesCaption->setObjectName(QStringLiteral("Label69"));
    maroon(goodMessagesCaption);
    // Plain text, so the angle-bracketed placeholder is shown as written instead of being taken
    // for a markup tag.
    m_goodMessagesLabel = new QLabel(tr("<Unknown>"), panel);
    m_goodMessagesLabel->setObjectName(QStringLiteral("GoodMessagesLabel"));
    m_goodMessagesLabel->setTextFormat(Qt::PlainText);
    auto* quarantinedCaption = new QLabel(tr("Quarantined by the last check:"), panel);
    quarantinedCaption->setObjectName(QStringLiteral("QuarantinedCaption"));
    maroon(quarantinedCaption);
    m_quarantinedLabel = new QLabel(QStringLiteral("0"), panel);
    m_quarantinedLabel->setObjectName(QStringLiteral("QuarantinedLabel"));
    auto* lastCheckCaption = new QLabel(tr("Last check:"), panel);
    lastCheckCaption->setObjectName(QStringLiteral("LastCheckCaption"));
    maroon(lastCheckCaption);
    m_lastCheckLabel = new QLabel(panel);
    m_lastCheckLabel->setObjectName(QStringLiteral("LastCheckLabel"));
    m_lastCheckLabel->setTextFormat(Qt::PlainText);
    auto* panelLayout = new QGridLayout(panel);
    panelLayout->setContentsMargins(8, 4, 8, 4);
    panelLayout->addWidget(m_popStatus, 0, 0, 1, 2);
    panelLayout->addWidget(goodMessagesCaption, 1, 0);
    panelLayout->addWidget(m_goodMessagesLabel, 1, 1);
    panelLayout->addWidget(quarantinedCaption, 2, 0);
    panelLayout->addWidget(m_quarantinedLabel, 2, 1);
    panelLayout->addWidget(lastCheckCaption, 3, 0);
    panelLayout->addWidget(m_lastCheckLabel, 3, 1);
    // The value column takes the panel's extra width.
    panelLayout->setColumnStretch(1, 1);

    m_checkMessages = new QPushButton(tr("Check for messages &now"), group);
    m_checkMessages->setObjectName(QStringLiteral("CheckMessages"));
    m_checkMessages->setDefault(true);
    m_checkAllMessages = new QPushButton(tr("Check every message a&gain"), group);
    m_checkAllMessages->setObjectName(QStringLiteral("CheckAllMessages"));
    m_checkAllMessages->setToolTip(
        tr("Fetches and decides every message on the server again, also those an earlier check "
           "kept and did not need to fetch since."));
    m_processMailEvery = new QCheckBox(tr("Ch&eck and process mail every"), group);
    m_processMailEvery->setObjectName(QStringLiteral("ProcessMailEvery"));
    // The spinner binds itself to the server settings in its own constructor, not in bind().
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
    now->addWidget(m_checkAllMessages);
    now->addWidget(m_checkMessages);

    auto* box = new QVBoxLayout(group);
    box->addWidget(panel);
    box->addLayout(every);
    box->addLayout(now);
    // boldCaption makes the caption bold.
    boldCaption(group);
    return group;
}

// Builds the mail reader group: a command field and a button that picks a file for it.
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

// Connects every widget to the workspace. Each initial value is shown before its widget-to-model
// connection exists, so starting up writes nothing back.
void ServersPage::bind()
{
    ServerSettings* servers = &m_workspace.servers();
    bindServer(servers, Protocol::Pop3, m_pop3Text, m_pop3Encryption, m_pop3Port,
               &ServerSettings::pop3Server, &ServerSettings::pop3ServerChanged,
               &ServerSettings::setPop3Server);
    bindServer(servers, Protocol::Smtp, m_smtpText, m_smtpEncryption, m_smtpPort,
               &ServerSettings::smtpServer, &ServerSettings::smtpServerChanged,
               &ServerSettings::setSmtpServer);
    // The warning is set once now and again whenever either server text changes.
    updateEncryptionWarning();
    connect(servers, &ServerSettings::pop3ServerChanged, this,
            &ServersPage::updateEncryptionWarning);
    connect(servers, &ServerSettings::smtpServerChanged, this,
            &ServersPage::updateEncryptionWarning);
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
    // The startup suspend option belongs to the filter settings, not the server settings.
    FilterSettings* filter = &m_workspace.filter();
    bindCheck(m_checkSuspend, filter, filter->suspendOnStart(),
              &FilterSettings::suspendOnStartChanged, &FilterSettings::setSuspendOnStart);

    // Password or OAuth2, and what each needs.
    const auto showChoice = [](QComboBox* box, const QString& value) {
        // An unknown value (index -1) leaves the box as it is; a matching index is set only when
        // it differs, so no redundant currentIndexChanged goes back to the model.
        const int index = box->findData(value);
        if (index >= 0 && box->currentIndex() != index)
            box->setCurrentIndex(index);
    };
    // Both boxes show the stored choice before the connections that write choices back are made.
    showChoice(m_authentication, servers->authentication());
    showChoice(m_oauthProvider, servers->oauthProvider());
    connect(servers, &ServerSettings::authenticationChanged, m_authentication,
            [this, showChoice](const QString& value) { showChoice(m_authentication, value); });
    connect(servers, &ServerSettings::oauthProviderChanged, m_oauthProvider,
            [this, showChoice](const QString& value) { showChoice(m_oauthProvider, value); });
    // The stored value is the item data, never the translated text.
    connect(m_authentication, &QComboBox::currentIndexChanged, servers, [this, servers] {
        servers->setAuthentication(m_authentication->currentData().toString());
    });
    connect(m_oauthProvider, &QComboBox::currentIndexChanged, servers, [this, servers] {
        servers->setOAuthProvider(m_oauthProvider->currentData().toString());
    });
    bindText(m_oauthClientId, servers, servers->oauthClientId(),
             &ServerSettings::oauthClientIdChanged, &ServerSettings::setOAuthClientId);
    bindText(m_oauthClientSecret, servers, servers->oauthClientSecret(),
             &ServerSettings::oauthClientSecretChanged, &ServerSettings::setOAuthClientSecret);
    bindText(m_oauthAuthorizationUrl, servers, servers->oauthAuthorizationUrl(),
             &ServerSettings::oauthAuthorizationUrlChanged,
             &ServerSettings::setOAuthAuthorizationUrl);
    bindText(m_oauthTokenUrl, servers, servers->oauthTokenUrl(),
             &ServerSettings::oauthTokenUrlChanged, &ServerSettings::setOAuthTokenUrl);
    bindText(m_oauthScope, servers, servers->oauthScope(), &ServerSettings::oauthScopeChanged,
             &ServerSettings::setOAuthScope);
    // The rows are set once now and again on every change of authentication or provider.
    updateAuthenticationRows();
    connect(servers, &ServerSettings::authenticationChanged, this,
            &ServersPage::updateAuthenticationRows);
    connect(servers, &ServerSettings::oauthProviderChanged, this,
            &ServersPage::updateAuthenticationRows);
    // The sign-in note follows the token store's held state.
    showSignInStatus();
    connect(&m_workspace.tokenStore(), &TokenStore::heldChanged, this,
            &ServersPage::showSignInStatus);

    // The password note depends on both the storage place and the save-password option, so it
    // listens to both.
    showPasswordPlace();
    StoredPassword* stored = &m_workspace.storedPassword();
    connect(stored, &StoredPassword::placeChanged, this, &ServersPage::showPasswordPlace);
    connect(servers, &ServerSettings::savePasswordChanged, this, &ServersPage::showPasswordPlace);

    // The minutes can only be changed while timed checks are on.
    m_minutesUpDown->setEnabled(servers->checkMail());
    // The bool of checkMailChanged goes straight to setEnabled.
    connect(servers, &ServerSettings::checkMailChanged, m_minutesUpDown, &QWidget::setEnabled);

    // The status the scheduler keeps.
    MailScheduler* scheduler = &m_workspace.scheduler();
    // The status labels are filled now and then follow the scheduler's signals.
    m_popStatus->setText(scheduler->PopStatusText());
    connect(scheduler, &MailScheduler::popStatusChanged, m_popStatus, &QLabel::setText);
    m_goodMessagesLabel->setText(scheduler->GoodMessagesText());
    connect(scheduler, &MailScheduler::messageCountChanged, m_goodMessagesLabel,
            [this, scheduler] { m_goodMessagesLabel->setText(scheduler->GoodMessagesText()); });
    Quarantine* quarantine = &m_workspace.quarantine();
    // The quarantine counts from program start; countedChanged carries the new count.
    m_quarantinedLabel->setText(QString::number(quarantine->countedSinceStart()));
    connect(quarantine, &Quarantine::countedChanged, m_quarantinedLabel,
            [this](int count) { m_quarantinedLabel->setText(QString::number(count)); });
    // Both check buttons follow the same scheduler flag.
    m_checkMessages->setEnabled(scheduler->checkMessagesEnabled());
    connect(scheduler, &MailScheduler::checkMessagesEnabledChanged, m_checkMessages,
            &QWidget::setEnabled);
    m_checkAllMessages->setEnabled(scheduler->checkMessagesEnabled());
    connect(scheduler, &MailScheduler::checkMessagesEnabledChanged, m_checkAllMessages,
            &QWidget::setEnabled);
    m_lastCheckLabel->setText(scheduler->LastCheckText());
    connect(scheduler, &MailScheduler::lastCheckChanged, m_lastCheckLabel, &QLabel::setText);
}

// Looks only among the page's direct children. A missing or hidden dialog gets a new one, which
// deletes itself when closed. A visible, idle dialog takes the address again, while one that is
// detecting is left alone. Either way it is brought to the front, and an idle dialog that has an
// address starts a lookup at once.
DetectDialog* ServersPage::DetectClick()
{
    // One at a time; it does not block the window, whose fields it fills in.
    // A closed one is already on its way out.
    auto* dialog = findChild<DetectDialog*>(QString(), Qt::FindDirectChildrenOnly);
    if (!dialog || !dialog->isVisible()) {
        dialog = new DetectDialog(m_workspace.servers(), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
    } else if (!dialog->detecting()) {
        dialog->takeAddress();
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // An address typed already is looked up at once.
    if (dialog->hasAddress() && !dialog->detecting())
        dialog->DetectClick();
    return dialog;
}

// The checks run in order: while the keyring lookup is still unfinished, that note wins even if
// saving is off. After that an unsaved password, then the place where it is kept; for a keyring
// that cannot be used, the note depends on whether the settings file still holds the password.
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

// Adds the provider choice, client fields, custom endpoint fields and sign-in row to the servers
// form.
void ServersPage::buildOAuthRows(QWidget* group, QFormLayout* form)
{
    m_oauthProvider = new QComboBox(group);
    m_oauthProvider->setObjectName(QStringLiteral("OAuthProvider"));
    for (const QString& provider : OAuthConfig::providers()) {
        // Only the custom provider gets a translated caption; the item data stays the provider
        // key, so findData matches the setting.
        const QString shown = provider == OAuthConfig::customProvider()
                                  ? tr("Custom (your own endpoints)")
                                  : provider;
        m_oauthProvider->addItem(shown, provider);
    }
    auto* providerLabel = new QLabel(tr("Pro&vider:"), group);
    providerLabel->setBuddy(m_oauthProvider);
    auto* providerRow = new QHBoxLayout;
    // The row's layout is kept so that setRowVisible can find the provider row.
    m_providerRow = providerRow;
    providerRow->addWidget(m_oauthProvider);
    providerRow->addStretch();
    form->addRow(providerLabel, providerRow);

    m_oauthClientId = field(group, "OAuthClientId");
    m_oauthClientId->setPlaceholderText(tr("registered with the provider (see Help)"));
    auto* clientIdLabel = new QLabel(tr("C&lient ID:"), group);
    clientIdLabel->setBuddy(m_oauthClientId);
    form->addRow(clientIdLabel, m_oauthClientId);
    m_oauthClientSecret = field(group, "OAuthClientSecret");
    m_oauthClientSecret->setEchoMode(QLineEdit::Password);
    m_oauthClientSecret->setPlaceholderText(tr("optional"));
    auto* secretLabel = new QLabel(tr("Client se&cret:"), group);
    secretLabel->setBuddy(m_oauthClientSecret);
    form->addRow(secretLabel, m_oauthClientSecret);
    m_oauthAuthorizationUrl = field(group, "OAuthAuthorizationUrl");
    // addRow with text makes the label itself; hiding the row by its field hides that label too.
    form->addRow(tr("Authori&zation URL:"), m_oauthAuthorizationUrl);
    m_oauthTokenUrl = field(group, "OAuthTokenUrl");
    form->addRow(tr("Token U&RL:"), m_oauthTokenUrl);
    m_oauthScope = field(group, "OAuthScope");
    form->addRow(tr("Sc&ope:"), m_oauthScope);

    m_signIn = new QPushButton(tr("S&ign in..."), group);
    m_signIn->setObjectName(QStringLiteral("SignIn"));
    m_signIn->setToolTip(tr("Sign in with the provider in your web browser; Quorvex keeps the "
                            "tokens it gets, never your password"));
    connect(m_signIn, &QPushButton::clicked, this, &ServersPage::SignInClick);
    m_signInStatus = new QLabel(group);
    m_signInStatus->setObjectName(QStringLiteral("SignInStatus"));
    m_signInStatus->setTextFormat(Qt::PlainText);
    // The button and its status sit in one widget, so a single setRowVisible shows or hides both.
    m_signInRow = new QWidget(group);
    m_signInRow->setObjectName(QStringLiteral("SignInRow"));
    auto* signInRow = new QHBoxLayout(m_signInRow);
    signInRow->setContentsMargins(0, 0, 0, 0);
    signInRow->addWidget(m_signIn);
    signInRow->addSpacing(8);
    signInRow->addWidget(m_signInStatus, 1);
    form->addRow(QString(), m_signInRow);
}

// Shows the password rows for password login and the OAuth rows otherwise. With a named provider
// the client ID, secret, provider and sign-in rows are shown; the custom provider adds the
// authorization URL, token URL and scope rows.
void ServersPage::updateAuthenticationRows()
{
    const ServerSettings& servers = m_workspace.servers();
    const bool oauth = servers.usesOAuth();
    const bool custom = servers.oauthProvider() == OAuthConfig::customProvider();
    m_serversForm->setRowVisible(m_passwordRow, !oauth);
    m_serversForm->setRowVisible(m_passwordPlace, !oauth);
    m_serversForm->setRowVisible(m_providerRow, oauth);
    m_serversForm->setRowVisible(m_oauthClientId, oauth);
    m_serversForm->setRowVisible(m_oauthClientSecret, oauth);
    m_serversForm->setRowVisible(m_oauthAuthorizationUrl, oauth && custom);
    m_serversForm->setRowVisible(m_oauthTokenUrl, oauth && custom);
    m_serversForm->setRowVisible(m_oauthScope, oauth && custom);
    m_serversForm->setRowVisible(m_signInRow, oauth);
    // The sizes the layouts above keep are stale until told: the window sizes itself by them.
    m_serversForm->invalidate();
    // Both the group and the page recompute their size hints from the new rows.
    m_serversForm->parentWidget()->updateGeometry();
    updateGeometry();
    // rowsChanged tells listeners that the page's rows have changed.
    emit rowsChanged();
    // With OAuth shown and the token state still unknown, a lookup is started; m_lookingForTokens
    // stops a second one while the first is still loading.
    if (oauth && !m_workspace.tokenStore().held().has_value() && !m_lookingForTokens)
        runDetached(lookForTokens());
}

// The QPointer is checked after the await because the page may have been destroyed meanwhile. Only
// a failed load is written here; success reaches the status through heldChanged and
// showSignInStatus.
QCoro::Task<> ServersPage::lookForTokens()
{
    QPointer<ServersPage> self(this);
    m_lookingForTokens = true;
    // The answer comes through TokenStore::heldChanged.
    const auto loaded = co_await m_workspace.tokenStore().load();
    if (!self)
        co_return;
    m_lookingForTokens = false;
    if (!loaded)
        m_signInStatus->setText(tr("Not signed in (%1)").arg(loaded.errorText()));
}

void ServersPage::showSignInStatus()
{
    // An empty optional means the store has not yet found out whether tokens exist.
    const std::optional<bool> held = m_workspace.tokenStore().held();
    if (!held.has_value())
        m_signInStatus->setText(tr("Looking for stored tokens..."));
    else
        m_signInStatus->setText(*held ? tr("Signed in") : tr("Not signed in"));
}

void ServersPage::SignInClick()
{
    // The sign-in runs detached, so the click handler returns at once.
    runDetached(SignInDialog::run(m_workspace, this));
}

// Opens a file picker without blocking. The chosen path goes to the settings, which bindText then
// shows in the command field; the dialog deletes itself once closed.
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

// The message names whichever server is plain: POP3 on None with SMTP on TLS gives "The POP3
// server is not encrypted". With neither plain the SMTP text is still set, but the row is hidden.
void ServersPage::updateEncryptionWarning()
{
    const ServerSettings& servers = m_workspace.servers();
    const auto plain = [](const QString& text, Protocol protocol) {
        // Only an explicit None counts; Automatic, TLS and STARTTLS do not.
        return ServerAddress::split(text, protocol).encryption == Encryption::None;
    };
    const bool pop = plain(servers.pop3Server(), Protocol::Pop3);
    const bool smtp = plain(servers.smtpServer(), Protocol::Smtp);
    QString which = pop && smtp ? tr("Neither server is encrypted")
                    : pop       ? tr("The POP3 server is not encrypted")
                                : tr("The SMTP server is not encrypted");
    m_encryptionWarning->setText(
        tr("%1: your password and your mail cross the network readable by anyone on the way. "
           "Choose \"None\" only for a server on a network you trust.")
            .arg(which));
    m_serversForm->setRowVisible(m_encryptionWarningRow, pop || smtp);
}

ConnectionTestDialog* ServersPage::testDialog() const
{
    // findChild searches every descendant of the page, not only direct children.
    return findChild<ConnectionTestDialog*>();
}

void ServersPage::TestConnectionClick()
{
    // A test still running is brought to the front instead of starting a second one; otherwise a
    // new dialog is created and started.
    if (ConnectionTestDialog* running = testDialog(); running && running->isRunning()) {
        running->raise();
        running->activateWindow();
        return;
    }
    auto* dialog = new ConnectionTestDialog(m_workspace, m_person, this);
    dialog->start();
}
