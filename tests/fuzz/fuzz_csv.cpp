// A CSV address book chosen for import (UTF-8, or UTF-16 with a byte-order mark).
#include "FuzzInput.h"

#include "core/import/CsvAddressReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CsvAddressReader reader;
    if (reader.open(FuzzInput::file(data, size, QStringLiteral("csv"))))
        FuzzInput::drain(reader);
    return 0;
}
