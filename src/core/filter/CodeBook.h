// Keeps the outstanding request and return codes, writes each change to its file at once (a new
// code is appended, a retired one rewrites the file), and
// finds the first outstanding code (in list order) that a message contains, in time that grows
// with the message rather than with the number of codes. A line of a code file that is not
// exactly 16 capital letters A-Z is not a code: it stays in the file but never matches.
#pragma once

#include "core/config/Result.h"
#include "core/data/DataRoot.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_map>

class IssueTimes;

class CodeBook : public QObject
{
    Q_OBJECT

public:
    enum class Kind
    {
        Request,
        Return
    };

    explicit CodeBook(QObject* parent = nullptr);

    // Where reqcodes.dat and retcodes.dat live; set before loading or issuing.
    void setDataRoot(const DataRoot& root) { m_root = root; }
    // Where each new code's issue time is noted, and looked up by FindCode's cutoff.
    void setIssueTimes(IssueTimes* times) { m_times = times; }

    Result<void> LoadRequestCodes() { return load(Kind::Request); }
    Result<void> LoadReturnCodes() { return load(Kind::Return); }
    Result<void> load(Kind kind);

    // Draws a code, appends it and writes the file. When the file cannot be written the list
    // stays as it was (list and file stay equal) and the error names the file.
    Result<QByteArray> IssueRequestCode() { return issue(Kind::Request); }
    Result<QByteArray> IssueReturnCode() { return issue(Kind::Return); }
    Result<QByteArray> issue(Kind kind);

    // Removes the code at `index`, writes the file and reads it back. On a failed write
    // nothing changes.
    Result<void> RetireRequestCode(int index) { return retire(Kind::Request, index); }
    Result<void> RetireReturnCode(int index) { return retire(Kind::Return, index); }
    Result<void> retire(Kind kind, int index);

    // The index of the first code in list order that occurs inside one of the lines; only
    // codes of the issued form match (a one-letter line would match almost any message), and
    // no code is found across a line break. With a valid `issuedSince`, a code issued before
    // it has expired and matches nothing.
    std::optional<int> FindCode(Kind kind, const QList<QByteArray>& lines,
                                const QDateTime& issuedSince = {}) const;

    // Removes every code issued before `cutoff` in one rewrite of the file; how many went.
    // Lines that are no code stay.
    Result<int> retireExpired(Kind kind, const QDateTime& cutoff);

    const QList<QByteArray>& RequestCodes() const { return m_books[0].codes; }
    const QList<QByteArray>& ReturnCodes() const { return m_books[1].codes; }
    const QList<QByteArray>& codes(Kind kind) const { return book(kind).codes; }

    QString fileName(Kind kind) const;

    // Reseeds the program's generator from the system's secure random source, so that a
    // challenge's codes cannot be computed from the moment it was sent.
    static void SeedCodeGenerator();

    // The length of the codes this program issues.
    static constexpr int CodeLength = 16;

Q_SIGNALS:
    void changed(CodeBook::Kind kind);

private:
    // A 16-byte code as two machine words, so a window of a line is looked up without
    // allocating.
    struct Key
    {
        quint64 high = 0;
        quint64 low = 0;
        static Key of(const char* bytes)
        {
            Key key;
            std::memcpy(&key.high, bytes, 8);
            std::memcpy(&key.low, bytes + 8, 8);
            return key;
        }
        bool operator==(const Key&) const = default;
    };
    struct KeyHash
    {
        size_t operator()(const Key& key) const noexcept
        {
            return static_cast<size_t>(key.high * 0x9E3779B97F4A7C15ull ^ key.low);
        }
    };

    struct Book
    {
        QList<QByteArray> codes;
        // Every 16-capital-letter code -> its first index in `codes`.
        std::unordered_map<Key, int, KeyHash> firstIndex;
        // The file's size while it holds exactly `codes`, one per CR LF line, so that a new
        // code can be appended instead of rewriting every outstanding one; -1 otherwise.
        qint64 fileSize = -1;
    };

    Book& book(Kind kind) { return m_books[kind == Kind::Request ? 0 : 1]; }
    const Book& book(Kind kind) const { return m_books[kind == Kind::Request ? 0 : 1]; }
    static void reindex(Book& book);
    static void indexOne(Book& book, int index);
    static bool isRegularCode(const QByteArray& code);
    // Tells the open LoadNotes about lines of a code file that are not codes.
    void noteOddLines(Kind kind) const;

    bool isExpired(Kind kind, const QByteArray& code, const QDateTime& cutoff) const;
    // Writes `remaining` as the kind's file and reads it back into the list.
    Result<void> rewrite(Kind kind, QList<QByteArray> remaining);

    DataRoot m_root;
    IssueTimes* m_times = nullptr;
    Book m_books[2];
};
