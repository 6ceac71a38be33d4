/*
 * Checks how portions of practice find room in a day, first as bare intervals and then as finished
 * blocks. placePracticePortions tries each portion from the anchor onwards, then retries those
 * left over from the window start with a lower minimum gap. pacedPracticeBlocks derives the window
 * from the open hours, the edge and the current time, treats the day's blocks as busy except
 * breathing room, and returns drafted blocks. The last test carries such a block on through
 * sorting and the calendar overlap drop, which must leave the day's list whole.
 */
#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mirn;
using test::berlin;

namespace {

using PracticePortionValue = SchedulingEngine::CultivationPortion;
using PracticePlacementValue = SchedulingEngine::PracticePlacement;

// This has to be valid UUID text, because the block's habitId is expected to be parsed from it.
const char* const kPracticeScalesID = "6F9619FF-8B86-D011-B42D-00CF4FC964FF";

// Every time here falls on one Tuesday, so whether that day is today or still ahead depends only
// on the clock given to each harness.
platform::Date practiceAt(int hour, int minute = 0) { return berlin(2025, 3, 11, hour, minute); }

PracticePortionValue practicePortion(const QString& practiceID, int minutes, double load = 0.3)
{
    return PracticePortionValue{practiceID, QStringLiteral("Practice ") + practiceID, minutes, load, false};
}

ScheduledBlockRef practiceDayBlock(const char* task, platform::Date start, double seconds)
{
    return ScheduledBlock::make(QString::fromLatin1(task), start, SchedulingState::suggested, seconds, 0);
}

// A Tuesday open from 09:00 to 18:00 with its edge at 17:30.
SchedulingPreferencesSnapshot practiceDay(std::optional<qint64> edgeMinute = std::nullopt)
{
    SchedulingPreferencesSnapshot preferences = test::openEveryDay(9 * 60, 18 * 60);
    // The edge is in minutes from midnight and goes on every day of the week. Without an argument
    // it is nullopt, and practice may run until the hours close at 18:00.
    for (DayAvailability& day : preferences.availability.days)
        day.edgeMinute = edgeMinute;
    return preferences;
}

}  // namespace

TEST(PracticePortions, FirstPassTakesTheFirstGapOfFifteenMinutesFromTheAnchor)
{
    // The busy intervals are out of time order, and the result must not depend on that. From the
    // 14:00 anchor they leave 15:00 to 15:10 and everything after 18:00; the free morning lies
    // before the anchor and is not used in these cases.
    const std::vector<DateInterval> busy{{practiceAt(15, 10), practiceAt(18)}, {practiceAt(14), practiceAt(15)}};
    struct Case {
        int minutes;
        platform::Date windowEnd;
        platform::Date start;
        double seconds;
    };
    const Case cases[] = {
        {30, practiceAt(20), practiceAt(18), 1800},   // the 10-minute gap at 15:00 is too short
        {120, practiceAt(20), practiceAt(18), 5400},  // a practice block is at most 90 minutes
        {120, practiceAt(19), practiceAt(18), 3600},  // shortened to the gap
        {10, practiceAt(20), practiceAt(15), 600},    // a short portion needs only its own length
        {200, practiceAt(22), practiceAt(18), 5400},
    };
    for (const Case& c : cases) {
        const auto placed = SchedulingEngine::placePracticePortions({practicePortion("p", c.minutes)}, busy, practiceAt(9),
                                                                    c.windowEnd, practiceAt(14), 0);
        ASSERT_EQ(placed.size(), 1u) << c.minutes;
        EXPECT_EQ(placed[0].gapStart, c.start) << c.minutes;
        EXPECT_EQ(placed[0].duration, c.seconds) << c.minutes;
        // The portion comes back with the minutes it asked for, even when the placed duration is
        // shorter: 120 minutes stay 120 beside a duration of 5400 s.
        EXPECT_EQ(placed[0].portion, practicePortion("p", c.minutes));
    }
    // A portion of zero or negative length is left out rather than placed as an empty block, and a
    // window that ends before it starts places nothing.
    for (const int minutes : {0, -20})
        EXPECT_TRUE(SchedulingEngine::placePracticePortions({practicePortion("p", minutes)}, {}, practiceAt(9), practiceAt(20),
                                                            std::nullopt, 0)
                        .empty());
    EXPECT_TRUE(SchedulingEngine::placePracticePortions({practicePortion("p", 30)}, {}, practiceAt(20), practiceAt(9),
                                                        std::nullopt, 0)
                    .empty());
}

TEST(PracticePortions, APortionThatMissedTheFirstPassIsRetriedEvenWhenItsPracticePlacedAnother)
{
    // After the anchor only 14:00-14:30 is free; before it, 12:00-14:00.
    const std::vector<DateInterval> busy{{practiceAt(9), practiceAt(12)}, {practiceAt(14, 30), practiceAt(20)}};
    // The first p fills 14:00 to 14:30, so the second p and q find nothing after the anchor and
    // wait for the second pass. Retrying by practice ID instead of by portion would lose the
    // second p, since p already has a placement.
    const auto placed = SchedulingEngine::placePracticePortions({practicePortion("p", 30), practicePortion("p", 30), practicePortion("q", 20)},
                                                                busy, practiceAt(9), practiceAt(20), practiceAt(14), 0);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0], (PracticePlacementValue{practicePortion("p", 30), practiceAt(14), 1800}));
    // The second passes follow in portion order and start from the window start.
    EXPECT_EQ(placed[1], (PracticePlacementValue{practicePortion("p", 30), practiceAt(12), 1800}));
    // With no spacing, q starts where the retried p ends: 12:00 plus 30 minutes.
    EXPECT_EQ(placed[2], (PracticePlacementValue{practicePortion("q", 20), practiceAt(12, 30), 1200}));
}

TEST(PracticePortions, SpacingFollowsEachPieceAndTheFallbackIgnoresTheAnchor)
{
    const auto spaced = SchedulingEngine::placePracticePortions({practicePortion("a", 30), practicePortion("b", 30)}, {}, practiceAt(9),
                                                                practiceAt(20), std::nullopt, 720);
    ASSERT_EQ(spaced.size(), 2u);
    // The first piece ends at 09:30, and 720 s of spacing put the next one at 09:42.
    EXPECT_EQ(spaced[1].gapStart, practiceAt(9, 42));
    // Negative and undefined spacing keep nothing free.
    for (const double spacing : {-300.0, std::nan("")}) {
        const auto packed = SchedulingEngine::placePracticePortions({practicePortion("a", 30), practicePortion("b", 30)}, {},
                                                                    practiceAt(9), practiceAt(20), std::nullopt, spacing);
        ASSERT_EQ(packed.size(), 2u);
        EXPECT_EQ(packed[1].gapStart, practiceAt(9, 30));
    }
    // An anchor past the window end finds nothing first; the fallback still searches the window,
    // taking gaps of at least a minute.
    const auto late = SchedulingEngine::placePracticePortions({practicePortion("a", 30)}, {{practiceAt(9, 5), practiceAt(20)}},
                                                              practiceAt(9), practiceAt(20), practiceAt(21), 0);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].gapStart, practiceAt(9));
    // Only 09:00 to 09:05 is free, so the 30-minute portion shrinks to 300 s. The first pass would
    // refuse such a gap, as it wants 15 minutes for a portion of this length.
    EXPECT_EQ(late[0].duration, 300.0);
}

TEST(PacedPracticeBlocks, BlocksLieInTheFreeWorkingTimeBeforeTheEdge)
{
    // The clock stands ten days before the day being filled, so the current time does not cut into
    // the window.
    test::EngineHarness harness(berlin(2025, 3, 1));
    SchedulingEngine& engine = *harness.engine;
    EXPECT_TRUE(engine.pacedPracticeBlocks({}, {}, practiceAt(0), practiceDay(), std::nullopt, 240).empty());

    // Work until 17:20 and an edge at 17:30: a 30-minute portion gets only the last 10 minutes.
    const std::vector<ScheduledBlockRef> day{practiceDayBlock("t", practiceAt(9), 8 * 3600 + 20 * 60)};
    const auto edged = engine.pacedPracticeBlocks({practicePortion(kPracticeScalesID, 30, 0.5)}, day, practiceAt(0),
                                                  practiceDay(17 * 60 + 30), std::nullopt, 240);
    ASSERT_EQ(edged.size(), 1u);
    // Practice starts the moment work ends: the 240 s of spacing are not kept after other blocks.
    // Ten minutes are also under the first pass's minimum, so this placement comes from the
    // fallback.
    EXPECT_EQ(edged[0]->scheduledTime(), practiceAt(17, 20));
    EXPECT_EQ(edged[0]->endTime(), practiceAt(17, 30));

    const ScheduledBlock& block = *edged[0];
    // The task ID is the practice ID behind a fixed prefix, whether or not that ID is UUID text;
    // only habitId depends on its being one.
    EXPECT_EQ(block.taskID(), QStringLiteral("habit-") + kPracticeScalesID);
    EXPECT_TRUE(block.isHabitBlock);
    EXPECT_EQ(block.habitId, QUuid::fromString(QString::fromLatin1(kPracticeScalesID)));
    EXPECT_EQ(block.reasoning(), "paced-habit-placement");
    EXPECT_EQ(block.state(), SchedulingState::suggested);
    EXPECT_EQ(block.draftState(), DraftState::drafted);
    EXPECT_EQ(block.taskTitle, QStringLiteral("Practice ") + kPracticeScalesID);
    EXPECT_EQ(block.cognitiveLoad, 0.5);
    EXPECT_FALSE(block.isDurationEstimated);

    // An identifier that is not UUID text still gives a block, without a practice UUID.
    const auto plain = engine.pacedPracticeBlocks({practicePortion("stretching", 20)}, {}, practiceAt(0), practiceDay(),
                                                  std::nullopt, 240);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0]->taskID(), "habit-stretching");
    EXPECT_FALSE(plain[0]->habitId.has_value());
    EXPECT_EQ(plain[0]->scheduledTime(), practiceAt(9));
}

TEST(PacedPracticeBlocks, TodayStartsFiveMinutesFromNowAndAvailabilityGapsAreTaken)
{
    // The day being filled is now today, so the window opens at 16:58 plus five minutes instead of
    // at 09:00.
    test::EngineHarness harness(practiceAt(16, 58));
    const auto today = harness.engine->pacedPracticeBlocks({practicePortion("p", 10)}, {}, practiceAt(0), practiceDay(),
                                                           std::nullopt, 240);
    ASSERT_EQ(today.size(), 1u);
    EXPECT_EQ(today[0]->scheduledTime(), practiceAt(17, 3));

    test::EngineHarness tomorrow(berlin(2025, 3, 10, 12));
    SchedulingPreferencesSnapshot lunch = practiceDay();
    // A gap here is time taken out of the open hours, not free time: closing 09:00 to 13:00 moves
    // the first possible start to 13:00.
    for (DayAvailability& day : lunch.availability.days)
        day.gaps = {AvailabilityGap{9 * 60, 13 * 60}};
    const auto afterGap = tomorrow.engine->pacedPracticeBlocks({practicePortion("p", 10)}, {}, practiceAt(0), lunch,
                                                               std::nullopt, 240);
    ASSERT_EQ(afterGap.size(), 1u);
    EXPECT_EQ(afterGap[0]->scheduledTime(), practiceAt(13));
}

// Breathing room is free time that practice may take: the practice block lies over it, and the day's
// list still holds both, unchanged, through the ordering and the calendar overlap drop.
TEST(PacedPracticeBlocks, PracticeOverBreathingRoomIsToleratedDownstream)
{
    test::EngineHarness harness(berlin(2025, 3, 1));
    // Work, event and breathing room together cover the whole of 09:00 to 18:00. Were breathing
    // room counted as busy, no practice could be placed at all.
    const ScheduledBlockRef work = practiceDayBlock("t", practiceAt(9), 3 * 3600);
    const ScheduledBlockRef event = practiceDayBlock("__calendar_event__e", practiceAt(12), 3600);
    event->isCalendarEvent = true;
    const ScheduledBlockRef room = practiceDayBlock("__breathing_room__", practiceAt(13), 5 * 3600);
    room->isBreathingRoom = true;
    const std::vector<ScheduledBlockRef> day{work, event, room};

    const auto practices = harness.engine->pacedPracticeBlocks({practicePortion("p", 45, 0.7)}, day, practiceAt(0),
                                                               practiceDay(), practiceAt(12), 1200);
    ASSERT_EQ(practices.size(), 1u);
    // The calendar event keeps it out; the breathing room does not.
    EXPECT_EQ(practices[0]->scheduledTime(), practiceAt(13));
    EXPECT_TRUE(SchedulingEngine::intervalsOverlap({room->scheduledTime(), room->endTime()},
                                                   {practices[0]->scheduledTime(), practices[0]->endTime()}));

    std::vector<ScheduledBlockRef> merged = day;
    merged.push_back(practices[0]);
    SchedulingEngine::sortBlocksByTime(merged);
    // The room and the practice both start at 13:00, and the room is expected to stay first.
    EXPECT_EQ(merged, (std::vector<ScheduledBlockRef>{work, event, room, practices[0]}));
    std::vector<SchedulingEngine::AssembledBlock> assembled;
    for (const ScheduledBlockRef& block : merged)
        assembled.push_back(SchedulingEngine::assembledBlock(*block));
    // The practice begins exactly when the event ends, and touching is not overlapping. The event
    // itself also survives, so all four indexes are kept.
    const auto drop = SchedulingEngine::dropCalendarOverlaps(assembled, {{practiceAt(12), practiceAt(13)}});
    EXPECT_EQ(drop.kept, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_TRUE(drop.dropped.isEmpty());
    EXPECT_EQ(room->duration(), 5 * 3600.0);
    // The overlapping room and practice still count as two spans; they are not merged.
    EXPECT_EQ(SchedulingEngine::blockSpans(merged).size(), 4u);
}
