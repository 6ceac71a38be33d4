/*
 * Exercises what happens when work ends early: a block waiting later in the day is moved up,
 * offered for moving, or left where it is. The tests lay blocks into the state object with
 * setGhostBlocks, call offerCompletionPull and step the harness clock by hand, because an offer
 * appears after a one-second settling beat and then stands for ten seconds.
 * acceptCompletionPullOffer is what moves an offered block. A run handed to the call is closed up
 * first, ahead of the posture. Expected starts follow from the clock's reading at the call, so
 * each advance matters to the checks after it.
 */
#include "ArchHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Monday 10 March 2025 in Berlin at 14:00; a block of A just finished early and B waits at 15:00.
class CompletionPullTest : public ::testing::Test {
protected:
    // The suggest posture is the starting point because it yields an offer that can be inspected;
    // tests about moving or holding still set their own.
    CompletionPullTest()
    {
        arch().setUnifiedTasks({test::ArchHarness::task(QStringLiteral("A"), 3600), test::ArchHarness::task(QStringLiteral("B"), 3600)});
        h.preferences.assistantPosture = AssistantPosture::suggest;
    }

    MirnArch& arch() { return *h.arch; }
    // Seconds are added to the finished Date, so at(14, 0, 11) is eleven seconds past 14:00. at(0)
    // is the local midnight that serves as the key of a sealed day.
    static Date at(int hour, int minute = 0, int second = 0) { return berlin(2025, 3, 10, hour, minute) + second; }
    static ScheduledBlockRef block(const QString& task, Date start, double duration)
    {
        return test::ArchHarness::block(task, start, duration);
    }

    // Members are built in this order and before the constructor's body, so arch() is usable
    // there.
    test::ArchHarness h{at(14)};
    ScheduledBlockRef finished = block(QStringLiteral("A"), at(13), 3600);
    ScheduledBlockRef next = block(QStringLiteral("B"), at(15), 1800);
};

// Walks one offer through its whole life twice: beat, display and expiry first, then beat, display
// and acceptance. The second round starts eleven seconds into the test, which is where the odd
// seconds in the expected start come from.
TEST_F(CompletionPullTest, AnOfferFollowsTheBeatExpiresAfterTenSecondsAndMovesTheTaskWhenTaken)
{
    finished->isCompleted = true;
    arch().setGhostBlocks({finished, next});
    // The same block object sits in both the plan and the sealed day, so the test can ask for it
    // by identity after the move.
    arch().sealedSchedules[at(0)] = {finished, next};

    arch().offerCompletionPull(at(13), QStringLiteral("A"), std::nullopt);
    EXPECT_TRUE(arch().isSettling());
    // During the beat the candidate is already known and published, but there is no offer yet;
    // both considered values are cleared again once the offer appears.
    EXPECT_EQ(arch().settlingConsideredTaskID(), QStringLiteral("B"));
    EXPECT_EQ(arch().settlingConsideredOccurrence(), at(15));
    EXPECT_FALSE(arch().completionPullOffer());

    h.clock.advance(1.0);
    ASSERT_TRUE(arch().completionPullOffer());
    EXPECT_EQ(arch().completionPullOffer()->taskID, QStringLiteral("B"));
    EXPECT_EQ(arch().completionPullOffer()->newStart, at(14));
    EXPECT_EQ(arch().completionPullOffer()->primaryCopy, QStringLiteral("A gap opened. Start Task B at 2:00 PM?"));
    EXPECT_FALSE(arch().isSettling());
    EXPECT_FALSE(arch().settlingConsideredTaskID());
    EXPECT_FALSE(arch().settlingConsideredOccurrence());
    EXPECT_EQ(next->scheduledTime(), at(15));  // an offer moves nothing by itself

    // The offer came up at 14:00:01. At 14:00:10.9 it still stands, and the last tenth brings it
    // to ten full seconds, which ends it.
    h.clock.advance(9.9);
    EXPECT_TRUE(arch().completionPullOffer());
    h.clock.advance(0.1);
    EXPECT_FALSE(arch().completionPullOffer());

    // Shown again and taken: the block moves, the sealed day follows, the stale expiry is harmless.
    arch().offerCompletionPull(at(13), QStringLiteral("A"), std::nullopt);
    h.clock.advance(1.0);
    arch().acceptCompletionPullOffer();
    EXPECT_FALSE(arch().completionPullOffer());
    // The call was made at 14:00:11 and the offer taken at 14:00:12. The block lands on 14:00:11,
    // so the new start is fixed when the pull is requested, not when the beat ends or the person
    // agrees.
    EXPECT_EQ(next->scheduledTime(), at(14, 0, 11));
    EXPECT_EQ(arch().affectedReplanTaskIDs(), std::set<QString>{QStringLiteral("B")});
    const std::vector<ScheduledBlockRef>& sealed = arch().sealedSchedules.at(at(0));
    EXPECT_NE(std::find(sealed.begin(), sealed.end(), next), sealed.end());
    // Twenty seconds carry the clock past the moment when the taken offer would have expired.
    h.clock.advance(20);
    EXPECT_FALSE(arch().completionPullOffer());

    // Nothing on screen: taking does nothing.
    arch().acceptCompletionPullOffer();
    EXPECT_EQ(next->scheduledTime(), at(14, 0, 11));
}

// Each row changes one trait of a plain half-hour block at 15:00 and leaves the rest alone, so a
// missing offer can be put down to that trait. The gap limit is inclusive: 14:15 minus 14:00 is
// 900 seconds and passes, 14:14:59 gives 899 and fails.
TEST_F(CompletionPullTest, OnlyAnOpenMovableBlockLaterTodayWithAQuarterHourGapIsOffered)
{
    struct Case {
        const char* name;
        // Edits the candidate in place before it is planned. The last row leaves it untouched,
        // since there the difference is the task id chosen below.
        std::function<void(ScheduledBlock&)> shape;
        bool offered;
    };
    const std::vector<Case> cases = {
        {"a gap of exactly 900 s", [](ScheduledBlock& b) { b.setScheduledTime(at(14, 15)); }, true},
        {"a gap of 899 s", [](ScheduledBlock& b) { b.setScheduledTime(at(14, 14, 59)); }, false},
        {"starting now", [](ScheduledBlock& b) { b.setScheduledTime(at(14)); }, false},
        {"tomorrow", [](ScheduledBlock& b) { b.setScheduledTime(berlin(2025, 3, 11, 9)); }, false},
        {"pinned", [](ScheduledBlock& b) { b.isPinned = true; }, false},
        {"locked to its time", [](ScheduledBlock& b) { b.isLockedToTime = true; }, false},
        {"with timer progress", [](ScheduledBlock& b) { b.timerProgressLogged = 60; }, false},
        {"a practice", [](ScheduledBlock& b) { b.isHabitBlock = true; }, false},
        {"an intent", [](ScheduledBlock& b) { b.intentBlockID = QStringLiteral("i"); }, false},
        {"a break", [](ScheduledBlock& b) { b.isBreak = true; }, false},
        {"breathing room", [](ScheduledBlock& b) { b.isBreathingRoom = true; }, false},
        {"an event", [](ScheduledBlock& b) { b.isCalendarEvent = true; }, false},
        {"the completed task", [](ScheduledBlock&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A pass uses up eleven seconds, so the clock returns to 14:00 to keep the gaps in the
        // table exact to the second.
        h.clock.setNow(at(14));
        // Compared as a string_view because == on two char pointers would compare addresses, not
        // text.
        const bool completedTask = std::string_view(c.name) == "the completed task";
        const ScheduledBlockRef candidate = block(completedTask ? QStringLiteral("A") : QStringLiteral("B"), at(15), 1800);
        c.shape(*candidate);
        arch().setGhostBlocks({candidate});
        arch().setCompletionPullOffer(std::nullopt);

        arch().offerCompletionPull(at(13), QStringLiteral("A"), std::nullopt);
        h.clock.advance(1.0);
        EXPECT_EQ(arch().completionPullOffer().has_value(), c.offered);
        // With the beat's second this reaches the ten-second limit, so an offered row's expiry
        // falls within its own pass.
        h.clock.advance(10.0);
    }
}

// The early window opens 120 minutes before 16:00, at 14:00. One minute earlier the gap is 7260
// seconds, far over the quarter hour, so the window alone holds the offer back.
TEST_F(CompletionPullTest, AnAnchoredTaskIsNotPulledBeforeItsEarlyWindow)
{
    // B is due at 16:00 in a recurring way, so it is anchored around 16:00 with 120 min early tolerance.
    auto reminder = test::reminder(QStringLiteral("B"), at(16));
    reminder->recurrenceRules = {platform::RecurrenceRule{}};
    auto meta = test::meta(QStringLiteral("B"), 1800);
    meta->setTimeSemanticUserRaw(QStringLiteral("done_around"));
    arch().setUnifiedTasks({UnifiedTask(reminder, meta)});
    next->setScheduledTime(at(16));
    arch().setGhostBlocks({next});

    for (const auto& [now, offered] : std::vector<std::pair<Date, bool>>{{at(13, 59), false}, {at(14), true}}) {
        h.clock.setNow(now);
        arch().setCompletionPullOffer(std::nullopt);
        arch().offerCompletionPull(at(13), std::nullopt, std::nullopt);
        h.clock.advance(1.0);
        EXPECT_EQ(arch().completionPullOffer().has_value(), offered);
    }
}

// The first offer is shown at 14:00:01 and would end at 14:00:11. The second is requested at
// 14:00:06, shown at 14:00:07 and ends at 14:00:17. An expiry must therefore clear only the offer
// it was set for.
TEST_F(CompletionPullTest, ANewerOfferOutlivesTheExpiryOfTheOlderOne)
{
    arch().setGhostBlocks({next});
    arch().offerCompletionPull(at(13), std::nullopt, std::nullopt);
    h.clock.advance(1.0);
    h.clock.advance(5.0);
    // The copy takes its wording from the block's title, so the new title shows which of the two
    // offers is on screen.
    next->taskTitle = QStringLiteral("Second");
    arch().offerCompletionPull(at(13), std::nullopt, std::nullopt);
    h.clock.advance(1.0);
    ASSERT_TRUE(arch().completionPullOffer());
    EXPECT_EQ(arch().completionPullOffer()->primaryCopy, QStringLiteral("A gap opened. Start Second at 2:00 PM?"));

    h.clock.advance(4.0);  // the first offer's expiry has passed
    EXPECT_TRUE(arch().completionPullOffer());
    h.clock.advance(6.0);  // ten seconds after the second was shown
    EXPECT_FALSE(arch().completionPullOffer());
}

// The first action was due at 1.0 s and the second is due at 1.5 s. At 1.1 s the beat is still on
// although the first moment has passed; at 1.5 s only the second action has run.
TEST_F(CompletionPullTest, ANewBeatDropsTheActionOfTheOlderOne)
{
    int first = 0;
    int second = 0;
    arch().startSettlingBeat([&first] { ++first; }, 1.0);
    h.clock.advance(0.5);
    arch().startSettlingBeat([&second] { ++second; }, 1.0);
    h.clock.advance(0.6);
    EXPECT_TRUE(arch().isSettling());
    h.clock.advance(0.4);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(arch().isSettling());
    EXPECT_FALSE(arch().settlingBeatTask);
}

// Covers the two postures that make no offer: tend moves the block after a beat, holdStill does
// not even start one.
TEST_F(CompletionPullTest, PostureDecidesBetweenMovingOfferingAndHoldingStill)
{
    for (const AssistantPosture posture : {AssistantPosture::tend, AssistantPosture::holdStill}) {
        SCOPED_TRACE(toRaw(posture).toStdString());
        h.preferences.assistantPosture = posture;
        next->setScheduledTime(at(15));
        arch().setGhostBlocks({next});
        arch().offerCompletionPull(at(13), std::nullopt, std::nullopt);
        EXPECT_EQ(arch().isSettling(), posture == AssistantPosture::tend);
        h.clock.advance(1.0);
        EXPECT_FALSE(arch().completionPullOffer());
        // The clock has advanced one second since the call, so subtracting it gives the moment of
        // the call, the start that tend uses.
        EXPECT_EQ(next->scheduledTime(), posture == AssistantPosture::tend ? h.clock.now() - 1.0 : at(15));
    }
}

// Closing up packs the run from the present: the first block moves from 10:15 to 09:40 and ends at
// 10:10, where the second one follows. The block with timer progress keeps its place at 12:00.
TEST_F(CompletionPullTest, ARunClosesItsGapBeforeAnyOffer)
{
    h.clock.setNow(at(9, 40));
    const QUuid run = QUuid::createUuid();
    const ScheduledBlockRef first = block(QStringLiteral("B"), at(10, 15), 1800);
    const ScheduledBlockRef second = block(QStringLiteral("B"), at(11), 1800);
    const ScheduledBlockRef worked = block(QStringLiteral("B"), at(12), 1800);
    worked->timerProgressLogged = 300;
    for (const ScheduledBlockRef& b : {first, second, worked})
        b->runID = run;
    // Listed out of time order on purpose: the packing has to go by start time, not by position in
    // the plan.
    arch().setGhostBlocks({second, first, worked});

    // Under holdStill too: closing the run's gap does not depend on the posture.
    h.preferences.assistantPosture = AssistantPosture::holdStill;
    arch().offerCompletionPull(at(9, 40), std::nullopt, run);
    EXPECT_EQ(first->scheduledTime(), at(9, 40));
    EXPECT_EQ(second->scheduledTime(), at(10, 10));
    EXPECT_EQ(worked->scheduledTime(), at(12));
    EXPECT_FALSE(arch().isSettling());

    // Already back to back from now: nothing moves, and the posture takes over.
    EXPECT_FALSE(arch().closeRunGap(run, at(9, 40)));
}

// The meeting lasts until 11:30. At 10:10 the run's rest would cover 10:10-11:10 and the outside
// block 10:10-10:32, both inside it. The posture is tend, which would otherwise move a block
// without asking.
TEST_F(CompletionPullTest, NeitherARunNorAPulledTaskLandsOnAMeetingInTheGap)
{
    // A sitting ran into a meeting and ended at 10:10; the run's rest waits after it.
    h.clock.setNow(at(10, 10));
    h.preferences.assistantPosture = AssistantPosture::tend;
    const QUuid run = QUuid::createUuid();
    const ScheduledBlockRef meeting = block(QStringLiteral("meeting"), at(10), 5400);
    meeting->isCalendarEvent = true;
    const ScheduledBlockRef rest = block(QStringLiteral("A"), at(12, 52), 3600);
    rest->runID = run;
    const ScheduledBlockRef outside = block(QStringLiteral("B"), at(11, 30), 1320);
    arch().setGhostBlocks({meeting, outside, rest});

    EXPECT_FALSE(arch().closeRunGap(run, at(9, 37)));
    arch().offerCompletionPull(at(9, 37), QStringLiteral("A"), run);
    h.clock.advance(1.0);
    EXPECT_EQ(rest->scheduledTime(), at(12, 52));
    EXPECT_EQ(outside->scheduledTime(), at(11, 30));
}

// Runs every obstacle through all three ways of moving up. An obstacle counts even if it covers
// only part of the target: the worked block began before the present, and the practice touches
// just the last five minutes of 09:40-10:10.
TEST_F(CompletionPullTest, NoMoveUpToThePresentLaysWorkOverABlockInTheGap)
{
    // 09:40: work ended early. B waits at 10:15 and would take 09:40-10:10 (its run 09:40-10:40).
    struct Case {
        const char* name;
        std::function<ScheduledBlockRef()> lying;  // what lies in the gap, or nothing
    };
    const std::vector<Case> cases = {
        {"a free gap", nullptr},
        {"another task's pinned block",
         [] {
             auto b = block(QStringLiteral("C"), at(9, 50), 600);
             b->isPinned = true;
             return b;
         }},
        {"another task's worked block",
         [] {
             auto b = block(QStringLiteral("C"), at(9, 30), 1200);
             b->timerProgressLogged = 300;
             return b;
         }},
        {"a practice",
         [] {
             auto b = block(QStringLiteral("P"), at(10, 5), 600);
             b->isHabitBlock = true;
             return b;
         }},
        {"a break",
         [] {
             auto b = block(QStringLiteral("break"), at(10), 600);
             b->isBreak = true;
             return b;
         }},
        {"breathing room",
         [] {
             auto b = block(QStringLiteral("room"), at(9, 40), 300);
             b->isBreathingRoom = true;
             return b;
         }},
    };
    enum class Mode { runClosesUp, tend, suggest };
    for (const Mode mode : {Mode::runClosesUp, Mode::tend, Mode::suggest}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / mode " + std::to_string(int(mode)));
            h.clock.setNow(at(9, 40));
            arch().setCompletionPullOffer(std::nullopt);
            // A run closes up whatever the posture, so holdStill here makes sure that any movement
            // comes from the run and not from a pull.
            h.preferences.assistantPosture = mode == Mode::runClosesUp ? AssistantPosture::holdStill
                : mode == Mode::tend                                   ? AssistantPosture::tend
                                                                       : AssistantPosture::suggest;
            // Finished work that ended at the present is no obstacle.
            const ScheduledBlockRef done = block(QStringLiteral("A"), at(9), 2400);
            done->isCompleted = true;
            const ScheduledBlockRef first = block(QStringLiteral("B"), at(10, 15), 1800);
            const ScheduledBlockRef second = block(QStringLiteral("B"), at(10, 45), 1800);
            const QUuid run = QUuid::createUuid();
            std::vector<ScheduledBlockRef> plan = {done, first};
            if (mode == Mode::runClosesUp) {
                first->runID = run;
                second->runID = run;
                plan.push_back(second);
            }
            // An empty function stands for the free gap; calling it would throw, hence the test
            // before the call.
            const ScheduledBlockRef lying = c.lying ? c.lying() : nullptr;
            if (lying)
                plan.push_back(lying);
            arch().setGhostBlocks(plan);

            arch().offerCompletionPull(at(9), std::nullopt, mode == Mode::runClosesUp ? std::optional<QUuid>(run) : std::nullopt);
            h.clock.advance(1.0);
            if (mode == Mode::suggest) {
                EXPECT_EQ(arch().completionPullOffer().has_value(), !lying);
                // Taken in every suggest pass. Where something lies in the gap there is no offer,
                // and the call leaves the block at 10:15.
                arch().acceptCompletionPullOffer();
            }
            EXPECT_EQ(first->scheduledTime(), lying ? at(10, 15) : at(9, 40));
            if (mode == Mode::runClosesUp) {
                // The run moves as a whole or not at all: 09:40 and 10:10 in a free gap, otherwise
                // both blocks keep their starts.
                EXPECT_EQ(second->scheduledTime(), lying ? at(10, 45) : at(10, 10));
            }
            // Both still planned: the overlap repair dropped neither.
            const std::vector<ScheduledBlockRef>& now = arch().ghostBlocks();
            EXPECT_NE(std::find(now.begin(), now.end(), first), now.end());
            EXPECT_TRUE(!lying || std::find(now.begin(), now.end(), lying) != now.end());
            h.clock.advance(11.0);
        }
    }
}

// The gap is checked again on acceptance. The offer would put the block at 09:40-10:10, but the
// pinned one now holds 09:45-10:00, so both stay as planned.
TEST_F(CompletionPullTest, AnOfferTakenAfterTheGapFilledMovesNothing)
{
    h.clock.setNow(at(9, 40));
    const ScheduledBlockRef waiting = block(QStringLiteral("B"), at(10, 15), 1800);
    arch().setGhostBlocks({waiting});
    arch().offerCompletionPull(at(9), std::nullopt, std::nullopt);
    h.clock.advance(1.0);
    ASSERT_TRUE(arch().completionPullOffer());

    // Another task was pinned into the gap while the offer stood.
    const ScheduledBlockRef pinned = block(QStringLiteral("C"), at(9, 45), 900);
    pinned->isPinned = true;
    arch().setGhostBlocks({pinned, waiting});
    arch().acceptCompletionPullOffer();
    EXPECT_EQ(waiting->scheduledTime(), at(10, 15));
    EXPECT_EQ(arch().ghostBlocks().size(), 2u);
}

}  // namespace
}  // namespace mirn
