#include "scheduling/DatedWork.h"

#include <map>

namespace mirn::window_detail {

const std::vector<ScheduledBlockRef>* DatedWork::reservedSittings(Date day) const
{
    const auto reserved = reservation_.blocksByDay.find(day);
    return reserved == reservation_.blocksByDay.end() ? nullptr : &reserved->second;
}

void DatedWork::forDay(const DayWork& day, DayPlacementRequest& request)
{
    // The day's reserved sittings are placed already: the rest of the day is arranged around them (pacing
    // dealt the day only what they left).
    if (const auto busy = reservation_.busyByDay.find(day.dayStart); busy != reservation_.busyByDay.end())
        request.extraBusyIntervals.insert(request.extraBusyIntervals.end(), busy->second.begin(), busy->second.end());
    request.datedWork = askedOf(calendar_, day.dayStart, ledger_->forDay(day),
                                [&](const QString& id) { return ledger_->dueDayListed(day.i, id); });
}

DatedWorkDay DatedWork::askedOf(const platform::Calendar& calendar, Date dayStart, std::unordered_set<QString> exemptIDs,
                                const DueDayOf& dueDayOf)
{
    DatedWorkDay asked;
    // Many ids share a due day, and counting days through the zone is the dear part.
    std::map<Date, int> daysToDue;
    for (const QString& id : exemptIDs) {
        const std::optional<Date> dueDay = dueDayOf(id);
        if (!dueDay)
            continue;
        const auto [known, isNew] = daysToDue.try_emplace(*dueDay, 0);
        if (isNew)
            known->second = calendar.daysBetween(dayStart, *dueDay);
        const int days = known->second;
        if (days > kLastChanceDays)
            continue;
        asked.lastChanceIDs.insert(id);
        if (days <= kAnyGapDays)
            asked.anyGapIDs.insert(id);
    }
    asked.exemptIDs = std::move(exemptIDs);
    return asked;
}

void DatedWork::settle(const DayWork& day, DayPlacementRequest& request)
{
    ledger_->settle(day, std::move(request.datedWork.exemptIDs));
    request.datedWork = {};
}

}  // namespace mirn::window_detail
