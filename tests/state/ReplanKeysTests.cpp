/*
 * Pins down the small functions replanning builds on: day keys, block filters, the search for
 * unplaced tasks, task ordering and the time left after a moment. Each test passes hand-made
 * values straight in and compares the exact result, order included, so no state object is set up
 * and the tests share nothing but the two helpers.
 */
#include "ArchHarness.h"

#include "scheduling/PlanningKeys.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// The day is fixed at 9 March 2026 and the length is given in minutes, stored as seconds. Tests
// set flags on the returned block afterwards.
ScheduledBlockRef keyBlock(const QString& taskID, int hour, int minute = 0, double minutes = 30, double score = 0.0)
{
    return ScheduledBlock::make(taskID, berlin(2026, 3, 9, hour, minute), SchedulingState::suggested, minutes * 60.0, score);
}

std::vector<QString> idsOf(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<QString> ids;
    for (const ScheduledBlockRef& b : blocks)
        ids.push_back(b->taskID());
    return ids;
}

}  // namespace

TEST(ReplanKeysTest, TheDayKeyIsTheDateInTheCalendarsZone)
{
    EXPECT_EQ(MirnArch::dayKey(berlin(2026, 3, 9, 12), test::calendarIn(test::kZone)), QStringLiteral("2026-03-09"));
    // Berlin is an hour ahead of UTC in early March, so 00:30 on the 10th is still 23:30 on the
    // 9th in UTC.
    const platform::Date justAfterMidnight = berlin(2026, 3, 10, 0, 30);
    EXPECT_EQ(MirnArch::dayKey(justAfterMidnight, test::calendarIn(test::kZone)), QStringLiteral("2026-03-10"));
    EXPECT_EQ(MirnArch::dayKey(justAfterMidnight, test::calendarIn("UTC")), QStringLiteral("2026-03-09"));
}

TEST(ReplanKeysTest, BlockFiltersKeepTheirInputOrder)
{
    const auto pause = keyBlock("pause", 9);
    pause->isBreak = true;
    const auto room = keyBlock("room", 10);
    room->isBreathingRoom = true;
    const auto roomUnset = keyBlock("room-unset", 11);
    const auto event = keyBlock("event", 12);
    event->isCalendarEvent = true;
    const auto practice = keyBlock("practice", 13);
    practice->isHabitBlock = true;
    const auto intent = keyBlock("intent", 14);
    intent->intentBlockID = QStringLiteral("i1");
    const auto work = keyBlock("work", 8);
    const std::vector<ScheduledBlockRef> all{work, pause, room, roomUnset, event, practice, intent};

    // A break passes this filter but not the work filter, an intent block the reverse. The
    // breathing room, event and practice blocks pass neither.
    EXPECT_EQ(idsOf(taskAndBreakBlocks(all)), (std::vector<QString>{"work", "pause", "room-unset"}));
    EXPECT_EQ(idsOf(taskWorkBlocks(all)), (std::vector<QString>{"work", "room-unset", "intent"}));
    // The ids are given as intent, work; the result follows the block list instead.
    EXPECT_EQ(idsOf(blocksForTaskIDs(all, {"intent", "work"})), (std::vector<QString>{"work", "intent"}));
    EXPECT_TRUE(blocksForTaskIDs(all, {}).empty());
}

TEST(ReplanKeysTest, ATaskIsUnplacedWithoutAPositivePlacedSecond)
{
    const std::map<QString, double> placed{{"zero", 0.0}, {"one", 1.0}, {"negative", -5.0}};
    const std::vector<QString> ids{"one", "zero", "missing", "negative"};
    // A task with no entry counts like one with zero seconds.
    EXPECT_EQ(MirnArch::unplacedTaskIDs(ids, placed), (std::vector<QString>{"zero", "missing", "negative"}));
    // The extra set narrows the search: "zero" and "negative" are unplaced but not asked about,
    // and "one" has its second.
    EXPECT_EQ(MirnArch::unplacedTaskIDs(ids, {"missing", "one"}, placed), std::vector<QString>{"missing"});
    // An empty set selects nothing; it does not mean "no restriction".
    EXPECT_TRUE(MirnArch::unplacedTaskIDs(ids, std::set<QString>{}, placed).empty());

    Habit paced;
    paced.name = QStringLiteral("Run");
    paced.isPaced = true;
    Habit free;
    free.name = QStringLiteral("Read");
    EXPECT_EQ(MirnArch::pacedPractices({free, paced, free}), std::vector<Habit>{paced});
}

TEST(ReplanKeysTest, TasksOfABlockListInScoreAndStartOrder)
{
    // This block and the practice have the highest scores and the earliest starts, so either would
    // lead both lists if it were counted.
    const auto recovery = keyBlock("recovery", 8, 0, 30, 9.0);
    recovery->isActiveRecovery = true;
    const auto practice = keyBlock("practice", 8, 30, 30, 9.0);
    practice->isHabitBlock = true;
    const auto roomUnset = keyBlock("b", 12, 0, 30, 2.0);  // no breathing-room flag: a task block
    const std::vector<ScheduledBlockRef> blocks{keyBlock("c", 11, 0, 30, 1.0), recovery, keyBlock("a", 10, 0, 30, 2.0),
                                                practice, keyBlock("c", 9, 0, 30, 5.0), roomUnset, keyBlock("c", 9, 0, 15, 0.5)};

    // c scores 1.0, 5.0 and 0.5, and its 5.0 beats the 2.0 that a and b share.
    EXPECT_EQ(workTaskIDsByBestScore(blocks), (std::vector<QString>{"c", "a", "b"})) << "best block counts; ties by id";
    // First starts are 9:00 for c, 10:00 for a and 12:00 for b; c's 11:00 block does not list it
    // again.
    EXPECT_EQ(workTaskIDsInStartOrder(blocks), (std::vector<QString>{"c", "a", "b"}));
    EXPECT_TRUE(workTaskIDsByBestScore({recovery, practice}).empty());
    EXPECT_TRUE(workTaskIDsInStartOrder({}).empty());

    const platform::Date moment = berlin(2026, 3, 9, 10, 10);
    // Of 10:00 to 10:30, the twenty minutes after 10:10 count.
    EXPECT_EQ(blockSecondsAfter(*keyBlock("x", 10, 0, 30), moment), 1200.0);
    EXPECT_EQ(blockSecondsAfter(*keyBlock("x", 9, 40, 30), moment), 0.0) << "ends at the moment";
    // A block still ahead counts its own half hour, without the gap before it.
    EXPECT_EQ(blockSecondsAfter(*keyBlock("x", 11, 0, 30), moment), 1800.0);
}
