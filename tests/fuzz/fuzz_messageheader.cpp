// The header block of a fetched message, as the filter reads it: the fields, the sender text,
// the list keys cut from it and the address a reply's envelope would use.
#include "FuzzInput.h"

#include "core/filter/MessageHeader.h"
#include "core/filter/SenderKey.h"
#include "core/transfer/OutgoingMessage.h"

namespace {

void checkSenderText(const QByteArray& sender)
{
    const QByteArray address = SenderKey::address(sender);
    const QByteArray domain = SenderKey::domain(sender);
    // Either both keys exist or neither: a domain key without its address would be a rule
    // nobody asked for. Each key is a piece of the sender text, never one glued together.
    if (address.isEmpty() != domain.isEmpty())
        std::abort();
    if (!address.isEmpty() && (!sender.contains(address) || !address.contains(domain)))
        std::abort();
    if (address.trimmed().isEmpty() != address.isEmpty())
        std::abort();
    if (const auto mailbox = OutgoingMessage::mailboxAddress(sender)) {
        if (mailbox->isEmpty() || mailbox->contains('\r') || mailbox->contains('\n') ||
            mailbox->contains('\0'))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray block = FuzzInput::bytes(data, size);
    const MessageHeader header(block);
    for (const MessageHeader::Field& field : header.fields()) {
        // A field found by its own name is the first one of that name.
        if (!header.field(field.name))
            std::abort();
    }
    (void)header.subject();
    (void)header.magic();
    if (const auto sender = header.senderText()) {
        // Header values lose their blanks (space and tab) at both ends.
        if (sender->isEmpty() || sender->front() == ' ' || sender->front() == '\t' ||
            sender->back() == ' ' || sender->back() == '\t')
            std::abort();
        checkSenderText(*sender);
    }
    // A sender text is one line of anything a stranger wrote.
    checkSenderText(block);
    return 0;
}
