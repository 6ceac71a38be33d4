#pragma once

#include "scheduling/DatedWork.h"
#include "scheduling/DayPlacement.h"
#include "support/TestSupport.h"

#include <unordered_set>

namespace mirn::test {

// What the window asks of a hand-built day's dated work when it finds `exemptIDs` without slack there:
// which of them get a last chance is worked out from the request's tasks as the window does.
inline DatedWorkDay datedWorkFor(const DayPlacementRequest& request, std::unordered_set<QString> exemptIDs,
                                 const char* zone = "Europe/Berlin")
{
    const platform::Calendar calendar = calendarIn(zone);
    const auto dueDayOf = [&](const QString& id) -> std::optional<platform::Date> {
        for (const UnifiedTask& task : request.tasks) {
            if (task.id() != id)
                continue;
            const std::optional<platform::Date> due = task.dueDate(calendar);
            return due ? std::optional(calendar.startOfDay(*due)) : std::nullopt;
        }
        return std::nullopt;
    };
    return window_detail::DatedWork::askedOf(calendar, calendar.startOfDay(request.day), std::move(exemptIDs), dueDayOf);
}

}  // namespace mirn::test
