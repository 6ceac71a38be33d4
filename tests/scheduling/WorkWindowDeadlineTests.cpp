// How the window reads deadlines: the yes-or-no measure of the week's shortfalls, and tasks due at the
// same moment, one with a time of day and one with a date alone (the first's deadline is the moment, the
// second's the end of that day).
#include "DayPlacementTestSupport.h"
#include "SchedulingTestSupport.h"

#include "scheduling/WeeklyPacingEngine.h"
#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mirn::test {
namespace {

// The yes-or-no measure gives the answer the full list of shortfalls gives, at and around each
// shortfall's size, with and without a moved deadline.
TEST(DeadlineFeasibilityFloor, AnyShortfallAnswersAsTheListDoes)
{
    const platform::Calendar calendar = calendarIn(kZone);
    const platform::Date monday = berlin(2025, 3, 10);
    const std::vector<UnifiedTask> tasks = {
        placerTask(QStringLiteral("delta"), 7200.0, 0.5, berlin(2025, 3, 11, 17)),
        placerTask(QStringLiteral("alpha"), 3600.0, 0.5, berlin(2025, 3, 10, 17)),
        placerTask(QStringLiteral("charlie"), 7200.0, 0.5, berlin(2025, 3, 11, 9)),
        placerTask(QStringLiteral("bravo"), 5400.0, 0.5, berlin(2025, 3, 10, 12)),
    };
    WeeklyPacingEngine::DayMap capacities;
    for (int i = 0; i < 3; ++i)
        capacities[calendar.startOfDay(calendar.addingDays(i, monday))] = 3600.0;
    const platform::Date wednesday = calendar.startOfDay(berlin(2025, 3, 12));
    const DeadlineFeasibility::DemandSheet sheet = DeadlineFeasibility::demandSheet(tasks, calendar);

    struct Case {
        const char* name;
        std::map<QString, platform::Date> overrides;
        double floor;
        bool expected;
    };
    // Unmoved: 5400 s short by Monday, 10800 s more by Tuesday. Delta moved to Wednesday: 5400 s by Monday,
    // then 3600 s more by Tuesday and by Wednesday. Moved out of the window: 5400 s, then 3600 s.
    const Case cases[] = {
        {"at the first", {}, 5400.0, true},
        {"at the largest", {}, 10800.0, true},
        {"above every one", {}, 10801.0, false},
        {"moved, at the first", {{QStringLiteral("delta"), wednesday}}, 5400.0, true},
        {"moved, above every one", {{QStringLiteral("delta"), wednesday}}, 5401.0, false},
        {"moved out, above every one", {{QStringLiteral("delta"), berlin(2025, 3, 20)}}, 5401.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto listed = DeadlineFeasibility::shortfalls(sheet, monday, 3, capacities, c.overrides, calendar);
        const bool fromList = std::any_of(listed.begin(), listed.end(),
                                          [&](const DeadlineFeasibility::Shortfall& s) { return s.shortfallSeconds >= c.floor; });
        EXPECT_EQ(fromList, c.expected);
        EXPECT_EQ(DeadlineFeasibility::anyShortfallOf(sheet, monday, 3, capacities, c.overrides, calendar, c.floor), c.expected);
    }
}

// Midnight opening Tuesday 15 December 2026: "timed" is due at that moment, "dated" on that day.
TEST(DueMomentDeadlines, AMidnightTimeAndADateAloneAreDifferentDeadlines)
{
    EngineHarness harness{berlin(2026, 12, 14, 7)};
    const platform::Date tuesday = berlin(2026, 12, 15);
    WindowCompositionInput input;
    // Listed both ways round, so that neither reading is the first one seen.
    for (const char* id : {"timed", "dated", "timed-again"}) {
        const bool withTime = QByteArray(id) != "dated";
        input.tasks.emplace_back(reminder(QString::fromLatin1(id), tuesday, withTime), meta(QString::fromLatin1(id), 3600));
    }
    std::vector<ScheduledBlockRef> blocks;
    for (const char* id : {"timed", "dated", "timed-again"})
        blocks.push_back(ScheduledBlock::make(QString::fromLatin1(id), berlin(2026, 12, 15, 10), SchedulingState::suggested, 3600, 0.0));

    const QStringList missed =
        WindowComposer::missedDeadlineIDs(blocks, input, *harness.engine, harness.calendar(), berlin(2026, 12, 19));

    EXPECT_EQ(missed, (QStringList{QStringLiteral("timed"), QStringLiteral("timed-again")}));
}

}  // namespace
}  // namespace mirn::test
