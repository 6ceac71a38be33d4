/*
 * Checks that values written to one TaskMeta stay with it: records built afterwards still start
 * from the creation values, and the written record keeps its own.
 */
#include "model/TaskMeta.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

TEST(TaskMetaFirstValuesTests, NewRecordsShareTheirFirstValuesButNotTheirWrites)
{
    TaskMeta one(QStringLiteral("r1"), 1800.0, false, QString());
    one.setLearningBias(2.0);
    one.setTagSourceRaw(QStringLiteral("user"));
    one.setAssociatedAppBundleIDs({QStringLiteral("x")});
    one.setCompletionHistory({60.0});
    // Squeezing comes after the writes and before the other records are built, so the last checks
    // also show that the bias, tag source and history come through it.
    one.squeezeValues();
    const TaskMeta two(QStringLiteral("r2"), 900.0, true, QStringLiteral("n"));
    // The null entry makes the second pass check a record built inside the loop; the first pass
    // checks two.
    for (const TaskMeta* meta : {static_cast<const TaskMeta*>(&two), static_cast<const TaskMeta*>(nullptr)}) {
        const TaskMeta fresh(QStringLiteral("r3"), 1800.0, false, QString());
        const TaskMeta& other = meta ? *meta : fresh;
        EXPECT_EQ(other.learningBias(), 1.0);
        EXPECT_EQ(other.tagSourceRaw(), QStringLiteral("ai"));
        EXPECT_TRUE(other.associatedAppBundleIDs().isEmpty());
        EXPECT_TRUE(other.completionHistory().empty());
    }
    EXPECT_EQ(two.reminderID(), QStringLiteral("r2"));
    EXPECT_EQ(two.estimatedDuration(), 900.0);
    EXPECT_TRUE(two.isLocked());
    EXPECT_EQ(two.notes(), QStringLiteral("n"));
    EXPECT_EQ(one.reminderID(), QStringLiteral("r1"));
    EXPECT_EQ(one.learningBias(), 2.0);
    EXPECT_EQ(one.tagSourceRaw(), QStringLiteral("user"));
    EXPECT_EQ(one.completionHistory(), std::vector<double>{60.0});
}

}  // namespace
}  // namespace mirn
