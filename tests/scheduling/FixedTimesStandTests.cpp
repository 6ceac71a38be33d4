// The times a person fixed (a typed "at" time, a lock) stand in a composed window at their instant and
// for their whole length, as a meeting would, whatever the waking hours, the daily limit or the day's
// pacing share; a lock's rest is dated work held before its due. Weekdays open 09:00-17:00, the
// weekend closed, the default wake hour (08:00); the clock at 06:00 on Monday 14 December 2026.
#include "SchedulingTestSupport.h"
#include "support/ComposedWindow.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

#include <map>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

struct FixedWindow : ::testing::Test {
    test::EngineHarness harness{berlin(2026, 12, 14, 6)};
    SchedulingPreferencesSnapshot preferences = test::openWeekdays(9 * 60, 17 * 60);
    std::vector<UnifiedTask> tasks;
    std::vector<CalendarEventSnapshot> events;
    std::vector<HardReservation> sealed;
    std::map<QString, double> plannedBefore;
    // Tasks a drag or a pin held to a day, as the planner's state lists them.
    std::map<QString, Date> heldToDay;
    double dailyCeiling = 36000.0;

    UnifiedTask& add(const QString& id, double minutes, std::optional<Date> due = std::nullopt)
    {
        tasks.emplace_back(test::reminder(id, due, due.has_value()), test::meta(id, minutes * 60.0));
        tasks.back().meta()->setCognitiveLoad(0.5);
        return tasks.back();
    }

    // A task typed with its time ("dentist tuesday 7:15am 45m"): the whole task at that time.
    void typed(const QString& id, Date at, double minutes)
    {
        tasks.emplace_back(test::reminder(id, at, true), test::meta(id, minutes * 60.0));
        tasks.back().meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    }

    // A share of a longer task locked at a time for a length.
    void locked(const QString& id, double owedMinutes, Date at, double minutes, std::optional<Date> due = std::nullopt)
    {
        UnifiedTask& task = add(id, owedMinutes, due);
        task.meta()->setLockedStartTime(at);
        task.meta()->setLockedDuration(minutes * 60.0);
    }

    // Undated work enough to fill every open hour of the window.
    void fillWithUndatedWork(int count = 24)
    {
        for (int n = 0; n < count; ++n)
            add(QStringLiteral("filler-%1").arg(n, 2, 10, QLatin1Char('0')), 120);
    }

    void meeting(Date start, Date end) { test::addMeeting(events, start, end, QStringLiteral("Team meeting")); }

    // A share of the task's work sealed on a day the person locked in with the evening ritual.
    void lockedIn(const QString& id, Date at, double minutes)
    {
        HardReservation share;
        share.taskID = id;
        share.kind = HardReservation::Kind::lock;
        share.span = {at, at + minutes * 60.0};
        share.lengthHeld = true;
        sealed.push_back(share);
    }

    WindowComposition compose(int days = 7)
    {
        WindowCompositionInput input;
        input.tasks = tasks;
        input.windowStart = berlin(2026, 12, 14);
        input.days = days;
        input.preferences = preferences;
        input.events = events;
        input.workAheadEnabled = true;
        input.dailyCeilingSeconds = dailyCeiling;
        input.sealedShares = sealed;
        input.plannedOutsideWindow = plannedBefore;
        input.lockedDayByTask = heldToDay;
        for (const HardReservation& share : sealed) {
            const Date day = harness.engine->calendar().startOfDay(share.span.start);
            input.lockedDayByTask[share.taskID] = day;
            input.committedDays.insert(day);
        }
        return test::composeWindowWithItsRoom(harness.engine, input);
    }

    static double work(const WindowComposition& composition, const QString& id, Date from, Date to)
    {
        return test::workWithin(composition, id, from, to);
    }

    // The task's block starts at the time and holds the whole length there, and no other work lies in it.
    static void expectStands(const WindowComposition& composition, const QString& id, Date at, double minutes)
    {
        bool found = false;
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (!isWorkBlock(*block))
                continue;
            if (block->taskID() == id && block->scheduledTime() == at) {
                found = true;
                EXPECT_NEAR(block->duration(), minutes * 60.0, 1.0) << "the fixed time cut";
            } else if (block->taskID() != id) {
                EXPECT_FALSE(block->scheduledTime() < at + minutes * 60.0 && at < block->endTime())
                    << qPrintable(block->taskID()) << " laid over the fixed time";
            }
        }
        EXPECT_TRUE(found) << "no block at the fixed time";
    }
};

// A typed time before the wake hour was moved into the open hours or dropped; one in the evening
// stood. Before the wake hour it stands too, marked and named.
TEST_F(FixedWindow, ATypedTimeStandsAtAnyHourOfItsDay)
{
    struct Case {
        const char* name;
        Date at;
        double minutes;
        bool outsideWaking;
    };
    for (const Case& c : {Case{"07:15 for 45 minutes", berlin(2026, 12, 15, 7, 15), 45, true},
                          Case{"07:30 for two hours, into the open hours", berlin(2026, 12, 15, 7, 30), 120, true},
                          Case{"19:00 in the evening", berlin(2026, 12, 15, 19), 60, false}}) {
        SCOPED_TRACE(c.name);
        tasks.clear();
        fillWithUndatedWork();
        typed(QStringLiteral("run"), c.at, c.minutes);
        const WindowComposition composition = compose();
        expectStands(composition, QStringLiteral("run"), c.at, c.minutes);
        EXPECT_NEAR(work(composition, QStringLiteral("run"), berlin(2026, 12, 14), berlin(2026, 12, 21)), c.minutes * 60.0, 1.0)
            << "typed work laid elsewhere as well";
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (block->taskID() == QStringLiteral("run") && c.outsideWaking) {
                EXPECT_TRUE(block->explanationText.has_value()) << "a time outside the waking hours stands unmarked";
            }
        }
    }
}

// A typed time of 135-180 minutes was cut to two hours (the rest laid on earlier days) or dropped, and
// other work laid over it.
TEST_F(FixedWindow, ALongTypedTimeStandsWhole)
{
    for (const double minutes : {135.0, 165.0, 180.0}) {
        SCOPED_TRACE(minutes);
        tasks.clear();
        fillWithUndatedWork();
        add(QStringLiteral("report"), 240, berlin(2026, 12, 16, 12));
        typed(QStringLiteral("workshop"), berlin(2026, 12, 16, 10), minutes);
        const WindowComposition composition = compose();
        expectStands(composition, QStringLiteral("workshop"), berlin(2026, 12, 16, 10), minutes);
        EXPECT_NEAR(work(composition, QStringLiteral("workshop"), berlin(2026, 12, 14), berlin(2026, 12, 21)), minutes * 60.0, 1.0);
    }
}

// A lock on an undated task that owes far more than its share of the day got nothing at its time, and
// other work was laid in the locked span.
TEST_F(FixedWindow, ALockStandsWhateverTheDaysShare)
{
    for (const double minutes : {30.0, 60.0, 90.0}) {
        SCOPED_TRACE(minutes);
        tasks.clear();
        fillWithUndatedWork(30);
        locked(QStringLiteral("thesis"), 210, berlin(2026, 12, 17, 11), minutes);
        const WindowComposition composition = compose();
        expectStands(composition, QStringLiteral("thesis"), berlin(2026, 12, 17, 11), minutes);
    }
}

// The rest of a locked dated task was laid on a closed day, after its due or nowhere; it is held before
// the due as any dated work is.
TEST_F(FixedWindow, TheRestOfALockedDatedTaskIsHeldBeforeItsDue)
{
    fillWithUndatedWork();
    add(QStringLiteral("slides"), 180, berlin(2026, 12, 17, 17));
    add(QStringLiteral("budget"), 240, berlin(2026, 12, 18, 17));
    locked(QStringLiteral("grant"), 300, berlin(2026, 12, 15, 10), 60, berlin(2026, 12, 17, 17));
    const WindowComposition composition = compose();
    expectStands(composition, QStringLiteral("grant"), berlin(2026, 12, 15, 10), 60);
    EXPECT_NEAR(work(composition, QStringLiteral("grant"), berlin(2026, 12, 14), berlin(2026, 12, 17, 17)), 300 * 60.0, 1.0)
        << "the rest not held before the due";
    EXPECT_NEAR(work(composition, QStringLiteral("slides"), berlin(2026, 12, 14), berlin(2026, 12, 17, 17)), 180 * 60.0, 1.0);
    bool reserved = false;
    for (const ScheduledBlockRef& block : composition.blocks) {
        if (block->taskID() == QStringLiteral("grant") && block->scheduledTime() != berlin(2026, 12, 15, 10))
            reserved = reserved || (block->reasoning() && block->reasoning()->startsWith(QStringLiteral("deadline-reservation")));
    }
    EXPECT_TRUE(reserved) << "the rest's blocks carry no reservation";
}

// A typed time lost to the day's work limit once the list's work (here two locks) had spent it.
TEST_F(FixedWindow, ATypedTimeStandsOnceTheDaysLimitIsSpent)
{
    fillWithUndatedWork(30);
    for (int n = 0; n < 8; ++n)
        add(QStringLiteral("due-%1").arg(n), 60, berlin(2026, 12, 15, 17));
    dailyCeiling = 3 * 3600.0;
    locked(QStringLiteral("essay"), 240, berlin(2026, 12, 15, 9), 90);
    locked(QStringLiteral("thesis"), 240, berlin(2026, 12, 15, 13), 90);
    typed(QStringLiteral("call mum"), berlin(2026, 12, 15, 21), 60);
    const WindowComposition composition = compose();
    expectStands(composition, QStringLiteral("call mum"), berlin(2026, 12, 15, 21), 60);
}

// The first placement of a task typed over a long list ("evening tomorrow at 9pm 1h") sent the typed
// time to the ordinary flow once the day's work had spent the limit, and it got no block.
TEST_F(FixedWindow, AFirstPlacementLaysATypedTimeOverASpentLimit)
{
    typed(QStringLiteral("call mum"), berlin(2026, 12, 15, 21), 60);
    DayPlacementRequest request;
    request.tasks = tasks;
    request.day = berlin(2026, 12, 15);
    request.preferences = preferences;
    request.dailyCeilingSeconds = 36000.0;
    request.secondsAlreadyUsed = 36000.0 - 1800.0;  // the list's work laid on the day already
    request.extraBusyIntervals = {{berlin(2026, 12, 15, 9), berlin(2026, 12, 15, 17)}};
    const std::vector<ScheduledBlockRef> placed = harness.engine->placeDay(std::vector<CalendarEventSnapshot>{}, request);
    WindowComposition composition;
    composition.blocks = placed;
    expectStands(composition, QStringLiteral("call mum"), berlin(2026, 12, 15, 21), 60);
}

// Where a fixed time cannot stand as typed (over a meeting, over another fixed time, on a closed day) it
// keeps its place, marked, and is named; it is never laid elsewhere.
TEST_F(FixedWindow, AFixedTimeThatCannotStandKeepsItsPlaceMarked)
{
    fillWithUndatedWork();
    meeting(berlin(2026, 12, 15, 10), berlin(2026, 12, 15, 11));
    typed(QStringLiteral("over the meeting"), berlin(2026, 12, 15, 10, 30), 60);
    typed(QStringLiteral("on saturday"), berlin(2026, 12, 19, 11), 45);
    typed(QStringLiteral("first"), berlin(2026, 12, 16, 14), 60);
    typed(QStringLiteral("second"), berlin(2026, 12, 16, 14, 30), 60);
    const WindowComposition composition = compose();
    for (const auto& [id, at, minutes] : {std::tuple{QStringLiteral("over the meeting"), berlin(2026, 12, 15, 10, 30), 60.0},
                                          std::tuple{QStringLiteral("on saturday"), berlin(2026, 12, 19, 11), 45.0},
                                          std::tuple{QStringLiteral("second"), berlin(2026, 12, 16, 14, 30), 60.0}}) {
        SCOPED_TRACE(qPrintable(id));
        bool kept = false;
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (block->taskID() != id || !isWorkBlock(*block))
                continue;
            EXPECT_EQ(block->scheduledTime(), at) << "laid elsewhere";
            EXPECT_NEAR(block->duration(), minutes * 60.0, 1.0);
            EXPECT_TRUE(block->explanationText.has_value()) << "not told";
            kept = true;
        }
        EXPECT_TRUE(kept);
    }
    for (const ScheduledBlockRef& block : composition.blocks) {
        if (block->taskID() == QStringLiteral("first")) {
            EXPECT_EQ(block->scheduledTime(), berlin(2026, 12, 16, 14));
            EXPECT_NEAR(block->duration(), 3600.0, 1.0);
            EXPECT_FALSE(block->explanationText.has_value()) << "the earlier fixed time stands as typed";
        }
    }
}

// A lock cut where a later typed time starts gave up the rest of its length without a word.
TEST_F(FixedWindow, ALockCutShortByALaterFixedTimeSaysSo)
{
    fillWithUndatedWork();
    locked(QStringLiteral("thesis"), 210, berlin(2026, 12, 16, 12, 45), 45);
    typed(QStringLiteral("dentist"), berlin(2026, 12, 16, 13, 15), 30);
    const WindowComposition composition = compose();
    expectStands(composition, QStringLiteral("dentist"), berlin(2026, 12, 16, 13, 15), 30);
    bool told = false;
    for (const ScheduledBlockRef& block : composition.blocks) {
        if (block->taskID() == QStringLiteral("thesis") && block->scheduledTime() == berlin(2026, 12, 16, 12, 45)) {
            EXPECT_NEAR(block->duration(), 30 * 60.0, 1.0);
            told = block->explanationText && block->explanationText->contains(QStringLiteral("dentist"));
        }
    }
    EXPECT_TRUE(told) << "the lock cut short is not told why";
}

// A share sealed for tomorrow was laid again elsewhere once a meeting arrived over it, or once it lay
// outside the day's hours, and dropped once a time typed for another task came over it; it stands where
// the person locked it in, marked over the meeting, the typed time beside it.
TEST_F(FixedWindow, ASharesLockedInForItsDayStandWhereTheyWereSealed)
{
    fillWithUndatedWork();
    add(QStringLiteral("grant"), 180, berlin(2026, 12, 17, 17));
    add(QStringLiteral("notes"), 90);
    lockedIn(QStringLiteral("grant"), berlin(2026, 12, 15, 10), 60);
    lockedIn(QStringLiteral("notes"), berlin(2026, 12, 15, 16, 30), 60);
    add(QStringLiteral("report"), 75, berlin(2026, 12, 16, 17));
    lockedIn(QStringLiteral("report"), berlin(2026, 12, 15, 14), 75);
    typed(QStringLiteral("dentist"), berlin(2026, 12, 15, 14), 30);
    meeting(berlin(2026, 12, 15, 10, 30), berlin(2026, 12, 15, 11, 30));
    const WindowComposition composition = compose();
    std::map<QString, const ScheduledBlock*> atShare;
    for (const ScheduledBlockRef& block : composition.blocks) {
        for (const HardReservation& share : sealed) {
            if (block->taskID() == share.taskID && block->scheduledTime() == share.span.start && isWorkBlock(*block))
                atShare[share.taskID] = block.get();
        }
    }
    ASSERT_TRUE(atShare.contains(QStringLiteral("grant"))) << "the share under the new meeting was laid elsewhere";
    EXPECT_NEAR(atShare[QStringLiteral("grant")]->duration(), 3600.0, 1.0);
    EXPECT_EQ(atShare[QStringLiteral("grant")]->conflictingEventName, QStringLiteral("Team meeting"));
    ASSERT_TRUE(atShare.contains(QStringLiteral("notes"))) << "the share past the day's end was laid elsewhere";
    EXPECT_NEAR(atShare[QStringLiteral("notes")]->duration(), 3600.0, 1.0);
    ASSERT_TRUE(atShare.contains(QStringLiteral("report"))) << "the share under the typed time was dropped";
    EXPECT_NEAR(atShare[QStringLiteral("report")]->duration(), 75 * 60.0, 1.0);
    EXPECT_NEAR(work(composition, QStringLiteral("dentist"), berlin(2026, 12, 15, 14), berlin(2026, 12, 15, 14, 30)), 1800.0, 1.0)
        << "the typed time does not stand";
    EXPECT_NEAR(work(composition, QStringLiteral("grant"), berlin(2026, 12, 14), berlin(2026, 12, 17, 17)), 180 * 60.0, 1.0)
        << "the rest of the locked-in task is not held before its due";
}

// A lock (or a sealed share) in the window held its whole length though part of the task's work was
// already planned before the window: three hours worked 27 minutes, 84 minutes kept today, and a
// 90-minute lock on Wednesday drew 21 minutes the task no longer owes. It holds what is owed there,
// and nothing once today's plan holds all of it.
TEST_F(FixedWindow, AFixedTimeHoldsNoMoreThanTheTaskOwesBeyondWhatIsPlannedBeforeTheWindow)
{
    struct Case {
        const char* name;
        double lockMinutes;
        bool sealedShare;
        double beforeMinutes;
        double heldMinutes;
    };
    const Date at = berlin(2026, 12, 16, 13);
    for (const Case& c : {Case{"a lock longer than what is owed", 90, false, 84, 69}, Case{"a lock within it", 60, false, 84, 60},
                          Case{"a share sealed for its day", 90, true, 84, 69}, Case{"nothing left for the window", 90, false, 153, 0}}) {
        SCOPED_TRACE(c.name);
        tasks.clear();
        sealed.clear();
        fillWithUndatedWork();
        UnifiedTask& report = add(QStringLiteral("report"), 180);
        report.meta()->setPortionCompletedSeconds(27 * 60.0);
        if (c.sealedShare) {
            lockedIn(QStringLiteral("report"), at, c.lockMinutes);
        } else {
            report.meta()->setLockedStartTime(at);
            report.meta()->setLockedDuration(c.lockMinutes * 60.0);
        }
        plannedBefore[QStringLiteral("report")] = c.beforeMinutes * 60.0;
        const WindowComposition composition = compose();
        if (c.heldMinutes > 0.0)
            expectStands(composition, QStringLiteral("report"), at, c.heldMinutes);
        EXPECT_NEAR(work(composition, QStringLiteral("report"), berlin(2026, 12, 14), berlin(2026, 12, 21)), (153 - c.beforeMinutes) * 60.0, 1.0);
        EXPECT_DOUBLE_EQ(composition.conservation.totalUnaccountedSeconds, 0.0);
    }
}

// A lock dragged onto a day, on work past its due or undated, owing more than the lock: the day it is
// held to was dealt the rest, and the placer took the lock's length off that share again, so up to
// that much was neither laid nor named there. The rest is laid on an open day; a closed day (every day
// closed here) names it as not fitting.
TEST_F(FixedWindow, TheRestOfALockIsLaidOrNamedOnItsDay)
{
    struct Case {
        const char* name;
        std::optional<Date> due;
        bool open;
    };
    const Date at = berlin(2026, 12, 16, 13);
    for (const Case& c : {Case{"past its due, on an open day", berlin(2026, 12, 11, 17), true},
                          Case{"undated, on an open day", std::nullopt, true},
                          Case{"past its due, on a closed day", berlin(2026, 12, 11, 17), false}}) {
        SCOPED_TRACE(c.name);
        tasks.clear();
        preferences = test::openWeekdays(9 * 60, 17 * 60);
        if (!c.open) {
            for (DayAvailability& day : preferences.availability.days)
                day = DayAvailability{};
        }
        locked(QStringLiteral("report"), 180, at, 105, c.due);
        tasks.back().meta()->setPortionCompletedSeconds(31 * 60.0);
        heldToDay[QStringLiteral("report")] = harness.engine->calendar().startOfDay(at);
        const WindowComposition composition = compose();
        expectStands(composition, QStringLiteral("report"), at, 105);
        const double planned = work(composition, QStringLiteral("report"), berlin(2026, 12, 14), berlin(2026, 12, 21));
        if (c.open) {
            EXPECT_NEAR(planned, 149 * 60.0, 1.0) << "the lock's rest not laid, or laid twice";
        } else {
            EXPECT_NEAR(planned, 105 * 60.0, 1.0);
            EXPECT_TRUE(composition.engineUnplacedIDs.contains(QStringLiteral("report"))) << "the lock's day left its rest unnamed";
        }
        EXPECT_DOUBLE_EQ(composition.conservation.totalUnaccountedSeconds, 0.0);
    }
}

// A lock near the end of its task: the last stretch beside it is laid on its day, however short, and never
// lost to the rule that keeps a day's second piece from being a scrap.
TEST_F(FixedWindow, TheLastStretchBesideALockIsLaidHoweverShort)
{
    const Date at = berlin(2026, 12, 16, 13);
    // 15 minutes left of the hour, or worked to its last seconds (the near-done quarter hour it still keeps).
    for (const double worked : {45.0, 59.5}) {
        SCOPED_TRACE(worked);
        tasks.clear();
        locked(QStringLiteral("read"), 60, at, 5);
        tasks.back().meta()->setPortionCompletedSeconds(worked * 60.0);
        heldToDay[QStringLiteral("read")] = harness.engine->calendar().startOfDay(at);
        const WindowComposition composition = compose();
        expectStands(composition, QStringLiteral("read"), at, 5);
        EXPECT_NEAR(work(composition, QStringLiteral("read"), berlin(2026, 12, 14), berlin(2026, 12, 21)), 15 * 60.0, 1.0)
            << "the last stretch beside the lock was lost";
        EXPECT_DOUBLE_EQ(composition.conservation.totalUnaccountedSeconds, 0.0);
    }
}

// Work near done due on a sealed day, with no room left before it, was held by the reservation and named
// nowhere: the accounting read it as owing nothing, though it still keeps its last quarter hour.
TEST_F(FixedWindow, WorkNearDoneThatFindsNoRoomBeforeItsDueIsNamed)
{
    meeting(berlin(2026, 12, 14, 8), berlin(2026, 12, 14, 22));
    add(QStringLiteral("notes"), 60);
    lockedIn(QStringLiteral("notes"), berlin(2026, 12, 15, 9), 60);
    add(QStringLiteral("flights"), 30, berlin(2026, 12, 15, 17)).meta()->setPortionCompletedSeconds(33 * 60.0);
    const WindowComposition composition = compose();
    const bool laid = work(composition, QStringLiteral("flights"), berlin(2026, 12, 14), berlin(2026, 12, 21)) > 0.0;
    EXPECT_TRUE(laid || composition.unplacedIDs.contains(QStringLiteral("flights"))) << "neither laid nor named";
    EXPECT_DOUBLE_EQ(composition.conservation.totalUnaccountedSeconds, 0.0);
}

}  // namespace
}  // namespace mirn
