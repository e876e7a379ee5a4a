/*
 * Keeps a record file's path and its size as last read or written. append() can then add lines
 * only while the file on disk still has that size. Otherwise it writes the caller's whole() list
 * instead.
 */
#include "core/data/GrowingFile.h"

#include "core/data/DataFile.h"
#include "core/data/LineSplit.h"
#include "core/data/LoadNotes.h"

#include <QFileInfo>

Result<QList<QByteArray>> GrowingFile::load(const QString& path)
{
    m_path = path;
    m_size = -1;
    m_lines = 0;
    // A link leading nowhere fails the exists test but not the link test. It goes on to readBytes
    // and comes back as an error, so nothing is written in its place.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return QList<QByteArray>();
    const auto raw = DataFile::readBytes(path);
    if (!raw)
        return raw.error();
    LoadNotes::add(DataFile::unexpected(path, *raw, DataFile::Content::Records));
    QList<QByteArray> lines = LineSplit::lines(*raw);
    // -1 when the read bytes are not in writeLines form, so the first append() rewrites the file
    // whole.
    m_size = DataFile::canonicalSize(*raw, lines);
    m_lines = lines.size();
    return lines;
}

Result<void> GrowingFile::append(const QList<QByteArray>& lines,
                                 const std::function<QList<QByteArray>()>& whole)
{
    if (m_path.isEmpty())
        return {};
    if (m_size >= 0) {
        auto appended = DataFile::appendLines(m_path, m_size, lines);
        if (!appended)
            return appended.error();
        if (*appended) {
            // For example, appending "ab" and "c" adds 4 + 3 = 7 bytes, one CR LF after each.
            m_size += DataFile::joinLines(lines).size();
            m_lines += lines.size();
            return {};
        }
    }
    return rewrite(whole());
}

Result<void> GrowingFile::rewrite(const QList<QByteArray>& lines)
{
    if (m_path.isEmpty())
        return {};
    // Cleared before writing, so a failed write leaves the size unknown and the next append()
    // rewrites the file.
    m_size = -1;
    if (auto written = DataFile::writeLines(m_path, lines); !written)
        return written;
    m_size = DataFile::joinLines(lines).size();
    m_lines = lines.size();
    return {};
}
