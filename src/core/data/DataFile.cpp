#include "core/data/DataFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Product code is single-threaded: a plain counter of the open DeferredSync guards, and
// whether anything was written without waiting for the disk since the last sync.
int deferredSyncs = 0;
bool deferredWrites = false;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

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
    text.reserve(bytes.size() + bytes.size() / 32);
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n') {
            text.append(c);
            continue;
        }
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
        file.cancelWriting();
        return Error{QStringLiteral("Cannot write file \"%1\": %2").arg(path, reason)};
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size())
        return fail(file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.commit())
        return Error{QStringLiteral("Cannot write file \"%1\": %2").arg(path, file.errorString())};
    // The file's bytes reached the disk, its new name only the folder: the pending sync
    // makes that durable too.
    if (syncDeferred())
        noteDeferredWrite();
    return {};
}

Result<void> DataFile::writeLines(const QString& path, const QList<QByteArray>& lines)
{
    return writeBytes(path, joinLines(lines));
}

Result<void> DataFile::writeText(const QString& path, const QByteArray& text)
{
    return writeBytes(path, text);
}

qint64 DataFile::canonicalSize(const QByteArray& raw, const QList<QByteArray>& lines)
{
    qint64 size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + 2;
    if (size != raw.size())
        return -1;
    return raw == joinLines(lines) ? size : -1;
}

Result<bool> DataFile::appendLines(const QString& path, qint64 expectedSize,
                                   const QList<QByteArray>& lines)
{
    if (expectedSize < 0)
        return false;
    const QByteArray bytes = joinLines(lines);
    const auto fail = [&path](int error) {
        return Error{QStringLiteral("Cannot write file \"%1\": %2").arg(path, systemError(error))};
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Result<bool>(false) : Result<bool>(fail(errno));
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || st.st_size != expectedSize) {
        ::close(fd);
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // Half a line would read as an entry of its own: take the piece back.
            (void)::ftruncate(fd, expectedSize);
            ::close(fd);
            return fail(error);
        }
        done += n;
    }
    if (syncDeferred()) {
        noteDeferredWrite();
    } else if (::fdatasync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (::close(fd) != 0)
        return fail(errno);
    return true;
}

DataFile::DeferredSync::DeferredSync(QString rootPath) : m_rootPath(std::move(rootPath))
{
    ++deferredSyncs;
}

DataFile::DeferredSync::~DeferredSync()
{
    if (--deferredSyncs == 0)
        (void)sync();
}

Result<void> DataFile::DeferredSync::sync()
{
    if (!deferredWrites)
        return {};
    // Cleared first: writes made while the sync runs are not covered by it.
    deferredWrites = false;
    auto synced = syncFileSystem(m_rootPath);
    if (!synced)
        deferredWrites = true;
    return synced;
}

bool DataFile::syncDeferred()
{
    return deferredSyncs > 0;
}

void DataFile::noteDeferredWrite()
{
    deferredWrites = true;
}

Result<void> DataFile::syncFileSystem(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error{QStringLiteral("Cannot open \"%1\": %2").arg(path, systemError(errno))};
    int synced = ::syncfs(fd);
    int error = errno;
    ::close(fd);
    if (synced != 0 && (error == ENOSYS || error == EOPNOTSUPP || error == EINVAL)) {
        // A file system that cannot be synced on its own: sync them all.
        ::sync();
        synced = 0;
    }
    if (synced != 0)
        return Error{QStringLiteral("The disk holding \"%1\" did not confirm the writes: %2")
                         .arg(path, systemError(error))};
    return {};
}
