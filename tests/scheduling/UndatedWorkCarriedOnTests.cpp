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

// A short undated task pacing dealt only to a day whose open time before the held-back evening is
// taken: the one slot left would cross the evening's edge, and the day defers it. It goes on to the
// next day with room, or is named with the work that did not fit where none has; never left with
// neither, and the minute check does not call it accounted for.
TEST(UndatedWorkCarriedOn, WorkTheEveningEdgeTurnsAwayGoesOnToALaterDay)
{
    struct Case {
        const char* name;
        double laterRoom;  // paced seconds of each later day
        bool planned;      // else named
    };
    const Case cases[] = {
        {"later days with room", 3600.0, true},
        {"no later day with room", 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::EngineHarness harness(berlin(2025, 3, 10, 7));
        WindowCompositionInput input;
        input.windowStart = harness.calendar().startOfDay(berlin(2025, 3, 10));
        input.days = 3;
        input.workAheadEnabled = true;
        // Open 08:00-22:00, the evening held back from 20:00; Monday is a meeting until 19:30.
        input.preferences = test::openWeekdays(8 * 60, 22 * 60);
        for (DayAvailability& day : input.preferences.availability.days) {
            if (day.endMinute > day.startMinute)
                day.edgeMinute = 20 * 60;
        }
        test::addMeeting(input.events, berlin(2025, 3, 10, 8), berlin(2025, 3, 10, 19, 30));
        test::giveRoom(input, input.windowStart, 3600.0, 9000.0, 9000.0);
        for (int i = 1; i < input.days; ++i)
            test::giveRoom(input, harness.calendar().addingDays(i, input.windowStart), c.laterRoom, 12 * 3600.0, 12 * 3600.0);
        const QString id = QStringLiteral("short");
        input.tasks.emplace_back(test::reminder(id), test::meta(id, 45 * 60.0));

        const WindowComposition composition = test::composeWindow(harness.engine, input);

        ASSERT_TRUE(composition.engineEdgeDeferredIDs.contains(id));
        EXPECT_NEAR(undatedPlannedOf(composition, id), c.planned ? 45 * 60.0 : 0.0, 60.0);
        EXPECT_EQ(composition.unplacedIDs.contains(id), !c.planned);
    }
}

}  // namespace
}  // namespace mirn
