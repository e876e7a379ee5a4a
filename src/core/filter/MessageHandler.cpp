#include "core/filter/MessageHandler.h"

#include "core/config/FilterSettings.h"
#include "core/filter/AutoResponder.h"
#include "core/filter/AutomatedMail.h"
#include "core/filter/CodeBook.h"
#include "core/filter/ForgedSender.h"
#include "core/filter/IssueTimes.h"
#include "core/filter/MessageHeader.h"
#include "core/filter/ReplyThrottle.h"
#include "core/lists/PasswordList.h"
#include "core/lists/ReplyTexts.h"
#include "core/lists/SenderList.h"
#include "core/requests/PendingRequests.h"
#include "core/session/EventLog.h"
#include "core/transfer/OutgoingMessage.h"

#include <QDateTime>

namespace {

const QByteArray kNoAddress = "no address to answer";

// The return code for a reply could not be recorded, so the reply was not sent.
bool codeFailed(const MessageHandler::Decision& d)
{
    return !d.fileError.isEmpty() && d.replies.isEmpty();
}

} // namespace

MessageHandler::MessageHandler(Models models, AutoResponder& responder)
    : m(models), m_responder(responder)
{}

QByteArray MessageHandler::logRefusedAddress(const QByteArray& sender)
{
    return "Message from: " + sender + " Deleted! Reason: On Address Refuse List ";
}

QByteArray MessageHandler::logRefusedDomain(const QByteArray& sender)
{
    return "Message from: " + sender + " Deleted! Reason: On Domain Refuse List ";
}

QByteArray MessageHandler::logReturnedMail(const QByteArray& subject)
{
    return "Message Deleted - Unknown Recipient! Subject was: " + subject;
}

QByteArray MessageHandler::logChallengeSent(const QByteArray& sender)
{
    return "Message from: " + sender +
           " Deleted, and \"Unknown\" Auto-Response sent! Reason: Unknown Sender";
}

QByteArray MessageHandler::logChallengeNotSent(const QByteArray& sender, const QByteArray& why)
{
    return "Message from: " + sender + " Deleted, \"Unknown\" Auto-Response not sent (" + why +
           ")! Reason: Unknown Sender";
}

QByteArray MessageHandler::logDeleteTechnique(const QByteArray& sender)
{
    return "Message from: " + sender +
           " Deleted! Reason: Unknown Sender (\"Delete\" Technique Set)";
}

QByteArray MessageHandler::logForgedSender(const QByteArray& sender, const QByteArray& verdict)
{
    return "Message from: " + sender + " Deleted! Reason: forged sender (" + verdict + ")";
}

bool MessageHandler::hasPassword(const QList<QByteArray>& lines, const QByteArray& sender) const
{
    return !m.passwords.disableOverride() && m.passwords.foundIn(lines, sender);
}

bool MessageHandler::isPendingSender(const QByteArray& sender, const QDateTime& cutoff) const
{
    const int row = m.requests.FindPendingRequest(sender);
    return row >= 0 && !(m.times && m.times->expired(IssueTimes::Kind::PendingRequest,
                                                     m.requests.at(row).sender, cutoff));
}

void MessageHandler::log(Decision& d, QByteArray line)
{
    m.log.AddLogEntry(line);
    d.logLine = std::move(line);
}

bool MessageHandler::throttleAllows(Decision& d, const QByteArray& recipient, bool isChallenge)
{
    if (!m.throttle)
        return true;
    const auto verdict =
        m.throttle->check(OutgoingMessage::mailboxAddress(recipient).value_or(QByteArray()),
                          isChallenge, QDateTime::currentDateTime());
    if (verdict == ReplyThrottle::Verdict::Allowed)
        return true;
    d.skippedReply = ReplyThrottle::reason(verdict);
    return false;
}

bool MessageHandler::recordReply(Decision& d, const QByteArray& recipient, bool isChallenge)
{
    if (!m.throttle)
        return true;
    const auto recorded =
        m.throttle->record(OutgoingMessage::mailboxAddress(recipient).value_or(QByteArray()),
                           isChallenge, QDateTime::currentDateTime());
    if (!recorded)
        d.fileError = recorded.errorText();
    return recorded.ok();
}

QCoro::Task<MessageHandler::Decision> MessageHandler::HandleMessage(int n, QByteArray headerBlock,
                                                                    QList<QByteArray> lines)
{
    Decision d;
    d.messageNumber = n;
    const MessageHeader header(headerBlock);
    const std::optional<QByteArray> sender = header.senderText();
    d.sender = sender.value_or(QByteArray());
    d.automated = AutomatedMail::reason(header);
    d.messageId = header.field("Message-ID").value_or(QByteArray());

    // What a decision depends on, and so when a remembered one stops holding. The tests run in
    // a fixed order and the first that decides ends them, so a decision depends on the inputs
    // of every test before it and of its own, each marked below as it is read:
    //   own stealth copy                  rules, magic number
    //   no sender                         rules, magic number
    //   a password on forged mail         + trusted server, passwords
    //   on the address accept list        + trusted server, expire days, address refuse,
    //                                       pending, address accept
    //   on the domain accept list         + domain refuse, domain accept
    //   override password                 + request codes, return codes, passwords
    //   unknown sender, accept technique  + technique
    // (the list and pending inputs as their answer for this sender). The message itself,
    // headers and lines, is the same under the same unique id and size. A message that is
    // deleted, answered or left after a failure is not remembered, and a test that reads the
    // clock marks Today, so that its decision holds for that day only. The expiry compares
    // with the clock but needs no Today: time passing only lets codes and pending requests
    // expire, which can never turn a message that matched none of them into one that does;
    // a longer limit, which can revive one, is the ExpireDays input.
    const auto reads = [&d](DecisionInput input) { d.inputsRead.append(input); };
    reads(DecisionInput::Rules);

    // A copy this installation marked itself (the stealth re-send) always gets through.
    reads(DecisionInput::Magic);
    const QByteArray& magic = m.filter.magicNumber();
    if (!magic.isEmpty() && header.magic() == magic) {
        d.messageClass = MessageClass::Accepted;
        d.reason = Reason::Magic;
        co_return d;
    }
    // Nobody to judge and nobody to answer: the message stays for the person to look at.
    if (!sender) {
        d.messageClass = MessageClass::Refused;
        d.reason = Reason::NoSender;
        co_return d;
    }
    const QByteArray& s = *sender;

    // A sender the provider found forged gets nothing from us: a reply would land with the
    // innocent owner of the address, and an accept entry would let anyone in who forges a
    // friend. Only a password the person gave out still opens the door.
    reads(DecisionInput::TrustedAuthServer);
    if (auto verdict = ForgedSender::verdict(header, m.filter.trustedAuthServer())) {
        reads(DecisionInput::Passwords);
        if (hasPassword(lines, s)) {
            d.messageClass = MessageClass::Accepted;
            d.reason = Reason::Password;
            co_return d;
        }
        d.messageClass = MessageClass::Forged;
        d.reason = Reason::Forged;
        d.verdict = std::move(*verdict);
        log(d, logForgedSender(s, d.verdict));
        d.remove = true;
        co_return d;
    }

    // Codes and requests older than the person's limit count for nothing.
    reads(DecisionInput::ExpireDays);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime cutoff = IssueTimes::cutoff(m.filter.expireDays(), now);

    if (reads(DecisionInput::AddressRefuse), m.addressRefuse.firstMatchIn(s) >= 0) {
        d.messageClass = MessageClass::Refused;
        d.reason = Reason::AddressRefused;
    } else if (reads(DecisionInput::Pending), isPendingSender(s, cutoff)) {
        d.messageClass = MessageClass::PendingSender;
        co_await answer(d, Reply::Kind::Pending, m.replies.text(ReplyTexts::Reply::Pending));
        d.remove = !codeFailed(d);
        co_return d;
    } else if (reads(DecisionInput::AddressAccept), m.addressAccept.firstMatchIn(s) >= 0) {
        d.messageClass = MessageClass::Accepted;
        d.reason = Reason::AddressAccepted;
        co_return d;
    } else if (reads(DecisionInput::DomainRefuse), m.domainRefuse.firstMatchIn(s) >= 0) {
        d.messageClass = MessageClass::Refused;
        d.reason = Reason::DomainRefused;
    } else if (reads(DecisionInput::DomainAccept), m.domainAccept.firstMatchIn(s) >= 0) {
        d.messageClass = MessageClass::Accepted;
        d.reason = Reason::DomainAccepted;
        co_return d;
    }

    if (d.messageClass == MessageClass::Refused) {
        if (!m.replies.repeatOffendersNoMessage())
            co_await answer(d, Reply::Kind::RepeatOffense,
                            m.replies.text(ReplyTexts::Reply::RepeatOffense));
        if (codeFailed(d))
            co_return d; // the message stays: nothing was sent, nothing is logged
        log(d, d.reason == Reason::AddressRefused ? logRefusedAddress(s) : logRefusedDomain(s));
        d.remove = true;
        co_return d;
    }

    reads(DecisionInput::RequestCodes);
    if (const auto index = m.codes.FindCode(CodeBook::Kind::Request, lines, cutoff)) {
        d.messageClass = MessageClass::RequestReceived;
        if (const auto retired = m.codes.RetireRequestCode(*index); !retired) {
            d.fileError = retired.errorText();
            co_return d;
        }
        // A request of this sender that expired gives way to the new one.
        if (const int expired = m.requests.FindPendingRequest(s); expired >= 0)
            m.requests.removeAt(expired);
        m.requests.AddPendingRequest(s, header.subject(), header.date());
        if (m.times)
            m.times->stamp(IssueTimes::Kind::PendingRequest,
                           m.requests.at(m.requests.PendingRequestCount() - 1).sender, now);
        d.remove = true;
        co_return d;
    }
    reads(DecisionInput::ReturnCodes);
    if (const auto index = m.codes.FindCode(CodeBook::Kind::Return, lines, cutoff)) {
        d.messageClass = MessageClass::ReturnedMail;
        if (const auto retired = m.codes.RetireReturnCode(*index); !retired) {
            d.fileError = retired.errorText();
            co_return d;
        }
        d.remove = true;
        log(d, logReturnedMail(header.subject()));
        co_return d;
    }
    reads(DecisionInput::Passwords);
    if (hasPassword(lines, s)) {
        d.messageClass = MessageClass::Accepted;
        d.reason = Reason::Password;
        co_return d;
    }

    d.reason = Reason::Technique;
    reads(DecisionInput::Technique);
    d.technique = m.filter.technique();
    switch (d.technique) {
    case FilterSettings::TechniqueDefault:
        co_await challenge(d);
        break;
    case FilterSettings::TechniqueRename:
        co_await stealth(d, lines);
        break;
    case FilterSettings::TechniqueDelete:
        log(d, logDeleteTechnique(s));
        d.remove = true;
        break;
    default:
        break; // TechniqueAccept: the message stays
    }
    co_return d;
}

QCoro::Task<void> MessageHandler::answer(Decision& d, Reply::Kind kind, QByteArray body)
{
    const QByteArray recipient = d.sender;
    if (!OutgoingMessage::mailboxAddress(recipient)) {
        d.replies.append({kind, recipient, {}, {}, false, QString::fromUtf8(kNoAddress)});
        co_return;
    }
    if (!d.automated.isEmpty()) {
        d.skippedReply = "automated mail: " + d.automated;
        co_return;
    }
    if (!throttleAllows(d, recipient, false))
        co_return;
    const auto code = m.codes.IssueReturnCode();
    if (!code) {
        d.fileError = code.errorText();
        co_return;
    }
    // Recorded before it goes out: a reply that could not be recorded would go out again at
    // every check while the file stays unwritable.
    if (!recordReply(d, recipient, false)) {
        (void)m.codes.RetireReturnCode(static_cast<int>(m.codes.ReturnCodes().size()) - 1);
        co_return;
    }
    // Built before the co_await: g++ 12 mishandles braced temporaries inside one.
    AutoResponder::Answering answering{d.messageId, true};
    const auto sent = co_await m_responder.SendAutoResponse(
        recipient, AutoResponder::autoResponseSubject(), *code, std::move(body), answering);
    d.replies.append({kind, recipient, *code, {}, sent.ok(), sent.errorText()});
}

QCoro::Task<void> MessageHandler::challenge(Decision& d)
{
    const QByteArray recipient = d.sender;
    if (!OutgoingMessage::mailboxAddress(recipient)) {
        log(d, logChallengeNotSent(recipient, kNoAddress));
        d.remove = true;
        co_return;
    }
    if (!d.automated.isEmpty()) {
        // Lists, bounces and other responders are never challenged: the answer would go to
        // an unattended or forged address, or start two machines answering each other.
        d.skippedReply = "automated mail: " + d.automated;
        log(d, logChallengeNotSent(recipient, d.skippedReply));
        d.remove = true;
        co_return;
    }
    if (!throttleAllows(d, recipient, true)) {
        // The sender already holds a request code from an earlier challenge, or today's
        // challenges are used up (a burst of strangers must not become a mail bomb): the
        // message is handled as usual, only without the reply, and the log says why.
        log(d, logChallengeNotSent(recipient, d.skippedReply));
        d.remove = true;
        co_return;
    }

    CodeBook::SeedCodeGenerator();
    const auto requestCode = m.codes.IssueRequestCode();
    if (!requestCode) {
        d.fileError = requestCode.errorText();
        co_return;
    }
    const auto returnCode = m.codes.IssueReturnCode();
    if (!returnCode) {
        // No challenge goes out, so its request code must not stay outstanding either.
        (void)m.codes.RetireRequestCode(static_cast<int>(m.codes.RequestCodes().size()) - 1);
        d.fileError = returnCode.errorText();
        co_return;
    }
    // Recorded before it goes out, so that an unwritable record cannot mean a new challenge
    // to the same stranger at every check.
    if (!recordReply(d, recipient, true)) {
        (void)m.codes.RetireReturnCode(static_cast<int>(m.codes.ReturnCodes().size()) - 1);
        (void)m.codes.RetireRequestCode(static_cast<int>(m.codes.RequestCodes().size()) - 1);
        co_return;
    }
    const QByteArray body =
        AutoResponder::BuildChallengeBody(m.replies.text(ReplyTexts::Reply::Unknown), *requestCode);
    AutoResponder::Answering answering{d.messageId, true};
    const auto sent = co_await m_responder.SendAutoResponse(
        recipient, AutoResponder::autoResponseSubject(), *returnCode, body, answering);
    d.replies.append({Reply::Kind::Challenge, recipient, *returnCode, *requestCode, sent.ok(),
                      sent.errorText()});
    if (sent) {
        log(d, logChallengeSent(recipient));
    } else {
        log(d, logChallengeNotSent(recipient, sent.errorText().toUtf8()));
    }
    d.remove = true;
}

QCoro::Task<void> MessageHandler::stealth(Decision& d, const QList<QByteArray>& lines)
{
    // The copy carries the magic number; a number not yet stored would be forgotten by a
    // crash, and the copy then taken for a stranger's mail. Without it the original stays.
    if (auto kept = m.filter.keepMagicNumber(); !kept) {
        d.fileError = kept.errorText();
        co_return;
    }
    const auto sent = co_await m_responder.SendStealthCopy(d.sender, m.filter.magicNumber(), lines);
    d.replies.append({Reply::Kind::StealthCopy,
                      m_responder.returnAddress(),
                      {},
                      {},
                      sent.ok(),
                      sent.errorText()});
    // Deleting the original is only safe once its copy is on its way to the user.
    d.remove = sent.ok();
}
