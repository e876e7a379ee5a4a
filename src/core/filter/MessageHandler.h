// Decides what becomes of one fetched message: kept for the mail reader, deleted, answered,
// turned into a pending request or re-sent to the user, from its headers and lines, the
// provider's verdict on its sender, the sender lists, pending requests and outstanding codes
// (those not expired), override passwords and the technique.
// It sends the replies and records codes, requests and log lines itself; deleting on the
// server is left to the caller, which follows the returned Decision.
#pragma once

#include "core/filter/DecisionInput.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

class AutoResponder;
class CodeBook;
class EventLog;
class FilterSettings;
class IssueTimes;
class MessageHeader;
class PasswordList;
class PendingRequests;
class ReplyTexts;
class ReplyThrottle;
class SenderList;

class MessageHandler
{
public:
    enum class MessageClass
    {
        Undecided,       // no test decided: the technique applied
        Accepted,        // stays on the server
        Refused,         // refused sender, or no sender at all
        PendingSender,   // the sender already waits for an answer
        RequestReceived, // carried an outstanding request code
        ReturnedMail,    // carried an outstanding return code
        Forged,          // the provider found its sender forged: deleted, never answered
    };

    // Why a message was accepted or refused (for the caller's report and for tests).
    enum class Reason
    {
        None,
        Magic,
        NoSender,
        AddressRefused,
        AddressAccepted,
        DomainRefused,
        DomainAccepted,
        Password,
        Technique,
        Forged,
    };

    struct Reply
    {
        enum class Kind
        {
            RepeatOffense,
            Pending,
            Challenge,
            StealthCopy
        };
        Kind kind;
        QByteArray recipient;   // the header text it went to
        QByteArray returnCode;  // empty for the stealth copy
        QByteArray requestCode; // only for the challenge
        bool sent = false;
        QString error; // why it did not go out
    };

    struct Decision
    {
        int messageNumber = 0;
        MessageClass messageClass = MessageClass::Undecided;
        Reason reason = Reason::None;
        int technique = 0;       // the technique that applied (Undecided only)
        bool remove = false;     // the caller deletes the message on the server
        QByteArray sender;       // the sender text; empty when there was none
        QList<Reply> replies;    // attempted replies, in order
        QByteArray logLine;      // the event log line written (without its time stamp)
        QByteArray automated;    // why the message looks machine-sent; empty for a person's
        QByteArray skippedReply; // why an automatic reply was held back
        QByteArray messageId;    // the message's "Message-ID", named by our replies
        QByteArray verdict;      // why its sender counts as forged; empty when it does not
        // A data file could not be written: the message stays, nothing more is sent for it,
        // and the check must end and tell the person.
        QString fileError;
        // What the tests read on the way to this decision, in the order they read it.
        QList<DecisionInput> inputsRead;

        // The message stays on the server because the rules say so, not because something
        // failed or is still to be done: only such a decision may be remembered and the
        // message left unfetched while what it read stays unchanged.
        bool settledKeep() const { return !remove && fileError.isEmpty() && replies.isEmpty(); }
    };

    struct Models
    {
        SenderList& addressRefuse;
        SenderList& addressAccept;
        SenderList& domainRefuse;
        SenderList& domainAccept;
        PasswordList& passwords;
        ReplyTexts& replies;
        EventLog& log;
        PendingRequests& requests;
        CodeBook& codes;
        FilterSettings& filter;
        ReplyThrottle* throttle = nullptr; // no throttling when null
        // When codes were issued and requests arrived; nothing expires when null.
        IssueTimes* times = nullptr;
    };

    MessageHandler(Models models, AutoResponder& responder);

    // `headerBlock`: the message's header lines; `lines`: the lines of the whole retrieved
    // message, where codes and passwords are looked for. Must run between a successful
    // OpenSmtpConnection and Quit of the responder.
    QCoro::Task<Decision> HandleMessage(int n, QByteArray headerBlock, QList<QByteArray> lines);

    static QByteArray logRefusedAddress(const QByteArray& sender);
    static QByteArray logRefusedDomain(const QByteArray& sender);
    static QByteArray logReturnedMail(const QByteArray& subject);
    static QByteArray logChallengeSent(const QByteArray& sender);
    static QByteArray logChallengeNotSent(const QByteArray& sender, const QByteArray& why);
    static QByteArray logDeleteTechnique(const QByteArray& sender);
    static QByteArray logForgedSender(const QByteArray& sender, const QByteArray& verdict);

private:
    QCoro::Task<void> answer(Decision& d, Reply::Kind kind, QByteArray body);
    QCoro::Task<void> challenge(Decision& d);
    QCoro::Task<void> stealth(Decision& d, const QList<QByteArray>& lines);
    // Whether the throttle lets a reply to `recipient` go; notes why not in the decision.
    bool throttleAllows(Decision& d, const QByteArray& recipient, bool isChallenge);
    // Records a reply about to go to `recipient`; false (with the decision's file error) when
    // the record cannot be written, and then nothing may be sent.
    bool recordReply(Decision& d, const QByteArray& recipient, bool isChallenge);
    void log(Decision& d, QByteArray line);
    // The message carries an override password (when the override is enabled).
    bool hasPassword(const QList<QByteArray>& lines, const QByteArray& sender) const;
    // The sender has a pending request that has not expired.
    bool isPendingSender(const QByteArray& sender, const QDateTime& cutoff) const;

    Models m;
    AutoResponder& m_responder;
};
