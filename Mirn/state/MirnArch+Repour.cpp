/*
 * Measures how much of a task's work a plan really holds, finds room for more of it today, and
 * reports where the work went. The sizing functions are plain calculations over blocks, in
 * seconds. recomputeTodayWindow uses the same occupied-time measure and daily ceiling to ask the
 * scheduling engine for a placement, and accepts only blocks that leave the day's other blocks
 * where they are. reportRepourOutcome then compares the following days with an earlier tally and
 * writes, keeps or withdraws one letter per task.
 */
#include "state/MirnArch.h"

#include "calendar/CalendarEventSnapshot.h"
#include "letters/LetterboxStore.h"
#include "model/LearnedDurationModel.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/HorizonAllocator.h"
#include "scheduling/OverflowNoRoom.h"
#include "scheduling/OverflowPhrases.h"
#include "state/Orderings.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace mirn {

namespace {

// Ten hours in seconds. Both the room measured after a block and the placement request for today
// use it, so the two agree on when a day is full.
constexpr double kRepourDailyCeiling = 36000.0;

}  // namespace

// ---- Sizing measures

bool MirnArch::isTaskWorkBlock(const ScheduledBlock& block, const QString& taskID)
{
    return block.taskID() == taskID && !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent
        && !block.isHabitBlock && !block.intentBlockID;
}

bool MirnArch::isRunningTimerBlock(const ScheduledBlock& block, const ScheduledBlockRef& active)
{
    if (!active)
        return false;
    // A copy of a block has a new id, so the id alone would miss a copy of the running one. The
    // same task starting less than a second apart also counts: 0.4 seconds apart matches, a full
    // second does not.
    return block.id() == active->id()
        || (block.taskID() == active->taskID() && std::abs(block.scheduledTime() - active->scheduledTime()) < 1.0);
}

bool MirnArch::anchorPermitsStart(platform::Date start, const TaskAnchor& anchor, const SchedulingPreferencesSnapshot& snapshot,
                                  const platform::Calendar& calendar)
{
    return anchorAdmitsStart(start, anchor.clockMinutes, anchor.earlyToleranceMin, anchor.hasHardFloor,
                             anchor.contract == TaskAnchor::TimeContract::doneBy, snapshot, calendar);
}

// Returns how many of the block's seconds still count as kept work. The order of the tests
// matters: a running or partly logged block keeps its full length before its start, its anchor or
// the due time is looked at.
double MirnArch::repourKeptSeconds(const ScheduledBlock& block, const RepourContext& context)
{
    const double duration = block.duration();
    const platform::Date start = block.scheduledTime();
    if (isRunningTimerBlock(block, context.activeTimerBlock) || block.timerProgressLogged > 0.0)
        return duration;
    // A block that has already started counts whole or not at all: at 10:30 a block from 10:00 to
    // 11:00 keeps 3600 seconds, and one that ended at 10:30 keeps none.
    if (start < context.now)
        return start + duration > context.now ? duration : 0.0;
    if (context.anchor && context.anchor->hasHardFloor && !anchorPermitsStart(start, *context.anchor, context.snapshot, context.calendar))
        return 0.0;
    double kept = duration;
    // Only the part before a due time on the same day counts. A one-hour block at 13:00 with a
    // 13:30 due time keeps 1800 seconds; a due time before 13:00 gives zero, not a negative
    // length.
    if (context.timedDue && context.calendar.isSameDay(*context.timedDue, start))
        kept = std::min(duration, std::max(0.0, *context.timedDue - start));
    // What is left under a minute is treated as nothing.
    return kept < 60.0 ? 0.0 : kept;
}

// Measures the time covered by the blocks, counting overlaps once. For 9:00 to 10:00, 9:30 to
// 11:00 and 11:00 to 11:30 the answer is 9000 seconds, where adding the durations would give
// 10800.
double MirnArch::occupiedSeconds(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<std::pair<platform::Date, platform::Date>> spans;
    for (const ScheduledBlockRef& block : blocks) {
        if (block->duration() > 0.0)
            spans.emplace_back(block->scheduledTime(), block->endTime());
    }
    // The single pass below compares each span with the open one only, which works only when the
    // spans come in order of start.
    std::sort(spans.begin(), spans.end());
    double total = 0.0;
    std::optional<std::pair<platform::Date, platform::Date>> open;
    for (const auto& span : spans) {
        if (open && span.first <= open->second) {
            // The larger end is kept because a span can lie wholly inside the open one and must
            // not shorten it.
            open->second = std::max(open->second, span.second);
            continue;
        }
        if (open)
            total += open->second - open->first;
        open = span;
    }
    // The loop adds a span only when the next separate one begins, so the last is still open here.
    // With no blocks nothing is open and the total stays zero.
    if (open)
        total += open->second - open->first;
    return total;
}

// Returns how many seconds the block could grow at its end: the smaller of the free gap behind it
// and what the daily ceiling leaves, never below zero.
double MirnArch::repourRoomAfter(const ScheduledBlock& block, const std::vector<ScheduledBlockRef>& among,
                                 const std::vector<ScheduledBlockRef>& alongside, platform::Date day, platform::Date workEnd,
                                 std::optional<platform::Date> timedDue, const platform::Calendar& calendar)
{
    std::vector<ScheduledBlockRef> others;
    std::set<QUuid> seen;
    for (const auto* list : {&among, &alongside}) {
        for (const ScheduledBlockRef& other : *list) {
            // The block itself is left out by address and by id, and a block present in both lists
            // is taken once, so that neither is counted against the room twice.
            if (other.get() == &block || other->id() == block.id() || !seen.insert(other->id()).second)
                continue;
            others.push_back(other);
        }
    }
    const platform::Date end = block.endTime();
    platform::Date cursor = workEnd;
    for (const ScheduledBlockRef& other : others) {
        // An obstacle is judged by its end, so one that starts before this block ends but outlasts
        // it also counts. It pulls the cursor before the end, and the final clamp turns that into
        // no room.
        const bool obstacle = other->duration() > 0.0 && other->isBreathingRoom != true && !other->isCompleted && other->endTime() > end;
        if (obstacle && other->scheduledTime() < cursor)
            cursor = other->scheduledTime();
    }
    if (timedDue && calendar.isSameDay(*timedDue, block.scheduledTime()))
        cursor = std::min(cursor, *timedDue);
    // This list differs from the obstacles above: breaks and calendar events stand in the way of
    // growth but do not use up the daily ceiling.
    std::vector<ScheduledBlockRef> busy;
    for (const ScheduledBlockRef& other : others) {
        if (calendar.isSameDay(other->scheduledTime(), day) && !other->isBreak && other->isBreathingRoom != true && !other->isCalendarEvent
            && !other->isCompleted)
            busy.push_back(other);
    }
    // With 7200 seconds of other work and a block of 3600, the ceiling leaves 25200; if the next
    // obstacle starts 5400 seconds after the block ends, the room is 5400.
    const double room = std::min(kRepourDailyCeiling - occupiedSeconds(busy) - block.duration(), cursor - end);
    return std::max(0.0, room);
}

// ---- Today's window

std::vector<ScheduledBlockRef> MirnArch::refreshBreathingRoom(const std::vector<ScheduledBlockRef>& blocks,
                                                              const platform::Calendar& calendar, platform::Date day,
                                                              const std::vector<ScheduledBlockRef>& around)
{
    const auto isDayRoom = [&](const ScheduledBlockRef& block) {
        return block->isBreathingRoom == true && calendar.isSameDay(block->scheduledTime(), day);
    };
    std::vector<ScheduledBlockRef> rooms;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(rooms), isDayRoom);
    // With no breathing room on the day, or nothing new around it, the blocks go back unchanged
    // and unsorted.
    if (rooms.empty() || around.empty())
        return blocks;
    std::vector<ScheduledBlockRef> result;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(result), [&](const ScheduledBlockRef& b) { return !isDayRoom(b); });
    // The merge is run for its effect on the breathing room alone. The blocks in around are
    // filtered out of its output, so the caller has to add them itself.
    for (const ScheduledBlockRef& block : mergeAddedBlocks(rooms, around, 300.0)) {
        if (block->isBreathingRoom == true)
            result.push_back(block);
    }
    SchedulingEngine::sortBlocksByTime(result);
    return result;
}

// Looks for up to the wanted seconds of one task today and returns the blocks found, or an empty
// list. It stores nothing in the plan; taking the result up is left to the caller.
std::vector<ScheduledBlockRef> MirnArch::recomputeTodayWindow(const platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta,
                                                              const DayFreeTime& todayFree, platform::Date now,
                                                              const std::vector<ScheduledBlockRef>& dayBlocks,
                                                              const LearnedDurationModel& learned, double wanted)
{
    const SchedulingPreferencesSnapshot snapshot = schedulingPreferences();
    const platform::Calendar current = calendar();
    SchedulingEngine& engine = *schedulingEngine_;
    // Placement here is a trial that may run several times. The engine's deferral list is saved
    // first and put back at the end, so the trials leave it as it was.
    const QStringList savedDeferrals = engine.lastDeferredByEdgeIDs;
    const platform::Date today = todayFree.day;

    std::vector<ScheduledBlockRef> todays;
    for (const ScheduledBlockRef& block : dayBlocks) {
        if (current.isSameDay(block->scheduledTime(), today))
            todays.push_back(block);
    }
    std::vector<DateInterval> occupied;
    std::vector<ScheduledBlockRef> used;
    for (const ScheduledBlockRef& block : todays) {
        // Breaks and calendar events block time here, while the list below, which counts against
        // the daily ceiling, leaves them out. Finished blocks are in neither, so their time can be
        // used again.
        if (block->duration() > 0.0 && block->isBreathingRoom != true && !block->isCompleted)
            occupied.push_back(DateInterval{block->scheduledTime(), block->endTime()});
        if (!block->isBreak && block->isBreathingRoom != true && !block->isCalendarEvent && !block->isCompleted)
            used.push_back(block);
    }
    const double remaining = engine.remainingSeconds(reminder, meta.get(), &learned);
    const QString taskID = reminder.calendarItemIdentifier;
    // On the current day the search begins now, not at the start of the day, so no time already
    // past is offered.
    const platform::Date start = current.isSameDay(now, today) ? now : today;
    const UnifiedTask task(std::make_shared<platform::Reminder>(reminder), meta);
    // What today's free time does not hold is no room either, the task's own fixed time aside.
    std::vector<DateInterval> busy = occupied;
    const std::vector<DateInterval> taken = todayFree.takenFromHours({taskID});
    busy.insert(busy.end(), taken.begin(), taken.end());

    std::vector<ScheduledBlockRef> result;
    double w = wanted;
    // An attempt that places nothing is repeated with half the amount while the amount is at least
    // 1800 seconds. A wish for 7200 tries 7200, 3600, 1800 and 900, then gives up with an empty
    // result; a wish for 1000 is tried once.
    for (;;) {
        DayPlacementRequest request;
        request.tasks = {task};
        request.day = start;
        request.extraBusyIntervals = busy;
        request.dailyCeilingSeconds = kRepourDailyCeiling;
        request.secondsAlreadyUsed = occupiedSeconds(used);
        request.ignoresWorkAheadCap = true;
        request.preferences = snapshot;
        // The remaining work is split between this request and the rest: with 10800 seconds
        // remaining and 7200 asked for today, 3600 is passed here and 7200 as today's portion
        // below. More asked than remains gives zero.
        request.windowSecondsByTask = {{taskID, std::max(0.0, remaining - w)}};
        request.learnedDurations = learned;
        request.horizonPortions = {{taskID, {{today, w}}}};
        request.recordsHorizonDraws = false;
        std::vector<ScheduledBlockRef> placed;
        for (const ScheduledBlockRef& block : engine.placeDay(todayFree.events, request)) {
            if (block->isBreak || block->isBreathingRoom == true || block->isCalendarEvent || block->taskID() != taskID
                || !current.isSameDay(block->scheduledTime(), today))
                continue;
            // Work is never moved to make room: a placed block that collides with the day is refused.
            const bool collides = std::any_of(occupied.begin(), occupied.end(), [&block](const DateInterval& interval) {
                // Touching ends do not collide: a block starting at 10:00 fits directly behind an
                // interval that ends at 10:00.
                return block->scheduledTime() < interval.end && interval.start < block->endTime();
            });
            if (!collides)
                placed.push_back(block);
        }
        SchedulingEngine::sortBlocksByTime(placed);
        // The budget starts from the wanted amount on every attempt, even when the request was
        // halved, and is spent on the earliest blocks first because the list was just sorted.
        double budget = wanted;
        std::vector<ScheduledBlockRef> trimmed;
        for (const ScheduledBlockRef& block : placed) {
            if (budget < 60.0)
                continue;
            // Up to 59 seconds over the budget is let through rather than cut. With 1800 left, a
            // block of 1850 stays whole and one of 1900 becomes a copy of 1800.
            ScheduledBlockRef kept = block->duration() > budget + 59.0 ? block->copy(budget) : block;
            trimmed.push_back(kept);
            budget -= kept->duration();
        }
        if (trimmed.empty() && w >= 1800.0) {
            w = std::round(w * 0.5);
            continue;
        }
        result = trimmed;
        break;
    }
    engine.lastDeferredByEdgeIDs = savedDeferrals;
    return result;
}

// ---- The outcome letter

std::vector<platform::Date> MirnArch::spreadGainDays(const std::map<platform::Date, double>& after,
                                                     const std::map<platform::Date, double>& before)
{
    std::vector<platform::Date> days;
    // Only days in the later tally are walked, since a day found only in the earlier one cannot
    // have gained. The map is ordered, so the days come out in date order.
    for (const auto& [day, seconds] : after) {
        const auto earlier = before.find(day);
        // A day missing from the earlier tally counts as zero, and a gain under a minute is
        // ignored: 3630 against 3600 is no gain, 3660 is.
        if (seconds - (earlier == before.end() ? 0.0 : earlier->second) >= 60.0)
            days.push_back(day);
    }
    return days;
}

void MirnArch::reportRepourOutcome(const QString& taskID, const std::map<platform::Date, double>& before, LetterboxStore& letters,
                                   double todaySeconds)
{
    // The key is made from the task ID, so a later report on the same task finds its own letter. A
    // task that is gone or completed leaves only the key to be cleared.
    const QString key = QStringLiteral("spread:") + taskID;
    const UnifiedTask* task = findTask(unifiedTasks_, taskID);
    if (!task || task->isCompleted()) {
        letters.merge({}, {key});
        return;
    }
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
    const platform::Date today = current.startOfDay(now);
    platform::Date tomorrow = current.addingDays(1, today);
    if (!tomorrow.isFinite())
        tomorrow = today;
    std::map<platform::Date, double> after;
    for (int offset = 0; offset < 14; ++offset) {
        for (const ScheduledBlockRef& block : blocks(current.addingDays(offset, today))) {
            // Today's work is left out because the caller passes it separately in todaySeconds;
            // counting it here as well would report it twice.
            if (isTaskWorkBlock(*block, taskID) && !block->isCompleted && block->scheduledTime() >= tomorrow)
                after[current.startOfDay(block->scheduledTime())] += block->duration();
        }
    }
    double afterTotal = 0.0;
    double beforeTotal = 0.0;
    for (const auto& entry : after)
        afterTotal += entry.second;
    for (const auto& entry : before)
        beforeTotal += entry.second;
    // A net loss on later days is held at zero so that it cannot cancel today's gain: 7200 before,
    // 5400 after and 1800 today still reports 1800.
    const double total = std::max(0.0, afterTotal - beforeTotal) + todaySeconds;
    if (total >= 300.0) {
        std::vector<QString> names;
        for (const platform::Date day : spreadGainDays(after, before))
            names.push_back(PlanOverflow::dayPhrase(day, now, current));
        Letter letter;
        letter.id = QUuid::createUuid();
        letter.date = now;
        letter.line = Letter::clippedTitle(task->title(), NoRoomFact::kTitleLength) + QStringLiteral(": ")
            + NoRoomFact::durationPhrase(total) + QStringLiteral(" went to ")
            + NoRoomFact::landingPhrase(todaySeconds >= 60.0, names) + QStringLiteral(". It is on the calendar.");
        letter.kind = LetterKind::reaction;
        letter.producerKey = key;
        letter.isReadOnly = false;
        letters.merge({letter}, {});
        return;
    }
    const bool hasLetter = std::any_of(letters.letters().begin(), letters.letters().end(),
                                       [&key](const Letter& letter) { return letter.producerKey == key; });
    // A total under five minutes brings no new letter, but one already there stays while at least
    // 300 seconds of the task's work remain on the coming days. Otherwise it is withdrawn.
    if (hasLetter && afterTotal >= 300.0)
        return;
    letters.merge({}, {key});
}

// ---- The re-pour

}  // namespace mirn
