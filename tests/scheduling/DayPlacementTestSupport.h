/*
 * Builds small scheduling days for tests and checks each day it places against shared rules.
 * Helpers make tasks and calendar events, and DayFixture holds an engine harness, a placement
 * request and the events. A test fills the request and events, then calls place(), which first
 * works out what each task still needs and how short its sittings may be, then runs the engine and
 * passes the blocks to expectSoundDay(). The sums come first because the checks compare the
 * engine's answer with the request as it stood. The blocks are returned for the test's own
 * expectations.
 */
#pragma once

#include "SchedulingTestSupport.h"

#include "scheduling/DayPlacement.h"

#include <gtest/gtest.h>

#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mirn::test {

// A task of list "work" with an estimate, an optional load and an optional due moment.
inline UnifiedTask placerTask(const QString& id, double estimate, std::optional<double> load = std::nullopt,
                              std::optional<platform::Date> due = std::nullopt)
{
    auto record = meta(id, estimate);
    record->setCognitiveLoad(load);
    record->setDurationSource(QStringLiteral("user"));
    return UnifiedTask(reminder(id, due), record);
}

inline platform::CalendarEvent placerEvent(const QString& id, platform::Date start, platform::Date end,
                                           bool allDay = false)
{
    platform::CalendarEvent event;
    event.eventIdentifier = id;
    event.title = QStringLiteral("Event ") + id;
    event.startDate = start;
    event.endDate = end;
    event.isAllDay = allDay;
    return event;
}

// Both bounds are inclusive: a load of 0.7 needs 45 minutes, 0.3 needs 25, and anything lower
// needs 15. A load of 0.5 therefore gives 1500 seconds.
inline double placerMinimumPiece(double load)
{
    if (load >= 0.7)
        return 2700.0;
    return load >= 0.3 ? 1500.0 : 900.0;
}

// Habit blocks are not filtered out here, so they count as work in the checks below and in
// workOf().
inline bool isPlacedWorkBlock(const ScheduledBlock& block)
{
    return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent;
}

// One day to place: an engine on a manual clock, the request and the day's events.
struct DayFixture {
    // Minutes count from the start of the day and may pass 24 * 60 for a day that runs past
    // midnight: 26 * 60 closes at 02:00 the next morning.
    DayFixture(platform::Date now, platform::Date day, qint64 startMinute = 9 * 60, qint64 endMinute = 17 * 60,
               const char* zone = kZone)
        : harness(now, zone)
    {
        request.day = day;
        request.preferences = openEveryDay(startMinute, endMinute);
        // Ten hours of target exceed the default eight-hour window, so a test that wants the
        // budget to bite must lower the target or raise the seconds already used.
        request.workTargetSeconds = 36000.0;
        request.ignoresWorkAheadCap = true;
    }

    SchedulingEngine& engine() { return *harness.engine; }

    // Places the day and checks what must hold of every placed day.
    std::vector<ScheduledBlockRef> place()
    {
        std::map<QString, double> remaining;
        for (const UnifiedTask& task : request.tasks) {
            const auto already = request.windowSecondsByTask.find(task.id());
            // What the task still needs: an open task credited past its estimate keeps its last stretch.
            const double completed = task.meta() ? task.meta()->portionCompletedSeconds() : 0.0;
            const double owed = SchedulingEngine::remainingAfterSpent(
                engine().plannedDuration(*task.reminder(), task.meta().get()), completed);
            // Seconds planned elsewhere in the window are taken off, never below zero: 3600 owed
            // with 2400 already planned leaves 1200 for this day.
            remaining[task.id()] = std::max(0.0, owed -
                                                     (already == request.windowSecondsByTask.end() ? 0.0 : already->second));
            // The person's cap and the share a caller gives the day may ask for less than a minimum piece.
            double asked = std::numeric_limits<double>::infinity();
            if (const auto cap = task.meta() ? task.meta()->effortCapSeconds(request.day, harness.calendar()) : std::nullopt)
                asked = std::min(asked, *cap);
            // Shares are keyed by the start of the day, so an entry stored under another moment of
            // the same day is not found here.
            const platform::Date dayStart = harness.calendar().startOfDay(request.day);
            for (const auto* allotments : {&request.reservedSeconds, &request.horizonPortions}) {
                const auto entry = allotments->find(task.id());
                if (entry != allotments->end() && entry->second.count(dayStart))
                    asked = std::min(asked, entry->second.at(dayStart));
            }
            if (const auto pinned = request.pinnedPortions.find(task.id()); pinned != request.pinnedPortions.end())
                asked = std::min(asked, pinned->second.seconds);
            shortestAllowed[task.id()] = asked;
        }
        std::vector<ScheduledBlockRef> blocks = engine().placeDay(events, request);
        expectSoundDay(blocks, remaining);
        return blocks;
    }

    void expectSoundDay(const std::vector<ScheduledBlockRef>& blocks, const std::map<QString, double>& remaining)
    {
        const platform::Calendar cal = harness.calendar();
        const std::optional<DateInterval> window = request.preferences.workWindow(request.day, cal);
        // All-day events are left out, so work may lie under them without failing the busy-time
        // check.
        std::vector<DateInterval> busy = request.extraBusyIntervals;
        for (const platform::CalendarEvent& event : events)
            if (!event.isAllDay)
                busy.push_back(DateInterval{event.startDate, event.endDate});

        std::map<QString, double> placedSeconds;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const ScheduledBlock& block = *blocks[i];
            SCOPED_TRACE(block.taskID().toStdString());
            // Equal starts are accepted, because an appointment and a meeting may begin together.
            if (i > 0) {
                EXPECT_LE(blocks[i - 1]->scheduledTime(), block.scheduledTime()) << "sorted by start";
            }
            // Event blocks only have to be in order. They mirror the calendar, so they may leave
            // the window or overlap each other.
            if (block.isCalendarEvent)
                continue;
            EXPECT_GT(block.duration(), 0.0);
            // A failed ASSERT leaves this function only. place() still returns the blocks to the
            // test.
            ASSERT_TRUE(window.has_value());
            // A block kept at the person's own clock time may lie outside the hours, at either end, while
            // the person is awake on that day.
            const bool kept = block.isLockedToTime || block.isAppointment;
            if (kept && block.scheduledTime() < window->start) {
                const double minute = (block.scheduledTime() - cal.startOfDay(request.day)) / 60.0;
                EXPECT_TRUE(cal.isSameDay(block.scheduledTime(), request.day) &&
                            minute >= double(request.preferences.wakeMinute()) &&
                            minute < double(request.preferences.bedMinute()))
                    << "a kept time outside waking hours";
            } else {
                EXPECT_GE(block.scheduledTime(), window->start) << "inside the day's window";
            }
            // A kept block's end is not checked: a lock at 12:30 may run to 14:00 on a day that
            // closes at 13:00.
            if (!kept) {
                EXPECT_LE(block.endTime(), window->end) << "inside the day's window";
            }
            for (std::size_t j = i + 1; j < blocks.size(); ++j) {
                const ScheduledBlock& other = *blocks[j];
                // Practice blocks may lie over breathing room; events are busy time, checked below.
                if (other.isCalendarEvent || ((block.isHabitBlock || other.isHabitBlock) &&
                                              (block.isBreathingRoom == true || other.isBreathingRoom == true)))
                    continue;
                // Both comparisons are strict, so a block may start at the very moment another
                // ends.
                EXPECT_FALSE(block.scheduledTime() < other.endTime() && other.scheduledTime() < block.endTime())
                    << "overlaps " << other.taskID().toStdString();
            }
            if (!isPlacedWorkBlock(block))
                continue;
            // Appointments are exempt because a time the person wrote holds even inside a meeting.
            if (!block.isAppointment) {
                for (const DateInterval& taken : busy) {
                    EXPECT_FALSE(block.scheduledTime() < taken.end && taken.start < block.endTime())
                        << "work on busy time " << (taken.start - request.day) / 3600.0 << "-" << (taken.end - request.day) / 3600.0
                        << " block " << (block.scheduledTime() - request.day) / 3600.0 << "+" << block.duration();
                }
            }
            // Added before the exemptions below, so that fragments and recovery blocks still count
            // towards the total checked at the end.
            placedSeconds[block.taskID()] += block.duration();
            const auto left = remaining.find(block.taskID());
            if (left == remaining.end() || block.isActiveRecovery || block.intentBlockID)
                continue;
            // An emergency task lays the tail of its day's amount in whatever gap still holds it.
            if (block.reasoning() == QStringLiteral("emergency-fragment")) {
                EXPECT_GE(block.duration() + 1e-6, std::min(900.0, left->second)) << "a fragment under 15 minutes";
                continue;
            }
            // A locked piece cut short by the next fixed time keeps whatever stretch the person left it.
            const bool endsAtLock = block.isLockedToTime && std::any_of(blocks.begin(), blocks.end(), [&](const ScheduledBlockRef& next) {
                // The end must match the next fixed start exactly. A locked piece that stops short
                // with a gap behind it still has to meet the minimum.
                return (next->isLockedToTime || next->isAppointment) && next->scheduledTime() == block.endTime();
            });
            if (endsAtLock)
                continue;
            // A task without a load is judged as 0.5. With 20 minutes left its floor is 1200
            // seconds, not 1500, since a sitting cannot be longer than what is owed.
            double shortest = std::min(placerMinimumPiece(block.cognitiveLoad.value_or(0.5)), left->second);
            if (const auto cap = shortestAllowed.find(block.taskID()); cap != shortestAllowed.end())
                shortest = std::min(shortest, cap->second);
            EXPECT_GE(block.duration() + 1e-6, shortest)
                << "a sitting shorter than the minimum piece";
        }
        // The minimum is checked per block but this limit per task, so two sittings that are each
        // fine still fail when together they exceed what remains.
        for (const auto& [id, seconds] : placedSeconds) {
            const auto left = remaining.find(id);
            if (left != remaining.end()) {
                EXPECT_LE(seconds, left->second + 1e-6) << id.toStdString() << " placed beyond what remains";
            }
        }
    }

    // Keeps the order of the blocks passed in, so for a placed day the sittings come back sorted
    // by start.
    static std::vector<ScheduledBlockRef> workOf(const std::vector<ScheduledBlockRef>& blocks, const QString& id)
    {
        std::vector<ScheduledBlockRef> found;
        for (const ScheduledBlockRef& block : blocks)
            if (isPlacedWorkBlock(*block) && block->taskID() == id)
                found.push_back(block);
        return found;
    }

    EngineHarness harness;
    DayPlacementRequest request;
    // Written by place() and read by expectSoundDay(). A task without an entry keeps the minimum
    // of its load.
    std::map<QString, double> shortestAllowed;
    std::vector<platform::CalendarEvent> events;
};

}  // namespace mirn::test
