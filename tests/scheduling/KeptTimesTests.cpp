// After a small edit, work whose seconds on a day are unchanged keeps the times the plan on screen gave
// it, unless that would change what any task gets on the day.
#include "SchedulingTestSupport.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

struct KeptTimes : ::testing::Test {
    test::EngineHarness harness{berlin(2026, 12, 14, 7)};
    Date monday = berlin(2026, 12, 14);

    struct Task {
        const char* id;
        int minutes;
        Date due;
        bool timed = false;
        const char* list = "work";
    };

    Date day(int i) const { return harness.calendar().startOfDay(harness.calendar().addingDays(i, monday)); }

    WindowComposition compose(const std::vector<Task>& tasks, const std::vector<ScheduledBlockRef>& previous = {})
    {
        WindowCompositionInput input;
        for (const Task& task : tasks) {
            auto reminder = test::reminder(QString::fromLatin1(task.id), task.due, task.timed);
            platform::StoreCalendar list;
            list.calendarIdentifier = QString::fromLatin1(task.list);
            reminder->calendar = list;
            input.tasks.emplace_back(reminder, test::meta(QString::fromLatin1(task.id), task.minutes * 60.0));
        }
        input.windowStart = monday;
        input.days = 3;
        input.preferences = test::openWeekdays(540, 1020);
        input.workAheadEnabled = false;
        for (int i = 0; i < 3; ++i) {
            input.capacities.pacedSeconds[day(i)] = 0.6 * 7 * 3600.0;
            input.capacities.wholeDayPacedSeconds[day(i)] = 0.6 * 7 * 3600.0;
            input.capacities.longestFreeSeconds[day(i)] = 5 * 3600.0;
            input.capacities.freeSeconds[day(i)] = 7 * 3600.0;
        }
        CalendarEventSnapshot meeting;
        meeting.eventIdentifier = QStringLiteral("standup");
        meeting.title = QStringLiteral("Meeting");
        meeting.startDateValue = berlin(2026, 12, 14, 11);
        meeting.endDateValue = berlin(2026, 12, 14, 12);
        input.events.push_back(meeting);
        input.previousWork = WindowComposer::previousWorkOf(previous);
        WeeklyPacingEngine pacing;
        pacing.schedulingEngine = harness.engine;
        WindowComposer composer(*harness.engine, std::move(pacing));
        return composer.compose(input);
    }

    // Each task's work blocks as (start, minutes), in minutes from Monday's midnight.
    static std::vector<std::pair<qint64, qint64>> blocksOf(const WindowComposition& c, const char* id, Date monday)
    {
        std::vector<std::pair<qint64, qint64>> held;
        for (const ScheduledBlockRef& block : c.blocks) {
            if (isPlainWorkBlock(*block) && block->taskID() == QLatin1String(id))
                held.push_back({qint64((block->scheduledTime() - monday) / 60), qint64(block->duration() / 60)});
        }
        std::sort(held.begin(), held.end());
        return held;
    }
    // The seconds of a task's work that end by `by`.
    static double secondsBy(const WindowComposition& c, const char* id, Date by)
    {
        double seconds = 0.0;
        for (const ScheduledBlockRef& block : c.blocks) {
            if (isPlainWorkBlock(*block) && block->taskID() == QLatin1String(id) && !(block->endTime() > by))
                seconds += block->duration();
        }
        return seconds;
    }
};

// Monday's work a, b and d is laid 09:00-10:00, 10:15-11:00 and 12:00-12:30 around the 11:00 meeting.
// One of them grows: it no longer fits its own time, and laid first it took the next task's time, which
// pushed that one onto the one after it.
TEST_F(KeptTimes, WorkAnotherTaskGrowsIntoKeepsItsTimes)
{
    const std::vector<Task> tasks{{"a", 60, day(0)}, {"b", 45, day(0)}, {"c", 90, day(1)}, {"d", 30, day(0)}, {"e", 60, day(2)}};
    struct Case {
        int grown;  // index into tasks
        int minutes;
        std::vector<const char*> kept;
    };
    const std::vector<Case> cases{{0, 90, {"b", "d"}}, {1, 75, {"a", "d"}}, {3, 90, {"a", "b"}}};

    const WindowComposition before = compose(tasks);
    for (const Case& c : cases) {
        std::vector<Task> edited = tasks;
        edited[std::size_t(c.grown)].minutes = c.minutes;
        const char* grown = tasks[std::size_t(c.grown)].id;
        SCOPED_TRACE(std::string(grown) + " grows to " + std::to_string(c.minutes) + " min");
        const WindowComposition after = compose(edited, before.blocks);
        for (const char* id : c.kept)
            EXPECT_EQ(blocksOf(after, id, monday), blocksOf(before, id, monday)) << id << " moved";
        // The grown task still gets all of it on its due day.
        EXPECT_DOUBLE_EQ(secondsBy(after, grown, day(1)), c.minutes * 60.0);
    }
}

// Work due at 10:30 grows past the room its due leaves beside the next task's time: that time goes to
// it rather than the work going past its due.
TEST_F(KeptTimes, AKeptTimeGivesWayToWorkThatWouldOtherwiseMissItsDue)
{
    const Date due = berlin(2026, 12, 14, 10, 30);
    std::vector<Task> tasks{{"t", 30, due, true}, {"a", 60, day(0)}, {"b", 45, day(0)}};
    const WindowComposition before = compose(tasks);
    ASSERT_EQ(blocksOf(before, "a", monday), (std::vector<std::pair<qint64, qint64>>{{570, 60}}));
    tasks[0].minutes = 45;
    const WindowComposition after = compose(tasks, before.blocks);
    EXPECT_DOUBLE_EQ(secondsBy(after, "t", due), 45 * 60.0);
    EXPECT_DOUBLE_EQ(secondsBy(after, "a", day(1)), 60 * 60.0);
}

}  // namespace
}  // namespace mirn
