// Reads and writes the data files as bytes: line lists (one entry per line) and whole texts.
// Reading never drops a byte: what a file's kind does not expect (a NUL, a control byte in an
// entry) is kept and reported once per load through LoadNotes, naming the file and the line.
// Every write replaces the file atomically and leaves it private to the user (0600); a file
// that only grows (codes issued, replies sent, copies held) may instead get its new lines
// appended, which leaves the old ones untouched. Nothing is ever written through a symbolic
// link: a link in a data file's place would send the bytes outside the data root.
#pragma once

#include "core/config/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class DataFile
{
public:
    // What a file's lines are, for telling what in them is unexpected.
    enum class Content
    {
        Entries, // entries the person keeps (lists, passwords): a NUL or control byte is odd
        Records, // lines the program writes from mail (requests): only a NUL is odd
        Text,    // a whole text (replies, the log): only a NUL is odd
    };

    // Lines are split by LineSplit::lines; whole texts get CR LF breaks by
    // LineSplit::toCrLfJoiningLfCr.

    // Every entry followed by CR LF.
    static QByteArray joinLines(const QList<QByteArray>& lines);
    // An entry or a header field is one line of a data file: a CR or LF inside it would split
    // it at the next load and a NUL would make it an odd line. They become spaces. Every
    // text from mail or from the person that goes into a line of a data file passes here.
    static QByteArray asOneLine(QByteArray text);
    // One sentence naming the file and the lines that hold what `content` does not expect
    // (see Content); empty when there is nothing. Reads only the bytes given.
    static QString unexpected(const QString& path, const QByteArray& bytes, Content content);

    static Result<QByteArray> readBytes(const QString& path);
    // readLines and readText report what unexpected() finds to the LoadNotes in effect.
    static Result<QList<QByteArray>> readLines(const QString& path,
                                               Content content = Content::Entries);
    static Result<QByteArray> readText(const QString& path);

    // How long a write waits for the disk before the file takes its name.
    enum class Wait
    {
        // The bytes reach the disk first; under a DeferredSync its sync covers the new name.
        Disk,
        // Under a DeferredSync its sync covers bytes and name (the writing starts at once);
        // otherwise the bytes, then the name in its folder, reach the disk before commit ends.
        WithRun,
        // Never waited for: a scratch copy that nothing keeps across a crash.
        Never,
    };

    // The one way a data file is written: the new file is made afresh under a temporary name
    // on the same file system, private to the user (0600) and never through a link, filled
    // piece by piece, and renamed over `path` by commit(), so that a crash leaves the old file
    // or the new one, never a mix. Dropped without commit() (or abandon()ed), it leaves no
    // trace and `path` as it was. The first failed write is kept for commit() to report, so a
    // caller streaming pieces checks only there.
    class Writer
    {
    public:
        // `temp` names the new file until commit() when it must have a known name (a file
        // left there is removed first, never written in place: it may be a second name of a
        // held copy); by default it is a fresh unique name beside `path`. A symbolic link at
        // `path` or at `temp` is refused, named.
        static Result<Writer> open(const QString& path, Wait wait = Wait::Disk,
                                   const QString& temp = {});
        Writer(Writer&& other) noexcept;
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
        Writer& operator=(Writer&&) = delete;
        ~Writer();

        void write(QByteArrayView bytes);
        Result<void> commit();
        void abandon();

    private:
        Writer(QString path, QString temp, int fd, Wait wait);
        bool flush();
        Error failed(int error);

        QString m_path;
        QString m_temp;
        int m_fd = -1;
        Wait m_wait = Wait::Disk;
        QByteArray m_buffer;
        int m_error = 0;
    };

    // A whole file written through a Writer.
    static Result<void> writeBytes(const QString& path, const QByteArray& bytes,
                                   Wait wait = Wait::Disk);
    static Result<void> writeLines(const QString& path, const QList<QByteArray>& lines);
    static Result<void> writeText(const QString& path, const QByteArray& text);

    // The size a file has when it holds exactly these lines as writeLines() writes them, or -1
    // when `raw` (what was read) is not in that form (a NUL, a bare CR or LF, no final break).
    // Only a file in that form can take appended lines without changing how it reads.
    static qint64 canonicalSize(const QByteArray& raw, const QList<QByteArray>& lines);

    // Appends lines to a file that still holds exactly `expectedSize` bytes (what the caller
    // last read or wrote). Returns false and writes nothing when the file is missing or has
    // another size, so that the caller rewrites it whole instead. A write that fails part way
    // is cut back, so the file never keeps half a line. The lines reach the disk before this
    // returns, unless a DeferredSync is open. A symbolic link at `path` is refused, named.
    static Result<bool> appendLines(const QString& path, qint64 expectedSize,
                                    const QList<QByteArray>& lines);

    // Gives the file `existing` the new name `path` as well (no second write of its bytes),
    // private to the user, waiting for the disk as `wait` says. Fails, leaving nothing at
    // `path`, where the two cannot share the file (another file system): the caller then
    // writes a copy.
    static Result<void> addName(const QString& existing, const QString& path, Wait wait);

    // What to do with a folder that is there already.
    enum class Existing
    {
        Keep,        // the person's folder, left as they made it
        MakePrivate, // the program's own folder, made private again
    };
    // Creates the folder `path` (and missing parents) private to the user (0700).
    static Result<void> makeFolder(const QString& path, Existing existing = Existing::Keep);
    // The error for a symbolic link found where a data file is written; names the link.
    static Error linkRefused(const QString& path);
    // Whether `path` itself (not what it may point to) is a symbolic link.
    static bool isLink(const QString& path);

    // While one is open, appended lines and held copies go to the system's cache without
    // waiting for the disk; sync() (or the end of the last one) then makes everything on the
    // data root's file system durable at once, when anything was written meanwhile (a check
    // that found nothing does not flush the whole disk). A mail check opens one for its messages
    // and syncs before the logout that makes its deletions final: a crash of the program loses
    // nothing written, and a power cut before the sync deletes nothing from the server.
    class DeferredSync
    {
    public:
        explicit DeferredSync(QString rootPath);
        ~DeferredSync();
        DeferredSync(const DeferredSync&) = delete;
        DeferredSync& operator=(const DeferredSync&) = delete;
        Result<void> sync();

    private:
        QString m_rootPath;
    };
    // True while a DeferredSync is open: writers may leave durability to its sync(), and
    // say so with noteDeferredWrite() so that a sync happens only after writes.
    static bool syncDeferred();
    static void noteDeferredWrite();
    // Makes every write on the file system that holds `path` durable.
    static Result<void> syncFileSystem(const QString& path);
};
