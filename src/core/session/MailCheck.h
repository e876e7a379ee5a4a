// One mail check run from login to logout: connect and log in to POP3, open the run's own SMTP
// session, fetch every message into temp.dat, let MessageHandler decide it, delete what it
// refuses, then write every record before the POP3 logout that makes the deletions final.
// The window's button, the tray's "Process Mail Now", the timer and `quorvexctl check` all
// start the same run; it talks to the person only through Person.
#pragma once

#include "core/auth/MailLogin.h"
#include "core/config/Result.h"
#include "core/data/DataRoot.h"
#include "core/filter/MessageHandler.h"
#include "core/filter/ReplyThrottle.h"
#include "core/quarantine/Quarantine.h"
#include "core/session/KnownMessages.h"
#include "core/session/Person.h"
#include "core/stats/DayFigures.h"
#include "core/transfer/PopClient.h"
#include "core/transfer/SmtpClient.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

class AutoResponder;
class DailyStats;
class DecisionInputs;
class MailScheduler;
class ServerSettings;
class SettingsStore;
class StoredPassword;
class TokenStore;

class MailCheck : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Completed,       // every message decided, records written, logged out
        AlreadyRunning,  // another run holds the connection; nothing done
        Cancelled,       // the person gave no password
        PopUnreachable,  // the POP3 server could not be reached
        LoginRefused,    // the server refused the user name or password
        SmtpUnreachable, // the SMTP server could not be reached
        RetrievalFailed, // a message could not be fetched; nothing deleted
        RecordFailed,    // a data file could not be written
        QuitFailed,      // the server did not confirm the logout
        Stopped,         // the person stopped it (Cancel()); nothing deleted
        // The mail provider no longer accepts the OAuth2 sign-in (no tokens, or renewing
        // them was refused): nothing fetched, nothing deleted; the person signs in again.
        SignInNeeded,
    };

    struct Report
    {
        Outcome outcome = Outcome::Completed;
        QString reason;   // what went wrong, as told to the person; empty when nothing did
        int messages = 0; // on the server when the run began
        int handled = 0;  // decided at this check: new, or known and decided again
        // Left unfetched: an earlier check decided to keep them and nothing that decision
        // read has changed since. Not decided again, so not counted in `handled`.
        int known = 0;
        // Known, but fetched and decided again: something their decision read had changed,
        // or the person asked for a full check (in `handled` too).
        int rechecked = 0;
        // Whether the server gave unique ids, without which every message is fetched.
        bool uniqueIds = false;
        bool full = false;           // the person asked to decide every message again
        qint64 bytesRetrieved = 0;   // messages brought in, in octets
        int deleted = 0;             // marked for deletion (final once logged out)
        int replies = 0;             // replies and copies that went out
        bool deletionsFinal = false; // the server confirmed the logout with the deletions
        int forged = 0;              // deleted because the provider found the sender forged
        int expired = 0;             // pending requests removed because they grew too old
        // The server whose Authentication-Results header topped every message, when none is
        // trusted yet: offered to the person, never trusted without their word.
        QByteArray proposedAuthServer;
        bool ok() const { return outcome == Outcome::Completed; }
    };

    // What the run works on. saveRecords writes everything the run may have changed (the
    // workspace's savers); it runs before the POP3 logout.
    struct Parts
    {
        ServerSettings& servers;
        MessageHandler::Models models;
        // The workspace's own, so a run built before the start-up loaded it still works on
        // the loaded one.
        const DataRoot& root;
        std::function<Result<void>()> saveRecords;
        // Where each deleted message is copied first: the workspace's, opened with the other
        // data files.
        Quarantine* quarantine = nullptr;
        // Where the reply limits and the days to keep copies are read from; without it
        // replies are not throttled.
        const SettingsStore* settings = nullptr;
        // Where the run's figures are added, with its other records; none when null.
        DailyStats* stats = nullptr;
        // Where a saved password is read from when none is in memory (the desktop keyring);
        // without it only the person is asked.
        StoredPassword* storedPassword = nullptr;
        // Where an OAuth2 account's tokens are kept; without it such an account cannot log in.
        TokenStore* tokens = nullptr;
    };

    MailCheck(Parts parts, MailScheduler& scheduler, Person& person, QObject* parent = nullptr);
    ~MailCheck() override;

    // Which messages a run fetches.
    enum class Scope
    {
        NewAndChanged, // those with no remembered decision, or one that may no longer hold
        Everything,    // every message, deciding each again (the remembered ones too)
    };

    // The run. Always passes through the end steps: timer, button and tray image come back.
    QCoro::Task<Report> ProcessMail(Scope scope = Scope::NewAndChanged);

    // The three starts; each begins a run that goes on by itself.
    void MailTimerTimer();
    void CheckMessagesClick();
    void ProcessMailNow1Click();
    // The window's "check every message again": a full check.
    void CheckAllMessagesClick();

    // Milliseconds without an answer after which a server operation fails (30000).
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // The bounds on what the POP3 server may send (sizes, the time a message may take).
    void setLimits(const PopClient::Limits& limits) { m_pop.setLimits(limits); }
    // Stops the run under way at once and in order: the connections are dropped without a
    // logout, so nothing is deleted; the copies held for its deletions are taken back, its
    // records written, and the end steps run. Nothing happens when no run is under way.
    void Cancel();

    PopClient& popClient() { return m_pop; }
    SmtpClient& smtpClient() { return m_smtp; }
    bool running() const { return m_running; }
    const Report& lastReport() const { return m_lastReport; }

    // A short account of one decision: "deleted: unknown sender, challenge sent".
    static QByteArray describe(const MessageHandler::Decision& decision);
    // The log lines of what expired at the end of a check.
    static QByteArray logRequestExpired(const QByteArray& sender, int days);
    static QByteArray logCodesExpired(int requestCodes, int returnCodes, int days);

    // How many messages a check decided and how many it knew already: "1 new, 2,000 known".
    static QString countsText(const Report& report);
    // Where the check's fingerprints come from; tests move its clock.
    DecisionInputs& decisionInputs() { return *m_inputs; }

    static QString popUnreachableText();
    static QString loginRefusedText();
    // The POP3 server is still empty or the placeholder of a first start.
    static QString noServerText();

signals:
    void messageHandled(const MessageHandler::Decision& decision);
    void finished(const MailCheck::Report& report);

private:
    // The run's phases; each phase that can end the run returns false once it has, with
    // m_report saying how.
    QCoro::Task<Report> work();
    // Password or token, reply limits, POP3 connection and login, and the run's SMTP session.
    QCoro::Task<bool> openSessions();
    // Ends a run the provider no longer lets in: logged, and the person is asked to sign in
    // again. Nothing was fetched or deleted.
    QCoro::Task<void> signInNeeded(QString text);
    // The unique ids and sizes of the `count` messages, and the decisions remembered for them.
    QCoro::Task<bool> listMessages(int count);
    // Retrieves message n, has it decided, remembers or keeps its copy and marks it for
    // deletion.
    QCoro::Task<bool> handleMessage(int n, bool keptBefore);
    // Notes in the log, once a run, that the remembered decisions could not be written.
    void noteKnownTrouble(const Result<void>& result);
    // After the last message: the server still answers, the SMTP session ends, the records
    // are written (the caller syncs them before the logout).
    QCoro::Task<bool> saveRun();
    // The logout that makes the deletions final; what becomes of the held copies.
    QCoro::Task<void> logOut();
    // Ends the run before anything was marked, or after the logout: tells the person why.
    QCoro::Task<void> endRun(Outcome outcome, QString reason,
                             Person::Icon icon = Person::Icon::Information);
    // Ends a run that cannot go on: drops the POP3 connection without logging out, so that
    // nothing is deleted, closes the SMTP session, writes the records and tells the person.
    QCoro::Task<void> stop(Outcome outcome, QString text, bool smtpOpen, bool tellSaveError = true);
    // Leaves the message just decided on the server, tells that it stays, and stops the run.
    QCoro::Task<void> keepOnServer(MessageHandler::Decision decision, Outcome outcome,
                                   QString text);
    static QString notSavedText();
    // Connection and login troubles keep the information icon the person knows them by; a
    // check that failed on its own records or half-way says so with the error icon.
    QCoro::Task<void> tell(QString text, Person::Icon icon = Person::Icon::Information);
    // Takes back the copies held by this run: its deletions did not become final.
    void withdrawCopies();
    // Gives a time to codes and requests that have none (kept before times were recorded):
    // they count from this check.
    void stampUntimed();
    // Removes the pending requests and codes older than the person's limit, with a log line.
    Result<void> expireOld();
    // Notes the server on top of this message's Authentication-Results headers.
    void noteAuthServer(const QByteArray& headerBlock);
    static QString stoppedText();
    // Holds the message in the quarantine; `messageFile` (the retrieved copy) is linked there.
    Result<QByteArray> keepCopy(const QByteArray& message, const MessageHandler::Decision& decision,
                                const QByteArray& headerBlock, const QString& messageFile);

    Parts m_parts;
    MailScheduler& m_scheduler;
    Person& m_person;
    // Every login of the run: the POP3 one and that of its SMTP session.
    MailLogin m_login;
    PopClient m_pop;
    SmtpClient m_smtp;
    std::unique_ptr<AutoResponder> m_responder;
    std::unique_ptr<MessageHandler> m_handler;
    ReplyThrottle m_throttle;
    std::unique_ptr<DecisionInputs> m_inputs;
    KnownMessages m_known;
    Scope m_scope = Scope::NewAndChanged;
    // The run's listing: message n's unique id (empty: none to trust) and size at [n - 1].
    QList<QByteArray> m_ids;
    QList<qint64> m_sizes;
    bool m_knownTrouble = false;
    Quarantine* m_quarantine = nullptr; // where this run keeps its copies
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_stopLogged = false;
    // Copies in the quarantine for this run's deletions, until its logout is confirmed.
    QList<QByteArray> m_heldThisRun;
    // The authserv-id on top of every message so far; unset by a message without one, or
    // with another.
    QByteArray m_commonAuthServer;
    bool m_authServersAgree = true;
    int m_timeoutMs = 30000;
    // What this run decided, by category; added to the statistics with its other records.
    DayFigures m_tally;
    Report m_report; // the run under way
    Report m_lastReport;
};
