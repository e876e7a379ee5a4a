// The provider's verdict header, as the filter reads it from a message that anyone may have
// written: every Authentication-Results value parsed, and the forgery verdict for the server
// named on top.
#include "FuzzInput.h"

#include "core/filter/AuthenticationResults.h"
#include "core/filter/ForgedSender.h"
#include "core/filter/MessageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray block = FuzzInput::bytes(data, size);
    const MessageHeader header(block);
    for (const MessageHeader::Field& field : header.fields()) {
        const auto parsed = AuthenticationResults::parse(field.value);
        if (!parsed)
            continue;
        // A parsed header names its server, and every result its method and outcome in
        // lower case.
        if (parsed->authservId.isEmpty())
            std::abort();
        for (const auto& r : parsed->results) {
            if (r.method.isEmpty() || r.result.isEmpty() || r.method != r.method.toLower() ||
                r.result != r.result.toLower())
                std::abort();
        }
    }
    const auto top = AuthenticationResults::topmostAuthservId(header);
    const QByteArray trusted = top.value_or("mx.example.net");
    if (const auto verdict = ForgedSender::verdict(header, trusted)) {
        // A verdict always comes from the trusted server, on one line.
        if (!verdict->toLower().startsWith(trusted.toLower()))
            std::abort();
        if (verdict->contains('\r') || verdict->contains('\n'))
            std::abort();
    }
    // Any value at all, not only what the header reader cut.
    (void)AuthenticationResults::parse(block);
    return 0;
}
