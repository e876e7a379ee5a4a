// What loading found unexpected in the data files and the settings but kept as it was (a NUL
// byte in a list, a setting out of its range): one sentence per problem, naming the file and
// the line or the setting. While one is open, the readers add to it; the workspace opens one
// around its loaders and tells the person once. Outside a load nothing is collected.
#pragma once

#include <QString>
#include <QStringList>

class LoadNotes
{
public:
    LoadNotes();
    ~LoadNotes();
    LoadNotes(const LoadNotes&) = delete;
    LoadNotes& operator=(const LoadNotes&) = delete;

    // Adds to the innermost open LoadNotes; an empty text, a repeat, or no open one: nothing.
    static void add(const QString& note);

    const QStringList& notes() const { return m_notes; }

private:
    QStringList m_notes;
    LoadNotes* m_outer = nullptr;
};
