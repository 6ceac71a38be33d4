// A composition's placement memo keeps what the work order reads of each task, worked out with the
// engine's calendar; and the leftover pass takes work due tomorrow whatever month tomorrow falls in.
#include "MemoPlacementSupport.h"

#include "reading/VectorProjection.h"
#include "model/LearnedDurationModel.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacer.h"
#include "support/HeavyFortnight.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mirn::test {
namespace {

using fixtures::FortnightPlacement;
using fixtures::HeavyFortnight;

std::vector<std::string> placedLines(FortnightPlacement& placement, SchedulingEngine& engine,
                                     const std::shared_ptr<DayPlacementMemo>& memo)
{
    return test::placedLines(placement, engine, memo, [](const ScheduledBlock& block) {
        return QStringLiteral("why=") + block.reasoning().value_or(QString());
    });
}

// The memo's facts hold for the calendar and the learned durations they were worked out with: a
// placement under others works them out again.
TEST(PlacementMemo, AMemoKeptAcrossAChangeOfCalendarOrLearnedDurationsPlacesAsAFreshOneDoes)
{
    struct Case {
        const char* name;
        std::function<void(ZonedEngine&, FortnightPlacement&)> change;
    };
    const std::vector<Case> cases{
        // Half a day further east, the tasks' due days and the days they are placed on move.
        {"calendar",
         [](ZonedEngine& harness, FortnightPlacement&) {
             harness.calendar = platform::Calendar(QTimeZone(QByteArray("Pacific/Auckland")));
         }},
        // Every task takes half as long again as its estimate.
        {"learned durations",
         [](ZonedEngine&, FortnightPlacement& placement) {
             LearnedDurationModel model;
             model.floor = LearnedDurationModel::FloorSnapshot{1.5, 40, 1.5, 40, 1.5, 40};
             for (DayPlacementRequest& request : placement.requests)
                 request.learnedDurations = model;
         }},
    };
    const HeavyFortnight fortnight = HeavyFortnight::make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZonedEngine harness(fortnight);
        FortnightPlacement placement = FortnightPlacement::make(fortnight, harness.engine);
        const std::shared_ptr<DayPlacementMemo> memo = makeDayPlacementMemo();
        const std::vector<std::string> before = placedLines(placement, harness.engine, memo);
        ASSERT_GT(before.size(), 200u);

        c.change(harness, placement);
        const std::vector<std::string> fresh = placedLines(placement, harness.engine, nullptr);
        ASSERT_NE(fresh, before) << "the change changes the plan";
        EXPECT_EQ(placedLines(placement, harness.engine, memo), fresh);
    }
}

}  // namespace
}  // namespace mirn::test
