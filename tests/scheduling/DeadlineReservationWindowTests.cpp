// Small fixtures of dated work in a composed window, on the person's default week (08:00-20:00, the
// held-back evening to 22:00, the weekend closed as the hours grid closes it): each was a deadline
// missed, or work put on a closed day or in the evening while open time before the due could hold it.
#include "SchedulingTestSupport.h"
#include "support/ComposedWindow.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// The clock at 07:00 on Monday 14 December 2026 unless a fixture moves it.
struct ReservedWindow : ::testing::Test {
    test::EngineHarness harness{berlin(2026, 12, 14, 7)};
    SchedulingPreferencesSnapshot preferences = defaultWeek();
    std::vector<UnifiedTask> tasks;
    std::vector<CalendarEventSnapshot> events;

    static SchedulingPreferencesSnapshot defaultWeek()
    {
        SchedulingPreferencesSnapshot snapshot = test::openEveryDay(480, 1320);
        for (DayAvailability& day : snapshot.availability.days)
            day.edgeMinute = 1200;
        snapshot.availability.days[0] = DayAvailability::closed(480, 1320);
        snapshot.availability.days[6] = DayAvailability::closed(480, 1320);
        snapshot.weekendSchedulingEnabled = false;
        return snapshot;
    }

    void add(const char* id, double minutes, Date due, bool timed)
    {
        tasks.emplace_back(test::reminder(QString::fromLatin1(id), due, timed), test::meta(QString::fromLatin1(id), minutes * 60.0));
    }

    void meeting(Date start, Date end) { test::addMeeting(events, start, end); }

    // Meetings over every open hour of the day but the given stretches (hours as minutes of the day).
    void onlyFree(int year, int month, int dayOfMonth, std::vector<std::pair<int, int>> free)
    {
        int from = 8 * 60;
        free.emplace_back(22 * 60, 22 * 60);
        for (const auto& [start, end] : free) {
            if (start > from)
                meeting(berlin(year, month, dayOfMonth, from / 60, from % 60), berlin(year, month, dayOfMonth, start / 60, start % 60));
            from = end;
        }
    }

    // Over `previous`, the work of the plan on screen (none: no plan yet).
    WindowComposition compose(Date windowStart, int days, std::vector<WindowCompositionInput::PreviousWork> previous = {})
    {
        WindowCompositionInput input;
        input.tasks = tasks;
        input.windowStart = windowStart;
        input.days = days;
        input.preferences = preferences;
        input.events = events;
        input.workAheadEnabled = true;  // as the app starts
        input.previousWork = std::move(previous);
        return test::composeWindowWithItsRoom(harness.engine, input);
    }

    static double work(const WindowComposition& composition, const char* id, Date from, Date to)
    {
        return test::workWithin(composition, QString::fromLatin1(id), from, to);
    }

    // No two work blocks overlap, and none lies over a meeting.
    void expectNothingOverlaps(const WindowComposition& composition) const
    {
        std::vector<DateInterval> spans;
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (isWorkBlock(*block))
                spans.push_back({block->scheduledTime(), block->endTime()});
        }
        for (const CalendarEventSnapshot& event : events) {
            for (const DateInterval& span : spans)
                EXPECT_FALSE(span.start < event.endDateValue && event.startDateValue < span.end) << "work over a meeting";
        }
        for (std::size_t a = 0; a < spans.size(); ++a)
            for (std::size_t b = a + 1; b < spans.size(); ++b)
                EXPECT_FALSE(spans[a].start < spans[b].end && spans[b].start < spans[a].end) << "work over work";
    }
};

// A day's share longer than the day's longest free stretch got no piece at all: 135 minutes due Friday
// 12:00, Thursday free in stretches of an hour, 45 minutes and an hour, Friday morning taken.
TEST_F(ReservedWindow, AShareLongerThanTheLongestStretchIsCutToFit)
{
    for (int d = 14; d <= 16; ++d)
        onlyFree(2026, 12, d, {});
    onlyFree(2026, 12, 17, {{540, 600}, {630, 675}, {780, 840}});
    onlyFree(2026, 12, 18, {{720, 1200}});
    add("report", 135, berlin(2026, 12, 18, 12), true);

    const WindowComposition composition = compose(berlin(2026, 12, 14), 5);

    EXPECT_NEAR(work(composition, "report", berlin(2026, 12, 14), berlin(2026, 12, 18, 12)), 135 * 60.0, 1.0);
    EXPECT_FALSE(composition.unplacedIDs.contains(QStringLiteral("report")));
    expectNothingOverlaps(composition);
}

// Work due today short by minutes: 30 minutes due tonight, today's free time 13:00-13:15 and
// 16:32-17:00. Two quarter-hour sittings meet it.
TEST_F(ReservedWindow, WorkDueTodayTakesQuarterHourStretches)
{
    onlyFree(2026, 12, 14, {{780, 795}, {992, 1020}});
    add("call back", 30, berlin(2026, 12, 14), false);

    const WindowComposition composition = compose(berlin(2026, 12, 14), 3);

    EXPECT_NEAR(work(composition, "call back", berlin(2026, 12, 14), berlin(2026, 12, 15)), 30 * 60.0, 1.0);
    expectNothingOverlaps(composition);
}

// Shares dealt after the due, and the due day's short stretches given to work due later: four hours due
// Tuesday night, Monday and Tuesday free only in stretches between meetings, and an hour due Thursday.
TEST_F(ReservedWindow, TheDueDaysStretchesGoToTheWorkDueFirst)
{
    onlyFree(2026, 12, 14, {{540, 600}, {660, 690}, {720, 735}, {780, 840}});
    onlyFree(2026, 12, 15, {{540, 570}, {600, 615}, {660, 720}, {780, 795}, {840, 855}});
    add("thesis chapter", 240, berlin(2026, 12, 15), false);
    add("slides", 60, berlin(2026, 12, 17), false);

    const WindowComposition composition = compose(berlin(2026, 12, 14), 7);

    EXPECT_NEAR(work(composition, "thesis chapter", berlin(2026, 12, 14), berlin(2026, 12, 16)), 240 * 60.0, 1.0);
    EXPECT_NEAR(work(composition, "slides", berlin(2026, 12, 14), berlin(2026, 12, 18)), 60 * 60.0, 1.0);
    expectNothingOverlaps(composition);
}

// Later and undated work first: Monday and Tuesday hold five hours between them, four and a half of it
// owed by Tuesday night; work due Friday and undated work wait for the days after.
TEST_F(ReservedWindow, LaterAndUndatedWorkWaitsForTheWorkDueFirst)
{
    onlyFree(2026, 12, 14, {{540, 660}, {780, 900}});
    onlyFree(2026, 12, 15, {{540, 600}});
    add("grant budget", 270, berlin(2026, 12, 15), false);
    add("reading list", 60, berlin(2026, 12, 18), false);
    tasks.emplace_back(test::reminder(QStringLiteral("tidy inbox"), std::nullopt), test::meta(QStringLiteral("tidy inbox"), 3600.0));

    const WindowComposition composition = compose(berlin(2026, 12, 14), 5);

    EXPECT_NEAR(work(composition, "grant budget", berlin(2026, 12, 14), berlin(2026, 12, 16)), 270 * 60.0, 1.0);
    EXPECT_NEAR(work(composition, "reading list", berlin(2026, 12, 14), berlin(2026, 12, 19)), 60 * 60.0, 1.0);
    expectNothingOverlaps(composition);
}

// Free time left empty while work misses: three tasks of 100 minutes due Wednesday night that the three
// days' six free stretches of 50 minutes hold exactly, each stretch half of any one of them.
TEST_F(ReservedWindow, NoFreeStretchStaysEmptyWhileWorkDueMisses)
{
    onlyFree(2026, 12, 14, {{540, 590}, {700, 750}});
    onlyFree(2026, 12, 15, {{540, 590}, {700, 750}});
    onlyFree(2026, 12, 16, {{540, 590}, {700, 750}});
    for (const char* id : {"essay", "lab report", "problem set"})
        add(id, 100, berlin(2026, 12, 16), false);

    const WindowComposition composition = compose(berlin(2026, 12, 14), 5);

    for (const char* id : {"essay", "lab report", "problem set"})
        EXPECT_NEAR(work(composition, id, berlin(2026, 12, 14), berlin(2026, 12, 17)), 100 * 60.0, 1.0) << id;
    expectNothingOverlaps(composition);
}

// Work due on a closed day goes on the open days before it: due Saturday and Sunday, with Friday
// 11:00-15:00 free, nothing lands on the weekend. When no open time is left the person is told.
TEST_F(ReservedWindow, WorkDueOnAClosedDayGoesOnTheOpenDaysBeforeIt)
{
    harness.clock.setNow(berlin(2026, 12, 18, 7));
    onlyFree(2026, 12, 18, {{660, 900}});
    add("fix leaking tap", 60, berlin(2026, 12, 19), false);
    add("reply to landlord", 30, berlin(2026, 12, 19), false);
    add("book flights", 45, berlin(2026, 12, 20), false);

    const WindowComposition roomy = compose(berlin(2026, 12, 18), 4);
    const std::map<const char*, double> minutes{{"fix leaking tap", 60}, {"reply to landlord", 30}, {"book flights", 45}};
    for (const auto& [id, owed] : minutes) {
        EXPECT_NEAR(work(roomy, id, berlin(2026, 12, 18, 11), berlin(2026, 12, 18, 15)), owed * 60.0, 1.0) << id;
        EXPECT_DOUBLE_EQ(work(roomy, id, berlin(2026, 12, 19), berlin(2026, 12, 21)), 0.0) << id;
        EXPECT_FALSE(roomy.unplacedIDs.contains(QString::fromLatin1(id))) << id;
    }

    // Friday full: the weekend stays free and the work that no open time can hold is named at once.
    events.clear();
    onlyFree(2026, 12, 18, {});
    const WindowComposition full = compose(berlin(2026, 12, 18), 4);
    for (const auto& [id, owed] : minutes) {
        EXPECT_DOUBLE_EQ(work(full, id, berlin(2026, 12, 19), berlin(2026, 12, 21)), 0.0) << id;
        EXPECT_TRUE(full.unplacedIDs.contains(QString::fromLatin1(id))) << id;
    }
    expectNothingOverlaps(full);
}

// The held-back evening was used while the open hours had room: 140 minutes due Friday, Thursday free
// only from 18:25, Friday 11:00-12:40 free. Thursday's open 95 minutes and Friday's 100 hold it; Thursday
// evening stays free.
TEST_F(ReservedWindow, TheEveningStaysFreeWhileTheDaysBeforeTheDueHaveRoom)
{
    harness.clock.setNow(berlin(2026, 12, 17, 7));
    onlyFree(2026, 12, 17, {{1105, 1320}});
    onlyFree(2026, 12, 18, {{660, 760}});
    add("physics problem set", 140, berlin(2026, 12, 18), false);

    const WindowComposition composition = compose(berlin(2026, 12, 17), 3);

    EXPECT_NEAR(work(composition, "physics problem set", berlin(2026, 12, 17), berlin(2026, 12, 19)), 140 * 60.0, 1.0);
    EXPECT_DOUBLE_EQ(work(composition, "physics problem set", berlin(2026, 12, 17, 20), berlin(2026, 12, 17, 22)), 0.0);
    expectNothingOverlaps(composition);
}

// A day holding a time the person fixed gave dated work none of its free time: Monday full, two hours
// due Tuesday night, Tuesday free but for one half hour the person fixed (a lock at 10:00, or a time
// typed for 17:00). The two hours go on Tuesday around it, and nothing lies over the fixed time; nor
// does the rest after a sitting that ends where the fixed time starts push the fixed time off.
TEST_F(ReservedWindow, ADayHoldingAFixedTimeStillGivesDatedWorkTheRestOfIt)
{
    struct Case {
        const char* name;
        bool typed;
        Date at;
        bool onlyMorningFree;  // Tuesday free only 08:30-10:30: 90 minutes of work fill the time up to the fixed one
    };
    for (const Case& c : {Case{"a lock at 10:00", false, berlin(2026, 12, 15, 10), false},
                          Case{"a typed time at 17:00", true, berlin(2026, 12, 15, 17), false},
                          Case{"a lock at 10:00 after the only free morning", false, berlin(2026, 12, 15, 10), true},
                          Case{"a typed time at 10:00 after the only free morning", true, berlin(2026, 12, 15, 10), true}}) {
        SCOPED_TRACE(c.name);
        tasks.clear();
        events.clear();
        onlyFree(2026, 12, 14, {});
        if (c.onlyMorningFree)
            onlyFree(2026, 12, 15, {{510, 630}});
        const double minutes = c.onlyMorningFree ? 90 : 120;
        add("grant report", minutes, berlin(2026, 12, 15), false);
        if (c.typed) {
            add("dentist", 30, c.at, true);
            tasks.back().meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
        } else {
            tasks.emplace_back(test::reminder(QStringLiteral("review"), std::nullopt), test::meta(QStringLiteral("review"), 1800.0));
            tasks.back().meta()->setLockedStartTime(c.at);
        }
        const QString fixedID = QString::fromLatin1(c.typed ? "dentist" : "review");

        const WindowComposition composition = compose(berlin(2026, 12, 14), 4);

        EXPECT_NEAR(work(composition, "grant report", berlin(2026, 12, 15), berlin(2026, 12, 16)), minutes * 60.0, 1.0);
        EXPECT_FALSE(composition.unplacedIDs.contains(QStringLiteral("grant report")));
        EXPECT_NEAR(work(composition, c.typed ? "dentist" : "review", c.at, c.at + 1800.0), 1800.0, 1.0) << "the fixed time kept";
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (isWorkBlock(*block) && block->taskID() != fixedID) {
                EXPECT_FALSE(block->scheduledTime() < c.at + 1800.0 && c.at < block->endTime()) << "work over the fixed time";
            }
        }
        expectNothingOverlaps(composition);
    }
}

// A plan composed again on itself, nothing changed, stays as it was: the work let go keeps the time that
// was left for it and is let go again, its blocks marked so that the next composition knows, and the work
// due later keeps the time it took before that due.
TEST_F(ReservedWindow, APlanComposedOnItselfWithWorkLetGoStaysAsItWas)
{
    onlyFree(2026, 12, 14, {{540, 600}, {700, 775}});
    for (int d = 15; d <= 16; ++d)
        onlyFree(2026, 12, d, {{540, 600}, {700, 745}});
    add("essay", 120, berlin(2026, 12, 16), false);
    add("lab report", 150, berlin(2026, 12, 16), false);
    add("problem set", 90, berlin(2026, 12, 16), false);
    onlyFree(2026, 12, 17, {});
    onlyFree(2026, 12, 18, {});
    add("slides", 30, berlin(2026, 12, 18), false);

    const WindowComposition first = compose(berlin(2026, 12, 14), 5);
    const auto workOf = [](const WindowComposition& composition) {
        std::vector<std::tuple<QString, qint64, qint64>> spans;
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (isWorkBlock(*block))
                spans.emplace_back(block->taskID(), qint64(block->scheduledTime().timeIntervalSince1970()), qint64(block->duration()));
        }
        std::sort(spans.begin(), spans.end());
        return spans;
    };
    const std::vector<WindowCompositionInput::PreviousWork> previous = WindowComposer::previousWorkOf(first.blocks);
    ASSERT_TRUE(std::any_of(previous.begin(), previous.end(), [](const auto& work) { return work.letGo; }))
        << "the fixture is meant to let work go";
    for (const auto& work : previous)
        EXPECT_EQ(work.letGo, first.unplacedIDs.contains(work.taskID)) << qPrintable(work.taskID);

    const WindowComposition again = compose(berlin(2026, 12, 14), 5, previous);

    EXPECT_EQ(workOf(again), workOf(first));
    EXPECT_EQ(again.unplacedIDs, first.unplacedIDs);
    expectNothingOverlaps(again);
}

// The plan on screen let a memo due Monday go for an essay due Tuesday, and kept it that way although
// Tuesday's hour holds the essay: the memo missed its due while laying the two afresh meets both.
TEST_F(ReservedWindow, WorkTheShownPlanLetGoIsMetWhereNoOtherTaskLosesByIt)
{
    onlyFree(2026, 12, 14, {{540, 600}});
    onlyFree(2026, 12, 15, {{540, 600}});
    onlyFree(2026, 12, 16, {});
    add("memo", 60, berlin(2026, 12, 15), false);
    add("essay", 60, berlin(2026, 12, 16), false);
    const WindowComposition composition =
        compose(berlin(2026, 12, 14), 3,
                {{QStringLiteral("memo"), {berlin(2026, 12, 15, 9), berlin(2026, 12, 15, 9, 15)}, false, true},
                 {QStringLiteral("essay"), {berlin(2026, 12, 14, 9), berlin(2026, 12, 14, 10)}, false, false}});

    EXPECT_NEAR(work(composition, "memo", berlin(2026, 12, 14), berlin(2026, 12, 15)), 60 * 60.0, 1.0);
    EXPECT_NEAR(work(composition, "essay", berlin(2026, 12, 14), berlin(2026, 12, 16)), 60 * 60.0, 1.0);
    EXPECT_TRUE(composition.unplacedIDs.empty());
    expectNothingOverlaps(composition);
}

// Overdue work waited behind everything else: three tasks of 120, 120 and 55 minutes one to three days
// past their due got nothing while Monday and Tuesday (four free hours each) went to work due a week
// later and undated work. Owed now, they take the first open time.
TEST_F(ReservedWindow, OverdueWorkTakesTheFirstOpenTime)
{
    for (int d = 14; d <= 18; ++d)
        onlyFree(2026, 12, d, {{540, 780}});
    add("tax form", 120, berlin(2026, 12, 11), false);
    add("insurance claim", 120, berlin(2026, 12, 12, 15), true);
    add("library fine", 55, berlin(2026, 12, 13), false);
    add("quarterly report", 200, berlin(2026, 12, 21), false);
    tasks.emplace_back(test::reminder(QStringLiteral("sort photos"), std::nullopt), test::meta(QStringLiteral("sort photos"), 180 * 60.0));

    const WindowComposition composition = compose(berlin(2026, 12, 14), 7);

    const std::map<const char*, double> owed{{"tax form", 120}, {"insurance claim", 120}, {"library fine", 55}};
    for (const auto& [id, minutes] : owed) {
        EXPECT_NEAR(work(composition, id, berlin(2026, 12, 14), berlin(2026, 12, 16)), minutes * 60.0, 1.0) << id;
        EXPECT_FALSE(composition.unplacedIDs.contains(QString::fromLatin1(id))) << id;
    }
    // The longest overdue first: it was due first.
    EXPECT_NEAR(work(composition, "tax form", berlin(2026, 12, 14, 9), berlin(2026, 12, 14, 11, 30)), 120 * 60.0, 1.0);
    expectNothingOverlaps(composition);
}

}  // namespace
}  // namespace mirn
