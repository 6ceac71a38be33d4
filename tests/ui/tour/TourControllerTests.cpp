/*
 * Drives the tour's controller without any window: a manual clock stands in for time, plain lists
 * for the planner's data, and an anchor store for the frames the views would publish. The tests
 * call the controller as the views would, advance the clock to fire its delays and polls, and read
 * back the stop, the stored stage and the requests it leaves for the views. The stage is seeded
 * before the tour may start on its own, while start opens it directly.
 */
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/tour/TourController.h"

#include <gtest/gtest.h>

using namespace mirn;

namespace {

// The controller is built from the clock, defaults and anchors, so these are declared before it.
// Its sources capture this and read the lists when called, so a test can change them at any time,
// but a rig must not be copied or moved.
struct TourRig {
    platform::ManualClock clock{platform::Date(800'000'000.0)};
    platform::DefaultsStore defaults{QStringLiteral("tour-controller-tests")};
    MirnPanelAnchorStore anchors;
    TourController tour{defaults, anchors, clock};
    std::vector<ScheduledBlockRef> blocks;
    std::vector<TourTaskIdentity::Candidate> candidates;
    std::vector<Letter> letters;

    TourRig()
    {
        // The store is opened by a fixed name, so a stage left by an earlier rig is removed before
        // each test.
        defaults.remove(QString::fromLatin1(TourController::kStageKey));
        tour.setSources({[this] { return candidates; }, [this] { return blocks; }, [this] { return letters; },
                         [] { return platform::Calendar::current(); }});
    }
    std::optional<QString> stage() const { return defaults.string(QString::fromLatin1(TourController::kStageKey)); }
    // The start counts from the rig's clock at the moment of the call; a negative offset puts it
    // in the past.
    void putBlock(const QString& task, double secondsFromNow)
    {
        blocks.push_back(ScheduledBlock::make(task, clock.now() + secondsFromNow, SchedulingState::suggested, 3600, 1.0));
    }
};

}  // namespace

TEST(TourControllerTest, StageSeedsOnceAndTheTourStartsOnItsOwnAtMostOnce)
{
    struct Case {
        std::optional<QString> stored;
        bool hadCompletedOnboarding;
        QString seeded;
    };
    // With nothing stored, onboarding decides: done if it was completed before, otherwise owed. An
    // unknown value is seeded afresh, while a valid one stays whatever the flag says: owed remains
    // owed even with onboarding completed.
    for (const Case& c : {Case{std::nullopt, false, "owed"}, Case{std::nullopt, true, "done"}, Case{"garbage", false, "owed"},
                          Case{"done", false, "done"}, Case{"owed", true, "owed"}}) {
        TourRig rig;
        if (c.stored)
            rig.defaults.setString(QString::fromLatin1(TourController::kStageKey), *c.stored);
        rig.tour.logStageAtLaunch(c.hadCompletedOnboarding);
        EXPECT_EQ(rig.stage(), c.seeded);
    }

    TourRig rig;
    rig.tour.startIfOwed(false, false);  // nothing seeded yet: absent is not owed
    EXPECT_FALSE(rig.tour.stop());
    rig.tour.logStageAtLaunch(false);
    rig.tour.startIfOwed(true, false);  // onboarding still showing
    rig.tour.startIfOwed(false, true);  // reminders are being asked for
    EXPECT_FALSE(rig.tour.stop());
    // A refused start leaves the stage alone, so the same call can succeed once nothing is in the
    // way.
    EXPECT_EQ(rig.stage(), "owed");
    rig.tour.startIfOwed(false, false);
    EXPECT_EQ(rig.tour.stop(), TourStop::addLine);
    EXPECT_EQ(rig.stage(), "done");  // quitting now does not offer it again
    EXPECT_EQ(rig.tour.requestedTab(), AppTab::tasks);
}

TEST(TourControllerTest, StopsFollowTheTransitionTable)
{
    TourRig rig;
    TourController& t = rig.tour;
    t.start();
    // White space alone does not count as a typed line, so the stop stays.
    t.addLineTextChanged(QStringLiteral("  \n "));
    EXPECT_EQ(t.stop(), TourStop::addLine);
    t.goBack();
    EXPECT_EQ(t.stop(), TourStop::addLine);
    t.taskAdded(QStringLiteral("early"), QStringLiteral("x"), std::nullopt);  // ignored outside chips
    EXPECT_FALSE(t.tourIdentity());

    // Text that is not blank is enough to move on to the chips; nothing has been submitted yet.
    t.addLineTextChanged(QString::fromLatin1(TourController::kExampleLine));
    EXPECT_EQ(t.stop(), TourStop::chips);
    // Without a task, advancing from the chips only asks the line to submit. The stop moves when
    // taskAdded reports the result.
    t.advance();
    const std::optional<QUuid> first = t.pendingSubmit();
    ASSERT_TRUE(first);
    t.advance();
    EXPECT_NE(t.pendingSubmit(), first);  // a new request each time, still at chips
    EXPECT_EQ(t.stop(), TourStop::chips);

    // The reported task becomes the tour's identity, answers the pending submit and opens the
    // schedule stop.
    t.taskAdded(QStringLiteral("r1"), QStringLiteral("Physics problem set"), std::nullopt);
    EXPECT_EQ(t.stop(), TourStop::schedule);
    EXPECT_EQ(t.requestedTab(), AppTab::calendar);
    EXPECT_EQ(t.tourTaskID(), "r1");
    EXPECT_FALSE(t.pendingSubmit());

    t.goBack();  // back from schedule with an identity: the example goes back into the line
    EXPECT_EQ(t.stop(), TourStop::chips);
    EXPECT_EQ(t.pendingExampleLine(), QString::fromLatin1(TourController::kExampleLine));
    // Cleared as the line would do after taking it, so that the next check shows whether going
    // back sets it again.
    t.clearPendingExampleLine();
    t.goBack();  // back from chips does not
    EXPECT_FALSE(t.pendingExampleLine());
    // The first advance goes from the add line to the chips, the second on to the schedule.
    t.advance();
    t.advance();  // identity held: straight to schedule, no submit
    EXPECT_EQ(t.stop(), TourStop::schedule);
    t.advance();
    EXPECT_EQ(t.stop(), TourStop::now);
    EXPECT_EQ(t.requestedTab(), AppTab::now);
    t.advance();
    EXPECT_EQ(t.stop(), TourStop::practices);
    EXPECT_EQ(t.requestedTab(), AppTab::renaissance);
    // Advancing from the last stop ends the tour: the stop clears at once, while the fade runs on
    // and is over by 0.41 s.
    t.advance();
    EXPECT_FALSE(t.stop());
    EXPECT_TRUE(t.isFadingOut());
    rig.clock.advance(0.41);
    EXPECT_FALSE(t.isFadingOut());
    EXPECT_EQ(rig.stage(), "done");
}

TEST(TourControllerTest, DimSettlesAfterTheDelayAndEndingClearsEverything)
{
    TourRig rig;
    TourController& t = rig.tour;
    // A leftover frame, published to show that finishing drops it even when no tour is running.
    rig.anchors.setRect(QRectF(0, 0, 10, 10), MirnPanelAnchor{QStringLiteral("tourLetter")});
    t.finish();  // no stop: clears and stores, without the fade
    EXPECT_FALSE(t.isFadingOut());
    EXPECT_EQ(rig.stage(), "done");
    EXPECT_FALSE(rig.anchors.rects().contains(MirnPanelAnchor{QStringLiteral("tourLetter")}));

    t.start();
    EXPECT_FALSE(t.dimHasSettled());
    // The two advances bracket the delay: unsettled at 0.39 s, settled at 0.41 s.
    rig.clock.advance(0.39);
    EXPECT_FALSE(t.dimHasSettled());
    rig.clock.advance(0.02);
    EXPECT_TRUE(t.dimHasSettled());
    t.askSkip();
    EXPECT_TRUE(t.isConfirmingSkip());
    t.keepGoing();
    EXPECT_FALSE(t.isConfirmingSkip());
    t.setChipsResolved(true);
    t.start();  // restart resets
    EXPECT_FALSE(t.chipsResolved());
    EXPECT_FALSE(t.dimHasSettled());
    // Finishing with the question still open has to close it too.
    t.askSkip();
    t.finish();
    rig.clock.advance(1.0);  // a late dim delay sets nothing once the tour is over
    EXPECT_FALSE(t.dimHasSettled());
    EXPECT_FALSE(t.isConfirmingSkip());
    t.askSkip();  // no stop: no confirmation
    EXPECT_FALSE(t.isConfirmingSkip());
}

TEST(TourControllerTest, ExampleActionFillsTheLineThenAdvances)
{
    TourRig rig;
    TourController& t = rig.tour;
    t.takeExample();  // no tour
    EXPECT_FALSE(t.pendingExampleLine());
    t.start();
    // Taking the example only queues its text. The stop moves later, when the line reports the
    // text through addLineTextChanged.
    t.takeExample();
    EXPECT_EQ(t.pendingExampleLine(), QString::fromLatin1(TourController::kExampleLine));
    EXPECT_EQ(t.stop(), TourStop::addLine);
}

TEST(TourControllerTest, CalloutsAndAnchorsPerStopAndState)
{
    using Kind = TourScheduleState::Kind;
    struct Case {
        TourStop stop;
        bool chipsResolved;
        Kind kind;
        bool drawerOpen;
        bool startOnScreen;
        std::optional<QString> anchor;
        QString leadStart;
    };
    const std::vector<Case> cases{
        {TourStop::addLine, false, Kind::finding, false, false, "tourAddLine", "Add a task"},
        {TourStop::chips, false, Kind::finding, false, false, "tourAddLine", "That's the task's name."},
        {TourStop::chips, true, Kind::finding, false, false, "tourAddChips", "Mirn read the day"},
        {TourStop::schedule, false, Kind::finding, false, false, std::nullopt, "Finding it a place\u2026"},
        {TourStop::schedule, false, Kind::noRoom, false, false, "letterbox", "The week is full, so it waits."},
        {TourStop::schedule, false, Kind::noRoom, true, false, "tourLetter", "The week is full, so it waits."},
        {TourStop::schedule, false, Kind::noPlaceYet, false, false, std::nullopt, "The week is full. It'll"},
        {TourStop::schedule, false, Kind::landed, false, false, "tourBlock", "There it is."},
        {TourStop::schedule, false, Kind::nothingOfTheirs, false, false, "tourBlock", "There it is."},
        {TourStop::now, false, Kind::finding, false, true, "tourStart", "One thing at a time."},
        {TourStop::now, false, Kind::finding, false, false, std::nullopt, "One thing at a time."},
        {TourStop::practices, false, Kind::finding, false, false, "addPracticeButton", "Your practices live here."},
    };
    // Only the start of each lead is compared, so the rest of the wording can change freely. The
    // example belongs to the add line alone.
    for (const Case& c : cases) {
        const TourCallout callout = TourCallout::forStop(c.stop, c.chipsResolved, {c.kind, QStringLiteral("r")});
        EXPECT_TRUE(callout.lead.startsWith(c.leadStart)) << callout.lead.toStdString();
        EXPECT_EQ(callout.example.has_value(), c.stop == TourStop::addLine);
        EXPECT_FALSE(callout.tail);
    }
    // The anchor table, driven through the controller's own state.
    TourRig rig;
    TourController& t = rig.tour;
    EXPECT_FALSE(t.anchorID(true));
    EXPECT_TRUE(t.callout().lead.isEmpty());
    t.start();
    EXPECT_EQ(t.anchorID(false), "tourAddLine");
    // An advance leaves the add line even with nothing typed.
    t.advance();
    t.setChipsResolved(true);
    EXPECT_EQ(t.anchorID(false), "tourAddChips");
    t.taskAdded(QStringLiteral("r"), QStringLiteral("Physics problem set"), std::nullopt);
    // While the place is still being looked for there is nothing to light.
    EXPECT_FALSE(t.anchorID(false));
    rig.clock.advance(5.1);  // no block after 5 s and a letter about the task
    // The list of letters is still empty here, so the state is noPlaceYet; noRoom needs a letter.
    EXPECT_EQ(t.scheduleState().kind, Kind::noPlaceYet);
    // Leaving the schedule and returning starts the search over. The task is still held, so one
    // advance returns there, and after another 5.1 s the letter is found by its key, "no-room:"
    // followed by the task's id r.
    t.goBack();
    rig.letters.push_back(Letter{});
    rig.letters.back().producerKey = QStringLiteral("no-room:r");
    t.advance();
    rig.clock.advance(5.1);
    EXPECT_EQ(t.scheduleState().kind, Kind::noRoom);
    EXPECT_EQ(t.anchorID(false), "letterbox");
    // With the drawer open the light moves from the letterbox to the letter itself.
    t.setLetterboxDrawerIsOpen(true);
    EXPECT_EQ(t.anchorID(false), "tourLetter");
    t.advance();
    // The argument tells whether the start control is on screen; without it this stop has no
    // anchor.
    EXPECT_EQ(t.anchorID(true), "tourStart");
    EXPECT_FALSE(t.anchorID(false));
    t.advance();
    EXPECT_EQ(t.anchorID(false), "addPracticeButton");
}

TEST(TourControllerTest, ScheduleWatchFollowsTheBlockUntilItIsOnScreen)
{
    TourRig rig;
    TourController& t = rig.tour;
    const QRectF blockFrame(100, 100, 80, 40);
    t.start();
    t.advance();
    t.taskAdded(QStringLiteral("old-id"), QStringLiteral("Physics problem set"), std::nullopt);
    // The store reports the reminder under a new identifier; it is placed three days on.
    rig.candidates.push_back({QStringLiteral("new-id"), QStringLiteral(" physics Problem set"), std::nullopt, std::nullopt});
    // The candidate is matched by title despite its leading space and different capitals. Of its
    // two blocks the earlier one, three days and an hour on, gets the spotlight.
    rig.putBlock(QStringLiteral("new-id"), 3 * 86400.0 + 3600);
    rig.putBlock(QStringLiteral("new-id"), 4 * 86400.0);
    rig.clock.advance(0.25);
    EXPECT_EQ(t.tourTaskID(), "new-id");
    EXPECT_EQ(t.spotlightTaskID(), "new-id");
    EXPECT_EQ(t.spotlightBlockStart(), rig.blocks.front()->scheduledTime());
    ASSERT_TRUE(t.requestedGridDay());
    EXPECT_EQ(t.requestedGridDay()->dayOffset, 3);

    // The grid never lays it out: at most eight requests, and the state keeps finding past 5 s.
    rig.clock.advance(10.0);
    // Having a block is what keeps the state at finding here; without one it would have given up
    // after 5 s.
    EXPECT_EQ(t.scrollAttempts(), 8);
    EXPECT_EQ(t.scheduleState().kind, TourScheduleState::Kind::finding);
    EXPECT_TRUE(t.isWatching());

    // The planner moves it: the spotlight follows and the stale frame goes.
    rig.anchors.setRect(blockFrame, MirnPanelAnchor{QStringLiteral("tourBlock")});
    rig.blocks.front()->setScheduledTime(rig.clock.now() + 7200);
    // Drops the second block, so the moved one is the only one left to follow.
    rig.blocks.pop_back();
    rig.clock.advance(0.25);
    EXPECT_EQ(t.spotlightBlockStart(), rig.blocks.front()->scheduledTime());
    EXPECT_FALSE(rig.anchors.rects().contains(MirnPanelAnchor{QStringLiteral("tourBlock")}));

    // The block has not moved since the last poll, so this frame counts: the state becomes landed
    // and the watch stops.
    rig.anchors.setRect(blockFrame, MirnPanelAnchor{QStringLiteral("tourBlock")});
    rig.clock.advance(0.25);
    EXPECT_EQ(t.scheduleState(), (TourScheduleState{TourScheduleState::Kind::landed, QStringLiteral("new-id")}));
    EXPECT_FALSE(t.isWatching());
}

TEST(TourControllerTest, WithoutATaskTheEarliestUpcomingWorkBlockIsShown)
{
    TourRig rig;
    // None of the first four may be chosen: one has already started, and the others start now but
    // are a break, an event and breathing room.
    rig.putBlock(QStringLiteral("past"), -60);
    rig.putBlock(QStringLiteral("break"), 0);
    rig.blocks.back()->isBreak = true;
    rig.putBlock(QStringLiteral("event"), 0);
    rig.blocks.back()->isCalendarEvent = true;
    rig.putBlock(QStringLiteral("room"), 0);
    rig.blocks.back()->isBreathingRoom = true;
    rig.putBlock(QStringLiteral("later"), 1800);
    EXPECT_EQ(TourController::upcomingWorkBlock(rig.blocks, rig.clock.now())->taskID(), "later");
    // A start equal to now still counts as upcoming. It is added last yet wins over the block 1800
    // s ahead, so time decides and not the order of the list.
    rig.putBlock(QStringLiteral("exactly-now"), 0);
    EXPECT_EQ(TourController::upcomingWorkBlock(rig.blocks, rig.clock.now())->taskID(), "exactly-now");

}
