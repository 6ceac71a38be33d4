/*
 * Pins down the boundaries and tie-breaks of the day placer, mostly by calling SchedulingEngine
 * helpers with small hand-made values and comparing exact results. Three tests go further and lay
 * a whole day: they fill a DayFixture's request and events, call place(), then read the returned
 * blocks back by task id or flag. The fixture has to be filled before place(), since the blocks
 * come from what it holds at that moment. Times come from one helper fixed to Monday 2 March 2026,
 * so expected values can be worked out by hand. No state passes from one test to another.
 */
#include "DayPlacementTestSupport.h"

#include "calendar/CalendarEventSnapshot.h"
#include "model/IntentBlock.h"

#include <gtest/gtest.h>

#include <tuple>

namespace mirn::test {
namespace {

platform::Date rulesAt(int hour, int minute = 0)
{
    return berlin(2026, 3, 2, hour, minute);
}

SchedulingEngine::DayEvent rulesEvent(std::optional<QString> id, platform::Date start, platform::Date end,
                                      bool allDay = false)
{
    return {std::move(id), QStringLiteral("Meeting"), start, end, allDay};
}

TEST(DayPlacementRules, EventTestsAndBlocks)
{
    // The hour before the window counts as near, with its first minute included: 12:00 passes for
    // a 13:00 start and 11:59 does not. The far side is exclusive, so an end at 14:59 is near
    // while an end at 15:00, together with the window, is not.
    const DateInterval dip{rulesAt(13), rulesAt(15)};
    struct Case {
        platform::Date end;
        bool near;
    };
    for (const Case& c : {Case{rulesAt(12), true}, Case{rulesAt(11, 59), false}, Case{rulesAt(14, 59), true},
                          Case{rulesAt(15), false}}) {
        EXPECT_EQ(SchedulingEngine::eventEndsNearWindow(rulesEvent(QStringLiteral("e"), rulesAt(9), c.end), dip), c.near);
    }

    // Touching is not overlapping; all-day events never count.
    const std::vector<SchedulingEngine::DayEvent> events{rulesEvent(QStringLiteral("all"), rulesAt(0), rulesAt(23), true),
                                                         rulesEvent(QStringLiteral("a"), rulesAt(9), rulesAt(10)),
                                                         rulesEvent(QStringLiteral("b"), rulesAt(10), rulesAt(11))};
    // The all-day event covers 10:00 and stands first in the list, and "a" ends exactly at 10:00,
    // so the search must pass over both before it reaches "b".
    const auto first = SchedulingEngine::firstOverlappingEvent(events, DateInterval{rulesAt(10), rulesAt(10, 30)});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->identifier, QStringLiteral("b"));
    EXPECT_FALSE(SchedulingEngine::firstOverlappingEvent(events, DateInterval{rulesAt(11), rulesAt(12)}));
    EXPECT_EQ(SchedulingEngine::busyIntervals(events).size(), 2u);

    // A snapshot without an identifier gets a fresh task id on every placement.
    CalendarEventSnapshot snapshot;
    // Neither an identifier nor a title is set, so the block must cope without both: the id is
    // made up behind a fixed prefix and the title stays empty. 10:00 to 10:45 gives the 2700 s
    // expected below.
    snapshot.startDateValue = rulesAt(10);
    snapshot.endDateValue = rulesAt(10, 45);
    const ScheduledBlockRef one = SchedulingEngine::calendarEventBlock(SchedulingEngine::dayEvent(snapshot));
    const ScheduledBlockRef two = SchedulingEngine::calendarEventBlock(SchedulingEngine::dayEvent(snapshot));
    EXPECT_TRUE(one->taskID().startsWith(QStringLiteral("__calendar_event__")));
    EXPECT_NE(one->taskID(), two->taskID());
    EXPECT_FALSE(one->taskTitle.has_value());
    EXPECT_DOUBLE_EQ(one->duration(), 2700.0);
    EXPECT_TRUE(one->isCalendarEvent);
}

// Work due at 11:00 was pushed past its due by work chosen for the day that is due only at its end: the
// chosen work took 08:00-09:30 and the rest of the work due at 11:00 went to 11:12. Work due at a time
// goes first where the chosen work still has time after it; both are done by their dues.
TEST(DayPlacementRules, ChosenWorkDueLaterLeavesTheMorningToWorkDueAtEleven)
{
    // From 08:00 to 11:00 there are 180 minutes. Chosen work of 90 minutes plus 90 fills them with
    // nothing left for a pause, and 90 plus 105 is 195, which cannot fit, so both cases need the
    // timed work to go first.
    for (const int minutes : {90, 105}) {
        SCOPED_TRACE(std::to_string(minutes) + " min due at 11:00");
        DayFixture day(rulesAt(7), rulesAt(0), 8 * 60, 20 * 60);
        day.request.tasks = {placerTask(QStringLiteral("chosen"), 5400.0, 0.8, rulesAt(0) + 86400.0),
                             placerTask(QStringLiteral("due at 11"), minutes * 60.0, 0.5, rulesAt(11))};
        day.request.mustDoTaskIDs = {QStringLiteral("chosen")};
        const std::vector<ScheduledBlockRef> blocks = day.place();
        double dueByEleven = 0.0, chosen = 0.0;
        // The work may come back in several pieces, so dues are checked per piece and lengths as a
        // sum. The sum also catches a task that was not placed at all, for which this loop would
        // run zero times and pass.
        for (const ScheduledBlockRef& block : DayFixture::workOf(blocks, QStringLiteral("due at 11"))) {
            EXPECT_LE(block->endTime(), rulesAt(11)) << "a piece after its due";
            dueByEleven += block->duration();
        }
        for (const ScheduledBlockRef& block : DayFixture::workOf(blocks, QStringLiteral("chosen")))
            chosen += block->duration();
        EXPECT_DOUBLE_EQ(dueByEleven, minutes * 60.0);
        EXPECT_DOUBLE_EQ(chosen, 5400.0);
    }
}

// A due without a time holds until the end of its day: work due today at no time came before work due
// at 10:00 and 11:00 and took 08:00-09:30, and a piece of the work due at 11:00 went to 11:12.
TEST(DayPlacementRules, WorkDueAtEndOfTodayLeavesTheMorningToWorkDueAtTen)
{
    DayFixture day(rulesAt(7), rulesAt(0), 8 * 60, 20 * 60);
    UnifiedTask endOfDay = placerTask(QStringLiteral("S"), 5400.0, 0.8);
    // The due is taken from a reminder built with false as its last argument, which gives a day
    // without a time. Passing a due to placerTask, as the next two tasks do, would make it a timed
    // one.
    endOfDay.reminder()->dueDateComponents = reminder(QStringLiteral("S"), rulesAt(0), false)->dueDateComponents;
    UnifiedTask byTen = placerTask(QStringLiteral("O1"), 300.0, std::nullopt, rulesAt(10));
    UnifiedTask byEleven = placerTask(QStringLiteral("O2"), 4800.0, std::nullopt, rulesAt(11));
    for (const UnifiedTask* timed : {&byTen, &byEleven})
        timed->meta()->setTimeSemanticUserRaw(QStringLiteral("done_by"));
    // Made in this order, as typed.
    endOfDay.reminder()->creationDate = rulesAt(6);
    // The order of creation favours the end-of-day task, as does the order in the request, so
    // neither can be what puts the timed work first. Had S taken 08:00-09:30, 90 minutes would be
    // left before 11:00 for the 85 minutes of O1 and O2.
    byTen.reminder()->creationDate = rulesAt(6, 1);
    byEleven.reminder()->creationDate = rulesAt(6, 2);
    day.request.tasks = {endOfDay, byTen, byEleven};
    const std::vector<ScheduledBlockRef> blocks = day.place();
    for (const auto& [id, due, seconds] : {std::tuple{QStringLiteral("O1"), rulesAt(10), 300.0},
                                           std::tuple{QStringLiteral("O2"), rulesAt(11), 4800.0},
                                           std::tuple{QStringLiteral("S"), rulesAt(0) + 86400.0, 5400.0}}) {
        SCOPED_TRACE(id.toStdString());
        double placed = 0.0;
        for (const ScheduledBlockRef& block : DayFixture::workOf(blocks, id)) {
            EXPECT_LE(block->endTime(), due) << "a piece after its due";
            placed += block->duration();
        }
        EXPECT_DOUBLE_EQ(placed, seconds);
    }
}

TEST(DayPlacementRules, AnchoredTimes)
{
    EngineHarness harness(rulesAt(7));
    // The reference points at the engine owned by the harness, so the harness must stay alive as
    // long as it is used.
    const SchedulingEngine& engine = *harness.engine;
    UnifiedTask doneAt = placerTask(QStringLiteral("b"), 1200.0, 0.5, rulesAt(18));
    doneAt.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    UnifiedTask same = placerTask(QStringLiteral("a"), 1200.0, 0.5, rulesAt(18));
    same.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    std::vector<SchedulingEngine::DoneAtAnchor> anchors = engine.doneAtAnchors({doneAt, same});
    ASSERT_EQ(anchors.size(), 2u);
    // Both anchors share due time, length and load, and "b" goes in first. A stable sort keeps
    // equal elements in place, so "a" can reach the front only if doneAtOrder itself breaks the
    // tie.
    std::stable_sort(anchors.begin(), anchors.end(), SchedulingEngine::doneAtOrder);
    EXPECT_EQ(anchors.front().task.id(), QStringLiteral("a"));

    // A locked start takes precedence over the 18:00 done_at time. The other task has no lock, so
    // its day comes from its due, cut down to midnight.
    doneAt.meta()->setLockedStartTime(rulesAt(9));
    EXPECT_EQ(engine.anchoredStart(doneAt), rulesAt(9));
    EXPECT_EQ(engine.anchoredDay(same), berlin(2026, 3, 2));

    // Due Friday 17:00 with five hours in 2.5-hour sittings and a day of margin: Tuesday 17:00.
    UnifiedTask dated = placerTask(QStringLiteral("d"), 18000.0, 0.5, berlin(2026, 3, 6, 17));
    // 18000 s in sittings of 2.5 hours makes two. Two sitting days and one day of margin back from
    // Friday the 6th land on Tuesday the 3rd, with the time of day kept.
    EXPECT_EQ(engine.latestSittingsStart(dated, 1, 2.5), berlin(2026, 3, 3, 17));
    // With a total of zero there are no sittings to count back from the due, so the result is
    // empty instead of the due itself.
    dated.meta()->setPortionTotalDuration(0.0);
    EXPECT_FALSE(engine.latestSittingsStart(dated, 1, 2.5).has_value());
}

TEST(DayPlacementRules, ListsOfThePlacer)
{
    // Both intervals start at 09:00; on such a tie the one listed first wins, even though the
    // second is shorter.
    const std::vector<DateInterval> intervals{{rulesAt(9), rulesAt(10)}, {rulesAt(9), rulesAt(9, 30)}};
    EXPECT_EQ(SchedulingEngine::earliestInterval(intervals), intervals.front());
    EXPECT_FALSE(SchedulingEngine::earliestInterval({}).has_value());

    const UnifiedTask bare(reminder(QStringLiteral("bare")));
    // The bare reminder carries no estimate and is counted as 1800 s, which with the 600 s of "x"
    // makes 2400 s.
    EXPECT_DOUBLE_EQ(SchedulingEngine::sumOfEstimates({bare, placerTask(QStringLiteral("x"), 600.0)}), 2400.0);

    auto entry = [](const char* id) {
        return SchedulingEngine::RunMemberPlacement{UnifiedTask(reminder(QString::fromLatin1(id))), 600.0, 0.2, {}};
    };
    const std::map<QString, SchedulingEngine::RunMemberPlacement> entries{{QStringLiteral("a"), entry("a")},
                                                                          {QStringLiteral("c"), entry("c")}};
    // "b" has no entry in the map and is dropped without disturbing the rest: the first run keeps
    // "a" alone and the second still holds "c".
    const auto runs = SchedulingEngine::entriesOfRuns(
        {{{QStringLiteral("a"), 600.0, 0.2}, {QStringLiteral("b"), 600.0, 0.2}}, {{QStringLiteral("c"), 600.0, 0.2}}},
        entries);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].size(), 1u);
    EXPECT_EQ(runs[1].front().task.id(), QStringLiteral("c"));

    SchedulingEngine::RunCandidate light{3, {QStringLiteral("light"), 600.0, 0.2}};
    const SchedulingEngine::RunCandidate heavy{0, {QStringLiteral("heavy"), 600.0, 0.9}};
    EXPECT_TRUE(SchedulingEngine::runMemberOrder(heavy, light));
    // Preference is weighed before anything else that separates the two: the same pair now sorts
    // the other way round, although heavy still has the higher load and the lower leading number.
    light.preferred = true;
    EXPECT_TRUE(SchedulingEngine::runMemberOrder(light, heavy));

    // This block never has isBreathingRoom set. It must count as work, since a block is left out
    // only when the flag is true, and its missing load is read as 0.5.
    ScheduledBlockRef unknownRoom = ScheduledBlock::make(QStringLiteral("t"), rulesAt(9), SchedulingState::suggested, 60.0, 0.0);
    ScheduledBlockRef room = ScheduledBlock::make(QStringLiteral("r"), rulesAt(9), SchedulingState::suggested, 60.0, 0.0);
    room->isBreathingRoom = true;
    EXPECT_EQ(SchedulingEngine::workBlockTaskIDs({unknownRoom, room}), QStringList{QStringLiteral("t")});
    EXPECT_DOUBLE_EQ(SchedulingEngine::fatigueSegments({unknownRoom}).front().cognitiveLoad, 0.5);
}

TEST(DayPlacementRules, SmallPlacementRules)
{
    EngineHarness harness(rulesAt(7));
    const SchedulingEngine& engine = *harness.engine;
    const DateInterval hour{rulesAt(9), rulesAt(10)};
    // The room needed is the smaller of the two lengths. From 09:30 the hour leaves 1800 s, enough
    // for min(7200, 1800); from 09:31 it leaves 1740 s and fails. At 10:00 nothing is left, which
    // is no room even for a need of zero. Without an earliest start the whole 3600 s count.
    EXPECT_TRUE(SchedulingEngine::hasRoom(hour, rulesAt(9, 30), 7200.0, 1800.0));
    EXPECT_FALSE(SchedulingEngine::hasRoom(hour, rulesAt(9, 31), 7200.0, 1800.0));
    EXPECT_FALSE(SchedulingEngine::hasRoom(hour, rulesAt(10), 0.0, 0.0));
    EXPECT_TRUE(SchedulingEngine::hasRoom(hour, std::nullopt, 3600.0, 9000.0));
    // The 3600 s gap qualifies when it starts before the given moment and its length lies between
    // the two limits. It fails at 09:00 because it does not start earlier, and with an upper limit
    // of 3600 because it is then no longer shorter.
    EXPECT_TRUE(SchedulingEngine::isShorterGap(hour, rulesAt(11), 1800.0, 5400.0));
    EXPECT_FALSE(SchedulingEngine::isShorterGap(hour, rulesAt(9), 1800.0, 5400.0));
    EXPECT_FALSE(SchedulingEngine::isShorterGap(hour, rulesAt(11), 1800.0, 3600.0));
    // 90 minus 30 is 60 minutes after midnight, hence 01:00; the 15:00 argument supplies just the
    // day. With the third argument empty there is no moment at all.
    EXPECT_EQ(engine.momentAfterMidnight(90, 30, true, rulesAt(15)), rulesAt(1));
    EXPECT_FALSE(engine.momentAfterMidnight(90, 30, std::nullopt, rulesAt(15)).has_value());
    EXPECT_EQ(engine.startMinute(DateInterval{rulesAt(13, 25), rulesAt(14)}), 13 * 60 + 25);

    UnifiedTask project = placerTask(QStringLiteral("p"), 9000.0, 0.5);
    project.meta()->setTodayEffortCapDay(berlin(2026, 3, 2));
    project.meta()->setTodayEffortCapSeconds(1200.0);
    const SchedulingEngine::DayAllotments horizon{{QStringLiteral("p"), {{berlin(2026, 3, 2), 2700.0}}}};
    // The horizon allots 2700 s to this day, but the effort cap set for the same day is 1200 s,
    // and the smaller amount wins.
    const SchedulingEngine::SecondsToPlace amount = engine.secondsToPlace(
        *project.reminder(), project.meta().get(), {}, horizon, berlin(2026, 3, 2), {}, rulesAt(9), {});
    EXPECT_TRUE(amount.isProject);
    EXPECT_DOUBLE_EQ(amount.seconds, 1200.0);
    EXPECT_DOUBLE_EQ(engine.remainingWork(*project.reminder(), project.meta().get(), {{QStringLiteral("p"), 8000.0}}),
                     1000.0);

    auto entry = [](const char* id) {
        return SchedulingEngine::RunMemberPlacement{UnifiedTask(reminder(QString::fromLatin1(id))), 600.0, 0.2, {}};
    };
    std::vector<SchedulingEngine::RunMemberPlacement> runList{entry("anchor"), entry("a"), entry("b"), entry("c")};
    std::vector<std::vector<SchedulingEngine::RunMemberPlacement>> groups{{entry("a"), entry("b")}, {entry("c")}, {}};
    // Members are given up from the back: the trailing empty group is skipped and "c", the last
    // member of the last group that has one, leaves runList too. When all groups are empty nothing
    // can be removed, so the anchor is never offered and a retry loop can end.
    const auto removed = SchedulingEngine::shrinkRunForRetry(runList, groups);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->task.id(), QStringLiteral("c"));
    ASSERT_EQ(runList.size(), 3u);
    EXPECT_EQ(runList[2].task.id(), QStringLiteral("b"));
    std::vector<std::vector<SchedulingEngine::RunMemberPlacement>> empty{{}, {}};
    EXPECT_FALSE(SchedulingEngine::shrinkRunForRetry(runList, empty).has_value());
}

TEST(DayPlacementRules, DayWithoutTasksStillClosesWithIntentsPracticeEventsAndRoom)
{
    DayFixture fixture(rulesAt(7), berlin(2026, 3, 2));
    auto intent = std::make_shared<IntentBlock>();
    intent->setId(QStringLiteral("intent-1"));
    intent->setTitle(QStringLiteral("Read"));
    intent->setDurationMinutes(45);
    intent->setIsKept(true);
    fixture.request.intentBlocks = {intent};
    fixture.request.practicePortions = {
        {QStringLiteral("0F8E9A52-1D1C-4A43-9D5A-2E2C1C3B4D5E"), QStringLiteral("Scales"), 30, 0.4, false}};
    fixture.events = {placerEvent(QStringLiteral("m"), rulesAt(12), rulesAt(13))};

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    auto count = [&](auto predicate) { return std::count_if(blocks.begin(), blocks.end(), predicate); };
    EXPECT_EQ(count([](const ScheduledBlockRef& b) { return b->intentBlockID == QStringLiteral("intent-1"); }), 1);
    EXPECT_EQ(count([](const ScheduledBlockRef& b) { return b->isCalendarEvent; }), 1);
    // Breathing room and practice are checked as "at least one" because the placer may lay several
    // such blocks, whereas the intent and the event must appear exactly once.
    EXPECT_GE(count([](const ScheduledBlockRef& b) { return b->isBreathingRoom == true; }), 1);
    EXPECT_GE(count([](const ScheduledBlockRef& b) { return b->isHabitBlock; }), 1);
}

}  // namespace
}  // namespace mirn::test
