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

// Work due tomorrow left off today's list takes the gaps today leaves when tomorrow owes more than it
// can hold: also where tomorrow opens a month or a year.
TEST(PlacementMemo, WorkDueTomorrowIsPulledIntoTodayAcrossMonthAndYearEnds)
{
    struct Case {
        const char* name;
        int year, month, day;
    };
    for (const Case& c : {Case{"year end", 2025, 12, 31}, Case{"April's end", 2024, 4, 30},
                          Case{"leap February", 2024, 2, 29}, Case{"February", 2030, 2, 28},
                          Case{"mid-month", 2026, 12, 15}}) {
        SCOPED_TRACE(c.name);
        EngineHarness harness(berlin(c.year, c.month, c.day, 7));
        const platform::Calendar calendar = harness.calendar();
        const platform::Date today = berlin(c.year, c.month, c.day);
        const platform::Date tomorrow = calendar.startOfDay(calendar.addingDays(1, today));
        const SchedulingPreferencesSnapshot preferences = openWeekdays(540, 1020);

        std::vector<UnifiedTask> tasks{UnifiedTask(reminder(QStringLiteral("today"), today, false),
                                                   meta(QStringLiteral("today"), 7200.0))};
        for (const QString& id : {QStringLiteral("due-1"), QStringLiteral("due-2"), QStringLiteral("due-3")})
            tasks.emplace_back(reminder(id, tomorrow, false), meta(id, 3600.0));
        DayPlacementRequest request;
        request.tasks = {tasks.front()};
        request.day = today;
        request.preferences = preferences;
        const std::vector<ScheduledBlockRef> placed =
            harness.engine->placeDay(std::vector<CalendarEventSnapshot>{}, request);
        const std::vector<ScheduledBlockRef> blocks =
            harness.engine->placeDueTomorrowInLeftover(placed, {}, request, tasks, tomorrow, 7200.0, {});

        std::map<QString, double> work;
        for (const ScheduledBlockRef& block : blocks) {
            if (isWorkBlock(*block))
                work[block->taskID()] += block->duration();
        }
        EXPECT_DOUBLE_EQ(work[QStringLiteral("today")], 7200.0);
        for (const QString& id : {QStringLiteral("due-1"), QStringLiteral("due-2"), QStringLiteral("due-3")})
            EXPECT_DOUBLE_EQ(work[id], 3600.0) << id.toStdString();
    }
}

}  // namespace
}  // namespace mirn::test
