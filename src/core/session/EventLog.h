// The event log: one time-stamped line per message the run deleted with a reason, oldest
// first, capped at the number of lines the person chose. The text is kept as bytes and only
// grows or shrinks at its ends, so a log of many megabytes stays cheap to add to; the "Log"
// page follows through appended/trimmed/reset instead of re-reading the whole text.
#pragma once

#include "core/config/Result.h"
#include "core/config/SettingKey.h"
#include "core/data/DataRoot.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class DataRoot;
class SettingsStore;

class EventLog : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    explicit EventLog(QObject* parent = nullptr);

    // Adds the local time stamp and the message as the new last line, then applies the cap.
    // With an empty cap text (the person is typing) the line is added and nothing trimmed.
    void AddLogEntry(const QByteArray& message);

    // Lines separated by CR LF; a text loaded from a file may lack the final line break.
    QByteArray text() const { return m_text; }
    int lineCount() const { return m_lineCount; }
    // "Clear Log Now": empties the text; the file keeps its lines until the next save.
    void clear();

    // The cap as the person typed it, after the change rule: empty, or the decimal form of
    // an integer ("007" becomes "7"; anything that is no integer becomes "1000").
    QString clearAfterText() const { return m_clearAfterText; }
    void setClearAfterText(const QString& text);

    // "Log"/"Clear After" (default 1), then log.dat with its line breaks made CR LF.
    Result<void> load(const DataRoot& root, const SettingsStore& settings);
    // "Log"/"Clear After" as the leading number of the cap text (0 when none), then log.dat.
    Result<void> save(const DataRoot& root, SettingsStore& settings) const;

    // For tests: where AddLogEntry takes the local time from.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    static QString fileName() { return DataRoot::name(DataRoot::File::Log); }
    // "%2d:%02d:%02d (%d/%d/%d) -- ": hour, minute, second, month, day, year.
    static QByteArray timeStamp(const QDateTime& when);
    // An integer: optional blanks and sign, then decimal digits, or hexadecimal digits after
    // "$", "x" or "0x", and nothing else; nullopt otherwise or when it does not fit 32 bits.
    static std::optional<qint32> integerValue(const QString& text);
    // The leading decimal number after optional white space and sign; 0 when there is none.
    static qint32 leadingNumber(const QString& text);
    // The text after the change rule (see clearAfterText()).
    static QString normalisedCap(const QString& text);

signals:
    void changed();
    // One line added at the end (without its line break).
    void appended(const QByteArray& line);
    // This many lines removed from the top.
    void trimmed(int lines);
    // The whole text replaced (load, clear, or a cap that emptied it).
    void reset();
    void clearAfterTextChanged(const QString& text);

private:
    void replaceText(QByteArray text);

    QByteArray m_text;
    int m_lineCount = 0;
    QString m_clearAfterText = SettingKey::of(SettingKey::ClearAfter).defaultValue;
    Clock m_clock;
};
