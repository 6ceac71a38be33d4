#include "DayPlacementTestSupport.h"

#include "scheduling/RunComposer.h"

#include <gtest/gtest.h>

namespace mirn::test {
namespace {

using SkipMember = RunComposer::Member;

// The placement stops gathering riders once the run is full: a builder stopped there must give the run
// that the whole candidate list gives.
TEST(RunRiderSkip, AFullRunIsTheRunOfTheWholeList)
{
    struct Case {
        const char* name;
        double anchorSeconds;
        double anchorLoad;
        std::vector<SkipMember> candidates;
    };
    const std::vector<Case> cases{
        {"reaches its ceiling early", 3600, 0.5, {{"a", 900, 0.2}, {"b", 900, 0.2}, {"c", 600, 0.2}, {"d", 60, 0.1}}},
        {"skips what does not fit, then fills", 4000, 0.6, {{"long", 2000, 0.1}, {"fits", 1800, 0.1}, {"late", 60, 0.1}}},
        {"never full", 1800, 0.4, {{"heavy", 600, 0.5}, {"nan", 600, qQNaN()}, {"m", 600, 0.4}, {"m", 600, 0.1}}},
        {"anchor fits no sitting", 7000, 0.5, {{"m", 600, 0.1}}},
        {"anchor of no length", 0, 0.5, {{"m", 600, 0.1}}},
        {"no one joins", 3600, 0.5, {{"x", 3000, 0.2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunComposer::RunBuilder builder(QStringLiteral("anchor"), c.anchorSeconds, c.anchorLoad);
        std::size_t offered = 0;
        for (; offered < c.candidates.size() && !builder.full(); ++offered)
            builder.offer(c.candidates[offered]);
        const std::vector<SkipMember> whole =
            RunComposer::composeRun(QStringLiteral("anchor"), c.anchorSeconds, c.anchorLoad, c.candidates);
        EXPECT_EQ(builder.take(), whole);
    }
}

// Riders too long to join stand between the anchor and a light one further down the list: the light
// one still rides behind the anchor, and the long ones are placed on their own.
TEST(RunRiderSkip, ALightRiderBehindLongOnesStillJoins)
{
    DayFixture fixture(berlin(2026, 3, 1, 18), berlin(2026, 3, 2));
    fixture.request.tasks.push_back(placerTask(QStringLiteral("a-anchor"), 3600.0, 0.9));
    for (int i = 0; i < 3; ++i)
        fixture.request.tasks.push_back(placerTask(QStringLiteral("b-long-%1").arg(i), 6000.0, 0.2));
    fixture.request.tasks.push_back(placerTask(QStringLiteral("c-light"), 900.0, 0.2));
    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto anchor = DayFixture::workOf(blocks, QStringLiteral("a-anchor"));
    ASSERT_EQ(anchor.size(), 1u);
    const std::vector<ScheduledBlockRef> run = RunComposer::run(anchor.front(), blocks);
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[1]->taskID(), QStringLiteral("c-light"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(DayFixture::workOf(blocks, QStringLiteral("b-long-%1").arg(i)).empty());
}

// Novel riders too long to join a run still take the pool's share of the day's novelty, also once they
// are known riders of the day: a short novel one after them rides behind no task, and a plain one rides.
TEST(RunRiderSkip, NovelRidersThatCannotJoinStillSpendThePoolsNovelty)
{
    DayFixture fixture(berlin(2026, 3, 1, 18), berlin(2026, 3, 2), 7 * 60, 23 * 60);
    fixture.request.tasks.push_back(placerTask(QStringLiteral("a-anchor"), 3600.0, 0.9));
    for (int i = 0; i < 3; ++i) {
        UnifiedTask novel = placerTask(QStringLiteral("b-novel-%1").arg(i), 4000.0, 0.2);
        novel.meta()->setNoveltyFlag(true);
        fixture.request.tasks.push_back(novel);
    }
    UnifiedTask shortNovel = placerTask(QStringLiteral("c-novel-short"), 900.0, 0.2);
    shortNovel.meta()->setNoveltyFlag(true);
    fixture.request.tasks.push_back(shortNovel);
    fixture.request.tasks.push_back(placerTask(QStringLiteral("d-plain"), 900.0, 0.2));
    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto anchor = DayFixture::workOf(blocks, QStringLiteral("a-anchor"));
    ASSERT_EQ(anchor.size(), 1u);
    const std::vector<ScheduledBlockRef> run = RunComposer::run(anchor.front(), blocks);
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[1]->taskID(), QStringLiteral("d-plain"));
    // The novel ones lead runs of their own later in the day, where the others' seconds count too.
    for (const ScheduledBlockRef& block : DayFixture::workOf(blocks, QStringLiteral("c-novel-short")))
        EXPECT_FALSE(block->runID.has_value());
    for (int i = 0; i < 3; ++i)
        for (const ScheduledBlockRef& block : DayFixture::workOf(blocks, QStringLiteral("b-novel-%1").arg(i)))
            EXPECT_EQ(RunComposer::run(block, blocks).size(), block->runID ? 1u : 0u);
}

// A task that no gap of the day holds still looks at the riders behind it: each such task notes once
// a rider whose portion the session ceiling caps, as a task that finds a slot does.
TEST(RunRiderSkip, ATaskNoGapHoldsStillNotesItsRidersDeferrals)
{
    const platform::Date day = berlin(2026, 3, 2);
    const auto ceilingNotes = [&](int longTasks) {
        DayFixture fixture(berlin(2026, 3, 1, 18), day);
        // Half-hour gaps only, from 09:00 to 17:00.
        for (int i = 0; i < 8; ++i)
            fixture.events.push_back(placerEvent(QStringLiteral("meeting-%1").arg(i), day + (9.5 + i) * 3600.0,
                                                 day + (10 + i) * 3600.0));
        for (int i = 0; i < longTasks; ++i)
            fixture.request.tasks.push_back(placerTask(QStringLiteral("a-long-%1").arg(i), 3600.0, 0.9));
        // More than a session's ceiling over a runway of one day.
        fixture.request.tasks.push_back(placerTask(QStringLiteral("z-paced"), 20000.0, 0.2));
        fixture.request.pacingRunways[QStringLiteral("z-paced")] = WeeklyPacingEngine::PacingRunway{day, 1, std::nullopt};
        const std::vector<ScheduledBlockRef> blocks = fixture.place();
        for (int i = 0; i < longTasks; ++i)
            EXPECT_TRUE(DayFixture::workOf(blocks, QStringLiteral("a-long-%1").arg(i)).empty());
        EXPECT_TRUE(fixture.engine().lastUnplacedTaskIDs.contains(QStringLiteral("a-long-0")) || longTasks == 0);
        return fixture.engine().lastSessionCeilingDeferredIDs.count(QStringLiteral("z-paced"));
    };
    const qsizetype alone = ceilingNotes(0);
    for (const int longTasks : {1, 3}) {
        SCOPED_TRACE(longTasks);
        EXPECT_EQ(ceilingNotes(longTasks), alone + longTasks);
    }
}

}  // namespace
}  // namespace mirn::test
