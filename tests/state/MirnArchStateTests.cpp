/*
 * Checks the arch's initial values, the restoring and saving of the drag advisory, the timing of
 * the write-failure toast, and the signals and cache drops caused by its setters. Saved state is
 * picked up while the arch is constructed, so those tests write the defaults first and then call
 * rebuild. The toast test moves the harness clock by hand, which makes the moment of hiding exact.
 * The setter test fills caches itself so that their removal can be seen.
 */
#include "ArchHarness.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// Built with the real encoder, so the stored bytes follow the format that the restoring code
// expects.
QByteArray advisoryJson()
{
    const DragAdvisoryIdentity identity{"task", berlin(2025, 3, 10, 16), DragAdvisoryReason::outsideDay};
    return DragAdvisoryDecision{identity, "This rests beyond the daylight edge.", {"Move inside the day", berlin(2025, 3, 10, 14)}}
        .toJson();
}

// The identity repeats the one in advisoryJson so that the two belong together. The visit names
// are fixed texts, which lets a test tell a restored lifecycle from one newly started in the
// current visit.
QByteArray lifecycleJson(bool retired)
{
    const DragAdvisoryIdentity identity{"task", berlin(2025, 3, 10, 16), DragAdvisoryReason::outsideDay};
    return DragAdvisoryLifecycle{identity, "earlier-visit", 2, QStringLiteral("last-visit"), retired}.toJson();
}

}  // namespace

TEST(MirnArchConstruction, StartsFromItsInitialValues)
{
    test::ArchHarness h(berlin(2025, 3, 10, 10));
    const MirnArch& arch = *h.arch;
    EXPECT_FALSE(arch.dragAdvisory());
    EXPECT_FALSE(arch.dragAdvisoryLifecycle());
    EXPECT_TRUE(arch.weekendSchedulingEnabled());
    EXPECT_TRUE(arch.workAheadEnabled());
    EXPECT_EQ(arch.calendarDayKey(), berlin(2025, 3, 10));
    EXPECT_EQ(arch.lastKnownTimeZone, QTimeZone(QByteArray(test::kZone)));
    EXPECT_EQ(arch.lastScheduleRefresh, platform::Date::distantPast());
    EXPECT_FALSE(arch.calendarVisitID.isEmpty());
    EXPECT_EQ(arch.writeFailureToastMessage(), QStringLiteral("Couldn't sync that change. It's still here. Try again in a moment."));
    EXPECT_TRUE(arch.writeFailureToastWraps());
    EXPECT_EQ(arch.idleCheckInThresholdSeconds, 900.0);
    EXPECT_EQ(arch.timerPauseReason(), TimerPauseReason::none);
    EXPECT_EQ(arch.focusClock().elapsed(), 0.0);
    // No store is attached by default; a test that needs one has to open it.
    EXPECT_FALSE(arch.modelContext());

    // The window planning and weekly pacing share one engine; the replan has its own.
    EXPECT_EQ(arch.weeklyEngine().schedulingEngine, arch.schedulingEngine());
    EXPECT_NE(arch.replanEngine().schedulingEngine(), arch.schedulingEngine());
    EXPECT_EQ(arch.replanEngine().viscosityThreshold(), 0.7);
    EXPECT_EQ(&arch.replanEngine().fatigueTracker(), &h.fatigue);
    EXPECT_EQ(arch.weeklyEngine().calendarManager, h.calendarManager.get());

    // The setting is read from the defaults at the time of the call: the existing arch sees the
    // new value without a rebuild, and before this line the absent key counted as enabled.
    h.defaults.setBool("workAheadEnabled", false);
    EXPECT_FALSE(arch.workAheadEnabled());
}

TEST(MirnArchConstruction, RestoresTheDragAdvisoryWithItsLifecycle)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> advisory;
        std::optional<QByteArray> lifecycle;
        bool hasAdvisory;
        std::optional<QString> creationVisit;  // none: no lifecycle
    };
    // The two records are decoded independently. A broken advisory leaves its lifecycle in place,
    // whereas a broken lifecycle is treated like a missing one and replaced by a fresh one. "[]"
    // is valid JSON but not an object, so it covers a wrong shape and not just broken syntax.
    const Case cases[] = {
        {"an advisory without a lifecycle starts one in this visit", advisoryJson(), std::nullopt, true, QString()},
        {"an advisory with its lifecycle", advisoryJson(), lifecycleJson(false), true, QStringLiteral("earlier-visit")},
        {"a retired lifecycle hides the advisory", advisoryJson(), lifecycleJson(true), false, QStringLiteral("earlier-visit")},
        {"an advisory that does not decode", QByteArray("{\"identity\":"), lifecycleJson(false), false, QStringLiteral("earlier-visit")},
        {"a lifecycle that does not decode", advisoryJson(), QByteArray("[]"), true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each row keeps the defaults written for one case out of the next.
        test::ArchHarness h(berlin(2025, 3, 10, 10));
        if (c.advisory)
            h.defaults.setData("mirn.dragAdvisory", *c.advisory);
        if (c.lifecycle)
            h.defaults.setData("mirn.dragAdvisoryLifecycle", *c.lifecycle);
        h.rebuild();
        const MirnArch& arch = *h.arch;
        EXPECT_EQ(arch.dragAdvisory().has_value(), c.hasAdvisory);
        // This must stop the row on a mismatch, because the lifecycle is dereferenced below.
        ASSERT_EQ(arch.dragAdvisoryLifecycle().has_value(), c.creationVisit.has_value());
        if (c.creationVisit) {
            // In the table an empty text means "the current visit". Its ID belongs to the arch and
            // can only be read once the rebuild is done.
            const QString expected = c.creationVisit->isEmpty() ? arch.calendarVisitID : *c.creationVisit;
            EXPECT_EQ(arch.dragAdvisoryLifecycle()->creationCalendarVisit, expected);
        }
        // Restoring writes nothing back.
        EXPECT_EQ(h.defaults.data("mirn.dragAdvisoryLifecycle"), c.lifecycle);
    }
}

TEST(MirnArchConstruction, ANewLifecycleCountsNoVisitsYet)
{
    test::ArchHarness h(berlin(2025, 3, 10, 10));
    h.defaults.setData("mirn.dragAdvisory", advisoryJson());
    h.rebuild();
    const auto& lifecycle = *h.arch->dragAdvisoryLifecycle();
    EXPECT_EQ(lifecycle.identity, h.arch->dragAdvisory()->identity);
    EXPECT_EQ(lifecycle.qualifyingVisits, 0);
    EXPECT_FALSE(lifecycle.lastCalendarVisit);
    EXPECT_FALSE(lifecycle.isRetired);

    // Written only when persisted, and removed again when there is nothing to keep.
    h.arch->persistDragAdvisory();
    // Comparing the decoded bytes with the live value covers both the writing and the round trip
    // through the encoder.
    EXPECT_EQ(DragAdvisoryLifecycle::decode(*h.defaults.data("mirn.dragAdvisoryLifecycle")), lifecycle);
    h.arch->setDragAdvisory(std::nullopt);
    h.arch->setDragAdvisoryLifecycle(std::nullopt);
    h.arch->persistDragAdvisory();
    EXPECT_FALSE(h.defaults.object("mirn.dragAdvisory"));
    EXPECT_FALSE(h.defaults.object("mirn.dragAdvisoryLifecycle"));
}

TEST(MirnArchConstruction, TheCultivationPacerIsBuiltOnceWithTheCentralConfiguration)
{
    test::ArchHarness h(berlin(2025, 3, 10, 10));
    const CultivationPacer& first = h.arch->cultivationPacer();
    const CultivationPacer& second = h.arch->cultivationPacer();
    // Comparing addresses shows that the second call returns the stored object and not an equal
    // copy.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.demandingThreshold, 0.5);
    EXPECT_EQ(first.dailyBudgetCU, 6.0);
    EXPECT_EQ(first.maxDemandingPerDay, 2);
    EXPECT_EQ(first.yourTimeFillFraction, 0.6);
    // The cost is load times hours: 0.8 x 90 / 60 = 1.2.
    EXPECT_DOUBLE_EQ(first.cuCost(0.8, 90), 1.2);
    // Nothing has been learned about this title, so the neutral load of 0.5 is returned.
    EXPECT_EQ(first.loadFor(QStringLiteral("Piano")), 0.5);
}

TEST(MirnArchWriteFailureToast, HidesFiveSecondsAfterTheLatestFailure)
{
    test::ArchHarness h(berlin(2025, 3, 10, 10));
    MirnArch& arch = *h.arch;
    // On a timeline starting at 0 s, this toast would hide at 5 s. The second one, shown at 3 s,
    // moves the end to 8 s. The checks below fall at 5.5 s, 7.9 s and 8.0 s.
    arch.showWriteFailureToast(QString::fromLatin1(MirnArch::kWriteFailureMessage), true);
    h.clock.advance(3);
    arch.showWriteFailureToast(QString::fromLatin1(MirnArch::kPracticeWriteFailureMessage), false);
    EXPECT_EQ(arch.writeFailureToastMessage(), QStringLiteral("Could not save that practice. Try again."));
    EXPECT_FALSE(arch.writeFailureToastWraps());

    h.clock.advance(2.5);  // the first toast's hide comes and goes
    EXPECT_TRUE(arch.showEventKitWriteFailedToast());
    h.clock.advance(2.4);
    EXPECT_TRUE(arch.showEventKitWriteFailedToast());
    h.clock.advance(0.1);
    EXPECT_FALSE(arch.showEventKitWriteFailedToast());
    // Hiding leaves the text alone; only the visibility flag changes.
    EXPECT_EQ(arch.writeFailureToastMessage(), QStringLiteral("Could not save that practice. Try again."));
}

TEST(MirnArchPublishedProperties, AnnounceBeforeAChangeAndOnlyOnAChange)
{
    test::ArchHarness h(berlin(2025, 3, 10, 10));
    MirnArch& arch = *h.arch;
    int willChange = 0;
    int countChanged = 0;
    QObject::connect(&arch, &MirnArch::objectWillChange, &arch, [&] { ++willChange; });
    QObject::connect(&arch, &MirnArch::replanCountChanged, &arch, [&] { ++countChanged; });
    bool announcedFirst = false;
    // Reads the count from inside the signal, where it must still be the old 0. Later
    // announcements overwrite the flag, so it has to be checked directly after the first change.
    QObject::connect(&arch, &MirnArch::objectWillChange, &arch, [&] { announcedFirst = arch.replanCount() == 0; });

    // Filled by hand, since an empty cache could not show that the setter drops it.
    arch.markerChipIndexCache.emplace();
    arch.setReplanCount(2);
    EXPECT_TRUE(announcedFirst);
    EXPECT_FALSE(arch.markerChipIndexCache);  // any change drops the marker chips
    // An equal value must pass silently, so both counters stay at 1.
    arch.setReplanCount(2);
    EXPECT_EQ(willChange, 1);
    EXPECT_EQ(countChanged, 1);

    // Assigning the same plan again sends nothing but still drops the day index.
    int planChanged = 0;
    QObject::connect(&arch, &MirnArch::ghostBlocksChanged, &arch, [&] { ++planChanged; });
    const std::vector<ScheduledBlockRef> plan = {ArchHarness::block("a", berlin(2025, 3, 10, 11), 1800)};
    arch.setGhostBlocks(plan);
    // Called for its side effect of building the day index; the result is not needed.
    arch.ghostBlocksByDay(test::calendarIn(test::kZone));
    ASSERT_TRUE(arch.ghostDayIndexCache);
    // The index goes although the plan compares equal. Blocks are held by reference and their
    // contents can change under the same plan, so an index kept across an assignment could be
    // stale.
    arch.setGhostBlocks(plan);
    EXPECT_FALSE(arch.ghostDayIndexCache);
    EXPECT_EQ(planChanged, 1);

    // A new plan ends the record of the running replan's "no room" letters.
    arch.noRoomLettersWrittenByThisReplan.writtenKeys = {"no-room:a"};
    arch.noRoomLettersWrittenByThisReplan.lettersThatStoodBefore = {Letter{}};
    // The empty plan differs from the one-block plan set above, so it counts as a new plan and
    // clears both parts of the record.
    arch.setGhostBlocks({});
    EXPECT_TRUE(arch.noRoomLettersWrittenByThisReplan.writtenKeys.empty());
    EXPECT_TRUE(arch.noRoomLettersWrittenByThisReplan.lettersThatStoodBefore.empty());
}
