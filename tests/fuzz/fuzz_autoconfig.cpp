// A domain's autoconfig document, as any web server could send it.
#include "core/detect/AutoconfigParser.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parsed = AutoconfigParser::parse(bytes, QStringLiteral("anna@example.com"),
                                                QStringLiteral("https://example.com/"));
    if (parsed.ok())
        (void)parsed->report();
    return 0;
}
