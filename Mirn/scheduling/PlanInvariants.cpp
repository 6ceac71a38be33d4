/*
 * Checks a list of blocks for overlaps, clashes with meetings, work outside free time, work beyond
 * what is owed and missing fixed times, and reports breaches without changing the plan. The list
 * is first narrowed to unfinished task work, which the separate checks then read while adding to
 * one shared result, ordered by rule at the end. The checks on meetings, free time and
 * reservations run only when the facts carry free time. In debug builds a wrapper logs the result
 * after a stage and can end the process.
 */
#include "scheduling/PlanInvariants.h"

#include "platform/Logger.h"
#include "scheduling/BlockPredicates.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mirn {

namespace PlanInvariants {

namespace {

// Seconds a comparison of places and lengths lets pass.
constexpr double kSlack = 1.0;
// Seconds of work over what a task owes that rounding of shares may leave.
constexpr double kOwedSlack = 60.0;

// Completed blocks and those without length are left out here, so they neither collide with others
// nor count towards the seconds given to a task.
bool isTaskWork(const ScheduledBlock& block)
{
    return isPlainWorkBlock(block) && !block.isCompleted && block.duration() > 0.0;
}

bool isFixedTime(const ScheduledBlock& block)
{
    return block.isLockedToTime || block.isAppointment;
}

DateInterval spanOf(const ScheduledBlock& block)
{
    return DateInterval{block.scheduledTime(), block.scheduledTime() + block.duration()};
}

QString timeText(platform::Date date)
{
    return QString::number(date.timeIntervalSinceReferenceDate(), 'f', 0);
}

// Sweeps the blocks by start, keeping the furthest end so far and the block that reaches it.
// Comparing with the direct neighbour alone would miss cases: with blocks at 0 to 100, 10 to 20
// and 50 to 60, the third is clear of the second but still lies under the first.
void checkOverlaps(std::vector<const ScheduledBlock*> work, std::vector<Violation>& found)
{
    std::sort(work.begin(), work.end(), [](const ScheduledBlock* a, const ScheduledBlock* b) {
        return a->scheduledTime() < b->scheduledTime();
    });
    platform::Date reach = platform::Date::distantPast();
    const ScheduledBlock* reacher = nullptr;
    for (const ScheduledBlock* block : work) {
        // Two fixed times the person put over each other both stand, the one over the other marked so.
        const bool markedFixed = reacher && isFixedTime(*block) && isFixedTime(*reacher) && (block->explanationText || reacher->explanationText);
        // After a block ending at 100, a start at 99 passes and a start at 98 is reported.
        if (reacher && block->scheduledTime() + kSlack < reach && !markedFixed)
            found.push_back({Rule::overlap, block->taskID(), QStringLiteral("%1 under %2").arg(timeText(block->scheduledTime()), reacher->taskID())});
        const platform::Date end = block->scheduledTime() + block->duration();
        if (!reacher || reach < end) {
            reach = end;
            reacher = block;
        }
    }
}

// Meetings and the day's free time, as one block sees them.
void checkAgainstDay(const ScheduledBlock& block, const DayFreeTime& day, std::vector<Violation>& found)
{
    const DateInterval span = spanOf(block);
    const bool fixed = isFixedTime(block);
    // A fixed block may lie over a meeting as long as it carries the name of the conflicting
    // event; other work may not lie there at all.
    if (day.firstEventOver(span)) {
        if (!fixed)
            found.push_back({Rule::overMeeting, block.taskID(), timeText(span.start)});
        else if (!block.conflictingEventName)
            found.push_back({Rule::conflictUnmarked, block.taskID(), timeText(span.start)});
    }
    // Its own fixed times are free for it; a fixed time may lie in the waking hours.
    DayFreeTime own = day;
    // The stretches are added to a copy, so one task's reserved time does not become free for the
    // blocks of other tasks.
    for (const HardReservation& reservation : day.reservations) {
        if (reservation.taskID == block.taskID())
            own.free.push_back({reservation.span, FreeStretch::Kind::open});
    }
    // The reservations were appended at the end, so the order by start has to be restored.
    std::sort(own.free.begin(), own.free.end(), [](const FreeStretch& a, const FreeStretch& b) { return a.span.start < b.span.start; });
    // Trims a second from both ends so that rounding at an edge does not count. The max keeps a
    // block shorter than two seconds from getting an end before its start.
    const DateInterval inner{span.start + kSlack, std::max(span.start + kSlack, span.end - kSlack)};
    if (!fixed && !own.holds(inner, true, false))
        found.push_back({Rule::outsideFreeTime, block.taskID(), timeText(span.start)});
}

void checkReservations(const std::vector<const ScheduledBlock*>& work, const Facts& facts, std::vector<Violation>& found)
{
    QHash<QString, std::vector<const ScheduledBlock*>> byTask;
    for (const ScheduledBlock* block : work)
        byTask[block->taskID()].push_back(block);
    for (const DayFreeTime& day : facts.freeTime->days()) {
        for (const HardReservation& reservation : day.reservations) {
            // A reservation that began before now is no longer demanded of the plan.
            if (reservation.span.start < facts.now)
                continue;
            // A task without any work block yields an empty list here, so a dropped fixed time is
            // reported just like a moved one.
            const std::vector<const ScheduledBlock*> blocks = byTask.value(reservation.taskID);
            // At its instant and for its whole length: a fixed time is never moved, cut or dropped.
            const bool atPlace = std::any_of(blocks.begin(), blocks.end(), [&](const ScheduledBlock* block) {
                return std::fabs(block->scheduledTime() - reservation.span.start) < kSlack &&
                       std::fabs(block->duration() - reservation.span.duration()) < kSlack;
            });
            if (!atPlace)
                found.push_back({Rule::fixedTimeMoved, reservation.taskID, timeText(reservation.span.start)});
        }
    }
}

}  // namespace

std::vector<Violation> check(const std::vector<ScheduledBlockRef>& blocks, const Facts& facts)
{
    std::vector<Violation> found;
    std::vector<const ScheduledBlock*> work;
    std::map<QString, double> given;
    for (const ScheduledBlockRef& block : blocks) {
        if (block && isTaskWork(*block)) {
            work.push_back(block.get());
            given[block->taskID()] += block->duration();
        }
    }
    checkOverlaps(work, found);
    if (facts.freeTime) {
        for (const ScheduledBlock* block : work) {
            // The day is looked up by the block's start alone; a block whose start lies in no
            // known day skips these checks.
            if (const DayFreeTime* day = facts.freeTime->dayHolding(block->scheduledTime()))
                checkAgainstDay(*block, *day, found);
        }
    }
    for (const auto& [id, seconds] : given) {
        // A task with no entry in owedSeconds has no limit. With 3600 seconds owed, 3660 pass and
        // 3661 are reported.
        if (const auto owed = facts.owedSeconds.find(id); owed != facts.owedSeconds.end() && seconds > owed->second + kOwedSlack)
            found.push_back({Rule::overOwed, id, QStringLiteral("%1 s of %2 s").arg(seconds, 0, 'f', 0).arg(owed->second, 0, 'f', 0)});
    }
    if (facts.freeTime)
        checkReservations(work, facts, found);
    // Stable, so breaches of the same rule stay in the order the checks found them.
    std::stable_sort(found.begin(), found.end(), [](const Violation& a, const Violation& b) { return a.rule < b.rule; });
    return found;
}

QString nameOf(Rule rule)
{
    switch (rule) {
    case Rule::overlap: return QStringLiteral("overlap");
    case Rule::overMeeting: return QStringLiteral("over a meeting");
    case Rule::conflictUnmarked: return QStringLiteral("conflict not marked");
    case Rule::outsideFreeTime: return QStringLiteral("outside free time");
    case Rule::overOwed: return QStringLiteral("more than owed");
    case Rule::fixedTimeMoved: return QStringLiteral("fixed time moved");
    }
    return {};
}

void checkAfterStage([[maybe_unused]] const char* stage, [[maybe_unused]] const std::vector<ScheduledBlockRef>& blocks,
                     [[maybe_unused]] const Facts& facts)
{
#ifndef NDEBUG
    static const platform::Logger log(QStringLiteral("PlanInvariants"));
    // Read once, on the first call; changing the variable later in the run has no effect.
    static const bool fatal = qEnvironmentVariableIntValue("MIRN_PLAN_INVARIANTS_FATAL") == 1;
    const std::vector<Violation> found = check(blocks, facts);
    for (const Violation& violation : found)
        log.notice("after %{public}s: %{public}s %{public}s %{public}s", stage, nameOf(violation.rule), violation.taskID, violation.detail);
    // Comes after the loop so that all the violations are logged before the process ends.
    if (fatal && !found.empty())
        std::abort();
#endif
}

}  // namespace PlanInvariants

}  // namespace mirn
