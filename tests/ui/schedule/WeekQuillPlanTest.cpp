/*
 * Checks how a week plan is derived from two block layouts: which blocks leave, which arrive,
 * which merely shift within their day, and which arrival leads as the hero. The tests build small
 * layouts with the helpers below, pass the previous and the next one to WeekQuillPlan::build, and
 * compare the result with values written by hand. The last test also asks a finished plan for its
 * delays, which start with the hero. A render id is the task id, a hash and a rank counted within
 * one day, so a task with one block on each of two days has the same id on both.
 */
#include "ScheduleHarness.h"

#include "ui/schedule/WeekQuillPlan.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::calendarIn;
using test::dateIn;
using test::workBlock;

// Monday 3 March 2025 is day 3; hours in Berlin.
platform::Date quillAt(int day, int hour, int minute = 0)
{
    return dateIn(test::kScheduleZone, 2025, 3, day, hour, minute);
}

// Length is in minutes here while an Arrival carries seconds, so the default of 60 is expected
// back as 3600.
ScheduledBlockRef quillBlock(const char* task, int day, int hour, double minutes = 60)
{
    return workBlock(QString::fromUtf8(task), quillAt(day, hour), minutes);
}

// The distance counts calendar days without a sign: from the 7th back to the 4th is 3, and from
// 23:00 to 7:00 the next morning is 1, although only eight hours lie between.
WeekQuillPlan::Arrival arrival(const char* renderID, const char* task, platform::Date start, double seconds, int distance,
                               bool viaDrag = false)
{
    return {QString::fromUtf8(renderID), QString::fromUtf8(task), start, seconds, distance, viaDrag};
}

// Blocks of one task are paired old with new in order of start. A pair within one day is a nudge
// if time or length changed, a pair across days is a departure plus an arrival, and a block left
// without a partner only departs or only arrives.
TEST(WeekQuillPlan, ChangesBetweenLayouts)
{
    const platform::Calendar calendar = calendarIn(test::kScheduleZone);
    using Blocks = std::vector<ScheduledBlockRef>;
    struct Case {
        const char* name;
        Blocks previous;
        Blocks next;
        // This is a task id, not a render id: the drag rows pass "a" while the results name "a#0".
        std::optional<QString> dragged;
        std::vector<WeekQuillPlan::Departure> departures;
        std::vector<WeekQuillPlan::Arrival> arrivals;
        // Being a set, this is compared without regard to order, whereas departures and arrivals
        // must also match in sequence.
        std::set<QString> nudged;
        std::optional<WeekQuillPlan::Arrival> hero;
    };
    auto breakBlock = [](int day, int hour) {
        ScheduledBlockRef block = quillBlock("brk", day, hour, 15);
        block->isBreak = true;
        return block;
    };
    auto done = [](ScheduledBlockRef block) {
        block->isCompleted = true;
        return block;
    };
    // In the row where two blocks shift, the next layout lists the 5th before the 4th, yet the 3rd
    // pairs with the 4th and the 4th with the 5th, one day each. Pairing in list order would give
    // one move of two days and one block unmoved. In the rank row the old 10:00 pairs with the new
    // 8:00, so the new 10:00 is left over as a#1 and arrives with distance 0. A drag across days
    // drops the departure and the hero but keeps the arrival, marked as dragged.
    const Case cases[] = {
        {"empty", {}, {}, {}, {}, {}, {}, {}},
        {"identical", {quillBlock("a", 3, 9)}, {quillBlock("a", 3, 9)}, {}, {}, {}, {}, {}},
        {"moved across days without a drag",
         {quillBlock("a", 3, 9)}, {quillBlock("a", 5, 14)}, {},
         {{"a#0", "a", quillAt(3, 9)}}, {arrival("a#0", "a", quillAt(5, 14), 3600, 2)}, {},
         arrival("a#0", "a", quillAt(5, 14), 3600, 2)},
        {"moved across days by a drag",
         {quillBlock("a", 3, 9)}, {quillBlock("a", 5, 14)}, QStringLiteral("a"),
         {}, {arrival("a#0", "a", quillAt(5, 14), 3600, 2, true)}, {}, {}},
        {"same day, new time", {quillBlock("a", 3, 9)}, {quillBlock("a", 3, 10)}, {}, {}, {}, {QStringLiteral("a#0")}, {}},
        {"same day, new length", {quillBlock("a", 3, 9, 60)}, {quillBlock("a", 3, 9, 90)}, {}, {}, {},
         {QStringLiteral("a#0")}, {}},
        {"drag on the same day only nudges", {quillBlock("a", 3, 9)}, {quillBlock("a", 3, 11)}, QStringLiteral("a"), {}, {},
         {QStringLiteral("a#0")}, {}},
        {"three days back", {quillBlock("a", 7, 9)}, {quillBlock("a", 4, 9)}, {}, {{"a#0", "a", quillAt(7, 9)}},
         {arrival("a#0", "a", quillAt(4, 9), 3600, 3)}, {}, arrival("a#0", "a", quillAt(4, 9), 3600, 3)},
        {"across midnight", {quillBlock("a", 3, 23)}, {quillBlock("a", 4, 7)}, {}, {{"a#0", "a", quillAt(3, 23)}},
         {arrival("a#0", "a", quillAt(4, 7), 3600, 1)}, {}, arrival("a#0", "a", quillAt(4, 7), 3600, 1)},
        {"paired by rank, not identity",
         {quillBlock("a", 3, 10)}, {quillBlock("a", 3, 8), quillBlock("a", 3, 10)}, {}, {},
         {arrival("a#1", "a", quillAt(3, 10), 3600, 0)}, {QStringLiteral("a#0")}, arrival("a#1", "a", quillAt(3, 10), 3600, 0)},
        {"two blocks shift a day each",
         {quillBlock("a", 3, 9), quillBlock("a", 4, 9)}, {quillBlock("a", 5, 9), quillBlock("a", 4, 9)}, {},
         {{"a#0", "a", quillAt(3, 9)}, {"a#0", "a", quillAt(4, 9)}},
         {arrival("a#0", "a", quillAt(4, 9), 3600, 1), arrival("a#0", "a", quillAt(5, 9), 3600, 1)}, {},
         arrival("a#0", "a", quillAt(4, 9), 3600, 1)},
        {"a removed block departs", {quillBlock("a", 3, 9), quillBlock("b", 3, 11)}, {quillBlock("a", 3, 9)}, {},
         {{"b#0", "b", quillAt(3, 11)}}, {}, {}, {}},
        {"breaks and finished work play no part",
         {breakBlock(3, 10), done(quillBlock("c", 3, 8))}, {breakBlock(4, 12), done(quillBlock("c", 5, 8))}, {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WeekQuillPlan plan = WeekQuillPlan::build(c.previous, c.next, c.dragged, calendar);
        EXPECT_EQ(plan.departures, c.departures);
        EXPECT_EQ(plan.arrivals, c.arrivals);
        EXPECT_EQ(plan.nudgedRenderIDs, c.nudged);
        EXPECT_EQ(plan.hero, c.hero);
    }
}

TEST(WeekQuillPlan, HeroPrefersDistanceThenLengthThenEarlierStart)
{
    const platform::Calendar calendar = calendarIn(test::kScheduleZone);
    struct Case {
        const char* name;
        std::vector<ScheduledBlockRef> next;
        const char* heroTask;
    };
    // Every task was on Monday the 3rd at 8:00 before; the next layouts move them.
    const Case cases[] = {
        {"longer wins at equal distance", {quillBlock("short", 5, 9, 30), quillBlock("long", 5, 11, 90)}, "long"},
        {"earlier wins at equal distance and length", {quillBlock("late", 5, 15), quillBlock("early", 5, 9)}, "early"},
        {"farther wins over longer", {quillBlock("near", 4, 9, 240), quillBlock("far", 6, 9, 30)}, "far"},
        {"a tie keeps the first in order", {quillBlock("x", 5, 9), quillBlock("y", 5, 9)}, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScheduledBlockRef> previous;
        // Old blocks keep the task and length of the new ones, so the distance is simply the new
        // day minus 3. The duration is in seconds and workBlock takes minutes, hence the division.
        for (const ScheduledBlockRef& block : c.next)
            previous.push_back(workBlock(block->taskID(), quillAt(3, 8), block->duration() / 60));
        const WeekQuillPlan plan = WeekQuillPlan::build(previous, c.next, std::nullopt, calendar);
        ASSERT_TRUE(plan.hero);
        EXPECT_EQ(plan.hero->taskID, QString::fromUtf8(c.heroTask));
    }
}

TEST(WeekQuillPlan, ArrivalDelaysStaggerAroundTheHero)
{
    const platform::Calendar calendar = calendarIn(test::kScheduleZone);
    std::vector<ScheduledBlockRef> next;
    // With no previous layout all eight arrive at equal distance, so the 120 minutes of t3 make it
    // the hero although three blocks start earlier.
    for (int i = 0; i < 8; ++i)
        next.push_back(workBlock(QStringLiteral("t%1").arg(i), quillAt(4, 8 + i), i == 3 ? 120 : 60));
    const WeekQuillPlan plan = WeekQuillPlan::build({}, next, std::nullopt, calendar);
    ASSERT_TRUE(plan.hero);
    EXPECT_EQ(plan.hero->taskID, QStringLiteral("t3"));
    EXPECT_DOUBLE_EQ(*plan.arrivalDelay(QStringLiteral("t3#0"), std::nullopt, calendar), 0.496);
    // The others follow the hero in order of start, 0.14 apart, for at most six steps: 0.496 + 6 *
    // 0.14 = 1.336, which the seventh shares.
    const double expected[] = {0.636, 0.776, 0.916, 1.056, 1.196, 1.336, 1.336};
    int k = 0;
    for (int i = 0; i < 8; ++i) {
        // The index k stands still for the hero, so t4 takes the fourth value, 1.056.
        if (i == 3)
            continue;
        EXPECT_NEAR(*plan.arrivalDelay(QStringLiteral("t%1#0").arg(i), std::nullopt, calendar), expected[k++], 1e-9) << i;
    }
    EXPECT_FALSE(plan.arrivalDelay(QStringLiteral("missing#0"), std::nullopt, calendar));

    // The same render id arriving on two days: the day picks one, without a day the earlier is used.
    const WeekQuillPlan twoDays = WeekQuillPlan::build({}, {quillBlock("a", 4, 9, 60), quillBlock("a", 6, 9, 120)},
                                                       std::nullopt, calendar);
    ASSERT_TRUE(twoDays.hero);
    EXPECT_EQ(twoDays.hero->start, quillAt(6, 9));  // longer
    // Midnight is passed while the block starts at 9:00, so the match is by calendar day and not
    // by instant.
    EXPECT_DOUBLE_EQ(*twoDays.arrivalDelay(QStringLiteral("a#0"), quillAt(6, 0), calendar), 0.496);
    EXPECT_NEAR(*twoDays.arrivalDelay(QStringLiteral("a#0"), quillAt(4, 0), calendar), 0.636, 1e-9);
    EXPECT_NEAR(*twoDays.arrivalDelay(QStringLiteral("a#0"), std::nullopt, calendar), 0.636, 1e-9);
    // A day without that arrival gives no delay; it does not fall back to another day.
    EXPECT_FALSE(twoDays.arrivalDelay(QStringLiteral("a#0"), quillAt(5, 0), calendar));
}

}  // namespace
}  // namespace mirn
