// Small fixtures of deadline work: what a day defers comes back before the due, pacing deals no day
// more than it holds nor a due day more than fits before the due time, equal inputs give equal days,
// and whatever still misses its due is reported.
#include "DatedWorkDaySupport.h"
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

// Weekdays 09:00-17:00, the weekend closed; the clock at 07:00 on Monday 14 December 2026.
struct DeadlineWindow : ::testing::Test {
    test::EngineHarness harness{berlin(2026, 12, 14, 7)};
    Date monday = berlin(2026, 12, 14);
    SchedulingPreferencesSnapshot preferences = test::openWeekdays(540, 1020);
    std::vector<UnifiedTask> tasks;
    std::vector<CalendarEventSnapshot> events;
    std::map<Date, std::vector<DateInterval>> busy;
    bool workAheadEnabled = false;

    Date day(int i) const { return harness.calendar().startOfDay(harness.calendar().addingDays(i, monday)); }

    void add(const QString& id, double seconds, std::optional<Date> due, bool timed = true)
    {
        tasks.emplace_back(test::reminder(id, due, timed), test::meta(id, seconds));
    }

    void meeting(Date start, Date end) { test::addMeeting(events, start, end); }

    WindowComposition compose(int days = 5, std::optional<double> pacedSeconds = std::nullopt)
    {
        WindowCompositionInput input;
        input.tasks = tasks;
        input.windowStart = monday;
        input.days = days;
        input.preferences = preferences;
        input.events = events;
        input.busyIntervalsByDay = busy;
        input.workAheadEnabled = workAheadEnabled;
        input.capacities = DeadlineFeasibility::dailyCapacities(*harness.engine, monday, days, events, preferences);
        if (pacedSeconds) {
            for (auto& [when, seconds] : input.capacities.pacedSeconds)
                seconds = std::min(seconds, *pacedSeconds);
        }
        return test::composeWindow(harness.engine, input);
    }

    static double work(const WindowComposition& composition, const QString& id, Date from, Date to)
    {
        return test::workWithin(composition, id, from, to);
    }
};

TEST_F(DeadlineWindow, WorkADayCouldNotTakeComesBackOnTheNextDayBeforeItsDue)
{
    // Two quarter-hours due Thursday, dealt to the day before; that day turns out to be taken whole.
    add(QStringLiteral("first"), 900, day(3), false);
    add(QStringLiteral("second"), 900, day(3), false);
    const WindowComposition dealt = compose();
    std::set<Date> dealtDays;
    for (const auto& [dealtDay, dayTasks] : dealt.assignmentResult.assignments) {
        if (!dayTasks.empty())
            dealtDays.insert(dealtDay);
    }
    ASSERT_EQ(dealtDays.size(), 1u);
    const Date taken = *dealtDays.begin();
    ASSERT_LT(taken, day(3));
    busy[taken] = {{taken + 9 * 3600.0, taken + 17 * 3600.0}};

    const WindowComposition composition = compose();

    for (const char* id : {"first", "second"}) {
        EXPECT_EQ(work(composition, QString::fromLatin1(id), taken, taken + 86400.0), 0.0);
        EXPECT_DOUBLE_EQ(work(composition, QString::fromLatin1(id), monday, day(4)), 900.0) << id;
    }
    EXPECT_TRUE(composition.unplacedIDs.isEmpty()) << composition.unplacedIDs.join(',').toStdString();
}

TEST_F(DeadlineWindow, SmallDatedWorkIsNotHeldBackByTheWorkAheadCapUntilItsDueDayIsFull)
{
    // Eight half-hours due Thursday; Wednesday and Thursday are taken whole by meetings, so Monday and
    // Tuesday are all the room there is. Pacing keeps work that is not yet pressing to a quarter of a
    // day's target, which alone would leave half of it for days with no room.
    for (int n = 0; n < 8; ++n)
        add(QStringLiteral("small-%1").arg(n), 1800, day(3), false);
    for (int i : {2, 3})
        meeting(day(i) + 9 * 3600.0, day(i) + 17 * 3600.0);

    const WindowComposition composition = compose();

    for (const UnifiedTask& task : tasks)
        EXPECT_DOUBLE_EQ(work(composition, task.id(), monday, day(2)), 1800.0) << task.id().toStdString();
    EXPECT_TRUE(composition.unplacedIDs.isEmpty()) << composition.unplacedIDs.join(',').toStdString();
}

TEST_F(DeadlineWindow, AMissedDueIsReportedEvenWhenTheWorkIsPlannedLater)
{
    // Two hours due Monday at 10:00 fit nowhere before it; the hour after is no excuse to stay silent.
    add(QStringLiteral("early"), 7200, berlin(2026, 12, 14, 10));
    add(QStringLiteral("easy"), 1800, day(4), false);

    const WindowComposition composition = compose();

    EXPECT_TRUE(composition.unplacedIDs.contains(QStringLiteral("early")));
    EXPECT_FALSE(composition.unplacedIDs.contains(QStringLiteral("easy")));
    EXPECT_DOUBLE_EQ(work(composition, QStringLiteral("easy"), monday, day(5)), 1800.0);
}

TEST_F(DeadlineWindow, MissedDeadlineIDsCountOnlyWorkBeforeTheDue)
{
    add(QStringLiteral("timed"), 3600, berlin(2026, 12, 15, 12));
    add(QStringLiteral("dated"), 3600, day(1), false);
    add(QStringLiteral("outside"), 3600, day(1), false);
    add(QStringLiteral("undated"), 3600, std::nullopt);
    // Locked shares of dated work: the lock is part of the work, and the due still holds the rest.
    const auto locked = [&](const char* id, Date at) {
        add(QString::fromLatin1(id), 3600, day(1), false);
        tasks.back().meta()->setLockedStartTime(at);
        tasks.back().meta()->setLockedDuration(1800.0);
    };
    locked("locked-whole", berlin(2026, 12, 14, 9));
    locked("locked-short", berlin(2026, 12, 14, 9));
    locked("locked-after", berlin(2026, 12, 16, 9));
    WindowCompositionInput input;
    input.tasks = tasks;
    input.plannedOutsideWindow[QStringLiteral("outside")] = 3600.0;
    const auto block = [](const char* id, Date start, double seconds) {
        return ScheduledBlock::make(QString::fromLatin1(id), start, SchedulingState::suggested, seconds, 0.0);
    };
    // "timed" has half its hour after noon; "dated" finishes in the evening of its day; "locked-short"
    // has its lock and nothing of the rest; "locked-after" its rest before the due and its lock after it.
    const std::vector<ScheduledBlockRef> blocks{block("timed", berlin(2026, 12, 15, 11, 30), 3600),
                                                block("dated", berlin(2026, 12, 15, 22), 3600),
                                                block("locked-whole", berlin(2026, 12, 14, 9), 1800),
                                                block("locked-whole", berlin(2026, 12, 15, 9), 1800),
                                                block("locked-short", berlin(2026, 12, 14, 9), 1800),
                                                block("locked-after", berlin(2026, 12, 15, 9), 1800),
                                                block("locked-after", berlin(2026, 12, 16, 9), 1800)};

    const QStringList missed =
        WindowComposer::missedDeadlineIDs(blocks, input, *harness.engine, harness.calendar(), day(5));

    EXPECT_EQ(missed, (QStringList{QStringLiteral("locked-after"), QStringLiteral("locked-short"), QStringLiteral("timed")}));
}

// Pacing alone (no healthy fill), over Monday to Friday with the given paced and free seconds a day.
struct DealingCase {
    const char* name;
    double seconds;
    Date due;
    WeeklyPacingEngine::DayMap paced;
    WeeklyPacingEngine::DayMap free;
    Date limitedDay;
    double limit;  // the most that day may be dealt
    bool healthyFill = false;  // with far-off work that the healthy fill deals again
    std::vector<DateInterval> tuesdayMeetings = {};
};

TEST_F(DeadlineWindow, PacingDealsNoDayPastItsRoomNorADueDayPastWhatFitsBeforeTheDueTime)
{
    const auto days = [&](double seconds) {
        WeeklyPacingEngine::DayMap map;
        for (int i = 0; i < 5; ++i)
            map[day(i)] = seconds;
        return map;
    };
    WeeklyPacingEngine::DayMap tuesdayShort = days(14400.0 / 0.6);
    tuesdayShort[day(1)] = 112 * 60.0;  // 70 of them before 14:00
    WeeklyPacingEngine::DayMap tuesdayPaced = days(14400.0);
    tuesdayPaced[day(1)] = 0.6 * 112 * 60.0;
    const std::vector<DealingCase> cases{
        {"two hours due Tuesday over days of 114 minutes", 120 * 60.0, berlin(2026, 12, 15, 17), days(114 * 60.0),
         days(190 * 60.0), day(0), 114 * 60.0},
        {"175 minutes due Tuesday 14:00", 175 * 60.0, berlin(2026, 12, 15, 14), tuesdayPaced, tuesdayShort, day(1), 70 * 60.0},
        // Tuesday's four free hours hold the whole task, but only 150 minutes of them come before 14:00.
        {"175 minutes due Tuesday 14:00, dealt by the healthy fill", 175 * 60.0, berlin(2026, 12, 15, 14), days(14400.0),
         days(240 * 60.0), day(1), 150 * 60.0, true},
        // A morning of meetings leaves one hour before 14:00, whatever share of the day that is.
        {"175 minutes due Tuesday 14:00 after a morning of meetings, dealt by the healthy fill", 175 * 60.0,
         berlin(2026, 12, 15, 14), days(14400.0), days(240 * 60.0), day(1), 60 * 60.0, true,
         {{berlin(2026, 12, 15, 9), berlin(2026, 12, 15, 13)}}},
    };
    for (const DealingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UnifiedTask task(test::reminder(QStringLiteral("work"), c.due), test::meta(QStringLiteral("work"), c.seconds));
        WeeklyPacingEngine pacing;
        pacing.schedulingEngine = harness.engine;
        if (!c.tuesdayMeetings.empty())
            pacing.busyIntervalsByDay[day(1)] = c.tuesdayMeetings;
        std::vector<UnifiedTask> dealt{task};
        if (c.healthyFill)
            dealt.emplace_back(test::reminder(QStringLiteral("later"), berlin(2027, 5, 1)), test::meta(QStringLiteral("later"), 6000));
        const auto result = pacing.assignTasks(dealt, harness.clock.now(), 5, c.paced, preferences, std::nullopt,
                                               c.healthyFill ? c.paced : WeeklyPacingEngine::DayMap{}, {}, true, true,
                                               c.free, c.free);
        EXPECT_EQ(result.filledHealthyWeek, c.healthyFill);
        double total = 0.0;
        for (const auto& [when, seconds] : result.reservedSeconds.at(QStringLiteral("work"))) {
            if (!c.healthyFill) {
                EXPECT_LE(seconds, c.paced.at(when) + 60.0) << when.timeIntervalSince1970();
            }
            EXPECT_LE(when, harness.calendar().startOfDay(c.due));
            total += seconds;
        }
        const auto& reserved = result.reservedSeconds.at(QStringLiteral("work"));
        EXPECT_LE(reserved.contains(c.limitedDay) ? reserved.at(c.limitedDay) : 0.0, c.limit + 60.0);
        EXPECT_NEAR(total, c.seconds, 60.0) << "nothing is lost by the limits";
    }
}

TEST_F(DeadlineWindow, WorkDueAtTimesOfOneDayIsDealtThereNoMoreThanFitsBeforeEachDue)
{
    // Monday is half taken by work due that day; Tuesday is free from 09:00, and three hours of work are
    // due there by 10:00 and by 11:30: Tuesday may be dealt no more of them than the room before each due.
    WeeklyPacingEngine::DayMap paced;
    WeeklyPacingEngine::DayMap free;
    for (int i = 0; i < 5; ++i) {
        paced[day(i)] = i == 0 ? 3600.0 : 0.6 * 28800.0;
        free[day(i)] = i == 0 ? 6000.0 : 28800.0;
    }
    std::vector<UnifiedTask> dealt;
    dealt.emplace_back(test::reminder(QStringLiteral("today"), berlin(2026, 12, 14, 17)), test::meta(QStringLiteral("today"), 1800));
    dealt.emplace_back(test::reminder(QStringLiteral("by-ten"), berlin(2026, 12, 15, 10)), test::meta(QStringLiteral("by-ten"), 3600));
    dealt.emplace_back(test::reminder(QStringLiteral("by-half-past-eleven"), berlin(2026, 12, 15, 11, 30)),
                       test::meta(QStringLiteral("by-half-past-eleven"), 7200));
    WeeklyPacingEngine pacing;
    pacing.schedulingEngine = harness.engine;
    const auto result = pacing.assignTasks(dealt, harness.clock.now(), 5, paced, preferences, std::nullopt, {}, {}, true,
                                           true, free, free);

    const auto onTuesday = [&](const char* id) {
        const auto& reserved = result.reservedSeconds.at(QString::fromLatin1(id));
        return reserved.contains(day(1)) ? reserved.at(day(1)) : 0.0;
    };
    EXPECT_LE(onTuesday("by-ten"), 3600.0 + 60.0);
    EXPECT_LE(onTuesday("by-ten") + onTuesday("by-half-past-eleven"), 9000.0 + 60.0);
}

TEST_F(DeadlineWindow, WorkDueTonightTakesTodaysGapsInPiecesBeforeWorkDueTomorrow)
{
    // Today has two free hours, 09:00-10:00 and 11:00-12:00: the hour and a half due at 23:00 has no
    // single gap, yet goes before the work due tomorrow, in pieces.
    meeting(berlin(2026, 12, 14, 10), berlin(2026, 12, 14, 11));
    meeting(berlin(2026, 12, 14, 12), berlin(2026, 12, 14, 17));
    add(QStringLiteral("tonight"), 5400, berlin(2026, 12, 14, 23));
    for (const char* id : {"soon-1", "soon-2", "soon-3"})
        add(QString::fromLatin1(id), 2400, berlin(2026, 12, 15, 17));

    const WindowComposition composition = compose(2);

    EXPECT_NEAR(work(composition, QStringLiteral("tonight"), monday, day(1)), 5400.0, 60.0);
    EXPECT_FALSE(composition.unplacedIDs.contains(QStringLiteral("tonight")));
}

TEST_F(DeadlineWindow, WorkDueTonightInPiecesLaysItsLastFewMinutesInAGapThatHoldsThem)
{
    // An hour and twelve minutes due tonight, and two gaps: an hour, then twenty minutes. Filling the hour
    // would leave twelve minutes, shorter than any piece: the first piece leaves a quarter hour instead.
    meeting(berlin(2026, 12, 14, 10), berlin(2026, 12, 14, 11));
    meeting(berlin(2026, 12, 14, 11, 20), berlin(2026, 12, 14, 17));
    add(QStringLiteral("tonight"), 4320, berlin(2026, 12, 14, 23));

    const WindowComposition composition = compose(1);

    EXPECT_NEAR(work(composition, QStringLiteral("tonight"), monday, day(1)), 4320.0, 1.0);
    for (const ScheduledBlockRef& block : composition.blocks) {
        if (!isWorkBlock(*block))
            continue;
        for (const CalendarEventSnapshot& event : events)
            EXPECT_FALSE(block->scheduledTime() < event.endDateValue &&
                         event.startDateValue < block->scheduledTime() + block->duration());
    }
}

TEST_F(DeadlineWindow, WorkWithNoSlackLeftTakesTheTimeTheDaysBudgetLeavesOver)
{
    // Monday's budget is an hour and the older task takes it. Two more hours are due Wednesday; the one
    // whose room before Wednesday no longer holds it gets Monday's leftover time, the other waits.
    const auto task = [&](const char* id, int createdDay) {
        auto reminder = test::reminder(QString::fromLatin1(id), day(2), false);
        reminder->creationDate = berlin(2026, 12, createdDay);
        return UnifiedTask(reminder, test::meta(QString::fromLatin1(id), 3600));
    };
    DayPlacementRequest request;
    request.tasks = {task("first", 1), task("pressed", 2), task("waiting", 3)};
    request.day = monday;
    request.preferences = preferences;
    request.workTargetSeconds = 3600.0;
    request.ignoresWorkAheadCap = true;
    request.datedWork = test::datedWorkFor(request, {QStringLiteral("pressed")});

    const std::vector<ScheduledBlockRef> blocks = harness.engine->placeDay(std::vector<CalendarEventSnapshot>{}, request);

    std::map<QString, double> placed;
    for (const ScheduledBlockRef& block : blocks) {
        if (isWorkBlock(*block))
            placed[block->taskID()] += block->duration();
    }
    EXPECT_DOUBLE_EQ(placed[QStringLiteral("first")], 3600.0);
    EXPECT_DOUBLE_EQ(placed[QStringLiteral("pressed")], 3600.0);
    EXPECT_DOUBLE_EQ(placed[QStringLiteral("waiting")], 0.0);
    EXPECT_TRUE(harness.engine->lastDeferredByCapIDs.contains(QStringLiteral("waiting")));
    EXPECT_FALSE(harness.engine->lastDeferredByCapIDs.contains(QStringLiteral("pressed")));
}

TEST_F(DeadlineWindow, DeferredDatedWorkComesBeforeWorkDueLaterUnderTheDaysBudget)
{
    // Monday's budget is an hour. "deferred" was deferred by an earlier day (or has no slack) and is
    // due on the given day; "other" is Monday's own hour. Work due within the last week before its due
    // is not deferred again day after day: it holds the budget against work due later, and takes the
    // time the budget leaves over when earlier work has spent it. A week or more ahead it waits.
    struct Case {
        const char* name;
        int deferredDue;
        int otherDue;
        double deferredPlaced;
        double otherPlaced;
    };
    const Case cases[] = {
        {"ahead of work due later that the day ranks first", 5, 9, 3600.0, 0.0},
        {"leftover time after work due earlier", 5, 2, 3600.0, 3600.0},
        {"a week or more ahead it waits", 8, 2, 0.0, 3600.0},
    };
    for (const Case& c : cases) {
        const auto task = [&](const char* id, int due, int createdDay, double pressure) {
            auto reminder = test::reminder(QString::fromLatin1(id), day(due), false);
            reminder->creationDate = berlin(2026, 12, createdDay);
            auto meta = test::meta(QString::fromLatin1(id), 3600);
            meta->setPressureScore(pressure);
            return UnifiedTask(reminder, meta);
        };
        DayPlacementRequest request;
        request.tasks = {task("other", c.otherDue, 1, 1.0), task("deferred", c.deferredDue, 2, 0.0)};
        request.day = monday;
        request.preferences = preferences;
        request.workTargetSeconds = 3600.0;
        request.ignoresWorkAheadCap = true;
        request.datedWork = test::datedWorkFor(request, {QStringLiteral("deferred")});

        const std::vector<ScheduledBlockRef> blocks = harness.engine->placeDay(std::vector<CalendarEventSnapshot>{}, request);

        std::map<QString, double> placed;
        for (const ScheduledBlockRef& block : blocks) {
            if (isWorkBlock(*block))
                placed[block->taskID()] += block->duration();
        }
        EXPECT_DOUBLE_EQ(placed[QStringLiteral("deferred")], c.deferredPlaced) << c.name;
        EXPECT_DOUBLE_EQ(placed[QStringLiteral("other")], c.otherPlaced) << c.name;
    }
}

// With work ahead allowed, as the app starts, dated work whose last days no longer hold it still takes
// the leftover time of a day whose budget is spent, rather than being deferred onto those days.
TEST_F(DeadlineWindow, WorkAheadAllowedStillGivesWorkWithNoSlackTheDaysLeftoverTime)
{
    workAheadEnabled = true;
    for (int i : {1, 2})
        meeting(berlin(2026, 12, 14 + i, 10), berlin(2026, 12, 14 + i, 17));
    for (const char* id : {"a", "b", "c", "d", "e"})
        add(QString::fromLatin1(id), 5400.0, day(2), false);

    const WindowComposition composition = compose(3);

    for (const char* id : {"a", "b", "c", "d", "e"})
        EXPECT_DOUBLE_EQ(work(composition, QString::fromLatin1(id), monday, day(3)), 5400.0) << id;
}

TEST_F(DeadlineWindow, WorkWithNoSlackLeftTakesTheLeftoverGapsInPiecesWhenNoneHoldsAllOfIt)
{
    // Monday's budget is an hour and the older task takes 09:00-10:00. An hour and a half due Wednesday
    // has no slack left, yet what the day leaves is two gaps of 45 minutes between meetings.
    const auto task = [&](const char* id, double seconds, int createdDay) {
        auto reminder = test::reminder(QString::fromLatin1(id), day(2), false);
        reminder->creationDate = berlin(2026, 12, createdDay);
        return UnifiedTask(reminder, test::meta(QString::fromLatin1(id), seconds));
    };
    std::vector<CalendarEventSnapshot> meetings;
    const auto meetingAt = [&](int fromHour, int fromMinute, int toHour, int toMinute) {
        CalendarEventSnapshot event;
        event.eventIdentifier = QStringLiteral("meeting-%1").arg(meetings.size());
        event.startDateValue = berlin(2026, 12, 14, fromHour, fromMinute);
        event.endDateValue = berlin(2026, 12, 14, toHour, toMinute);
        meetings.push_back(event);
    };
    meetingAt(10, 0, 10, 45);
    meetingAt(11, 30, 12, 30);
    meetingAt(13, 15, 17, 0);
    DayPlacementRequest request;
    request.tasks = {task("first", 3600, 1), task("pressed", 5400, 2)};
    request.day = monday;
    request.preferences = preferences;
    request.workTargetSeconds = 3600.0;
    request.ignoresWorkAheadCap = true;
    request.datedWork = test::datedWorkFor(request, {QStringLiteral("pressed")});

    const std::vector<ScheduledBlockRef> blocks = harness.engine->placeDay(meetings, request);

    double pressed = 0.0;
    for (const ScheduledBlockRef& block : blocks) {
        if (!isWorkBlock(*block) || block->taskID() != QStringLiteral("pressed"))
            continue;
        pressed += block->duration();
        for (const CalendarEventSnapshot& meeting : meetings) {
            EXPECT_FALSE(block->scheduledTime() < meeting.endDateValue &&
                         meeting.startDateValue < block->scheduledTime() + block->duration());
        }
    }
    EXPECT_GE(pressed, 3600.0);
    EXPECT_LE(pressed, 5400.0);
}

TEST_F(DeadlineWindow, AProjectsSittingsStayBeforeItsDueWhileADayBeforeItHasRoom)
{
    // Four hours due Wednesday over days of an hour and a half: Monday and Tuesday take three of them,
    // and Wednesday still has room for the last; next week is too late for it.
    WeeklyPacingEngine::DayMap paced;
    WeeklyPacingEngine::DayMap free;
    for (int i = 0; i < 10; ++i) {
        paced[day(i)] = 5400.0;
        free[day(i)] = 9000.0;
    }
    const std::vector<UnifiedTask> dealt{
        UnifiedTask(test::reminder(QStringLiteral("project"), day(2), false), test::meta(QStringLiteral("project"), 4 * 3600.0))};
    WeeklyPacingEngine pacing;
    pacing.schedulingEngine = harness.engine;

    const auto result = pacing.assignTasks(dealt, harness.clock.now(), 10, paced, preferences, std::nullopt, {}, {}, true,
                                           true, free, free);

    double total = 0.0;
    for (const auto& [when, seconds] : result.reservedSeconds.at(QStringLiteral("project"))) {
        EXPECT_LE(when, day(2)) << (when - monday) / 86400.0;
        total += seconds;
    }
    EXPECT_NEAR(total, 4 * 3600.0, 60.0);
}

TEST_F(DeadlineWindow, AProjectPlannedInFullBeforeItsDueIsNotReportedAsShort)
{
    // Four hours due Wednesday over days paced at an hour and a half: the allocator leaves an hour for
    // next week, pacing brings it back to Wednesday, so nothing is late and no list may say otherwise.
    add(QStringLiteral("project"), 4 * 3600.0, day(2), false);

    const WindowComposition composition = compose(10, 5400.0);

    EXPECT_NEAR(work(composition, QStringLiteral("project"), monday, day(3)), 4 * 3600.0, 60.0);
    EXPECT_FALSE(composition.windowShortfallIDs.contains(QStringLiteral("project")));
    EXPECT_FALSE(composition.unplacedIDs.contains(QStringLiteral("project")));
}

TEST_F(DeadlineWindow, WhatAProjectSittingCouldNotHoldComesBackOnItsNextSittingBeforeTheDue)
{
    // A project of three hours and a quarter due Tuesday; Monday's longest gap is an hour and a half.
    meeting(berlin(2026, 12, 14, 9), berlin(2026, 12, 14, 11));
    meeting(berlin(2026, 12, 14, 12, 30), berlin(2026, 12, 14, 13));
    meeting(berlin(2026, 12, 14, 14, 30), berlin(2026, 12, 14, 17));
    add(QStringLiteral("project"), 195 * 60.0, day(1), false);

    const WindowComposition composition = compose(5);

    // Monday's gaps hold what they can, and Tuesday takes the rest.
    EXPECT_NEAR(work(composition, QStringLiteral("project"), monday, day(2)), 195 * 60.0, 60.0);
    EXPECT_FALSE(composition.unplacedIDs.contains(QStringLiteral("project")));
}

TEST_F(DeadlineWindow, AProjectStillShortOfItsDueIsReported)
{
    // Six hours due Tuesday over days paced at an hour and a half, with Monday and Tuesday nearly full
    // of meetings: what cannot come back before the due must still reach the person.
    for (int i = 0; i < 2; ++i)
        meeting(berlin(2026, 12, 14 + i, 10), berlin(2026, 12, 14 + i, 17));
    add(QStringLiteral("project"), 6 * 3600.0, day(1), false);

    const WindowComposition composition = compose(10, 5400.0);

    EXPECT_LT(work(composition, QStringLiteral("project"), monday, day(2)), 6 * 3600.0 - 60.0);
    EXPECT_TRUE(composition.unplacedIDs.contains(QStringLiteral("project")));
}

TEST_F(DeadlineWindow, WorkDueTomorrowBeforeTomorrowsHoursCouldHoldItTakesTodaysGapsInPieces)
{
    // An hour due Tuesday at 09:30, when Tuesday opens at 09:00 with a meeting; Monday's free time is
    // four half-hours between meetings.
    meeting(berlin(2026, 12, 15, 9), berlin(2026, 12, 15, 9, 30));
    for (int hour : {9, 10, 11})
        meeting(berlin(2026, 12, 14, hour, 30), berlin(2026, 12, 14, hour + 1));
    meeting(berlin(2026, 12, 14, 12, 30), berlin(2026, 12, 14, 17));
    add(QStringLiteral("early"), 3600, berlin(2026, 12, 15, 9, 30));

    const WindowComposition composition = compose(2);

    EXPECT_NEAR(work(composition, QStringLiteral("early"), monday, day(1)), 3600.0, 60.0);
    EXPECT_FALSE(composition.unplacedIDs.contains(QStringLiteral("early")));
}

TEST_F(DeadlineWindow, AProjectSittingLongerThanEveryGapTakesTheLongestGapOfAnHourOrMore)
{
    // A hundred minutes of a project are dealt to Monday, whose longest gap is an hour and a half; a
    // forty-minute gap is left alone, as a draw that short is a crumb.
    CalendarEventSnapshot morning;
    morning.eventIdentifier = QStringLiteral("meeting");
    morning.startDateValue = berlin(2026, 12, 14, 10, 30);
    morning.endDateValue = berlin(2026, 12, 14, 16, 20);
    DayPlacementRequest request;
    request.tasks = {UnifiedTask(test::reminder(QStringLiteral("project"), day(4), false), test::meta(QStringLiteral("project"), 4 * 3600.0))};
    request.day = monday;
    request.preferences = preferences;
    request.horizonPortions[QStringLiteral("project")][monday] = 6000.0;
    request.workTargetSeconds = 8 * 3600.0;
    request.ignoresWorkAheadCap = true;

    const std::vector<ScheduledBlockRef> blocks = harness.engine->placeDay(std::vector<CalendarEventSnapshot>{morning}, request);

    double placed = 0.0;
    for (const ScheduledBlockRef& block : blocks) {
        if (isWorkBlock(*block) && block->taskID() == QStringLiteral("project")) {
            placed += block->duration();
            EXPECT_LE(block->scheduledTime() + block->duration(), berlin(2026, 12, 14, 10, 30));
        }
    }
    EXPECT_GE(placed, 3600.0);
    EXPECT_LE(placed, 5400.0);
}

// A share longer than the day's longest gap is cut into sittings of at least a minimum piece in the
// day's other gaps, rather than kept to the one gap it shrinks to; a gap shorter than a piece stays empty.
TEST_F(DeadlineWindow, AShareLongerThanEveryGapIsCutIntoSittingsOverTheDaysGaps)
{
    // Gaps of 105, 105 and 20 minutes: 09:00-10:45, 11:15-13:00, 16:40-17:00.
    std::vector<CalendarEventSnapshot> meetings;
    for (const auto& [from, to] : {std::pair{berlin(2026, 12, 14, 10, 45), berlin(2026, 12, 14, 11, 15)},
                                   std::pair{berlin(2026, 12, 14, 13), berlin(2026, 12, 14, 16, 40)}}) {
        CalendarEventSnapshot event;
        event.eventIdentifier = QStringLiteral("meeting-%1").arg(meetings.size());
        event.startDateValue = from;
        event.endDateValue = to;
        meetings.push_back(event);
    }
    DayPlacementRequest request;
    request.tasks = {UnifiedTask(test::reminder(QStringLiteral("report"), day(2), false), test::meta(QStringLiteral("report"), 210 * 60.0))};
    request.day = monday;
    request.preferences = preferences;
    request.reservedSeconds[QStringLiteral("report")][monday] = 210 * 60.0;
    request.workTargetSeconds = 8 * 3600.0;
    request.ignoresWorkAheadCap = true;

    const std::vector<ScheduledBlockRef> blocks = harness.engine->placeDay(meetings, request);

    double placed = 0.0;
    for (const ScheduledBlockRef& block : blocks) {
        if (!isWorkBlock(*block) || block->taskID() != QStringLiteral("report"))
            continue;
        placed += block->duration();
        EXPECT_GE(block->duration(), 1500.0);
        EXPECT_LT(block->scheduledTime(), berlin(2026, 12, 14, 13));
    }
    EXPECT_DOUBLE_EQ(placed, 210 * 60.0);
    EXPECT_FALSE(harness.engine->lastUnplacedTaskIDs.contains(QStringLiteral("report")));
}

// Work due tomorrow whose share today no whole piece can finish takes a quarter-hour gap the day left
// over, unless tomorrow holds a share of its own for the rest; work due later leaves the gap alone.
TEST_F(DeadlineWindow, WorkDueTomorrowTakesAQuarterHourGapForWhatItsShareStillOwes)
{
    // Gaps of an hour and a quarter hour: 09:00-10:00 and 16:45-17:00.
    meeting(berlin(2026, 12, 14, 10), berlin(2026, 12, 14, 16, 45));
    struct Case {
        const char* name;
        int dueDay;
        double tomorrowShare;
        double placed;
    };
    for (const Case& c : {Case{"due tomorrow, nothing dealt tomorrow", 1, 0.0, 75 * 60.0},
                          Case{"due tomorrow, tomorrow's share holds the rest", 1, 15 * 60.0, 60 * 60.0},
                          Case{"due in two days", 2, 0.0, 60 * 60.0}}) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("memo");
        DayPlacementRequest request;
        request.tasks = {UnifiedTask(test::reminder(id, day(c.dueDay), false), test::meta(id, 75 * 60.0))};
        request.day = monday;
        request.preferences = preferences;
        request.reservedSeconds[id][monday] = 75 * 60.0;
        if (c.tomorrowShare > 0.0)
            request.reservedSeconds[id][day(1)] = c.tomorrowShare;
        request.workTargetSeconds = 8 * 3600.0;
        request.ignoresWorkAheadCap = true;

        const std::vector<ScheduledBlockRef> blocks = harness.engine->placeDay(events, request);

        double placed = 0.0;
        bool lateGap = false;
        for (const ScheduledBlockRef& block : blocks) {
            if (!isWorkBlock(*block) || block->taskID() != id)
                continue;
            placed += block->duration();
            EXPECT_GE(block->duration(), 900.0);
            lateGap = lateGap || block->scheduledTime() == berlin(2026, 12, 14, 16, 45);
        }
        EXPECT_DOUBLE_EQ(placed, c.placed);
        EXPECT_EQ(lateGap, c.placed > 3600.0);
        // What the day could not hold of its share is named; a share held whole is not.
        EXPECT_EQ(harness.engine->lastUnplacedTaskIDs.contains(id), c.placed < 75 * 60.0);
    }
}

// Work due by noon that still owes more than its share of the day, once the gaps before noon are gone,
// takes the room of work due days later laid before noon; the later work's time leaves the day, named.
TEST_F(DeadlineWindow, WorkDueByNoonTakesTheRoomOfWorkDueDaysLaterBeforeNoon)
{
    // Gaps of 105 minutes and an hour: 09:00-10:45 and 16:00-17:00.
    meeting(berlin(2026, 12, 14, 10, 45), berlin(2026, 12, 14, 16));
    const QString later = QStringLiteral("later");
    const QString noon = QStringLiteral("noon");
    DayPlacementRequest request;
    request.tasks = {UnifiedTask(test::reminder(later, day(3), false), test::meta(later, 100 * 60.0)),
                     UnifiedTask(test::reminder(noon, berlin(2026, 12, 14, 12)), test::meta(noon, 45 * 60.0))};
    request.day = monday;
    request.preferences = preferences;
    request.reservedSeconds[later][monday] = 100 * 60.0;
    // A quarter hour of it an earlier day could not hold.
    request.reservedSeconds[noon][monday] = 30 * 60.0;
    request.workTargetSeconds = 8 * 3600.0;
    request.ignoresWorkAheadCap = true;

    const std::vector<ScheduledBlockRef> blocks = harness.engine->placeDay(events, request);

    std::map<QString, double> placed;
    double noonInTime = 0.0;
    for (const ScheduledBlockRef& block : blocks) {
        if (!isWorkBlock(*block))
            continue;
        placed[block->taskID()] += block->duration();
        if (block->taskID() == noon)
            noonInTime += std::max(0.0, std::min(block->endTime(), berlin(2026, 12, 14, 12)) - block->scheduledTime());
        for (const ScheduledBlockRef& other : blocks) {
            if (other != block && isWorkBlock(*other)) {
                EXPECT_FALSE(other->scheduledTime() < block->endTime() && block->scheduledTime() < other->endTime());
            }
        }
    }
    EXPECT_DOUBLE_EQ(noonInTime, 45 * 60.0);
    EXPECT_DOUBLE_EQ(placed[later], 85 * 60.0);
    EXPECT_TRUE(harness.engine->lastUnplacedTaskIDs.contains(later));
    EXPECT_FALSE(harness.engine->lastUnplacedTaskIDs.contains(noon));
}

// Two tasks locked to the same hour: the older keeps it, in whichever order the tasks were read.
TEST(FixedTimeCollision, TheOlderTaskKeepsTheSharedTimeWhateverTheInputOrder)
{
    test::EngineHarness harness(berlin(2026, 12, 15, 7));
    const Date ten = berlin(2026, 12, 15, 10);
    const auto locked = [&](const char* id, Date created) {
        auto reminder = test::reminder(QString::fromLatin1(id));
        reminder->creationDate = created;
        auto meta = test::meta(QString::fromLatin1(id), 3600);
        meta->setIsLocked(true);
        meta->setLockedStartTime(ten);
        return UnifiedTask(reminder, meta);
    };
    const UnifiedTask older = locked("zeta", berlin(2026, 12, 1));
    const UnifiedTask newer = locked("alpha", berlin(2026, 12, 10));
    for (const auto& order : {std::vector<UnifiedTask>{older, newer}, std::vector<UnifiedTask>{newer, older}}) {
        DayPlacementRequest request;
        request.tasks = order;
        request.day = ten;
        request.preferences = test::openEveryDay(540, 1020);
        const std::vector<ScheduledBlockRef> blocks = harness.engine->placeDay(std::vector<CalendarEventSnapshot>{}, request);
        QString atTen;
        for (const ScheduledBlockRef& block : blocks) {
            if (isWorkBlock(*block) && block->scheduledTime() == ten)
                atTen = block->taskID();
        }
        EXPECT_EQ(atTen.toStdString(), "zeta") << order.front().id().toStdString();
    }
}

}  // namespace
}  // namespace mirn
