/*
 * Reader finds line ends with memchr, and lines() and views() collect its lines as copies or as
 * views into the bytes. withCrLf rewrites every break as CR LF.
 */
#include "core/data/LineSplit.h"

#include <cstring>

namespace {

QByteArray withCrLf(QByteArrayView bytes, bool lfCrIsOneBreak)
{
    QByteArray out;
    // Leaves room for roughly one added CR per 30 bytes of bare-LF text.
    out.reserve(bytes.size() + bytes.size() / 30 + 2);
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n') {
            out.append(c);
            continue;
        }
        // For example, "a\n\rb" becomes "a\r\n\r\nb" with toCrLf and "a\r\nb" with
        // toCrLfJoiningLfCr. A CR or LF at the very end still becomes CR LF.
        if (i + 1 < size && c == '\r' && bytes.at(i + 1) == '\n')
            ++i;
        else if (i + 1 < size && lfCrIsOneBreak && c == '\n' && bytes.at(i + 1) == '\r')
            ++i;
        out.append("\r\n", 2);
    }
    return out;
}

} // namespace

bool LineSplit::Reader::next(QByteArrayView& line)
{
    if (m_start >= m_size)
        return false;
    const auto find = [this](qsizetype from, qsizetype to, char c) {
        const void* at = std::memchr(m_data + from, c, size_t(to - from));
        return at ? static_cast<const char*>(at) - m_data : to;
    };
    // The next LF is searched for only after m_start passes it, so a run of bare CRs reuses one LF
    // search and each byte is scanned once.
    if (m_nextLf < m_start)
        m_nextLf = find(m_start, m_size, '\n');
    // The line ends at its first CR or LF; CR LF is one break.
    const qsizetype end = find(m_start, m_nextLf, '\r');
    line = QByteArrayView(m_data + m_start, end - m_start);
    m_start = end + 1;
    // After "a\r\n" this sets m_start to m_size, so the next call returns false and no empty line
    // follows.
    if (end + 1 < m_size && m_data[end] == '\r' && m_data[end + 1] == '\n')
        ++m_start;
    return true;
}

QList<QByteArray> LineSplit::lines(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    Reader reader(bytes);
    for (QByteArrayView line; reader.next(line);)
        lines.append(line.toByteArray());
    return lines;
}

QList<QByteArray> LineSplit::views(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    lines.reserve(bytes.size() / 64 + 1);
    Reader reader(bytes);
    for (QByteArrayView line; reader.next(line);)
        lines.append(QByteArray::fromRawData(line.data(), line.size()));
    return lines;
}

QByteArray LineSplit::toCrLf(QByteArrayView bytes)
{
    return withCrLf(bytes, false);
}

QByteArray LineSplit::toCrLfJoiningLfCr(QByteArrayView bytes)
{
    return withCrLf(bytes, true);
}
