// The header block of a fetched message, as the filter reads it: the fields, the sender text
// and the addresses cut from it for the reply envelope.
#include "FuzzInput.h"

#include "core/filter/MessageHeader.h"
#include "core/transfer/OutgoingMessage.h"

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
        const QByteArray envelope = MessageHeader::envelopeAddress(*sender);
        // Comments aside, the address is a piece of the sender text, never glued together.
        if (!sender->contains('(') && !sender->contains(envelope))
            std::abort();
        (void)OutgoingMessage::mailboxAddress(*sender);
    }
    // A sender text is one line of anything a stranger wrote.
    (void)MessageHeader::envelopeAddress(block);
    if (const auto address = OutgoingMessage::mailboxAddress(block)) {
        if (address->isEmpty() || address->contains('\r') || address->contains('\n'))
            std::abort();
    }
    return 0;
}
