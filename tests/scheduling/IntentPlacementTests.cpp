/*
 * Lays intents with a chosen length into a list of free intervals on 11 March 2025 and checks both
 * what is returned and what is left. The free list is the state that matters: intentPlacements and
 * placeIntentBlocks take it by reference and cut out the time they use, so an intent further down
 * the list meets less room. Hence the lists are rebuilt or copied before a call, and their remains
 * are compared after it. The optional edge limits nothing here; a block that ends past it is still
 * laid, with a flag.
 */
#include "SchedulingTestSupport.h"
#include "model/IntentBlock.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

namespace {

platform::Date intentAt(int hour, int minute = 0) { return berlin(2025, 3, 11, hour, minute); }

std::shared_ptr<IntentBlock> intentOf(const char* id, qint64 minutes, bool kept = true, double load = 0.3,
                                    std::optional<QString> subject = std::nullopt)
{
    auto made = std::make_shared<IntentBlock>();
    made->setId(QString::fromLatin1(id));
    made->setTitle(QStringLiteral("Intent ") + QString::fromLatin1(id));
    made->setDurationMinutes(minutes);
    made->setIsKept(kept);
    made->setCognitiveLoad(load);
    made->setSpecificSubject(subject);
    return made;
}

}  // namespace

TEST(IntentPlacement, EarliestStartingIntervalThatHoldsTheIntentWhole)
{
    // Twenty minutes cannot hold the 30-minute intent, so the earliest interval is passed over
    // whole instead of being filled in part.
    const DateInterval early{intentAt(9), intentAt(9, 20)};
    const DateInterval late{intentAt(10), intentAt(11)};
    for (const std::vector<DateInterval>& given : {std::vector<DateInterval>{early, late}, std::vector<DateInterval>{late, early}}) {
        std::vector<DateInterval> free = given;
        // The unkept intent comes first and would take 10:00 if it were laid.
        const auto placements = SchedulingEngine::intentPlacements({intentOf("skip", 30, false), intentOf("a", 30)}, free,
                                                                   std::nullopt);
        ASSERT_EQ(placements.size(), 1u);
        // The length comes back in seconds: 30 minutes are 1800.
        EXPECT_EQ(placements[0], (SchedulingEngine::IntentPlacement{"a", "Intent a", intentAt(10), 1800.0, false}));
        // Both intervals are searched for rather than read by index, so the order of the remaining
        // list is left open.
        ASSERT_EQ(free.size(), 2u);
        EXPECT_NE(std::find(free.begin(), free.end(), early), free.end());
        EXPECT_NE(std::find(free.begin(), free.end(), (DateInterval{intentAt(10, 30), intentAt(11)})), free.end());
    }
    // The caller's list keeps its order while the earliest start is looked for.
    const std::vector<DateInterval> unordered{late, early};
    // 600 seconds fit into the 20 minutes from 9:00, although that interval is listed second.
    EXPECT_EQ(SchedulingEngine::firstFittingStart(unordered, 600), intentAt(9));
    EXPECT_EQ(unordered.front(), late);
    // The longest interval is 3600 seconds, so one second more finds no start.
    EXPECT_EQ(SchedulingEngine::firstFittingStart(unordered, 3601), std::nullopt);
    EXPECT_EQ(SchedulingEngine::firstFittingStart({}, 60), std::nullopt);
}

TEST(IntentPlacement, LaterIntentsSeeTheNarrowedFreeTime)
{
    std::vector<DateInterval> free{{intentAt(10), intentAt(10, 45)}};
    // Intent a takes 10:00 to 10:30; the 15 minutes left cannot hold b, which is dropped without
    // an error.
    const auto placements = SchedulingEngine::intentPlacements({intentOf("a", 30), intentOf("b", 30)}, free, std::nullopt);
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].intentBlockID, "a");
    EXPECT_EQ(free, (std::vector<DateInterval>{{intentAt(10, 30), intentAt(10, 45)}}));

    // An intent without a length is not laid and takes nothing.
    std::vector<DateInterval> open{{intentAt(10), intentAt(11)}};
    EXPECT_TRUE(SchedulingEngine::intentPlacements({intentOf("z", 0), intentOf("n", -30)}, open, std::nullopt).empty());
    EXPECT_EQ(open.size(), 1u);
}

TEST(IntentPlacement, CrossedEdgeOnlyWhenTheBlockEndsAfterTheEdge)
{
    struct Case {
        std::optional<platform::Date> edge;
        bool crossed;
    };
    // The block runs from 10:00 to 10:30. An edge at its very end is not crossed, one a minute
    // earlier is, and without an edge the flag stays false.
    for (const Case& c : {Case{intentAt(10, 30), false}, Case{intentAt(10, 29), true}, Case{std::nullopt, false}}) {
        std::vector<DateInterval> free{{intentAt(10), intentAt(12)}};
        const auto placements = SchedulingEngine::intentPlacements({intentOf("a", 30)}, free, c.edge);
        ASSERT_EQ(placements.size(), 1u);
        EXPECT_EQ(placements[0].crossedEdge, c.crossed);
    }
}

TEST(IntentPlacement, BlocksAreChosenTimesWithTheirIntentsLoad)
{
    std::vector<DateInterval> free{{intentAt(9), intentAt(12)}};
    // The same id twice: the block takes the later intent's load, even though that one is not kept.
    const auto blocks = SchedulingEngine::placeIntentBlocks(
        {intentOf("a", 45, true, 0.2, QStringLiteral("Chords")), intentOf("a", 20, false, 0.8), intentOf("b", 30, true, 0.6)},
        free, intentAt(9, 50));
    ASSERT_EQ(blocks.size(), 2u);
    const ScheduledBlock& first = *blocks[0];
    EXPECT_EQ(first.taskID(), "a");
    EXPECT_EQ(first.intentBlockID, "a");
    EXPECT_EQ(first.scheduledTime(), intentAt(9));
    EXPECT_EQ(first.duration(), 2700.0);
    EXPECT_EQ(first.state(), SchedulingState::suggested);
    EXPECT_EQ(first.draftState(), DraftState::drafted);
    EXPECT_EQ(first.score(), 0.0);
    EXPECT_EQ(first.reasoning(), "chosen-time");
    EXPECT_TRUE(first.isChosenTime);
    EXPECT_EQ(first.taskTitle, QStringLiteral("Intent a · Chords"));
    EXPECT_EQ(first.cognitiveLoad, 0.8);
    EXPECT_FALSE(first.crossedEdge);
    EXPECT_FALSE(first.energyTag.has_value());
    // Block ids must differ from block to block, while the task id repeats the id of the intent.
    EXPECT_NE(blocks[0]->id(), blocks[1]->id());

    const ScheduledBlock& second = *blocks[1];
    EXPECT_EQ(second.scheduledTime(), intentAt(9, 45));
    EXPECT_EQ(second.taskTitle, QStringLiteral("Intent b"));
    EXPECT_EQ(second.cognitiveLoad, 0.6);
    EXPECT_TRUE(second.crossedEdge);
    EXPECT_EQ(free, (std::vector<DateInterval>{{intentAt(10, 15), intentAt(12)}}));
}
