/*
 * Keeps two lists of codes, request and return, each mirrored in its own data file, and finds
 * which stored code appears in a message's lines. Codes of exactly CodeLength capitals go into
 * firstIndex, so each line can be scanned window by window; any other non-empty code goes into
 * oddIndexes and is searched by substring. load replaces a list from its file. issue and retire
 * write the file before the list keeps their change. All three emit changed. FindCode reports the
 * lowest position among the codes found.
 */
#include "mail/CodeBook.h"

#include "config/DataFile.h"
#include "mail/CodeGenerator.h"

namespace {

bool isCapital(char c)
{
    return c >= 'A' && c <= 'Z';
}

} // namespace

CodeBook::CodeBook(QObject* parent) : QObject(parent) {}

QString CodeBook::fileName(Kind kind) const
{
    return m_root.file(kind == Kind::Request ? QStringLiteral("reqcodes.dat")
                                             : QStringLiteral("retcodes.dat"));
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

// Empty lines are skipped. try_emplace keeps the first position of a duplicated code, so the
// lowest one wins.
void CodeBook::indexOne(Book& book, int index)
{
    const QByteArray& code = book.codes.at(index);
    if (code.isEmpty())
        return;
    if (isRegularCode(code))
        book.firstIndex.try_emplace(Key::of(code.constData()), index);
    else
        book.oddIndexes.append(index);
}

void CodeBook::reindex(Book& book)
{
    book.firstIndex.clear();
    book.oddIndexes.clear();
    book.firstIndex.reserve(static_cast<size_t>(book.codes.size()));
    for (int i = 0; i < book.codes.size(); ++i)
        indexOne(book, i);
}

Result<void> CodeBook::load(Kind kind)
{
    auto lines = DataFile::readLines(fileName(kind));
    if (!lines)
        return lines.error();
    Book& b = book(kind);
    b.codes = std::move(*lines);
    reindex(b);
    Q_EMIT changed(kind);
    return {};
}

Result<QByteArray> CodeBook::issue(Kind kind)
{
    Book& b = book(kind);
    QByteArray code = CodeGenerator::instance().NewCode();
    b.codes.append(code);
    // If the write fails, the new code is dropped again so that list and file agree; it is indexed
    // only after success.
    if (auto written = DataFile::writeLines(fileName(kind), b.codes); !written) {
        b.codes.removeLast();
        return written.error();
    }
    indexOne(b, static_cast<int>(b.codes.size()) - 1);
    Q_EMIT changed(kind);
    return code;
}

Result<void> CodeBook::retire(Kind kind, int index)
{
    Book& b = book(kind);
    if (index < 0 || index >= b.codes.size())
        return Error{QStringLiteral("No code number %1 in \"%2\".").arg(index).arg(fileName(kind))};
    // The removal works on a copy, so a failed write leaves the list untouched.
    QList<QByteArray> remaining = b.codes;
    remaining.removeAt(index);
    if (auto written = DataFile::writeLines(fileName(kind), remaining); !written)
        return written.error();
    // Read back what was written, so that the list is what the file holds.
    auto reread = DataFile::readLines(fileName(kind));
    // If the reread fails, the list as written is kept, but the error is still returned after
    // changed. Removal shifts later positions, hence the full reindex.
    b.codes = reread ? std::move(*reread) : std::move(remaining);
    reindex(b);
    Q_EMIT changed(kind);
    if (!reread)
        return reread.error();
    return {};
}

std::optional<int> CodeBook::FindCode(Kind kind, const QList<QByteArray>& lines) const
{
    const Book& b = book(kind);
    if (b.codes.isEmpty())
        return std::nullopt;
    int best = -1;
    const auto consider = [&best](int index) {
        if (best < 0 || index < best)
            best = index;
    };

    if (!b.firstIndex.empty()) {
        for (const QByteArray& line : lines) {
            const char* data = line.constData();
            const qsizetype size = line.size();
            // Overlapping windows are tried. If CodeLength were 8, a run of 10 capitals would be
            // looked up at i = 7, 8 and 9, each time for the 8 bytes ending there.
            qsizetype run = 0; // capitals ending at position i
            for (qsizetype i = 0; i < size; ++i) {
                if (!isCapital(data[i])) {
                    run = 0;
                    continue;
                }
                if (++run < CodeLength)
                    continue;
                const auto it = b.firstIndex.find(Key::of(data + i + 1 - CodeLength));
                if (it != b.firstIndex.end()) {
                    consider(it->second);
                    // Position 0 cannot be beaten, so the scan stops.
                    if (best == 0)
                        return 0;
                }
            }
        }
    }

    // Codes of another form: only ones that could still beat the best index found so far.
    for (int index : b.oddIndexes) {
        // oddIndexes is built in ascending order and issue appends larger positions. Once one
        // position cannot beat best, none after it can.
        if (best >= 0 && index >= best)
            break;
        const QByteArray& code = b.codes.at(index);
        for (const QByteArray& line : lines) {
            if (line.contains(code)) {
                consider(index);
                break;
            }
        }
    }
    if (best < 0)
        return std::nullopt;
    return best;
}
