#include "SchedulingTestSupport.h"

#include "scheduling/HorizonAllocator.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;
using DayMap = WeeklyPacingEngine::DayMap;

// Monday 14 December 2026, 08:00 in Berlin; working hours 09:00-17:00 every day. A run reads each task's
// record once and deals from that; these cases hold the run to the engine's own answers for one task at
// a time.
struct DealingFixture : ::testing::Test {
    test::EngineHarness harness{berlin(2026, 12, 14, 8)};
    WeeklyPacingEngine pacing;
    SchedulingPreferencesSnapshot preferences = test::openEveryDay(540, 1020);
    Date start = berlin(2026, 12, 14);
    std::set<QString> excluded{"long-excluded"};

    DealingFixture() { pacing.schedulingEngine = harness.engine; }

    Date day(int i) const
    {
        const platform::Calendar cal = harness.calendar();
        return cal.startOfDay(cal.addingDays(i, start));
    }

    DayMap uniform(double seconds) const
    {
        DayMap map;
        for (int i = 0; i < 14; ++i)
            map[day(i)] = seconds;
        return map;
    }

    UnifiedTask task(const QString& id, double estimate, std::optional<Date> due = std::nullopt)
    {
        return UnifiedTask(test::reminder(id, due), test::meta(id, estimate));
    }

    // Long and short work, dated and undated, fixed to a day in each way, one excluded, two sharing an id,
    // and ties of tier, nearness and pressure given against their id order.
    std::vector<UnifiedTask> mix()
    {
        std::vector<UnifiedTask> tasks;
        tasks.push_back(task("u3", 3600));
        tasks.push_back(task("long-b", 20000, day(20)));
        tasks.push_back(task("u1", 3600));
        auto pinned = task("long-pinned", 20000, day(20));
        pinned.meta()->setPinnedDay(day(2));
        tasks.push_back(pinned);
        auto locked = task("long-locked", 20000, day(20));
        locked.meta()->setLockedStartTime(berlin(2026, 12, 16, 10));
        tasks.push_back(locked);
        auto capped = task("long-capped", 20000, day(20));
        capped.meta()->setTodayEffortCapDay(day(0));
        capped.meta()->setTodayEffortCapSeconds(1800.0);
        tasks.push_back(capped);
        tasks.push_back(task("long-excluded", 20000, day(20)));
        tasks.push_back(task("dup", 3000, day(5)));
        tasks.push_back(task("long-a", 30000, day(30)));
        tasks.push_back(task("short", 3600, day(3)));
        auto pressed = task("u2", 3600);
        pressed.meta()->setPressureScore(0.4);
        tasks.push_back(pressed);
        tasks.push_back(task("dup", 2400, day(5)));
        tasks.push_back(task("u0", 3600));
        return tasks;
    }

    // Without whole-day capacities the healthy fill, which books after the dealing, stays out.
    WeeklyPacingEngine::AssignmentResult run(const std::vector<UnifiedTask>& tasks, double pacedPerDay, bool withWholeDay)
    {
        const DayMap paced = uniform(pacedPerDay);
        const DayMap free = uniform(pacedPerDay / 0.6);
        return pacing.assignTasks(tasks, harness.clock.now(), 14, paced, preferences, std::nullopt,
                                  withWholeDay ? paced : DayMap{}, excluded, true, true, free, free);
    }
};

TEST_F(DealingFixture, TheRunDealsInTheEnginesOrderAndHandsTheAllocatorItsOwnProjects)
{
    const std::vector<UnifiedTask> tasks = mix();
    // Roomy days book every task; tight ones leave most of them over the room, and far-off work holds
    // room on the days before its due.
    for (const auto& [pacedPerDay, withWholeDay] : {std::pair{14400.0, false}, std::pair{1800.0, true}}) {
        SCOPED_TRACE(pacedPerDay);
        const auto result = run(tasks, pacedPerDay, withWholeDay);
        ASSERT_FALSE(result.filledHealthyWeek);

        const auto input = HorizonAllocator::makeInput(tasks, start, 14, uniform(pacedPerDay), preferences,
                                                       std::nullopt, excluded, HorizonAllocatorParameters(), pacing);
        ASSERT_TRUE(input);
        ASSERT_TRUE(result.horizonAllocatorAnswer);
        const WeeklyPacingEngine::HorizonAllocatorAnswer& answer = *result.horizonAllocatorAnswer;
        EXPECT_EQ(answer.input.projects, input->projects);
        std::set<QString> projectIDs;
        for (const AllocatorProject& project : input->projects)
            projectIDs.insert(project.id);
        EXPECT_EQ(projectIDs, (std::set<QString>{"long-a", "long-b"}));

        // What the answer manages is booked from its sittings; all else is spread with a runway.
        for (const UnifiedTask& t : tasks) {
            SCOPED_TRACE(t.id().toStdString());
            const bool managed = answer.managesTask(*t.reminder(), t.meta().get(), excluded, harness.calendar());
            EXPECT_EQ(result.pacingRunways.count(t.id()) == 0, managed);
        }

        // Each day's bookings come in the processing order, a task's repeated bookings together.
        const std::vector<UnifiedTask> ordered = pacing.processingOrder(tasks, excluded, start);
        std::map<QString, std::size_t> position;
        for (std::size_t i = 0; i < ordered.size(); ++i)
            position.emplace(ordered[i].id(), i);
        std::map<QString, std::set<Date>> bookedDays;
        for (const auto& [date, booked] : result.assignments) {
            std::size_t last = 0;
            for (const UnifiedTask& t : booked) {
                EXPECT_GE(position.at(t.id()), last) << t.id().toStdString();
                last = position.at(t.id());
                bookedDays[t.id()].insert(date);
            }
        }
        EXPECT_LT(position.at("u0"), position.at("u1"));
        EXPECT_LT(position.at("u2"), position.at("u0"));  // pressure before id

        // The seconds kept under each id lie on the days that id was booked on, and only there.
        std::map<QString, std::set<Date>> reservedDays;
        for (const auto& [id, byDay] : result.reservedSeconds)
            for (const auto& entry : byDay)
                reservedDays[id].insert(entry.first);
        EXPECT_EQ(reservedDays, bookedDays);
        EXPECT_TRUE(bookedDays.count("dup"));
    }
}

}  // namespace
}  // namespace mirn
