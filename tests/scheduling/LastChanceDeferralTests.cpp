// What a day's lists say after dated work with no slack left gets the day's leftover time: a task
// placed then leaves the budget's deferrals, one that still finds no room stays there as the first
// pass listed it, and a failed second try lists nothing.
#include "DatedWorkDaySupport.h"
#include "SchedulingTestSupport.h"

#include "calendar/CalendarEventSnapshot.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacement.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

TEST(LastChanceDeferrals, PlacedTasksLeaveTheListAndTheRestStayAsListed)
{
    test::EngineHarness harness(berlin(2026, 12, 14, 7));
    const platform::Date monday = berlin(2026, 12, 14);
    const platform::Date wednesday = berlin(2026, 12, 16);
    const auto task = [&](const char* id, int createdDay, double seconds) {
        auto reminder = test::reminder(QString::fromLatin1(id), wednesday, false);
        reminder->creationDate = berlin(2026, 12, createdDay);
        return UnifiedTask(reminder, test::meta(QString::fromLatin1(id), seconds));
    };
    struct Case {
        const char* name;
        int meetingEndMinute;  // the day is open 09:00-17:00 with a meeting from 10:00
        QStringList placed;
        QStringList deferred;
        QString unplaced;
    };
    // With an hour left, the long task, which has no slack before its due, takes it in a piece and is
    // listed for the rest; the short one, which still has tomorrow, stays deferred.
    const Case cases[] = {
        {"no room left", 17 * 60, {"first"}, {"stuck", "pressed", "waiting"}, ""},
        {"room for one", 16 * 60, {"first", "stuck"}, {"pressed", "waiting"}, "stuck"},
        {"room for both", 12 * 60, {"first", "pressed", "stuck"}, {"waiting"}, ""},
    };
    for (const Case& c : cases) {
        DayPlacementRequest request;
        request.tasks = {task("first", 1, 3600), task("pressed", 2, 3600), task("stuck", 3, 4 * 3600),
                         task("waiting", 4, 3600)};
        request.day = monday;
        request.preferences = test::openEveryDay(540, 1020);
        request.workTargetSeconds = 3600.0;
        request.ignoresWorkAheadCap = true;
        request.datedWork = test::datedWorkFor(request, {QStringLiteral("pressed"), QStringLiteral("stuck")});
        CalendarEventSnapshot meeting;
        meeting.eventIdentifier = QStringLiteral("meeting");
        meeting.startDateValue = berlin(2026, 12, 14, 10);
        meeting.endDateValue = berlin(2026, 12, 14, c.meetingEndMinute / 60, c.meetingEndMinute % 60);

        const std::vector<ScheduledBlockRef> blocks = harness.engine->placeDay(std::vector{meeting}, request);

        QStringList placed;
        for (const ScheduledBlockRef& block : blocks) {
            if (isWorkBlock(*block) && !placed.contains(block->taskID()))
                placed << block->taskID();
        }
        placed.sort();
        EXPECT_EQ(placed.join(',').toStdString(), c.placed.join(',').toStdString()) << c.name;
        EXPECT_EQ(harness.engine->lastDeferredByCapIDs.join(',').toStdString(), c.deferred.join(',').toStdString()) << c.name;
        EXPECT_EQ(harness.engine->lastUnplacedTaskIDs.join(',').toStdString(), c.unplaced.toStdString()) << c.name;
    }
}
