// Seeded fortnights a plain deadline-first plan meets in full, composed with the real window
// composition: no deadline is missed without the person being told, no work block lies over a meeting
// or outside the hours, no task is given more work than it has, and at half load (the healthy target
// leaves room for all of it) nearly every deadline is met. The full figures over 100 fortnights a level are the plan-quality benchmark's.
#include "support/DeadlineFortnights.h"

#include <gtest/gtest.h>

using namespace mirn;
using fixtures::DeadlineFigures;
using fixtures::DeadlineFortnight;
using fixtures::FortnightComposer;

namespace {

std::string joined(const std::vector<QString>& ids)
{
    return QStringList(ids.begin(), ids.end()).join(QLatin1Char(',')).toStdString();
}

}  // namespace

TEST(PlanQualityPropertyTest, GeneratedFortnightsAreFeasibleAndTheLimitedReferenceNeverBeatsThePlainOne)
{
    for (double load : {0.5, 0.8, 0.95}) {
        const std::vector<DeadlineFortnight> fortnights = DeadlineFortnight::many(4, load);
        ASSERT_EQ(fortnights.size(), 4u) << load;
        for (const DeadlineFortnight& f : fortnights) {
            EXPECT_EQ(f.earliestDeadlineFirst(false).size(), f.dueCount());
            EXPECT_LE(f.earliestDeadlineFirst(true).size(), f.dueCount());
            double due = 0.0;
            for (const auto& task : f.tasks)
                due += task.dueDay ? task.seconds : 0.0;
            EXPECT_GE(due, load * f.freeSeconds() - 1.0);
        }
    }
}

class PlanQualityLoadTest : public ::testing::TestWithParam<double> {};

TEST_P(PlanQualityLoadTest, NoSilentMissAndNoBlockOverAMeetingOrOutsideTheHours)
{
    const double load = GetParam();
    DeadlineFigures total;
    for (const DeadlineFortnight& f : DeadlineFortnight::many(6, load)) {
        FortnightComposer composer(f);
        total += DeadlineFigures::measure(f, composer.compose(f));
    }
    EXPECT_TRUE(total.unreportedMisses.empty()) << joined(total.unreportedMisses);
    EXPECT_TRUE(total.badBlocks.empty()) << joined(total.badBlocks);
    EXPECT_TRUE(total.overdrawn.empty()) << joined(total.overdrawn);
    ASSERT_GT(total.deadlines, 0u);
    const double met = static_cast<double>(total.met) / static_cast<double>(total.deadlines);
    if (load <= 0.5) {
        EXPECT_GE(met, 0.97) << total.met << " of " << total.deadlines;
    }
    std::printf("load %.2f: %zu of %zu deadlines met (reference %zu)\n", load, total.met, total.deadlines, total.referenceMet);
}

INSTANTIATE_TEST_SUITE_P(Loads, PlanQualityLoadTest, ::testing::Values(0.5, 0.8, 0.95));
