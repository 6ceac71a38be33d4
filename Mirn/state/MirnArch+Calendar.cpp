/*
 * Reads calendar events for planning and brings the plan back in line when they change. Events can
 * be read directly or through a callback, and eventsConflictWithPlan decides whether a plan still
 * stands. A conflict today leads to forceRegenerateSchedule, while another sealed day is planned
 * again by replanDayForCalendar around the blocks that must stay; moveSealedTodayOffEvents instead
 * shifts single blocks within today's seal. The seals live in sealedSchedules, keyed by the start
 * of the day, and both methods that write one persist it before passing the previous and new lists
 * to scheduleFocusCalendarSync.
 */
#include "state/MirnArch.h"

#include "model/AvailabilityGap.h"
#include "scheduling/BlockPredicates.h"

#include <algorithm>

namespace mirn {

namespace {

std::set<QString> selectedCalendars(const UserPreferences& preferences)
{
    const QStringList selected = preferences.selectedCalendarIDs;
    return std::set<QString>(selected.begin(), selected.end());
}

}  // namespace

std::vector<platform::CalendarEvent> MirnArch::fetchEvents(const DateInterval& interval) const
{
    return calendarManager().fetchEvents(interval, selectedCalendars(preferences()));
}

// Without a predicate, done runs inside this call, before it returns; otherwise it runs from the
// manager's callback. Callers must cope with both orders. The QPointer is null once this object is
// destroyed, and done is then not called at all, so nothing may depend on it for cleanup.
void MirnArch::fetchEventsInBackground(const DateInterval& interval, std::function<void(std::vector<platform::CalendarEvent>)> done)
{
    CalendarManager& manager = calendarManager();
    const std::set<QString> selected = selectedCalendars(preferences());
    const std::optional<platform::EventPredicate> predicate = manager.eventsPredicate(interval, selected);
    if (!predicate) {
        // Nothing to read; the manager still logs a read without access.
        done(manager.fetchEvents(interval, selected));
        return;
    }
    QPointer<MirnArch> self(this);
    manager.fetchEventValues(*predicate, [self, done = std::move(done)](std::vector<platform::CalendarEvent> events) {
        if (self)
            done(std::move(events));
    });
}

// Keeps the same contract as fetchEventsInBackground, but a missing predicate is answered with an
// empty list, which the caller cannot tell from a span without events.
void MirnArch::fetchEventSnapshotsInBackground(const DateInterval& interval,
                                               std::function<void(std::vector<CalendarEventSnapshot>)> done)
{
    CalendarManager& manager = calendarManager();
    const std::optional<platform::EventPredicate> predicate = manager.eventsPredicate(interval, selectedCalendars(preferences()));
    if (!predicate) {
        // Nothing to read: planning goes on without events and without waiting.
        done({});
        return;
    }
    QPointer<MirnArch> self(this);
    manager.fetchEventSnapshots(*predicate, [self, done = std::move(done)](std::vector<CalendarEventSnapshot> events) {
        if (self)
            done(std::move(events));
    });
}

void MirnArch::refreshGhostWeekForCalendar(std::function<void()> done)
{
    if (ghostBlocks_.empty()) {
        if (done)
            done();
        return;
    }
    const platform::Calendar current = calendar();
    // Only today's span is read, although ghostBlocks_ may reach further, so an event on a later
    // day does not trigger a regeneration from here.
    const DateInterval span = schedulingPreferences().daySpan(current.startOfDay(clock().now()), current);
    QPointer<MirnArch> self(this);
    // The lambda is mutable so that done can be moved on into forceRegenerateSchedule, which takes
    // it over on a conflict; without one, done is called here.
    fetchEventsInBackground(span, [self, done = std::move(done)](std::vector<platform::CalendarEvent> events) mutable {
        if (self && eventsConflictWithPlan(self->ghostBlocks_, events)) {
            self->forceRegenerateSchedule(std::move(done));
            return;
        }
        if (done)
            done();
    });
}

// Says whether the plan has to be made again for these events. All-day events do not count, and an
// empty list on either side means no conflict. The comparison is half-open: work ending at 10:00
// does not clash with a meeting starting at 10:00, but work ending at 10:05 does.
bool MirnArch::eventsConflictWithPlan(const std::vector<ScheduledBlockRef>& blocks, const std::vector<platform::CalendarEvent>& events)
{
    std::vector<const platform::CalendarEvent*> timed;
    for (const platform::CalendarEvent& event : events) {
        if (!event.isAllDay)
            timed.push_back(&event);
    }
    if (timed.empty() || blocks.empty())
        return false;
    bool holdsEventBlock = false;
    for (const ScheduledBlockRef& block : blocks) {
        // Noted before the skip below, because a completed block or one that is not work is passed
        // over there but may still show that events were taken in.
        holdsEventBlock = holdsEventBlock || block->isCalendarEvent;
        if (block->isCompleted || !isWorkBlock(*block))
            continue;
        for (const platform::CalendarEvent* event : timed) {
            if (event->startDate < block->endTime() && block->scheduledTime() < event->endDate)
                return true;
        }
    }
    // No overlap: still a conflict while the day's events have not been taken into the plan.
    return !holdsEventBlock;
}

void MirnArch::reconcileCalendarChange(platform::Date day, std::function<void()> done)
{
    // Holds done by reference, so it may only be called before done is moved into one of the two
    // replans at the end.
    const auto finish = [&done] {
        if (done)
            done();
    };
    if (!calendarManager().isCalendarAuthorized()) {
        finish();
        return;
    }
    const platform::Calendar current = calendar();
    const platform::Date dayStart = current.startOfDay(day);
    const bool isToday = current.isSameDay(day, clock().now());
    std::vector<ScheduledBlockRef> dayBlocks;
    if (isToday) {
        // Today's seal takes precedence over the ghost blocks, which are consulted only when today
        // has none.
        if (const auto sealed = sealedSchedules.find(dayStart); sealed != sealedSchedules.end()) {
            for (const ScheduledBlockRef& block : sealed->second) {
                if (!block->isCompleted)
                    dayBlocks.push_back(block);
            }
        } else {
            for (const ScheduledBlockRef& block : ghostBlocks_) {
                if (!block->isCompleted && current.isSameDay(block->scheduledTime(), dayStart))
                    dayBlocks.push_back(block);
            }
        }
        dayBlocks = filterSetAside(dayBlocks);
    } else {
        const auto sealed = sealedSchedules.find(dayStart);
        // A day other than today is checked only if it is sealed; without a seal there is no
        // stored plan to compare with the events.
        if (sealed == sealedSchedules.end()) {
            finish();
            return;
        }
        dayBlocks = sealed->second;
    }
    const std::vector<platform::CalendarEvent> events = fetchEvents(schedulingPreferences().daySpan(dayStart, current));
    if (!eventsConflictWithPlan(dayBlocks, events)) {
        finish();
        return;
    }
    if (isToday)
        forceRegenerateSchedule(std::move(done));
    else
        replanDayForCalendar(dayStart, std::move(done));
}

void MirnArch::replanDayForCalendar(platform::Date day, std::function<void()> done)
{
    const platform::Calendar current = calendar();
    // The seals are keyed by the start of the day, so every lookup and the final write use
    // dayStart, whatever time of day was passed in.
    const platform::Date dayStart = current.startOfDay(day);
    // A past day is history: its blocks are what happened.
    if (dayStart < current.startOfDay(clock().now())) {
        if (done)
            done();
        return;
    }
    // What may not move stays: completed work, work with logged progress, the running block,
    // practice and intent blocks. Only the open movable work is planned again around it; it stays the
    // day's work (a sealed day is closed to the pacing of other work), so it is planned as chosen.
    std::vector<ScheduledBlockRef> fixed;
    std::vector<ScheduledBlockRef> previous;
    std::set<QString> movable;
    if (const auto sealed = sealedSchedules.find(dayStart); sealed != sealedSchedules.end()) {
        previous = sealed->second;
        for (const ScheduledBlockRef& block : sealed->second) {
            // The order of the tests matters: work that cannot be dragged is kept first, and only
            // then does plain work hand its task to the planner. A block matching neither is not
            // carried over and returns only if planDay produces it again.
            if (isWorkBlock(*block) && !isDraggable(*block, dayStart))
                fixed.push_back(block);
            else if (isPlainWorkBlock(*block))
                movable.insert(block->taskID());
        }
    }
    // A task or practice that keeps an open block here has its time on the day already.
    std::set<QString> keptOpen;
    for (const ScheduledBlockRef& block : fixed) {
        // Completed blocks are left out, so a task with one finished block and more work to do can
        // still get a new block on this day.
        if (!block->isCompleted)
            keptOpen.insert(block->taskID());
    }

    // The planner does not see the kept blocks: planned work that lands on one moves to the first
    // free stretch of the day after its planned start (else before it), clear of the kept blocks and
    // the day's timed events; work with no such stretch is left to the next regeneration.
    const DateInterval span = schedulingPreferences().daySpan(dayStart, current);
    std::vector<DateInterval> busy;
    for (const ScheduledBlockRef& block : fixed)
        busy.push_back({block->scheduledTime(), block->endTime()});
    for (const platform::CalendarEvent& event : fetchEvents(span)) {
        if (!event.isAllDay)
            busy.push_back({event.startDate, event.endDate});
    }
    std::vector<ScheduledBlockRef> plan;
    std::vector<ScheduledBlockRef> displaced;
    for (const ScheduledBlockRef& block : planDay(dayStart, movable, std::nullopt, std::nullopt, {})) {
        if (keptOpen.contains(block->taskID()))
            continue;
        const bool collides = std::any_of(fixed.begin(), fixed.end(), [&](const ScheduledBlockRef& kept) {
            return block->scheduledTime() < kept->endTime() && kept->scheduledTime() < block->endTime();
        });
        if (!collides) {
            plan.push_back(block);
            // Breathing room stays in the plan but is not marked as busy, so displaced work may be
            // placed on top of it.
            if (block->isBreathingRoom != true)
                busy.push_back({block->scheduledTime(), block->endTime()});
        } else if (isWorkBlock(*block)) {
            displaced.push_back(block);
        }
    }
    std::vector<ScheduledBlockRef> added = fixed;
    for (const ScheduledBlockRef& block : displaced) {
        // A start fits when the whole block lies inside the day's span and touches nothing in
        // busy; ending exactly where a busy stretch begins is allowed.
        const auto fitsAt = [&](platform::Date start) {
            const platform::Date end = start + block->duration();
            return !(start < span.start) && !(span.end < end)
                && std::none_of(busy.begin(), busy.end(), [&](const DateInterval& b) { return start < b.end && b.start < end; });
        };
        // The earliest free start after a given time is either that time or the end of something
        // busy, so these candidates are enough and no fixed time grid is needed.
        std::vector<platform::Date> starts{block->scheduledTime(), span.start};
        for (const DateInterval& b : busy)
            starts.push_back(b.end);
        std::sort(starts.begin(), starts.end());
        std::optional<platform::Date> chosen;
        for (const platform::Date start : starts) {
            // For an hour planned at 10:00, with a kept block from 9:30 to 10:30 and an event from
            // 10:30 to 11:00, the starts 10:00 and 10:30 fail and 11:00 is chosen if the hour
            // after it is free.
            if (!(start < block->scheduledTime()) && fitsAt(start)) {
                chosen = start;
                break;
            }
        }
        // Runs only when nothing later fits. Walking backwards tries the candidate closest before
        // the planned start first, so the work moves as little as these candidates allow.
        for (auto it = starts.rbegin(); !chosen && it != starts.rend(); ++it) {
            if (*it < block->scheduledTime() && fitsAt(*it))
                chosen = *it;
        }
        if (!chosen)
            continue;
        block->setScheduledTime(*chosen);
        // Marked as busy at its new time, so that the next displaced block cannot take the same
        // stretch.
        busy.push_back({block->scheduledTime(), block->endTime()});
        added.push_back(block);
    }
    const std::vector<ScheduledBlockRef> entry = mergeAddedBlocks(plan, added, 300.0);
    // Stored before auditOverAllocation runs, since the audit gathers the blocks of the days
    // afresh.
    sealedSchedules[dayStart] = entry;
    persistSealedSchedules();
    setReplanCount(replanCount_ + 1);
    auditOverAllocation();
    // The day's own-calendar mirror follows the new seal.
    scheduleFocusCalendarSync(previous, entry);
    if (done)
        done();
}

// Returns false, with nothing changed, when today has no seal or no movable block lies under an
// event or outside the hours. True means the seal was rewritten and persisted, even if the blocks
// concerned found no room and were taken out.
bool MirnArch::moveSealedTodayOffEvents(platform::Date today)
{
    const platform::Calendar current = calendar();
    const platform::Date dayStart = current.startOfDay(today);
    const auto sealed = sealedSchedules.find(dayStart);
    if (sealed == sealedSchedules.end())
        return false;
    const platform::Date now = clock().now();
    const SchedulingPreferencesSnapshot snapshot = schedulingPreferences();
    std::vector<DateInterval> events;
    // Without calendar access the event list stays empty, and blocks can then be moved only for
    // lying outside the hours.
    if (calendarManager().isCalendarAuthorized()) {
        for (const platform::CalendarEvent& event : fetchEvents(snapshot.daySpan(dayStart, current))) {
            if (!event.isAllDay)
                events.push_back({event.startDate, event.endDate});
        }
    }
    const auto overlaps = [](platform::Date start, platform::Date end, const DateInterval& other) {
        return start < other.end && other.start < end;
    };
    const std::vector<FreeInterval> hours =
        snapshot.availability.day(dayStart, snapshot.availabilityExceptions, current).freeIntervals();
    const auto withinHours = [&](platform::Date start, platform::Date end) { return liesWithin(hours, {start, end}, dayStart, current); };
    // Work the person put at a time keeps it; work already under way or done is history. A typed time
    // holds its block also once it has begun: asked from the block's start, not from now.
    const auto movable = [&](const ScheduledBlock& block) {
        if (!isPlainWorkBlock(block) || !isDraggable(block, dayStart) || block.isLockedToTime || block.isPinned || block.isChosenTime
            || block.endTime() <= now)
            return false;
        const UnifiedTask* task = findTask(unifiedTasks_, block.taskID());
        return !(task && task->meta() && task->doneAtStart(std::min(now, block.scheduledTime()), current));
    };
    std::vector<ScheduledBlockRef> under;
    for (const ScheduledBlockRef& block : sealed->second) {
        // Under an event, or outside the hours since they were narrowed or the day closed.
        if (movable(*block)
            && (!withinHours(block->scheduledTime(), block->endTime())
                || std::any_of(events.begin(), events.end(), [&](const DateInterval& event) {
                       return overlaps(block->scheduledTime(), block->endTime(), event);
                   })))
            under.push_back(block);
    }
    if (under.empty())
        return false;
    // The earliest block chooses first, so when room is short it is the later ones that go
    // unplaced.
    std::stable_sort(under.begin(), under.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    });

    // Taken: the events, the gaps of the person's hours and every other block of the day but breathing
    // room, which gives way to the work that moves onto it.
    std::vector<DateInterval> busy = events;
    std::set<QUuid> moving;
    for (const ScheduledBlockRef& block : under)
        moving.insert(block->id());
    for (const ScheduledBlockRef& block : sealed->second) {
        // Completed blocks do not hold their time here, and the blocks about to move are left out
        // so that their old places are open to one another.
        if (!moving.contains(block->id()) && block->isBreathingRoom != true && !block->isCompleted)
            busy.push_back({block->scheduledTime(), block->endTime()});
    }

    const std::vector<ScheduledBlockRef> previous = sealed->second;
    std::set<QUuid> dropped;
    std::vector<QString> unplaced = lastUnplacedTaskIDs_;
    for (const ScheduledBlockRef& block : under) {
        const double length = block->duration();
        std::vector<platform::Date> starts;
        for (const FreeInterval& free : hours)
            starts.push_back(dayMinuteDate(free.start, dayStart, current));
        for (const DateInterval& taken : busy)
            starts.push_back(taken.end);
        std::sort(starts.begin(), starts.end());
        std::optional<platform::Date> chosen;
        for (platform::Date start : starts) {
            // Starts in the past are raised to now, which keeps the sorted order. At 9:10, with
            // hours from 9:00 to 12:00 and an event from 9:30 to 10:30, an hour of work tries
            // 9:10, runs into the event, and lands at 10:30.
            start = std::max(start, now);
            const platform::Date end = start + length;
            if (withinHours(start, end) && std::none_of(busy.begin(), busy.end(), [&](const DateInterval& taken) { return overlaps(start, end, taken); })) {
                chosen = start;
                break;
            }
        }
        if (!chosen) {
            // A block without room leaves the seal, and its task id joins the unplaced list, which
            // starts from the ids already there and takes no duplicates.
            dropped.insert(block->id());
            if (std::find(unplaced.begin(), unplaced.end(), block->taskID()) == unplaced.end())
                unplaced.push_back(block->taskID());
            continue;
        }
        block->setScheduledTime(*chosen);
        busy.push_back({block->scheduledTime(), block->endTime()});
    }
    // Breathing room under the moved work gives way to it.
    std::vector<ScheduledBlockRef> entry;
    for (const ScheduledBlockRef& block : sealed->second) {
        if (dropped.contains(block->id()))
            continue;
        // Checked only after all moves are made, because it compares with the new times; dropped
        // work takes no time and so displaces no breathing room.
        if (block->isBreathingRoom == true && std::any_of(under.begin(), under.end(), [&](const ScheduledBlockRef& work) {
                return !dropped.contains(work->id()) && overlaps(block->scheduledTime(), block->endTime(), {work->scheduledTime(), work->endTime()});
            }))
            continue;
        entry.push_back(block);
    }
    // Sorted again because moved blocks still stand at their old positions in the list.
    std::stable_sort(entry.begin(), entry.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    });
    sealed->second = entry;
    persistSealedSchedules();
    setLastUnplacedTaskIDs(unplaced);
    schedulingLogger().notice("sealed-today: %{public}ld block(s) under events or outside the hours moved, %{public}ld left for no room",
                              static_cast<qint64>(under.size() - dropped.size()), static_cast<qint64>(dropped.size()));
    scheduleFocusCalendarSync(previous, entry);
    return true;
}

}  // namespace mirn
