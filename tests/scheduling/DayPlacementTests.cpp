/*
 * Checks how the engine lays out a single day: fixed times, sittings and breaks, caps and
 * deferrals, calendar events, and days with unusual hours. Most tests build a DayFixture, fill its
 * request and events, call place() and then look at one task's blocks through workOf(). The engine
 * also keeps lists of unplaced and deferred tasks from its latest placement, so these are read
 * after the call they belong to. Tests that read the log create the capture before placing.
 * Besides its own expectations, a test that uses place() gets the fixture's checks for order,
 * overlap and minimum length.
 */
#include "DayPlacementTestSupport.h"

#include "calendar/CalendarEventSnapshot.h"
#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace mirn::test {
namespace {

// Also serves as the key for per-day shares, which the fixture looks up by the start of the day.
const platform::Date kPlacedMonday = berlin(2026, 3, 2);

platform::Date placedMonday(int hour, int minute = 0)
{
    return berlin(2026, 3, 2, hour, minute);
}

// Touching does not count: a block from 10:00 to 11:00 does not overlap an interval that starts at
// 11:00.
bool placedOverlaps(const ScheduledBlock& block, const DateInterval& interval)
{
    return block.scheduledTime() < interval.end && interval.start < block.endTime();
}

TEST(DayPlacement, LockedBlockKeepsItsTimeAndNothingIsLaidOverItWhenTheDayHasBegun)
{
    // The clock stands at 10:20, twenty minutes into the locked hour, so the lock starts in the
    // past and must still be laid from 10:00 rather than from now.
    DayFixture fixture(placedMonday(10, 20), kPlacedMonday);
    UnifiedTask locked = placerTask(QStringLiteral("locked"), 3600.0, 0.5);
    locked.meta()->setLockedStartTime(placedMonday(10));
    fixture.request.tasks = {locked};
    // Loads climb from 0.3 to 0.7. The last task, t4, has the 45-minute minimum of heavy work but
    // owes only 30 minutes, so its single short sitting is allowed.
    for (int i = 0; i < 5; ++i)
        fixture.request.tasks.push_back(placerTask(QStringLiteral("t%1").arg(i), 1800.0, 0.3 + 0.1 * i));

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto lockedBlocks = DayFixture::workOf(blocks, QStringLiteral("locked"));
    ASSERT_EQ(lockedBlocks.size(), 1u);
    EXPECT_EQ(lockedBlocks.front()->scheduledTime(), placedMonday(10));
    EXPECT_EQ(lockedBlocks.front()->reasoning(), QStringLiteral("locked-to-time"));
    EXPECT_TRUE(lockedBlocks.front()->isLockedToTime);
    // Breaks and breathing room are tested here as well as work. The interval starts at 10:20
    // because that is where the usable part of the day begins.
    for (const ScheduledBlockRef& block : blocks) {
        if (block->taskID() == QStringLiteral("locked"))
            continue;
        EXPECT_FALSE(placedOverlaps(*block, DateInterval{placedMonday(10, 20), placedMonday(11)})) << block->taskID().toStdString();
    }
    EXPECT_EQ(DayFixture::workOf(blocks, QStringLiteral("t4")).size(), 1u);
}

// A day that lists a locked task twice laid the lock twice: the second copy found its own time taken,
// went to the next free slot over a time the person typed, and pushed that one off its time.
TEST(DayPlacement, ALockListedTwiceIsLaidOnceAndLeavesATypedTimeWhereItIs)
{
    DayFixture fixture(placedMonday(7), kPlacedMonday);
    // The task owes two hours but keeps one at the lock, so a second hour is left to lay as
    // ordinary work. That hour must not land on the typed time either.
    UnifiedTask locked = placerTask(QStringLiteral("locked"), 7200.0, 0.5);
    locked.meta()->setLockedStartTime(placedMonday(10));
    locked.meta()->setLockedDuration(3600.0);
    UnifiedTask typed = placerTask(QStringLiteral("dentist"), 1800.0, 0.3, placedMonday(11, 15));
    typed.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    // The repeated lock stands after the typed task, so both times are already claimed when the
    // second copy is met in list order.
    fixture.request.tasks = {locked, typed, locked};

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    std::vector<platform::Date> lockedStarts;
    for (const ScheduledBlockRef& block : DayFixture::workOf(blocks, QStringLiteral("locked"))) {
        // Only blocks that came from the lock are collected: those held at it and those moved off
        // it. The remaining hour has neither mark and may start anywhere free.
        if (block->isLockedToTime || block->reasoning() == QStringLiteral("locked-time-unavailable-rerouted"))
            lockedStarts.push_back(block->scheduledTime());
        EXPECT_FALSE(placedOverlaps(*block, DateInterval{placedMonday(11, 15), placedMonday(11, 45)})) << "over the typed time";
    }
    // Comparing the whole list catches a second copy as well as a lock that moved.
    EXPECT_EQ(lockedStarts, std::vector<platform::Date>{placedMonday(10)});
    const auto typedBlocks = DayFixture::workOf(blocks, QStringLiteral("dentist"));
    ASSERT_EQ(typedBlocks.size(), 1u);
    EXPECT_EQ(typedBlocks.front()->scheduledTime(), placedMonday(11, 15));
}

// A block the person locked where it ends as a meeting begins (a drop lands it so) keeps its time:
// touching the meeting is not sharing time with it. A task owing more than the room before the next
// meeting keeps its time with what fits there; only a lock inside the meeting moves.
TEST(DayPlacement, ALockedTimeKeepsWhatFitsBeforeTheNextMeeting)
{
    struct Case {
        const char* name;
        double owedMinutes;
        platform::Date meetingStart;
        // Empty means that no locked block may start at 12:30.
        std::optional<double> minutesAtTheLock;
    };
    // The lock is at 12:30 and the meeting runs until 15:00. A 14:00 start leaves 90 minutes of
    // room and a 13:30 start leaves 60, while a 12:00 start already covers the lock.
    const std::vector<Case> cases{
        {"ends as the meeting begins", 90, placedMonday(14), 90},
        {"owes more than the room before the meeting", 180, placedMonday(14), 90},
        {"the meeting starts inside its sitting", 90, placedMonday(13, 30), 60},
        {"the lock lies inside the meeting", 90, placedMonday(12), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The day closes at 13:00, so the 90-minute cases also show that a lock may run past the
        // closing time.
        DayFixture fixture(placedMonday(8, 30), kPlacedMonday, 9 * 60, 13 * 60);
        UnifiedTask locked = placerTask(QStringLiteral("locked"), c.owedMinutes * 60.0, 0.5);
        locked.meta()->setLockedStartTime(placedMonday(12, 30));
        fixture.request.tasks = {locked};
        fixture.events = {placerEvent(QStringLiteral("m"), c.meetingStart, placedMonday(15))};

        // Stays empty unless a block is both at 12:30 and still marked as locked, so a rerouted
        // sitting is not mistaken for a held one.
        std::optional<double> atTheLock;
        for (const ScheduledBlockRef& block : DayFixture::workOf(fixture.place(), QStringLiteral("locked"))) {
            if (block->scheduledTime() == placedMonday(12, 30) && block->isLockedToTime)
                atTheLock = block->duration() / 60.0;
        }
        EXPECT_EQ(atTheLock, c.minutesAtTheLock);
        // What the lock could not hold is named, not lost, and so is a sitting moved off the lock.
        const bool named = !atTheLock || *atTheLock < c.owedMinutes;
        EXPECT_EQ(fixture.engine().lastUnplacedTaskIDs.contains(QStringLiteral("locked")), named);
    }
}

// A lock that kept the length of the block the person put there lays that length at its time and the
// rest of the day's share around it, as other work; a lock made before lengths were kept lays the share
// at its time, and a kept length longer than the task owes lays what it owes.
TEST(DayPlacement, ALockWithAKeptLengthLaysThatLengthAndTheRestOfTheShareAroundIt)
{
    struct Case {
        const char* name;
        double owedMinutes;
        // Empty stands for a lock without a stored length, which then takes the whole share.
        std::optional<double> keptMinutes;
        double minutesAtTheLock;
    };
    // With 100 owed and 60 kept, 60 lie at the lock and 40 elsewhere. With 40 owed, a kept length
    // of 90 is cut to 40.
    const std::vector<Case> cases{
        {"kept shorter than the day's share", 100, 60, 60},
        {"no kept length", 100, std::nullopt, 100},
        {"kept longer than the task owes", 40, 90, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DayFixture fixture(placedMonday(8, 30), kPlacedMonday);
        UnifiedTask locked = placerTask(QStringLiteral("locked"), c.owedMinutes * 60.0, 0.5);
        locked.meta()->setLockedStartTime(placedMonday(10));
        locked.meta()->setLockedDuration(c.keptMinutes ? std::optional<double>(*c.keptMinutes * 60.0) : std::nullopt);
        // An hour of other work competes for the free time, so the rest of the locked task's share
        // has to find room beside it.
        fixture.request.tasks = {locked, placerTask(QStringLiteral("other"), 3600.0, 0.4)};

        // Held in a variable because the iterator found next points into it.
        const std::vector<ScheduledBlockRef> work = DayFixture::workOf(fixture.place(), QStringLiteral("locked"));
        const auto atTheLock = std::find_if(work.begin(), work.end(), [](const ScheduledBlockRef& block) {
            return block->scheduledTime() == placedMonday(10) && block->isLockedToTime;
        });
        ASSERT_NE(atTheLock, work.end());
        EXPECT_DOUBLE_EQ((*atTheLock)->duration(), c.minutesAtTheLock * 60.0);
        double planned = 0.0;
        for (const ScheduledBlockRef& block : work) {
            // The block at the lock is part of the sum, so the first case needs 60 + 40 = 100
            // minutes, give or take one.
            planned += block->duration();
            if (block != *atTheLock) {
                EXPECT_FALSE(placedOverlaps(*block, DateInterval{placedMonday(10), (*atTheLock)->endTime()}));
            }
        }
        EXPECT_NEAR(planned, c.owedMinutes * 60.0, 60.0) << "the rest of the day's share is laid around the lock";
    }
}

// An earlier lock's share ends at a later fixed time only when that later task stays there: when it is
// moved off its time or not laid at all, the earlier lock keeps what fits up to the next busy time
// instead of a piece under its minimum beside an empty stretch.
TEST(DayPlacement, AnEarlierLockEndsAtALaterFixedTimeOnlyWhenThatTaskStaysThere)
{
    const auto wednesday = [](int hour, int minute = 0) { return berlin(2026, 3, 4, hour, minute); };
    struct Fixed {
        const char* id;
        double minutes;
        platform::Date at;
        // Chooses how the time is fixed: by a due moment with done_at semantics, or by a lock.
        bool doneAt = false;
    };
    struct Case {
        const char* name;
        qint64 openFromMinute;
        qint64 openUntilMinute;
        std::vector<std::pair<platform::Date, platform::Date>> meetings;
        std::vector<Fixed> later;
        double firstMinutes;
    };
    // The first task is locked at 10:00 and owes an hour. In the first case only 20 minutes lie
    // between 10:10 and the meeting at 10:30, under the 25-minute minimum of a 0.5 load, so the
    // later lock gives way and the first runs to 10:30. In the second case 10:00 to 10:30 is the
    // only free stretch. In the third the first stops at the 10:20 lock. In the last, 15 minutes
    // fit at 10:10, so the first gets 10.
    const std::vector<Case> cases{
        {"the later lock is rerouted for lack of room", 9 * 60, 17 * 60,
         {{wednesday(10, 30), wednesday(11, 30)}},
         {{"second", 120, wednesday(10, 10)}},
         30},
        {"the later lock finds no room at all", 9 * 60, 11 * 60,
         {{wednesday(9), wednesday(10)}, {wednesday(10, 30), wednesday(11)}},
         {{"second", 120, wednesday(10, 10)}},
         30},
        {"a done-at time lies under a lock after it", 9 * 60, 17 * 60,
         {},
         {{"second", 60, wednesday(10, 10), true}, {"third", 30, wednesday(10, 20)}},
         20},
        {"the later lock stays at its time", 9 * 60, 17 * 60,
         {{wednesday(10, 30), wednesday(11, 30)}},
         {{"second", 15, wednesday(10, 10)}},
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is set to the evening before, so none of the day has passed and only the
        // meetings and fixed times limit the first lock.
        DayFixture fixture(berlin(2026, 3, 3, 20), berlin(2026, 3, 4), c.openFromMinute, c.openUntilMinute);
        UnifiedTask first = placerTask(QStringLiteral("first"), 3600.0, 0.5);
        first.meta()->setLockedStartTime(wednesday(10));
        fixture.request.tasks = {first};
        for (const Fixed& f : c.later) {
            UnifiedTask task = placerTask(QString::fromLatin1(f.id), f.minutes * 60.0, 0.5,
                                          f.doneAt ? std::optional<platform::Date>(f.at) : std::nullopt);
            // A task gets one kind of fixed time, never both; the done-at kind already carries its
            // moment as the due date.
            if (f.doneAt)
                task.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
            else
                task.meta()->setLockedStartTime(f.at);
            fixture.request.tasks.push_back(task);
        }
        for (std::size_t i = 0; i < c.meetings.size(); ++i)
            fixture.events.push_back(
                placerEvent(QString::number(i), c.meetings[i].first, c.meetings[i].second));

        const auto blocks = DayFixture::workOf(fixture.place(), QStringLiteral("first"));

        // The lock has no kept length, so what does not fit is not laid elsewhere in the day. It
        // is only named in the unplaced list.
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks.front()->scheduledTime(), wednesday(10));
        EXPECT_TRUE(blocks.front()->isLockedToTime);
        // In the last case this is 10 minutes, below the usual minimum piece. The fixture accepts
        // it because the block ends exactly where the next lock starts.
        EXPECT_DOUBLE_EQ(blocks.front()->duration(), c.firstMinutes * 60.0);
        EXPECT_TRUE(fixture.engine().lastUnplacedTaskIDs.contains(QStringLiteral("first"))) << "the rest is named";
    }
}

// A time the person locked keeps holding after their hours of that day change to leave it out, as
// long as they are awake then, as a time they wrote does; a lock in the night does not.
TEST(DayPlacement, ALockedTimeOutsideTheChangedHoursHoldsWhileThePersonIsAwake)
{
    struct Case {
        const char* name;
        platform::Date lock;
        bool holds;
    };
    // The hours are 13:00 to 17:00 and the person is awake from 07:00 to 23:00. 09:00 is outside
    // the first but inside the second; 04:00 is outside both.
    for (const Case& c : {Case{"morning before the hours", placedMonday(9), true}, Case{"in the night", placedMonday(4), false}}) {
        SCOPED_TRACE(c.name);
        // The clock starts at 03:00, so both locks are still ahead and neither can fail for being
        // in the past.
        DayFixture fixture(placedMonday(3), kPlacedMonday, 13 * 60, 17 * 60);
        fixture.request.preferences.wakeTime = timeOfDay(7, 0);
        fixture.request.preferences.bedTime = timeOfDay(23, 0);
        UnifiedTask locked = placerTask(QStringLiteral("locked"), 30 * 60.0, 0.5);
        locked.meta()->setLockedStartTime(c.lock);
        fixture.request.tasks = {locked};

        // Calls the engine directly, so the fixture's checks do not run and only the lock itself
        // is judged.
        const auto blocks = DayFixture::workOf(fixture.engine().placeDay(fixture.events, fixture.request), QStringLiteral("locked"));
        // For the night lock this asks only that nothing is held at 04:00. Whether the work lands
        // elsewhere is left open.
        const bool held = std::any_of(blocks.begin(), blocks.end(), [&](const ScheduledBlockRef& block) {
            return block->scheduledTime() == c.lock && block->isLockedToTime;
        });
        EXPECT_EQ(held, c.holds);
    }
}

TEST(DayPlacement, ReroutedFixedBlockIsBookedSoALaterDoneAtTaskDoesNotStayOnTopOfIt)
{
    // 09:00-11:15: the first lock takes 10:00-11:00, the second is rerouted into 09:00-10:00, and the
    // done-at task at 09:30 would share time with wherever it went.
    DayFixture fixture(placedMonday(7), kPlacedMonday, 9 * 60, 11 * 60 + 15);
    // The second task needs 30 minutes, and after the first lock only 11:00 to 11:15 is left. The
    // hour before 10:00 is its one way out, and the done-at task wants 09:30 to 09:50 in that same
    // hour.
    UnifiedTask first = placerTask(QStringLiteral("a-first"), 3600.0, 0.5);
    first.meta()->setLockedStartTime(placedMonday(10));
    UnifiedTask second = placerTask(QStringLiteral("b-second"), 1800.0, 0.5);
    second.meta()->setLockedStartTime(placedMonday(10));
    UnifiedTask doneAt = placerTask(QStringLiteral("c-done-at"), 1200.0, 0.5, placedMonday(9, 30));
    doneAt.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    fixture.request.tasks = {first, second, doneAt};

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto rerouted = DayFixture::workOf(blocks, QStringLiteral("b-second"));
    ASSERT_EQ(rerouted.size(), 1u);
    EXPECT_EQ(rerouted.front()->reasoning(), QStringLiteral("locked-time-unavailable-rerouted"));
    // Without the locked mark the fixture treats the block as ordinary work, so it must lie inside
    // the window and off busy time.
    EXPECT_FALSE(rerouted.front()->isLockedToTime);
    EXPECT_TRUE(fixture.engine().lastUnplacedTaskIDs.contains(QStringLiteral("b-second"))) << "moved off its time, it is named";
    const auto appointment = DayFixture::workOf(blocks, QStringLiteral("c-done-at"));
    // The done-at task may be moved or left out, as both keep it off the rerouted block. Either
    // way it has to be named as unplaced.
    if (!appointment.empty()) {
        EXPECT_EQ(appointment.front()->reasoning(), QStringLiteral("locked-time-unavailable-rerouted"));
    }
    EXPECT_TRUE(fixture.engine().lastUnplacedTaskIDs.contains(QStringLiteral("c-done-at")));
}

// A done-at time differs from a lock here. A lock inside a meeting is moved, while this task stays
// at 11:00 within the 10:30 to 11:30 meeting and records the clash.
TEST(DayPlacement, DoneAtTaskInsideAMeetingStaysAsAnAppointment)
{
    DayFixture fixture(placedMonday(7), kPlacedMonday);
    UnifiedTask doneAt = placerTask(QStringLiteral("call"), 1200.0, 0.4, placedMonday(11));
    doneAt.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    fixture.request.tasks = {doneAt};
    fixture.events = {placerEvent(QStringLiteral("m"), placedMonday(10, 30), placedMonday(11, 30))};

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto placed = DayFixture::workOf(blocks, QStringLiteral("call"));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed.front()->scheduledTime(), placedMonday(11));
    EXPECT_TRUE(placed.front()->isAppointment);
    // The clash is recorded under the event's title, which placerEvent() builds from the id.
    EXPECT_EQ(placed.front()->conflictingEventName, QStringLiteral("Event m"));
}

// Half an hour of cap cannot hold a heavy task's 45-minute minimum piece.
TEST(DayPlacement, HeavyTaskWithAHalfHourCapForTodayIsDeferredByTheCap)
{
    DayFixture fixture(placedMonday(7), kPlacedMonday);
    UnifiedTask heavy = placerTask(QStringLiteral("heavy"), 5400.0, 0.8);
    // The cap is stored with the day it belongs to, and that day has to be the one being placed
    // for it to apply.
    heavy.meta()->setTodayEffortCapDay(kPlacedMonday);
    heavy.meta()->setTodayEffortCapSeconds(1800.0);
    fixture.request.tasks = {heavy};

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    // The fixture lowers its own floor to the cap, so a 30-minute sitting would pass its checks.
    // Only this line shows that no such piece was laid.
    EXPECT_TRUE(DayFixture::workOf(blocks, QStringLiteral("heavy")).empty());
    EXPECT_TRUE(fixture.engine().lastDeferredByCapIDs.contains(QStringLiteral("heavy")));
}

TEST(DayPlacement, ReservedShareThatLosesASittingIsReportedAsUnplaced)
{
    // One free stretch of 66 minutes: the 7200 s share (two 3600 s sittings) keeps one sitting.
    DayFixture fixture(placedMonday(7), kPlacedMonday, 9 * 60, 10 * 60 + 6);
    fixture.request.tasks = {placerTask(QStringLiteral("share"), 7200.0, 0.5)};
    // The reserved share lets part of the task be laid. Without one, a task too big for its day is
    // left out whole, as the test of the big task shows.
    fixture.request.reservedSeconds[QStringLiteral("share")][kPlacedMonday] = 7200.0;

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto placed = DayFixture::workOf(blocks, QStringLiteral("share"));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_DOUBLE_EQ(placed.front()->duration(), 3600.0);
    // The task is named although half of its share was laid. The other 3600 seconds cannot use the
    // six minutes left.
    EXPECT_EQ(fixture.engine().lastUnplacedTaskIDs, QStringList{QStringLiteral("share")});
}

TEST(DayPlacement, ReservedShareIsCutToTheLongestLengthThatFindsASlot)
{
    // Fifty minutes are open, less than the 60-minute sitting this load would get but more than
    // its 25-minute minimum. The sitting is therefore cut to 3000 seconds instead of being
    // dropped.
    DayFixture fixture(placedMonday(7), kPlacedMonday, 9 * 60, 9 * 60 + 50);
    fixture.request.tasks = {placerTask(QStringLiteral("share"), 7200.0, 0.5)};
    fixture.request.reservedSeconds[QStringLiteral("share")][kPlacedMonday] = 7200.0;

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto placed = DayFixture::workOf(blocks, QStringLiteral("share"));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_DOUBLE_EQ(placed.front()->duration(), 3000.0);
    EXPECT_EQ(fixture.engine().lastUnplacedTaskIDs, QStringList{QStringLiteral("share")});
}

TEST(DayPlacement, HeavyWorkLandsInThePeakWindowAndIsFollowedByABreak)
{
    DayFixture fixture(placedMonday(7), kPlacedMonday);
    // The light task is listed first, so list order alone would not give the peak to the deep one.
    fixture.request.tasks = {placerTask(QStringLiteral("light"), 1800.0, 0.1),
                             placerTask(QStringLiteral("deep"), 3600.0, 0.65)};
    fixture.request.composeRuns = false;  // the light task would ride behind it and take the break's place

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto placed = DayFixture::workOf(blocks, QStringLiteral("deep"));
    ASSERT_EQ(placed.size(), 1u);
    // Computed from the same profile, preferences and calendar as the request, so no clock time is
    // fixed here. Only the start has to lie in the window; the sitting may run past its end.
    const DateInterval peak =
        fixture.harness.profile.peakWindow(kPlacedMonday, fixture.request.preferences, fixture.harness.calendar());
    EXPECT_TRUE(peak.contains(placed.front()->scheduledTime()));
    // The break must begin at the moment the work ends, so a break elsewhere in the day does not
    // satisfy this.
    const auto rest = std::find_if(blocks.begin(), blocks.end(), [&](const ScheduledBlockRef& block) {
        return block->isBreak && block->scheduledTime() == placed.front()->endTime();
    });
    ASSERT_NE(rest, blocks.end());
    EXPECT_DOUBLE_EQ((*rest)->duration(), 720.0);
    // The load in the reason is written with two decimals, so a change of format fails here too.
    EXPECT_EQ((*rest)->reasoning(), QStringLiteral("load-tier-break(0.65)"));
}

// At this load a sitting takes up to 3600 seconds, so 7000 seconds need two. The split must
// neither lose nor add time, and the second sitting starts right after a 12-minute break.
TEST(DayPlacement, LongTaskIsLaidInSittingsWithABreakBetween)
{
    DayFixture fixture(placedMonday(7), kPlacedMonday);
    fixture.request.tasks = {placerTask(QStringLiteral("long"), 7000.0, 0.5)};

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto sittings = DayFixture::workOf(blocks, QStringLiteral("long"));
    ASSERT_EQ(sittings.size(), 2u);
    EXPECT_DOUBLE_EQ(sittings[0]->duration() + sittings[1]->duration(), 7000.0);
    EXPECT_EQ(sittings[1]->scheduledTime(), sittings[0]->endTime() + 720.0);
    const auto between = std::find_if(blocks.begin(), blocks.end(), [&](const ScheduledBlockRef& block) {
        return block->isBreak && block->scheduledTime() == sittings[0]->endTime();
    });
    ASSERT_NE(between, blocks.end());
    // The reason sets a break between sittings of one task apart from the load-tier break that
    // follows finished work.
    EXPECT_EQ((*between)->reasoning(), QStringLiteral("session-break(0.50)"));
    EXPECT_TRUE(sittings[0]->runID.has_value());
    // Each sitting belongs to a run of its own, although both come from the same task.
    EXPECT_NE(sittings[0]->runID, sittings[1]->runID);
}

TEST(DayPlacement, TaskTooBigForTheDayIsReportedUnplacedWithItsNeed)
{
    // Ninety minutes are open and the task needs 6000 seconds, which is 100 minutes. With no
    // reserved share it is not cut to fit, so nothing of it is laid.
    DayFixture fixture(placedMonday(7), kPlacedMonday, 9 * 60, 10 * 60 + 30);
    fixture.request.tasks = {placerTask(QStringLiteral("big"), 6000.0, 0.2)};
    // Created before place(), because the message is written while the day is being placed.
    platform::LogCapture capture;

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    EXPECT_TRUE(DayFixture::workOf(blocks, QStringLiteral("big")).empty());
    EXPECT_EQ(fixture.engine().lastUnplacedTaskIDs, QStringList{QStringLiteral("big")});
    // The log shows a placeholder for the title and gives the id, so the test also fails if a
    // title reaches the log.
    EXPECT_TRUE(capture.contains(QStringLiteral("unplaced(no-slot): '<private>' id=big need=100min urgent=false")));
    // The hour and a half left open becomes breathing room.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks.front()->isBreathingRoom, true);
}

TEST(DayPlacement, DueTodayTaskIsRescuedBeforeOptionalWork)
{
    // The hour holds exactly one of the two tasks. The optional one comes first both in the list
    // and by id, so only the due date can put the other ahead.
    DayFixture fixture(placedMonday(7), kPlacedMonday, 9 * 60, 10 * 60);
    fixture.request.tasks = {placerTask(QStringLiteral("a-optional"), 3600.0, 0.5),
                             placerTask(QStringLiteral("b-due"), 3600.0, 0.5, placedMonday(17))};

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    EXPECT_EQ(DayFixture::workOf(blocks, QStringLiteral("b-due")).size(), 1u);
    EXPECT_TRUE(DayFixture::workOf(blocks, QStringLiteral("a-optional")).empty());
    EXPECT_TRUE(fixture.engine().lastUnplacedTaskIDs.contains(QStringLiteral("a-optional")));
}

TEST(DayPlacement, AllDayEventTakesNoTimeAndTimedEventsBecomeBlocks)
{
    DayFixture fixture(placedMonday(7), kPlacedMonday);
    fixture.request.tasks = {placerTask(QStringLiteral("t"), 1800.0, 0.5)};
    // The all-day event spans the whole of Monday. If it counted as busy time, the task would have
    // no place at all.
    fixture.events = {placerEvent(QStringLiteral("holiday"), kPlacedMonday, berlin(2026, 3, 3), true),
                      placerEvent(QStringLiteral("standup"), placedMonday(10), placedMonday(10, 45))};

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    EXPECT_EQ(DayFixture::workOf(blocks, QStringLiteral("t")).size(), 1u);
    std::vector<ScheduledBlockRef> eventBlocks;
    for (const ScheduledBlockRef& block : blocks)
        if (block->isCalendarEvent)
            eventBlocks.push_back(block);
    // One block for two events shows that the all-day one gets none.
    ASSERT_EQ(eventBlocks.size(), 1u);
    // Event blocks carry a prefixed id, which keeps them apart from a task whose id equals the
    // event's.
    EXPECT_EQ(eventBlocks.front()->taskID(), QStringLiteral("__calendar_event__standup"));
    EXPECT_EQ(eventBlocks.front()->scheduledTime(), placedMonday(10));
    EXPECT_DOUBLE_EQ(eventBlocks.front()->duration(), 2700.0);
    EXPECT_EQ(eventBlocks.front()->taskTitle, QStringLiteral("Event standup"));
}

TEST(DayPlacement, EventBlocksAreCappedPerEventAndPerDay)
{
    // One series repeated every minute all day long, and as many one-off meetings besides.
    DayFixture fixture(placedMonday(7), kPlacedMonday);
    // Makes 1200 events: 600 that share one id and run until 20:00, and 600 of ten minutes with
    // ids of their own.
    for (int minute = 0; minute < 600; ++minute) {
        fixture.events.push_back(placerEvent(QStringLiteral("flood"), placedMonday(8) + minute * 60.0, placedMonday(20)));
        fixture.events.push_back(placerEvent(QStringLiteral("m%1").arg(minute), placedMonday(8) + minute * 60.0, placedMonday(8) + minute * 60.0 + 600.0));
    }

    // Counted by block id, so the whole series falls under one key while each one-off meeting has
    // its own.
    std::map<QString, int> blocksByEvent;
    int eventBlocks = 0;
    for (const ScheduledBlockRef& block : fixture.place()) {
        if (block->isCalendarEvent) {
            ++blocksByEvent[block->taskID()];
            ++eventBlocks;
        }
    }
    EXPECT_EQ(blocksByEvent[QStringLiteral("__calendar_event__flood")], 48);
    // The series takes 48 of the 200 blocks, which leaves 152 for the one-off meetings.
    EXPECT_EQ(eventBlocks, 200);
    // m0 starts at 08:00, the earliest start there is, so the daily limit has to cut from the
    // later end.
    EXPECT_EQ(blocksByEvent[QStringLiteral("__calendar_event__m0")], 1) << "the first events of the day keep their blocks";
}

TEST(DayPlacement, DayPastMidnightPlacesWorkAfterMidnightInsideItsWindow)
{
    // 20:00 to 02:00 the next morning, with the evening taken by a meeting.
    DayFixture fixture(placedMonday(7), kPlacedMonday, 20 * 60, 26 * 60);
    fixture.events = {placerEvent(QStringLiteral("late"), placedMonday(20), placedMonday(23))};
    // From 23:00 to 02:00 three hours are free, and the two tasks need 105 minutes. Only 60 of
    // them fit before midnight, so at least one task must end after it.
    fixture.request.tasks = {placerTask(QStringLiteral("night"), 3600.0, 0.3),
                             placerTask(QStringLiteral("night2"), 2700.0, 0.3)};

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto first = DayFixture::workOf(blocks, QStringLiteral("night"));
    const auto second = DayFixture::workOf(blocks, QStringLiteral("night2"));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Either task may be the later one, as the order of the two is not part of the rule.
    EXPECT_TRUE(first.front()->endTime() > berlin(2026, 3, 3) || second.front()->endTime() > berlin(2026, 3, 3));
}

TEST(DayPlacement, DaylightSavingDayKeepsRealDurations)
{
    // Berlin skips 02:00-03:00 on 29 March 2026: 00:30 to 06:00 holds four and a half hours.
    const platform::Date sunday = berlin(2026, 3, 29);
    DayFixture fixture(berlin(2026, 3, 28, 12), sunday, 30, 6 * 60);
    // Five hours of work are offered to a window of four and a half, so at least one task has to
    // stay out.
    fixture.request.tasks = {placerTask(QStringLiteral("a"), 3600.0, 0.3), placerTask(QStringLiteral("b"), 3600.0, 0.3),
                             placerTask(QStringLiteral("c"), 3600.0, 0.3), placerTask(QStringLiteral("d"), 3600.0, 0.3),
                             placerTask(QStringLiteral("e"), 3600.0, 0.3)};

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    double work = 0.0;
    for (const ScheduledBlockRef& block : blocks)
        if (isPlacedWorkBlock(*block))
            work += block->duration();
    // Reading the clock times as plain numbers would give five and a half hours and let too much
    // in. The lower bound of three hours leaves room for breaks.
    EXPECT_LE(work, 4.5 * 3600.0);
    EXPECT_GE(work, 3 * 3600.0);
    EXPECT_FALSE(fixture.engine().lastUnplacedTaskIDs.isEmpty());
}

TEST(DayPlacement, EventObjectsAndSnapshotsGiveTheSameDay)
{
    DayFixture fixture(placedMonday(7), kPlacedMonday);
    fixture.request.tasks = {placerTask(QStringLiteral("a"), 3600.0, 0.8), placerTask(QStringLiteral("b"), 1800.0, 0.2),
                             placerTask(QStringLiteral("c"), 2700.0, 0.5, placedMonday(17))};
    fixture.events = {placerEvent(QStringLiteral("x"), placedMonday(11), placedMonday(12)),
                      placerEvent(QStringLiteral("y"), placedMonday(14), placedMonday(14, 30))};
    // Only this placement goes through the fixture's checks. The one from snapshots calls the
    // engine directly and is judged by comparison.
    const std::vector<ScheduledBlockRef> fromEvents = fixture.place();
    std::vector<CalendarEventSnapshot> snapshots;
    for (const platform::CalendarEvent& event : fixture.events)
        snapshots.push_back(CalendarEventSnapshot::of(event));

    // The same engine places the same request again, so the result must not depend on anything
    // left over from the first run.
    const std::vector<ScheduledBlockRef> fromSnapshots = fixture.engine().placeDay(snapshots, fixture.request);

    EXPECT_TRUE(ScheduledBlock::sameBlocks(fromEvents, fromSnapshots));
}

TEST(DayPlacement, DeferralsAreNamedAndTheListsDescribeOnlyTheLatestPlacement)
{
    DayFixture fixture(placedMonday(7), kPlacedMonday);
    // Neither task has a due date, so with the cap in force both count as work ahead and are
    // deferred, even though the target has an hour free.
    fixture.request.ignoresWorkAheadCap = false;
    fixture.request.workTargetSeconds = 3600.0;
    fixture.request.tasks = {placerTask(QStringLiteral("a"), 3600.0, 0.5), placerTask(QStringLiteral("b"), 1800.0, 0.5)};
    platform::LogCapture capture;

    fixture.place();

    // The exact list is compared, so the order of the deferred tasks matters too.
    EXPECT_EQ(fixture.engine().lastDeferredByCapIDs, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(capture.contains(QStringLiteral("defer(work-ahead-cap): '<private>' id=a")));

    // With the cap lifted, the first task uses up the whole 3600 second target and the second is
    // deferred by the budget. Its list must then hold b alone, without a from the placement
    // before.
    fixture.request.ignoresWorkAheadCap = true;
    const std::vector<ScheduledBlockRef> second = fixture.place();
    EXPECT_EQ(fixture.engine().lastDeferredByCapIDs, QStringList{QStringLiteral("b")});
    // The capture spans both placements, so messages are told apart by their reason and id, not by
    // when they were written.
    EXPECT_TRUE(capture.contains(QStringLiteral("defer(budget): '<private>' id=b timeCap=true cuCap=false")));
    EXPECT_EQ(DayFixture::workOf(second, QStringLiteral("a")).size(), 1u);
    EXPECT_FALSE(fixture.engine().learnedDurations.has_value());
}

TEST(DayPlacement, UsedUpCeilingKeepsLockedTasksAndDefersTheRest)
{
    DayFixture fixture(placedMonday(7), kPlacedMonday);
    // Equal to the fixture's 36000 second target, so the headroom is zero before anything is laid.
    fixture.request.secondsAlreadyUsed = 36000.0;
    UnifiedTask locked = placerTask(QStringLiteral("locked"), 1800.0, 0.5);
    locked.meta()->setLockedStartTime(placedMonday(14));
    fixture.request.tasks = {locked, placerTask(QStringLiteral("other"), 1800.0, 0.5)};
    platform::LogCapture capture;

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    // A locked task is laid even without headroom, because its time was set by the person. The
    // other task has the same length and load but no lock, so it waits.
    EXPECT_EQ(DayFixture::workOf(blocks, QStringLiteral("locked")).size(), 1u);
    EXPECT_EQ(fixture.engine().lastDeferredByCapIDs, QStringList{QStringLiteral("other")});
    EXPECT_TRUE(capture.contains(QStringLiteral("defer(daily-ceiling): '<private>' id=other headroom=0min")));
}

TEST(DayPlacement, MustDoTaskIsHeldAtItsPinnedTime)
{
    DayFixture fixture(placedMonday(7), kPlacedMonday);
    UnifiedTask pinned = placerTask(QStringLiteral("pinned"), 3600.0, 0.5);
    // The pinned time is set on the task and its id is put on the request's must-do list below.
    // The test covers the two together.
    pinned.meta()->setPinnedTime(placedMonday(15));
    fixture.request.tasks = {placerTask(QStringLiteral("plain"), 1800.0, 0.5), pinned};
    fixture.request.mustDoTaskIDs = {QStringLiteral("pinned")};

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto held = DayFixture::workOf(blocks, QStringLiteral("pinned"));
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held.front()->scheduledTime(), placedMonday(15));
    // A held must-do gets the fixed score of 100 and has no breakdown to explain it.
    EXPECT_DOUBLE_EQ(held.front()->score(), 100.0);
    EXPECT_TRUE(held.front()->isMustDo);
    EXPECT_FALSE(held.front()->priorityBreakdown.has_value());
}

TEST(DayPlacement, DaylightEdgeDefersLaterWorkAndLetsTomorrowsWorkCrossIt)
{
    struct Case {
        int dueInDays;
        bool placed;
    };
    for (const Case& c : {Case{3, false}, Case{1, true}}) {
        SCOPED_TRACE(c.dueInDays);
        DayFixture fixture(placedMonday(7), kPlacedMonday, 9 * 60, 11 * 60);
        // Set on each listed day, so the edge applies whichever weekday is being placed.
        for (DayAvailability& hours : fixture.request.preferences.availability.days)
            hours.edgeMinute = 10 * 60;
        // Ninety minutes cannot fit in the hour between 09:00 and the 10:00 edge, so the task
        // either crosses the edge or is not laid. Due in three days it waits; due tomorrow it may
        // cross.
        fixture.request.tasks = {placerTask(QStringLiteral("late"), 5400.0, 0.5,
                                            berlin(2026, 3, 2 + c.dueInDays, 17))};

        const std::vector<ScheduledBlockRef> blocks = fixture.place();

        const auto placed = DayFixture::workOf(blocks, QStringLiteral("late"));
        EXPECT_EQ(placed.size(), c.placed ? 1u : 0u);
        // The list and the placement must agree: a task is named as deferred by the edge exactly
        // when it was not laid.
        EXPECT_EQ(fixture.engine().lastDeferredByEdgeIDs.contains(QStringLiteral("late")), !c.placed);
        if (!placed.empty()) {
            // The block itself records the crossing, so it can be told from work that ended before
            // the edge.
            EXPECT_TRUE(placed.front()->crossedEdge);
        }
    }
}

}  // namespace

// Work due in the morning keeps the morning's time before its due while longer work due at the day's end
// would fill it first: the long work's every sitting and break counts, and so does a meeting before the due.
TEST(DayPlacement, WorkDueInTheMorningIsNotCrowdedOutByLongerWorkDueAtTheDaysEnd)
{
    struct Case {
        const char* name;
        double longMinutes;
        double longLoad;
        double dueMinutes;
        int dueHour;
        bool meeting;  // 09:30 to 10:00
    };
    // In the second case two sittings with the 12-minute break between them would run from 08:00
    // to 10:12, leaving 48 minutes before 11:00 for 45 minutes of work and any further break. In
    // the third, the 90 long minutes would fill 08:00 to 09:30 exactly, and the meeting takes the
    // rest up to the due at 10:00.
    for (const Case& c : {Case{"two heavy sittings first", 120.0, 0.8, 30.0, 11, false},
                          Case{"two lighter sittings first", 120.0, 0.5, 45.0, 11, false},
                          Case{"a meeting before the due", 90.0, 0.2, 15.0, 10, true}}) {
        SCOPED_TRACE(c.name);
        DayFixture fixture(placedMonday(7), kPlacedMonday, 8 * 60, 17 * 60);
        fixture.request.tasks = {placerTask(QStringLiteral("long"), c.longMinutes * 60.0, c.longLoad, kPlacedMonday),
                                 placerTask(QStringLiteral("morning"), c.dueMinutes * 60.0, 0.2, placedMonday(c.dueHour))};
        if (c.meeting)
            fixture.events.push_back(placerEvent(QStringLiteral("retro"), placedMonday(9, 30), placedMonday(10)));
        double beforeDue = 0.0;
        for (const ScheduledBlockRef& block : fixture.place()) {
            // Only blocks that end by the due moment are added, so a sitting that runs past it
            // counts for nothing and the sum falls short.
            if (block->taskID() == QStringLiteral("morning") && isPlacedWorkBlock(*block) &&
                block->endTime() <= placedMonday(c.dueHour))
                beforeDue += block->duration();
        }
        EXPECT_DOUBLE_EQ(beforeDue, c.dueMinutes * 60.0);
    }
}

// A long task with seconds left that rides in another task's run gets the near-done quarter hour at
// most, not a session of its load's length.
TEST(DayPlacement, NearlyDoneWorkInARunTakesNoMoreThanItOwes)
{
    DayFixture fixture(placedMonday(7), kPlacedMonday, 8 * 60, 17 * 60);
    UnifiedTask nearlyDone = placerTask(QStringLiteral("nearly done"), 4 * 3600.0, 0.3);
    // Four hours less 30 seconds are done, so almost nothing is owed although the estimate is
    // long.
    nearlyDone.meta()->setPortionCompletedSeconds(4 * 3600.0 - 30.0);
    fixture.request.tasks = {nearlyDone, placerTask(QStringLiteral("other"), 3600.0, 0.5)};
    // The day reserves 25 minutes, more than the quarter hour, so the reserved amount must not
    // decide the length.
    fixture.request.reservedSeconds[QStringLiteral("nearly done")][kPlacedMonday] = 1500.0;
    double planned = 0.0;
    for (const ScheduledBlockRef& block : fixture.place()) {
        if (block->taskID() == QStringLiteral("nearly done") && isPlacedWorkBlock(*block))
            planned += block->duration();
    }
    // Leaving the task out would meet the upper bound as well, so it must also be shown to have
    // been laid.
    EXPECT_GT(planned, 0.0);
    EXPECT_LE(planned, SchedulingEngine::kNearDoneKeep);
}

}  // namespace mirn::test
