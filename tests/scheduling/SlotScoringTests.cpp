/*
 * Exercises how the engine rates possible start times and picks one. The first tests call the
 * static measures with plain numbers; the later ones send a SlotRequest through scoreSlots and
 * look at the chosen start, its score and its load points, and the last one covers eligibility on
 * a day. Where a harness is used its clock stands at 08:00 on 9 March 2025, the day before the
 * slots, so the intervals lie in the future. Requests start from slotRequest, and each test then
 * sets the few fields it is about.
 */
#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mirn;
using test::berlin;

namespace {

const double kSlotNaN = std::numeric_limits<double>::quiet_NaN();

// A bear who wakes at 06:00: peak 10:00 to 14:00, energy falling after 13:00.
SchedulingPreferencesSnapshot bearAtSix()
{
    // The day is open from minute 540 to minute 1080. The wake time matters as much as the
    // chronotype, since the peak hours that the tests expect are tied to it.
    SchedulingPreferencesSnapshot preferences = test::openEveryDay(9 * 60, 18 * 60);
    preferences.chronotype = Chronotype::bear;
    preferences.wakeTime.hour = 6;
    preferences.wakeTime.minute = 0;
    return preferences;
}

// The request keeps raw pointers to the reminder and the preferences, so both must outlive it;
// passing a temporary for either would leave it dangling. Fields not set here keep their defaults.
SchedulingEngine::SlotRequest slotRequest(const platform::Reminder& reminder, double seconds, double load,
                                      std::vector<DateInterval> intervals, const SchedulingPreferencesSnapshot& preferences)
{
    SchedulingEngine::SlotRequest made;
    made.reminder = &reminder;
    made.seconds = seconds;
    made.load = load;
    made.intervals = std::move(intervals);
    made.preferences = &preferences;
    return made;
}

}  // namespace

TEST(SlotScoringMeasures, WindowFitEarlinessAndMinute)
{
    // The window runs from 540 to 540 + 120 = 660, and the third argument is the minute being
    // rated. Past the end, the fit fades over the fourth argument: 700 is 40 minutes late, so 1 -
    // 40/80 = 0.5. Before the start, it fades over the fifth.
    EXPECT_DOUBLE_EQ(SchedulingEngine::windowFit(540, 120, 700, 80, 30), 0.5);
    // Minute 520 is 20 before the window and the fade on that side is 0, so the fit drops straight
    // to 0. The 80 belongs to the other side.
    EXPECT_DOUBLE_EQ(SchedulingEngine::windowFit(540, 120, 520, 80, 0), 0.0);
    EXPECT_DOUBLE_EQ(SchedulingEngine::windowFit(540, 120, 660, 80, 0), 1.0);
    EXPECT_DOUBLE_EQ(SchedulingEngine::windowFit(540, -30, 540, 0, 0), 1.0);  // negative length counts 0
    // The minute is 10 before a window of no length, with a fade of 40: 1 - 10/40 = 0.75.
    EXPECT_DOUBLE_EQ(SchedulingEngine::windowFit(540, 0, 530, 0, 40), 0.75);

    const platform::Date from = berlin(2025, 3, 10, 9);
    const platform::Date due = berlin(2025, 3, 10, 17);
    // Four of the eight hours from 09:00 to 17:00 are still left, hence 0.5. Past the due moment
    // the value is held at 0 and does not turn negative.
    EXPECT_DOUBLE_EQ(SchedulingEngine::deadlineEarliness(berlin(2025, 3, 10, 13), from, due), 0.5);
    EXPECT_DOUBLE_EQ(SchedulingEngine::deadlineEarliness(berlin(2025, 3, 10, 18), from, due), 0.0);
    EXPECT_DOUBLE_EQ(SchedulingEngine::deadlineEarliness(from, due, from), 0.0);  // due before from
    EXPECT_DOUBLE_EQ(SchedulingEngine::deadlineEarliness(from, from, std::nullopt), 0.0);

    const platform::Calendar calendar = test::calendarIn(test::kZone);
    // The second argument supplies the day to count from, not a time: 20:00 changes nothing, and 9
    // * 60 + 30 = 570. A moment on the following day carries on past 1440.
    EXPECT_EQ(SchedulingEngine::minuteOfDay(berlin(2025, 3, 10, 9, 30), berlin(2025, 3, 10, 20), calendar), 570);
    EXPECT_EQ(SchedulingEngine::minuteOfDay(berlin(2025, 3, 11, 9, 30), berlin(2025, 3, 10, 8), calendar), 1440 + 570);
    // Wall clock, not elapsed time, on the spring-forward day.
    EXPECT_EQ(SchedulingEngine::minuteOfDay(berlin(2025, 3, 30, 4), berlin(2025, 3, 30), calendar), 240);
}

TEST(SlotScoringMeasures, BestSlotPrefersOnTimeThenScoreThenPosition)
{
    const platform::Date nine = berlin(2025, 3, 10, 9), ten = berlin(2025, 3, 10, 10), eleven = berlin(2025, 3, 10, 11);
    const std::vector<platform::Date> starts{nine, ten, eleven};
    // Each start is on time, so the score decides, and the tie between the two nines goes to the
    // earlier position.
    EXPECT_EQ(SchedulingEngine::bestSlotIndex(starts, {5, 9, 9}, berlin(2025, 3, 10, 12)), 1u);
    // With the due moment at 09:01, one start is on time, and its score of 5 beats the late nines.
    EXPECT_EQ(SchedulingEngine::bestSlotIndex(starts, {5, 9, 9}, nine + 60), 0u);
    EXPECT_EQ(SchedulingEngine::bestSlotIndex(starts, {5, 9, 9}, ten), 1u);  // starting at the due moment is on time
    EXPECT_EQ(SchedulingEngine::bestSlotIndex(starts, {5, 9, 9}, std::nullopt), 1u);
    EXPECT_EQ(SchedulingEngine::bestSlotIndex(starts, {5, 7, 8}, nine - 60), 2u);  // all late: best late one
    // A NaN score cannot win, so a list made up of them yields no index. In the next check the NaN
    // is passed over and the first of the equal scores is taken.
    EXPECT_EQ(SchedulingEngine::bestSlotIndex(starts, {kSlotNaN, kSlotNaN, kSlotNaN}, std::nullopt), std::nullopt);
    EXPECT_EQ(SchedulingEngine::bestSlotIndex(starts, {kSlotNaN, 1, 1}, std::nullopt), 1u);
}

TEST(SlotScoringMeasures, LoadFitTable)
{
    struct Case {
        double load;
        bool peak, dip, novel;
        double points;
    };
    // For a load of 0.8 outside the peak, the base is 5; novelty takes 4 and the dip 3. Together
    // that is 5 - 4 - 3 = -2, reported as 0. Light work runs the other way: at 0.2 the dip earns
    // 14 and the peak 8. A NaN load scores like light work.
    const Case cases[] = {
        {0.8, true, false, false, 20}, {0.8, true, true, true, 17},  {0.8, false, false, false, 5},
        {0.8, false, false, true, 1},  {0.8, false, true, false, 2}, {0.8, false, true, true, 0},
        {0.5, true, true, false, 15},  {0.5, false, false, false, 12}, {0.3, true, false, true, 18},
        {0.5, false, true, true, 6},   {0.2, true, false, true, 8},  {0.2, false, true, false, 14},
        {kSlotNaN, true, false, false, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SchedulingEngine::loadFitPoints(c.load, c.peak, c.dip, c.novel), c.points)
            << c.load << ' ' << c.peak << c.dip << c.novel;
}

TEST(SlotScoring, CandidateGridStartsOnFiveMinuteMarks)
{
    test::EngineHarness h(berlin(2025, 3, 9, 8));
    const SchedulingPreferencesSnapshot preferences = bearAtSix();
    const auto task = test::reminder(QStringLiteral("a"));
    struct Case {
        const char* name;
        platform::Date start, end;
        double offset;
        std::optional<platform::Date> expected;
    };
    // The piece is 30 minutes long. From 09:02 the mark is 09:05, but ending at 09:35 would
    // overrun 09:34, so the unrounded 09:02 is kept. The offset is in seconds and is added before
    // rounding: 14:00 plus 60 is 14:01, which becomes 14:05. In the last row 09:01 plus 30 minutes
    // ends after 09:30, so nothing fits.
    const Case cases[] = {
        {"rounded up", berlin(2025, 3, 10, 9, 2), berlin(2025, 3, 10, 10), 0, berlin(2025, 3, 10, 9, 5)},
        {"rounding would overrun", berlin(2025, 3, 10, 9, 2), berlin(2025, 3, 10, 9, 34), 0, berlin(2025, 3, 10, 9, 2)},
        {"offset then rounded", berlin(2025, 3, 10, 14), berlin(2025, 3, 10, 16), 60, berlin(2025, 3, 10, 14, 5)},
        {"too short", berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 9, 29), 0, std::nullopt},
        {"exactly the piece", berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 9, 30), 0, berlin(2025, 3, 10, 9)},
        {"offset leaves too little", berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 9, 30), 60, std::nullopt},
    };
    for (const Case& c : cases) {
        SchedulingEngine::SlotRequest asked = slotRequest(*task, 1800, 0.5, {{c.start, c.end}}, preferences);
        asked.startOffset = c.offset;
        // Earliest first makes the result the first usable start, so the check is about the grid
        // and not about scores.
        asked.earliestFirst = true;
        const auto slot = h.engine->scoreSlots(asked);
        ASSERT_EQ(slot.has_value(), c.expected.has_value()) << c.name;
        if (slot) {
            EXPECT_EQ(slot->start, *c.expected) << c.name;
        }
    }
    const platform::Calendar calendar = h.calendar();
    EXPECT_EQ(SchedulingEngine::roundUpToFiveMinutes(berlin(2025, 3, 10, 9, 55) + 1, calendar), berlin(2025, 3, 10, 10));
    // Even a fraction of a second past a mark moves on to the next one, while a time exactly on
    // the mark stays.
    EXPECT_EQ(SchedulingEngine::roundUpToFiveMinutes(berlin(2025, 3, 10, 9, 55) + 0.25, calendar), berlin(2025, 3, 10, 10));
    EXPECT_EQ(SchedulingEngine::roundUpToFiveMinutes(berlin(2025, 3, 10, 9, 55), calendar), berlin(2025, 3, 10, 9, 55));
}

TEST(SlotScoring, HeavyWorkTakesThePeakAndLightWorkTheDip)
{
    test::EngineHarness h(berlin(2025, 3, 9, 8));
    const SchedulingPreferencesSnapshot preferences = bearAtSix();
    const auto task = test::reminder(QStringLiteral("a"));
    const std::vector<DateInterval> day{{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 15)}};

    SchedulingEngine::SlotRequest heavy = slotRequest(*task, 1800, 0.8, day, preferences);
    heavy.latenessAllowance = 1000;  // lateness out of the picture
    const auto heavySlot = h.engine->scoreSlots(heavy);
    ASSERT_TRUE(heavySlot);
    EXPECT_EQ(heavySlot->start, berlin(2025, 3, 10, 10));
    // The same 20 points as the table's row for load 0.8 in the peak without a dip. 10:00 is the
    // first start inside the peak.
    EXPECT_EQ(heavySlot->breakdown.loadWeighted, 20);

    SchedulingEngine::SlotRequest light = slotRequest(*task, 1800, 0.2, day, preferences);
    light.latenessAllowance = 1000;
    const auto lightSlot = h.engine->scoreSlots(light);
    ASSERT_TRUE(lightSlot);
    EXPECT_EQ(lightSlot->start, berlin(2025, 3, 10, 14));
    EXPECT_EQ(lightSlot->breakdown.loadWeighted, 14);

    // With lateness counted, each hour after the earliest start costs 10 points (at most 20), so the
    // light task's afternoon advantage is gone.
    light.latenessAllowance = 0;
    // 14:00 is five hours after the earliest start, so the penalty reaches its cap of 20, more
    // than the 14 points that load fit gives there.
    EXPECT_LT(h.engine->scoreSlots(light)->start, berlin(2025, 3, 10, 14));
}

TEST(SlotScoring, DipPenaltyAndEarliestFirstChoice)
{
    test::EngineHarness h(berlin(2025, 3, 9, 8));
    const SchedulingPreferencesSnapshot preferences = bearAtSix();
    const auto task = test::reminder(QStringLiteral("a"));
    const std::vector<DateInterval> afternoon{{berlin(2025, 3, 10, 13, 10), berlin(2025, 3, 10, 17)}};

    // A heavy piece on a dip day starting in the dip: the dip costs 22 points, so 15:00 wins.
    SchedulingEngine::SlotRequest heavy = slotRequest(*task, 1800, 0.8, afternoon, preferences);
    heavy.dayDip = true;
    EXPECT_EQ(h.engine->scoreSlots(heavy)->start, berlin(2025, 3, 10, 15));

    // Earliest first skips the dip for a start outside it and carries the top score of the list.
    heavy.earliestFirst = true;
    const auto earliest = h.engine->scoreSlots(heavy);
    ASSERT_TRUE(earliest);
    // The interval opens at 13:10, but the starts before 15:00 are passed over because they lie in
    // the dip.
    EXPECT_EQ(earliest->start, berlin(2025, 3, 10, 15));
    heavy.dayDip = false;
    const auto plain = h.engine->scoreSlots(heavy);
    EXPECT_EQ(plain->start, berlin(2025, 3, 10, 13, 10));
    heavy.earliestFirst = false;
    // The score belongs to the best candidate in the list, not necessarily to the start returned
    // with it, so it must not be read as the rating of 13:10.
    EXPECT_DOUBLE_EQ(plain->score, h.engine->scoreSlots(heavy)->score);

    // An edge: the winner is the best piece that ends by it.
    heavy.edge = berlin(2025, 3, 10, 14);
    // A 30-minute piece has to start by 13:30 to end at the edge.
    EXPECT_LE(h.engine->scoreSlots(heavy)->start + 1800, berlin(2025, 3, 10, 14));
}

TEST(SlotScoring, DoneByAnchorLimitsTheLastStart)
{
    test::EngineHarness h(berlin(2025, 3, 9, 8));
    const SchedulingPreferencesSnapshot preferences = bearAtSix();
    const auto task = test::reminder(QStringLiteral("a"));
    SchedulingEngine::SlotRequest asked =
        slotRequest(*task, 3600, 0.8, {{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 17)}}, preferences);
    asked.latenessAllowance = 1000;  // heavy work would stay in the peak until 14:00
    TaskAnchor anchor;
    // Minute 660 is 11:00. The piece lasts an hour, so 10:00 is the last start that meets the
    // anchor and also the first one in the peak.
    anchor.clockMinutes = 660;
    anchor.contract = TaskAnchor::TimeContract::doneBy;
    asked.anchor = anchor;
    const auto slot = h.engine->scoreSlots(asked);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->start, berlin(2025, 3, 10, 10));  // the last start that ends by 11:00
    // From 10:05 the piece would end at 11:05. The anchor is a hard limit, not a penalty, so the
    // result is empty although hours remain.
    asked.intervals = {{berlin(2025, 3, 10, 10, 5), berlin(2025, 3, 10, 17)}};
    EXPECT_FALSE(h.engine->scoreSlots(asked));
}

TEST(SlotScoring, EligibilityOnAClosedDay)
{
    test::EngineHarness h(berlin(2025, 3, 9, 8));
    // Equal start and end minutes make a day with no open time.
    SchedulingPreferencesSnapshot closed = test::openEveryDay(9 * 60, 9 * 60);
    const SchedulingPreferencesSnapshot open = test::openEveryDay(9 * 60, 18 * 60);
    const platform::Date day = berlin(2025, 3, 10);
    const auto dueToday = test::reminder(QStringLiteral("a"), berlin(2025, 3, 10, 17));
    const auto dueTomorrow = test::reminder(QStringLiteral("b"), berlin(2025, 3, 11, 17));
    const auto undated = test::reminder(QStringLiteral("c"));
    // Being due that day outweighs the closed hours; the tasks due later or not at all are turned
    // away.
    EXPECT_TRUE(h.engine->isEligible(*dueToday, nullptr, day, closed));
    EXPECT_FALSE(h.engine->isEligible(*dueTomorrow, nullptr, day, closed));
    EXPECT_FALSE(h.engine->isEligible(*undated, nullptr, day, closed));
    EXPECT_TRUE(h.engine->isEligible(*undated, nullptr, day, open));
}
