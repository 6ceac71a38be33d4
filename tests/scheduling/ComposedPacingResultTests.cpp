// The composition hands back the pacing result it was dealt: the maps the day loop borrows (runways,
// project portions and their labels) and the reservations it works on in a copy of its own come back
// exactly as pacing made them, also when the composition is abandoned halfway.
#include "SchedulingTestSupport.h"

#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Weekdays 09:00-17:00, the weekend closed; the clock at 07:00 on Monday 14 December 2026. Each day is
// paced at an hour and a half, so the project takes sittings on several days and the small tasks spill
// over, and the day loop moves reserved time that a day did not use.
struct ComposedPacingResult : ::testing::Test {
    test::EngineHarness harness{berlin(2026, 12, 14, 7)};
    Date monday = berlin(2026, 12, 14);
    static constexpr int kDays = 10;
    SchedulingPreferencesSnapshot preferences = test::openWeekdays(540, 1020);
    WindowCompositionInput input;

    Date day(int i) const { return harness.calendar().startOfDay(harness.calendar().addingDays(i, monday)); }

    void SetUp() override
    {
        // Due after the window: work due in it is held by the deadline reservation before pacing deals.
        input.tasks.emplace_back(test::reminder(QStringLiteral("project"), day(kDays + 1), false),
                                 test::meta(QStringLiteral("project"), 4 * 3600.0));
        for (int i = 0; i < 6; ++i) {
            const QString id = QStringLiteral("task-%1").arg(i);
            input.tasks.emplace_back(test::reminder(id, i % 2 ? std::optional<Date>(day(kDays + i)) : std::nullopt, false),
                                     test::meta(id, 1800.0 * (i + 1)));
        }
        input.windowStart = monday;
        input.days = kDays;
        input.preferences = preferences;
        input.capacities = DeadlineFeasibility::dailyCapacities(*harness.engine, monday, kDays, {}, preferences);
        for (auto& [when, seconds] : input.capacities.pacedSeconds)
            seconds = std::min(seconds, 5400.0);
    }

    WeeklyPacingEngine pacing() const
    {
        WeeklyPacingEngine made;
        made.schedulingEngine = harness.engine;
        return made;
    }

    // What pacing deals on its own, with the arguments the composition gives it.
    WeeklyPacingEngine::AssignmentResult dealt() const
    {
        return pacing().assignTasks(input.tasks, monday, kDays, input.capacities.pacedSeconds, preferences, std::nullopt,
                                    input.capacities.wholeDayPacedSeconds, {}, true, true,
                                    input.capacities.longestFreeSeconds, input.capacities.freeSeconds);
    }

    static void expectSame(const WeeklyPacingEngine::AssignmentResult& composed,
                           const WeeklyPacingEngine::AssignmentResult& expected)
    {
        EXPECT_EQ(composed.pacingRunways, expected.pacingRunways);
        EXPECT_EQ(composed.horizonPortions, expected.horizonPortions);
        EXPECT_EQ(composed.horizonPortionLabels, expected.horizonPortionLabels);
        EXPECT_EQ(composed.reservedSeconds, expected.reservedSeconds);
    }
};

TEST_F(ComposedPacingResult, TheDayLoopHandsBackWhatPacingDealtUnchanged)
{
    const WeeklyPacingEngine::AssignmentResult expected = dealt();
    // The fixture reaches every map the day loop borrows or copies.
    ASSERT_FALSE(expected.pacingRunways.empty());
    ASSERT_FALSE(expected.horizonPortions.empty());
    ASSERT_FALSE(expected.horizonPortionLabels.empty());
    ASSERT_FALSE(expected.reservedSeconds.empty());

    WindowComposer composer(*harness.engine, pacing());
    const WindowComposition composition = composer.compose(input);

    ASSERT_FALSE(composition.blocks.empty());
    expectSame(composition.assignmentResult, expected);
}

TEST_F(ComposedPacingResult, AnAbandonedCompositionStillHoldsWhatPacingDealt)
{
    const WeeklyPacingEngine::AssignmentResult expected = dealt();
    // Abandoned after pacing, at the second day of the loop.
    int asked = 0;
    input.abandoned = [&asked] { return ++asked > 1; };

    WindowComposer composer(*harness.engine, pacing());
    const WindowComposition composition = composer.compose(input);

    EXPECT_EQ(asked, 2);
    expectSame(composition.assignmentResult, expected);
}

}  // namespace
}  // namespace mirn
