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

    // Splits at CR, LF or CR LF and keeps empty lines and every other byte (a NUL included);
    // a line break at the very end adds no empty entry.
    static QList<QByteArray> splitLines(const QByteArray& bytes);
    // Turns CR, LF, CR LF and LF CR into CR LF; every other byte is kept.
    static QByteArray normaliseText(const QByteArray& bytes);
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

    // Writes a new file beside `path` and renames it over `path`, so that a crash leaves the
    // old file or the new one, never a mix, and a link in the file's place is never followed.
    // A symbolic link at `path` is refused with an error that names it.
    static Result<void> writeBytes(const QString& path, const QByteArray& bytes);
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

    // Creates `path` empty and private to the user for a scratch file written piece by piece
    // (a message being fetched); returns its descriptor. A symbolic link there is refused,
    // named; a file left there before is removed first, never written in place (it may be a
    // second name of a held copy).
    static Result<int> createScratch(const QString& path);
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
