/*
 * Reads and writes data files as raw bytes, as lines, or as text with CR LF breaks. Every reader
 * first cuts the bytes at the first NUL. splitLines and joinLines turn bytes into a list of lines
 * and back, and every joined line ends with CR LF. Writes go through QSaveFile, so the target is
 * replaced only on commit, and they leave it readable and writable by the owner only.
 */
#include "config/DataFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// "ab\0cd" gives "ab"; without a NUL the bytes are returned unchanged.
QByteArray untilNul(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

} // namespace

QList<QByteArray> DataFile::splitLines(const QByteArray& raw)
{
    const QByteArray bytes = untilNul(raw);
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    // Each CR, LF or CR LF ends a line. "a\r\nb\rc\n" gives ["a","b","c"], and "a\n\n" gives
    // ["a",""]. A final break adds no empty element, while text after the last break becomes the
    // last line.
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(bytes.mid(start, i - start));
        if (c == '\r' && i + 1 < size && bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(bytes.mid(start));
    return lines;
}

QByteArray DataFile::normaliseText(const QByteArray& raw)
{
    const QByteArray bytes = untilNul(raw);
    QByteArray text;
    // The extra 1/32 leaves room for breaks that grow from one byte to two.
    text.reserve(bytes.size() + bytes.size() / 32);
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n') {
            text.append(c);
            continue;
        }
        // LF CR also counts as one break, so "a\n\rb\r\r" becomes "a\r\nb\r\n\r\n".
        const char pair = c == '\r' ? '\n' : '\r';
        if (i + 1 < size && bytes.at(i + 1) == pair)
            ++i;
        text.append("\r\n", 2);
    }
    return text;
}

QByteArray DataFile::joinLines(const QList<QByteArray>& lines)
{
    qsizetype total = 0;
    for (const QByteArray& line : lines)
        total += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(total);
    for (const QByteArray& line : lines) {
        bytes.append(line);
        bytes.append("\r\n", 2);
    }
    return bytes;
}

Result<QByteArray> DataFile::readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("Cannot open file \"%1\": %2").arg(path, file.errorString())};
    QByteArray bytes = file.readAll();
    // An error after a successful open is reported separately from an error opening the file.
    if (file.error() != QFileDevice::NoError)
        return Error{QStringLiteral("Cannot read file \"%1\": %2").arg(path, file.errorString())};
    return bytes;
}

Result<QList<QByteArray>> DataFile::readLines(const QString& path)
{
    auto bytes = readBytes(path);
    if (!bytes)
        return bytes.error();
    return splitLines(*bytes);
}

Result<QByteArray> DataFile::readText(const QString& path)
{
    auto bytes = readBytes(path);
    if (!bytes)
        return bytes.error();
    return normaliseText(*bytes);
}

Result<void> DataFile::writeBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    const auto fail = [&](const QString& reason) {
        // Cancelling leaves any existing file at the path as it was.
        file.cancelWriting();
        return Error{QStringLiteral("Cannot write file \"%1\": %2").arg(path, reason)};
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size())
        return fail(file.errorString());
    // Owner read and write only (0600), applied before commit.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.commit())
        return Error{QStringLiteral("Cannot write file \"%1\": %2").arg(path, file.errorString())};
    return {};
}

Result<void> DataFile::writeLines(const QString& path, const QList<QByteArray>& lines)
{
    return writeBytes(path, joinLines(lines));
}

Result<void> DataFile::writeText(const QString& path, const QByteArray& text)
{
    // Unlike readText, no normalisation is applied here; the bytes are written as given.
    return writeBytes(path, text);
}
