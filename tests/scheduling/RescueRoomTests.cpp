#include "DayPlacementTestSupport.h"

#include <gtest/gtest.h>

namespace mirn::test {

namespace {

// Work due by noon that still owes time once the morning is full takes room from work due days later.
// What that later work keeps is a whole sitting for its load or nothing, and room the rescue cannot use
// stays with the later work, unnamed.
TEST(RescueRoom, WorkDueLaterKeepsWholeSittingsAndRoomTheRescueCannotUse)
{
    struct Case {
        const char* name;
        double noonReserved;   // of the noon task's hour, what the day was dealt
        double laterLoad;
        double laterSeconds;   // the later task's block, undated
        double laterKept;      // what it keeps of that block
        bool laterNamed;       // named unplaced, so the days after take it on
        double noonInTime;
        double deepSeconds = 0.0;  // a deep sitting due later that fills the rest of the morning
    };
    const Case cases[] = {
        {"a middling sitting is not cut under twenty-five minutes", 1800.0, 0.5, 2700.0, 0.0, true, 3600.0},
        {"a middling sitting keeps a whole one", 1800.0, 0.5, 3600.0, 1800.0, true, 3600.0},
        {"a light sitting keeps fifteen minutes", 1800.0, 0.1, 3300.0, 1500.0, true, 3600.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Date day = berlin(2026, 3, 4);
        DayFixture fixture(berlin(2026, 3, 3, 21), day);
        // A morning of an hour and a half, then a meeting until four.
        fixture.events.push_back(placerEvent(QStringLiteral("meeting"), berlin(2026, 3, 4, 10, 30), berlin(2026, 3, 4, 16)));
        const QString later = QStringLiteral("later"), noon = QStringLiteral("noon"), deep = QStringLiteral("deep");
        fixture.request.tasks = {placerTask(later, c.laterSeconds, c.laterLoad),
                                 placerTask(noon, 3600.0, 0.5, berlin(2026, 3, 4, 12))};
        fixture.request.reservedSeconds[later][day] = c.laterSeconds;
        fixture.request.reservedSeconds[noon][day] = c.noonReserved;
        if (c.deepSeconds > 0.0) {
            fixture.request.tasks.push_back(placerTask(deep, c.deepSeconds, 0.8, berlin(2026, 3, 9, 12)));
            fixture.request.reservedSeconds[deep][day] = c.deepSeconds;
        }

        const std::vector<ScheduledBlockRef> blocks = fixture.place();

        double noonInTime = 0.0;
        for (const ScheduledBlockRef& block : DayFixture::workOf(blocks, noon))
            noonInTime += std::max(0.0, std::min(block->endTime(), berlin(2026, 3, 4, 12)) - block->scheduledTime());
        EXPECT_DOUBLE_EQ(noonInTime, c.noonInTime);
        double laterPlaced = 0.0;
        for (const ScheduledBlockRef& block : DayFixture::workOf(blocks, later))
            laterPlaced += block->duration();
        EXPECT_DOUBLE_EQ(laterPlaced, c.laterKept);
        EXPECT_EQ(fixture.engine().lastUnplacedTaskIDs.contains(later), c.laterNamed);
    }
}

}  // namespace
}  // namespace mirn::test
