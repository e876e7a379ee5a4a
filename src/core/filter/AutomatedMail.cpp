/*
 * Decides whether a message's header shows it was sent by a machine. Fields are tested in a fixed
 * order and the first that matches gives the reason text; an empty text means none matched. Two
 * helpers normalize values first: token keeps a field's bare lowercase word, and isRobotMailbox
 * compares an address's local part with the system mailbox names.
 */
#include "core/filter/AutomatedMail.h"

#include "core/filter/MessageHeader.h"
#include "core/transfer/OutgoingMessage.h"

namespace {

// An absent field becomes empty, which equals none of the words compared below. "Bulk; x=1"
// becomes "bulk".
QByteArray token(const std::optional<QByteArray>& value)
{
    if (!value)
        return {};
    QByteArray v = *value;
    const qsizetype semicolon = v.indexOf(';');
    if (semicolon >= 0)
        v.truncate(semicolon);
    return v.trimmed().toLower();
}

bool isRobotMailbox(const std::optional<QByteArray>& senderText)
{
    if (!senderText)
        return false;
    // An address that cannot be parsed becomes empty and matches neither name. The local part is
    // everything before the last '@', so "MAILER-DAEMON@host" gives "mailer-daemon".
    const QByteArray address = OutgoingMessage::mailboxAddress(*senderText).value_or(QByteArray());
    const qsizetype at = address.lastIndexOf('@');
    const QByteArray local = (at < 0 ? address : address.left(at)).toLower();
    return local == "mailer-daemon" || local == "postmaster";
}

} // namespace

QByteArray AutomatedMail::reason(const MessageHeader& header)
{
    if (const auto returnPath = header.field("Return-Path");
        returnPath && returnPath->trimmed() == "<>")
        return "empty return path";
    // The field must be present as well: an absent field tokenizes to empty, which differs from
    // "no" and would mark every message.
    if (const QByteArray submitted = token(header.field("Auto-Submitted"));
        header.field("Auto-Submitted") && submitted != "no")
        return "Auto-Submitted: " + submitted;
    if (const QByteArray precedence = token(header.field("Precedence"));
        precedence == "bulk" || precedence == "list" || precedence == "junk")
        return "Precedence: " + precedence;
    if (header.field("List-Id"))
        return "List-Id header";
    if (header.field("List-Unsubscribe"))
        return "List-Unsubscribe header";
    // Either the sender text or the "From" field alone is enough.
    if (isRobotMailbox(header.senderText()) || isRobotMailbox(header.field("From")))
        return "sent by a mail system";
    if (token(header.field("Content-Type")) == "multipart/report")
        return "delivery report";
    return {};
}
