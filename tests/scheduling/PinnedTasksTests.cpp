/*
 * Checks how the engine moves tasks to the day they are pinned to once a week has been dealt out.
 * Each case builds day lists, runs them through applyPinnedDays by way of the fixture's apply, and
 * compares the ids per day and the displacements that come back. The cases cover which occurrence
 * moves, pins that stay where they were dealt, due or protected work that keeps a pin away, and
 * lists filed under odd moments of a day. The last test calls the wording of the displacement
 * reason directly. The expected texts are English, so the fixture fixes the default locale for the
 * length of each test.
 */
#include "SchedulingTestSupport.h"
#include "scheduling/PinDisplacementReason.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>

using namespace mirn;
using test::berlin;

namespace {

using PinAssignments = SchedulingEngine::DayAssignments;

// The window runs from Monday 10 March 2025 for a week.
platform::Date pinWindowDay(int offset) { return berlin(2025, 3, 10 + offset); }
// These days are the keys of the assignment and capacity maps, so they must be the starts of days.
// The clocks do not change in Berlin during this week, so adding n * 3600 to one of them gives n
// o'clock on that day.
const platform::Date kPinMonday = pinWindowDay(0);
const platform::Date kPinTuesday = pinWindowDay(1);
const platform::Date kPinWednesday = pinWindowDay(2);
const platform::Date kPinThursday = pinWindowDay(3);
const platform::Date kPinFriday = pinWindowDay(4);
const platform::Date kPinSaturday = pinWindowDay(5);

// Without a pin the record's pinned day is set to nullopt, so the same helper makes the tasks that
// merely share a day with a pinned one.
UnifiedTask pinTask(const char* id, double estimate = 1800, std::optional<platform::Date> pin = std::nullopt,
                 std::optional<platform::Date> due = std::nullopt)
{
    auto record = test::meta(QString::fromLatin1(id), estimate);
    record->setPinnedDay(pin);
    return UnifiedTask(test::reminder(QString::fromLatin1(id), due), record);
}

// Keeps the order of the list, so comparing the result checks the order within a day as well as
// its members.
QStringList pinIDs(const std::vector<UnifiedTask>& tasks)
{
    QStringList result;
    for (const UnifiedTask& each : tasks)
        result.append(each.id());
    return result;
}

class PinnedTasks : public ::testing::Test {
protected:
    // Displacement reasons contain weekday names such as "Wednesday"; under another default locale
    // the text comparisons could fail.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(previousLocale); }

    // The defaults describe the least restrictive week: every day open, no capacity known, nothing
    // protected and no weekend override. A test passes only what it wants to restrict.
    SchedulingEngine::PinnedDays apply(const PinAssignments& assignments, const SchedulingEngine::CapacityByDay& capacity = {},
                                       const std::set<QString>& protectedIDs = {},
                                       const SchedulingPreferencesSnapshot& preferences = test::openEveryDay(540, 1080),
                                       std::optional<bool> weekendOverride = std::nullopt, int dayCount = 7)
    {
        return harness.engine->applyPinnedDays(assignments, kPinMonday, dayCount, capacity, protectedIDs, kPinMonday,
                                               preferences, weekendOverride);
    }

    // A default-constructed QLocale copies the current default. This member is built before SetUp
    // runs, so it holds the locale that TearDown has to put back.
    QLocale previousLocale;
    test::EngineHarness harness{berlin(2025, 3, 1)};
};

}  // namespace

TEST_F(PinnedTasks, TheOccurrenceNearestThePinnedDayMovesThere)
{
    // The pin is at 15:00, yet the task belongs in the list keyed by the start of Wednesday.
    // Thursday's occurrence is one day away and Monday's two, so Thursday's moves and Monday's
    // stays.
    const UnifiedTask pinned = pinTask("p", 1800, kPinWednesday + 15 * 3600);
    const UnifiedTask outside = pinTask("x");
    const platform::Date later = berlin(2025, 3, 20);
    const auto result = apply({{kPinMonday, {pinned, pinTask("b")}},
                               {kPinWednesday, {pinTask("z"), pinTask("a")}},
                               {kPinThursday, {pinned}},
                               {later, {outside}}});
    EXPECT_EQ(pinIDs(result.assignments.at(kPinMonday)), (QStringList{"p", "b"}));        // keeps its order
    EXPECT_EQ(pinIDs(result.assignments.at(kPinWednesday)), (QStringList{"a", "p", "z"}));  // creation order
    EXPECT_TRUE(result.assignments.at(kPinThursday).empty());
    EXPECT_TRUE(result.assignments.at(pinWindowDay(6)).empty());
    EXPECT_EQ(pinIDs(result.assignments.at(later)), QStringList{"x"});
    // Seven window days, each with an entry even when its list is empty, plus 20 March from
    // outside the window.
    EXPECT_EQ(result.assignments.size(), 8u);
    EXPECT_TRUE(result.displacements.empty());

    // Without window days everything is outside and stays as dealt.
    const PinAssignments dealt{{kPinMonday, {pinned}}, {later, {outside}}};
    const auto empty = apply(dealt, {}, {}, test::openEveryDay(540, 1080), std::nullopt, 0);
    EXPECT_EQ(empty.assignments, dealt);
    EXPECT_TRUE(empty.displacements.empty());
}

TEST_F(PinnedTasks, PinsThatCannotOrNeedNotMoveStay)
{
    SchedulingPreferencesSnapshot closedWednesday = test::openEveryDay(540, 1080);
    // Index 3 is Wednesday, which fits a week counted from Sunday as 0.
    closedWednesday.availability.days[3] = DayAvailability::closed(540, 1080);

    // Four pins dealt on Monday: "o" points past the window and "c" at a closed day, so both stay.
    // "d" is due on that closed Wednesday and "l" has a locked start there, and either is enough
    // to move the task despite the closure. Staying for these reasons is not reported as a
    // displacement.
    const UnifiedTask pinnedAway = pinTask("o", 1800, berlin(2025, 3, 20));
    const UnifiedTask closedPin = pinTask("c", 1800, kPinWednesday);
    const UnifiedTask dueThere = pinTask("d", 1800, kPinWednesday, berlin(2025, 3, 12, 17));
    const UnifiedTask locked = pinTask("l", 1800, kPinWednesday);
    locked.meta()->setLockedStartTime(berlin(2025, 3, 12, 10));
    const auto result =
        apply({{kPinMonday, {pinnedAway, closedPin, dueThere, locked}}}, {}, {}, closedWednesday);
    EXPECT_EQ(pinIDs(result.assignments.at(kPinMonday)), (QStringList{"o", "c"}));
    EXPECT_EQ(pinIDs(result.assignments.at(kPinWednesday)), (QStringList{"d", "l"}));
    EXPECT_TRUE(result.displacements.empty());

    // A done-at task is pinned to the day of its time.
    auto record = test::meta("t", 1800);
    record->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    // No pinned day is set on this record; the 10:30 due time on 13 March yields the start of that
    // Thursday.
    const UnifiedTask doneAt(test::reminder("t", berlin(2025, 3, 13, 10, 30)), record);
    EXPECT_EQ(harness.engine->pinnedDay(doneAt), kPinThursday);
    EXPECT_EQ(pinIDs(apply({{kPinTuesday, {doneAt}}}).assignments.at(kPinThursday)), QStringList{"t"});
}

TEST_F(PinnedTasks, ADueOrProtectedTaskOnThePinnedDayKeepsThePinAwayWhenBothDoNotFit)
{
    const UnifiedTask pinned = pinTask("p", 3600, kPinWednesday);
    // Due on Monday, so already due when Wednesday comes, whereas "n" is due only on Friday.
    const UnifiedTask due = pinTask("d", 3600, std::nullopt, kPinMonday + 8 * 3600);
    const UnifiedTask later = pinTask("n", 3600, std::nullopt, berlin(2025, 3, 14));
    const PinAssignments dealt{{kPinMonday, {pinned}}, {kPinWednesday, {later, due}}};

    // The pinned task and the due one need 3600 + 3600 = 7200 s, more than the 5400 s of
    // Wednesday, so the pin gives way and "p" stays on Monday.
    const auto displaced = apply(dealt, {{kPinWednesday, 5400}});
    EXPECT_EQ(displaced.displacements,
              (std::vector<SchedulingEngine::PinDisplacement>{
                  {"p", kPinWednesday, QStringLiteral("Moved from Wednesday because Task d is due")}}));
    EXPECT_EQ(pinIDs(displaced.assignments.at(kPinMonday)), QStringList{"p"});
    // Every displaced occurrence is reported; the week grid keeps the first reason per task.
    const auto twice = apply({{kPinMonday, {pinned}}, {kPinTuesday, {pinned}}, {kPinWednesday, {due}}},
                             {{kPinWednesday, 5400}});
    ASSERT_EQ(twice.displacements.size(), 2u);
    EXPECT_EQ(twice.displacements[0], twice.displacements[1]);
    EXPECT_EQ(pinIDs(twice.assignments.at(kPinTuesday)), QStringList{"p"});
    EXPECT_EQ(SchedulingEngine::displacementReasons(twice.displacements).size(), 1u);

    struct Case {
        SchedulingEngine::CapacityByDay capacity;
        std::set<QString> protectedIDs;
        bool moves;
    };
    // At 7200 s the pinned and due tasks fit exactly, which also shows that "n", neither due nor
    // protected there, does not count against the room. A day missing from the map lets the pin
    // through, while a NaN entry keeps it away.
    const Case cases[] = {
        {{{kPinWednesday, 7200}}, {}, true},             // room for both
        {{}, {}, true},                               // no capacity known for the day
        {{{kPinWednesday, 7000}}, {"n"}, false},         // protected, though not due
        {{{kPinWednesday, std::nan("")}}, {}, false},    // an unknown capacity vouches for nothing
    };
    for (const Case& c : cases) {
        // The pinned task must be on exactly one of the two days, and a displacement is reported
        // exactly when it did not move.
        const auto result = apply(dealt, c.capacity, c.protectedIDs);
        EXPECT_EQ(pinIDs(result.assignments.at(kPinMonday)).contains("p"), !c.moves);
        EXPECT_EQ(pinIDs(result.assignments.at(kPinWednesday)).contains("p"), c.moves);
        EXPECT_EQ(result.displacements.empty(), c.moves);
    }
}

TEST_F(PinnedTasks, WeekendOverrideAndListsFiledUnderAnotherMomentOfADay)
{
    const UnifiedTask pinned = pinTask("p", 1800, kPinSaturday);
    EXPECT_EQ(pinIDs(apply({{kPinFriday, {pinned}}}).assignments.at(kPinSaturday)), QStringList{"p"});
    // The preferences still open Saturday; the override of false alone closes the weekend and
    // keeps the task on Friday.
    const auto closedWeekend = apply({{kPinFriday, {pinned}}}, {}, {}, test::openEveryDay(540, 1080), false);
    EXPECT_EQ(pinIDs(closedWeekend.assignments.at(kPinFriday)), QStringList{"p"});

    // A list keyed at noon of a window day joins that day instead of being dropped.
    const auto noon = apply({{kPinTuesday, {pinTask("a")}}, {kPinTuesday + 12 * 3600, {pinTask("b")}}});
    EXPECT_EQ(pinIDs(noon.assignments.at(kPinTuesday)), (QStringList{"a", "b"}));
    // The noon key must vanish after the merge, or "b" would be listed under two keys of one day.
    EXPECT_EQ(noon.assignments.count(kPinTuesday + 12 * 3600), 0u);
}

TEST_F(PinnedTasks, ReasonNamesTheDayFromTheReferenceDay)
{
    const platform::Calendar calendar = harness.calendar();
    // The reference is 10:00, later than Monday's own start, so "today" and "tomorrow" have to
    // come from calendar days and not from elapsed hours.
    const platform::Date reference = kPinMonday + 10 * 3600;
    EXPECT_EQ(pinDisplacementReason(kPinMonday, "Essay", reference, calendar), "Moved from today because Essay is due");
    EXPECT_EQ(pinDisplacementReason(kPinTuesday, "Essay", reference, calendar), "Moved from tomorrow because Essay is due");
    EXPECT_EQ(pinDisplacementReason(kPinThursday, "Essay", reference, calendar), "Moved from Thursday because Essay is due");
    // The day before the reference gets its weekday name, not a word like "yesterday".
    EXPECT_EQ(pinDisplacementReason(berlin(2025, 3, 9), "Essay", reference, calendar),
              "Moved from Sunday because Essay is due");
}
