/*
 * Decides for each candidate task whether it joins today silently, joins with a stated reason, or
 * waits until tomorrow. The person's own choice of day is worked out when a candidate is built, so
 * the decision needs only the candidates, the pile and the calendar.
 */
#include "scheduling/OverflowPileIntegrity.h"

#include "model/TaskMeta.h"

namespace mirn::PileIntegrity {

bool userExplicitlyChoseDay(const TaskMeta* meta, platform::Date day, const platform::Calendar& calendar)
{
    if (!meta)
        return false;
    const auto pinned = meta->pinnedDay();
    if (pinned && calendar.isSameDay(*pinned, day))
        return true;
    const auto locked = meta->lockedStartTime();
    return locked && calendar.isSameDay(*locked, day);
}

Candidate Candidate::make(const UnifiedTask& task, platform::Date day, const platform::Calendar& calendar)
{
    // The flag is kept without its date, so the day given here must be the day later passed to
    // decide as today.
    return Candidate{task.id(), task.dueDate(calendar), userExplicitlyChoseDay(task.meta().get(), day, calendar)};
}

std::map<QString, Decision> decide(const std::vector<Candidate>& candidates, const std::optional<std::set<QString>>& pileTaskIDs,
                                   platform::Date today, const platform::Calendar& calendar)
{
    std::map<QString, Decision> decisions;
    const platform::Date todayStart = calendar.startOfDay(today);
    for (const Candidate& candidate : candidates) {
        Decision decision;
        // This comes before the due date tests, so an overdue task that is already in the pile
        // gets no reason text.
        if (!pileTaskIDs || pileTaskIDs->contains(candidate.taskID) || candidate.userExplicitlyChoseToday) {
            decision = Decision{Decision::Case::allowedSilently, {}};
        } else if (candidate.dueDate && calendar.startOfDay(*candidate.dueDate) < todayStart) {
            decision = Decision{Decision::Case::allowedNamed, QStringLiteral("Added after the morning plan: overdue.")};
        } else if (candidate.dueDate && calendar.startOfDay(*candidate.dueDate) == todayStart) {
            decision = Decision{Decision::Case::allowedNamed, QStringLiteral("Added after the morning plan: due today.")};
        } else {
            // Reached by tasks due after today and by tasks without a due date.
            decision = Decision{Decision::Case::deferredToTomorrow, {}};
        }
        decisions[candidate.taskID] = decision;
    }
    return decisions;
}

}  // namespace mirn::PileIntegrity
