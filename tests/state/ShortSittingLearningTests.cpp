/*
 * Checks that a completion after 14.8 seconds leaves the task's duration, history, bias and speed
 * profile untouched, while one of 900 seconds adds a sample.
 */
#include "CaptureFixture.h"

#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"

#include <gtest/gtest.h>

using namespace mirn;

namespace {

class ShortSittingLearning : public test::CaptureFixture {};

}  // namespace

// An accidental start and finish teaches nothing about how long the task takes; a real sitting does.
TEST_F(ShortSittingLearning, ASittingOfSecondsIsNotLearnedAsTheTasksDuration)
{
    const QString id = capture(QStringLiteral("Write report"), 20);
    const UnifiedTask* found = findTask(arch.unifiedTasks(), id);
    ASSERT_TRUE(found && found->meta());
    // Copied because `found` points into the task list, which completing the task may change.
    const UnifiedTask task = *found;

    ASSERT_TRUE(arch.markReminderCompleted(*task.reminder(), task.meta(), 14.8));
    EXPECT_FALSE(task.meta()->lastActualDuration());
    EXPECT_TRUE(task.meta()->completionHistory().empty());
    EXPECT_EQ(task.meta()->learningBias(), 1.0);
    const auto profile = arch.ensurePersonalSpeedProfile();
    ASSERT_TRUE(profile);
    for (const LoadBand band : {LoadBand::low, LoadBand::medium, LoadBand::high})
        EXPECT_EQ(profile->bandStats(band).samples, 0);

    arch.learnFromCompletion(*task.reminder(), *task.meta(), 900.0);
    // Summed over the bands because only the number of samples matters here, not which load band
    // the captured task falls into.
    EXPECT_EQ(profile->bandStats(LoadBand::medium).samples + profile->bandStats(LoadBand::low).samples
                  + profile->bandStats(LoadBand::high).samples,
              1);
}
