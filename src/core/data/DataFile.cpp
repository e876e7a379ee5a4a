/*
 * Reads and writes the program's data files through POSIX calls. Each whole-file write goes to a
 * fresh temporary file that is renamed over the target, so the name refers to either the old file
 * or the new one. Writer gathers pieces, and commit() flushes, syncs according to its Wait mode,
 * closes and renames; abandon() removes the temporary on any earlier exit. While a DeferredSync
 * guard is open, writes skip most of their own syncing and only record that something was written,
 * and the last guard to close syncs the file system once. Readers report NUL and control bytes
 * through LoadNotes but return the bytes as they were read.
 */
#include "core/data/DataFile.h"

#include "core/data/LineSplit.h"
#include "core/data/LoadNotes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    // Tab is allowed; every other byte below 0x20, and DEL, counts as a control byte.
    return (u < 0x20 && c != '\t') || u == 0x7f;
}

// Writes all of `bytes` to `fd`, going on after interruptions; errno tells why it failed.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // EINTR retries the same piece, and a partial write advances `done` so that the loop
        // writes the rest.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns zero would loop for ever, so it is reported as a full disk to
            // give the caller an errno.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// Makes the name of a file just renamed or linked into its folder durable. Best effort: the
// bytes are on the disk already, and a folder that cannot be synced is rare.
void syncFolder(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    // Failures to open or fsync the folder are ignored.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool DataFile::isLink(const QString& path)
{
    struct stat st
    {
    };
    // lstat does not follow the link, so this is true for a link even when its target is missing,
    // and false for a missing path or any stat error.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

Error DataFile::linkRefused(const QString& path)
{
    return Error{QStringLiteral("Cannot write file \"%1\": it is a symbolic link. Quorvex writes "
                                "its data only inside the data root, never through a link: "
                                "put the file itself in the link's place")
                     .arg(path)};
}

// Replaces bytes one for one and keeps the length, so "a\r\nb" becomes "a  b".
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
    // Line numbers as LineSplit counts lines; at most a few are named.
    constexpr qsizetype shown = 5;
    QList<qsizetype> nulLines;
    QList<qsizetype> controlLines;
    qsizetype nulCount = 0;
    qsizetype controlCount = 0;
    qsizetype line = 0;
    const auto note = [&line](QList<qsizetype>& lines, qsizetype& count) {
        if (!lines.isEmpty() && lines.last() == line)
            return;
        ++count;
        if (lines.size() < shown)
            lines.append(line);
    };
    LineSplit::Reader reader(bytes);
    for (QByteArrayView text; reader.next(text);) {
        ++line;
        // In Entries content other control bytes are noted as well; in any other content only NUL
        // is noted.
        for (const char c : text) {
            if (c == '\0')
                note(nulLines, nulCount);
            else if (content == Content::Entries && isControl(c))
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
    // The bytes themselves are never changed by this check; the text only tells the person.
    QString text = QStringLiteral("The file \"%1\" holds %2. It was kept as it is")
                       .arg(path, found.join(QStringLiteral(" and ")));
    if (content == Content::Entries)
        text += QStringLiteral(", but an entry with such a byte matches only text that holds "
                               "the same byte: correct it on its page");
    return text + u'.';
}

QByteArray DataFile::joinLines(const QList<QByteArray>& lines)
{
    qsizetype total = 0;
    // The +2 is for the CRLF written after every line, the last included, so reserve() matches the
    // final size exactly.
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
    // readAll returns whatever it got, so a read error can only be seen through error().
    if (file.error() != QFileDevice::NoError)
        return Error{QStringLiteral("Cannot read file \"%1\": %2").arg(path, file.errorString())};
    return bytes;
}

Result<QList<QByteArray>> DataFile::readLines(const QString& path, Content content)
{
    auto bytes = readBytes(path);
    if (!bytes)
        return bytes.error();
    // unexpected() returns an empty text when it found nothing; either way, loading goes on with
    // the bytes as read.
    LoadNotes::add(unexpected(path, *bytes, content));
    return LineSplit::lines(*bytes);
}

Result<QByteArray> DataFile::readText(const QString& path)
{
    auto bytes = readBytes(path);
    if (!bytes)
        return bytes.error();
    LoadNotes::add(unexpected(path, *bytes, Content::Text));
    return LineSplit::toCrLfJoiningLfCr(*bytes);
}

DataFile::Writer::Writer(QString path, QString temp, int fd, Wait wait)
    : m_path(std::move(path)), m_temp(std::move(temp)), m_fd(fd), m_wait(wait)
{}

DataFile::Writer::Writer(Writer&& other) noexcept
    : m_path(std::move(other.m_path)), m_temp(std::move(other.m_temp)), m_fd(other.m_fd),
      m_wait(other.m_wait), m_buffer(std::move(other.m_buffer)), m_error(other.m_error)
{
    // The moved-from writer gets -1, so its destructor's abandon() neither closes the descriptor
    // nor deletes the temporary this writer now owns.
    other.m_fd = -1;
}

DataFile::Writer::~Writer()
{
    // A writer destroyed without commit() closes and deletes its temporary; after commit() m_fd is
    // -1 and this does nothing.
    abandon();
}

Result<DataFile::Writer> DataFile::Writer::open(const QString& path, Wait wait, const QString& temp)
{
    // Said plainly instead of quietly replacing a link the person may have made on purpose.
    if (isLink(path))
        return linkRefused(path);
    const auto fail = [](const QString& name, int error) {
        return Error{QStringLiteral("Cannot write file \"%1\": %2").arg(name, systemError(error))};
    };
    if (temp.isEmpty()) {
        // Beside the file, so that the rename stays on one file system and is atomic. mkostemp
        // creates the name afresh (never through a link) and private to the user.
        QByteArray name = QFile::encodeName(path) + ".XXXXXX";
        // mkostemp replaces the six X's inside `name` itself, so decodeName(name) afterwards is
        // the temporary's real path.
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return fail(path, errno);
        return Writer(path, QFile::decodeName(name), fd, wait);
    }
    if (isLink(temp))
        return linkRefused(temp);
    const QByteArray name = QFile::encodeName(temp);
    // A given temp path is reused: a leftover file is deleted first, and a path that does not
    // exist is fine.
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return fail(temp, errno);
    // O_EXCL: a link or file that appeared since is refused rather than written through.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return fail(temp, errno);
    return Writer(path, temp, fd, wait);
}

bool DataFile::Writer::flush()
{
    // After the first error no more bytes are written, and that first errno is kept for the
    // message.
    if (m_error == 0 && !m_buffer.isEmpty() && !writeAll(m_fd, m_buffer))
        m_error = errno;
    m_buffer.resize(0); // keeps the room for the next pieces
    return m_error == 0;
}

void DataFile::Writer::write(QByteArrayView bytes)
{
    // Pieces as small as a line of a message are gathered, so that a long message is not
    // written a line per system call.
    constexpr qsizetype gather = 64 * 1024;
    if (m_fd < 0 || m_error != 0)
        return;
    // The buffer is flushed before a piece that would overflow it, so bytes reach the file in
    // order. For example, 60 KiB buffered plus a 10 KiB piece writes the 60 KiB, then buffers the
    // 10 KiB.
    if (m_buffer.size() + bytes.size() > gather && !flush())
        return;
    if (bytes.size() < gather) {
        if (m_buffer.capacity() < gather)
            m_buffer.reserve(gather);
        m_buffer.append(bytes);
    } else if (!writeAll(m_fd, QByteArray::fromRawData(bytes.data(), bytes.size()))) {
        m_error = errno;
    }
}

// The temporary is closed and deleted first, so the target is left as it was.
Error DataFile::Writer::failed(int error)
{
    abandon();
    return Error{QStringLiteral("Cannot write file \"%1\": %2").arg(m_path, systemError(error))};
}

void DataFile::Writer::abandon()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(QFile::encodeName(m_temp).constData());
}

Result<void> DataFile::Writer::commit()
{
    // This covers commit() after abandon() or after an earlier commit().
    if (m_fd < 0)
        return Error{QStringLiteral("Cannot write file \"%1\": it was given up").arg(m_path)};
    if (!flush())
        return failed(m_error);
    const bool deferred = syncDeferred();
    // Disk always fsyncs, Never never does, and WithRun fsyncs only when no DeferredSync is open.
    // Inside a run, WithRun only starts writeback below and leaves the rest to the run's
    // file-system sync.
    const bool waitNow = m_wait == Wait::Disk || (m_wait == Wait::WithRun && !deferred);
    if (waitNow && ::fsync(m_fd) != 0)
        return failed(errno);
    if (m_wait == Wait::WithRun && deferred) {
        // Started now, while the run talks to the servers, so that its sync has little left.
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    // m_fd is cleared before close, so a later abandon() cannot close the descriptor again; a
    // failed close or rename deletes the temporary by hand.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(m_temp).constData());
        return Error{
            QStringLiteral("Cannot write file \"%1\": %2").arg(m_path, systemError(error))};
    }
    // rename() replaces whatever has the name, a link included, without following it.
    if (::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_path).constData()) !=
        0) {
        const int error = errno;
        ::unlink(QFile::encodeName(m_temp).constData());
        return Error{
            QStringLiteral("Cannot write file \"%1\": %2").arg(m_path, systemError(error))};
    }
    // Outside a run, only WithRun syncs the folder here; Disk outside a run does not. Never is
    // never recorded, even inside a run.
    if (m_wait != Wait::Never && deferred)
        noteDeferredWrite(); // the new name is in the folder only: the run's sync covers it
    else if (m_wait == Wait::WithRun)
        syncFolder(m_path);
    return {};
}

Result<void> DataFile::writeBytes(const QString& path, const QByteArray& bytes, Wait wait)
{
    auto writer = Writer::open(path, wait);
    if (!writer)
        return writer.error();
    // Empty `bytes` produce an empty file, which is how SettingsStore::sync creates its file
    // before writing to it.
    writer->write(bytes);
    return writer->commit();
}

// Gives `existing` a second, hard-linked name at `path`. The two names share one inode, so the
// chmod to 0600 applies to both. If the open or the chmod fails, the new name is removed.
Result<void> DataFile::addName(const QString& existing, const QString& path, Wait wait)
{
    if (isLink(path))
        return linkRefused(path);
    const QByteArray name = QFile::encodeName(path);
    const auto fail = [&path](int error) {
        return Error{QStringLiteral("Cannot write file \"%1\": %2").arg(path, systemError(error))};
    };
    if (::link(QFile::encodeName(existing).constData(), name.constData()) != 0)
        return fail(errno);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        ::unlink(name.constData());
        return fail(error);
    }
    const bool deferred = syncDeferred();
    // Unlike commit(), under an open DeferredSync even Disk skips the fsync and is only recorded.
    if (wait != Wait::Never && deferred) {
        noteDeferredWrite();
        if (wait == Wait::WithRun)
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    } else if (wait != Wait::Never && ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.constData());
        return fail(error);
    }
    ::close(fd);
    // The folder is synced only for WithRun outside a run, as in commit().
    if (wait == Wait::WithRun && !deferred)
        syncFolder(path);
    return {};
}

Result<void> DataFile::makeFolder(const QString& path, Existing existing)
{
    const QFileInfo info(path);
    // With Existing::Keep an existing folder is accepted as it is. Otherwise mkpath, which also
    // succeeds for an existing folder, runs, and the mode is set to 0700 either way.
    if (info.exists() && !info.isDir())
        return Error{QStringLiteral("\"%1\" exists and is not a folder").arg(path)};
    if (info.exists() && existing == Existing::Keep)
        return {};
    if (!QDir().mkpath(path))
        return Error{QStringLiteral("Cannot create the folder \"%1\"").arg(path)};
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner))
        return Error{QStringLiteral("Cannot make the folder \"%1\" private").arg(path)};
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

// Returns the size only when `raw` is exactly the lines joined with CRLF, and -1 otherwise. The
// cheap size sum is compared first, so most mismatches skip building the joined copy. For example,
// lines "a" and "bc" need a raw of "a\r\nbc\r\n", size 7.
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
    // A negative expected size returns false, not an error, and nothing is opened.
    if (expectedSize < 0)
        return false;
    const QByteArray bytes = joinLines(lines);
    const auto fail = [&path](int error) {
        return Error{QStringLiteral("Cannot write file \"%1\": %2").arg(path, systemError(error))};
    };
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    // O_NOFOLLOW makes open fail with ELOOP on a link, which is reported as the link refusal; a
    // missing file returns false rather than an error.
    if (fd < 0 && errno == ELOOP)
        return linkRefused(path);
    if (fd < 0)
        return errno == ENOENT ? Result<bool>(false) : Result<bool>(fail(errno));
    struct stat st
    {
    };
    // A size other than the one expected returns false without writing anything.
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
    // Inside a run the append is only recorded; outside a run, fdatasync makes the added bytes
    // durable before the file is closed.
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
    // Guards nest by counting. Only the destruction of the last open guard syncs, and it drops the
    // error; calling sync() directly returns it.
    ++deferredSyncs;
}

DataFile::DeferredSync::~DeferredSync()
{
    if (--deferredSyncs == 0)
        (void)sync();
}

Result<void> DataFile::DeferredSync::sync()
{
    // With nothing written under deferral since the last sync, no system call is made.
    if (!deferredWrites)
        return {};
    // Cleared first: writes made while the sync runs are not covered by it.
    deferredWrites = false;
    auto synced = syncFileSystem(m_rootPath);
    // On failure the flag is set again, so the next sync() tries again.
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
    // syncfs flushes only the file system that holds `path`. errno is saved before close(), which
    // could change it.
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
