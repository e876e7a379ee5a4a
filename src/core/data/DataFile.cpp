#include "core/data/DataFile.h"

#include "core/data/LoadNotes.h"

#include <QFile>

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

// "line 3", "lines 3 and 5", "lines 3, 5, 8, 13, 21 and 4 more".
QString lineNumbers(const QList<qsizetype>& lines, qsizetype total)
{
    if (lines.size() == 1)
        return QStringLiteral("line %1").arg(lines.first());
    QStringList shown;
    for (qsizetype n : lines)
        shown.append(QString::number(n));
    const QString last = total > lines.size() ? QStringLiteral("%1 more").arg(total - lines.size())
                                              : shown.takeLast();
    return QStringLiteral("lines %1 and %2").arg(shown.join(QStringLiteral(", ")), last);
}

bool isControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
}

// Writes all of `bytes` to `fd`, going on after interruptions; errno tells why it failed.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

bool DataFile::isLink(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

Error DataFile::linkRefused(const QString& path)
{
    return Error{QStringLiteral("Cannot write file \"%1\": it is a symbolic link. Quorvex writes "
                                "its data only inside the data root, never through a link: "
                                "put the file itself in the link's place")
                     .arg(path)};
}

QByteArray DataFile::asOneLine(QByteArray text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    return text;
}

QString DataFile::unexpected(const QString& path, const QByteArray& bytes, Content content)
{
    // Line numbers as splitLines counts lines; at most a few are named.
    constexpr qsizetype shown = 5;
    QList<qsizetype> nulLines;
    QList<qsizetype> controlLines;
    qsizetype nulCount = 0;
    qsizetype controlCount = 0;
    qsizetype line = 1;
    const qsizetype size = bytes.size();
    const auto note = [&line](QList<qsizetype>& lines, qsizetype& count) {
        if (!lines.isEmpty() && lines.last() == line)
            return;
        ++count;
        if (lines.size() < shown)
            lines.append(line);
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < size && bytes.at(i + 1) == '\n')
                ++i;
            ++line;
        } else if (c == '\0') {
            note(nulLines, nulCount);
        } else if (content == Content::Entries && isControl(c)) {
            note(controlLines, controlCount);
        }
    }
    if (nulLines.isEmpty() && controlLines.isEmpty())
        return {};
    QStringList found;
    if (!nulLines.isEmpty())
        found.append(QStringLiteral("a NUL byte in ") + lineNumbers(nulLines, nulCount));
    if (!controlLines.isEmpty())
        found.append(QStringLiteral("a control byte in ") +
                     lineNumbers(controlLines, controlCount));
    QString text = QStringLiteral("The file \"%1\" holds %2. It was kept as it is")
                       .arg(path, found.join(QStringLiteral(" and ")));
    if (content == Content::Entries)
        text += QStringLiteral(", but an entry with such a byte matches only text that holds "
                               "the same byte: correct it on its page");
    return text + u'.';
}

QList<QByteArray> DataFile::splitLines(const QByteArray& bytes)
{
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

QByteArray DataFile::normaliseText(const QByteArray& bytes)
{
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

Result<QList<QByteArray>> DataFile::readLines(const QString& path, Content content)
{
    auto bytes = readBytes(path);
    if (!bytes)
        return bytes.error();
    LoadNotes::add(unexpected(path, *bytes, content));
    return splitLines(*bytes);
}

Result<QByteArray> DataFile::readText(const QString& path)
{
    auto bytes = readBytes(path);
    if (!bytes)
        return bytes.error();
    LoadNotes::add(unexpected(path, *bytes, Content::Text));
    return normaliseText(*bytes);
}

Result<void> DataFile::writeBytes(const QString& path, const QByteArray& bytes)
{
    // Said plainly instead of quietly replacing a link the person may have made on purpose.
    if (isLink(path))
        return linkRefused(path);
    const auto fail = [&path](int error) {
        return Error{QStringLiteral("Cannot write file \"%1\": %2").arg(path, systemError(error))};
    };
    // Beside the file, so that the rename stays on one file system and is atomic. mkostemp
    // creates the name afresh (never through a link) and private to the user.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    const auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temp.constData());
        return fail(error);
    };
    if (!writeAll(fd, bytes))
        return abandon(errno);
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return fail(error);
    }
    // rename() replaces whatever has the name, a link included, without following it.
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return fail(error);
    }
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
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP)
        return linkRefused(path);
    if (fd < 0)
        return errno == ENOENT ? Result<bool>(false) : Result<bool>(fail(errno));
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || st.st_size != expectedSize) {
        ::close(fd);
        return false;
    }
    if (!writeAll(fd, bytes)) {
        const int error = errno;
        // Half a line would read as an entry of its own: take the piece back.
        (void)::ftruncate(fd, expectedSize);
        ::close(fd);
        return fail(error);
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

Result<int> DataFile::createScratch(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const auto fail = [&path](int error) {
        return Error{QStringLiteral("Cannot write file \"%1\": %2").arg(path, systemError(error))};
    };
    if (isLink(path))
        return linkRefused(path);
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return fail(errno);
    // O_EXCL: a link or file that appeared since is refused rather than written through.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return fail(errno);
    return fd;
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
