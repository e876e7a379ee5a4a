// Reads addresses from one input (an address book file, an mbox file, a message or a Maildir
// folder) a slice at a time, so that the caller can keep a window responsive, show progress and
// stop between slices. open() looks at the input and picks the reader that fits it.
#pragma once

#include "core/config/Result.h"
#include "core/import/ImportedAddress.h"

#include <QFile>
#include <QList>
#include <QString>
#include <memory>

class AddressReader
{
public:
    virtual ~AddressReader() = default;

    // Reads the next slice and appends what it found; true while more input remains.
    // An error names the file and, where there is one, the line.
    virtual Result<bool> readSome(QList<ImportedAddress>& found) = 0;
    // How far the reading got, in units of total() (bytes, or messages of a folder).
    virtual qint64 done() const = 0;
    virtual qint64 total() const = 0;

    static Result<std::unique_ptr<AddressReader>> open(const QString& path);

    // "PATH", line N: TEXT
    static Error lineError(const QString& path, qint64 line, const QString& text);
    // Opens the file for reading; the error names it.
    static Result<void> openFile(QFile& file, const QString& path);
};
