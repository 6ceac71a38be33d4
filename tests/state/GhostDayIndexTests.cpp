/*
 * Checks the cached index that groups the plan's ghost blocks by calendar day. ghostBlocksByDay
 * returns the index for a calendar and rebuilds it when it no longer fits; isGhostDayIndexValid
 * tells whether it still does. The index depends on the plan, on the calendar and on the blocks'
 * times, which can change in place without the plan being set again. A generation counter shared
 * by the blocks signals such moves.
 */
#include "ArchHarness.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

class GhostDayIndexTest : public ::testing::Test {
protected:
    // Declared before the reference below, which is bound to the state object that the harness
    // owns.
    test::ArchHarness h{berlin(2025, 3, 10, 10)};
    MirnArch& arch = *h.arch;
    const platform::Calendar berlinCalendar = test::calendarIn(test::kZone);

    // Days are looked up by their exact start in the index's calendar; a day without an entry
    // gives an empty list.
    std::vector<QString> idsOn(const std::map<platform::Date, std::vector<ScheduledBlockRef>>& index, platform::Date day)
    {
        std::vector<QString> ids;
        if (const auto entry = index.find(day); entry != index.end()) {
            for (const auto& block : entry->second)
                ids.push_back(block->taskID());
        }
        return ids;
    }
};

}  // namespace

TEST_F(GhostDayIndexTest, GroupsByDayKeepingThePlansOrder)
{
    // "late" (16:00) precedes "early" (9:00) in the plan and must stay first: blocks are grouped,
    // not sorted by time.
    arch.setGhostBlocks({ArchHarness::block("late", berlin(2025, 3, 10, 16), 1800),
                         ArchHarness::block("tomorrow", berlin(2025, 3, 11, 9), 1800),
                         ArchHarness::block("early", berlin(2025, 3, 10, 9), 1800)});
    const auto& index = arch.ghostBlocksByDay(berlinCalendar);
    EXPECT_EQ(idsOn(index, berlin(2025, 3, 10)), (std::vector<QString>{"late", "early"}));
    EXPECT_EQ(idsOn(index, berlin(2025, 3, 11)), (std::vector<QString>{"tomorrow"}));

    arch.setGhostBlocks({});
    EXPECT_TRUE(arch.ghostBlocksByDay(berlinCalendar).empty());
    // An empty index built for an empty plan counts as valid, so emptiness does not mean "not
    // built".
    EXPECT_TRUE(arch.isGhostDayIndexValid(berlinCalendar));
}

TEST_F(GhostDayIndexTest, ABlockMovedInPlaceIsFoundOnItsNewDay)
{
    const auto moving = ArchHarness::block("moving", berlin(2025, 3, 10, 9), 1800);
    const auto outside = ArchHarness::block("outside", berlin(2025, 3, 10, 9), 1800);
    arch.setGhostBlocks({moving});
    arch.ghostBlocksByDay(berlinCalendar);

    // A block that is not in the plan moves: one comparison pass confirms the index.
    outside->setScheduledTime(berlin(2025, 3, 12, 9));
    EXPECT_TRUE(arch.isGhostDayIndexValid(berlinCalendar));
    // After the check the index carries the current generation, so the unrelated move need not be
    // compared again.
    EXPECT_EQ(arch.ghostDayIndexGeneration, ScheduledBlock::scheduleGeneration());

    // Storing the time a block already had moves nothing.
    moving->setScheduledTime(berlin(2025, 3, 10, 9));
    EXPECT_TRUE(arch.isGhostDayIndexValid(berlinCalendar));

    moving->setScheduledTime(berlin(2025, 3, 11, 9));
    EXPECT_FALSE(arch.isGhostDayIndexValid(berlinCalendar));
    // Asking for the index is what rebuilds it; the check above only reports that it is stale.
    const auto& index = arch.ghostBlocksByDay(berlinCalendar);
    EXPECT_TRUE(idsOn(index, berlin(2025, 3, 10)).empty());
    EXPECT_EQ(idsOn(index, berlin(2025, 3, 11)), std::vector<QString>{"moving"});
}

TEST_F(GhostDayIndexTest, AnotherCalendarRebuildsTheIndex)
{
    // 23:30 in Berlin is 22:30 UTC and 07:30 the next morning in Tokyo, so the same block falls on
    // 10 or 11 March depending on the calendar.
    arch.setGhostBlocks({ArchHarness::block("night", berlin(2025, 3, 10, 23, 30), 1800)});
    const platform::Calendar tokyo = test::calendarIn("Asia/Tokyo");
    EXPECT_EQ(idsOn(arch.ghostBlocksByDay(berlinCalendar), berlin(2025, 3, 10)), std::vector<QString>{"night"});
    EXPECT_FALSE(arch.isGhostDayIndexValid(tokyo));
    EXPECT_EQ(idsOn(arch.ghostBlocksByDay(tokyo), test::dateIn("Asia/Tokyo", 2025, 3, 11)), std::vector<QString>{"night"});
    // One index is held at a time: building it for Tokyo replaced the one for Berlin.
    EXPECT_FALSE(arch.isGhostDayIndexValid(berlinCalendar));
    EXPECT_FALSE(arch.isGhostDayIndexValid(test::calendarIn(test::kZone, 2)));  // another first weekday
}

TEST_F(GhostDayIndexTest, TomorrowStartsAfterACalendarDayNotAFixedLength)
{
    // 30 March 2025: clocks go forward in Berlin, the day lasts 23 hours.
    h.clock.setNow(berlin(2025, 3, 30, 12));
    EXPECT_EQ(arch.startOfTomorrow(), berlin(2025, 3, 31));
    // Adding a fixed 24 hours to midnight would give 01:00 on 31 March instead of its start.
    EXPECT_EQ(arch.startOfTomorrow() - berlin(2025, 3, 30), 23 * 3600.0);
}
