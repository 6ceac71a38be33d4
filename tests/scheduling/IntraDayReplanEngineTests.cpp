/*
 * Replans the rest of a day from an existing plan and checks which blocks survive, which are laid
 * anew and how unusual placements are explained. Blocks and tasks go into replanRestOfDay together
 * with a trigger, the day's free time and, in some tests, the id of the block under way; the
 * result holds the new plan and the ids of newly placed tasks. Survival is judged by whether the
 * same block reference comes back, so the tests keep hold of the blocks they pass in. The last
 * tests check surprisingDecisions and priorityInversions, which compare finished blocks, and then
 * feed one replan's output into the next.
 */
#include "SchedulingTestSupport.h"

#include "platform/Logger.h"
#include "scheduling/IntraDayReplanEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mirn;
using test::berlin;

namespace {

// The replan engine over its own scheduling engine, on Monday 10 March 2025 at 10:00 in Berlin, with
// every day open 09:00 to 17:00.
class IntraDayReplanEngineTest : public ::testing::Test {
protected:
    // Runs before each test, because gtest builds a new fixture object for every one; no setting
    // carries over from one test to another.
    IntraDayReplanEngineTest() { replanner.setComposeRuns(false); }

    static ScheduledBlockRef block(const QString& taskID, platform::Date start, double minutes, double score = 0.0)
    {
        return ScheduledBlock::make(taskID, start, SchedulingState::suggested, minutes * 60.0, score);
    }

    // The default of 1800 seconds equals the 30-minute blocks used below, so a task whose one
    // block is kept has nothing left to place.
    static UnifiedTask task(const QString& id, double seconds = 1800.0)
    {
        return UnifiedTask(test::reminder(id), test::meta(id, seconds));
    }

    // Leaves out the id of a block under way, so what stays here must be held by the block's own
    // state or by its start before now. Tests that need a running block or a filled day call the
    // engine directly.
    IntraDayReplanEngine::Result replan(const std::vector<ScheduledBlockRef>& blocks, const std::vector<UnifiedTask>& tasks,
                                        const ReplanTrigger& trigger = ReplanTrigger::staleTodayReflow())
    {
        return replanner.replanRestOfDay(blocks, tasks, trigger, DayFreeTime{}, now, preferences, std::nullopt, {}, {});
    }

    // Compares references, not contents: a block laid afresh at the same time for the same task
    // does not count as held.
    static bool holds(const std::vector<ScheduledBlockRef>& blocks, const ScheduledBlockRef& wanted)
    {
        return std::find(blocks.begin(), blocks.end(), wanted) != blocks.end();
    }

    static std::vector<ScheduledBlockRef> newBlocksOf(const IntraDayReplanEngine::Result& result, const QString& taskID,
                                                      const std::vector<ScheduledBlockRef>& given)
    {
        std::vector<ScheduledBlockRef> found;
        for (const ScheduledBlockRef& b : result.blocks) {
            if (b->taskID() == taskID && !holds(given, b))
                found.push_back(b);
        }
        return found;
    }

    // Members are initialised in the order they are declared. The harness takes its time from now,
    // and the replanner takes fatigue, profile and clock from the harness, so these three must
    // stay in this order.
    const platform::Date now = berlin(2025, 3, 10, 10);
    test::EngineHarness h{now};
    IntraDayReplanEngine replanner{std::make_shared<SchedulingEngine>(h.fatigue, h.profile, h.clock, [] {
                                       // The replanner and its inner scheduling engine are given
                                       // the same fatigue object from the harness. The last
                                       // argument is the pressure threshold, which a block must
                                       // exceed to be anchored.
                                       return test::calendarIn(test::kZone);
                                   }),
                                   h.fatigue, 0.7};
    // Opening hours are given in minutes from midnight: 540 for 9:00 and 1020 for 17:00.
    SchedulingPreferencesSnapshot preferences = test::openEveryDay(9 * 60, 17 * 60);
};

}  // namespace

// The block the timer is on is started work wherever its start lies (the person may start the next
// block early), and an edit of its task leaves it where it stands; other blocks of that task move.
TEST_F(IntraDayReplanEngineTest, TheBlockUnderWayStaysWhereItIsThroughAnEditOfItsTask)
{
    for (const auto& [name, trigger] : std::vector<std::pair<const char*, ReplanTrigger>>{
             {"a reflow", ReplanTrigger::staleTodayReflow()}, {"an edit of its task", ReplanTrigger::taskMetaEdited("text", true)}}) {
        // It starts six minutes after now, so its start alone would not mark it as begun; the id
        // passed as the last argument has to hold it.
        const auto early = block("text", berlin(2025, 3, 10, 10, 6), 30);
        const auto later = block("text", berlin(2025, 3, 10, 15), 30);
        const std::vector<ScheduledBlockRef> plan{early, later};
        const auto kept = replanner.replanRestOfDay(plan, {task("text", 3600)}, trigger, DayFreeTime{}, now, preferences, std::nullopt,
                                                    {}, {}, early->id());
        EXPECT_TRUE(holds(kept.blocks, early)) << name;
        EXPECT_FALSE(kept.newlyPlacedTaskIDs.contains("text")) << name;
        // The kept block covers 1800 of the task's 3600 seconds. The sum must come to exactly
        // 3600, which shows that the running half is counted once and the other half is neither
        // lost nor doubled.
        double planned = 0.0;
        for (const ScheduledBlockRef& each : kept.blocks) {
            if (each->taskID() == "text") {
                planned += each->duration();
                if (each != early) {
                    // Two spans overlap when each starts before the other ends. With strict
                    // comparisons, a block that begins exactly where the running one stops is
                    // allowed.
                    EXPECT_FALSE(each->scheduledTime() < early->endTime() && early->scheduledTime() < each->endTime()) << name;
                }
            }
        }
        EXPECT_EQ(planned, 3600.0) << name << ": the rest of the task is placed around it";
        // Not under way, the same early block is placed afresh.
        EXPECT_FALSE(holds(replan(plan, {task("text", 3600)}, trigger).blocks, early)) << name;
    }
}

// Started early on its locked time, the block under way is that locked work: the lock is not laid again
// beside it.
TEST_F(IntraDayReplanEngineTest, ALockTheBlockUnderWayStandsOverIsNotLaidAgain)
{
    // Its span, 11:00 to 12:00, lies wholly after now at 10:00 and matches the reservation below.
    // Without the running id, nothing in its start would show that the work has begun.
    const auto running = block("text", berlin(2025, 3, 10, 11), 60);
    running->isLockedToTime = true;
    DayFreeTime today;
    today.day = berlin(2025, 3, 10);
    HardReservation lock;
    lock.taskID = QStringLiteral("text");
    lock.kind = HardReservation::Kind::lock;
    lock.span = DateInterval{berlin(2025, 3, 10, 11), berlin(2025, 3, 10, 12)};
    lock.lengthHeld = true;
    today.reservations.push_back(lock);
    const auto result = replanner.replanRestOfDay({running}, {task("text", 3600)}, ReplanTrigger::staleTodayReflow(), today, now,
                                                  preferences, std::nullopt, {}, {}, running->id());
    EXPECT_TRUE(holds(result.blocks, running));
    // The hour already held equals the task's 3600 seconds, so neither the reservation nor the
    // task's remaining length may bring a second block.
    EXPECT_TRUE(newBlocksOf(result, "text", {running}).empty());
}

TEST_F(IntraDayReplanEngineTest, KeepsWhatMustStayAndPlacesTheRestAroundIt)
{
    const auto done = block("done", berlin(2025, 3, 10, 11), 30);
    done->isCompleted = true;
    const auto pinned = block("pin", berlin(2025, 3, 10, 12), 30);
    pinned->isPinned = true;
    // Runs from 9:45 to 10:15, across now. Having begun is enough to keep it, with no pin or
    // progress set.
    const auto started = block("started", berlin(2025, 3, 10, 9, 45), 30);
    // Together with the 0.71 below, this fixes the threshold as a strict one: a pressure of
    // exactly 0.7 does not anchor a block.
    const auto atThreshold = block("p70", berlin(2025, 3, 10, 13), 30);
    atThreshold->pressureScore = 0.7;
    const auto anchored = block("p71", berlin(2025, 3, 10, 14), 30);
    anchored->pressureScore = 0.71;
    anchored->taskTitle = QStringLiteral("Board deck");
    const auto practice = block("practice", berlin(2025, 3, 10, 15), 20);
    practice->isHabitBlock = true;
    const auto pause = block(QString::fromLatin1(ScheduledBlock::kBreakTaskID), berlin(2025, 3, 10, 11, 30), 10);
    pause->isBreak = true;
    const auto plain = block("plain", berlin(2025, 3, 10, 16), 30);
    const std::vector<ScheduledBlockRef> plan{done, pinned, started, atThreshold, anchored, practice, pause, plain};

    // Must exist before the replan, since the message checked below is written during that call.
    platform::LogCapture log;
    // The completed block and the practice have no task in this list, and they are kept all the
    // same: staying does not depend on finding a matching task.
    const auto result = replan(plan, {task("pin"), task("started"), task("p70"), task("p71"), task("plain")});

    for (const auto& [name, b, kept] : std::vector<std::tuple<const char*, ScheduledBlockRef, bool>>{
             {"completed after now", done, true},
             {"pinned", pinned, true},
             {"started before now", started, true},
             {"pressure exactly 0.7", atThreshold, false},
             {"pressure 0.71", anchored, true},
             {"practice from now on", practice, true},
             {"a break from now on", pause, false},
             {"ordinary work", plain, false},
         }) {
        EXPECT_EQ(holds(result.blocks, b), kept) << name;
    }

    EXPECT_TRUE(log.contains(QStringLiteral("1 high-viscosity block(s) anchored (pressureScore > 0.700000): Board deck")));
    for (const auto& [id, placed] : std::vector<std::pair<QString, bool>>{
             {"p70", true}, {"plain", true}, {"pin", false}, {"p71", false}, {"started", false}}) {
        EXPECT_EQ(result.newlyPlacedTaskIDs.contains(id), placed)
            << id.toStdString() << ": pinned and anchored tasks are not handed to placement; a kept task is not new";
    }
    EXPECT_TRUE(newBlocksOf(result, "pin", plan).empty());
    EXPECT_TRUE(newBlocksOf(result, "p71", plan).empty());
    EXPECT_TRUE(newBlocksOf(result, "started", plan).empty()) << "its 30 minutes are already kept";

    EXPECT_TRUE(std::is_sorted(result.blocks.begin(), result.blocks.end(),
                               [](const auto& a, const auto& b) { return a->scheduledTime() < b->scheduledTime(); }));
    // What remains after skipping the old blocks was laid by this replan. It must not reach back
    // before now or cut into a kept block.
    for (const ScheduledBlockRef& placed : result.blocks) {
        if (holds(plan, placed))
            continue;
        EXPECT_GE(placed->scheduledTime(), now);
        // The block at the threshold, the break and the ordinary work are left out because they
        // were let go, so new work may use their time.
        for (const ScheduledBlockRef& keptBlock : {done, pinned, started, anchored, practice}) {
            EXPECT_FALSE(placed->scheduledTime() < keptBlock->endTime() && keptBlock->scheduledTime() < placed->endTime())
                << placed->taskID().toStdString() << " overlaps " << keptBlock->taskID().toStdString();
        }
    }
}

TEST_F(IntraDayReplanEngineTest, AnEditedTaskLetsGoOfItsUntouchedBlocksWhereverTheyWereHeld)
{
    struct Case {
        const char* name;
        ReplanTrigger trigger;
        double loggedSeconds;
        bool blockStays;
        bool placedAgain;
    };
    // With 60 seconds logged, the anchored block stays but the untouched pinned one still goes,
    // and the task is placed again for the rest. In the last case 60 of the 90 minutes are held
    // and nothing is added, since a pinned or anchored task is not handed to placement.
    for (const Case& c : std::vector<Case>{
             {"schedule-relevant edit, no progress", ReplanTrigger::taskMetaEdited("p", true), 0.0, false, true},
             {"schedule-relevant edit, progress logged", ReplanTrigger::taskMetaEdited("p", true), 60.0, true, true},
             {"edit that changes nothing of the placement", ReplanTrigger::taskMetaEdited("p", false), 0.0, true, false},
         }) {
        const auto anchored = block("p", berlin(2025, 3, 10, 14), 30);
        anchored->pressureScore = 0.9;
        anchored->timerProgressLogged = c.loggedSeconds;
        const auto pinned = block("p", berlin(2025, 3, 10, 11), 30);
        pinned->isPinned = true;
        const std::vector<ScheduledBlockRef> plan{pinned, anchored};
        const auto result = replan(plan, {task("p", 5400)}, c.trigger);
        EXPECT_EQ(holds(result.blocks, anchored), c.blockStays) << c.name;
        EXPECT_EQ(holds(result.blocks, pinned), !c.placedAgain) << c.name << ": the pinned block follows the edit too";
        EXPECT_EQ(!newBlocksOf(result, "p", plan).empty(), c.placedAgain) << c.name;
        // Applies to the cases where the anchored block stays: the task may gain blocks there, yet
        // its id must be missing from the new ones.
        EXPECT_FALSE(result.newlyPlacedTaskIDs.contains("p") && c.blockStays) << c.name << ": a kept task is not newly placed";
    }
}

TEST_F(IntraDayReplanEngineTest, SurprisingPlacementsAreFoundInRuleOrder)
{
    const platform::Calendar calendar = h.calendar();
    // The peak is asked of the same profile the engine uses, so the cases below sit exactly on its
    // limits whatever hours it gives.
    const DateInterval peak = h.profile.peakWindow(now, preferences, calendar);
    const auto heavy = [](const QString& id, double estimate, double load) {
        UnifiedTask made = task(id, estimate);
        made.meta()->setCognitiveLoad(load);
        return made;
    };
    const auto noRecord = UnifiedTask(test::reminder("bare"));
    const auto pause = block("pause", berlin(2025, 3, 10, 15), 10);
    pause->isBreak = true;
    struct Case {
        const char* name;
        ScheduledBlockRef placed;
        std::vector<ScheduledBlockRef> previous;
        UnifiedTask task;
        std::vector<SurprisingReason> reasons;
        QString firstExplanation;
    };
    // The limits are tried on both sides. The peak's end already counts as outside, its start as
    // inside. For an estimate of 3600 seconds, 75 minutes are 4500, exactly a quarter more and
    // still accepted, while 4501 is reported; 2600 is about 28 percent less and reported too. The
    // last case breaks three rules at once to fix the order of the reasons.
    const std::vector<Case> cases{
        {"heavy task at the very end of the peak", block("h", peak.end, 30), {}, heavy("h", 1800, 0.7),
         {SurprisingReason::outsidePeakWindow}, "Placed outside your peak window. No peak slots available."},
        {"heavy task at the start of the peak", block("h", peak.start, 30), {}, heavy("h", 1800, 0.7), {}, {}},
        {"25 % longer than the estimate", block("e", peak.start, 75), {}, task("e", 3600), {}, {}},
        {"one second more", block("e", peak.start, 4501.0 / 60.0), {}, task("e", 3600), {SurprisingReason::durationMismatch},
         "Scheduled longer than your estimate based on your past pace."},
        {"much shorter", block("e", peak.start, 2600.0 / 60.0), {}, task("e", 3600), {SurprisingReason::durationMismatch},
         "Scheduled shorter than your estimate based on your past pace."},
        {"moved to another day, without a record", block("bare", berlin(2025, 3, 11, 9), 30),
         {block("bare", berlin(2025, 3, 10, 16), 30)}, noRecord, {SurprisingReason::pushedToTomorrow},
         "Moved to tomorrow. Today's cognitive budget is full."},
        {"an inserted break", pause, {}, noRecord, {SurprisingReason::autoBreakInserted},
         "Break added after a demanding block to reset cognitive fatigue."},
        {"pushed, heavy and long at once", block("h", berlin(2025, 3, 11, 20), 60), {block("h", berlin(2025, 3, 10, 16), 30)},
         heavy("h", 1800, 0.8),
         {SurprisingReason::pushedToTomorrow, SurprisingReason::outsidePeakWindow, SurprisingReason::durationMismatch},
         "Moved to tomorrow. Today's cognitive budget is full."},
    };
    for (const Case& c : cases) {
        const auto decisions = replanner.surprisingDecisions(c.previous, {c.placed}, {c.task}, preferences);
        std::vector<SurprisingReason> reasons;
        for (const SurprisingDecision& d : decisions) {
            reasons.push_back(d.reason);
            EXPECT_EQ(d.taskID, c.placed->taskID()) << c.name;
        }
        // Compares whole lists, so a missing reason, an extra one or a changed order fails.
        EXPECT_EQ(reasons, c.reasons) << c.name;
        // Cases that expect no reason give an empty list, and calling front() on an empty vector
        // is undefined.
        if (!decisions.empty()) {
            EXPECT_EQ(decisions.front().explanation, c.firstExplanation) << c.name;
        }
    }
}

TEST_F(IntraDayReplanEngineTest, APriorityInversionIsALaterBlockWithAHigherScoreThanItsNeighbour)
{
    // Handed over out of order on purpose. By start time the scores read 1, 3, 2, 2: b exceeds the
    // block before it, c falls below b, and d only equals c. Compared in the order given, the
    // neighbours would be different ones.
    const auto decisions = IntraDayReplanEngine::priorityInversions(
        {block("c", berlin(2025, 3, 10, 12), 30, 2.0), block("a", berlin(2025, 3, 10, 10), 30, 1.0),
         block("b", berlin(2025, 3, 10, 11), 30, 3.0), block("d", berlin(2025, 3, 10, 13), 30, 2.0)});
    ASSERT_EQ(decisions.size(), 1u) << "equal scores give nothing";
    EXPECT_EQ(decisions[0].taskID, QStringLiteral("b"));
    EXPECT_EQ(decisions[0].reason, SurprisingReason::priorityInversion);
    EXPECT_EQ(decisions[0].explanation, QStringLiteral("Scheduled after a lower-priority task to match your peak energy."));
}

TEST_F(IntraDayReplanEngineTest, EachMeetingOfTheDayStandsOnceHoweverOftenTheDayIsReplanned)
{
    // The day lays its meetings afresh each time; one that began before now must not also be kept.
    DayFreeTime today;
    // At 10:00 the standup, 9:00 to 9:30, is already over and the review is still ahead, so both
    // sides of now are covered.
    for (const auto& [id, hour] : std::vector<std::pair<QString, int>>{{"standup", 9}, {"review", 11}}) {
        CalendarEventSnapshot meeting;
        meeting.eventIdentifier = id;
        meeting.title = id;
        meeting.startDateValue = berlin(2025, 3, 10, hour);
        meeting.endDateValue = berlin(2025, 3, 10, hour, 30);
        today.events.push_back(meeting);
    }
    std::vector<ScheduledBlockRef> plan;
    // Each pass takes the previous result as its plan, starting from an empty one. A meeting that
    // was both kept and laid again would therefore pile up with every pass.
    for (int pass = 0; pass < 3; ++pass)
        plan = replanner.replanRestOfDay(plan, {task("plain")}, ReplanTrigger::staleTodayReflow(), today, now, preferences, std::nullopt, {}, {})
                   .blocks;

    for (const QString& id : {QStringLiteral("standup"), QStringLiteral("review")}) {
        // The id is matched at its end, so the block's task id may carry something in front of it.
        // A count of exactly one catches a lost meeting as well as a doubled one.
        EXPECT_EQ(std::count_if(plan.begin(), plan.end(),
                                [&id](const ScheduledBlockRef& b) { return b->isCalendarEvent && b->taskID().endsWith(id); }),
                  1)
            << id.toStdString();
    }
}
