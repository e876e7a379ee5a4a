#include "core/stats/DecisionCategory.h"

#include "core/config/FilterSettings.h"
#include "core/filter/SenderKey.h"

#include <algorithm>

namespace {

bool answered(const MessageHandler::Decision& d)
{
    return std::any_of(d.replies.begin(), d.replies.end(),
                       [](const MessageHandler::Reply& reply) { return reply.sent; });
}

} // namespace

std::optional<DayFigures::Category> DecisionCategory::of(const MessageHandler::Decision& d)
{
    using C = DayFigures::Category;
    using M = MessageHandler::MessageClass;
    // Whatever stays on the server reaches the mail reader, whatever the reason.
    if (!d.remove)
        return d.reason == MessageHandler::Reason::Magic ? std::nullopt : std::optional(C::Kept);
    switch (d.messageClass) {
    case M::Accepted:
        return C::Kept;
    case M::Refused:
        return C::Refused;
    case M::PendingSender:
        // Told that the request is pending, or deleted without a word (automated mail, a
        // sender answered lately).
        return answered(d) ? C::Challenged : C::Silent;
    case M::RequestReceived:
        return C::Requests;
    case M::ReturnedMail:
        return C::Returned;
    case M::Forged:
        return C::Silent; // held in the quarantine, never answered
    case M::Undecided:
        break;
    }
    // An unknown sender: the technique decided.
    if (d.technique == FilterSettings::TechniqueRename)
        return C::Kept; // the stealth copy goes to the inbox in its place
    // A challenge that went out; without one (automated mail, daily cap, no address, the
    // delete technique, a failed send) the sender heard nothing.
    return answered(d) ? C::Challenged : C::Silent;
}

void DecisionCategory::count(DayFigures& tally, const MessageHandler::Decision& decision)
{
    const auto category = of(decision);
    if (!category)
        return;
    tally.add(*category);
    if (*category == DayFigures::Category::Refused)
        tally.addRefusedSender(SenderKey::address(decision.sender));
}
