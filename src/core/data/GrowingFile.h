// A data file of records that grows while the program runs (the reply record, the remembered
// decisions): a change is appended as new lines to the file as it was last read or written,
// and the file is written whole when it changed behind the program's back, when it is missing,
// or when the owner finds that old lines outnumber the live ones. A later line wins when the
// owner reads the file, so appending never needs the old lines rewritten.
#pragma once

#include "core/config/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class GrowingFile
{
public:
    // Reads the file's lines (none when it is missing) and remembers it for appending. A NUL
    // byte in it is noted to the LoadNotes in effect; a link that leads nowhere is an error, so
    // that nothing is written in its place.
    Result<QList<QByteArray>> load(const QString& path);
    // Appends `lines`; where that cannot be done safely, writes `whole()` instead.
    Result<void> append(const QList<QByteArray>& lines,
                        const std::function<QList<QByteArray>()>& whole);
    // Writes the file whole.
    Result<void> rewrite(const QList<QByteArray>& lines);

    const QString& path() const { return m_path; }
    // Lines in the file as last read or written (with what was appended since).
    qsizetype lineCount() const { return m_lines; }

private:
    QString m_path;
    qint64 m_size = -1; // while the file is exactly what was read or written, else -1
    qsizetype m_lines = 0;
};
