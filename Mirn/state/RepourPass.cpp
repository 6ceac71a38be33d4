#include "state/MirnArch.h"

#include "calendar/CalendarEventSnapshot.h"
#include "model/LearnedDurationModel.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/HorizonAllocator.h"


#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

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

// One re-pour of an edited task's owed seconds: what it read and sized, handed from stage to stage.
struct MirnArch::RepourPass {
    RepourPass(MirnArch& arch, platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta, bool dueChanged,
               std::optional<platform::Date> previousDue);

    void gatherBlocks();
    void measureOwed();
    void chooseTodayTarget();
    void readToday();
    bool holdTypedTime();
    void resizeToday();
    std::optional<double> todaySize(std::size_t i, double growth) const;
    void addTodayExtra();
    void resizeLater();
    double laterGrowth(std::size_t i, double laterRemaining) const;
    void keepDeclaredTotals();
    void writePlan();
    void writeLaterSeals();
    void publish();
    void settle();
    std::vector<ScheduledBlockRef> dayBlocksOf(platform::Date day) const;
    platform::Date hoursEnd(platform::Date day, const ScheduledBlock& block) const;

    MirnArch& arch;
    platform::Reminder& reminder;
    const std::shared_ptr<TaskMeta>& meta;
    const bool dueChanged;
    const std::optional<platform::Date> previousDue;
    const platform::Calendar current;
    const platform::Date now;
    const QString taskID;
    const std::vector<ScheduledBlockRef> entryGhosts;
    const platform::Date today;
    platform::Date tomorrow;

    std::set<platform::Date> candidateDays;
    std::vector<ScheduledBlockRef> completed;
    std::vector<ScheduledBlockRef> open;
    std::map<platform::Date, double> before;
    LearnedDurationModel learned;
    double owed = 0.0;
    std::vector<ScheduledBlockRef> todayOpen;
    std::vector<ScheduledBlockRef> laterOpen;
    std::optional<platform::Date> due;
    double target = 0.0;
    std::optional<RepourContext> context;
    FreeTimeModel freeTime;
    std::vector<ScheduledBlockRef> keptGhosts;
    std::vector<ScheduledBlockRef> todayOthers;
    std::vector<ScheduledBlockRef> todayKeptOpen;
    double remainingTarget = 0.0;
    std::vector<ScheduledBlockRef> repouredToday;
    double todayExtra = 0.0;
    double todayTotal = 0.0;
    std::vector<ScheduledBlockRef> laterKept;
    double laterPlaced = 0.0;
    std::set<QUuid> gaveWay;  // other tasks' work the task's typed time now covers
    bool typedHeld = false;   // the task's work is its typed time
    bool regen = false;
};

MirnArch::RepourPass::RepourPass(MirnArch& arch, platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta, bool dueChanged,
                                 std::optional<platform::Date> previousDue)
    : arch(arch), reminder(reminder), meta(meta), dueChanged(dueChanged), previousDue(previousDue), current(arch.calendar()),
      now(arch.clock().now()), taskID(reminder.calendarItemIdentifier), entryGhosts(arch.ghostBlocks_),
      today(current.startOfDay(now)), tomorrow(current.addingDays(1, today))
{
    if (!tomorrow.isFinite())
        tomorrow = today;
}

void MirnArch::repourEditedTask(platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta, bool dueChanged,
                                std::optional<platform::Date> previousDue)
{
    RepourPass pass(*this, reminder, meta, dueChanged, previousDue);
    pass.gatherBlocks();
    pass.measureOwed();
    pass.chooseTodayTarget();
    pass.readToday();
    if (!pass.holdTypedTime()) {
        pass.resizeToday();
        pass.addTodayExtra();
        pass.resizeLater();
    }
    pass.keepDeclaredTotals();
    pass.writePlan();
    pass.writeLaterSeals();
    pass.publish();
    pass.settle();
}

// A day's blocks: its sealed schedule when it has one, else the plan's blocks on it.
std::vector<ScheduledBlockRef> MirnArch::RepourPass::dayBlocksOf(platform::Date day) const
{
    if (const auto sealed = arch.sealedSchedules.find(day); sealed != arch.sealedSchedules.end())
        return sealed->second;
    std::vector<ScheduledBlockRef> found;
    for (const ScheduledBlockRef& block : entryGhosts) {
        if (current.isSameDay(block->scheduledTime(), day))
            found.push_back(block);
    }
    return found;
}

// Where the person's hours end on the day, as its free time gives them: a block grows no further. A
// day without hours gives it no room past its own end.
platform::Date MirnArch::RepourPass::hoursEnd(platform::Date day, const ScheduledBlock& block) const
{
    const DayFreeTime* free = freeTime.day(day);
    return free && !free->hours.empty() ? free->hours.back().end : block.endTime();
}

// The days (today, the sealed days ahead and the task's later days), the task's blocks on them, and
// the later days' seconds as they were.
void MirnArch::RepourPass::gatherBlocks()
{
    candidateDays.insert(today);
    for (const auto& entry : arch.sealedSchedules) {
        if (entry.first >= tomorrow)
            candidateDays.insert(entry.first);
    }
    for (const ScheduledBlockRef& block : entryGhosts) {
        if (block->scheduledTime() >= tomorrow && isTaskWorkBlock(*block, taskID))
            candidateDays.insert(current.startOfDay(block->scheduledTime()));
    }
    for (const platform::Date day : candidateDays) {
        for (const ScheduledBlockRef& block : dayBlocksOf(day)) {
            if (isTaskWorkBlock(*block, taskID))
                (block->isCompleted ? completed : open).push_back(block);
        }
    }
    for (const auto* list : {&completed, &open}) {
        for (const ScheduledBlockRef& block : *list) {
            if (block->scheduledTime() >= tomorrow)
                before[current.startOfDay(block->scheduledTime())] += block->duration();
        }
    }
}

// The seconds the task owes, and its open work today and later, by start.
void MirnArch::RepourPass::measureOwed()
{
    if (const auto profile = arch.ensurePersonalSpeedProfile())
        learned = profile->learnedDurationModel(now);
    owed = std::max(0.0, arch.schedulingEngine_->remainingSeconds(reminder, meta.get(), &learned));
    for (const ScheduledBlockRef& block : open) {
        if (current.isSameDay(block->scheduledTime(), today))
            todayOpen.push_back(block);
        else if (block->scheduledTime() >= tomorrow)
            laterOpen.push_back(block);
    }
    SchedulingEngine::sortBlocksByTime(todayOpen);
    SchedulingEngine::sortBlocksByTime(laterOpen);
}

// What today should hold of the task.
void MirnArch::RepourPass::chooseTodayTarget()
{
    const double todayPlanned = SchedulingEngine::blockSeconds(todayOpen);
    const bool completedToday = std::any_of(completed.begin(), completed.end(),
                                            [&](const ScheduledBlockRef& block) { return current.isSameDay(block->scheduledTime(), today); });
    const bool noWorkToday = todayOpen.empty() && !completedToday;
    due = arch.reminderDueDate(reminder);
    const bool dueByToday = due && current.startOfDay(*due) <= today;
    const bool dueMovedLater = dueChanged && due && previousDue && current.startOfDay(*due) > current.startOfDay(*previousDue);
    if (dueByToday)
        target = owed;
    else if (dueMovedLater || noWorkToday)
        target = 0.0;
    else if (laterOpen.empty() && owed <= 7200.0)
        target = HorizonAllocator::isProjectTask(reminder, meta.get(), current) ? std::min(todayPlanned, owed) : owed;
    else
        target = std::min(todayPlanned, owed);
}

// The sizing's context, the free time of the days the pass may touch, the plan without the task's
// open work, today's other blocks and the task's blocks today that keep time.
void MirnArch::RepourPass::readToday()
{
    context = RepourContext{arch.activeTimerBlock_, now, arch.taskAnchor(reminder, meta.get()), arch.schedulingPreferences(),
                            repourTimedDue(reminder, due), current};
    const DateInterval span{context->snapshot.daySpan(*candidateDays.begin(), current).start,
                            context->snapshot.daySpan(*candidateDays.rbegin(), current).end};
    std::vector<CalendarEventSnapshot> events;
    for (const platform::CalendarEvent& event : arch.fetchEvents(span))
        events.push_back(CalendarEventSnapshot::of(event));
    freeTime = arch.freeTimeOf(candidateDays, context->snapshot, events, entryGhosts);
    std::set<QUuid> openIDs;
    for (const ScheduledBlockRef& block : open)
        openIDs.insert(block->id());
    for (const ScheduledBlockRef& block : entryGhosts) {
        const bool openWorkFromToday = block->scheduledTime() >= today && isTaskWorkBlock(*block, taskID) && !block->isCompleted;
        if (!openIDs.contains(block->id()) && !openWorkFromToday)
            keptGhosts.push_back(block);
    }
    for (const ScheduledBlockRef& block : dayBlocksOf(today)) {
        if (!(isTaskWorkBlock(*block, taskID) && !block->isCompleted))
            todayOthers.push_back(block);
    }
    for (const ScheduledBlockRef& block : todayOpen) {
        if (repourKeptSeconds(*block, *context) > 0.0)
            todayKeptOpen.push_back(block);
    }
}

// A time the person typed for the task is their own commitment, as a meeting they made: the task's
// work is one block there for all it owes, whatever a day's share of it, and other work the block now
// covers gives way to the plan's next pass. False when the task has no typed time to come or no block.
bool MirnArch::RepourPass::holdTypedTime()
{
    const HardReservation* typed = nullptr;
    for (const DayFreeTime& day : freeTime.days()) {
        for (const HardReservation& reservation : day.reservations) {
            if (reservation.taskID == taskID && reservation.kind == HardReservation::Kind::typedTime)
                typed = &reservation;
        }
    }
    if (!typed || !(typed->span.duration() > 0.0))
        return false;
    std::vector<ScheduledBlockRef> tasks = todayOpen;
    tasks.insert(tasks.end(), laterOpen.begin(), laterOpen.end());
    if (tasks.empty())
        return false;
    const auto atTyped = std::find_if(tasks.begin(), tasks.end(),
                                      [&](const ScheduledBlockRef& block) { return block->scheduledTime() == typed->span.start; });
    ScheduledBlockRef held = (atTyped == tasks.end() ? tasks.front() : *atTyped)->copy(typed->span.duration());
    held->setScheduledTime(typed->span.start);
    if (current.isSameDay(held->scheduledTime(), today)) {
        repouredToday.push_back(held);
        todayTotal = held->duration();
    } else {
        laterKept.push_back(held);
        laterPlaced = held->duration();
    }
    std::erase_if(keptGhosts, [&](const ScheduledBlockRef& block) {
        const bool covered = block->scheduledTime() < typed->span.end && typed->span.start < block->endTime();
        const bool givesWay = covered && isWorkBlock(*block) && block->taskID() != taskID && !block->isCompleted
                              && !block->isLockedToTime && !block->isAppointment;
        if (givesWay)
            gaveWay.insert(block->id());
        return givesWay;
    });
    keptGhosts.push_back(held);
    typedHeld = true;
    return true;
}

// Today's blocks of the task, each grown into the room after it or cut to what today still wants.
void MirnArch::RepourPass::resizeToday()
{
    remainingTarget = target;
    for (std::size_t i = 0; i < todayOpen.size(); ++i) {
        const ScheduledBlockRef& block = todayOpen[i];
        double after = 0.0;
        for (std::size_t j = i + 1; j < todayOpen.size(); ++j)
            after += repourKeptSeconds(*todayOpen[j], *context);
        double growth = std::max(0.0, remainingTarget - after - block->duration());
        if (growth > 0.0) {
            std::vector<ScheduledBlockRef> among = todayOthers;
            for (const ScheduledBlockRef& kept : keptGhosts) {
                if (current.isSameDay(kept->scheduledTime(), today))
                    among.push_back(kept);
            }
            among.insert(among.end(), repouredToday.begin(), repouredToday.end());
            growth = std::min(growth, repourRoomAfter(*block, among, todayKeptOpen, today, hoursEnd(today, *block), context->timedDue,
                                                      current));
        }
        const std::optional<double> size = todaySize(i, growth);
        if (!size)
            continue;
        repouredToday.push_back(*size == block->duration() ? block : block->copy(*size));
        remainingTarget -= *size;
    }
}

// The length today's block `i` keeps given the room it may grow by; none when it goes.
std::optional<double> MirnArch::RepourPass::todaySize(std::size_t i, double growth) const
{
    const ScheduledBlockRef& block = todayOpen[i];
    const platform::Date start = block->scheduledTime();
    const double duration = block->duration();
    const double logged = block->timerProgressLogged;
    if (isRunningTimerBlock(*block, arch.activeTimerBlock_)) {
        const double floor = logged + arch.focusClock_->elapsed();
        return std::max(floor, std::min(std::max(0.0, remainingTarget), std::max(floor, duration + growth)));
    }
    if (logged > 0.0) {
        const platform::Date from = std::max(now, start);
        return std::max(logged, std::min(std::max(0.0, remainingTarget),
                                         logged + std::max(0.0, std::min((start + duration + growth) - from, duration + growth - logged))));
    }
    if (start < now && now < start + duration) {
        const double elapsed = now - start;
        return std::max(elapsed, std::min(duration + growth, std::max(remainingTarget, elapsed)));
    }
    double wanted = std::min(remainingTarget, duration + growth);
    if (context->timedDue && current.isSameDay(*context->timedDue, start))
        wanted = std::min(wanted, *context->timedDue - start);
    const bool refused =
        context->anchor && context->anchor->hasHardFloor && !anchorPermitsStart(start, *context->anchor, context->snapshot, current);
    if (remainingTarget < 60.0 || refused || wanted < 60.0 || start < now)
        return std::nullopt;
    return wanted;
}

// What today still wants beyond its blocks is placed anew; a week share follows today's total.
void MirnArch::RepourPass::addTodayExtra()
{
    keptGhosts.insert(keptGhosts.end(), repouredToday.begin(), repouredToday.end());
    if (remainingTarget >= 60.0) {
        std::vector<ScheduledBlockRef> placement = keptGhosts;
        std::set<QUuid> present;
        for (const ScheduledBlockRef& block : keptGhosts)
            present.insert(block->id());
        for (const ScheduledBlockRef& block : todayOthers) {
            if (!present.contains(block->id()))
                placement.push_back(block);
        }
        const std::vector<ScheduledBlockRef> extra =
            arch.recomputeTodayWindow(reminder, meta, *freeTime.day(today), now, placement, learned, remainingTarget);
        keptGhosts.insert(keptGhosts.end(), extra.begin(), extra.end());
        repouredToday.insert(repouredToday.end(), extra.begin(), extra.end());
        todayExtra = SchedulingEngine::blockSeconds(extra);
    }
    todayTotal = SchedulingEngine::blockSeconds(repouredToday);
    if (SchedulingEngine::containsWeekShare(todayOpen)) {
        for (ScheduledBlockRef& block : repouredToday) {
            if (block->weekShareSeconds != todayTotal) {
                block = block->copy();
                block->weekShareSeconds = todayTotal;
            }
        }
    }
}

// The later days: the task's existing blocks only, never a new day, each grown or cut to what is owed.
void MirnArch::RepourPass::resizeLater()
{
    double laterRemaining = std::max(0.0, owed - todayTotal);
    for (std::size_t i = 0; i < laterOpen.size(); ++i) {
        const ScheduledBlockRef& block = laterOpen[i];
        const platform::Date start = block->scheduledTime();
        const double logged = block->timerProgressLogged;
        if (laterRemaining < 60.0 && logged <= 0.0)
            continue;
        const double growth = laterGrowth(i, laterRemaining);
        double size = std::max(logged, std::min(std::max(0.0, laterRemaining), block->duration() + growth));
        if (context->timedDue && current.isSameDay(*context->timedDue, start))
            size = std::max(logged, std::min(std::max(0.0, *context->timedDue - start), size));
        if (size < 60.0 && logged <= 0.0)
            continue;
        ScheduledBlockRef kept = block->copy(size);
        if (block->weekShareSeconds && size != block->duration())
            kept->weekShareSeconds = size;
        laterKept.push_back(kept);
        keptGhosts.push_back(kept);
        laterRemaining -= size;
        laterPlaced += size;
    }
}

// The room later block `i` may grow by on its day, none past the due day.
double MirnArch::RepourPass::laterGrowth(std::size_t i, double laterRemaining) const
{
    const ScheduledBlockRef& block = laterOpen[i];
    const platform::Date day = current.startOfDay(block->scheduledTime());
    if (due && day > current.startOfDay(*due))
        return 0.0;
    double afterThis = 0.0;
    for (std::size_t j = i + 1; j < laterOpen.size(); ++j)
        afterThis += laterOpen[j]->duration();
    const double wanted = laterRemaining - afterThis - block->duration();
    if (!(wanted > 0.0))
        return 0.0;
    std::vector<ScheduledBlockRef> contextBlocks;
    for (const ScheduledBlockRef& other : dayBlocksOf(day)) {
        if (!(isTaskWorkBlock(*other, taskID) && !other->isCompleted))
            contextBlocks.push_back(other);
    }
    for (const std::vector<ScheduledBlockRef>* kept : {&keptGhosts, &laterKept}) {
        for (const ScheduledBlockRef& other : *kept) {
            if (current.isSameDay(other->scheduledTime(), day))
                contextBlocks.push_back(other);
        }
    }
    std::vector<ScheduledBlockRef> sameDayAfter;
    for (std::size_t j = i + 1; j < laterOpen.size(); ++j) {
        if (current.isSameDay(laterOpen[j]->scheduledTime(), day))
            sameDayAfter.push_back(laterOpen[j]);
    }
    return std::min(wanted, repourRoomAfter(*block, contextBlocks, sameDayAfter, day, hoursEnd(day, *block), context->timedDue, current));
}

// Blocks that carry the task's declared total carry its new one.
void MirnArch::RepourPass::keepDeclaredTotals()
{
    if (!meta)
        return;
    const double total = meta->portionTotalDuration().value_or(meta->estimatedDuration());
    if (!std::isfinite(total))
        return;
    for (auto* list : {&repouredToday, &laterKept}) {
        for (ScheduledBlockRef& block : *list) {
            if (block->declaredTotalDuration)
                block->declaredTotalDuration = total;
        }
    }
}

// The new plan and today's seal, and the timer follows its block; a regeneration is wanted when owed
// work stays unplaced or the due date moved.
void MirnArch::RepourPass::writePlan()
{
    regen = dueChanged || owed - 59.0 > todayTotal + laterPlaced || !gaveWay.empty();
    SchedulingEngine::sortBlocksByTime(keptGhosts);
    arch.setGhostBlocks(refreshBreathingRoom(keptGhosts, current, today, repouredToday));
    if (const auto sealed = arch.sealedSchedules.find(today); sealed != arch.sealedSchedules.end()) {
        std::vector<ScheduledBlockRef> day;
        for (const ScheduledBlockRef& block : sealed->second) {
            if (!(isTaskWorkBlock(*block, taskID) && !block->isCompleted) && !gaveWay.contains(block->id()))
                day.push_back(block);
        }
        day.insert(day.end(), repouredToday.begin(), repouredToday.end());
        SchedulingEngine::sortBlocksByTime(day);
        sealed->second = refreshBreathingRoom(day, current, today, repouredToday);
    }
    const ScheduledBlockRef& active = arch.activeTimerBlock_;
    if (active && active->taskID() == taskID) {
        std::vector<ScheduledBlockRef> candidates = repouredToday;
        candidates.insert(candidates.end(), laterKept.begin(), laterKept.end());
        for (const ScheduledBlockRef& block : candidates) {
            if (std::abs(block->scheduledTime() - active->scheduledTime()) < 1.0) {
                if (block != active)
                    arch.setActiveTimerBlock(block);
                break;
            }
        }
    }
}

// The later sealed days take the task's resized blocks; the seals are written and the edit counted.
void MirnArch::RepourPass::writeLaterSeals()
{
    for (const platform::Date day : candidateDays) {
        if (day < tomorrow)
            continue;
        const auto sealed = arch.sealedSchedules.find(day);
        if (sealed == arch.sealedSchedules.end())
            continue;
        std::vector<ScheduledBlockRef> kept;
        for (const ScheduledBlockRef& block : sealed->second) {
            if (!(isTaskWorkBlock(*block, taskID) && !block->isCompleted) && !gaveWay.contains(block->id()))
                kept.push_back(block);
        }
        for (const ScheduledBlockRef& block : laterKept) {
            if (current.isSameDay(block->scheduledTime(), day))
                kept.push_back(block->copy());
        }
        SchedulingEngine::sortBlocksByTime(kept);
        sealed->second = kept;
    }
    arch.persistSealedSchedules();
    ++arch.scheduleEditEpoch;
    if (arch.regenPerformInProgress && !arch.regenHasCommitted)
        arch.regenTrailingPending = true;
}

// The change is logged and published; work that lands after the due time is told in a no-room letter.
void MirnArch::RepourPass::publish()
{
    arch.schedulingLogger().notice(
        "edit-repour: task=%{public}s owed=%{public}ldm today=%{public}ldm later=%{public}ldm regen=%{bool,public}d", taskID.left(8),
        static_cast<qint64>(owed / 60.0), static_cast<qint64>(todayTotal / 60.0), static_cast<qint64>(laterPlaced / 60.0), regen);
    arch.publishScheduleChange({taskID}, false, entryGhosts, arch.ghostBlocks_);
    // A typed time is when the thing happens, not a due its work must end by.
    if (!due || typedHeld)
        return;
    double overrun = 0.0;
    for (const ScheduledBlockRef& block : arch.blocksForNextDays()) {
        if (isTaskWorkBlock(*block, taskID))
            overrun += std::max(0.0, block->endTime() - std::max(block->scheduledTime(), *due));
    }
    if (overrun >= 60.0) {
        const std::optional<platform::Date> edge = arch.schedulingEngine_->effectiveEdge(now, context->snapshot, current);
        arch.reconcileNoRoomLetters({taskID}, arch.unifiedTasks_, {}, {}, {{taskID, overrun}}, {taskID}, now, edge && now > *edge,
                                    context->snapshot);
    }
}

// A regeneration settles what the local pass could not, its outcome told afterwards; else the outcome
// is told now.
void MirnArch::RepourPass::settle()
{
    if (!regen) {
        arch.reportRepourOutcome(taskID, before, arch.activeLetterbox(), todayExtra);
        return;
    }
    arch.repouringTaskEpochs[taskID] = arch.scheduleEditEpoch;
    // Repeated edits before the regeneration keep the plan as it was before the first one.
    const auto pending = arch.pendingSpreadChecks.find(taskID);
    if (pending == arch.pendingSpreadChecks.end())
        arch.pendingSpreadChecks[taskID] = PendingSpreadCheck{before, todayExtra};
    else
        pending->second.todaySeconds = std::max(pending->second.todaySeconds, todayExtra);
    arch.forceRegenerateScheduleNextTurn();
}

}  // namespace mirn
