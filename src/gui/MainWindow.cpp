#include "gui/MainWindow.h"

#include "core/requests/RequestResponder.h"
#include "core/session/Detached.h"
#include "core/session/Person.h"
#include "core/session/ShellCommand.h"
#include "core/session/Workspace.h"
#include "gui/AboutPage.h"
#include "gui/AddressesPage.h"
#include "gui/AutoResponsesPage.h"
#include "gui/LogPage.h"
#include "gui/NotificationTray.h"
#include "gui/PasswordOverridePage.h"
#include "gui/QuarantinePage.h"
#include "gui/RequestsPage.h"
#include "gui/ServersPage.h"
#include "gui/SignInDialog.h"
#include "gui/StatisticsPage.h"
#include "gui/TechniquePage.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoroProcess>
#include <QCoroSignal>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

MainWindow::MainWindow(Workspace& workspace, Person& person, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_workspace(workspace), m_person(person), m_tabs(new QTabWidget(this)),
      m_tray(new NotificationTray(this))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quorvex"));
    m_tabs->setObjectName(QStringLiteral("MainTabs"));
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setDocumentMode(false);

    // The pages, in order.
    addPage(m_serversPage = new ServersPage(m_workspace, m_person, this), tr("Servers"));
    Workspace& ws = m_workspace;
    addPage(new AddressesPage(m_workspace, m_person, this), tr("Addresses"));
    addPage(new AutoResponsesPage(m_workspace, m_person, this), tr("Auto-Responses"));
    addPage(new LogPage(m_workspace, m_person, this), tr("Log"));
    auto* requestsPage = new RequestsPage(ws.requests(), this);
    m_responder = new RequestResponder(RequestResponder::modelsOf(ws), m_person, requestsPage);
    requestsPage->setResponder(m_responder);
    addPage(requestsPage, tr("Requests"));
    m_quarantinePage = new QuarantinePage(m_workspace, m_person, this);
    addPage(m_quarantinePage, tr("Quarantine"));
    addPage(new StatisticsPage(m_workspace, m_person, this), tr("Statistics"));
    addPage(new PasswordOverridePage(m_workspace, m_person, this), tr("Password Override"));
    addPage(new TechniquePage(m_workspace, m_person, this), tr("Technique"));
    addPage(new AboutPage(m_workspace, m_person, this), tr("About"));
    m_tabs->setCurrentIndex(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_tabs);

    fitSize();
    // The Servers page shows more rows for an OAuth2 sign-in than for a password.
    connect(m_serversPage, &ServersPage::rowsChanged, this, &MainWindow::fitSize);

    bindTray();
}

MainWindow::~MainWindow() = default;

void MainWindow::fitSize()
{
    // A page that showed or hid rows just now has told its own layouts; the tabs' cached size
    // in this window's layout is renewed here.
    m_tabs->updateGeometry();
    setFixedSize(sizeHint().expandedTo(QSize(411, 453)));
    // Centred until it is first shown (the settings loaded at the start may add rows).
    if (isVisible())
        return;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString MainWindow::welcomeText()
{
    return tr(
        "Thank you for using Quorvex!\n\nBefore activating processing, please: \n\n 1.  Fill in "
        "all sections of the \"Servers\" tab.\n\n 2.  Review the \"Auto-Responses\" and make "
        "any desired changes.\n\n 3.  Add all your current E-mail correspondents to the "
        "\"Accept\" lists of the \"Addresses\" tab.");
}

QString MainWindow::busyText()
{
    return tr("Quorvex is currently processing mail.\n\nPlease wait until the "
              "taskbar icon\nno longer displays a question mark, \nand try exiting "
              "again.");
}

QString MainWindow::stopCheckText()
{
    return tr("Quorvex is checking your mail.\n\nStop the check and exit? A stopped "
              "check deletes nothing from the server; the next check starts "
              "over.");
}

void MainWindow::addPage(QWidget* page, const QString& caption)
{
    m_tabs->addTab(page, caption);
}

void MainWindow::bindTray()
{
    MailScheduler& scheduler = m_workspace.scheduler();
    ServerSettings& servers = m_workspace.servers();
    m_tray->setImageIndex(scheduler.trayImage());
    connect(&scheduler, &MailScheduler::trayImageChanged, m_tray, &NotificationTray::setImageIndex);
    m_tray->SuspendQuorvex1()->setChecked(scheduler.Suspended());
    connect(&scheduler, &MailScheduler::suspendedChanged, m_tray->SuspendQuorvex1(),
            &QAction::setChecked);
    // "Read Mail" needs a command to run.
    m_tray->ReadMail1()->setEnabled(!servers.mailProgram().isEmpty());
    connect(
        &servers, &ServerSettings::mailProgramChanged, m_tray->ReadMail1(),
        [this](const QString& command) { m_tray->ReadMail1()->setEnabled(!command.isEmpty()); });
    connect(&scheduler, &MailScheduler::messageCountChanged, this, &MainWindow::updateHint);
    connect(&m_workspace.requests(), &PendingRequests::countChanged, this, &MainWindow::updateHint);
    connect(m_tray, &NotificationTray::touched, this, &MainWindow::updateHint);
    connect(&m_workspace.quarantine(), &Quarantine::countedChanged, this, &MainWindow::updateHint);

    connect(m_tray->ReadMail1(), &QAction::triggered, this, &MainWindow::ReadMail1Click);
    connect(m_tray->SuspendQuorvex1(), &QAction::triggered, this,
            &MainWindow::SuspendQuorvex1Click);
    connect(m_tray->Restore1(), &QAction::triggered, this, &MainWindow::Restore1Click);
    connect(m_tray->QuorvexHelp1(), &QAction::triggered, this, &MainWindow::QuorvexHelp1Click);
    connect(m_tray->ExitQuorvex1(), &QAction::triggered, this,
            [this] { runDetached(ExitQuorvex1Click()); });
    connect(m_tray, &NotificationTray::doubleClicked, this,
            [this] { runDetached(TrayIcon1LeftBtnDblClick()); });

    // The three ways to start a run meet in one signal.
    connect(m_tray->ProcessMailNow1(), &QAction::triggered, this,
            &MainWindow::processMailRequested);
    connect(m_serversPage->CheckMessages(), &QPushButton::clicked, this,
            &MainWindow::processMailRequested);
    connect(&scheduler, &MailScheduler::runRequested, this, &MainWindow::processMailRequested);
    connect(m_serversPage->CheckAllMessages(), &QPushButton::clicked, this,
            &MainWindow::fullCheckRequested);
    // A password typed for a run with "Save Password" on goes to the keyring once it has ended
    // (the run's own save wrote the settings file only).
    connect(&scheduler, &MailScheduler::runningChanged, this, [this](bool running) {
        if (!running && m_workspace.storedPassword().needsSaving())
            runDetached(savePassword());
    });
}

void MainWindow::updateHint()
{
    QString hint = tr("Messages: %1 , Requests: %2")
                       .arg(m_workspace.scheduler().GoodMessagesText())
                       .arg(m_workspace.requests().PendingRequestCount());
    // Mail the last check deleted is still readable on the "Quarantine" tab.
    if (const int held = m_workspace.quarantine().countedSinceStart(); held > 0)
        hint += tr(" , Quarantined: %1").arg(held);
    m_tray->setHint(hint);
}

void MainWindow::report(const QString& message)
{
    runDetached(m_person.tell(QStringLiteral("Quorvex"), message + u'.', Person::Icon::Error));
}

QCoro::Task<> MainWindow::failStart(QString caption, QString text, bool errorIcon)
{
    m_startupFailed = true;
    const Person::Icon icon = errorIcon ? Person::Icon::Error : Person::Icon::Information;
    co_await m_person.tell(caption, text, icon);
}

QCoro::Task<bool> MainWindow::start()
{
    // The failure is told through a statement of its own, with its texts built first (see
    // core/session/Detached.h for why).
    QString failure;
    QString failureCaption = tr("Quorvex Error!");
    bool errorIcon = false;
    if (const auto failed = m_workspace.open({}); failed) {
        using Step = Workspace::OpenStep;
        failure = failed->text;
        // The two documented start-up errors carry their own full stop; the others are
        // reported as the error's message followed by ".".
        if (failed->step != Step::DataRoot && failed->step != Step::DataFiles)
            failure += u'.';
        if (failed->step == Step::Lock || failed->step == Step::Load)
            failureCaption = QStringLiteral("Quorvex");
        errorIcon = failed->step == Step::Load;
    }
    if (!failure.isEmpty()) {
        co_await failStart(failureCaption, failure, errorIcon);
        co_return false;
    }
    // The keyring is asked aside: a locked or slow one never holds the window up, and until
    // it answers no save puts the password anywhere new.
    runDetached(m_workspace.storedPassword().settle());

    updateHint();
    m_tray->setVisible(true);
    if (const QStringList& notes = m_workspace.loadNotes(); !notes.isEmpty())
        co_await m_person.tell(QStringLiteral("Quorvex"), Workspace::loadNotesText(notes));
    if (m_workspace.firstStart()) {
        const QString welcome = welcomeText();
        co_await m_person.tell(tr("Welcome!"), welcome);
        if (auto written = m_workspace.finishFirstStart(); !written)
            report(written.errorText());
        m_started = true;
        show();
        // A new person has no servers yet: the detection finds them from the address.
        const QString pop3 = m_workspace.servers().pop3Server().trimmed();
        if (pop3.isEmpty() || pop3 == ServerSettings::placeholder()) {
            m_tabs->setCurrentWidget(m_serversPage);
            m_serversPage->DetectClick();
        }
        co_return true;
    }

    m_started = true;
    if (!NotificationTray::available()) {
        // Without a notification area a hidden window could never come back: it waits
        // minimised instead.
        m_starting = true;
        showMinimized();
        m_starting = false;
    }
    AppMinimize();
    co_return true;
}

Result<void> MainWindow::SaveAll()
{
    if (m_startupFailed)
        return Error{tr("The start-up failed, so nothing is saved")};
    auto saved = m_workspace.SaveAll();
    if (m_workspace.storedPassword().needsSaving())
        runDetached(savePassword());
    return saved;
}

QCoro::Task<bool> MainWindow::savePassword()
{
    QPointer<MainWindow> self(this);
    StoredPassword& stored = m_workspace.storedPassword();
    const bool troubleBefore = stored.place() == StoredPassword::Place::KeyringTrouble;
    const auto saved = co_await stored.save();
    if (!self)
        co_return saved.ok();
    // Told once when the keyring starts failing; the Servers page goes on showing it.
    if (!saved && !troubleBefore) {
        const QString text = saved.errorText();
        co_await m_person.tell(QStringLiteral("Quorvex"), text, Person::Icon::Error);
    }
    co_return saved.ok();
}

void MainWindow::AppMinimize()
{
    if (m_startupFailed || !m_started)
        return;
    if (NotificationTray::available())
        hide();
    if (auto saved = SaveAll(); !saved)
        report(saved.errorText());
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !m_starting)
        AppMinimize();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // After a failed start, or before anything was loaded, there is nothing to save.
    if (m_closeAllowed || m_startupFailed || !m_workspace.loaded()) {
        event->accept();
        emit closed();
        return;
    }
    event->ignore();
    // Answering requests and delivering held copies write their records only after the mail
    // went out: closing in between would send them again next time.
    if (m_responder->busy() || m_quarantinePage->isBusy()) {
        runDetached(refuseClose());
        return;
    }
    if (m_workspace.scheduler().running()) {
        runDetached(offerToStopCheck());
        return;
    }
    if (auto saved = m_workspace.SaveAll(); !saved) {
        runDetached(closeAfterFailedSave(saved.errorText()));
        return;
    }
    if (m_workspace.storedPassword().needsSaving()) {
        runDetached(closeAfterPasswordSaved());
        return;
    }
    m_closeAllowed = true;
    event->accept();
    emit closed();
}

QCoro::Task<> MainWindow::refuseClose()
{
    const QString text = busyText();
    co_await m_person.tell(QStringLiteral("Quorvex"), text);
}

QCoro::Task<> MainWindow::offerToStopCheck()
{
    if (m_askingToStop || m_closeAfterCheck)
        co_return;
    m_askingToStop = true;
    QPointer<MainWindow> self(this);
    const bool stop = co_await m_person.ask(QStringLiteral("Quorvex"), stopCheckText());
    if (!self)
        co_return;
    m_askingToStop = false;
    if (!stop)
        co_return;
    MailScheduler& scheduler = m_workspace.scheduler();
    if (scheduler.running()) {
        // The run ends in order (its records written, nothing deleted); the close follows.
        m_closeAfterCheck = true;
        connect(
            &scheduler, &MailScheduler::runningChanged, this,
            [this](bool running) {
                if (!running && m_closeAfterCheck) {
                    m_closeAfterCheck = false;
                    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
                }
            },
            Qt::SingleShotConnection);
        scheduler.requestStop();
    } else {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

QCoro::Task<> MainWindow::closeAfterFailedSave(QString message)
{
    // Closing would lose what could not be written; the person decides. The window may be
    // gone by the time the person answers.
    QPointer<MainWindow> self(this);
    Person& person = m_person;
    const QString caption = QStringLiteral("Quorvex");
    const QString text = message + u'.';
    co_await person.tell(caption, text, Person::Icon::Error);
    if (!self)
        co_return;
    const QString question =
        tr("Your changes could not be saved.\n\nExit Quorvex anyway and lose them?");
    const bool exit = co_await person.ask(caption, question);
    if (!exit || !self)
        co_return;
    m_closeAllowed = true;
    // Possibly still inside the refused close: ask again once it has returned.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

QCoro::Task<> MainWindow::closeAfterPasswordSaved()
{
    // The keyring gets the password before the program ends; the wait is bounded.
    QPointer<MainWindow> self(this);
    StoredPassword& stored = m_workspace.storedPassword();
    const auto saved = co_await stored.save();
    if (!self)
        co_return;
    if (!saved) {
        const QString text = saved.errorText();
        co_await closeAfterFailedSave(text);
        co_return;
    }
    m_closeAllowed = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

QCoro::Task<> MainWindow::ExitQuorvex1Click()
{
    QPointer<MainWindow> self(this);
    const QString question = tr("Are you sure you want to exit Quorvex?");
    const bool yes = co_await m_person.ask(QStringLiteral("Quorvex"), question);
    if (yes && self)
        close();
}

void MainWindow::signIn()
{
    runDetached(signInAgain());
}

QCoro::Task<> MainWindow::signInAgain()
{
    QPointer<MainWindow> self(this);
    Restore1Click();
    m_tabs->setCurrentWidget(m_serversPage);
    // The Servers page's own sign-in: a second "Sign in..." meets the dialog already open.
    const bool signedIn = co_await SignInDialog::run(m_workspace, m_serversPage);
    // The check that needed the sign-in runs again at once.
    if (self && signedIn)
        emit processMailRequested();
}

void MainWindow::Restore1Click()
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::QuorvexHelp1Click()
{
    // Where no program can show it, the person still learns where the page is.
    const QString page = m_workspace.dataRoot().helpPage();
    QString trouble;
    if (!QFileInfo(page).isFile())
        trouble = tr("The help page %1 is missing.\n\n\"quorvexctl setup\" puts it "
                     "back.")
                      .arg(page);
    else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        trouble = tr("No program to show web pages was found.\n\nThe help page is "
                     "%1; open it in any web browser.")
                      .arg(page);
    if (!trouble.isEmpty())
        runDetached(m_person.tell(QStringLiteral("Quorvex"), trouble, Person::Icon::Error));
}

void MainWindow::ReadMail1Click()
{
    // Started on its own, without waiting. A command that cannot start is told, naming it:
    // otherwise the person clicks and nothing at all happens.
    const QString command = m_workspace.servers().mailProgram();
    if (command.trimmed() == ServerSettings::placeholder()) {
        runDetached(m_person.tell(QStringLiteral("Quorvex"), mailReaderUnset()));
        return;
    }
    const auto started = ShellCommand::startDetached(command);
    if (!started)
        runDetached(m_person.tell(QStringLiteral("Quorvex"), mailReaderTrouble(started.errorText()),
                                  Person::Icon::Error));
}

QString MainWindow::mailReaderTrouble(const QString& reason)
{
    return reason + tr("\n\nThe mail reader command is set on the \"Servers\" page.");
}

QString MainWindow::mailReaderUnset()
{
    return tr("No mail reader is set yet.\n\nEnter the command that starts your mail "
              "reader under \"Command to Launch Preferred E-Mail Reader\" on the "
              "\"Servers\" page (\"Browse...\" finds the program).");
}

void MainWindow::SuspendQuorvex1Click()
{
    m_workspace.scheduler().SuspendQuorvex1Click();
}

QCoro::Task<> MainWindow::TrayIcon1LeftBtnDblClick()
{
    const int image = m_tray->imageIndex();
    if (image != MailScheduler::MessagesWaiting && image != MailScheduler::BothWaiting) {
        Restore1Click();
        co_return;
    }
    // Messages wait: run the mail reader through the shell and wait for it, the event loop
    // turning meanwhile. There is no console window for the shell to complain in, so a
    // command it cannot find or run is told here.
    const QString command = m_workspace.servers().mailProgram();
    if (command.trimmed() == ServerSettings::placeholder()) {
        const QString unset = mailReaderUnset();
        co_await m_person.tell(QStringLiteral("Quorvex"), unset);
        co_return;
    }
    QPointer<MainWindow> self(this);
    const auto finished = co_await ShellCommand::run(command);
    if (!self)
        co_return;
    // The texts are built before the co_await: g++ 12 mishandles temporaries inside it.
    QString trouble;
    if (!finished) {
        trouble = finished.errorText();
    } else if (finished->notRunnable() || (!finished->crashed && finished->exitCode != 0 &&
                                           !finished->errorOutput.isEmpty())) {
        // Not found, not executable, or a line the shell could not parse ("<Please Enter>");
        // a reader that ends quietly with a code of its own is its own business.
        const QString why = QString::fromLocal8Bit(finished->errorOutput).trimmed();
        trouble = tr("The command \"%1\" could not be run").arg(command) +
                  (why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why);
    }
    if (!trouble.isEmpty()) {
        const QString text = mailReaderTrouble(trouble);
        co_await m_person.tell(QStringLiteral("Quorvex"), text, Person::Icon::Error);
    }
}

void MainWindow::commitData(QSessionManager& manager)
{
    if (m_startupFailed || !m_workspace.loaded())
        return;
    if (m_workspace.scheduler().running()) {
        // The check stops at once, deleting nothing; this log-out is refused, the next one
        // finds nothing running.
        m_workspace.scheduler().requestStop();
        manager.cancel();
        return;
    }
    if (auto saved = SaveAll(); !saved)
        report(saved.errorText());
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // "Check for messages now" is the window's default button: Enter reaches it when the
    // focused control does not take the key itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QPushButton* check = m_serversPage->CheckMessages();
        if (check->isVisible() && check->isEnabled()) {
            check->animateClick();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
