/*
 * Checks the small value records behind drag previews, offers, timer alerts and schedule
 * animations, mainly what makes two of them equal or distinct. The first tests build records
 * directly and compare them or their wording. The later ones go through the MirnArch owned by a
 * harness, where the id of an animation event decides whether a clear request applies and shows
 * whether a publication announced something new.
 */
#include "ArchHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

TEST(DragSchedulePreview, EqualByLandingAndTheBlocksStartsAndLengthsOnly)
{
    // A fresh block is built per call, so one case's edit cannot leak into the next. The preview
    // shares that block, which is why a change made after construction still shows in the returned
    // preview.
    const auto makePreview = [](const std::function<void(DragSchedulePreview&, ScheduledBlock&)>& change) {
        auto block = ArchHarness::block("other", berlin(2025, 3, 11, 10), 1800);
        DragSchedulePreview preview{"t", berlin(2025, 3, 11), berlin(2025, 3, 11, 9), 1800, false, {block}};
        change(preview, *block);
        return preview;
    };
    const DragSchedulePreview base = makePreview([](DragSchedulePreview&, ScheduledBlock&) {});
    struct Case {
        const char* name;
        std::function<void(DragSchedulePreview&, ScheduledBlock&)> change;
        bool equal;
    };
    // Half a second is enough to break equality, so starts are compared without a tolerance that
    // wide, while a block's completion and title may change unnoticed.
    const Case cases[] = {
        {"a block completed", [](DragSchedulePreview&, ScheduledBlock& b) { b.isCompleted = true; }, true},
        {"a block's title", [](DragSchedulePreview&, ScheduledBlock& b) { b.taskTitle = QStringLiteral("Renamed"); }, true},
        {"a block moved by half a second", [](DragSchedulePreview&, ScheduledBlock& b) { b.setScheduledTime(b.scheduledTime() + 0.5); },
         false},
        {"another landing time", [](DragSchedulePreview& p, ScheduledBlock&) { p.scheduledTime = p.scheduledTime + 60; }, false},
        {"full", [](DragSchedulePreview& p, ScheduledBlock&) { p.isFull = true; }, false},
        {"one block fewer", [](DragSchedulePreview& p, ScheduledBlock&) { p.blocks.clear(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makePreview(c.change) == base, c.equal);
    }
    // The duration is compared as a floating-point number, so NaN makes a preview unequal even to
    // itself.
    DragSchedulePreview unknown = base;
    unknown.duration = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(unknown == unknown);
}

TEST(OfferRecords, TheCardsWordsAndTheTimerAlertsIdentity)
{
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    const auto offer = DueTodayDragOffer::make("t", berlin(2025, 3, 13), calendar);
    EXPECT_EQ(offer.primaryCopy, QStringLiteral("Due today. Put it back so it finishes in time?"));
    EXPECT_EQ(offer.deadlineCopy, QStringLiteral("Move the deadline to Thursday"));

    EXPECT_EQ(CompletionPullOffer::make("t", QStringLiteral("Essay"), berlin(2025, 3, 10, 14, 5), calendar).primaryCopy,
              QStringLiteral("A gap opened. Start Essay at 2:05 PM?"));
    // Without a title the sentence falls back to a generic phrase instead of leaving a hole.
    EXPECT_EQ(CompletionPullOffer::make("t", std::nullopt, berlin(2025, 3, 10, 9), calendar).primaryCopy,
              QStringLiteral("A gap opened. Start your next task at 9:00 AM?"));

    // The kind of alert takes part in the identity but the number of a firm one does not: 5 and 12
    // give the same identity, so a changing number does not make a new alert.
    EXPECT_NE(TimerAlert::gentle("Essay").identity(), TimerAlert::firm("Essay", 5).identity());
    EXPECT_EQ(TimerAlert::firm("Essay", 5).identity(), TimerAlert::firm("Essay", 12).identity());
}

TEST(ScheduleAnimationEvent, EqualByIdTaskSetBannerAndPreviousBlocks)
{
    const auto block = ArchHarness::block("a", berlin(2025, 3, 10, 9), 1800);
    const auto event = ScheduleAnimationEvent::make({"a", "b"}, false, {block});
    ScheduleAnimationEvent same = event;
    same.affectedTaskIDs = {"b", "a"};
    same.previousBlocks = {block->copy()};  // another object with equal fields
    EXPECT_TRUE(same == event);
    EXPECT_FALSE(ScheduleAnimationEvent::make({"a", "b"}, false, {block}) == event);  // a new id

    test::ArchHarness h(berlin(2025, 3, 10, 8));
    h.arch->setScheduleAnimationEvent(event);
    const auto newer = ScheduleAnimationEvent::make({"c"}, true, {});
    h.arch->setScheduleAnimationEvent(newer);
    // A late clear for an event that has been replaced must not remove its successor, so the id
    // has to match the current event.
    h.arch->clearScheduleAnimationEvent(event.id);
    EXPECT_EQ(h.arch->scheduleAnimationEvent(), newer);
    h.arch->clearScheduleAnimationEvent(newer.id);
    EXPECT_FALSE(h.arch->scheduleAnimationEvent());
}

TEST(SchedulePublication, AnUnchangedPlanAnnouncesNoTaskButStillCounts)
{
    test::ArchHarness h(berlin(2025, 3, 10, 8));
    MirnArch& arch = *h.arch;
    const auto block = ArchHarness::block("a", berlin(2025, 3, 10, 9), 1800);
    auto pause = ArchHarness::block("__break__", berlin(2025, 3, 10, 10), 600);
    pause->isBreak = true;
    arch.publishPlannedBlocks({block, pause});
    ASSERT_TRUE(arch.scheduleAnimationEvent());
    EXPECT_EQ(arch.scheduleAnimationEvent()->affectedTaskIDs, std::set<QString>{"a"});  // the break is no task
    const QUuid first = arch.scheduleAnimationEvent()->id;

    // The copied block has equal fields, so the plan counts as unchanged and the first event stays
    // in place. The replan count and the revision still reach 2, one for each publication.
    arch.publishPlannedBlocks({block->copy(), pause});
    EXPECT_EQ(arch.scheduleAnimationEvent()->id, first);
    EXPECT_EQ(arch.replanCount(), 2);
    EXPECT_EQ(arch.scheduleRevision(), 2);
    EXPECT_EQ(arch.geneticResults().size(), 1u);
}
