/*
 * Shows a connection test step by step while it runs, and settles when the dialog may be deleted.
 * run() prepares the login, runs the test and writes the summary; the test's stepChanged signal
 * drives showStep(), which builds or updates one row per step. When a failure carries a
 * certificate, the person is asked, and a trusted entry is stored for the POP3 or SMTP server
 * before the test runs again. m_running decides who deletes the dialog: reject() when idle, or the
 * end of run() when the dialog was closed during the test.
 */
#include "gui/ConnectionTestDialog.h"

#include "core/auth/MailLogin.h"
#include "core/session/Detached.h"
#include "core/session/Person.h"
#include "core/session/Workspace.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

ConnectionTestDialog::ConnectionTestDialog(Workspace& workspace, Person& person, QWidget* parent)
    : QDialog(parent), m_workspace(workspace), m_person(person)
{
    setObjectName(QStringLiteral("ConnectionTestDialog"));
    setWindowTitle(tr("Test Connection"));

    auto* intro = new QLabel(tr("Logging in to your servers as the Servers page says. Nothing is "
                                "retrieved, deleted or sent."),
                             this);
    intro->setWordWrap(true);

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("TestSteps"));
    m_steps = new QVBoxLayout(list);
    m_steps->setContentsMargins(8, 8, 8, 8);
    m_steps->setSpacing(10);
    // The stretch stays the last item so the step rows stay packed at the top; showStep() inserts
    // each new row just before it.
    m_steps->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Base);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("TestSummary"));
    m_summary->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    m_close = buttons->addButton(QDialogButtonBox::Cancel);
    m_close->setObjectName(QStringLiteral("CloseTest"));
    connect(m_close, &QPushButton::clicked, this, &ConnectionTestDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_summary);
    layout->addWidget(buttons);
    resize(620, 400);

    connect(&m_test, &ConnectionTest::stepChanged, this, &ConnectionTestDialog::showStep);
}

void ConnectionTestDialog::start()
{
    open();
    // The coroutine is detached, so start() returns at once and run() continues from the event
    // loop.
    runDetached(run());
}

void ConnectionTestDialog::setRunning(bool running)
{
    m_running = running;
    m_close->setText(running ? tr("&Cancel") : tr("&Close"));
}

void ConnectionTestDialog::reject()
{
    // The test ends at once; the dialog goes once its coroutine has let go of it.
    if (m_running)
        m_test.cancel();
    QDialog::reject();
    // While the test runs, deletion is left to run(). It finishes once the cancelled test returns,
    // and then deletes the dialog because it is no longer visible.
    if (!m_running)
        deleteLater();
}

void ConnectionTestDialog::showStep(int index)
{
    const ConnectionTest::Step& step = m_test.steps().at(index);
    // Rows are created on demand up to the reported index, so a step reported ahead of the others
    // still finds its row. Each row has an icon spanning two grid rows beside a bold title over a
    // selectable plain-text detail.
    while (m_rows.size() <= index) {
        auto* row = new QWidget;
        auto* grid = new QGridLayout(row);
        grid->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("StepIcon"));
        auto* title = new QLabel(row);
        title->setObjectName(QStringLiteral("StepTitle"));
        title->setWordWrap(true);
        auto* detail = new QLabel(row);
        detail->setObjectName(QStringLiteral("StepDetail"));
        detail->setWordWrap(true);
        detail->setTextFormat(Qt::PlainText);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
        grid->addWidget(title, 0, 1);
        grid->addWidget(detail, 1, 1);
        grid->setColumnStretch(1, 1);
        grid->setColumnMinimumWidth(0, 20);
        m_steps->insertWidget(m_steps->count() - 1, row);
        m_rows << row;
    }
    // The labels are found again by their object names, so the names set above must match these
    // lookups.
    QWidget* row = m_rows.at(index);
    auto* icon = row->findChild<QLabel*>(QStringLiteral("StepIcon"));
    auto* title = row->findChild<QLabel*>(QStringLiteral("StepTitle"));
    auto* detail = row->findChild<QLabel*>(QStringLiteral("StepDetail"));
    title->setText(QStringLiteral("<b>%1</b>").arg(step.title.toHtmlEscaped()));
    // The defaults describe a step that is still running: a reload icon, "working..." and the
    // placeholder colour. Passed and Failed replace them with the step's own detail in green or
    // red.
    QStyle::StandardPixmap pixmap = QStyle::SP_BrowserReload;
    QString text = tr("working...");
    QString color = palette().color(QPalette::PlaceholderText).name();
    if (step.state == ConnectionTest::State::Passed) {
        pixmap = QStyle::SP_DialogApplyButton;
        text = step.detail;
        color = QStringLiteral("#1a7f37");
    } else if (step.state == ConnectionTest::State::Failed) {
        pixmap = QStyle::SP_MessageBoxCritical;
        text = step.detail;
        color = QStringLiteral("#b3261e");
    }
    icon->setPixmap(style()->standardIcon(pixmap).pixmap(16, 16));
    detail->setText(text);
    detail->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    row->setProperty("state", int(step.state));
}

QString ConnectionTestDialog::signInText()
{
    return tr("The mail provider no longer accepts the sign-in: please sign in again with "
              "\"Sign in...\" on the Servers page, then test again.");
}

QCoro::Task<> ConnectionTestDialog::run()
{
    // Each co_await below is followed by a check of this pointer, because the dialog can be
    // destroyed while the coroutine is suspended, and touching members after that would use freed
    // memory.
    QPointer<ConnectionTestDialog> self(this);
    setRunning(true);
    m_summary->setText(tr("Testing..."));
    ServerSettings& servers = m_workspace.servers();
    MailLogin login = MailLogin::of(m_workspace, m_person);
    const MailLogin::Attempt ready = co_await login.prepare();
    if (!self)
        co_return;
    bool ok = false;
    // The test loop runs only when preparing the login succeeded. Otherwise the summary explains
    // why, ok stays false and done(false) is emitted.
    bool again = ready.ok();
    if (ready.trouble == MailLogin::Trouble::NoPassword)
        m_summary->setText(tr("No password was given, so nothing was tried."));
    else if (ready.trouble == MailLogin::Trouble::SignInNeeded)
        m_summary->setText(signInText());
    else if (!ready.ok())
        m_summary->setText(ready.text);
    while (again) {
        again = false;
        // Rows from the previous attempt are deleted first, so a rerun after trusting a
        // certificate starts with an empty list.
        for (QWidget* row : std::as_const(m_rows))
            delete row;
        m_rows.clear();
        const ConnectionTest::Outcome outcome =
            co_await m_test.run(ConnectionTest::accountOf(servers), login);
        if (!self)
            co_return;
        ok = outcome.ok;
        if (outcome.ok) {
            m_summary->setText(tr("Every step succeeded: these settings work."));
        } else if (outcome.cancelled) {
            m_summary->setText(tr("The test was cancelled."));
        } else if (outcome.signInNeeded) {
            m_summary->setText(signInText());
        } else {
            m_summary->setText(tr("The test failed; the step marked in red says why."));
        }
        // Only a failure that carries a certificate, while the dialog is still shown, leads to the
        // trust question. Success, cancelling or a closed dialog end the loop.
        if (outcome.ok || outcome.cancelled || outcome.certificate.isNull() || !isVisible())
            break;
        const bool trusted = co_await m_person.trustCertificate(outcome.certificate);
        if (!self)
            co_return;
        if (!trusted)
            break;
        const QString entry = outcome.certificate.trustEntry();
        // The trust entry goes to whichever server, POP3 or SMTP, presented the certificate. If
        // storing it fails, its error replaces the summary and the loop ends.
        const auto stored = outcome.certificateServer == ConnectionTest::Server::Pop3
                                ? servers.trustPop3Certificate(entry)
                                : servers.trustSmtpCertificate(entry);
        if (!stored) {
            m_summary->setText(stored.errorText());
            break;
        }
        // The test repeats only while the dialog is visible, so closing it during the trust
        // question ends the loop instead of testing again.
        again = isVisible();
    }
    setRunning(false);
    Q_EMIT done(ok);
    // A dialog closed while the test ran was not deleted by reject(). It is deleted here, after
    // done() has been emitted.
    if (!isVisible())
        deleteLater();
}
