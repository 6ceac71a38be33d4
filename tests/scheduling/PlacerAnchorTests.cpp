// The day placer anchors a task by its time contract: the one the person chose, over the stored one unless
// the choice is empty, for the engine and for where the task is placed alike.
#include "SchedulingTestSupport.h"
#include "scheduling/DayPlacement.h"

#include <gtest/gtest.h>

#include <optional>

namespace mirn::test {
namespace {

using platform::Date;

TEST(PlacerAnchor, ThePersonsContractWinsOverTheStoredOneUnlessItIsEmpty)
{
    // A recurring half hour's work due Monday 14:00 in a day open from 08:00: done by 14:00 it may start at
    // the opening; done around 14:00 it may not start before 12:00.
    struct Case {
        const char* name;
        std::optional<QString> chosen;
        std::optional<QString> stored;
        bool doneBy;
    };
    const Case cases[] = {
        {"chosen done-by over stored done-around", QStringLiteral("done_by"), QStringLiteral("done_around"), true},
        {"chosen done-around over stored done-by", QStringLiteral("done_around"), QStringLiteral("done_by"), false},
        {"an empty choice leaves the stored done-by", QString(), QStringLiteral("done_by"), true},
        {"no choice leaves the stored done-around", std::nullopt, QStringLiteral("done_around"), false},
    };
    const Date monday = berlin(2026, 12, 14);
    const Date due = berlin(2026, 12, 14, 14);
    for (const Case& c : cases) {
        EngineHarness harness(berlin(2026, 12, 14, 7));
        const auto made = reminder(QStringLiteral("anchored"), due);
        made->recurrenceRules.emplace_back();
        const auto record = meta(QStringLiteral("anchored"), 1800);
        record->setTimeSemanticUserRaw(c.chosen);
        record->setTimeSemanticRaw(c.stored);
        const UnifiedTask task(made, record);
        const std::optional<TaskAnchor> anchor = harness.engine->taskAnchor(task, monday);
        ASSERT_TRUE(anchor) << c.name;
        ASSERT_EQ(anchor->contract == TaskAnchor::TimeContract::doneBy, c.doneBy) << c.name;

        DayPlacementRequest request;
        request.tasks = {task};
        request.day = monday;
        request.preferences = openEveryDay(480, 1320);
        request.ignoresWorkAheadCap = true;
        const std::vector<ScheduledBlockRef> blocks =
            harness.engine->placeDay(std::vector<CalendarEventSnapshot>{}, request);
        int placed = 0;
        for (const ScheduledBlockRef& block : blocks) {
            if (block->taskID() != task.id())
                continue;
            ++placed;
            if (c.doneBy) {
                EXPECT_LT(block->scheduledTime(), berlin(2026, 12, 14, 12)) << c.name;
                EXPECT_LE(block->scheduledTime() + block->duration(), due) << c.name;
            } else {
                EXPECT_GE(block->scheduledTime(), berlin(2026, 12, 14, 12)) << c.name;
            }
        }
        EXPECT_GT(placed, 0) << c.name;
    }
}

}  // namespace
}  // namespace mirn::test
