// Reads and writes the data files as bytes: line lists (one entry per line) and whole texts.
// Every write replaces the file atomically and leaves it private to the user (0600); a file
// that only grows (codes issued, replies sent, copies held) may instead get its new lines
// appended, which leaves the old ones untouched.
#pragma once

#include "core/config/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

class DataFile
{
public:
    // Splits at CR, LF or CR LF, keeps empty lines, stops at a NUL byte; a line break at the
    // very end adds no empty entry.
    static QList<QByteArray> splitLines(const QByteArray& bytes);
    // Turns CR, LF, CR LF and LF CR into CR LF and stops at a NUL byte.
    static QByteArray normaliseText(const QByteArray& bytes);
    // Every entry followed by CR LF.
    static QByteArray joinLines(const QList<QByteArray>& lines);

    static Result<QByteArray> readBytes(const QString& path);
    static Result<QList<QByteArray>> readLines(const QString& path);
    static Result<QByteArray> readText(const QString& path);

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
    // returns, unless a DeferredSync is open.
    static Result<bool> appendLines(const QString& path, qint64 expectedSize,
                                    const QList<QByteArray>& lines);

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
