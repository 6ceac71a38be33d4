// A task is given what it owes, no more, and a deadline short by any whole second is reported.
#include "DayPlacementTestSupport.h"
#include "support/DeadlineFortnights.h"

#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

namespace mirn::test {
namespace {

// A generated fortnight whose first day lists a task due early the next morning twice (pacing's share and
// the day it was carried to): the task rode in a run behind its own sitting and got its amount twice.
TEST(OwedWork, NoTaskIsGivenMoreThanItOwesInAGeneratedFortnight)
{
    const std::vector<fixtures::DeadlineFortnight> fortnights = fixtures::DeadlineFortnight::many(24, 0.8);
    ASSERT_EQ(fortnights.size(), 24u);
    const fixtures::DeadlineFortnight& f = fortnights[23];
    fixtures::FortnightComposer composer(f);
    const fixtures::DeadlineFigures figures = fixtures::DeadlineFigures::measure(f, composer.compose(f));
    EXPECT_TRUE(figures.overdrawn.empty()) << figures.overdrawn.front().toStdString();
}

// Work planned before its due but 45 seconds short of the estimate is a miss the person is told of.
TEST(OwedWork, WorkShortBySecondsBeforeItsDueIsReportedMissed)
{
    EngineHarness harness(berlin(2026, 3, 2, 7));
    struct Case {
        double planned;
        bool missed;
    };
    for (const Case& c : {Case{855.0, true}, Case{899.0, true}, Case{900.0, false}}) {
        SCOPED_TRACE(c.planned);
        WindowCompositionInput input;
        input.windowStart = berlin(2026, 3, 2);
        input.days = 2;
        input.tasks = {placerTask(QStringLiteral("short"), 900.0, 0.5, berlin(2026, 3, 2, 15))};
        const std::vector<ScheduledBlockRef> blocks{
            ScheduledBlock::make(QStringLiteral("short"), berlin(2026, 3, 2, 10), SchedulingState::suggested, c.planned, 50.0)};
        const QStringList missed = WindowComposer::missedDeadlineIDs(blocks, input, *harness.engine, harness.calendar(),
                                                                     berlin(2026, 3, 4));
        EXPECT_EQ(missed.contains(QStringLiteral("short")), c.missed);
    }
}

}  // namespace
}  // namespace mirn::test
