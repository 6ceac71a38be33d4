// Small fixtures of the dealing step: which day each task's work is dealt to before the day placement.
#include "SchedulingTestSupport.h"
#include "scheduling/BlockPredicates.h"
#include "support/DeadlineFortnights.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Two weeks of weekdays 09:00-17:00, the weekends closed; the clock at 07:00 on Monday 14 December 2026.
struct DealingWindow : ::testing::Test {
    test::EngineHarness harness{berlin(2026, 12, 14, 7)};
    Date monday = berlin(2026, 12, 14);
    SchedulingPreferencesSnapshot preferences = test::openWeekdays(540, 1020);

    Date day(int i) const { return harness.calendar().startOfDay(harness.calendar().addingDays(i, monday)); }

    static std::set<Date> daysOf(const WeeklyPacingEngine::AssignmentResult& result, const QString& id)
    {
        std::set<Date> days;
        for (const auto& [when, seconds] : result.reservedSeconds.at(id)) {
            if (seconds > 0.0)
                days.insert(when);
        }
        return days;
    }
};

TEST_F(DealingWindow, FarOffWorkKeepsItsDayNearItsDueFromNearerWorkThatHasRoomElsewhere)
{
    // The first four days hold half an hour each. Nearer work (80 minutes due next Monday) finds no room
    // a few days before its due and falls back to a day with room; the far-off hour due next Wednesday is
    // dealt after it and aims at next Monday. Nearer work that took next Monday, its own due day, would
    // leave the far-off hour to Friday, five days ahead of its due, while Friday had room for the nearer
    // work before its due.
    WeeklyPacingEngine::DayMap paced;
    WeeklyPacingEngine::DayMap free;
    for (int i = 0; i < 14; ++i) {
        if (i % 7 >= 5)
            continue;
        paced[day(i)] = i < 4 ? 1800.0 : 7200.0;
        free[day(i)] = 28800.0;
    }
    std::vector<UnifiedTask> tasks;
    tasks.emplace_back(test::reminder(QStringLiteral("near"), berlin(2026, 12, 21), false), test::meta(QStringLiteral("near"), 4800));
    tasks.emplace_back(test::reminder(QStringLiteral("far"), berlin(2026, 12, 23), false), test::meta(QStringLiteral("far"), 3600));
    WeeklyPacingEngine pacing;
    pacing.schedulingEngine = harness.engine;

    const auto result = pacing.assignTasks(tasks, harness.clock.now(), 14, paced, preferences, std::nullopt, paced, {}, true,
                                           true, free, free);

    EXPECT_EQ(daysOf(result, QStringLiteral("near")), std::set<Date>{day(4)});
    EXPECT_EQ(daysOf(result, QStringLiteral("far")), std::set<Date>{day(7)});
}

TEST_F(DealingWindow, WorkThatCanMoveGoesAroundTheDaysAProjectNeedsBeforeItsDue)
{
    // Days paced at an hour and a half. A project of four hours due Wednesday needs all of Monday's and
    // Tuesday's room and an hour of Wednesday's. An hour due Friday may go on any day up to Friday; dealt
    // before the project, it took Wednesday, and the project's last hour went to next week, past its due.
    WeeklyPacingEngine::DayMap paced;
    WeeklyPacingEngine::DayMap free;
    for (int i = 0; i < 14; ++i) {
        if (i % 7 >= 5)
            continue;
        paced[day(i)] = 5400.0;
        free[day(i)] = 9000.0;
    }
    std::vector<UnifiedTask> tasks;
    tasks.emplace_back(test::reminder(QStringLiteral("project"), day(2), false), test::meta(QStringLiteral("project"), 4 * 3600.0));
    tasks.emplace_back(test::reminder(QStringLiteral("loose"), day(4), false), test::meta(QStringLiteral("loose"), 3600.0));
    WeeklyPacingEngine pacing;
    pacing.schedulingEngine = harness.engine;

    const auto result = pacing.assignTasks(tasks, harness.clock.now(), 14, paced, preferences, std::nullopt, paced, {}, true,
                                           true, free, free);

    ASSERT_TRUE(result.horizonPortions.count(QStringLiteral("project")));
    double inTime = 0.0;
    for (const auto& [when, seconds] : result.reservedSeconds.at(QStringLiteral("project"))) {
        EXPECT_LE(when, day(2)) << "day " << (when - monday) / 86400.0;
        if (when <= day(2))
            inTime += seconds;
    }
    EXPECT_NEAR(inTime, 4 * 3600.0, 60.0);
    const std::set<Date> looseDays = daysOf(result, QStringLiteral("loose"));
    ASSERT_FALSE(looseDays.empty());
    EXPECT_LE(*looseDays.rbegin(), day(4));
    EXPECT_TRUE(result.horizonLateRiskIDs.empty());
}

// A generated fortnight at 95 % load whose allocator dealt a project of 135 minutes due Wednesday an
// hour on Tuesday and 75 minutes on the next Monday: no day before the due had the paced room for that
// sitting whole, but their free time holds it cut. Left on Monday it was work missed. Every dated task
// is planned whole before its due, or named.
TEST(DealingFortnight, NoProjectSittingIsDealtPastItsDueWhileTheDaysBeforeItHaveFreeTime)
{
    const std::vector<fixtures::DeadlineFortnight> fortnights = fixtures::DeadlineFortnight::many(34, 0.95);
    ASSERT_EQ(fortnights.size(), 34u);
    const fixtures::DeadlineFortnight& f = fortnights[33];
    fixtures::FortnightComposer composer(f);
    const WindowComposition composition = composer.compose(f);
    std::map<QString, double> inTime;
    std::map<QString, double> late;
    for (const ScheduledBlockRef& block : composition.blocks) {
        if (!isWorkBlock(*block))
            continue;
        for (const fixtures::DeadlineFortnight::TaskSpec& task : f.tasks) {
            if (task.id != block->taskID() || !task.dueDay)
                continue;
            const Date deadline = *f.deadline(task);
            inTime[task.id] += std::max(0.0, std::min(block->endTime(), deadline) - block->scheduledTime());
            late[task.id] += std::max(0.0, block->endTime() - std::max(block->scheduledTime(), deadline));
        }
    }
    for (const fixtures::DeadlineFortnight::TaskSpec& task : f.tasks) {
        if (!task.dueDay || composition.unplacedIDs.contains(task.id))
            continue;
        SCOPED_TRACE(task.id.toStdString());
        EXPECT_NEAR(inTime[task.id], task.seconds, 60.0);
        EXPECT_DOUBLE_EQ(late[task.id], 0.0);
    }
}

}  // namespace
}  // namespace mirn
