// Hands a fuzz input to the code under test: as bytes, or, for readers that take a path, as a
// temporary file that is rewritten for every input.
#pragma once

#include "core/import/ImportedAddress.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace FuzzInput {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The path of a file named "input.<suffix>" that now holds exactly these bytes (the suffix is
// what a reader may look at besides the bytes).
inline QString file(const uint8_t* data, size_t size, const QString& suffix)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    const QString path = dir.filePath(QStringLiteral("input.") + suffix);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

// Reads everything an opened reader finds, slice by slice, checking what a slice may give.
template <typename Reader> void drain(Reader& reader)
{
    QList<ImportedAddress> found;
    qint64 before = -1;
    for (;;) {
        const qsizetype had = found.size();
        const auto more = reader.readSome(found);
        for (qsizetype i = had; i < found.size(); ++i)
            if (!ImportedAddress::isPlausible(found.at(i).address))
                std::abort();
        if (!more || !*more)
            return;
        // A slice that reads nothing and finds nothing would never end.
        if (reader.done() == before && found.size() == had)
            std::abort();
        before = reader.done();
    }
}

} // namespace FuzzInput
