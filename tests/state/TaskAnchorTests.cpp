#include "ArchHarness.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Tasks due today at 16:00 in Berlin: "deadline" without a record, "around" repeating with the
// done-around semantic, "open" without a due time. "gone" is not loaded.
class TaskAnchorTest : public ::testing::Test {
protected:
    TaskAnchorTest()
    {
        auto around = test::reminder(QStringLiteral("around"), at(16));
        around->recurrenceRules = {platform::RecurrenceRule{}};
        auto aroundMeta = test::meta(QStringLiteral("around"), 1800);
        aroundMeta->setTimeSemanticUserRaw(QStringLiteral("done_around"));
        h.arch->setUnifiedTasks({UnifiedTask(test::reminder(QStringLiteral("deadline"), at(16))), UnifiedTask(around, aroundMeta),
                                 test::ArchHarness::task(QStringLiteral("open"), 1800)});
    }

    static Date at(int hour) { return berlin(2025, 3, 10, hour); }
    static ScheduledBlockRef block(const char* task) { return test::ArchHarness::block(QString::fromLatin1(task), at(10), 1800); }

    test::ArchHarness h{at(9)};
};

TEST_F(TaskAnchorTest, BlocksAreAnchoredThroughTheirLoadedTask)
{
    const std::optional<TaskAnchor> deadline = h.arch->taskAnchor(*block("deadline"));
    ASSERT_TRUE(deadline);
    EXPECT_EQ(deadline->clockMinutes, 16 * 60);
    EXPECT_EQ(deadline->contract, TaskAnchor::TimeContract::doneBy);

    const std::optional<TaskAnchor> around = h.arch->taskAnchor(*block("around"));
    ASSERT_TRUE(around);
    EXPECT_EQ(around->contract, TaskAnchor::TimeContract::doneAround);
    EXPECT_EQ(around->earlyToleranceMin, 120);

    EXPECT_FALSE(h.arch->taskAnchor(*block("open")));
    EXPECT_FALSE(h.arch->taskAnchor(*block("gone")));

    EXPECT_EQ(h.arch->doneByTaskIDs({block("deadline"), block("around"), block("gone"), block("open"), block("deadline")}),
              std::set<QString>{QStringLiteral("deadline")});
}

// A time written in another zone: due at 11:00 in New York, 16:00 here in Berlin. A floating time
// (no zone of its own) is the wall time wherever the person is.
TEST_F(TaskAnchorTest, ATimeWrittenInAnotherZoneAnchorsAtItsWallTimeHere)
{
    const platform::Calendar newYork = test::calendarIn("America/New_York");
    auto written = test::reminder(QStringLiteral("written"));
    written->dueDateComponents = platform::DueDateComponents::minuteOf(at(16), newYork);
    ASSERT_EQ(written->dueDateComponents->components.hour, 11);
    auto floating = test::reminder(QStringLiteral("floating"), at(16));
    floating->dueDateComponents->components.hour = 10;
    h.arch->setUnifiedTasks({UnifiedTask(written), UnifiedTask(floating)});

    const std::optional<TaskAnchor> anchor = h.arch->taskAnchor(*block("written"));
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->clockMinutes, 16 * 60);
    EXPECT_EQ(anchor->contract, TaskAnchor::TimeContract::doneBy);
    ASSERT_TRUE(h.arch->taskAnchor(*block("floating")));
    EXPECT_EQ(h.arch->taskAnchor(*block("floating"))->clockMinutes, 10 * 60);
}

}  // namespace
}  // namespace mirn
