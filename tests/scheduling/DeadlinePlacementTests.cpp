// Small fixtures of placement before a deadline: work due on a day whose gaps are all too short for a
// whole piece of its kind still takes them, in pieces of at least 15 minutes, before its due; what it
// had placed after the due gives way, so no task is planned more than it needs. Work a day deferred goes
// to the first day before its due with room left for it.
#include "SchedulingTestSupport.h"
#include "support/ComposedWindow.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

struct GapPlacementCase {
    const char* name;
    double seconds;
    std::optional<int> dueHour;  // none: due by the end of Monday
    std::vector<std::pair<int, int>> meetings;  // Monday, minutes after midnight

    friend void PrintTo(const GapPlacementCase& fixture, std::ostream* out) { *out << fixture.name; }
};

// Weekdays 09:00-17:00, the clock at 07:00 on Monday 14 December 2026; one task due Monday.
class DeadlineGapWindow : public ::testing::Test {
protected:
    test::EngineHarness harness{berlin(2026, 12, 14, 7)};
    Date monday = berlin(2026, 12, 14);

    WindowComposition compose(const GapPlacementCase& fixture, std::set<Date> committedDays = {})
    {
        const SchedulingPreferencesSnapshot preferences = test::openWeekdays(540, 1020);
        const std::optional<Date> due = fixture.dueHour ? berlin(2026, 12, 14, *fixture.dueHour) : monday;
        WindowCompositionInput input;
        input.tasks = {UnifiedTask(test::reminder(QStringLiteral("due"), due, fixture.dueHour.has_value()),
                                   test::meta(QStringLiteral("due"), fixture.seconds))};
        for (const auto& [from, to] : fixture.meetings)
            test::addMeeting(input.events, monday + from * 60.0, monday + to * 60.0);
        input.windowStart = monday;
        input.days = 5;
        input.preferences = preferences;
        input.committedDays = std::move(committedDays);
        return test::composeWindowWithItsRoom(harness.engine, input);
    }
};

class DeadlineGapPlacement : public DeadlineGapWindow, public ::testing::WithParamInterface<GapPlacementCase> {};

TEST_P(DeadlineGapPlacement, DueWorkTakesTheShortGapsBeforeItsDueAndNothingMore)
{
    const GapPlacementCase& fixture = GetParam();
    const WindowComposition composition = compose(fixture);

    const Date deadline = fixture.dueHour ? berlin(2026, 12, 14, *fixture.dueHour) : berlin(2026, 12, 15);
    double inTime = 0.0;
    double total = 0.0;
    std::vector<DateInterval> work;
    for (const ScheduledBlockRef& block : composition.blocks) {
        if (block->taskID() != QStringLiteral("due") || !isWorkBlock(*block))
            continue;
        total += block->duration();
        inTime += std::max(0.0, std::min(deadline, block->endTime()) - block->scheduledTime());
        EXPECT_GE(block->duration(), 900.0);
        work.push_back({block->scheduledTime(), block->endTime()});
    }
    EXPECT_DOUBLE_EQ(inTime, fixture.seconds);
    EXPECT_DOUBLE_EQ(total, fixture.seconds);
    EXPECT_FALSE(composition.unplacedIDs.contains(QStringLiteral("due")));
    // The pieces lie in the gaps: over no meeting and over no other block.
    for (const DateInterval& piece : work) {
        for (const auto& [from, to] : fixture.meetings)
            EXPECT_FALSE(piece.start < monday + to * 60.0 && monday + from * 60.0 < piece.end);
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (block->taskID() == QStringLiteral("due") || block->isCalendarEvent || block->isBreathingRoom == true)
                continue;
            EXPECT_FALSE(piece.start < block->endTime() && block->scheduledTime() < piece.end) << block->taskID().toStdString();
        }
    }
}

TEST_F(DeadlineGapWindow, ACommittedDayTakesNoPiecesItWouldNotShow)
{
    // Monday is committed: the app shows what was committed there, so work laid now would not be seen.
    const GapPlacementCase fixture{"committed", 1800.0, std::nullopt, {{540, 600}, {620, 840}, {860, 1020}}};
    const WindowComposition composition = compose(fixture, {monday});

    for (const ScheduledBlockRef& block : composition.blocks) {
        if (block->taskID() == QStringLiteral("due") && isWorkBlock(*block)) {
            EXPECT_GE(block->scheduledTime(), berlin(2026, 12, 15));
        }
    }
    EXPECT_TRUE(composition.unplacedIDs.contains(QStringLiteral("due")));
}

TEST(DeadlineCarry, DeferredWorkGoesToTheFirstDayBeforeItsDueWithRoomLeftForIt)
{
    // Monday's own work, due that day, fills it, so the 45 minutes due Thursday that pacing dealt
    // to Monday are deferred. Tuesday has half an hour of paced room left after the hour due Wednesday,
    // Wednesday an hour after the two hours due Thursday: the deferred work goes to Wednesday, and
    // Tuesday keeps only what was dealt to it.
    test::EngineHarness harness{berlin(2026, 12, 14, 7)};
    const Date monday = berlin(2026, 12, 14);
    const auto day = [&](int i) { return harness.calendar().startOfDay(harness.calendar().addingDays(i, monday)); };
    const auto task = [](const char* id, Date due, double seconds) {
        return UnifiedTask(test::reminder(QString::fromLatin1(id), due, false), test::meta(QString::fromLatin1(id), seconds));
    };
    WindowCompositionInput input;
    // Named in the order pacing deals work of one urgency.
    input.tasks = {task("mon-1", day(0), 7200.0), task("mon-2", day(0), 7200.0), task("mon-3", day(0), 10800.0),
                   task("1-wed", day(2), 3600.0), task("2-thu", day(3), 3600.0), task("3-thu", day(3), 3600.0),
                   task("4-thu-deferred", day(3), 2700.0)};
    input.windowStart = monday;
    input.days = 5;
    input.preferences = test::openWeekdays(540, 1020);
    const double paced[] = {28800.0, 5400.0, 10800.0, 10800.0, 10800.0};
    for (int i = 0; i < 5; ++i)
        test::giveRoom(input, day(i), paced[i], 28800.0, 28800.0);
    const WindowComposition composition = test::composeWindow(harness.engine, input);

    std::map<QString, std::set<Date>> daysByTask;
    double deferred = 0.0;
    for (const ScheduledBlockRef& block : composition.blocks) {
        if (!isWorkBlock(*block))
            continue;
        daysByTask[block->taskID()].insert(harness.calendar().startOfDay(block->scheduledTime()));
        if (block->taskID() == QStringLiteral("4-thu-deferred"))
            deferred += block->duration();
    }
    EXPECT_EQ(daysByTask[QStringLiteral("4-thu-deferred")], std::set<Date>{day(2)});
    EXPECT_DOUBLE_EQ(deferred, 2700.0);
    for (const auto& [id, days] : daysByTask) {
        if (days.contains(day(1))) {
            EXPECT_EQ(id.toStdString(), "1-wed");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShortGaps, DeadlineGapPlacement,
    ::testing::Values(
        // Monday's only room is two gaps of 20 minutes, shorter than a whole piece of a middling load.
        GapPlacementCase{"dueByTheEndOfTheDay", 1800.0, std::nullopt, {{540, 600}, {620, 840}, {860, 1020}}},
        // Two gaps of 20 minutes before 12:00 and the whole afternoon after it: the afternoon is late.
        GapPlacementCase{"dueAtNoonWithRoomOnlyAfter", 2400.0, 12, {{540, 600}, {620, 660}, {680, 780}}}),
    [](const ::testing::TestParamInfo<GapPlacementCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirn
