/*
 * Checks the scheduling engine's arithmetic for rest and tiredness: how long a break a piece of
 * work earns, which gaps become breathing room, and what each piece costs after a run of heavy
 * work. A cost is hours times load times a multiplier taken from the heavy minutes before the
 * piece, and pauses reduce or clear that run. Segments and busy intervals are built by hand on a
 * single day, so each expected number can be worked out on paper. The last test covers the search
 * for the longest free stretch between busy intervals.
 */
#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

namespace {

using FatigueSegment = SchedulingEngine::FatigueWorkSegment;

platform::Date fatigueAt(int hour, int minute = 0) { return berlin(2025, 3, 10, hour, minute); }

}  // namespace

TEST(Breaks, LengthByTaskAndLoadTier)
{
    struct Case {
        double seconds, load;
        std::optional<double> expected;
    };
    // Loads of 0.2 and 0.29 earn no break, even after ten hours, while 0.3 does. At 0.3, going
    // from 1799 to 1800 seconds lifts the break from 180 to 300. An hour at 0.5 earns a tenth of
    // itself, 360 seconds, but two hours earn 600 rather than 720.
    const Case cases[] = {
        {1200, 0.5, 180.0},  {3600, 0.5, 360.0},  {3600, 0.9, 648.0},   {7200, 0.5, 600.0},
        {7200, 0.8, 1152.0}, {7200, 1.0, 1200.0}, {7200, 0.2, std::nullopt}, {36000, 0.29, std::nullopt},
        {1799, 0.3, 180.0},  {1800, 0.3, 300.0},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = SchedulingEngine::breakSeconds(c.seconds, c.load);
        // Ends the test on a mismatch, so that the expected value is not dereferenced below when
        // it is empty.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.seconds << ' ' << c.load;
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-9) << c.seconds << ' ' << c.load;
        }
    }
}

TEST(Breaks, BreathingRoomFillsLongGapsOnly)
{
    ScheduledBlockRef work = ScheduledBlock::make(QStringLiteral("t"), fatigueAt(11), SchedulingState::suggested, 3600, 1);
    // The gaps are out of order on purpose, as the result must come back sorted by start. The last
    // one is 19 minutes 59 seconds long, one second too short to be filled.
    const std::vector<DateInterval> gaps{{fatigueAt(14), fatigueAt(17)}, {fatigueAt(9), fatigueAt(9, 20)}, {fatigueAt(10), fatigueAt(10, 19) + 59}};
    const std::vector<ScheduledBlockRef> day = SchedulingEngine::addingBreathingRoom({work}, gaps);
    ASSERT_EQ(day.size(), 3u);
    EXPECT_EQ(day[0]->scheduledTime(), fatigueAt(9));  // exactly 20 minutes
    EXPECT_EQ(day[0]->duration(), 1200);
    EXPECT_EQ(day[1], work);
    EXPECT_EQ(day[2]->scheduledTime(), fatigueAt(14));
    EXPECT_EQ(day[2]->duration(), 3 * 3600);
    for (const ScheduledBlockRef& room : {day[0], day[2]}) {
        EXPECT_EQ(room->taskID(), QStringLiteral("__breathing_room__"));
        EXPECT_EQ(room->isBreathingRoom, true);
        EXPECT_EQ(room->state(), SchedulingState::suggested);
        EXPECT_FALSE(room->isBreak);
        EXPECT_FALSE(room->cognitiveLoad);
    }
    EXPECT_EQ(SchedulingEngine::addingBreathingRoom({}, {}).size(), 0u);
}

TEST(FatigueCost, UnitsAndHeavyRunMultiplier)
{
    EXPECT_EQ(SchedulingEngine::fatigueCosts({}, {}).total, 0.0);
    EXPECT_TRUE(SchedulingEngine::fatigueCosts({}, {}).costs.empty());

    const auto single = SchedulingEngine::fatigueCosts(
        {{"a", fatigueAt(9), 3600, 1.0}, {"b", fatigueAt(12), 3600, 0.5}, {"c", fatigueAt(15), 1800, 0.9}}, {});
    // No run before these pieces exceeds 90 minutes, so each costs plain hours times load; the
    // last is 0.5 x 0.9 = 0.45.
    EXPECT_DOUBLE_EQ(single.costs.at("a"), 1.0);
    EXPECT_DOUBLE_EQ(single.costs.at("b"), 0.5);
    EXPECT_DOUBLE_EQ(single.costs.at("c"), 0.45);

    // Five heavy hours back to back: the run before each is 0, 60, 120, 180 and 240 minutes.
    std::vector<FatigueSegment> five;
    for (int i = 0; i < 5; ++i)
        five.push_back({QString::number(i), fatigueAt(8 + i), 3600, 0.8});
    const auto costs = SchedulingEngine::fatigueCosts(five, {});
    // Runs of 0 and 60 minutes cost 0.8 x 1.0, runs of 120 and 180 cost 0.8 x 1.3, and the run of
    // 240 costs 0.8 x 1.6.
    const double expected[] = {0.8, 0.8, 1.04, 1.04, 1.28};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(costs.costs.at(QString::number(i)), expected[i], 1e-9) << i;
    EXPECT_NEAR(costs.total, 4.96, 1e-9);
}

TEST(FatigueCost, PausesShrinkOrClearTheHeavyRun)
{
    // 120 heavy minutes, then a pause, then one heavy hour whose price shows the run left.
    auto afterPause = [](int pauseMinutes, std::vector<DateInterval> busy, double previousLoad = 0.8) {
        // The first block fills 9:00 to 11:00, so the pause is counted from 11:00.
        const platform::Date second = fatigueAt(11) + pauseMinutes * 60.0;
        return SchedulingEngine::fatigueCosts({{"a", fatigueAt(9), 7200, previousLoad}, {"b", second, 3600, 0.8}}, busy)
            .costs.at("b");
    };
    EXPECT_NEAR(afterPause(5, {}), 1.04, 1e-9);    // the run of 120 stays
    EXPECT_NEAR(afterPause(15, {}), 0.8, 1e-9);    // 84 minutes are left
    // A cleared run and the 84 minutes above both lie within the 90 that cost 1.0, so the price is
    // the same.
    EXPECT_NEAR(afterPause(20, {}), 0.8, 1e-9);
    // A 30-minute pause with a busy stretch in its middle leaves 5-minute rests only.
    EXPECT_NEAR(afterPause(30, {{fatigueAt(11, 5), fatigueAt(11, 25)}}), 1.04, 1e-9);

    // Light work between heavy blocks keeps the run; a 3-minute pause after it clears it.
    const auto kept = SchedulingEngine::fatigueCosts(
        {{"h", fatigueAt(9), 7200, 0.8}, {"l", fatigueAt(11), 600, 0.2}, {"x", fatigueAt(11, 10), 3600, 0.8}}, {});
    EXPECT_NEAR(kept.costs.at("x"), 1.04, 1e-9);
    const auto cleared = SchedulingEngine::fatigueCosts(
        {{"h", fatigueAt(9), 7200, 0.8}, {"l", fatigueAt(11), 600, 0.2}, {"x", fatigueAt(11, 13), 3600, 0.8}}, {});
    // A pause is judged by the load of the work just before it: after work at 0.2 three minutes
    // are enough, while five minutes after work at 0.8 changed nothing.
    EXPECT_NEAR(cleared.costs.at("x"), 0.8, 1e-9);
}

TEST(FatigueCost, OrderIdsAndCandidates)
{
    // Equal starts cost in id order; a repeated id counts twice in the total, the map keeps the later.
    const auto repeated = SchedulingEngine::fatigueCosts({{"z", fatigueAt(9), 3600, 0.5}, {"z", fatigueAt(10), 3600, 1.0}}, {});
    EXPECT_DOUBLE_EQ(repeated.total, 1.5);
    EXPECT_DOUBLE_EQ(repeated.costs.at("z"), 1.0);
    const auto shuffled = SchedulingEngine::fatigueCosts(
        {{"b", fatigueAt(9), 3600, 0.8}, {"a", fatigueAt(9), 3600, 0.4}, {"c", fatigueAt(12), 0, 0.8}, {"d", fatigueAt(12), qQNaN(), 0.8}}, {});
    // Segments of zero or NaN length are left out, so only a and b have a cost.
    EXPECT_EQ(shuffled.costs.size(), 2u);

    ScheduledBlockRef heavy = ScheduledBlock::make(QStringLiteral("t"), fatigueAt(9), SchedulingState::suggested, 7200, 1);
    heavy->cognitiveLoad = 0.8;
    ScheduledBlockRef rest = ScheduledBlock::make(QStringLiteral("__break__"), fatigueAt(11), SchedulingState::suggested, 7200, 0);
    rest->isBreak = true;
    ScheduledBlockRef unloaded = ScheduledBlock::make(QStringLiteral("u"), fatigueAt(16), SchedulingState::suggested, 3600, 1);
    // The candidate starts at 11:00, exactly where the heavy block ends, so the full run of 120
    // minutes prices it at 0.8 x 1.3.
    const auto withCandidate =
        SchedulingEngine::fatigueCostWithCandidate("candidate", fatigueAt(11), {heavy, rest, unloaded}, {}, 3600, 0.8);
    EXPECT_NEAR(withCandidate.candidateCost, 1.04, 1e-9);        // the break block is no rest to the model
    // The heavy block gives 2 x 0.8 = 1.6. The hours between the candidate's end at 12:00 and the
    // last block at 16:00 clear the run, so that block is priced at 1.0.
    EXPECT_NEAR(withCandidate.total, 1.6 + 1.04 + 0.5, 1e-9);    // a block without a load counts 0.5
    // A candidate of no length costs nothing and leaves the total of the day's own blocks as it
    // was.
    const auto empty = SchedulingEngine::fatigueCostWithCandidate("candidate", fatigueAt(11), {heavy}, {}, 0, 0.8);
    EXPECT_EQ(empty.candidateCost, 0.0);
    EXPECT_NEAR(empty.total, 1.6, 1e-9);
}

TEST(FatigueCost, LongestFreeStretch)
{
    const std::vector<DateInterval> busy{{fatigueAt(9, 30), fatigueAt(10)}, {fatigueAt(10, 15), fatigueAt(11)}};
    // The free stretches are 30, 15 and 60 minutes; the answer is the longest one, not their sum.
    EXPECT_DOUBLE_EQ(SchedulingEngine::longestFreeStretch(fatigueAt(9), fatigueAt(12), busy), 60.0);
    EXPECT_DOUBLE_EQ(SchedulingEngine::longestFreeStretch(fatigueAt(9), fatigueAt(12), {}), 180.0);
    // An end before the start gives zero rather than a negative length.
    EXPECT_DOUBLE_EQ(SchedulingEngine::longestFreeStretch(fatigueAt(12), fatigueAt(9), {}), 0.0);
    EXPECT_DOUBLE_EQ(SchedulingEngine::longestFreeStretch(fatigueAt(9), fatigueAt(10), {{fatigueAt(8), fatigueAt(11)}}), 0.0);
}
