// Remembers whom Quorvex answered automatically and how many challenges went out today, so that
// no sender gets more than one automatic reply per period and a burst of strangers (or two
// autoresponders answering each other) cannot turn the filter into a mail bomb. The record
// lives in data/replies.dat and every change reaches it at once (appended as a line, the file
// rewritten whole only when old lines outnumber the live ones), so it survives a crash.
#pragma once

#include "core/config/Result.h"
#include "core/config/SettingKey.h"
#include "core/data/DataRoot.h"
#include "core/data/GrowingFile.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

class SettingsStore;

class ReplyThrottle
{
public:
    struct Limits
    {
        // at most one automatic reply per sender in this period
        int periodHours = SettingKey::of(SettingKey::ReplyPeriodHours).defaultInteger();
        // at most this many challenges per local day
        int dailyChallenges = SettingKey::of(SettingKey::DailyChallengeLimit).defaultInteger();
    };

    enum class Verdict
    {
        Allowed,
        RecentlyAnswered,
        DailyLimitReached
    };

    static QString fileName() { return DataRoot::name(DataRoot::File::Replies); }
    static Limits readLimits(const SettingsStore& settings);
    static void writeLimits(SettingsStore& settings, const Limits& limits);

    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }

    // A missing file is an empty record (older data roots have none).
    Result<void> load(const QString& path);

    Verdict check(const QByteArray& address, bool challenge, const QDateTime& now) const;
    // Notes a reply to `address` (a challenge counts toward the daily limit) and writes the file.
    Result<void> record(const QByteArray& address, bool challenge, const QDateTime& now);

    int challengesOn(const QDate& day) const { return day == m_day ? m_challenges : 0; }
    // Replies are keyed by the address without regard to case or surrounding blanks.
    static QByteArray key(const QByteArray& address);
    // A reason for the log, empty for Allowed.
    static QByteArray reason(Verdict verdict);

private:
    Result<void> save();
    QList<QByteArray> allLines() const;
    QByteArray dayLine() const;

    GrowingFile m_file;
    Limits m_limits;
    QDate m_day;
    int m_challenges = 0;
    QHash<QByteArray, qint64> m_lastReply; // key -> seconds since the epoch
};
