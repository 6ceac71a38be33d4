/*
 * Exercises the rules that decide whether a late task may join today's pile. Candidates go through
 * PileIntegrity::decide with the pile, the current time and a calendar, and come back as a map
 * from task id to decision. The chosen flag that decide relies on comes from
 * userExplicitlyChoseDay, which reads the pin and the lock on a task's record; Candidate::make
 * joins that flag with the task's due date.
 */
#include "scheduling/OverflowPileIntegrity.h"
#include "scheduling/SchedulingTestSupport.h"

#include "model/TaskMeta.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

namespace {

using Decision = PileIntegrity::Decision;

Decision named(const char* reason)
{
    return Decision{Decision::Case::allowedNamed, QString::fromLatin1(reason)};
}

const Decision silent{Decision::Case::allowedSilently, {}};
const Decision tomorrow{Decision::Case::deferredToTomorrow, {}};

}  // namespace

TEST(PileIntegrityTest, ALateTaskJoinsTodayOnlyWhenChosenAlreadyPiledOrDue)
{
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    const platform::Date now = berlin(2025, 3, 10, 8);
    const std::set<QString> pile = {QStringLiteral("piled")};
    struct Case {
        PileIntegrity::Candidate candidate;
        std::optional<std::set<QString>> pile;
        Decision expected;
    };
    // No pile at all lets the loose task in silently, while an empty pile is a real one it is
    // missing from, so it waits. Due times count by calendar day: 23:59 tonight is due today,
    // 00:00 on the 11th is not.
    const std::vector<Case> cases = {
        {{"loose", std::nullopt, false}, std::nullopt, silent},
        {{"loose", std::nullopt, false}, std::set<QString>{}, tomorrow},
        {{"tonight", berlin(2025, 3, 10, 23, 59), false}, pile, named("Added after the morning plan: due today.")},
        {{"late", berlin(2025, 3, 9, 23, 59), false}, pile, named("Added after the morning plan: overdue.")},
        {{"next", berlin(2025, 3, 11, 0, 0), false}, pile, tomorrow},
        {{"piled", berlin(2025, 3, 1, 9), false}, pile, silent},
        {{"chosen", berlin(2025, 3, 17, 9), true}, pile, silent},
    };
    for (const Case& c : cases) {
        const auto decisions = PileIntegrity::decide({c.candidate}, c.pile, now, calendar);
        ASSERT_EQ(decisions.size(), 1u);
        EXPECT_EQ(decisions.at(c.candidate.taskID), c.expected) << c.candidate.taskID.toStdString();
    }

    // A repeated identifier takes the decision of its last candidate.
    const auto repeated = PileIntegrity::decide({{"x", berlin(2025, 3, 10, 12), false}, {"x", std::nullopt, false}}, pile, now, calendar);
    // The first x alone would be let in as due today; the second has no due date and is not in the
    // pile.
    EXPECT_EQ(repeated, (std::map<QString, Decision>{{"x", tomorrow}}));
}

TEST(PileIntegrityTest, ThePersonChoseTheDayByPinningOrLockingTheTaskToIt)
{
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    const platform::Date monday = berlin(2025, 3, 10);
    auto record = test::meta("t", 1800);
    EXPECT_FALSE(PileIntegrity::userExplicitlyChoseDay(nullptr, monday, calendar));
    EXPECT_FALSE(PileIntegrity::userExplicitlyChoseDay(record.get(), monday, calendar));
    record->setPinnedDay(berlin(2025, 3, 11));
    EXPECT_FALSE(PileIntegrity::userExplicitlyChoseDay(record.get(), monday, calendar));
    // The lock carries 15:00 and monday carries no hour, so the match has to be by day.
    record->setLockedStartTime(berlin(2025, 3, 10, 15));
    EXPECT_TRUE(PileIntegrity::userExplicitlyChoseDay(record.get(), monday, calendar)) << "a pin elsewhere, a lock on the day";

    const UnifiedTask task(test::reminder("t", berlin(2025, 3, 12, 9)), record);
    const PileIntegrity::Candidate candidate = PileIntegrity::Candidate::make(task, monday, calendar);
    // The due date comes from the reminder, the true from the lock set on the record above.
    EXPECT_EQ(candidate, (PileIntegrity::Candidate{"t", berlin(2025, 3, 12, 9), true}));
}
