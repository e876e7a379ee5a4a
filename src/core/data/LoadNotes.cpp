#include "core/data/LoadNotes.h"

namespace {

// Product code is single-threaded: the innermost open collector.
LoadNotes* current = nullptr;

} // namespace

LoadNotes::LoadNotes() : m_outer(current)
{
    current = this;
}

LoadNotes::~LoadNotes()
{
    current = m_outer;
}

void LoadNotes::add(const QString& note)
{
    if (!current || note.isEmpty() || current->m_notes.contains(note))
        return;
    current->m_notes.append(note);
}
