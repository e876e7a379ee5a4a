// What earlier checks decided about the messages they left on the server, by unique id and
// size, with the fingerprint of every input each decision read (DecisionInputs), so that a
// check fetches only the messages that are new or whose decision may no longer hold. Lives in
// data/known.dat: a decision is appended as it is made, and the file is written whole once
// ids the server no longer has make up much of it, so it stays about as large as the mailbox.
// It is never the only copy of anything: a missing or damaged file means one check that
// fetches every message.
#pragma once

#include "core/config/Result.h"
#include "core/data/GrowingFile.h"
#include "core/filter/DecisionInput.h"
#include "core/filter/MessageHandler.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

class DecisionInputs;

class KnownMessages
{
public:
    struct Record
    {
        qint64 size = -1;
        std::optional<QByteArray> sender; // none for a message without a sender
        QList<std::pair<DecisionInput, QByteArray>> fingerprints;
    };

    // Reads the file; what is missing, unreadable or not in its form is simply not known.
    void load(const QString& path);

    // Whether a decision on the message with this id and size is remembered.
    bool knows(const QByteArray& id, qint64 size) const;
    // Whether that decision still holds: every input it read has its fingerprint of then.
    bool holds(const QByteArray& id, qint64 size, DecisionInputs& inputs) const;

    // Remembers a settled keep (Decision::settledKeep()) with the fingerprints its inputs have
    // now, and appends it to the file. Anything else only forgets the id.
    Result<void> remember(const QByteArray& id, qint64 size,
                          const MessageHandler::Decision& decision, DecisionInputs& inputs);
    void forget(const QByteArray& id) { m_records.remove(id); }
    // Forgets every id that is not on the server any more and writes the file whole when
    // forgotten lines make up much of it.
    Result<void> keepOnly(const QSet<QByteArray>& onServer);

    int count() const { return int(m_records.size()); }
    const Record* find(const QByteArray& id) const;

    // One record as a line of the file, and back (none for a line not in that form).
    static QByteArray toLine(const QByteArray& id, const Record& record);
    static std::optional<std::pair<QByteArray, Record>> fromLine(const QByteArray& line);

private:
    QList<QByteArray> allLines() const;

    GrowingFile m_file;
    bool m_ours = false; // the file starts with our heading, so lines may be appended
    QHash<QByteArray, Record> m_records;
};
