// One of the four sender lists (accepted or refused addresses or domains): entries in file
// order, appended at the end, matched as they are stored. Shared by the run, the request
// commands and the "Addresses" page, so a change from any of them shows everywhere at once.
#pragma once

#include "core/lists/EntryList.h"

class SenderList : public EntryList
{
    Q_OBJECT

public:
    using EntryList::EntryList;

    // At the end, with no check for empty text or duplicates.
    void append(const QByteArray& entry);
    // Several at the end in one step (a move of many rows between lists).
    void append(const QList<QByteArray>& entries);
    void setEntries(QList<QByteArray> entries);

    // The first entry, in list order, whose bytes occur in the sender text (case-sensitive);
    // an empty entry never matches. -1 when none does.
    int firstMatchIn(const QByteArray& senderText) const;

    // Replaces the entries with the file's lines; on failure the list is left as it was.
    Result<void> load(const QString& path);
};
