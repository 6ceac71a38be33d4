// Work the person chose for a day that cannot hold it goes to an open day before its due, and to the
// day the plan on screen gave it while that day still has room, so the rest of the plan stays put.
#include "SchedulingTestSupport.h"
#include "support/ComposedWindow.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Monday 14 December 2026, 07:00 in Berlin; a four-day window open 09:00-17:00. Monday is taken by a
// meeting from open to close, and each later day has an hour of paced room.
struct CarriedWorkDay : ::testing::Test {
    test::EngineHarness harness{berlin(2026, 12, 14, 7)};
    Date monday = berlin(2026, 12, 14);

    Date day(int i) const { return harness.calendar().startOfDay(harness.calendar().addingDays(i, monday)); }

    WindowComposition compose(const std::vector<WindowCompositionInput::PreviousWork>& previous)
    {
        WindowCompositionInput input;
        // Due on Thursday, the carried task is made to start on Monday, which cannot hold it.
        const std::vector<std::pair<const char*, int>> tasks{{"carried", 3}, {"tuesday", 2}, {"wednesday", 3}, {"thursday", 4}};
        for (const auto& [id, due] : tasks)
            input.tasks.emplace_back(test::reminder(QString::fromLatin1(id), day(due)), test::meta(QString::fromLatin1(id), 3600.0));
        input.extraMustDoIDs = {QStringLiteral("carried")};
        input.windowStart = monday;
        input.days = 4;
        input.preferences = test::openWeekdays(540, 1020);
        for (int i = 0; i < 4; ++i)
            test::giveRoom(input, day(i), 3600.0, 8 * 3600.0, 8 * 3600.0);
        test::addMeeting(input.events, berlin(2026, 12, 14, 9), berlin(2026, 12, 14, 17), QStringLiteral("Offsite"));
        input.previousWork = previous;
        return test::composeWindow(harness.engine, input);
    }

    // Seconds of each task's work by day index.
    std::map<QString, std::map<int, double>> workByDay(const WindowComposition& composition) const
    {
        std::map<QString, std::map<int, double>> work;
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (isPlainWorkBlock(*block))
                work[block->taskID()][harness.calendar().daysBetween(monday, block->scheduledTime())] += block->duration();
        }
        return work;
    }
};

TEST_F(CarriedWorkDay, GoesToTheDayThePlanOnScreenGaveItBeforeItsDue)
{
    // Without a plan on screen it goes to an open day before its due.
    const auto fresh = workByDay(compose({}));
    double beforeDue = 0.0;
    for (const auto& [index, seconds] : fresh.at(QStringLiteral("carried"))) {
        EXPECT_GE(index, 1);
        EXPECT_LE(index, 3);
        beforeDue += seconds;
    }
    EXPECT_DOUBLE_EQ(beforeDue, 3600.0);

    // The plan on screen had it on Wednesday: it stays there, as does the other work.
    const auto kept = workByDay(compose({{QStringLiteral("carried"), {berlin(2026, 12, 16, 10), berlin(2026, 12, 16, 11)}}}));
    EXPECT_EQ(kept.at(QStringLiteral("carried")), (std::map<int, double>{{2, 3600.0}}));
    for (const char* other : {"tuesday", "wednesday", "thursday"})
        EXPECT_EQ(kept.at(QString::fromLatin1(other)), fresh.at(QString::fromLatin1(other))) << other;

    // Due at the start of Thursday, Thursday is past its due: the plan on screen does not hold it there.
    const auto onDue = workByDay(compose({{QStringLiteral("carried"), {berlin(2026, 12, 17, 10), berlin(2026, 12, 17, 11)}}}));
    EXPECT_EQ(onDue.at(QStringLiteral("carried")), fresh.at(QStringLiteral("carried")));
}

}  // namespace
}  // namespace mirn
