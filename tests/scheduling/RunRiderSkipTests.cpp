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

}  // namespace
}  // namespace mirn::test
