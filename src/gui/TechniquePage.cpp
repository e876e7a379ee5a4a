/*
 * Builds the filter options page and keeps each control in step with the workspace's stores in
 * both directions. Each radio button's group id is its technique number 1 to 4, and a checked
 * button writes that number to FilterSettings. The spin boxes write quarantine keep days, reply
 * limits and expiry days as they change, and the stores' change signals set the widgets back. The
 * trusted-server field writes on each edit, while showProposal() offers the last check's proposed
 * server only while none is trusted. The start-at-login box goes to the autostart entry directly,
 * rereads it on each show, and on a failed write reverts and tells the person why.
 */
#include "gui/TechniquePage.h"

#include "core/filter/ReplyThrottle.h"
#include "core/session/AutostartEntry.h"
#include "core/session/Detached.h"
#include "core/session/Person.h"
#include "core/session/Workspace.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// One radio choice: its object name and the untranslated caption and explanation, which tr()
// translates when the page is built.
struct Choice
{
    const char* name;
    const char* caption;
    const char* explanation;
};

// The position carries the meaning: entry i stands for technique i + 1.
const Choice choices[4] = {
    {"TechniqueDefault",
     QT_TRANSLATE_NOOP("TechniquePage",
                       "&Send \"Unknown Address\" Auto-Response and Delete Message (Default)"),
     QT_TRANSLATE_NOOP("TechniquePage",
                       "Unsolicited messages will be deleted, and sender will be given a message\n"
                       "with instructions on how to send a request to be added to your "
                       "\"Accept\"\n"
                       "list. Compose this message under the \"Auto-Responses\" tab.")},
    {"TechniqueRename",
     QT_TRANSLATE_NOOP("TechniquePage",
                       "&Change Subject to \"Unknown Sender\" and allow message (Stealth Mode)"),
     QT_TRANSLATE_NOOP("TechniquePage",
                       "Most e-mail programs can perform special actions with messages\n"
                       "containing certain text in the Subject.  Use this to allow your primary\n"
                       "E-mail program to deal with unsolicited messages.  See your primary\n"
                       "E-mail program's documentation for instructions on how to set up a\n"
                       "mail filter.")},
    {"TechniqueDelete", QT_TRANSLATE_NOOP("TechniquePage", "&Delete Message (Delete Mode)"),
     QT_TRANSLATE_NOOP("TechniquePage",
                       "Use this method if you want absolutely no mail from anyone not in your\n"
                       "\"Accept\" lists.  Use this only for highly restricted mail accounts.")},
    {"TechniqueAccept", QT_TRANSLATE_NOOP("TechniquePage", "&Accept Message (Nice Mode)"),
     QT_TRANSLATE_NOOP("TechniquePage",
                       "Quorvex will accept all messages, except those from specifically\n"
                       "forbidden addresses or domains.")},
};

} // namespace

TechniquePage::TechniquePage(Workspace& workspace, Person& person, QWidget* parent)
    : StyledPage(parent), m_person(person)
{
    setObjectName(QStringLiteral("TechniqueTab"));
    auto* group = new QGroupBox(tr("On Receipt of message from an unknown address:"), this);
    group->setObjectName(QStringLiteral("TechniqueGroup"));
    auto* buttons = new QButtonGroup(this);
    auto* box = new QVBoxLayout(group);
    box->setSpacing(4);
    for (int i = 0; i < 4; ++i) {
        auto* button = new QRadioButton(tr(choices[i].caption), group);
        button->setObjectName(QLatin1String(choices[i].name));
        // Group ids start at 1 so that they equal the technique numbers that FilterSettings uses.
        buttons->addButton(button, i + 1);
        m_buttons[i] = button;
        auto* explanation = note(tr(choices[i].explanation), group);
        explanation->setObjectName(QLatin1String(choices[i].name) + QStringLiteral("Note"));
        // The extra space goes between choices, never above the first one.
        if (i > 0)
            box->addSpacing(10);
        box->addWidget(button);
        box->addWidget(explanation);
    }
    boldCaption(group);

    // How long copies of deleted messages stay on the "Quarantine" page.
    auto* keep = new QGroupBox(tr("Quarantine"), this);
    keep->setObjectName(QStringLiteral("QuarantineGroup"));
    QuarantineDays = new QSpinBox(keep);
    QuarantineDays->setObjectName(QStringLiteral("QuarantineDays"));
    // 0 to 3650 days; 0 shows the special text "until deleted".
    QuarantineDays->setRange(0, 3650);
    QuarantineDays->setSuffix(tr(" days"));
    QuarantineDays->setSpecialValueText(tr("until deleted"));
    auto* keepLabel = new QLabel(tr("&Keep copies of deleted messages for"), keep);
    keepLabel->setBuddy(QuarantineDays);
    auto* keepRow = new QHBoxLayout;
    keepRow->addWidget(keepLabel);
    keepRow->addWidget(QuarantineDays);
    keepRow->addStretch();
    auto* keepBox = new QVBoxLayout(keep);
    keepBox->addLayout(keepRow);
    keepBox->addWidget(
        note(tr("Quorvex keeps a copy of every message it deletes, to be read and\n"
                "delivered from the \"Quarantine\" tab. Older copies are removed at\n"
                "the end of each mail check."),
             keep));
    boldCaption(keep);

    // Limits that keep automatic replies from becoming a mail bomb or a loop.
    auto* limits = new QGroupBox(tr("Automatic Replies"), this);
    limits->setObjectName(QStringLiteral("ReplyLimitsGroup"));
    ReplyPeriodHours = new QSpinBox(limits);
    ReplyPeriodHours->setObjectName(QStringLiteral("ReplyPeriodHours"));
    // Up to a year counted in hours; 0 shows "no limit".
    ReplyPeriodHours->setRange(0, 24 * 365);
    ReplyPeriodHours->setSuffix(tr(" hours"));
    ReplyPeriodHours->setSpecialValueText(tr("no limit"));
    DailyChallengeLimit = new QSpinBox(limits);
    DailyChallengeLimit->setObjectName(QStringLiteral("DailyChallengeLimit"));
    DailyChallengeLimit->setRange(0, 1000000);
    auto* periodLabel = new QLabel(tr("Answer each sender at most once in"), limits);
    periodLabel->setBuddy(ReplyPeriodHours);
    auto* dailyLabel = new QLabel(tr("Send at most this many challenges a day:"), limits);
    dailyLabel->setBuddy(DailyChallengeLimit);
    ExpireDays = new QSpinBox(limits);
    ExpireDays->setObjectName(QStringLiteral("ExpireDays"));
    // 0 shows "never"; the upper bound comes from FilterSettings.
    ExpireDays->setRange(0, FilterSettings::maxExpireDays);
    ExpireDays->setSuffix(tr(" days"));
    ExpireDays->setSpecialValueText(tr("never"));
    auto* expireLabel = new QLabel(tr("Codes and pending requests &expire after"), limits);
    expireLabel->setBuddy(ExpireDays);
    auto* limitRows = new QGridLayout;
    limitRows->addWidget(periodLabel, 0, 0);
    limitRows->addWidget(ReplyPeriodHours, 0, 1);
    limitRows->addWidget(dailyLabel, 1, 0);
    limitRows->addWidget(DailyChallengeLimit, 1, 1);
    limitRows->addWidget(expireLabel, 2, 0);
    limitRows->addWidget(ExpireDays, 2, 1);
    limitRows->setColumnStretch(2, 1);
    auto* limitsBox = new QVBoxLayout(limits);
    limitsBox->addLayout(limitRows);
    limitsBox->addWidget(
        note(tr("Mailing lists, bounces and other automatic mail are never answered. An\n"
                "expired code is challenged again; expired requests go at the end of a check."),
             limits));
    boldCaption(limits);

    // The desktop starts Quorvex at login, hidden in the notification area.
    StartAtLogin = new QCheckBox(tr("Start Quorvex when I &log in"), this);
    StartAtLogin->setObjectName(QStringLiteral("StartAtLogin"));
    // The box is checked before the connect below, so loading the current state writes nothing
    // back.
    StartAtLogin->setChecked(AutostartEntry::isOn());
    connect(StartAtLogin, &QCheckBox::toggled, this, &TechniquePage::setStartAtLogin);

    // Whose word on forged senders counts: the person's own provider, confirmed by the person.
    auto* auth = new QGroupBox(tr("Forged Senders"), this);
    auth->setObjectName(QStringLiteral("AuthenticationGroup"));
    TrustedAuthServer = new QLineEdit(auth);
    TrustedAuthServer->setObjectName(QStringLiteral("TrustedAuthServer"));
    TrustedAuthServer->setPlaceholderText(tr("e.g. mx.google.com (empty: read no verdicts)"));
    TrustedAuthServer->setClearButtonEnabled(true);
    auto* serverLabel = new QLabel(tr("&Trusted authentication server:"), auth);
    serverLabel->setBuddy(TrustedAuthServer);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(serverLabel);
    serverRow->addWidget(TrustedAuthServer, 1);
    TrustedAuthProposal = new QLabel(auth);
    TrustedAuthProposal->setObjectName(QStringLiteral("TrustedAuthProposal"));
    TrustProposedServer = new QPushButton(auth);
    TrustProposedServer->setObjectName(QStringLiteral("TrustProposedServer"));
    auto* proposalRow = new QHBoxLayout;
    proposalRow->addWidget(TrustedAuthProposal, 1);
    proposalRow->addWidget(TrustProposedServer);
    auto* authBox = new QVBoxLayout(auth);
    authBox->addLayout(serverRow);
    authBox->addLayout(proposalRow);
    authBox->addWidget(
        note(tr("Your provider checks where each message comes from (SPF, DKIM, DMARC). Name\n"
                "its server to trust that verdict: forged senders are never answered nor let in\n"
                "by the \"Accept\" lists, but held in the quarantine (a password still works)."),
             auth));
    boldCaption(auth);

    // The options outgrow a small screen: they scroll rather than squeeze their texts.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("TechniqueContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(group);
    layout->addWidget(keep);
    layout->addWidget(limits);
    layout->addWidget(auth);
    layout->addWidget(StartAtLogin);
    layout->addStretch();
    // The content is given no parent; setWidget() hands it to the scroll area.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("TechniqueScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // With the horizontal bar off and a resizable widget, the content takes the viewport's width
    // and scrolls only vertically.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    // The viewport and the content do not paint their own background, so the page's background
    // shows through.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(scroll);

    // The check reads the limits from the settings at every run, so an edit counts at once.
    SettingsStore* settings = &workspace.settings();
    // The spin boxes are filled before they are connected, so these setValue calls do not write
    // the limits back.
    const ReplyThrottle::Limits current = ReplyThrottle::readLimits(*settings);
    ReplyPeriodHours->setValue(current.periodHours);
    DailyChallengeLimit->setValue(current.dailyChallenges);
    // Each change writes both limits together, taking the other value from its spin box.
    const auto storeLimits = [this, settings] {
        ReplyThrottle::writeLimits(*settings,
                                   {ReplyPeriodHours->value(), DailyChallengeLimit->value()});
    };
    connect(ReplyPeriodHours, &QSpinBox::valueChanged, this, storeLimits);
    connect(DailyChallengeLimit, &QSpinBox::valueChanged, this, storeLimits);

    Quarantine* quarantine = &workspace.quarantine();
    // Set before the two-way connection below, so the initial value writes nothing.
    QuarantineDays->setValue(quarantine->keepDays());
    // This does not loop endlessly: a spin box's setValue emits valueChanged only when the value
    // actually differs.
    connect(quarantine, &Quarantine::keepDaysChanged, QuarantineDays, &QSpinBox::setValue);
    connect(QuarantineDays, &QSpinBox::valueChanged, quarantine, &Quarantine::setKeepDays);

    FilterSettings* filter = &workspace.filter();
    m_filter = filter;
    ExpireDays->setValue(filter->expireDays());
    connect(filter, &FilterSettings::expireDaysChanged, ExpireDays, &QSpinBox::setValue);
    connect(ExpireDays, &QSpinBox::valueChanged, filter, &FilterSettings::setExpireDays);

    TrustedAuthServer->setText(QString::fromUtf8(filter->trustedAuthServer()));
    // textEdited fires only for the person's edits, not for the setText calls below, so the
    // store's own updates are not echoed back.
    connect(TrustedAuthServer, &QLineEdit::textEdited, filter,
            [filter](const QString& text) { filter->setTrustedAuthServer(text.toUtf8()); });
    connect(filter, &FilterSettings::trustedAuthServerChanged, this,
            [this](const QByteArray& server) {
                // Not while the person types: only blanks at the ends would differ.
                if (TrustedAuthServer->text().toUtf8().trimmed() != server)
                    TrustedAuthServer->setText(QString::fromUtf8(server));
                // Whether the offer shows depends on the trusted server being empty, so it is
                // checked again after every change.
                showProposal();
            });
    connect(filter, &FilterSettings::proposedAuthServerChanged, this, &TechniquePage::showProposal);
    // Trusting is the person's decision: the proposal only fills the field when asked to.
    connect(TrustProposedServer, &QPushButton::clicked, filter,
            [filter] { filter->setTrustedAuthServer(filter->proposedAuthServer()); });
    showProposal();

    // The radio button is checked before idToggled is connected, so loading the technique does not
    // write it back.
    showTechnique(filter->technique());
    connect(filter, &FilterSettings::techniqueChanged, this, &TechniquePage::showTechnique);
    // A switch toggles two buttons, one off and one on; only the one turned on writes its id.
    connect(buttons, &QButtonGroup::idToggled, filter, [filter](int id, bool checked) {
        if (checked)
            filter->setTechnique(id);
    });
}

QRadioButton* TechniquePage::button(int technique) const
{
    // Technique numbers outside 1 to 4 give null, and showTechnique() then leaves the buttons as
    // they are.
    return technique >= 1 && technique <= 4 ? m_buttons[technique - 1] : nullptr;
}

void TechniquePage::showTechnique(int technique)
{
    // An already checked button is left alone, so a technique the person just picked does not
    // toggle again.
    if (QRadioButton* b = button(technique); b && !b->isChecked())
        b->setChecked(true);
}

void TechniquePage::showProposal()
{
    const QByteArray proposed = m_filter->proposedAuthServer();
    // The offer appears only when a check proposed a server and none is trusted yet.
    const bool offer = !proposed.isEmpty() && m_filter->trustedAuthServer().isEmpty();
    const QString server = QString::fromUtf8(proposed);
    TrustedAuthProposal->setText(
        offer ? tr("The last mail check found every message checked by %1.").arg(server)
              : QString());
    TrustProposedServer->setText(tr("Trust %1").arg(server));
    TrustedAuthProposal->setVisible(offer);
    TrustProposedServer->setVisible(offer);
}

void TechniquePage::showEvent(QShowEvent* event)
{
    // The entry may have changed meanwhile (quorvexctl, the desktop's session settings).
    const QSignalBlocker quiet(StartAtLogin);
    StartAtLogin->setChecked(AutostartEntry::isOn());
    StyledPage::showEvent(event);
}

void TechniquePage::setStartAtLogin(bool on)
{
    // On success nothing more happens; on failure the box is set back to the entry's real state.
    if (auto done = AutostartEntry::setOn(on, AutostartEntry::program()); !done) {
        {
            // The blocker is scoped to this inner block, so it ends before the message is shown.
            const QSignalBlocker quiet(StartAtLogin);
            StartAtLogin->setChecked(AutostartEntry::isOn());
        }
        // The error text gets a closing full stop and is shown with the error icon.
        runDetached(
            m_person.tell(QStringLiteral("Quorvex"), done.errorText() + u'.', Person::Icon::Error));
    }
}
