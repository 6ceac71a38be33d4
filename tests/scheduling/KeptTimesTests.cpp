// After a small edit, a day's work whose seconds are unchanged keeps the times the plan on screen gave
// it, unless keeping them would change what any task gets on the day or by its due.
#include "DatedWorkDaySupport.h"
#include "DayPlacementTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Monday 14 December 2026 in Berlin, open 09:00-17:00 with a meeting 11:00-12:00.
struct KeptTimes : ::testing::Test {
    Date monday = berlin(2026, 12, 14);

    Date at(int hour, int minute = 0) const { return berlin(2026, 12, 14, hour, minute); }

    // The person keeps the work-ahead cap, so the day's work is laid task by task, with no runs.
    void open(test::DayFixture& day) const
    {
        day.events.push_back(test::placerEvent(QStringLiteral("meeting"), at(11), at(12)));
        day.request.ignoresWorkAheadCap = false;
    }

    // A task's work blocks as (start, minutes), in minutes from midnight.
    std::vector<std::pair<qint64, qint64>> blocksOf(const std::vector<ScheduledBlockRef>& blocks, const char* id) const
    {
        std::vector<std::pair<qint64, qint64>> held;
        for (const ScheduledBlockRef& block : test::DayFixture::workOf(blocks, QString::fromLatin1(id)))
            held.push_back({qint64((block->scheduledTime() - monday) / 60), qint64(block->duration() / 60)});
        std::sort(held.begin(), held.end());
        return held;
    }
    // The seconds of a task's work that end by `by`.
    static double secondsBy(const std::vector<ScheduledBlockRef>& blocks, const char* id, Date by)
    {
        double seconds = 0.0;
        for (const ScheduledBlockRef& block : test::DayFixture::workOf(blocks, QString::fromLatin1(id)))
            seconds += block->endTime() > by ? 0.0 : block->duration();
        return seconds;
    }
};

// The plan on screen has a 09:00-10:00, b 10:15-11:00 and d 12:00-12:30, all due at 17:00. One of them
// grows: it no longer fits its own time, and laid first it took the next task's time, which pushed that
// one onto the one after it.
TEST_F(KeptTimes, WorkAnotherTaskGrowsIntoKeepsItsTimes)
{
    struct Task {
        const char* id;
        int minutes;
        int start;  // minutes from midnight in the plan on screen
    };
    const std::vector<Task> tasks{{"a", 60, 540}, {"b", 45, 615}, {"d", 30, 720}};
    struct Case {
        const char* grown;
        int minutes;
    };
    for (const Case& c : {Case{"a", 90}, Case{"b", 75}, Case{"d", 90}}) {
        SCOPED_TRACE(std::string(c.grown) + " grows to " + std::to_string(c.minutes) + " min");
        test::DayFixture day(at(7), monday);
        open(day);
        for (const Task& task : tasks) {
            const QString id = QString::fromLatin1(task.id);
            const bool grown = id == QLatin1String(c.grown);
            day.request.tasks.push_back(test::placerTask(id, (grown ? c.minutes : task.minutes) * 60.0, 0.5, at(17)));
            const Date start = monday + task.start * 60.0;
            day.request.previousSlots[id].push_back({start, start + task.minutes * 60.0});
        }
        const std::vector<ScheduledBlockRef> blocks = day.place();
        for (const Task& task : tasks) {
            if (QLatin1String(task.id) == QLatin1String(c.grown))
                continue;
            EXPECT_EQ(blocksOf(blocks, task.id), (std::vector<std::pair<qint64, qint64>>{{task.start, task.minutes}}))
                << task.id << " moved";
        }
        // The grown task still gets all of it by its due.
        EXPECT_DOUBLE_EQ(secondsBy(blocks, c.grown, at(17)), c.minutes * 60.0);
    }
}

// Work due at 10:30 grows past the room its due leaves beside the next task's time: that time goes to
// it rather than the work going past its due.
TEST_F(KeptTimes, AKeptTimeGivesWayToWorkThatWouldOtherwiseMissItsDue)
{
    test::DayFixture day(at(7), monday);
    open(day);
    const Date due = at(10, 30);
    day.request.tasks = {test::placerTask(QStringLiteral("t"), 45 * 60.0, 0.5, due),
                         test::placerTask(QStringLiteral("a"), 60 * 60.0, 0.5, at(17))};
    day.request.previousSlots[QStringLiteral("t")] = {{at(9), at(9, 30)}};
    day.request.previousSlots[QStringLiteral("a")] = {{at(9, 30), at(10, 30)}};
    const std::vector<ScheduledBlockRef> blocks = day.place();
    EXPECT_DOUBLE_EQ(secondsBy(blocks, "t", due), 45 * 60.0);
    EXPECT_DOUBLE_EQ(secondsBy(blocks, "a", at(17)), 60 * 60.0);
}

// The plan on screen has the anchor 09:00-10:00 with light-0 riding behind it, and one light task at a
// time of its own in the afternoon. Placed afresh, the run would take that task along behind the anchor;
// it keeps its afternoon time and the run keeps the rider it had.
TEST_F(KeptTimes, WorkWithATimeOfItsOwnDoesNotRideAwayFromIt)
{
    for (const int start : {14 * 60, 15 * 60 + 30}) {
        SCOPED_TRACE("light-1 at " + std::to_string(start));
        test::DayFixture day(at(7), monday);
        day.request.tasks = {test::placerTask(QStringLiteral("anchor"), 3600.0, 0.5),
                             test::placerTask(QStringLiteral("light-0"), 900.0, 0.2),
                             test::placerTask(QStringLiteral("light-1"), 900.0, 0.2),
                             test::placerTask(QStringLiteral("light-2"), 900.0, 0.2)};
        day.request.previousSlots[QStringLiteral("anchor")] = {{at(9), at(10)}};
        day.request.previousSlots[QStringLiteral("light-0")] = {{at(10), at(10, 15)}};
        const Date own = monday + start * 60.0;
        day.request.previousSlots[QStringLiteral("light-1")] = {{own, own + 900.0}};
        const std::vector<ScheduledBlockRef> blocks = day.place();
        EXPECT_EQ(blocksOf(blocks, "light-1"), (std::vector<std::pair<qint64, qint64>>{{start, 15}}));
        EXPECT_EQ(blocksOf(blocks, "anchor"), (std::vector<std::pair<qint64, qint64>>{{540, 60}}));
        EXPECT_EQ(blocksOf(blocks, "light-0"), (std::vector<std::pair<qint64, qint64>>{{600, 15}}));
    }
}

// Dated work over the day's budget with no slack left waits for the day's leftover time. Its time on
// screen stays held for it while the rest of the day is placed, so work after it in the day's order
// that still fits the budget does not take it.
TEST_F(KeptTimes, WorkWaitingForTheDaysLeftoverKeepsItsHeldTime)
{
    const Date wednesday = berlin(2026, 12, 16);
    struct Case {
        int takerMinutes;
        int takerWas;  // the taker's minutes in the plan on screen, at 16:30
    };
    for (const Case& c : {Case{30, 15}, Case{30, 20}, Case{25, 15}}) {
        SCOPED_TRACE(std::to_string(c.takerMinutes) + " min, " + std::to_string(c.takerWas) + " before");
        test::DayFixture day(at(7), monday);
        day.events.push_back(test::placerEvent(QStringLiteral("meeting"), at(10), at(15)));
        day.request.workTargetSeconds = 5400.0;
        const auto task = [&](const char* id, int createdDay, double seconds) {
            auto reminder = test::reminder(QString::fromLatin1(id), wednesday, false);
            reminder->creationDate = berlin(2026, 12, createdDay);
            return UnifiedTask(reminder, test::meta(QString::fromLatin1(id), seconds));
        };
        day.request.tasks = {task("first", 1, 3600), task("pressed", 2, 3600), task("taker", 3, c.takerMinutes * 60.0)};
        day.request.datedWork = test::datedWorkFor(day.request, {QStringLiteral("pressed")});
        day.request.previousSlots[QStringLiteral("first")] = {{at(9), at(10)}};
        day.request.previousSlots[QStringLiteral("pressed")] = {{at(15), at(16)}};
        day.request.previousSlots[QStringLiteral("taker")] = {{at(16, 30), at(16, 30) + c.takerWas * 60.0}};
        const std::vector<ScheduledBlockRef> blocks = day.place();
        EXPECT_EQ(blocksOf(blocks, "first"), (std::vector<std::pair<qint64, qint64>>{{540, 60}}));
        EXPECT_EQ(blocksOf(blocks, "pressed"), (std::vector<std::pair<qint64, qint64>>{{900, 60}}));
        EXPECT_EQ(blocksOf(blocks, "taker").size(), 1u);
    }
}

// Dated work with no slack left shares the day's leftover after the budget. After an edit the leftover
// goes as on screen: work new to it comes after the tasks that had it, a task whose share grew takes no
// more of it than it had, and a placement that keeps a task's time stands when the others only gain.
// Every task here is due Wednesday and given its minutes for the day; `t0` is must-do.
TEST_F(KeptTimes, TheDaysLeftoverIsSharedAsOnScreen)
{
    const Date wednesday = berlin(2026, 12, 16);
    struct Task {
        const char* id;
        int minutes;
        int createdDay;
        bool noSlack;  // over the budget it waits for the leftover
    };
    struct Slot {
        const char* id;
        int start;  // minutes from midnight
        int minutes;
    };
    struct Case {
        const char* name;
        int targetMinutes;
        int meetingEndHour;  // a meeting from 10:00
        std::vector<Task> tasks;
        std::vector<Slot> onScreen;
        std::vector<Slot> kept;  // work the edit did not touch
    };
    const std::vector<Case> cases{
        {"a share of the leftover grew", 90, 15,
         {{"t0", 60, 2, true}, {"t1", 105, 3, true}, {"t2", 45, 5, true}},
         {{"t0", 900, 60}, {"t1", 540, 60}, {"t2", 975, 45}},
         {{"t0", 900, 60}, {"t2", 975, 45}}},
        {"work new to the leftover", 120, 14,
         {{"t0", 45, 1, false}, {"t1", 90, 5, true}, {"t2", 90, 5, true}, {"e", 120, 5, true}},
         {{"t0", 840, 45}, {"t1", 900, 90}, {"t2", 540, 60}},
         {{"t0", 840, 45}, {"t1", 900, 90}, {"t2", 540, 60}}},
        {"the must-do task grew", 90, 14,
         {{"t0", 60, 3, false}, {"t1", 30, 5, false}, {"t2", 90, 2, true}, {"t3", 60, 2, true}, {"t4", 45, 1, true}},
         {{"t0", 840, 45}, {"t2", 540, 60}, {"t2", 957, 30}, {"t3", 987, 33}, {"t4", 900, 45}},
         {{"t2", 540, 60}, {"t2", 957, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DayFixture day(at(7), monday);
        day.events.push_back(test::placerEvent(QStringLiteral("meeting"), at(10), at(c.meetingEndHour)));
        day.request.workTargetSeconds = c.targetMinutes * 60.0;
        day.request.mustDoTaskIDs = {QStringLiteral("t0")};
        std::unordered_set<QString> noSlack;
        for (const Task& task : c.tasks) {
            const QString id = QString::fromLatin1(task.id);
            auto reminder = test::reminder(id, wednesday, false);
            reminder->creationDate = berlin(2026, 12, task.createdDay);
            day.request.tasks.push_back(UnifiedTask(reminder, test::meta(id, task.minutes * 60.0)));
            day.request.reservedSeconds[id][monday] = task.minutes * 60.0;
            if (task.noSlack)
                noSlack.insert(id);
        }
        day.request.datedWork = test::datedWorkFor(day.request, std::move(noSlack));
        for (const Slot& slot : c.onScreen) {
            const Date start = monday + slot.start * 60.0;
            day.request.previousSlots[QString::fromLatin1(slot.id)].push_back({start, start + slot.minutes * 60.0});
        }
        const std::vector<ScheduledBlockRef> blocks = day.place();
        std::map<std::string, std::vector<std::pair<qint64, qint64>>> expected;
        for (const Slot& slot : c.kept)
            expected[slot.id].push_back({slot.start, slot.minutes});
        for (const auto& [id, held] : expected)
            EXPECT_EQ(blocksOf(blocks, id.c_str()), held) << id << " moved";
    }
}

// Two gaps, 09:00-10:10 and 10:30-11:30, and work due at 10:10 that only the first holds whole. The
// first placement pushed `a` and `c` off their times on screen, so they keep them and the day is placed
// again: with their times held no gap holds the due work, and it takes `a`'s kept time rather than go
// short. `a` moves beside `c`, and `c` keeps its time. Turned away from the kept time, the due work
// would fall short and the day would go back to the placement that moved `c`.
TEST_F(KeptTimes, WorkThatOnlyFitsOverKeptTimeTakesIt)
{
    test::DayFixture day(at(7), monday);
    day.events.push_back(test::placerEvent(QStringLiteral("review"), at(10, 10), at(10, 30)));
    day.events.push_back(test::placerEvent(QStringLiteral("offsite"), at(11, 30), at(17)));
    day.request.ignoresWorkAheadCap = false;
    day.request.tasks = {test::placerTask(QStringLiteral("x"), 70 * 60.0, 0.5, at(10, 10)),
                         test::placerTask(QStringLiteral("a"), 30 * 60.0, 0.5, at(16)),
                         test::placerTask(QStringLiteral("c"), 15 * 60.0, 0.5, at(17))};
    day.request.previousSlots[QStringLiteral("a")] = {{at(9), at(9, 30)}};
    day.request.previousSlots[QStringLiteral("c")] = {{at(10, 30), at(10, 45)}};
    const std::vector<ScheduledBlockRef> blocks = day.place();
    EXPECT_EQ(blocksOf(blocks, "x"), (std::vector<std::pair<qint64, qint64>>{{540, 70}}));
    EXPECT_EQ(blocksOf(blocks, "a"), (std::vector<std::pair<qint64, qint64>>{{645, 30}}));
    EXPECT_EQ(blocksOf(blocks, "c"), (std::vector<std::pair<qint64, qint64>>{{630, 15}}));
}

}  // namespace
}  // namespace mirn
