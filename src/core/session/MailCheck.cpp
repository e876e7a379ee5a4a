#include "core/session/MailCheck.h"

#include "core/config/FilterSettings.h"
#include "core/config/ServerSettings.h"
#include "core/config/SettingKey.h"
#include "core/data/DataFile.h"
#include "core/data/DataRoot.h"
#include "core/data/LineSplit.h"
#include "core/filter/AuthenticationResults.h"
#include "core/filter/AutoResponder.h"
#include "core/filter/CodeBook.h"
#include "core/filter/DecisionInputs.h"
#include "core/filter/IssueTimes.h"
#include "core/filter/MessageHeader.h"
#include "core/quarantine/Quarantine.h"
#include "core/requests/PendingRequests.h"
#include "core/session/Detached.h"
#include "core/session/EventLog.h"
#include "core/session/MailScheduler.h"
#include "core/session/Person.h"
#include "core/stats/DailyStats.h"
#include "core/stats/DecisionCategory.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>

#include <csignal>
#include <cstring>
#include <iterator>
#include <map>
#include <unistd.h>

namespace {

// Crash-safety tests kill a real `quorvexctl check` at chosen points: "message:K" right after
// message K is decided and recorded, "quit" right before the POP3 logout. Nothing else reads it.
void killPoint(const QByteArray& here)
{
    static const QByteArray wanted = qgetenv("QUORVEX_TEST_KILL_AT");
    if (!wanted.isEmpty() && wanted == here)
        ::kill(::getpid(), SIGKILL);
}

QByteArray className(MessageHandler::MessageClass c)
{
    // In the order of MessageClass.
    static constexpr const char* names[] = {"Undecided",     "Accepted",        "Refused",
                                            "PendingSender", "RequestReceived", "ReturnedMail",
                                            "Forged"};
    const auto at = std::size_t(c);
    return at < std::size(names) ? names[at] : names[0];
}

QByteArray reasonText(const MessageHandler::Decision& d)
{
    using C = MessageHandler::MessageClass;
    using R = MessageHandler::Reason;
    // What decided the message, most telling first: a class that is a rule of its own, then
    // the list or password that decided, then the technique applied to an unknown sender.
    static const std::map<C, const char*> classes = {
        {C::PendingSender, "sender already waits for an answer"},
        {C::RequestReceived, "request code received, pending request added"},
        {C::ReturnedMail, "returned automatic reply"}};
    static const std::map<R, const char*> reasons = {{R::Magic, "own stealth copy"},
                                                     {R::NoSender, "no sender"},
                                                     {R::AddressRefused, "on address refuse list"},
                                                     {R::AddressAccepted, "on address accept list"},
                                                     {R::DomainRefused, "on domain refuse list"},
                                                     {R::DomainAccepted, "on domain accept list"},
                                                     {R::Password, "override password"}};
    // By technique number; any other is told as the first.
    static constexpr const char* techniques[] = {
        "unknown sender", "unknown sender", "unknown sender, stealth copy",
        "unknown sender, delete technique", "unknown sender, accept technique"};
    if (d.messageClass == C::Forged)
        return "forged sender (" + d.verdict + ')';
    if (const auto found = classes.find(d.messageClass); found != classes.end())
        return found->second;
    if (const auto found = reasons.find(d.reason); found != reasons.end())
        return found->second;
    const bool known = d.technique >= 0 && std::size_t(d.technique) < std::size(techniques);
    return techniques[known ? d.technique : 0];
}

} // namespace

MailCheck::MailCheck(Parts parts, MailScheduler& scheduler, Person& person, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)), m_scheduler(scheduler), m_person(person),
      m_login(m_parts.servers, person, m_parts.storedPassword, m_parts.tokens)
{
    m_responder = std::make_unique<AutoResponder>(m_smtp, m_parts.servers, m_login, m_person);
    // One reply per sender and period, and a daily cap on challenges, so that a flood of
    // strangers or two autoresponders answering each other cannot make a mail bomb of us.
    MessageHandler::Models models = m_parts.models;
    if (m_parts.settings)
        models.throttle = &m_throttle;
    m_handler = std::make_unique<MessageHandler>(models, *m_responder);
    m_inputs = std::make_unique<DecisionInputs>(m_parts.models);
    connect(&m_pop, &PopClient::stateChanged, this,
            [this] { m_scheduler.PopClientStateChanged(m_pop.StateText()); });
    connect(&m_pop, &PopClient::messageCountChanged, this,
            [this](int count) { m_scheduler.PopClientRefreshMessageCount(count); });
    // The window's and the tray's "stop" reach the run through the scheduler they share.
    connect(&m_scheduler, &MailScheduler::stopRequested, this, &MailCheck::Cancel);
}

MailCheck::~MailCheck() = default;

QString MailCheck::popUnreachableText()
{
    return QStringLiteral("Connection to POP3 server could not be established.  \nPlease verify "
                          "your POP3 Server setting\n(Or your Internet connection).");
}

QString MailCheck::noServerText()
{
    return QStringLiteral("No POP3 server is set yet.\n\nFill in the \"Servers\" page (from the "
                          "command line: quorvexctl config set \"%1\" HOST).")
        .arg(SettingKey::of(SettingKey::Pop3Server).path());
}

QString MailCheck::loginRefusedText()
{
    return QStringLiteral(
        "User Name or Password Invalid. \nPlease verify your Username and password.");
}

QString MailCheck::stoppedText()
{
    return QStringLiteral("The mail check was stopped; nothing was deleted from the server.");
}

void MailCheck::Cancel()
{
    if (!m_running || m_stopRequested)
        return;
    m_stopRequested = true;
    // Whatever the run awaits ends with an error at once; the run then stops as after any
    // failure, but quietly: the person asked for it.
    m_pop.Cancel();
    m_smtp.Cancel();
}

void MailCheck::withdrawCopies()
{
    if (!m_quarantine || m_heldThisRun.isEmpty())
        return;
    // Should this fail the copies stay: one copy too many loses nothing.
    if (auto withdrawn = m_quarantine->withdraw(m_heldThisRun); !withdrawn) {
        QString line = QStringLiteral("Held copies of messages left on the server could not be "
                                      "taken back: ") +
                       withdrawn.errorText();
        line.replace(u'\n', u' ');
        m_parts.models.log.AddLogEntry(line.toUtf8());
    }
    m_heldThisRun.clear();
}

void MailCheck::MailTimerTimer()
{
    // The scheduler only asks while processing is not suspended.
    runDetached(ProcessMail());
}

void MailCheck::CheckMessagesClick()
{
    runDetached(ProcessMail());
}

void MailCheck::ProcessMailNow1Click()
{
    runDetached(ProcessMail());
}

void MailCheck::CheckAllMessagesClick()
{
    runDetached(ProcessMail(Scope::Everything));
}

QString MailCheck::countsText(const Report& report)
{
    const QLocale locale;
    QString text =
        tr("%1 new, %2 known")
            .arg(locale.toString(report.handled - report.rechecked), locale.toString(report.known));
    if (report.rechecked > 0)
        text += tr(", %1 decided again").arg(locale.toString(report.rechecked));
    return text;
}

QCoro::Task<MailCheck::Report> MailCheck::ProcessMail(Scope scope)
{
    // Start steps: the suspension ends with every run; a run already in progress keeps its
    // connection, its busy image, its disabled button and its stopped timer.
    if (!m_scheduler.beginRun() || m_running) {
        Report busy;
        busy.outcome = Outcome::AlreadyRunning;
        co_return busy;
    }
    m_running = true;
    m_scope = scope;
    m_stopRequested = false;
    m_stopLogged = false;
    m_knownTrouble = false;
    m_heldThisRun.clear();
    Report report = co_await work();
    // A stop that came after the logout was sent cannot take the deletions back: the run's
    // own account of that stands.
    if (m_stopRequested && !(report.outcome == Outcome::QuitFailed && m_pop.quitSent())) {
        report.outcome = Outcome::Stopped;
        report.reason = stoppedText();
        report.deletionsFinal = false;
        // A stop before the messages were reached did not pass through stop(): the log
        // still says why the check ended.
        if (!m_stopLogged) {
            m_parts.models.log.AddLogEntry("Mail check stopped: " + stoppedText().toUtf8());
            if (m_parts.saveRecords)
                (void)m_parts.saveRecords();
        }
    }
    m_running = false;
    m_stopRequested = false;
    report.bytesRetrieved = m_pop.bytesRetrieved();
    if (report.outcome != Outcome::AlreadyRunning && report.outcome != Outcome::Cancelled)
        m_scheduler.setLastCheckText(countsText(report));
    // End steps: timer, button and image come back whatever happened.
    m_scheduler.endRun();
    m_lastReport = report;
    emit finished(report);
    co_return report;
}

QCoro::Task<void> MailCheck::tell(QString text, Person::Icon icon)
{
    if (m_stopRequested)
        co_return;
    m_person.restore();
    co_await m_person.tell(QStringLiteral("Quorvex"), std::move(text), icon);
}

QCoro::Task<void> MailCheck::endRun(Outcome outcome, QString reason, Person::Icon icon)
{
    m_report.outcome = outcome;
    m_report.reason = reason;
    co_await tell(std::move(reason), icon);
}

QCoro::Task<MailCheck::Report> MailCheck::work()
{
    m_report = Report();
    m_report.full = m_scope == Scope::Everything;
    m_pop.resetBytesRetrieved();
    m_ids.clear();
    m_sizes.clear();
    // A check counts on the local day it began.
    m_tally = DayFigures(QDate::currentDate());
    const bool open = co_await openSessions();
    if (!open)
        co_return m_report;

    const auto counted = co_await m_pop.RefreshMessageCount();
    if (!counted) {
        co_await stop(Outcome::RetrievalFailed,
                      QStringLiteral("The POP3 server did not report its message count.\n") +
                          counted.errorText(),
                      true);
        co_return m_report;
    }
    m_report.messages = *counted;
    stampUntimed();
    m_commonAuthServer.clear();
    m_authServersAgree = true;

    // Codes, replies and held copies written while messages are decided reach the disk
    // together at the sync before the logout, not one by one.
    DataFile::DeferredSync deferredSync(m_parts.root.path());
    const bool listed = co_await listMessages(*counted);
    if (!listed)
        co_return m_report;
    for (int n = 1; n <= *counted; ++n) {
        const QByteArray id = m_ids.value(n - 1);
        const qint64 size = m_sizes.value(n - 1, -1);
        const bool keptBefore = !id.isEmpty() && m_known.knows(id, size);
        if (keptBefore) {
            // Kept before, and nothing its decision read has changed: a full check would keep
            // it again, so it is neither fetched nor decided (nor counted as a decision).
            if (m_scope == Scope::NewAndChanged && m_known.holds(id, size, *m_inputs)) {
                ++m_report.known;
                continue;
            }
            ++m_report.rechecked;
        }
        const bool handled = co_await handleMessage(n, keptBefore);
        if (!handled)
            co_return m_report;
        killPoint("message:" + QByteArray::number(n));
    }
    if (m_report.uniqueIds) {
        // Ids the server no longer has are forgotten, so the memory stays the mailbox's size.
        QSet<QByteArray> onServer;
        for (const QByteArray& id : std::as_const(m_ids)) {
            if (!id.isEmpty())
                onServer.insert(id);
        }
        noteKnownTrouble(m_known.keepOnly(onServer));
    }

    const bool saved = co_await saveRun();
    if (!saved)
        co_return m_report;
    // Records and held copies reach the disk before the logout makes the deletions final: a
    // power cut before this deletes nothing from the server.
    if (auto synced = deferredSync.sync(); !synced) {
        co_await stop(Outcome::RecordFailed, notSavedText() + synced.errorText(), false);
        co_return m_report;
    }
    killPoint("quit");
    co_await logOut();
    co_return m_report;
}

QCoro::Task<bool> MailCheck::openSessions()
{
    ServerSettings& servers = m_parts.servers;
    // Nothing to connect to: said before a password is asked for that could not be used.
    const QString pop3 = servers.pop3Server().trimmed();
    if (pop3.isEmpty() || pop3 == ServerSettings::placeholder()) {
        co_await endRun(Outcome::PopUnreachable, noServerText());
        co_return false;
    }
    // The password, or a token renewed before the check when it expires within a minute.
    const MailLogin::Attempt ready = co_await m_login.prepare();
    if (!ready.ok()) {
        if (ready.trouble == MailLogin::Trouble::SignInNeeded) {
            co_await signInNeeded(ready.text);
        } else if (ready.trouble == MailLogin::Trouble::NoPassword) {
            // Cancel ends this run before anything is opened; the next run asks again.
            m_report.outcome = Outcome::Cancelled;
            m_report.reason = ready.text;
        } else {
            co_await endRun(Outcome::PopUnreachable, ready.text);
        }
        co_return false;
    }

    if (m_parts.settings) {
        // Read afresh: the person may have changed the limits since the last run.
        m_throttle.setLimits(ReplyThrottle::readLimits(*m_parts.settings));
        if (auto loaded = m_throttle.load(m_parts.root.file(ReplyThrottle::fileName())); !loaded) {
            co_await endRun(Outcome::RecordFailed, loaded.errorText(), Person::Icon::Error);
            co_return false;
        }
    }
    // Nothing is deleted that is not first copied to the quarantine.
    m_quarantine = m_parts.quarantine;
    if (m_quarantine)
        m_quarantine->startCounting();

    m_pop.setTimeout(m_timeoutMs);
    m_smtp.setTimeout(m_timeoutMs);
    if (m_stopRequested)
        co_return false;
    if (m_pop.StateText() != MailClient::disconnectedText()) {
        m_report.outcome = Outcome::AlreadyRunning;
        co_return false;
    }

    m_pop.setRemoteHost(servers.pop3Server());
    m_pop.setTrustedCertificate(servers.pop3Certificate());
    auto connected = co_await m_pop.Connect();
    if (!connected && !m_pop.certificateProblem().isNull() && !m_stopRequested) {
        // The person sees the certificate and may trust it; the run then tries once more.
        const CertificateProblem problem = m_pop.certificateProblem();
        const bool trusted = co_await m_person.trustCertificate(problem);
        if (trusted) {
            if (auto stored = servers.trustPop3Certificate(problem.trustEntry()); !stored) {
                co_await endRun(Outcome::RecordFailed, stored.errorText(), Person::Icon::Error);
                co_return false;
            }
            m_pop.setTrustedCertificate(servers.pop3Certificate());
            connected = co_await m_pop.Connect();
        }
    }
    if (!connected) {
        m_pop.Cancel();
        co_await endRun(Outcome::PopUnreachable,
                        popUnreachableText() + u'\n' + connected.errorText());
        co_return false;
    }
    const QByteArray user = servers.userName().toUtf8();
    const MailLogin::Attempt login = co_await m_login.logInPop(m_pop, user);
    if (!login.ok() || m_pop.ProtocolState() != PopClient::Transaction) {
        m_pop.Cancel();
        if (login.trouble == MailLogin::Trouble::SignInNeeded) {
            co_await signInNeeded(login.text);
            co_return false;
        }
        // Refused by the server, or never sent because the user name or password cannot be
        // (a line break in it): either way the account settings are what to check.
        const bool refused = login.trouble == MailLogin::Trouble::LoginFailed &&
                             (m_pop.LastError() == int(MailFailure::Refused) ||
                              m_pop.LastError() == int(MailFailure::Local));
        co_await endRun(refused ? Outcome::LoginRefused : Outcome::PopUnreachable,
                        (refused ? loginRefusedText() : popUnreachableText()) + u'\n' + login.text);
        co_return false;
    }
    // The run's own SMTP session: a request click never shares it.
    // The POP3 session ends before the person is told, not while the message waits for OK.
    const MailLogin::Attempt smtp = co_await m_responder->ConnectSmtp();
    if (!smtp.ok()) {
        co_await m_pop.Quit();
        if (smtp.trouble == MailLogin::Trouble::SignInNeeded)
            co_await signInNeeded(smtp.text);
        else
            co_await endRun(Outcome::SmtpUnreachable, smtp.text);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> MailCheck::signInNeeded(QString text)
{
    m_report.outcome = Outcome::SignInNeeded;
    m_report.reason = text;
    // A timed check that keeps failing this way must still leave a trace.
    QString line = QStringLiteral("Mail check stopped: ") + text;
    line.replace(u'\n', u' ');
    m_parts.models.log.AddLogEntry(line.toUtf8());
    if (m_parts.saveRecords)
        (void)m_parts.saveRecords();
    if (m_stopRequested)
        co_return;
    m_person.restore();
    co_await m_person.signInAgain(QStringLiteral("Quorvex"), std::move(text));
}

QCoro::Task<bool> MailCheck::listMessages(int count)
{
    m_known.load(m_parts.root.file(DataRoot::File::Known));
    if (count == 0) {
        m_report.uniqueIds = true; // nothing on the server: nothing to remember
        co_return true;
    }
    // Said alike whichever of the two listings (UIDL, then LIST) failed.
    const QString unlisted = tr("The POP3 server did not list its messages.\n");
    const auto ids = co_await m_pop.UniqueIds(count);
    if (!ids) {
        co_await stop(Outcome::RetrievalFailed, unlisted + ids.errorText(), true);
        co_return false;
    }
    // UIDL is optional: without it every message is fetched, as a full check does.
    if (!*ids)
        co_return true;
    const auto sizes = co_await m_pop.MessageSizes(count);
    if (!sizes) {
        co_await stop(Outcome::RetrievalFailed, unlisted + sizes.errorText(), true);
        co_return false;
    }
    m_ids = **ids;
    m_sizes = *sizes;
    m_report.uniqueIds = true;
    co_return true;
}

void MailCheck::noteKnownTrouble(const Result<void>& result)
{
    if (result || m_knownTrouble)
        return;
    // Nothing is lost: the next check fetches what it could not remember.
    m_knownTrouble = true;
    QString line = tr("Decisions on messages left on the server could not be remembered, so "
                      "the next check fetches them again: ") +
                   result.errorText();
    line.replace(u'\n', u' ');
    m_parts.models.log.AddLogEntry(line.toUtf8());
}

QCoro::Task<bool> MailCheck::handleMessage(int n, bool keptBefore)
{
    const QString tempFile = m_parts.root.file(DataRoot::File::Temp);
    const auto fetched = co_await m_pop.RetrieveMessage(n, tempFile);
    if (!fetched || m_pop.DocState() != PopClient::DocComplete) {
        co_await stop(Outcome::RetrievalFailed,
                      QStringLiteral("Message %1 of %2 could not be retrieved, so the check "
                                     "stopped and nothing was deleted from the server.\n")
                              .arg(n)
                              .arg(m_report.messages) +
                          fetched.errorText(),
                      true);
        co_return false;
    }
    const auto bytes = DataFile::readBytes(tempFile);
    if (!bytes) {
        co_await stop(Outcome::RecordFailed, bytes.errorText(), true);
        co_return false;
    }
    const QByteArray headerBlock = m_pop.headers();
    noteAuthServer(headerBlock);
    PendingRequests& requests = m_parts.models.requests;
    const int requestsBefore = requests.PendingRequestCount();

    MessageHandler::Decision decision =
        co_await m_handler->HandleMessage(n, headerBlock, LineSplit::views(*bytes));
    // Taken at once, before anything else can change what the decision read.
    if (const QByteArray id = m_ids.value(n - 1); !id.isEmpty())
        noteKnownTrouble(m_known.remember(id, m_sizes.value(n - 1, -1), decision, *m_inputs));
    ++m_report.handled;
    if (decision.messageClass == MessageHandler::MessageClass::Forged)
        ++m_report.forged;
    for (const auto& reply : decision.replies)
        m_report.replies += reply.sent ? 1 : 0;
    if (!decision.fileError.isEmpty()) {
        // The message that needed the record stays on the server, unanswered.
        co_await keepOnServer(decision, Outcome::RecordFailed,
                              QStringLiteral("Message %1 was left on the server because a data "
                                             "file could not be written.\n")
                                      .arg(n) +
                                  decision.fileError);
        co_return false;
    }
    // A new pending request reaches its file before anything else happens: its request
    // code is already retired, so a crash now must not lose the request.
    if (requests.PendingRequestCount() != requestsBefore ||
        decision.messageClass == MessageHandler::MessageClass::RequestReceived) {
        if (auto saved = requests.save(m_parts.root.file(DataRoot::requestsFileName())); !saved) {
            co_await keepOnServer(decision, Outcome::RecordFailed, saved.errorText());
            co_return false;
        }
    }
    if (decision.remove && m_quarantine) {
        auto kept = keepCopy(*bytes, decision, headerBlock, tempFile);
        if (!kept) {
            co_await keepOnServer(decision, Outcome::RecordFailed,
                                  QStringLiteral("Message %1 was left on the server because its "
                                                 "copy could not be kept.\n")
                                          .arg(n) +
                                      kept.errorText());
            co_return false;
        }
        m_heldThisRun.append(*kept);
    }
    if (decision.remove) {
        const auto marked = co_await m_pop.DeleteMessage(n);
        if (!marked) {
            co_await keepOnServer(decision, Outcome::RetrievalFailed,
                                  QStringLiteral("Message %1 could not be marked for deletion, "
                                                 "so the check stopped and nothing was deleted "
                                                 "from the server.\n")
                                          .arg(n) +
                                      marked.errorText());
            co_return false;
        }
        ++m_report.deleted;
    }
    // Counted only once it is final here: a message left on the server by a failure is decided
    // again by the next check. A message an earlier check kept and this one keeps again (its
    // decision was only made afresh) was counted the day it was first kept.
    if (!(keptBefore && !decision.remove))
        DecisionCategory::count(m_tally, decision);
    emit messageHandled(decision);
    co_return true;
}

QCoro::Task<void> MailCheck::keepOnServer(MessageHandler::Decision decision, Outcome outcome,
                                          QString text)
{
    decision.remove = false;
    emit messageHandled(decision);
    co_await stop(outcome, std::move(text), true);
}

QString MailCheck::notSavedText()
{
    return QStringLiteral("The results of this check could not be saved, so nothing was deleted "
                          "from the server.\n");
}

QCoro::Task<bool> MailCheck::saveRun()
{
    const auto recount = co_await m_pop.RefreshMessageCount();
    if (!recount) {
        co_await stop(Outcome::RetrievalFailed,
                      QStringLiteral("The POP3 server stopped answering after the last message, "
                                     "so nothing was deleted.\n") +
                          recount.errorText(),
                      true);
        co_return false;
    }
    co_await m_responder->Quit();

    if (auto expired = expireOld(); !expired) {
        co_await stop(Outcome::RecordFailed, notSavedText() + expired.errorText(), false);
        co_return false;
    }
    // A server on top of every message, while none is trusted, is offered to the person. One
    // message is too little to go by; a check that disagrees takes an earlier offer back.
    FilterSettings& filter = m_parts.models.filter;
    if (filter.trustedAuthServer().isEmpty() && m_authServersAgree && m_report.handled >= 2)
        m_report.proposedAuthServer = m_commonAuthServer;
    if (!m_report.proposedAuthServer.isEmpty() || !m_authServersAgree ||
        !filter.trustedAuthServer().isEmpty())
        filter.setProposedAuthServer(m_report.proposedAuthServer);

    // Everything the run learnt is on disk before the logout makes the deletions final.
    if (auto saved = m_parts.saveRecords ? m_parts.saveRecords() : Result<void>(); !saved) {
        co_await stop(Outcome::RecordFailed, notSavedText() + saved.errorText(), false, false);
        co_return false;
    }
    // Counted once the records of the check are safe, so a check that stops here leaves its
    // messages to be decided, and counted, by the next. A statistics file that cannot be
    // written costs only the figures: the log says so, and the check goes on.
    if (m_parts.stats) {
        if (auto counted = m_parts.stats->add(m_tally); !counted) {
            QString line = QStringLiteral("The figures of this check were not recorded: ") +
                           counted.errorText();
            line.replace(u'\n', u' ');
            m_parts.models.log.AddLogEntry(line.toUtf8());
            if (m_parts.saveRecords)
                (void)m_parts.saveRecords();
        }
    }
    co_return true;
}

QCoro::Task<void> MailCheck::logOut()
{
    const auto quit = co_await m_pop.Quit();
    if (!quit) {
        if (m_pop.quitSent()) {
            // The server may have carried out the deletions before it failed to answer: the
            // copies stay, and a message found again is not held twice.
            m_heldThisRun.clear();
            co_await endRun(Outcome::QuitFailed,
                            QStringLiteral("The POP3 server did not confirm the logout; messages "
                                           "marked for deletion may still be on the server. "
                                           "Their copies are kept in the quarantine.\n") +
                                quit.errorText(),
                            Person::Icon::Error);
        } else {
            withdrawCopies();
            co_await endRun(Outcome::QuitFailed,
                            QStringLiteral("The connection to the POP3 server ended before the "
                                           "logout, so nothing was deleted from the server.\n") +
                                quit.errorText(),
                            Person::Icon::Error);
        }
        co_return;
    }
    m_heldThisRun.clear();
    m_report.deletionsFinal = true;
    // Copies older than the person wants to keep go now that this run's copies are safe.
    if (m_quarantine)
        (void)m_quarantine->purgeExpired();
}

QCoro::Task<void> MailCheck::stop(Outcome outcome, QString text, bool smtpOpen, bool tellSaveError)
{
    m_pop.Cancel();
    // Nothing this run marked is deleted now: its copies go again.
    withdrawCopies();
    if (smtpOpen && !m_stopRequested)
        co_await m_responder->Quit();
    m_report.outcome = outcome;
    m_report.reason = text;
    // The log keeps what the person was told, on one line.
    QString line =
        QStringLiteral("Mail check stopped: ") + (m_stopRequested ? stoppedText() : text);
    line.replace(u'\n', u' ');
    m_parts.models.log.AddLogEntry(line.toUtf8());
    m_stopLogged = true;
    if (m_parts.saveRecords) {
        // When saving was what just failed, the text already says why: not twice.
        if (auto saved = m_parts.saveRecords(); !saved && tellSaveError)
            text += u'\n' + saved.errorText();
    }
    // A check that stopped half-way is a failure, not a notice.
    co_await tell(text, Person::Icon::Error);
}

void MailCheck::stampUntimed()
{
    IssueTimes* times = m_parts.models.times;
    if (!times)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const CodeBook& codes = m_parts.models.codes;
    times->stampMissing(IssueTimes::Kind::RequestCode, codes.RequestCodes(), now);
    times->stampMissing(IssueTimes::Kind::ReturnCode, codes.ReturnCodes(), now);
    QList<QByteArray> senders;
    for (const PendingRequest& r : m_parts.models.requests.requests())
        senders.append(r.sender);
    times->stampMissing(IssueTimes::Kind::PendingRequest, senders, now);
}

Result<void> MailCheck::expireOld()
{
    IssueTimes* times = m_parts.models.times;
    const int days = m_parts.models.filter.expireDays();
    const QDateTime cutoff = IssueTimes::cutoff(days, QDateTime::currentDateTime());
    if (!times || !cutoff.isValid())
        return {};
    EventLog& log = m_parts.models.log;
    PendingRequests& requests = m_parts.models.requests;
    QList<int> old;
    for (int row = 0; row < requests.PendingRequestCount(); ++row) {
        const QByteArray& sender = requests.at(row).sender;
        if (!times->expired(IssueTimes::Kind::PendingRequest, sender, cutoff))
            continue;
        old.append(row);
        log.AddLogEntry(logRequestExpired(sender, days));
    }
    requests.removeRowsAt(old);
    m_report.expired += int(old.size());

    CodeBook& codes = m_parts.models.codes;
    const auto requestCodes = codes.retireExpired(CodeBook::Kind::Request, cutoff);
    if (!requestCodes)
        return requestCodes.error();
    const auto returnCodes = codes.retireExpired(CodeBook::Kind::Return, cutoff);
    if (!returnCodes)
        return returnCodes.error();
    if (*requestCodes + *returnCodes > 0)
        log.AddLogEntry(logCodesExpired(*requestCodes, *returnCodes, days));
    return {};
}

QByteArray MailCheck::logRequestExpired(const QByteArray& sender, int days)
{
    return "Pending request from: " + sender + " Removed! Reason: waiting longer than " +
           QByteArray::number(days) + " days";
}

QByteArray MailCheck::logCodesExpired(int requestCodes, int returnCodes, int days)
{
    return "Expired codes removed: " + QByteArray::number(requestCodes) + " request code(s) and " +
           QByteArray::number(returnCodes) + " return code(s) issued more than " +
           QByteArray::number(days) + " days ago";
}

void MailCheck::noteAuthServer(const QByteArray& headerBlock)
{
    if (!m_authServersAgree)
        return;
    const auto id = AuthenticationResults::topmostAuthservId(MessageHeader(headerBlock));
    if (!id || (!m_commonAuthServer.isEmpty() &&
                m_commonAuthServer.compare(*id, Qt::CaseInsensitive) != 0)) {
        m_authServersAgree = false;
        m_commonAuthServer.clear();
        return;
    }
    m_commonAuthServer = *id;
}

Result<QByteArray> MailCheck::keepCopy(const QByteArray& message, const MessageHandler::Decision& d,
                                       const QByteArray& headerBlock, const QString& messageFile)
{
    const MessageHeader header(headerBlock);
    Quarantine::Facts facts;
    facts.decision = className(d.messageClass);
    facts.reason = reasonText(d);
    facts.sender = d.sender;
    facts.subject = header.subject();
    facts.date = header.date();
    facts.runTime = QDateTime::currentDateTime();
    // Held by a check whose logout the server never confirmed: the message stayed after all.
    if (const QByteArray held = m_quarantine->findCopy(message); !held.isEmpty())
        return held;
    return m_quarantine->hold(message, facts, messageFile);
}

QByteArray MailCheck::describe(const MessageHandler::Decision& d)
{
    QByteArray text = d.remove ? "deleted: " : "kept: ";
    text += reasonText(d);
    for (const auto& reply : d.replies) {
        using K = MessageHandler::Reply::Kind;
        const char* what = reply.kind == K::Challenge     ? "challenge"
                           : reply.kind == K::StealthCopy ? "stealth copy"
                           : reply.kind == K::Pending     ? "pending reply"
                                                          : "refusal reply";
        text += ", ";
        text += what;
        text += reply.sent ? " sent" : " not sent";
        if (!reply.sent && !reply.error.isEmpty())
            text += " (" + reply.error.toUtf8() + ')';
    }
    if (!d.skippedReply.isEmpty())
        text += ", no reply: " + d.skippedReply;
    if (!d.fileError.isEmpty())
        text += ", left on the server: a data file could not be written";
    return text;
}
