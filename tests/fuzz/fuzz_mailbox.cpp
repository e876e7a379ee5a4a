// Sent mail chosen for import: the same bytes as an mbox file, as one message file, and as
// whatever the reader picks when it looks at the bytes alone.
#include "FuzzInput.h"

#include "core/import/AddressReader.h"
#include "core/import/MailboxAddressReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        MailboxAddressReader reader;
        if (reader.openMbox(FuzzInput::file(data, size, QStringLiteral("mbox"))))
            FuzzInput::drain(reader);
    }
    {
        MailboxAddressReader reader;
        if (reader.openMessage(FuzzInput::file(data, size, QStringLiteral("eml"))))
            FuzzInput::drain(reader);
    }
    if (auto reader = AddressReader::open(FuzzInput::file(data, size, QStringLiteral("txt"))))
        FuzzInput::drain(**reader);
    return 0;
}
