/*
 * Keeps a sender list's entries as single lines in the order they were added. It matches a sender
 * against them by plain byte search.
 */
#include "core/lists/SenderList.h"

#include "core/data/DataFile.h"

void SenderList::append(const QByteArray& entry)
{
    // Each entry is made one line before it is stored, so that it can be written back as exactly
    // one line of the file.
    insertAt(count(), DataFile::asOneLine(entry));
}

void SenderList::append(const QList<QByteArray>& added)
{
    QList<QByteArray> lines;
    lines.reserve(added.size());
    for (const QByteArray& entry : added)
        lines.append(DataFile::asOneLine(entry));
    insertAt(count(), std::move(lines));
}

void SenderList::setEntries(QList<QByteArray> entries)
{
    replaceAll(std::move(entries));
}

int SenderList::firstMatchIn(const QByteArray& senderText) const
{
    const QList<QByteArray>& list = entries();
    for (int i = 0; i < list.size(); ++i) {
        if (!list.at(i).isEmpty() && senderText.contains(list.at(i)))
            return i;
    }
    return -1;
}

Result<void> SenderList::load(const QString& path)
{
    auto lines = DataFile::readLines(path);
    if (!lines)
        return lines.error();
    setEntries(std::move(*lines));
    return {};
}
