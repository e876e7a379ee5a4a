#include "core/filter/CodeBook.h"

#include "core/data/DataFile.h"
#include "core/data/DataRoot.h"
#include "core/data/LineSplit.h"
#include "core/data/LoadNotes.h"
#include "core/filter/CodeGenerator.h"
#include "core/filter/IssueTimes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

IssueTimes::Kind timesKind(CodeBook::Kind kind)
{
    return kind == CodeBook::Kind::Request ? IssueTimes::Kind::RequestCode
                                           : IssueTimes::Kind::ReturnCode;
}

bool isCapital(char c)
{
    return c >= 'A' && c <= 'Z';
}

// Bit k set when data[k] (k < 16) is a capital letter. Every message is scanned this way, so
// it looks at sixteen bytes at once where the processor can.
unsigned capitalMask(const char* data)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('A'));
    // Capitals are the bytes whose unsigned distance from 'A' is at most 25.
    const __m128i capital = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(25)), offset);
    return unsigned(_mm_movemask_epi8(capital));
#else
    unsigned mask = 0;
    for (int k = 0; k < 16; ++k)
        mask |= unsigned(isCapital(data[k])) << k;
    return mask;
#endif
}

// Calls `window(start)` for every start of sixteen capitals in a row within data[0..size).
template <typename Window>
bool forEachCapitalWindow(const char* data, qsizetype size, Window window)
{
    static_assert(CodeBook::CodeLength == 16);
    if (size < 16)
        return true;
    // The run of capitals that ends where the current block starts. A run long enough for a
    // code either fills whole blocks or crosses a block's edge, so a block's first and last
    // capitals are all that need counting.
    qsizetype run = 0;
    const auto windowsOf = [&](qsizetype end) {
        for (qsizetype start = end - run; start + 16 <= end; ++start)
            if (!window(start))
                return false;
        return true;
    };
    for (qsizetype at = 0; at < size; at += 16) {
        // The last, short block is read as the line's last sixteen bytes (the line has at
        // least sixteen), shifted so that bytes past the end count as no capitals.
        const unsigned mask = at + 16 <= size ? capitalMask(data + at)
                                              : capitalMask(data + size - 16) >> (16 - (size - at));
        if (mask == 0xFFFFu) {
            run += 16;
            continue;
        }
        const int first = __builtin_ctz(~mask); // capitals at the block's start
        const int last = 15 - (31 - __builtin_clz(~mask & 0xFFFFu)); // capitals at its end
        if (run + first >= 16) {
            run += first;
            if (!windowsOf(at + first))
                return false;
        }
        run = last;
    }
    return run < 16 || windowsOf(size);
}

} // namespace

CodeBook::CodeBook(QObject* parent) : QObject(parent) {}

QString CodeBook::fileName(Kind kind) const
{
    return m_root.file(kind == Kind::Request ? DataRoot::File::ReqCodes : DataRoot::File::RetCodes);
}

void CodeBook::SeedCodeGenerator()
{
    CodeGenerator::instance().seedSecurely();
}

bool CodeBook::isRegularCode(const QByteArray& code)
{
    if (code.size() != CodeLength)
        return false;
    for (char c : code)
        if (!isCapital(c))
            return false;
    return true;
}

void CodeBook::indexOne(Book& book, int index)
{
    const QByteArray& code = book.codes.at(index);
    if (isRegularCode(code))
        book.firstIndex.try_emplace(Key::of(code.constData()), index);
}

void CodeBook::reindex(Book& book)
{
    book.firstIndex.clear();
    book.firstIndex.reserve(static_cast<size_t>(book.codes.size()));
    for (int i = 0; i < book.codes.size(); ++i)
        indexOne(book, i);
}

Result<void> CodeBook::load(Kind kind)
{
    const auto raw = DataFile::readBytes(fileName(kind));
    if (!raw)
        return raw.error();
    Book& b = book(kind);
    b.codes = LineSplit::lines(*raw);
    b.fileSize = DataFile::canonicalSize(*raw, b.codes);
    reindex(b);
    noteOddLines(kind);
    Q_EMIT changed(kind);
    return {};
}

void CodeBook::noteOddLines(Kind kind) const
{
    // Empty lines are left unmentioned: they harm nothing and editors leave them.
    const QList<QByteArray>& codes = book(kind).codes;
    QStringList lines;
    int count = 0;
    for (int i = 0; i < codes.size(); ++i) {
        if (codes.at(i).isEmpty() || isRegularCode(codes.at(i)))
            continue;
        if (++count <= 5)
            lines.append(QString::number(i + 1));
    }
    if (count == 0)
        return;
    if (count > lines.size())
        lines.append(QStringLiteral("%1 more").arg(count - lines.size()));
    const QString what =
        kind == Kind::Request ? QStringLiteral("request") : QStringLiteral("return");
    const QString found =
        count == 1 ? QStringLiteral("a line that is not a %1 code").arg(what)
                   : QStringLiteral("%1 lines that are not %2 codes").arg(count).arg(what);
    LoadNotes::add(QStringLiteral("The file \"%1\" holds %2 (16 capital letters A to Z): %3 %4. "
                                  "%5 kept in the file, but never taken for a code.")
                       .arg(fileName(kind), found,
                            count == 1 ? QStringLiteral("line") : QStringLiteral("lines"),
                            lines.join(QStringLiteral(", ")),
                            count == 1 ? QStringLiteral("It is") : QStringLiteral("They are")));
}

Result<QByteArray> CodeBook::issue(Kind kind)
{
    Book& b = book(kind);
    QByteArray code = CodeGenerator::instance().NewCode();
    const QString path = fileName(kind);
    // Appending keeps a run's cost per challenge flat however many codes are outstanding; a
    // file that is not exactly what was loaded is rewritten whole.
    auto appended = DataFile::appendLines(path, b.fileSize, {code});
    if (!appended)
        return appended.error();
    b.codes.append(code);
    if (*appended) {
        b.fileSize += code.size() + 2;
    } else {
        if (auto written = DataFile::writeLines(path, b.codes); !written) {
            b.codes.removeLast();
            return written.error();
        }
        b.fileSize = DataFile::joinLines(b.codes).size();
    }
    indexOne(b, static_cast<int>(b.codes.size()) - 1);
    if (m_times)
        m_times->stamp(timesKind(kind), code, QDateTime::currentDateTime());
    Q_EMIT changed(kind);
    return code;
}

Result<void> CodeBook::retire(Kind kind, int index)
{
    Book& b = book(kind);
    if (index < 0 || index >= b.codes.size())
        return Error{QStringLiteral("No code number %1 in \"%2\".").arg(index).arg(fileName(kind))};
    QList<QByteArray> remaining = b.codes;
    remaining.removeAt(index);
    return rewrite(kind, std::move(remaining));
}

Result<int> CodeBook::retireExpired(Kind kind, const QDateTime& cutoff)
{
    QList<QByteArray> remaining;
    // Lines that are no code stay in the file, as they always do.
    for (const QByteArray& code : book(kind).codes)
        if (!isRegularCode(code) || !isExpired(kind, code, cutoff))
            remaining.append(code);
    const int gone = int(book(kind).codes.size() - remaining.size());
    if (gone == 0)
        return 0;
    if (auto written = rewrite(kind, std::move(remaining)); !written)
        return written.error();
    return gone;
}

bool CodeBook::isExpired(Kind kind, const QByteArray& code, const QDateTime& cutoff) const
{
    return m_times && m_times->expired(timesKind(kind), code, cutoff);
}

Result<void> CodeBook::rewrite(Kind kind, QList<QByteArray> remaining)
{
    Book& b = book(kind);
    if (auto written = DataFile::writeLines(fileName(kind), remaining); !written)
        return written.error();
    // Read back what was written, so that the list is what the file holds.
    const auto reread = DataFile::readBytes(fileName(kind));
    if (reread) {
        b.codes = LineSplit::lines(*reread);
        b.fileSize = DataFile::canonicalSize(*reread, b.codes);
    } else {
        b.codes = std::move(remaining);
        b.fileSize = -1;
    }
    reindex(b);
    Q_EMIT changed(kind);
    if (!reread)
        return reread.error();
    return {};
}

std::optional<int> CodeBook::FindCode(Kind kind, const QList<QByteArray>& lines,
                                      const QDateTime& issuedSince) const
{
    const Book& b = book(kind);
    if (b.firstIndex.empty())
        return std::nullopt;
    int best = -1;
    for (const QByteArray& line : lines) {
        const char* data = line.constData();
        const bool goOn = forEachCapitalWindow(data, line.size(), [&](qsizetype start) {
            const auto it = b.firstIndex.find(Key::of(data + start));
            if (it != b.firstIndex.end() && (best < 0 || it->second < best) &&
                !isExpired(kind, b.codes.at(it->second), issuedSince))
                best = it->second;
            return best != 0; // the first line of the list cannot be beaten
        });
        if (!goOn)
            return 0;
    }
    if (best < 0)
        return std::nullopt;
    return best;
}
