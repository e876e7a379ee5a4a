// The five automatic-reply texts and the switch that silences replies to refused senders.
// The sending code reads the texts here each time it composes, so an edit on the
// "Auto-Responses" page counts at once, before it is saved.
#pragma once

#include "core/config/Result.h"

#include <QByteArray>
#include <QObject>
#include <array>

class DataRoot;
class SettingsStore;

class ReplyTexts : public QObject
{
    Q_OBJECT

public:
    enum class Reply
    {
        Unknown,
        Acceptance,
        Refusal,
        RepeatOffense,
        Pending
    };
    static constexpr int ReplyCount = 5;

    using QObject::QObject;

    // The whole text, line breaks CR LF, nothing added after the last line.
    QByteArray text(Reply reply) const;
    void setText(Reply reply, QByteArray text);

    bool repeatOffendersNoMessage() const { return m_repeatOffendersNoMessage; }
    void setRepeatOffendersNoMessage(bool noMessage);

    // The five files in the order unknown, accept, refuse, offense, pending, then the switch.
    // Every file is tried; a text whose file cannot be read keeps its old content, and the
    // error names each file that failed.
    Result<void> load(const DataRoot& root, const SettingsStore& settings);
    Result<void> save(const DataRoot& root, SettingsStore& settings) const;

    static QString fileName(Reply reply);

signals:
    void changed();

private:
    std::array<QByteArray, ReplyCount> m_texts;
    bool m_repeatOffendersNoMessage = false;
};
