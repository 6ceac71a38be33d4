// Small fixtures of placement before a deadline: work due on a day whose gaps are all too short for a
// whole piece of its kind still takes them, in pieces of at least 15 minutes, before its due; what it
// had placed after the due gives way, so no task is planned more than it needs.
#include "SchedulingTestSupport.h"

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
        for (const auto& [from, to] : fixture.meetings) {
            CalendarEventSnapshot event;
            event.eventIdentifier = QStringLiteral("meeting-%1").arg(input.events.size());
            event.startDateValue = monday + from * 60.0;
            event.endDateValue = monday + to * 60.0;
            input.events.push_back(event);
        }
        input.windowStart = monday;
        input.days = 5;
        input.preferences = preferences;
        input.committedDays = std::move(committedDays);
        input.capacities = DeadlineFeasibility::dailyCapacities(*harness.engine, monday, input.days, input.events, preferences);
        WeeklyPacingEngine pacing;
        pacing.schedulingEngine = harness.engine;
        WindowComposer composer(*harness.engine, std::move(pacing));
        return composer.compose(input);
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
