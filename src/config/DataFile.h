// Reads and writes the data files as bytes: line lists (one entry per line) and whole texts.
// Every write replaces the file atomically and leaves it private to the user (0600).
#pragma once

#include "config/Result.h"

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
};
