#include "state/MirnArch.h"

#include "app/LaunchSequence.h"
#include "model/PersonalSpeedProfile.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacement.h"
#include "state/ScheduleAnimationEvent.h"

#include <QElapsedTimer>

#include <algorithm>
#include <set>
#include <iterator>

namespace mirn {

bool MirnArch::joinsSealedToday(const UnifiedTask& task, const std::vector<ScheduledBlockRef>& pile) const
{
    std::set<QString> pileTaskIDs;
    for (const ScheduledBlockRef& block : pile) {
        if (!block->isCalendarEvent && !block->isBreak && block->isBreathingRoom != true)
            pileTaskIDs.insert(block->taskID());
    }
    return !sealedPileFilter({task}, pileTaskIDs, clock().now(), calendar(),
                             [this](const UnifiedTask& each) { return hasNoDayBeforeItsDue(each); })
                .allowed.empty();
}

void MirnArch::placeCapturedTaskAtOnce(const UnifiedTask& task)
{
    // Reading the whole list again and a whole pass over it take seconds with tens of thousands of tasks.
    // The new task joins the list at once (the read the capture starts puts it in its place among the
    // others), and the plan on screen takes it in by the day placer's rules: work due today by the
    // replan of today its follow-up would run, other work laid into the room the plan leaves, until the
    // pass that follows composes the whole window from scratch and replaces it.
    QElapsedTimer timer;
    timer.start();
    const QString taskID = task.id();
    if (!findTask(unifiedTasks_, taskID))
        appendUnifiedTask(task);
    // A pass composing now works from a list without the task: it is dropped for one that includes it.
    if (regenInFlight)
        forceRegenerateSchedule();
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
    const std::optional<platform::Date> due = task.dueDate(current);
    if (due && current.isSameDay(*due, now)) {
        followUpTaskChange(taskID, due, false);
        schedulingLogger().notice("first placement: task=%{public}s by the follow-up of today, ms=%{public}ld", taskID.left(8),
                                  static_cast<qint64>(timer.elapsed()));
        return;
    }

    const auto ofTask = [&taskID](const ScheduledBlockRef& block) { return block->taskID() == taskID && isWorkBlock(*block); };
    if (std::any_of(ghostBlocks_.begin(), ghostBlocks_.end(), ofTask))
        return;
    const UserPreferences prefs = preferences();
    const QString listID = task.listIdentifier();
    if (prefs.justReminderListIDs.contains(listID) || prefs.hiddenTasksPageListIDs.contains(listID))
        return;

    const platform::Date today = current.startOfDay(now);
    const SchedulingPreferencesSnapshot snapshot = schedulingPreferences();
    const std::optional<platform::Date> anchored = schedulingEngine_->anchoredDay(task);
    std::optional<LearnedDurationModel> learned;
    if (const std::shared_ptr<PersonalSpeedProfile> profile = ensurePersonalSpeedProfile())
        learned = profile->learnedDurationModel(now);
    // A copy of the engine, so that the lists the last pass left for the screens stay as they were.
    SchedulingEngine engine = schedulingEngine_->detachedCopy(clock(), current);

    std::vector<ScheduledBlockRef> placed;
    platform::Date day = today;
    for (int offset = 0; offset < kRegenerationWindowDays && placed.empty(); ++offset, day = current.startOfDay(current.addingDays(1, day))) {
        if (!day.isFinite())
            break;
        // A settled day keeps its plan: work added after it was sealed goes through the admission rules,
        // which let today's pile take what no later day before its due would.
        if (const auto sealed = sealedSchedules.find(day); sealed != sealedSchedules.end() && !(day == today && joinsSealedToday(task, sealed->second)))
            continue;
        if (anchored && current.startOfDay(*anchored) != day)
            continue;
        if (due && current.startOfDay(*due) < day && day != today)
            break;
        DayPlacementRequest request;
        request.tasks = {task};
        request.day = day == today ? now : day;
        double used = 0.0;
        for (const ScheduledBlockRef& block : ghostBlocks_) {
            // Breathing room marks room left free: it is room to lay work in, as a pass would.
            if (block->isCalendarEvent || block->isBreathingRoom.value_or(false) || !current.isSameDay(block->scheduledTime(), day))
                continue;
            request.extraBusyIntervals.push_back(DateInterval{block->scheduledTime(), block->endTime()});
            if (isWorkBlock(*block) && !block->isCompleted)
                used += block->duration();
        }
        if (mustDoTaskIDs_.contains(taskID))
            request.mustDoTaskIDs.append(taskID);
        request.secondsAlreadyUsed = used;
        // Work may go ahead of its due as a pass lets it: held back for its due day, it was laid there
        // whole, into the pale band, and every pass after kept it there.
        request.ignoresWorkAheadCap = workAheadEnabled();
        request.preferences = snapshot;
        request.learnedDurations = learned;
        request.recordsHorizonDraws = false;
        request.composeRuns = composeRunsEnabled();
        for (const ScheduledBlockRef& block : engine.placeDay(fetchEvents(snapshot.daySpan(day, current)), request)) {
            if (ofTask(block))
                placed.push_back(block);
        }
        // Work done at its own time is laid there whatever holds it: over the plan's own blocks it waits
        // for the pass, which settles who keeps the time.
        const bool overlaps = std::any_of(placed.begin(), placed.end(), [&request](const ScheduledBlockRef& block) {
            return std::any_of(request.extraBusyIntervals.begin(), request.extraBusyIntervals.end(), [&block](const DateInterval& busy) {
                return block->scheduledTime() < busy.end && busy.start < block->endTime();
            });
        });
        if (overlaps) {
            placed.clear();
            break;
        }
    }
    schedulingLogger().notice("first placement: task=%{public}s blocks=%{public}ld ms=%{public}ld", taskID.left(8),
                              static_cast<qint64>(placed.size()), static_cast<qint64>(timer.elapsed()));
    if (placed.empty()) {
        // The pass that lays it or names its shortfall starts now rather than after the refinement's
        // pause: over a long list it is the pass, not the pause, that the person waits for. It takes a
        // turn of its own: its copy of the list is no part of the turn of the capture.
        capturePassRevision[taskID] = unifiedTasksRevision;
        forceRegenerateScheduleNextTurn();
        return;
    }

    // Shown, not published: the own calendar's mirror, the overlap repair and the audits wait for the
    // pass that replaces it.
    const std::vector<ScheduledBlockRef> previous = ghostBlocks_;
    std::vector<ScheduledBlockRef> next;
    next.reserve(previous.size() + placed.size());
    // Breathing room under the new work goes, as under work a pass lays in the day's leftover gaps.
    std::copy_if(previous.begin(), previous.end(), std::back_inserter(next), [&placed](const ScheduledBlockRef& block) {
        return !block->isBreathingRoom.value_or(false) || std::none_of(placed.begin(), placed.end(), [&block](const ScheduledBlockRef& work) {
            return work->scheduledTime() < block->endTime() && block->scheduledTime() < work->endTime();
        });
    });
    next.insert(next.end(), placed.begin(), placed.end());
    std::stable_sort(next.begin(), next.end(),
                     [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
    setGhostBlocks(next);
    setScheduleAnimationEvent(ScheduleAnimationEvent::make({taskID}, false, previous));
    setScheduleRevision(scheduleRevision_ + 1);
}

}  // namespace mirn
