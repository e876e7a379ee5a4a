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
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

struct Choice
{
    const char* name;
    const char* caption;
    const char* explanation;
};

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
        buttons->addButton(button, i + 1);
        m_buttons[i] = button;
        auto* explanation = note(tr(choices[i].explanation), group);
        explanation->setObjectName(QLatin1String(choices[i].name) + QStringLiteral("Note"));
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
    auto* limitRows = new QGridLayout;
    limitRows->addWidget(periodLabel, 0, 0);
    limitRows->addWidget(ReplyPeriodHours, 0, 1);
    limitRows->addWidget(dailyLabel, 1, 0);
    limitRows->addWidget(DailyChallengeLimit, 1, 1);
    limitRows->setColumnStretch(2, 1);
    auto* limitsBox = new QVBoxLayout(limits);
    limitsBox->addLayout(limitRows);
    limitsBox->addWidget(
        note(tr("Mailing lists, bounces and other automatic mail are never answered."), limits));
    boldCaption(limits);

    // The desktop starts Quorvex at login, hidden in the notification area.
    StartAtLogin = new QCheckBox(tr("Start Quorvex when I &log in"), this);
    StartAtLogin->setObjectName(QStringLiteral("StartAtLogin"));
    StartAtLogin->setChecked(AutostartEntry::isOn());
    connect(StartAtLogin, &QCheckBox::toggled, this, &TechniquePage::setStartAtLogin);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(keep);
    layout->addWidget(limits);
    layout->addWidget(StartAtLogin);
    layout->addStretch();

    // The check reads the limits from the settings at every run, so an edit counts at once.
    SettingsStore* settings = &workspace.settings();
    const ReplyThrottle::Limits current = ReplyThrottle::readLimits(*settings);
    ReplyPeriodHours->setValue(current.periodHours);
    DailyChallengeLimit->setValue(current.dailyChallenges);
    const auto storeLimits = [this, settings] {
        ReplyThrottle::writeLimits(*settings,
                                   {ReplyPeriodHours->value(), DailyChallengeLimit->value()});
    };
    connect(ReplyPeriodHours, &QSpinBox::valueChanged, this, storeLimits);
    connect(DailyChallengeLimit, &QSpinBox::valueChanged, this, storeLimits);

    Quarantine* quarantine = &workspace.quarantine();
    QuarantineDays->setValue(quarantine->keepDays());
    connect(quarantine, &Quarantine::keepDaysChanged, QuarantineDays, &QSpinBox::setValue);
    connect(QuarantineDays, &QSpinBox::valueChanged, quarantine, &Quarantine::setKeepDays);

    FilterSettings* filter = &workspace.filter();
    showTechnique(filter->technique());
    connect(filter, &FilterSettings::techniqueChanged, this, &TechniquePage::showTechnique);
    connect(buttons, &QButtonGroup::idToggled, filter, [filter](int id, bool checked) {
        if (checked)
            filter->setTechnique(id);
    });
}

QRadioButton* TechniquePage::button(int technique) const
{
    return technique >= 1 && technique <= 4 ? m_buttons[technique - 1] : nullptr;
}

void TechniquePage::showTechnique(int technique)
{
    if (QRadioButton* b = button(technique); b && !b->isChecked())
        b->setChecked(true);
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
    if (auto done = AutostartEntry::setOn(on, AutostartEntry::program()); !done) {
        {
            const QSignalBlocker quiet(StartAtLogin);
            StartAtLogin->setChecked(AutostartEntry::isOn());
        }
        runDetached(
            m_person.tell(QStringLiteral("Quorvex"), done.errorText() + u'.', Person::Icon::Error));
    }
}
