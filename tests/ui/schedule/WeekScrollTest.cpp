/*
 * Drives the week grid's scroller with a manual clock and checks where it comes to rest, which day
 * it publishes to the store, and when the first load counts as settled. Column 90 is today, so 89
 * is yesterday and 93 is three days ahead. Timed effects happen only when a test advances the
 * clock, so each wait is exact. The last test covers the hover coordinator, which needs no
 * fixture.
 */
#include "ScheduleHarness.h"

#include "ui/kit/Motion.h"
#include "ui/schedule/WeekScroll.h"

#include <gtest/gtest.h>


namespace mirn {
namespace {

using test::calendarIn;
using test::dateIn;


class WeekScrollTest : public ::testing::Test {
protected:
    WeekScrollTest()
    {
        // The preference is set through a static call and outlives the fixture, so the destructor
        // has to reset it. Jumps are checked below without any clock advance in between.
        MirnMotion::setReduceMotionPreference(true);
        // A 1158-wide grid: seven columns of 148.57 in a strip of 1040.
        scroller.setViewport(WeekColumnMetrics::forGridWidth(1158), 1040, 500);
    }
    ~WeekScrollTest() override { MirnMotion::setReduceMotionPreference(std::nullopt); }

    // The clock and the store are declared before the scroller because members are built in this
    // order and the scroller is constructed with both.
    platform::ManualClock clock{dateIn(test::kScheduleZone, 2025, 3, 6, 13, 45)};
    WeekVisibleDayStore store;
    WeekGridScroller scroller{clock, [] { return calendarIn(test::kScheduleZone); }, store};
    platform::Calendar calendar = calendarIn(test::kScheduleZone);
};

TEST_F(WeekScrollTest, FirstPositionsShowYesterdayAndTheCurrentTime)
{
    scroller.positionInitialHorizontal();
    scroller.positionInitialVertical();
    EXPECT_NEAR(scroller.contentX(), scroller.metrics().columnOffset(89), 1e-9);
    ASSERT_TRUE(store.day().has_value());
    EXPECT_EQ(*store.day(), calendar.startOfDay(dateIn(test::kScheduleZone, 2025, 3, 5, 12)));
    // 13:45 is 825 below the first hour line, 875 into the content; shown 120 below the top.
    EXPECT_DOUBLE_EQ(scroller.contentY(), 875 - 120);
    EXPECT_TRUE(scroller.didPositionInitialHorizontalScroll());
    EXPECT_TRUE(scroller.didPositionInitialVerticalScroll());
}

TEST_F(WeekScrollTest, VisibleDayFollowsScrollingOnceTheFirstLoadSettled)
{
    scroller.positionInitialHorizontal();
    // The strip already stands on yesterday, so the settle ends within 0.1 instead of running to
    // its two second limit.
    scroller.startInitialSettle();
    EXPECT_TRUE(scroller.isInitialLoad());
    clock.advance(0.1);
    EXPECT_FALSE(scroller.isInitialLoad());

    // Connected only after the first positioning, so the day stored by that step is not counted.
    int published = 0;
    QObject::connect(&store, &WeekVisibleDayStore::dayChanged, [&published] { ++published; });
    const double column = scroller.metrics().columnWidth(0);
    scroller.setContentX(scroller.contentX() + column * 0.5);  // still inside yesterday's column
    EXPECT_EQ(published, 0);
    scroller.setContentX(scroller.metrics().columnOffset(90));  // today's column leads
    ASSERT_EQ(published, 1);
    EXPECT_TRUE(calendar.isSameDay(*store.day(), clock.now()));

    // The current visible date follows 100 ms after the last move.
    EXPECT_FALSE(scroller.currentVisibleDate() && calendar.isSameDay(*scroller.currentVisibleDate(), clock.now()));
    scroller.setContentX(scroller.metrics().columnOffset(93));
    clock.advance(0.05);
    scroller.setContentX(scroller.metrics().columnOffset(92));
    clock.advance(0.09);
    // This is 0.09 after the last move but 0.14 after the one before. A wait that did not restart
    // would already have reported column 93, the 9th.
    EXPECT_FALSE(scroller.currentVisibleDate().has_value());
    clock.advance(0.02);
    ASSERT_TRUE(scroller.currentVisibleDate().has_value());
    EXPECT_TRUE(calendar.isSameDay(*scroller.currentVisibleDate(), dateIn(test::kScheduleZone, 2025, 3, 8, 9)));
}

TEST_F(WeekScrollTest, SettleEndsAfterTwoSecondsWhenThePositionNeverLands)
{
    scroller.startInitialSettle();  // the strip is still at column 0, far from yesterday
    clock.advance(1.85);
    EXPECT_TRUE(scroller.isInitialLoad());
    // Now 2.05 have passed in total, just beyond the limit.
    clock.advance(0.2);
    EXPECT_FALSE(scroller.isInitialLoad());
}

TEST_F(WeekScrollTest, GesturesComeToRestOnAColumnEdge)
{
    scroller.positionInitialHorizontal();
    const double start = scroller.contentX();
    const double column = scroller.metrics().columnWidth(0);
    scroller.scrollBy(column * 0.7, 0);
    EXPECT_NEAR(scroller.contentX(), start + column * 0.7, 1e-9);
    // The offset stays where the gesture left it until the clock moves on; then 0.7 of a column
    // goes forward to the next edge.
    clock.advance(0.2);
    EXPECT_NEAR(scroller.contentX(), start + column, 1e-6);
    // From one full column this leads back to 0.7, so the same edge is nearest again.
    scroller.scrollBy(-column * 0.3, 0);
    clock.advance(0.2);
    EXPECT_NEAR(scroller.contentX(), start + column, 1e-6);

    // A tour request brings a day to the leading edge and an hour's line 50 below the top.
    scroller.scrollToDayOffset(3);
    EXPECT_NEAR(scroller.contentX(), scroller.metrics().columnOffset(93), 1e-9);
    scroller.scrollToHour(14);
    // The line for 14:00 lies at 50 + 14 * 60 = 890, and 50 less gives 840.
    EXPECT_DOUBLE_EQ(scroller.contentY(), 840);
    // Both ends are included: 93 to 99 are seven columns.
    EXPECT_EQ(scroller.visibleColumns(), (std::pair<int, int>{93, 99}));
}

// When the pointer passes from one slice to the next, the new one may report before the old one
// lets go. A release therefore names its task and clears the hover only if that task still holds
// it.
TEST(WeekSliceHover, ALateExitNeverClearsAnotherTasksHover)
{
    WeekSliceHoverCoordinator hover;
    hover.setHoveredTaskID(QStringLiteral("a"));
    hover.setHoveredTaskID(QStringLiteral("b"));
    hover.release(QStringLiteral("a"));
    EXPECT_EQ(hover.hoveredTaskID(), QStringLiteral("b"));
    hover.release(QStringLiteral("b"));
    EXPECT_FALSE(hover.hoveredTaskID().has_value());
}

}  // namespace
}  // namespace mirn
