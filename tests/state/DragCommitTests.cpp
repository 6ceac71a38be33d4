/*
 * Checks what commitWeekDrag does to the plan when a block is dropped in the week view. A test
 * sets tasks and ghost blocks, may seal days with copies of them, builds a preview of the drop and
 * commits it. One commit touches the plan, the sealed pages, the task's pins and locks, the undo
 * record and the toast, so the tests read several of these after one call. Results are mostly
 * compared as start times per task, because re-laid blocks need not be the same objects. Two
 * static helpers, draggedTemplateBlock and copiesByDay, are tested by themselves at the end.
 */
#include "ArchHarness.h"

#include <gtest/gtest.h>

#include <map>

namespace mirn::test {
namespace {

using platform::Date;

const Date kCommitNow = berlin(2026, 12, 14, 8);  // a Monday
const Date kTuesday = berlin(2026, 12, 15);
const Date kWednesday = berlin(2026, 12, 16);
const Date kThursday = berlin(2026, 12, 17);

// Adds plain seconds to midnight. This equals the wall-clock time because Berlin's clocks do not
// change on the days used here.
Date at(Date day, int hour, int minute = 0)
{
    return day + hour * 3600.0 + minute * 60.0;
}

// The day is worked out from the start and the one block repeats the same start and length, so a
// test cannot build a preview that contradicts itself.
DragSchedulePreview dropPreview(const QString& taskID, Date start, double duration)
{
    return DragSchedulePreview{taskID, calendarIn(kZone).startOfDay(start), start, duration, false,
                               {ArchHarness::block(taskID, start, duration)}};
}

// Starts of one task stay in list order, while the order between tasks is lost. Two plans that
// list different tasks in another order therefore compare equal.
std::map<QString, std::vector<Date>> startsByTask(const std::vector<ScheduledBlockRef>& blocks)
{
    std::map<QString, std::vector<Date>> starts;
    for (const ScheduledBlockRef& block : blocks)
        starts[block->taskID()].push_back(block->scheduledTime());
    return starts;
}

class DragCommit : public testing::Test {
protected:
    ArchHarness h{kCommitNow};
    MirnArch& arch() { return *h.arch; }

    void plan(const std::vector<UnifiedTask>& tasks, const std::vector<ScheduledBlockRef>& blocks)
    {
        arch().setUnifiedTasks(tasks);
        arch().setGhostBlocks(blocks);
    }
    // Seals the day with copies of its planned blocks.
    void seal(Date day)
    {
        // Copies matter: if the page shared its blocks with the plan, moving a planned block would
        // move the sealed one too, and a page that was not sealed again would go unnoticed.
        std::vector<ScheduledBlockRef> sealed;
        for (const ScheduledBlockRef& block : arch().ghostBlocks()) {
            if (calendarIn(kZone).isSameDay(block->scheduledTime(), day))
                sealed.push_back(block->copy());
        }
        // A day without planned blocks still gets an entry, that is, a sealed but empty page.
        arch().sealedSchedules[day] = sealed;
    }
    // The minute counts from midnight. All seven days get the same 9:00 to 17:00 hours without
    // gaps, so a test need not care which weekday it drops on.
    void setEdge(int minute)
    {
        WeeklyAvailability week;
        for (DayAvailability& day : week.days)
            day = DayAvailability{9 * 60, 17 * 60, minute, {}};
        // The harness's state object already exists at this point and learns of the edge through
        // the defaults, so this has to run before the commit.
        week.save(h.defaults);
    }
    // Nothing a drop does may lose planned work.
    void expectNoWorkLost(const std::vector<ScheduledBlockRef>& before)
    {
        // Compares planned time per task and not the blocks themselves, so work may move or be
        // split but not shrink.
        EXPECT_EQ(MirnArch::plannedSecondsByTask(arch().ghostBlocks()), MirnArch::plannedSecondsByTask(before));
    }
};

// X leaves Tuesday and lands at 10:00 on Wednesday, where A stood. B keeps 11:00, and A goes to
// the next free hour at 12:00 instead of pushing B along.
TEST_F(DragCommit, LandsPushesReSealsAndKeepsOneUndoRecord)
{
    const UnifiedTask dragged = ArchHarness::task("X", 3600.0);
    plan({dragged, ArchHarness::task("A", 3600.0), ArchHarness::task("B", 3600.0)},
         {ArchHarness::block("X", at(kTuesday, 10), 3600.0), ArchHarness::block("A", at(kWednesday, 10), 3600.0),
          ArchHarness::block("B", at(kWednesday, 11), 3600.0)});
    seal(kTuesday);
    seal(kWednesday);
    arch().setWeekViewIsVisible(true);
    const std::vector<ScheduledBlockRef> before = arch().ghostBlocks();
    const int epochBefore = arch().scheduleEditEpoch;
    const int replansBefore = arch().replanCount();
    std::vector<Date> landed;
    // Whoever sees the new plan sees the drop already named the person's.
    std::vector<std::optional<QString>> markedWhenWritten;
    // Notes the drag mark at the moment the plan changes. The expected list has a single entry, so
    // the mark must be set before the plan is written, and the plan must be written just once.
    QObject::connect(h.arch.get(), &MirnArch::ghostBlocksChanged, h.arch.get(),
                     [&] { markedWhenWritten.push_back(arch().pendingUserDragTaskID); });

    // The target argument says 15:00 while the preview says 10:00. The block lands at 10:00, so
    // the hour of the target does not set the landing.
    ASSERT_TRUE(arch().commitWeekDrag("X", at(kTuesday, 10), at(kWednesday, 15), dropPreview("X", at(kWednesday, 10), 3600.0),
                                      std::nullopt, at(kTuesday, 10), [&landed](Date start) { landed.push_back(start); }));

    const std::map<QString, std::vector<Date>> expected{
        {"X", {at(kWednesday, 10)}}, {"B", {at(kWednesday, 11)}}, {"A", {at(kWednesday, 12)}}};
    EXPECT_EQ(startsByTask(arch().ghostBlocks()), expected);
    EXPECT_EQ(landed, std::vector<Date>{at(kWednesday, 10)});
    expectNoWorkLost(before);
    EXPECT_TRUE(arch().sealedSchedules[kTuesday].empty());
    EXPECT_EQ(startsByTask(arch().sealedSchedules[kWednesday]), expected);
    EXPECT_NE(arch().sealedSchedules[kWednesday].front(), arch().ghostBlocks().front()) << "sealed days keep copies";

    // The record holds the plan as it was and where the block came from.
    ASSERT_TRUE(arch().moveUndoState);
    const MoveUndoState& undo = *arch().moveUndoState;
    EXPECT_EQ(undo.taskID, "X");
    EXPECT_EQ(startsByTask(undo.previousSchedule), startsByTask(before));
    EXPECT_EQ(undo.preDragScheduledTime, at(kTuesday, 10));
    // The task had neither a pin nor a time lock before the drop. The record keeps both as empty,
    // so that absence is what an undo has to give back.
    EXPECT_FALSE(undo.previousPinnedDay);
    EXPECT_FALSE(undo.previousLockedStartTime);
    // A moved within Wednesday, so no other page received work and no day tie was released.
    EXPECT_TRUE(undo.pushed.addedToStoredPages.empty());
    EXPECT_TRUE(undo.pushed.releasedTies.empty());

    EXPECT_EQ(dragged.meta()->pinnedDay(), kWednesday);
    EXPECT_FALSE(dragged.meta()->lockedStartTime()) << "a block landing where it was asked takes no time lock";
    EXPECT_EQ(arch().replanCount(), replansBefore + 1);
    EXPECT_EQ(arch().affectedReplanTaskIDs(), std::set<QString>{"X"});
    EXPECT_EQ(startsByTask(arch().geneticResults().at(ScheduleSpecies::balanced)), expected);
    EXPECT_EQ(arch().pendingUserDragTaskID, "X");
    EXPECT_EQ(markedWhenWritten, std::vector<std::optional<QString>>{QStringLiteral("X")});
    EXPECT_EQ(arch().scheduleEditEpoch, epochBefore) << "today's plan did not change";
    EXPECT_FALSE(arch().dueTodayDragOffer());

    EXPECT_EQ(arch().undoMovedTaskID(), "X");
    EXPECT_TRUE(arch().showMoveUndoToast());
    // The toast lasts five seconds: still there at 4.9, gone at 5.1.
    h.clock.advance(4.9);
    EXPECT_TRUE(arch().showMoveUndoToast());
    h.clock.advance(0.2);
    EXPECT_FALSE(arch().showMoveUndoToast());
}

TEST_F(DragCommit, AnEditOfTodayDuringARegenerationAsksForOneMorePass)
{
    const Date today = berlin(2026, 12, 14);
    plan({ArchHarness::task("X", 3600.0)}, {ArchHarness::block("X", at(today, 10), 3600.0)});
    seal(today);
    // Sets up a regeneration that has begun but has not yet written its plan, the moment when its
    // result could replace the drop.
    arch().regenPerformInProgress = true;
    arch().regenHasCommitted = false;
    const int epochBefore = arch().scheduleEditEpoch;
    // The week view was not made visible in this test, so the commit is expected to leave this
    // mark as it found it.
    const std::optional<QString> stamp = arch().pendingUserDragTaskID;

    ASSERT_TRUE(arch().commitWeekDrag("X", today, kTuesday, dropPreview("X", at(kTuesday, 10), 3600.0), std::nullopt, at(today, 10)));

    EXPECT_TRUE(arch().sealedSchedules[today].empty());
    // The block left today's page, so unlike a move between later days this one counts as an edit
    // of today's plan.
    EXPECT_GT(arch().scheduleEditEpoch, epochBefore);
    EXPECT_TRUE(arch().regenTrailingPending) << "the running regeneration must not write over the drop";
    EXPECT_EQ(arch().pendingUserDragTaskID, stamp) << "the week view is not showing";
}

TEST_F(DragCommit, RefusesAndChangesNothingWithoutAnOpenTaskInThePreview)
{
    const UnifiedTask done = ArchHarness::task("done", 3600.0);
    done.reminder()->isCompleted = true;
    plan({ArchHarness::task("X", 3600.0), done}, {ArchHarness::block("X", at(kTuesday, 10), 3600.0),
                                                  ArchHarness::block("done", at(kTuesday, 12), 3600.0)});
    struct Refused {
        const char* taskID;
        DragSchedulePreview preview;
    };
    // One case for each refusal: the preview holds a block of another task, the task is already
    // completed, and the task is not in the list at all.
    const Refused cases[] = {{"X", dropPreview("other", at(kWednesday, 10), 3600.0)},
                             {"done", dropPreview("done", at(kWednesday, 10), 3600.0)},
                             {"unknown", dropPreview("unknown", at(kWednesday, 10), 3600.0)}};
    for (const Refused& c : cases) {
        const std::vector<ScheduledBlockRef> before = arch().ghostBlocks();
        EXPECT_FALSE(arch().commitWeekDrag(c.taskID, kTuesday, kWednesday, c.preview)) << c.taskID;
        // Compares the block references themselves, so even replacing a block with an equal copy
        // would fail.
        EXPECT_EQ(arch().ghostBlocks(), before) << c.taskID;
        EXPECT_FALSE(arch().moveUndoState) << c.taskID;
        EXPECT_FALSE(arch().showMoveUndoToast()) << c.taskID;
    }
}

// X takes 22:30 to 23:30, where A stood. A needs an hour and would run past midnight, so it goes
// to 9:00 on Thursday, the start of that day's hours. It was locked to Wednesday, and that lock
// has to go for the move to hold.
TEST_F(DragCommit, PushedOffTheDayLandsOnTheNextStoredPageAndReleasesItsTie)
{
    setEdge(20 * 60);
    plan({ArchHarness::task("X", 3600.0), ArchHarness::task("A", 3600.0)},
         {ArchHarness::block("X", at(kTuesday, 10), 3600.0), ArchHarness::block("A", at(kWednesday, 22, 30), 3600.0)});
    seal(kTuesday);
    seal(kWednesday);
    arch().sealedSchedules[kThursday] = {};  // sealed but empty: room for pushed work
    arch().lockTasks({"A"}, kWednesday);
    const std::vector<ScheduledBlockRef> before = arch().ghostBlocks();

    ASSERT_TRUE(arch().commitWeekDrag("X", kTuesday, kWednesday, dropPreview("X", at(kWednesday, 22, 30), 3600.0), std::nullopt,
                                      at(kTuesday, 10)));

    const std::map<QString, std::vector<Date>> expected{{"X", {at(kWednesday, 22, 30)}}, {"A", {at(kThursday, 9)}}};
    EXPECT_EQ(startsByTask(arch().ghostBlocks()), expected);
    expectNoWorkLost(before);
    ASSERT_EQ(arch().sealedSchedules[kThursday].size(), 1u);
    const MoveUndoState& undo = *arch().moveUndoState;
    // The references must match, not just the times, since undo has to find these blocks on the
    // page again.
    EXPECT_EQ(undo.pushed.addedToStoredPages, arch().sealedSchedules[kThursday]) << "undo takes these very blocks back";
    EXPECT_EQ(undo.pushed.releasedTies, (std::map<QString, Date>{{"A", kWednesday}}));
    EXPECT_FALSE(arch().lockedIDs(kWednesday).contains("A"));

    // Past the daylight edge: the advisory is kept, and a new launch still has it.
    const DragAdvisoryDecision advisory{DragAdvisoryIdentity{"X", at(kWednesday, 22, 30), DragAdvisoryReason::outsideDay},
                                        "This rests beyond the daylight edge.", DragAdvisoryAction{"Move inside the day", at(kWednesday, 19)}};
    // With the edge at 20:00, a one-hour block belongs at 19:00 at the latest, which is the start
    // the advisory proposes.
    EXPECT_EQ(arch().dragAdvisory(), advisory);
    EXPECT_EQ(DragAdvisoryDecision::decode(*h.defaults.data("mirn.dragAdvisory")), advisory);
    h.rebuild();
    EXPECT_EQ(arch().dragAdvisory(), advisory);
}

// Another task's typed time stands as a meeting of the person's own, even before a plan shows it:
// the drop does not land on it, and what the drop pushes to a later day keeps clear of it there.
TEST_F(DragCommit, ADropAndWhatItPushesKeepClearOfFixedTimesNotYetShown)
{
    setEdge(20 * 60);
    // Makes a task whose time lives in its reminder and is marked as the person's own. No block
    // for it is put in the plan, so the commit can learn of the taken half hour from the task
    // alone.
    const auto typedFor = [](const char* id, Date start) {
        auto typed = meta(id, 1800);
        typed->setTimeSemanticUserRaw(QStringLiteral("done_at"));
        return UnifiedTask(reminder(id, start), typed);
    };
    plan({ArchHarness::task("X", 3600.0), ArchHarness::task("A", 3600.0), typedFor("T", at(kWednesday, 10)),
          typedFor("U", at(kThursday, 9))},
         {ArchHarness::block("X", at(kTuesday, 10), 3600.0), ArchHarness::block("A", at(kWednesday, 22, 30), 3600.0)});
    arch().sealedSchedules[kThursday] = {};

    std::optional<Date> landed;
    ASSERT_TRUE(arch().commitWeekDrag("X", kTuesday, kWednesday, dropPreview("X", at(kWednesday, 10), 3600.0), std::nullopt,
                                      at(kTuesday, 10), [&landed](Date start) { landed = start; }));
    ASSERT_TRUE(landed);
    EXPECT_EQ(*landed, at(kWednesday, 10, 30)) << "the typed 10:00-10:30 stands";

    // A second drop late in the evening sends A to Thursday, where U is typed for 9:00.
    ASSERT_TRUE(arch().commitWeekDrag("X", kWednesday, kWednesday, dropPreview("X", at(kWednesday, 22, 30), 3600.0), std::nullopt,
                                      at(kWednesday, 10, 30)));
    const std::map<QString, std::vector<Date>> starts = startsByTask(arch().ghostBlocks());
    // Checked first because at() throws when the key is missing, which would hide the clearer
    // failure.
    ASSERT_TRUE(starts.contains("A"));
    EXPECT_EQ(starts.at("A"), std::vector<Date>{at(kThursday, 9, 30)}) << "the typed 9:00-9:30 on Thursday stands";
}

TEST_F(DragCommit, AFixedStartLocksTheTaskAndItsDayLockFollows)
{
    const UnifiedTask dragged = ArchHarness::task("X", 3600.0);
    plan({dragged}, {ArchHarness::block("X", at(kTuesday, 10), 3600.0)});
    arch().lockTasks({"X"}, kTuesday);

    // The preview asks for 9:00 but the fixed start of 14:00 wins. Giving a fixed start also locks
    // the task to that time, which a plain drop does not do.
    ASSERT_TRUE(arch().commitWeekDrag("X", kTuesday, kWednesday, dropPreview("X", at(kWednesday, 9), 3600.0), at(kWednesday, 14),
                                      at(kTuesday, 10)));

    EXPECT_EQ(startsByTask(arch().ghostBlocks()), (std::map<QString, std::vector<Date>>{{"X", {at(kWednesday, 14)}}}));
    EXPECT_TRUE(arch().ghostBlocks().front()->isLockedToTime);
    EXPECT_EQ(dragged.meta()->lockedStartTime(), at(kWednesday, 14));
    EXPECT_EQ(arch().lockedDay("X"), kWednesday);
}

// Moving a pinned block pins the dragged block with its own length; the undo gives back the pin as
// it was, its length with it.
TEST_F(DragCommit, MovingAPinKeepsTheDraggedLengthAndTheUndoGivesBackTheOldOne)
{
    // The pin covers the 90-minute block at 10:00, but the one dragged is the hour at 14:00, named
    // by the last argument of the commit. The new pin must take 3600 seconds from that block,
    // neither the old 5400 nor the three-hour estimate.
    const UnifiedTask dragged = ArchHarness::task("X", 3 * 3600.0);
    dragged.meta()->setLockedStartTime(at(kTuesday, 10));
    dragged.meta()->setLockedDuration(5400.0);
    plan({dragged}, {ArchHarness::block("X", at(kTuesday, 10), 5400.0), ArchHarness::block("X", at(kTuesday, 14), 3600.0)});

    ASSERT_TRUE(arch().commitWeekDrag("X", kTuesday, kWednesday, dropPreview("X", at(kWednesday, 9), 3600.0), at(kWednesday, 14),
                                      at(kTuesday, 14)));
    EXPECT_EQ(dragged.meta()->lockedStartTime(), at(kWednesday, 14));
    EXPECT_EQ(dragged.meta()->lockedDuration(), 3600.0);

    arch().undoLastMove();
    EXPECT_EQ(dragged.meta()->lockedStartTime(), at(kTuesday, 10));
    EXPECT_EQ(dragged.meta()->lockedDuration(), 5400.0);
}

// A drop whose time is taken snaps to the nearer free side, but never back into the hours before the
// person wakes or on past their bedtime (22:00).
TEST_F(DragCommit, ADropSnapsOnlyIntoTheWakingHours)
{
    struct Case {
        const char* name;
        Date requested;
        Date lockedFrom, lockedUntil;
        Date landing;
    };
    // X needs three hours. In the morning case 6:00 to 9:00 would be nearer than 13:00, but it
    // lies before waking. In the evening case 20:00 is nearest, but the work would end at 23:00,
    // past bedtime, so it goes back to 14:00, ending where the locked block begins.
    const std::vector<Case> cases{
        {"back from a morning that is taken", at(kWednesday, 9), at(kWednesday, 9), at(kWednesday, 13), at(kWednesday, 13)},
        {"on from an evening that is taken", at(kWednesday, 19), at(kWednesday, 17), at(kWednesday, 20), at(kWednesday, 14)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own harness, so no plan, lock or undo record carries over from the
        // one before.
        ArchHarness fresh{kCommitNow};
        fresh.arch->setUnifiedTasks({ArchHarness::task("X", 3 * 3600.0), ArchHarness::task("L", 3600.0)});
        const ScheduledBlockRef locked = ArchHarness::block("L", c.lockedFrom, c.lockedUntil - c.lockedFrom);
        // The time lock keeps this block in place. An unlocked one could be pushed aside, and the
        // drop would then not have to snap.
        locked->isLockedToTime = true;
        fresh.arch->setGhostBlocks({ArchHarness::block("X", at(kTuesday, 10), 3 * 3600.0), locked});
        std::optional<Date> landed;

        ASSERT_TRUE(fresh.arch->commitWeekDrag("X", kTuesday, kWednesday, dropPreview("X", c.requested, 3 * 3600.0), std::nullopt,
                                               at(kTuesday, 10), [&landed](Date start) { landed = start; }));

        EXPECT_EQ(landed, c.landing);
    }
}

// A break the drop's work covers goes after it only while the day's hours, as the free-time model
// has them, still hold it: not into a gap that ends the day, nor onto a closed day.
TEST_F(DragCommit, ABreakTheDropCoversIsLaidAgainOnlyInsideTheDaysHours)
{
    struct Case {
        const char* name;
        DayAvailability wednesday;
        bool breakLaidAgain;
    };
    // X covers 13:00 to 15:00 and with it the break at 13:00, so the break's next place is 15:00.
    // The first day is still open then. In the second the gap from 15:00 lasts until closing, and
    // the third has no open hours at all.
    const std::vector<Case> cases{
        {"hours to 17:00", DayAvailability{9 * 60, 17 * 60, std::nullopt, {}}, true},
        {"a gap from 15:00 ends the day", DayAvailability{9 * 60, 17 * 60, std::nullopt, {AvailabilityGap{15 * 60, 17 * 60}}}, false},
        {"a closed day", DayAvailability::closed(9 * 60, 17 * 60), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchHarness fresh{kCommitNow};
        WeeklyAvailability week;
        for (DayAvailability& day : week.days)
            day = DayAvailability{9 * 60, 17 * 60, std::nullopt, {}};
        // Only the day dropped on differs from the plain week, and the week must be saved before
        // the commit for these hours to count.
        week.days[size_t(WeeklyAvailability::index(4))] = c.wednesday;
        week.save(fresh.defaults);
        const ScheduledBlockRef rest = ArchHarness::block(QString::fromLatin1(ScheduledBlock::kBreakTaskID), at(kWednesday, 13), 900.0);
        rest->isBreak = true;
        fresh.arch->setUnifiedTasks({ArchHarness::task("X", 2 * 3600.0)});
        fresh.arch->setGhostBlocks({ArchHarness::block("X", at(kTuesday, 10), 2 * 3600.0), rest});

        ASSERT_TRUE(fresh.arch->commitWeekDrag("X", kTuesday, kWednesday, dropPreview("X", at(kWednesday, 13), 2 * 3600.0),
                                               std::nullopt, at(kTuesday, 10)));

        // Gathers the breaks of the whole plan, so one left behind or laid twice fails as well as
        // one that is missing.
        std::vector<Date> breaks;
        for (const ScheduledBlockRef& block : fresh.arch->ghostBlocks()) {
            if (block->isBreak)
                breaks.push_back(block->scheduledTime());
        }
        EXPECT_EQ(breaks, c.breakLaidAgain ? std::vector<Date>{at(kWednesday, 15)} : std::vector<Date>{});
    }
}

TEST_F(DragCommit, ATaskDueOnTheDayItLeftIsOfferedBackWithALongerToast)
{
    // The offer depends on the due date matching the day the block left, Tuesday. The clock still
    // stands on Monday.
    plan({ArchHarness::task("X", 3600.0, at(kTuesday, 17))}, {ArchHarness::block("X", at(kTuesday, 10), 3600.0)});

    ASSERT_TRUE(arch().commitWeekDrag("X", kTuesday, kWednesday, dropPreview("X", at(kWednesday, 10), 3600.0), std::nullopt,
                                      at(kTuesday, 10)));
    const DueTodayDragOffer expected{"X", kWednesday, "Due today. Put it back so it finishes in time?", "Move the deadline to Wednesday"};
    EXPECT_EQ(arch().dueTodayDragOffer(), expected);
    // With the offer the toast stays ten seconds instead of five, which leaves time to answer it.
    h.clock.advance(9.9);
    EXPECT_TRUE(arch().showMoveUndoToast());
    h.clock.advance(0.2);
    EXPECT_FALSE(arch().showMoveUndoToast());

    // A drop within one day withdraws the offer.
    ASSERT_TRUE(arch().commitWeekDrag("X", kWednesday, kWednesday, dropPreview("X", at(kWednesday, 13), 3600.0), std::nullopt,
                                      at(kWednesday, 10)));
    EXPECT_FALSE(arch().dueTodayDragOffer());
    // Each of the two commits raised the generation by one.
    EXPECT_EQ(arch().moveUndoGeneration, 2);
}

TEST_F(DragCommit, OtherSittingsStayOnlyAsFarAsTheWorkNeedsThem)
{
    struct Sittings {
        const char* name;
        double estimate;
        double sittingSeconds;
        std::vector<Date> expected;
    };
    // In the first case the landed hour covers the whole one-hour estimate, so Thursday's sitting
    // is dropped. In the second, two sittings of 90 minutes are both needed to make up three
    // hours, so Thursday's stays.
    const Sittings cases[] = {
        {"OneSittingKeepsOnlyTheLandedBlock", 3600.0, 3600.0, {at(kWednesday, 10)}},
        {"SeveralSittingsAllStillNeeded", 10800.0, 5400.0, {at(kWednesday, 10), at(kThursday, 10)}},
    };
    for (const Sittings& c : cases) {
        plan({ArchHarness::task("X", c.estimate)},
             {ArchHarness::block("X", at(kTuesday, 10), c.sittingSeconds), ArchHarness::block("X", at(kThursday, 10), c.sittingSeconds)});
        ASSERT_TRUE(arch().commitWeekDrag("X", kTuesday, kWednesday, dropPreview("X", at(kWednesday, 10), c.sittingSeconds),
                                          std::nullopt, at(kTuesday, 10)))
            << c.name;
        EXPECT_EQ(startsByTask(arch().ghostBlocks())["X"], c.expected) << c.name;
    }
}

// The dragged block is found by task and original start. Tuesday 10:00 matches the planned block,
// whose 5400 seconds then count and not the preview's 3600. A start that matches nothing, such as
// 11:00, or no start at all falls back to the task's own block in the preview, passing over the
// other task's block before it.
TEST(DragCommitTemplate, PrefersThePlannedOccurrenceOverThePreview)
{
    const ScheduledBlockRef planned = ArchHarness::block("X", at(kTuesday, 10), 5400.0);
    const std::vector<ScheduledBlockRef> previous{ArchHarness::block("X", at(kTuesday, 8), 1800.0), planned};
    const std::vector<ScheduledBlockRef> preview{ArchHarness::block("O", at(kWednesday, 9), 600.0),
                                                 ArchHarness::block("X", at(kWednesday, 10), 3600.0)};
    EXPECT_EQ(MirnArch::draggedTemplateBlock(preview, previous, "X", at(kTuesday, 10)), planned);
    EXPECT_EQ(MirnArch::draggedTemplateBlock(preview, previous, "X", at(kTuesday, 11)), preview[1]);
    EXPECT_EQ(MirnArch::draggedTemplateBlock(preview, previous, "X", std::nullopt), preview[1]);
}

// "late" runs past midnight but starts on Tuesday, so it belongs there. Wednesday was not asked
// for and its block is left out, while Thursday was asked for and gets an empty list.
TEST(DragCommitCopies, GroupsCopiesByTheDayTheyStartOn)
{
    const std::vector<ScheduledBlockRef> blocks{ArchHarness::block("late", at(kTuesday, 23, 30), 3600.0),
                                                ArchHarness::block("next", at(kWednesday, 9), 1800.0),
                                                ArchHarness::block("early", at(kTuesday, 8), 1800.0)};

    const auto byDay = MirnArch::copiesByDay(blocks, {kTuesday, kThursday}, calendarIn(kZone));

    ASSERT_EQ(byDay.size(), 2u);
    EXPECT_TRUE(byDay.at(kThursday).empty());
    const std::vector<ScheduledBlockRef>& tuesday = byDay.at(kTuesday);
    ASSERT_EQ(tuesday.size(), 2u);
    EXPECT_EQ(tuesday[0]->taskID(), "late") << "blocks keep their given order";
    EXPECT_EQ(tuesday[1]->taskID(), "early");
    // The copies are new objects with new ids but keep start and length, so a page can change
    // without touching the plan.
    EXPECT_NE(tuesday[0], blocks[0]);
    EXPECT_NE(tuesday[0]->id(), blocks[0]->id());
    EXPECT_EQ(tuesday[0]->scheduledTime(), blocks[0]->scheduledTime());
    EXPECT_EQ(tuesday[0]->duration(), blocks[0]->duration());
}

}  // namespace
}  // namespace mirn::test
