/*
 * Checks the preview shown while a task is dragged over a day of the week view, and two readings
 * that go with it: the tasks listed for the target day and the room left on it. Each test loads
 * tasks, ghost blocks, events or availability into the harness and then asks the arch. A preview
 * must answer without side effects, so one test compares the state before and after. The other
 * tests cover the full day, locks outside the hours and agreement with the pacing engine.
 */
#include "state/ArchHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mirn;
using platform::Date;
using test::ArchHarness;
using test::berlin;

namespace {

// Sunday 8 March 2026, noon; the drags land on Monday, open 09:00 to 17:00.
class DragPreviewTest : public ::testing::Test {
protected:
    // Without arguments this is Monday's midnight, which is also the value the preview's day and
    // the capacity map's key are compared with.
    static Date monday(int hour = 0, int minute = 0) { return berlin(2026, 3, 9, hour, minute); }

    void addEvent(Date start, Date end)
    {
        // The calendar is created with the first event and used again for later ones, so the
        // events of a test share one calendar.
        if (!meetings) {
            meetings = platform::StoreCalendar{};
            meetings->title = QStringLiteral("Meetings");
            h.store->saveCalendar(*meetings);
        }
        platform::CalendarEvent event;
        event.calendar = *meetings;
        event.title = QStringLiteral("Workshop");
        event.startDate = start;
        event.endDate = end;
        h.store->saveEvent(event);
        h.calendarManager->refreshAuthorization();
        // A failed ASSERT leaves only this helper, not the test that called it. It also needs the
        // helper to return void.
        ASSERT_TRUE(h.calendarManager->isCalendarAuthorized());
    }

    static std::vector<QString> ids(const std::vector<UnifiedTask>& tasks)
    {
        std::vector<QString> list;
        for (const UnifiedTask& task : tasks)
            list.push_back(task.id());
        return list;
    }

    static bool holdsTask(const std::vector<ScheduledBlockRef>& blocks, const QString& taskID)
    {
        return std::any_of(blocks.begin(), blocks.end(), [&](const ScheduledBlockRef& b) { return b->taskID() == taskID; });
    }

    // Must stay declared before the reference below, which is bound to an object the harness
    // holds; members are initialised in the order of declaration.
    ArchHarness h{berlin(2026, 3, 8, 12)};
    MirnArch& arch = *h.arch;
    std::optional<platform::StoreCalendar> meetings;
};

}  // namespace

TEST_F(DragPreviewTest, AnUnknownOrCompletedTaskHasNoPreview)
{
    auto done = test::reminder("done");
    done->isCompleted = true;
    arch.setUnifiedTasks({UnifiedTask(done, test::meta("done", 1800))});
    EXPECT_FALSE(arch.previewWeekDrag("done", monday(10)));
    EXPECT_FALSE(arch.previewWeekDrag("unknown", monday(10)));
}

TEST_F(DragPreviewTest, ThePlacedDayHoldsTheTaskInsideTheWorkWindowAndNothingIsWritten)
{
    platform::ModelContext& context = h.openStore();
    const UnifiedTask essay = ArchHarness::task("essay", 3600);
    // Locked to a time on another day: the preview is not steered by it and the lock stays.
    essay.meta()->setLockedStartTime(berlin(2026, 3, 11, 15));
    // Saved before the preview runs, so that pending changes found afterwards can only come from
    // the preview.
    context.insert(essay.meta());
    context.save();
    arch.setUnifiedTasks({essay});
    const std::vector<ScheduledBlockRef> ghosts = {ArchHarness::block("essay", berlin(2026, 3, 11, 15), 3600)};
    arch.setGhostBlocks(ghosts);
    bool announced = false;
    // Connected after the tasks and ghosts are set, so changes announced by the setup do not
    // count.
    QObject::connect(&arch, &MirnArch::objectWillChange, [&] { announced = true; });

    const std::optional<DragSchedulePreview> preview = arch.previewWeekDrag("essay", monday(13, 20));

    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->taskID, QStringLiteral("essay"));
    EXPECT_EQ(preview->day, monday());
    EXPECT_FALSE(preview->isFull);
    EXPECT_EQ(preview->duration, 3600.0);
    // The drop was at 13:20, but the checks only bind the hour-long task to the window from 09:00
    // to 17:00, so it must start by 16:00.
    EXPECT_GE(preview->scheduledTime, monday(9));
    EXPECT_LE(preview->scheduledTime + preview->duration, monday(17));
    ASSERT_TRUE(holdsTask(preview->blocks, "essay"));

    EXPECT_FALSE(announced) << "a preview published a change";
    EXPECT_EQ(essay.meta()->lockedStartTime(), berlin(2026, 3, 11, 15));
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(arch.ghostBlocks(), ghosts);
    EXPECT_EQ(ghosts.front()->scheduledTime(), berlin(2026, 3, 11, 15));
    EXPECT_TRUE(arch.sealedSchedules.empty());
}

TEST_F(DragPreviewTest, AFullDayProposesTheWorkEndLessTheEstimate)
{
    // The event runs an hour past the work window on both sides, so no free minute is left between
    // 09:00 and 17:00.
    addEvent(monday(8), monday(18));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::optional<double> estimate;  // none: no record
        double expected;
    };
    // Only a positive, finite estimate is used as it is. A missing, zero, negative, infinite or
    // NaN one gives half an hour.
    const std::vector<Case> cases = {
        {"an estimate", 2700.0, 2700.0}, {"no record", std::nullopt, 1800.0}, {"zero", 0.0, 1800.0},
        {"negative", -60.0, 1800.0},     {"not a number", nan, 1800.0},       {"infinite", infinity, 1800.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arch.setUnifiedTasks({c.estimate ? ArchHarness::task("t", *c.estimate) : UnifiedTask(test::reminder("t"))});

        const std::optional<DragSchedulePreview> preview = arch.previewWeekDrag("t", monday(10));

        ASSERT_TRUE(preview);
        EXPECT_TRUE(preview->isFull);
        EXPECT_EQ(preview->duration, c.expected);
        // An estimate of 2700 seconds gives 16:15, and the half-hour fallback gives 16:30. The
        // time is only a proposal, as the blocks do not hold the task.
        EXPECT_EQ(preview->scheduledTime, monday(17) - c.expected);
        EXPECT_FALSE(holdsTask(preview->blocks, "t"));
    }
}

// The day's hours are the free-time model's: a lock in the lunch gap lies outside them as well.
TEST_F(DragPreviewTest, ATaskOfTheDayLockedOutsideItsHoursIsLeftOutOfThePlacement)
{
    WeeklyAvailability week;
    for (DayAvailability& day : week.days)
        day = DayAvailability{9 * 60, 17 * 60, std::nullopt, {AvailabilityGap{12 * 60, 13 * 60}}};
    week.save(h.defaults);
    const UnifiedTask stay = ArchHarness::task("stay", 1800);
    const UnifiedTask evening = ArchHarness::task("evening", 1800);
    // Its ghost block sits at 10:00, inside the hours, so it is the lock at 20:00 that keeps this
    // task out and not where it was last shown.
    evening.meta()->setLockedStartTime(monday(20));
    const UnifiedTask lunch = ArchHarness::task("lunch", 1800);
    // From 12:15 to 12:45 lies wholly inside the gap from 12:00 to 13:00, though between the day's
    // start and end.
    lunch.meta()->setLockedStartTime(monday(12, 15));
    const UnifiedTask inside = ArchHarness::task("inside", 1800);
    inside.meta()->setLockedStartTime(monday(14));
    arch.setUnifiedTasks({ArchHarness::task("essay", 3600), stay, evening, lunch, inside});
    arch.setGhostBlocks({ArchHarness::block("stay", monday(9), 1800), ArchHarness::block("evening", monday(10), 1800),
                         ArchHarness::block("lunch", monday(12, 15), 1800), ArchHarness::block("inside", monday(14), 1800)});

    // Midnight names the day without a time inside the hours, and the task is still placed.
    const std::optional<DragSchedulePreview> preview = arch.previewWeekDrag("essay", monday());

    ASSERT_TRUE(preview);
    EXPECT_TRUE(holdsTask(preview->blocks, "stay"));
    EXPECT_TRUE(holdsTask(preview->blocks, "inside"));
    EXPECT_FALSE(holdsTask(preview->blocks, "evening"));
    EXPECT_FALSE(holdsTask(preview->blocks, "lunch"));
    EXPECT_TRUE(holdsTask(preview->blocks, "essay"));
}

TEST_F(DragPreviewTest, TheTargetDayListsOpenWorkInStartOrderThenTheDraggedTaskOnce)
{
    auto finished = test::reminder("finished");
    finished->isCompleted = true;
    const UnifiedTask dragged = ArchHarness::task("dragged", 1800);
    arch.setUnifiedTasks({ArchHarness::task("a", 1800), ArchHarness::task("b", 1800), UnifiedTask(finished), dragged});
    auto pause = ArchHarness::block(QString::fromLatin1(ScheduledBlock::kBreakTaskID), monday(10, 30), 600);
    pause->isBreak = true;
    auto breathing = ArchHarness::block(QString::fromLatin1(ScheduledBlock::kBreathingRoomTaskID), monday(15), 600);
    breathing->isBreathingRoom = true;
    auto meeting = ArchHarness::block(QStringLiteral("__calendar_event__m"), monday(16), 1800);
    meeting->isCalendarEvent = true;
    arch.setGhostBlocks({ArchHarness::block("a", monday(14), 1800), ArchHarness::block("b", monday(10), 1800), pause,
                         ArchHarness::block("dragged", monday(12), 1800), ArchHarness::block("a", monday(11), 1800),
                         ArchHarness::block("finished", monday(9), 1800), ArchHarness::block("gone", monday(9, 30), 1800), breathing,
                         meeting, ArchHarness::block("b", berlin(2026, 3, 10, 10), 1800)});

    // By start, b at 10:00 comes before a at 11:00 and a at 14:00; a task with two blocks is
    // listed twice. The completed task, the block without a task, the break, the breathing room,
    // the meeting and Tuesday's block are left out. The dragged task's block at 12:00 does not
    // count, as the task is added once at the end.
    const std::vector<UnifiedTask> listed = arch.targetDayBlocks(monday(13), dragged.reminder(), dragged.meta());
    EXPECT_EQ(ids(listed), (std::vector<QString>{"b", "a", "a", "dragged"}));
    EXPECT_EQ(listed.back().meta(), dragged.meta());

    // A day without blocks still lists the dragged task.
    EXPECT_EQ(ids(arch.targetDayBlocks(berlin(2026, 3, 12, 8), dragged.reminder(), dragged.meta())),
              std::vector<QString>{"dragged"});
}

TEST_F(DragPreviewTest, TheDaysRoomFromTheEventsReadForTheDropIsTheRoomTheEngineReads)
{
    // Events over both ends of the day and inside its work window.
    addEvent(berlin(2026, 3, 8, 22), monday(9, 30));
    // Inside the window from 09:00 to 17:00, the three events take 30, 60 and 30 minutes, so two
    // of its eight hours are gone.
    addEvent(monday(11), monday(12));
    addEvent(monday(16, 30), berlin(2026, 3, 10, 1));
    const SchedulingPreferencesSnapshot preferences = arch.schedulingPreferences();
    std::vector<CalendarEventSnapshot> events;
    for (const platform::CalendarEvent& event : arch.fetchEvents(preferences.daySpan(monday(), arch.calendar())))
        events.push_back(CalendarEventSnapshot::of(event));
    // The day's span must also return the events that begin on Sunday or end on Tuesday.
    ASSERT_EQ(events.size(), 3u);

    const WeeklyPacingEngine::DayMap fromRead = arch.dayCapacityFrom(monday(), events, preferences);

    // The left side is given the events and the right side lets the engine find them, so both
    // routes must count the same room.
    EXPECT_EQ(fromRead, arch.weeklyEngine().dayCapacities(monday(), 1, preferences).pacedSeconds);
    // An ASSERT, because the lookups below need this key to be present.
    ASSERT_TRUE(fromRead.contains(monday()));
    // Equal values alone would also come out if both routes ignored the events.
    EXPECT_LT(fromRead.at(monday()), arch.dayCapacityFrom(monday(), {}, preferences).at(monday())) << "the events took no room";
}
