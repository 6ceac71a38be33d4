// A composition given the plan the person sees keeps the times it gave the work a small edit does not
// touch, and never at the cost of a due.
#include "SchedulingTestSupport.h"
#include "support/ComposedWindow.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Monday 14 December 2026, 07:00 in Berlin; a three-day window open 09:00-17:00 with a meeting at 11:00.
// The person keeps the work-ahead cap, so the day's work is laid task by task, with no runs.
struct PlanStability : ::testing::Test {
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
        for (int i = 0; i < 3; ++i)
            test::giveRoom(input, day(i), 0.6 * 7 * 3600.0, 5 * 3600.0, 7 * 3600.0);
        test::addMeeting(input.events, berlin(2026, 12, 14, 11), berlin(2026, 12, 14, 12), QStringLiteral("Meeting"));
        input.previousWork = WindowComposer::previousWorkOf(previous);
        return test::composeWindow(harness.engine, input);
    }

    using Slot = std::tuple<QString, qint64, qint64>;
    static std::set<Slot> workSlots(const WindowComposition& composition, const QString& leaving)
    {
        std::set<Slot> held;
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (isPlainWorkBlock(*block) && block->taskID() != leaving)
                held.insert({block->taskID(), qint64(block->scheduledTime().timeIntervalSince1970()), qint64(block->duration())});
        }
        return held;
    }
};

TEST_F(PlanStability, AnEditOfOneTaskLeavesTheOtherTasksWorkWhereItWas)
{
    const std::vector<Task> tasks{{"a", 60, day(0)}, {"b", 45, day(0)}, {"c", 90, day(1)}, {"d", 30, day(0)}, {"e", 60, day(2)}};
    struct Case {
        const char* name;
        std::vector<Task> edited;
        const char* editedID;
    };
    std::vector<Task> shrunk = tasks;
    shrunk[0].minutes = 30;
    std::vector<Task> dropped(tasks.begin() + 1, tasks.end());
    std::vector<Task> added = tasks;
    added.push_back({"new", 30, day(2), false, "home"});
    // Due today, it is laid ahead of the day's work due later: in a gap that work did not hold.
    std::vector<Task> addedToday = tasks;
    addedToday.push_back({"new", 15, day(0), false, "home"});
    const std::vector<Case> cases{{"the first task shrinks", shrunk, "a"},
                                  {"the first task leaves the plan", dropped, "a"},
                                  {"new work arrives, due in two days", added, "new"},
                                  {"new work arrives, due today", addedToday, "new"}};

    const WindowComposition before = compose(tasks);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString edited = QString::fromLatin1(c.editedID);
        const WindowComposition after = compose(c.edited, before.blocks);
        const std::set<Slot> now = workSlots(after, edited);
        for (const Slot& slot : workSlots(before, edited))
            EXPECT_TRUE(now.contains(slot)) << std::get<0>(slot).toStdString() << " moved from "
                                            << (std::get<1>(slot) - qint64(monday.timeIntervalSince1970())) / 60 << " min";
        // The edited work is planned in full all the same.
        double planned = 0.0;
        for (const ScheduledBlockRef& block : after.blocks)
            planned += isPlainWorkBlock(*block) && block->taskID() == edited ? block->duration() : 0.0;
        const auto task = std::find_if(c.edited.begin(), c.edited.end(), [&](const Task& t) { return edited == QLatin1String(t.id); });
        EXPECT_DOUBLE_EQ(planned, task == c.edited.end() ? 0.0 : task->minutes * 60.0);
    }
}

// A due moved before the time the plan gave the work: the work goes before its new due.
TEST_F(PlanStability, APreviousTimeAfterTheDueIsNotKept)
{
    std::vector<Task> tasks{{"a", 60, day(0)}, {"b", 45, day(0)}, {"d", 30, day(0)}};
    const WindowComposition before = compose(tasks);
    tasks[1].due = berlin(2026, 12, 14, 10, 30);
    tasks[1].timed = true;
    const WindowComposition after = compose(tasks, before.blocks);
    double inTime = 0.0;
    for (const ScheduledBlockRef& block : after.blocks) {
        if (isPlainWorkBlock(*block) && block->taskID() == QLatin1String("b") && block->scheduledTime() + block->duration() <= tasks[1].due)
            inTime += block->duration();
    }
    EXPECT_DOUBLE_EQ(inTime, 45 * 60.0);
}

}  // namespace
}  // namespace mirn
