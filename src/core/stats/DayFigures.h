// One local day's figures of the filter: how many messages had each outcome, and the senders
// refused most often that day. It is one line of the statistics file, and also the tally a
// mail check keeps while it decides messages.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <array>
#include <optional>
#include <utility>

class DayFigures
{
public:
    enum class Category
    {
        Kept,       // reached the inbox
        Challenged, // deleted, and the sender was asked to confirm (or told it is pending)
        Refused,    // deleted: the sender or its domain is refused
        Silent,     // deleted without any reply (automated mail, delete technique, daily cap...)
        Requests,   // a stranger answered a challenge: a new pending request
        Returned,   // one of our own replies came back undeliverable
        Delivered,  // handed back to the inbox from the quarantine
    };
    static constexpr int categoryCount = 7;
    static constexpr std::array<Category, categoryCount> categories{
        Category::Kept,     Category::Challenged, Category::Refused,  Category::Silent,
        Category::Requests, Category::Returned,   Category::Delivered};
    // The word the file and `quorvexctl stats` use for a category: "kept", "challenged"...
    static QByteArray categoryName(Category category);
    // How many refused senders a day keeps: enough for "the busiest", small enough that a
    // flood of one-off spammers cannot grow the file.
    static constexpr int maxRefusedSenders = 10;

    DayFigures() = default;
    explicit DayFigures(QDate day) : m_date(day) {}

    QDate date() const { return m_date; }
    void setDate(QDate day) { m_date = day; }

    int count(Category category) const { return m_counts[std::size_t(category)]; }
    void add(Category category, int n = 1);
    // A refused message's sender, by its address key (compared without regard to case).
    void addRefusedSender(const QByteArray& addressKey, int n = 1);
    const QHash<QByteArray, int>& refusedSenders() const { return m_refusedBy; }
    // The senders refused most often, most first (ties by address), at most `limit`.
    static QList<std::pair<QByteArray, int>> busiest(const QHash<QByteArray, int>& senders,
                                                     int limit);

    // Adds another tally's counts and senders; the senders stay bounded.
    void merge(const DayFigures& other);
    // Messages the filter decided (everything but deliveries from the quarantine).
    int decided() const;
    bool isEmpty() const;

    // "2026-12-13 kept=5 challenged=1 ... refusedby=3:spam%40junk.test"; fields this version
    // does not know, read from a line a later one wrote, are written back as they were.
    QByteArray toLine() const;
    // nullopt for a line that is no day of figures (it is kept by the caller as it was).
    static std::optional<DayFigures> fromLine(const QByteArray& line);

    bool operator==(const DayFigures& other) const = default;

private:
    QDate m_date;
    std::array<int, categoryCount> m_counts{};
    QHash<QByteArray, int> m_refusedBy;
    QList<QByteArray> m_otherFields;
};
