// Undated work a day turns away goes on to a later day of the window: a small list composed over a
// week of long open days, with the work-ahead share in force (as it is once the person turns working
// ahead off), leaves no task without a block and without a word.
#include "SchedulingTestSupport.h"
#include "support/ComposedWindow.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

double undatedPlannedOf(const WindowComposition& composition, const QString& id)
{
    double seconds = 0.0;
    for (const ScheduledBlockRef& block : composition.blocks) {
        if (isWorkBlock(*block) && block->taskID() == id)
            seconds += block->duration();
    }
    return seconds;
}

TEST(UndatedWorkCarriedOn, EveryUndatedTaskOfASmallListGetsItsTimeInTheWindow)
{
    struct Case {
        const char* name;
        int day;  // of March 2025
        int hour, minute;
        std::vector<int> undatedMinutes;
        std::vector<std::pair<int, int>> dated;  // minutes, days from today to the due
    };
    const Case cases[] = {
        {"seven long tasks on a Wednesday morning", 5, 10, 30, {120, 75, 60, 195, 105, 45, 60}, {}},
        {"the same on a Friday afternoon", 7, 15, 0, {120, 75, 60, 195, 105, 45, 60}, {}},
        {"six short tasks beside work due this week", 10, 12, 0, {45, 45, 45, 45, 45, 45}, {{180, 1}, {240, 2}, {120, 0}, {300, 4}}},
        {"a long task last in the list, which no day's share of work ahead admits", 7, 15, 0, {60, 45, 105, 60, 75, 120, 195}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::EngineHarness harness(berlin(2025, 3, c.day, c.hour, c.minute));
        WindowCompositionInput input;
        input.windowStart = harness.calendar().startOfDay(berlin(2025, 3, c.day));
        input.days = 14;
        input.workAheadEnabled = false;
        // Open 08:00-22:00 on weekdays, the evening from 20:00.
        input.preferences = test::openWeekdays(8 * 60, 22 * 60);
        for (DayAvailability& day : input.preferences.availability.days) {
            if (day.endMinute > day.startMinute)
                day.edgeMinute = 20 * 60;
        }
        std::vector<std::pair<QString, double>> undated;
        for (int minutes : c.undatedMinutes) {
            const QString id = QStringLiteral("undated-%1").arg(undated.size());
            input.tasks.emplace_back(test::reminder(id), test::meta(id, minutes * 60.0));
            undated.emplace_back(id, minutes * 60.0);
        }
        for (const auto& [minutes, dueIn] : c.dated) {
            const QString id = QStringLiteral("dated-%1").arg(minutes);
            const Date dueDay = harness.calendar().addingDays(dueIn, input.windowStart);
            input.tasks.emplace_back(test::reminder(id, dueDay.addingTimeInterval(17 * 3600.0)), test::meta(id, minutes * 60.0));
        }

        const WindowComposition composition = test::composeWindowWithItsRoom(harness.engine, input);

        // Planned whole, or named with the work that did not fit.
        for (const auto& [id, seconds] : undated) {
            if (!composition.unplacedIDs.contains(id)) {
                EXPECT_NEAR(undatedPlannedOf(composition, id), seconds, 60.0) << id.toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace mirn
