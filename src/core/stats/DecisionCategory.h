// Which figure of the statistics a decided message counts toward. Every kind of decision the
// filter can make is sorted here, in one place, so a new outcome has one line to add.
#pragma once

#include "core/filter/MessageHandler.h"
#include "core/stats/DayFigures.h"

#include <optional>

class DecisionCategory
{
public:
    // nullopt for a message that is no new decision: our own stealth or quarantine copy
    // coming back (the original was counted already).
    static std::optional<DayFigures::Category> of(const MessageHandler::Decision& decision);
    // Adds a decision to a tally: its category, and its sender when it was refused.
    static void count(DayFigures& tally, const MessageHandler::Decision& decision);
};
