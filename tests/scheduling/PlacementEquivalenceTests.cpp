// The placement keeps what it reads from titles (learning keys, keywords) instead of reading them again
// for every candidate. Over the heavy fortnight, with a learned model in force so the kept readings
// steer durations, the placed days must be exactly those of an engine that reads everything afresh.
#include "SchedulingTestSupport.h"

#include "model/LearnedDurationModel.h"
#include "reading/VectorProjection.h"
#include "support/HeavyFortnight.h"

#include <gtest/gtest.h>

#include <QUuid>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace mirn::test {
namespace {

using fixtures::FortnightPlacement;
using fixtures::HeavyFortnight;

// An engine with the app's keyword database, its clock at 07:00 on the fortnight's first day.
struct FortnightEngine {
    explicit FortnightEngine(const HeavyFortnight& fortnight, bool memoizes)
        : calendar(fortnight.calendar), clock(fortnight.windowStart + 7 * 3600.0),
          engine(fatigue, profile, clock, [this] { return calendar; }, VectorProjection::sharedPointer())
    {
        engine.setMemoizesTitles(memoizes);
    }

    platform::Calendar calendar;
    platform::ManualClock clock;
    platform::DefaultsStore defaults{QStringLiteral("placement-equivalence")};
    FatigueTracker fatigue{nullptr, clock, [this] { return calendar; }};
    EnergyProfileManager profile{defaults};
    SchedulingEngine engine;
};

// One line per block with every field the placer sets; run ids, fresh on each run, become their order
// of first appearance.
std::vector<std::string> describe(const std::vector<std::vector<ScheduledBlockRef>>& days)
{
    std::vector<std::string> lines;
    std::map<QUuid, int> runs;
    for (std::size_t day = 0; day < days.size(); ++day) {
        for (const ScheduledBlockRef& block : days[day]) {
            int run = -1;
            if (block->runID)
                run = runs.emplace(*block->runID, static_cast<int>(runs.size())).first->second;
            const PriorityBreakdown breakdown = block->priorityBreakdown.value_or(PriorityBreakdown{});
            lines.push_back(
                QStringLiteral("%1 %2 %3+%4 run=%5 brk=%6 room=%7 rec=%8 habit=%9 intent=%10 event=%11 must=%12 "
                               "label=%13 why=%14 cost=%15 learned=%16 edge=%17 project=%18 score=%19 "
                               "deadline=%20 load=%21 reson=%22")
                    .arg(day)
                    .arg(block->taskID())
                    .arg(block->scheduledTime().timeIntervalSinceReferenceDate(), 0, 'f', 3)
                    .arg(block->duration(), 0, 'f', 3)
                    .arg(run)
                    .arg(block->isBreak)
                    .arg(block->isBreathingRoom.value_or(false))
                    .arg(block->isActiveRecovery)
                    .arg(block->isHabitBlock)
                    .arg(block->intentBlockID.value_or(QString()))
                    .arg(block->isCalendarEvent)
                    .arg(block->isMustDo)
                    .arg(block->portionLabel.value_or(QString()))
                    .arg(block->reasoning().value_or(QString()))
                    .arg(block->cognitiveCostCU.value_or(-1.0), 0, 'g', 17)
                    .arg(block->durationLearningRatio.value_or(-1.0), 0, 'g', 17)
                    .arg(block->crossedEdge)
                    .arg(block->isProjectSitting)
                    .arg(block->score(), 0, 'g', 17)
                    .arg(breakdown.deadlineWeighted, 0, 'g', 17)
                    .arg(breakdown.loadWeighted, 0, 'g', 17)
                    .arg(breakdown.resonanceWeighted, 0, 'g', 17)
                    .toStdString());
        }
    }
    return lines;
}

// Empty when both lists agree, else the first line where they part.
std::string firstDifference(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
{
    for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const std::string got = i < actual.size() ? actual[i] : std::string("(none)");
        const std::string want = i < expected.size() ? expected[i] : std::string("(none)");
        if (got != want)
            return "block " + std::to_string(i) + ":\n  kept:  " + got + "\n  fresh: " + want;
    }
    return {};
}

TEST(PlacementEquivalence, KeptTitleReadingsPlaceTheHeavyFortnightExactlyAsFreshReadings)
{
    const HeavyFortnight fortnight = HeavyFortnight::make();

    // Learned ratios for every fifth title, so that corrections read from the titles change durations.
    LearnedDurationModel learned;
    for (std::size_t i = 0; i < fortnight.tasks.size(); i += 5) {
        for (int sample = 0; sample < 6; ++sample)
            learned.record(learningTitleKey(fortnight.tasks[i].title), std::nullopt, fortnight.windowStart, 30.0,
                           i % 10 == 0 ? 45.0 : 20.0);
    }

    FortnightEngine kept(fortnight, true);
    FortnightEngine fresh(fortnight, false);
    ASSERT_TRUE(kept.engine.memoizesTitles());
    ASSERT_FALSE(fresh.engine.memoizesTitles());
    FortnightPlacement keptDays = FortnightPlacement::make(fortnight, kept.engine);
    FortnightPlacement freshDays = FortnightPlacement::make(fortnight, fresh.engine);
    for (FortnightPlacement* placement : {&keptDays, &freshDays}) {
        for (DayPlacementRequest& request : placement->requests)
            request.learnedDurations = learned;
    }

    // Twice on the engine that keeps readings: the second pass is served from what the first kept.
    const std::vector<std::string> expected = describe(freshDays.place(fresh.engine));
    ASSERT_GT(expected.size(), 200u) << "the fortnight places work on every day";
    EXPECT_EQ(firstDifference(describe(keptDays.place(kept.engine)), expected), "");
    EXPECT_EQ(firstDifference(describe(keptDays.place(kept.engine)), expected), "");

    // What the last day left in the engines' lists, and the learned ratios they applied, agree too.
    EXPECT_EQ(kept.engine.lastUnplacedTaskIDs, fresh.engine.lastUnplacedTaskIDs);
    EXPECT_EQ(kept.engine.lastDeferredByCapIDs, fresh.engine.lastDeferredByCapIDs);
    EXPECT_EQ(kept.engine.lastDeferredByEdgeIDs, fresh.engine.lastDeferredByEdgeIDs);
    EXPECT_EQ(kept.engine.grantedSessionsConsumedThisWindow, fresh.engine.grantedSessionsConsumedThisWindow);
}

}  // namespace
}  // namespace mirn::test
