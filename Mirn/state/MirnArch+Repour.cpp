#include "state/MirnArch.h"

#include "letters/LetterboxStore.h"
#include "model/LearnedDurationModel.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/HorizonAllocator.h"
#include "scheduling/OverflowNoRoom.h"
#include "scheduling/OverflowPhrases.h"
#include "state/Orderings.h"

#include <QPointer>

#include <algorithm>
#include <iterator>
#include <cmath>

namespace mirn {

namespace {

constexpr double kRepourDailyCeiling = 36000.0;

bool repourStartsOn(const ScheduledBlock& block, platform::Date day, const platform::Calendar& calendar)
{
    return calendar.isSameDay(block.scheduledTime(), day);
}

void repourSortByStart(std::vector<ScheduledBlockRef>& blocks)
{
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
}

double repourSum(const std::vector<ScheduledBlockRef>& blocks)
{
    double total = 0.0;
    for (const ScheduledBlockRef& block : blocks)
        total += block->duration();
    return total;
}

// The due date when its components carry an hour and a minute that are not both zero.
std::optional<platform::Date> repourTimedDue(const platform::Reminder& reminder, std::optional<platform::Date> due)
{
    if (!due || !reminder.dueDateComponents)
        return std::nullopt;
    const platform::DateComponents& parts = reminder.dueDateComponents->components;
    if (!parts.hour || !parts.minute || (*parts.hour == 0 && *parts.minute == 0))
        return std::nullopt;
    return due;
}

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
    return block.id() == active->id()
        || (block.taskID() == active->taskID() && std::abs(block.scheduledTime() - active->scheduledTime()) < 1.0);
}

bool MirnArch::anchorPermitsStart(platform::Date start, const TaskAnchor& anchor, const SchedulingPreferencesSnapshot& snapshot,
                                  const platform::Calendar& calendar)
{
    return anchorAdmitsStart(start, anchor.clockMinutes, anchor.earlyToleranceMin, anchor.hasHardFloor,
                             anchor.contract == TaskAnchor::TimeContract::doneBy, snapshot, calendar);
}

double MirnArch::repourKeptSeconds(const ScheduledBlock& block, const RepourContext& context)
{
    const double duration = block.duration();
    const platform::Date start = block.scheduledTime();
    if (isRunningTimerBlock(block, context.activeTimerBlock) || block.timerProgressLogged > 0.0)
        return duration;
    if (start < context.now)
        return start + duration > context.now ? duration : 0.0;
    if (context.anchor && context.anchor->hasHardFloor && !anchorPermitsStart(start, *context.anchor, context.snapshot, context.calendar))
        return 0.0;
    double kept = duration;
    if (context.timedDue && context.calendar.isSameDay(*context.timedDue, start))
        kept = std::min(duration, std::max(0.0, *context.timedDue - start));
    return kept < 60.0 ? 0.0 : kept;
}

double MirnArch::occupiedSeconds(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<std::pair<platform::Date, platform::Date>> spans;
    for (const ScheduledBlockRef& block : blocks) {
        if (block->duration() > 0.0)
            spans.emplace_back(block->scheduledTime(), block->endTime());
    }
    std::sort(spans.begin(), spans.end());
    double total = 0.0;
    std::optional<std::pair<platform::Date, platform::Date>> open;
    for (const auto& span : spans) {
        if (open && span.first <= open->second) {
            open->second = std::max(open->second, span.second);
            continue;
        }
        if (open)
            total += open->second - open->first;
        open = span;
    }
    if (open)
        total += open->second - open->first;
    return total;
}

double MirnArch::repourRoomAfter(const ScheduledBlock& block, const std::vector<ScheduledBlockRef>& among,
                                 const std::vector<ScheduledBlockRef>& alongside, platform::Date day, platform::Date workEnd,
                                 std::optional<platform::Date> timedDue, const platform::Calendar& calendar)
{
    std::vector<ScheduledBlockRef> others;
    std::set<QUuid> seen;
    for (const auto* list : {&among, &alongside}) {
        for (const ScheduledBlockRef& other : *list) {
            if (other.get() == &block || other->id() == block.id() || !seen.insert(other->id()).second)
                continue;
            others.push_back(other);
        }
    }
    const platform::Date end = block.endTime();
    platform::Date cursor = workEnd;
    for (const ScheduledBlockRef& other : others) {
        const bool obstacle = other->duration() > 0.0 && other->isBreathingRoom != true && !other->isCompleted && other->endTime() > end;
        if (obstacle && other->scheduledTime() < cursor)
            cursor = other->scheduledTime();
    }
    if (timedDue && calendar.isSameDay(*timedDue, block.scheduledTime()))
        cursor = std::min(cursor, *timedDue);
    std::vector<ScheduledBlockRef> busy;
    for (const ScheduledBlockRef& other : others) {
        if (repourStartsOn(*other, day, calendar) && !other->isBreak && other->isBreathingRoom != true && !other->isCalendarEvent
            && !other->isCompleted)
            busy.push_back(other);
    }
    const double room = std::min(kRepourDailyCeiling - occupiedSeconds(busy) - block.duration(), cursor - end);
    return std::max(0.0, room);
}

// ---- Today's window

std::vector<ScheduledBlockRef> MirnArch::refreshBreathingRoom(const std::vector<ScheduledBlockRef>& blocks,
                                                              const platform::Calendar& calendar, platform::Date day,
                                                              const std::vector<ScheduledBlockRef>& around)
{
    const auto isDayRoom = [&](const ScheduledBlockRef& block) {
        return block->isBreathingRoom == true && repourStartsOn(*block, day, calendar);
    };
    std::vector<ScheduledBlockRef> rooms;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(rooms), isDayRoom);
    if (rooms.empty() || around.empty())
        return blocks;
    std::vector<ScheduledBlockRef> result;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(result), [&](const ScheduledBlockRef& b) { return !isDayRoom(b); });
    for (const ScheduledBlockRef& block : mergeAddedBlocks(rooms, around, 300.0)) {
        if (block->isBreathingRoom == true)
            result.push_back(block);
    }
    repourSortByStart(result);
    return result;
}

std::vector<ScheduledBlockRef> MirnArch::recomputeTodayWindow(const platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta,
                                                              platform::Date today, platform::Date now,
                                                              const std::vector<ScheduledBlockRef>& dayBlocks,
                                                              const LearnedDurationModel& learned, double wanted)
{
    const SchedulingPreferencesSnapshot snapshot = schedulingPreferences();
    const platform::Calendar current = calendar();
    SchedulingEngine& engine = *schedulingEngine_;
    const QStringList savedDeferrals = engine.lastDeferredByEdgeIDs;
    std::set<QString> selected(snapshot.selectedCalendarIDs.begin(), snapshot.selectedCalendarIDs.end());
    const std::vector<platform::CalendarEvent> events = calendarManager().fetchEvents(snapshot.daySpan(today, current), selected);

    std::vector<ScheduledBlockRef> todays;
    for (const ScheduledBlockRef& block : dayBlocks) {
        if (repourStartsOn(*block, today, current))
            todays.push_back(block);
    }
    std::vector<DateInterval> occupied;
    std::vector<ScheduledBlockRef> used;
    for (const ScheduledBlockRef& block : todays) {
        if (block->duration() > 0.0 && block->isBreathingRoom != true && !block->isCompleted)
            occupied.push_back(DateInterval{block->scheduledTime(), block->endTime()});
        if (!block->isBreak && block->isBreathingRoom != true && !block->isCalendarEvent && !block->isCompleted)
            used.push_back(block);
    }
    const double remaining = engine.remainingSeconds(reminder, meta.get(), &learned);
    const QString taskID = reminder.calendarItemIdentifier;
    const platform::Date start = current.isSameDay(now, today) ? now : today;
    const UnifiedTask task(std::make_shared<platform::Reminder>(reminder), meta);

    std::vector<ScheduledBlockRef> result;
    double w = wanted;
    for (;;) {
        DayPlacementRequest request;
        request.tasks = {task};
        request.day = start;
        request.extraBusyIntervals = occupied;
        request.dailyCeilingSeconds = kRepourDailyCeiling;
        request.secondsAlreadyUsed = occupiedSeconds(used);
        request.ignoresWorkAheadCap = true;
        request.preferences = snapshot;
        request.windowSecondsByTask = {{taskID, std::max(0.0, remaining - w)}};
        request.learnedDurations = learned;
        request.horizonPortions = {{taskID, {{today, w}}}};
        request.recordsHorizonDraws = false;
        std::vector<ScheduledBlockRef> placed;
        for (const ScheduledBlockRef& block : engine.placeDay(events, request)) {
            if (block->isBreak || block->isBreathingRoom == true || block->isCalendarEvent || block->taskID() != taskID
                || !repourStartsOn(*block, today, current))
                continue;
            // Work is never moved to make room: a placed block that collides with the day is refused.
            const bool collides = std::any_of(occupied.begin(), occupied.end(), [&block](const DateInterval& interval) {
                return block->scheduledTime() < interval.end && interval.start < block->endTime();
            });
            if (!collides)
                placed.push_back(block);
        }
        repourSortByStart(placed);
        double budget = wanted;
        std::vector<ScheduledBlockRef> trimmed;
        for (const ScheduledBlockRef& block : placed) {
            if (budget < 60.0)
                continue;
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
    for (const auto& [day, seconds] : after) {
        const auto earlier = before.find(day);
        if (seconds - (earlier == before.end() ? 0.0 : earlier->second) >= 60.0)
            days.push_back(day);
    }
    return days;
}

void MirnArch::reportRepourOutcome(const QString& taskID, const std::map<platform::Date, double>& before, LetterboxStore& letters,
                                   double todaySeconds)
{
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
    if (hasLetter && afterTotal >= 300.0)
        return;
    letters.merge({}, {key});
}

// ---- The re-pour

void MirnArch::repourEditedTask(platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta, bool dueChanged,
                                std::optional<platform::Date> previousDue)
{
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
    const QString taskID = reminder.calendarItemIdentifier;
    const std::vector<ScheduledBlockRef> entryGhosts = ghostBlocks_;

    // 1-2. The days and the task's blocks on them.
    const platform::Date today = current.startOfDay(now);
    platform::Date tomorrow = current.addingDays(1, today);
    if (!tomorrow.isFinite())
        tomorrow = today;
    std::set<platform::Date> candidateDays{today};
    for (const auto& entry : sealedSchedules) {
        if (entry.first >= tomorrow)
            candidateDays.insert(entry.first);
    }
    for (const ScheduledBlockRef& block : entryGhosts) {
        if (block->scheduledTime() >= tomorrow && isTaskWorkBlock(*block, taskID))
            candidateDays.insert(current.startOfDay(block->scheduledTime()));
    }
    const auto dayBlocksOf = [&](platform::Date day) {
        if (const auto sealed = sealedSchedules.find(day); sealed != sealedSchedules.end())
            return sealed->second;
        std::vector<ScheduledBlockRef> found;
        for (const ScheduledBlockRef& block : entryGhosts) {
            if (repourStartsOn(*block, day, current))
                found.push_back(block);
        }
        return found;
    };
    std::vector<ScheduledBlockRef> completed;
    std::vector<ScheduledBlockRef> open;
    for (const platform::Date day : candidateDays) {
        for (const ScheduledBlockRef& block : dayBlocksOf(day)) {
            if (isTaskWorkBlock(*block, taskID))
                (block->isCompleted ? completed : open).push_back(block);
        }
    }

    // 3. The before map.
    std::map<platform::Date, double> before;
    for (const auto* list : {&completed, &open}) {
        for (const ScheduledBlockRef& block : *list) {
            if (block->scheduledTime() >= tomorrow)
                before[current.startOfDay(block->scheduledTime())] += block->duration();
        }
    }

    // 4. Owed seconds and today's open work.
    LearnedDurationModel learned;
    if (const auto profile = ensurePersonalSpeedProfile())
        learned = profile->learnedDurationModel(now);
    const double owed = std::max(0.0, schedulingEngine_->remainingSeconds(reminder, meta.get(), &learned));
    std::vector<ScheduledBlockRef> todayOpen;
    std::vector<ScheduledBlockRef> laterOpen;
    for (const ScheduledBlockRef& block : open) {
        if (repourStartsOn(*block, today, current))
            todayOpen.push_back(block);
        else if (block->scheduledTime() >= tomorrow)
            laterOpen.push_back(block);
    }
    repourSortByStart(todayOpen);
    repourSortByStart(laterOpen);
    const double todayPlanned = repourSum(todayOpen);
    const bool completedToday = std::any_of(completed.begin(), completed.end(),
                                            [&](const ScheduledBlockRef& block) { return repourStartsOn(*block, today, current); });
    const bool noWorkToday = todayOpen.empty() && !completedToday;

    // 5. Today's target.
    const std::optional<platform::Date> due = reminderDueDate(reminder);
    const bool dueByToday = due && current.startOfDay(*due) <= today;
    const bool dueMovedLater = dueChanged && due && previousDue && current.startOfDay(*due) > current.startOfDay(*previousDue);
    double target = 0.0;
    if (dueByToday)
        target = owed;
    else if (dueMovedLater || noWorkToday)
        target = 0.0;
    else if (laterOpen.empty() && owed <= 7200.0)
        target = HorizonAllocator::isProjectTask(reminder, meta.get(), current) ? std::min(todayPlanned, owed) : owed;
    else
        target = std::min(todayPlanned, owed);

    // 6. Context for today.
    const RepourContext context{activeTimerBlock_, now, taskAnchor(reminder, meta.get()), schedulingPreferences(),
                                repourTimedDue(reminder, due), current};
    std::set<QUuid> openIDs;
    for (const ScheduledBlockRef& block : open)
        openIDs.insert(block->id());
    std::vector<ScheduledBlockRef> keptGhosts;
    for (const ScheduledBlockRef& block : entryGhosts) {
        const bool openWorkFromToday = block->scheduledTime() >= today && isTaskWorkBlock(*block, taskID) && !block->isCompleted;
        if (!openIDs.contains(block->id()) && !openWorkFromToday)
            keptGhosts.push_back(block);
    }
    std::vector<ScheduledBlockRef> todayOthers;
    for (const ScheduledBlockRef& block : dayBlocksOf(today)) {
        if (!(isTaskWorkBlock(*block, taskID) && !block->isCompleted))
            todayOthers.push_back(block);
    }
    const platform::Date workEnd = context.snapshot.workEnd(today, current);
    std::vector<ScheduledBlockRef> todayKeptOpen;
    for (const ScheduledBlockRef& block : todayOpen) {
        if (repourKeptSeconds(*block, context) > 0.0)
            todayKeptOpen.push_back(block);
    }

    // 7. The today pass.
    double remainingTarget = target;
    std::vector<ScheduledBlockRef> repouredToday;
    for (std::size_t i = 0; i < todayOpen.size(); ++i) {
        const ScheduledBlockRef& block = todayOpen[i];
        const platform::Date start = block->scheduledTime();
        const double duration = block->duration();
        const double logged = block->timerProgressLogged;
        double after = 0.0;
        for (std::size_t j = i + 1; j < todayOpen.size(); ++j)
            after += repourKeptSeconds(*todayOpen[j], context);
        double growth = std::max(0.0, remainingTarget - after - duration);
        if (growth > 0.0) {
            std::vector<ScheduledBlockRef> among = todayOthers;
            for (const ScheduledBlockRef& kept : keptGhosts) {
                if (repourStartsOn(*kept, today, current))
                    among.push_back(kept);
            }
            among.insert(among.end(), repouredToday.begin(), repouredToday.end());
            growth = std::min(growth, repourRoomAfter(*block, among, todayKeptOpen, today, workEnd, context.timedDue, current));
        }
        std::optional<double> size;
        if (isRunningTimerBlock(*block, activeTimerBlock_)) {
            const double floor = logged + focusClock_->elapsed();
            size = std::max(floor, std::min(std::max(0.0, remainingTarget), std::max(floor, duration + growth)));
        } else if (logged > 0.0) {
            const platform::Date from = std::max(now, start);
            size = std::max(logged, std::min(std::max(0.0, remainingTarget),
                                             logged + std::max(0.0, std::min((start + duration + growth) - from, duration + growth - logged))));
        } else if (start < now && now < start + duration) {
            const double elapsed = now - start;
            size = std::max(elapsed, std::min(duration + growth, std::max(remainingTarget, elapsed)));
        } else {
            double wanted = std::min(remainingTarget, duration + growth);
            if (context.timedDue && current.isSameDay(*context.timedDue, start))
                wanted = std::min(wanted, *context.timedDue - start);
            const bool refused = context.anchor && context.anchor->hasHardFloor
                && !anchorPermitsStart(start, *context.anchor, context.snapshot, current);
            if (!(remainingTarget < 60.0 || refused || wanted < 60.0 || start < now))
                size = wanted;
        }
        if (!size)
            continue;
        repouredToday.push_back(*size == duration ? block : block->copy(*size));
        remainingTarget -= *size;
    }

    // 8. Extra today.
    keptGhosts.insert(keptGhosts.end(), repouredToday.begin(), repouredToday.end());
    double todayExtra = 0.0;
    if (remainingTarget >= 60.0) {
        std::vector<ScheduledBlockRef> placement = keptGhosts;
        std::set<QUuid> present;
        for (const ScheduledBlockRef& block : keptGhosts)
            present.insert(block->id());
        for (const ScheduledBlockRef& block : todayOthers) {
            if (!present.contains(block->id()))
                placement.push_back(block);
        }
        const std::vector<ScheduledBlockRef> extra = recomputeTodayWindow(reminder, meta, today, now, placement, learned, remainingTarget);
        keptGhosts.insert(keptGhosts.end(), extra.begin(), extra.end());
        repouredToday.insert(repouredToday.end(), extra.begin(), extra.end());
        todayExtra = repourSum(extra);
    }
    const double todayTotal = repourSum(repouredToday);
    if (std::any_of(todayOpen.begin(), todayOpen.end(), [](const ScheduledBlockRef& b) { return b->weekShareSeconds.has_value(); })) {
        for (ScheduledBlockRef& block : repouredToday) {
            if (block->weekShareSeconds != todayTotal) {
                block = block->copy();
                block->weekShareSeconds = todayTotal;
            }
        }
    }

    // 9. The later pass: existing blocks only, never a new day.
    double laterRemaining = std::max(0.0, owed - todayTotal);
    double laterPlaced = 0.0;
    std::vector<ScheduledBlockRef> laterKept;
    for (std::size_t i = 0; i < laterOpen.size(); ++i) {
        const ScheduledBlockRef& block = laterOpen[i];
        const platform::Date start = block->scheduledTime();
        const platform::Date day = current.startOfDay(start);
        const double duration = block->duration();
        const double logged = block->timerProgressLogged;
        if (laterRemaining < 60.0 && logged <= 0.0)
            continue;
        double growth = 0.0;
        if (!(due && day > current.startOfDay(*due))) {
            double afterThis = 0.0;
            for (std::size_t j = i + 1; j < laterOpen.size(); ++j)
                afterThis += laterOpen[j]->duration();
            const double g = laterRemaining - afterThis - duration;
            if (g > 0.0) {
                std::vector<ScheduledBlockRef> contextBlocks;
                for (const ScheduledBlockRef& other : dayBlocksOf(day)) {
                    if (!(isTaskWorkBlock(*other, taskID) && !other->isCompleted))
                        contextBlocks.push_back(other);
                }
                for (const ScheduledBlockRef& kept : keptGhosts) {
                    if (repourStartsOn(*kept, day, current))
                        contextBlocks.push_back(kept);
                }
                for (const ScheduledBlockRef& kept : laterKept) {
                    if (repourStartsOn(*kept, day, current))
                        contextBlocks.push_back(kept);
                }
                std::vector<ScheduledBlockRef> sameDayAfter;
                for (std::size_t j = i + 1; j < laterOpen.size(); ++j) {
                    if (repourStartsOn(*laterOpen[j], day, current))
                        sameDayAfter.push_back(laterOpen[j]);
                }
                growth = std::min(g, repourRoomAfter(*block, contextBlocks, sameDayAfter, day, context.snapshot.workEnd(day, current),
                                                     context.timedDue, current));
            }
        }
        double size = std::max(logged, std::min(std::max(0.0, laterRemaining), duration + growth));
        if (context.timedDue && current.isSameDay(*context.timedDue, start))
            size = std::max(logged, std::min(std::max(0.0, *context.timedDue - start), size));
        if (size < 60.0 && logged <= 0.0)
            continue;
        ScheduledBlockRef kept = block->copy(size);
        if (block->weekShareSeconds && size != duration)
            kept->weekShareSeconds = size;
        laterKept.push_back(kept);
        keptGhosts.push_back(kept);
        laterRemaining -= size;
        laterPlaced += size;
    }

    // 10. Declared totals.
    if (meta) {
        const double total = meta->portionTotalDuration().value_or(meta->estimatedDuration());
        if (std::isfinite(total)) {
            for (auto* list : {&repouredToday, &laterKept}) {
                for (ScheduledBlockRef& block : *list) {
                    if (block->declaredTotalDuration)
                        block->declaredTotalDuration = total;
                }
            }
        }
    }

    // 11-12. The decision and the writes.
    const bool regen = dueChanged || owed - 59.0 > todayTotal + laterPlaced;
    repourSortByStart(keptGhosts);
    setGhostBlocks(refreshBreathingRoom(keptGhosts, current, today, repouredToday));
    if (const auto sealed = sealedSchedules.find(today); sealed != sealedSchedules.end()) {
        std::vector<ScheduledBlockRef> day;
        for (const ScheduledBlockRef& block : sealed->second) {
            if (!(isTaskWorkBlock(*block, taskID) && !block->isCompleted))
                day.push_back(block);
        }
        day.insert(day.end(), repouredToday.begin(), repouredToday.end());
        repourSortByStart(day);
        sealed->second = refreshBreathingRoom(day, current, today, repouredToday);
    }
    if (activeTimerBlock_ && activeTimerBlock_->taskID() == taskID) {
        std::vector<ScheduledBlockRef> candidates = repouredToday;
        candidates.insert(candidates.end(), laterKept.begin(), laterKept.end());
        for (const ScheduledBlockRef& block : candidates) {
            if (std::abs(block->scheduledTime() - activeTimerBlock_->scheduledTime()) < 1.0) {
                if (block != activeTimerBlock_)
                    setActiveTimerBlock(block);
                break;
            }
        }
    }
    for (const platform::Date day : candidateDays) {
        if (day < tomorrow)
            continue;
        const auto sealed = sealedSchedules.find(day);
        if (sealed == sealedSchedules.end())
            continue;
        std::vector<ScheduledBlockRef> kept;
        for (const ScheduledBlockRef& block : sealed->second) {
            if (!(isTaskWorkBlock(*block, taskID) && !block->isCompleted))
                kept.push_back(block);
        }
        for (const ScheduledBlockRef& block : laterKept) {
            if (repourStartsOn(*block, day, current))
                kept.push_back(block->copy());
        }
        repourSortByStart(kept);
        sealed->second = kept;
    }
    persistSealedSchedules();
    ++scheduleEditEpoch;
    if (regenPerformInProgress && !regenHasCommitted)
        regenTrailingPending = true;

    // 13-14. Log and publish.
    schedulingLogger().notice("edit-repour: task=%{public}s owed=%{public}ldm today=%{public}ldm later=%{public}ldm regen=%{bool,public}d",
                              taskID.left(8), static_cast<qint64>(owed / 60.0), static_cast<qint64>(todayTotal / 60.0),
                              static_cast<qint64>(laterPlaced / 60.0), regen);
    publishScheduleChange({taskID}, false, entryGhosts, ghostBlocks_);

    // 15. Work that lands after the due time is told in a no-room letter.
    if (due) {
        double overrun = 0.0;
        for (const ScheduledBlockRef& block : blocksForNextDays()) {
            if (isTaskWorkBlock(*block, taskID))
                overrun += std::max(0.0, block->endTime() - std::max(block->scheduledTime(), *due));
        }
        if (overrun >= 60.0) {
            const std::optional<platform::Date> edge = schedulingEngine_->effectiveEdge(now, context.snapshot, current);
            reconcileNoRoomLetters({taskID}, unifiedTasks_, {}, {}, {{taskID, overrun}}, {taskID}, now, edge && now > *edge,
                                   context.snapshot);
        }
    }

    // 16. A regeneration settles what the local pass could not; its outcome is told afterwards.
    if (regen) {
        repouringTaskEpochs[taskID] = scheduleEditEpoch;
        // Repeated edits before the regeneration keep the plan as it was before the first one.
        const auto pending = pendingSpreadChecks.find(taskID);
        if (pending == pendingSpreadChecks.end())
            pendingSpreadChecks[taskID] = PendingSpreadCheck{before, todayExtra};
        else
            pending->second.todaySeconds = std::max(pending->second.todaySeconds, todayExtra);
        QPointer<MirnArch> self(this);
        platform::postTo(this, [self] {
            if (self)
                self->forceRegenerateSchedule();
        });
        return;
    }
    reportRepourOutcome(taskID, before, activeLetterbox(), todayExtra);
}

}  // namespace mirn
