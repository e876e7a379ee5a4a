// Where a line of mail or of a data file ends, written once. A line ends at CR, at LF or at
// CR LF (one break); the break is not part of the line and every other byte, a NUL included,
// stays in its line. A break at the very end adds no empty line; bytes after the last break
// make a last line of their own. What differs between uses is only how the lines are handed
// out (views or copies) and how text is rewritten with CR LF breaks (named variants below).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

class LineSplit
{
public:
    // Walks the lines one by one without copying; the bytes must outlive the views. Linear
    // however the breaks fall, runs of bare CRs in a megabyte message included.
    class Reader
    {
    public:
        explicit Reader(QByteArrayView bytes) : m_data(bytes.data()), m_size(bytes.size()) {}
        // Sets `line` to the next line; false when there is none left.
        bool next(QByteArrayView& line);

    private:
        const char* m_data;
        qsizetype m_size;
        qsizetype m_start = 0;
        qsizetype m_nextLf = -1; // the first LF at or after m_start, found once for many CRs
    };

    // Every line, copied (data files: the lines outlive what was read).
    static QList<QByteArray> lines(QByteArrayView bytes);
    // Every line pointing into `bytes` instead of copying a message that may be megabytes:
    // `bytes` must stay unchanged and alive while any line is used.
    static QList<QByteArray> views(const QByteArray& bytes);

    // Every break written as CR LF, every other byte kept. CR, LF and CR LF are one break each,
    // so LF CR is two: mail going out and headers read from the server.
    static QByteArray toCrLf(QByteArrayView bytes);
    // As toCrLf, but LF CR is one break too: whole texts kept in data files (replies, the log),
    // which other editors may have ended that way.
    static QByteArray toCrLfJoiningLfCr(QByteArrayView bytes);
};
