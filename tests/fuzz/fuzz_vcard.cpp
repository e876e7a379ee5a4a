// An address book of vCards chosen for import.
#include "FuzzInput.h"

#include "core/import/VCardReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VCardReader reader;
    if (reader.open(FuzzInput::file(data, size, QStringLiteral("vcf"))))
        FuzzInput::drain(reader);
    return 0;
}
