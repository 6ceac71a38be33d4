/*
 * Drives a week grid over the harness's central state and checks what it does when that state
 * changes under it: a new plan, a burst of calendar notices, a task put back, a reminder list.
 * Tests push blocks or signals into the state, then move the harness clock by hand, so that a wait
 * can be probed just before and just after it ends. What the grid shows is read back through its
 * columns, its quill plan, its event cache and its drag coordinator. The notice about moved pinned
 * blocks is tested beside it, first as plain functions over keys and then as a widget that stores
 * what was acknowledged.
 */
#include "ScheduleHarness.h"

#include "model/MirnPreferencesManager.h"
#include "platform/EventStore.h"
#include "ui/kit/ListColourCard.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/schedule/PinnedMoveNotice.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/schedule/WeekScroll.h"
#include "ui/schedule/WeekTaskDragCoordinator.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::ScheduleHarness;
using test::workBlock;

// A grid over the harness's central state (Thursday 6 March 2025, 13:45 in Berlin), shown.
class WeekGridReactions : public ::testing::Test {
protected:
    WeekGridReactions()
    {
        // Both motion switches are static and outlive the fixture, so the destructor has to put
        // them back or later tests in the same process would inherit them. Quill plans still run
        // with animations off, which the first test depends on.
        MirnMotion::setReduceMotionPreference(false);
        MirnMotion::setAnimationsEnabled(false);
        grid.setAnchorStore(anchors);
        grid.setPanelPresenter(panels);
        grid.resize(1158, 700);
        grid.setPalette(test::paperPalette(false));
    }
    ~WeekGridReactions() override
    {
        MirnMotion::setAnimationsEnabled(true);
        MirnMotion::setReduceMotionPreference(std::nullopt);
    }
    // Not called by the constructor, so a test can put its plan or preferences in place before the
    // grid is first seen. The 0.1 s counts towards a wait that begins with the showing.
    void show()
    {
        grid.show();
        QCoreApplication::processEvents();
        h.clock.advance(0.1);
    }

    // The order of these members matters: the grid's initializer reads the harness and takes the
    // day store, so it must come last. It is then also destroyed first, while the state, anchors
    // and panels it was given still exist.
    ScheduleHarness h;
    WeekVisibleDayStore store;
    MirnPanelAnchorStore anchors;
    PanelPresenter panels;
    WeekGridView grid{*h.state, *h.calendarManager, h.clock, store, h.preferences.get()};
};

TEST_F(WeekGridReactions, ChangesAreWrittenInWhenSeenAndHeldWhileTheGridIsAway)
{
    // Columns are numbered from Thursday 6 March as 0, so blocks on the 7th stand in column(1) and
    // a block on the 9th in column(3).
    h.state->setGhostBlocks({workBlock("a", h.at(3, 7, 10), 60), workBlock("b", h.at(3, 7, 12), 60)});
    show();
    h.clock.advance(1);
    ASSERT_FALSE(h.state->lastPresentedSchedule.empty()) << "the first plan is presented at once";

    // "a" moves two days on, "b" an hour later: a quill run with one departure, one arrival, one nudge.
    h.state->setGhostBlocks({workBlock("a", h.at(3, 9, 10), 60), workBlock("b", h.at(3, 7, 13), 60)});
    ASSERT_TRUE(grid.quillPlan());
    EXPECT_EQ(grid.quillPlan()->departures.size(), 1u);
    EXPECT_EQ(grid.quillPlan()->arrivals.size(), 1u);
    // "b" stays on Friday and only slides from 12:00 to 13:00, so it counts as a nudge and not as
    // a departure with an arrival.
    EXPECT_EQ(grid.quillPlan()->nudgedRenderIDs, std::set<QString>{QStringLiteral("b#0")});
    ASSERT_TRUE(grid.displayedScheduleOverride()) << "the old layout stays while its card dries off";
    EXPECT_EQ(grid.column(1).cards().size(), 2u);
    ASSERT_FALSE(grid.column(1).quillRoles().empty() && grid.column(1).cards().empty());
    // The layout is exchanged in the middle of the run: by 0.8 s "a" has left Friday for Sunday,
    // while the plan itself is only expected to be over after 0.8 + 1.7 = 2.5 s.
    h.clock.advance(0.8);
    EXPECT_FALSE(grid.displayedScheduleOverride());
    EXPECT_EQ(grid.column(1).cards().size(), 1u);
    EXPECT_EQ(grid.column(3).cards().size(), 1u);
    h.clock.advance(1.7);  // one departure and one arrival: 2.396 s in all
    EXPECT_FALSE(grid.quillPlan());

    // While the grid is away the change waits, with the old layout kept; shown again, it plays.
    grid.hide();
    h.state->setGhostBlocks({workBlock("a", h.at(3, 10, 10), 60), workBlock("b", h.at(3, 7, 13), 60)});
    EXPECT_FALSE(grid.quillPlan());
    ASSERT_TRUE(grid.displayedScheduleOverride());
    show();
    EXPECT_FALSE(grid.quillPlan());
    // With the 0.1 s inside show() this makes 0.8 s since the grid came back; the held change
    // starts somewhere in that span, not at the moment of showing.
    h.clock.advance(0.7);
    ASSERT_TRUE(grid.quillPlan());
    EXPECT_EQ(grid.quillPlan()->arrivals.front().dayDistance, 1);

    // A dragged task arrives as the dragged block: no departure, no hero, and the stamp is spent.
    h.clock.advance(4);
    // The stamp must be set before the new blocks, because the quill plan is made as they arrive.
    // Without it a move to another day, here from the 7th to the 8th, would give a departure as
    // "a" did above.
    h.state->pendingUserDragTaskID = QStringLiteral("b");
    h.state->setGhostBlocks({workBlock("a", h.at(3, 10, 10), 60), workBlock("b", h.at(3, 8, 13), 60)});
    ASSERT_TRUE(grid.quillPlan());
    EXPECT_TRUE(grid.quillPlan()->departures.empty());
    EXPECT_FALSE(grid.quillPlan()->hero);
    EXPECT_TRUE(grid.quillPlan()->arrivals.front().viaUserDrag);
    EXPECT_FALSE(h.state->pendingUserDragTaskID);
}

TEST_F(WeekGridReactions, AnOutsideCalendarChangeReloadsTheEventsOnceAndRelaysOnlyTheTouchedColumn)
{
    h.state->setGhostBlocks({workBlock("a", h.at(3, 7, 10), 60), workBlock("b", h.at(3, 8, 10), 60)});
    show();
    // The grid hears of outside changes from the central state, not from the store itself.
    const platform::StoreCalendar work = h.addCalendar(QStringLiteral("Work"), {0.36, 0.55, 0.75, 1.0});
    Q_EMIT h.store->changed();
    Q_EMIT h.store->changedOutside();
    // A full second and a repaint let the work caused by the set-up finish, so that the two counts
    // below are a settled baseline.
    h.clock.advance(1);
    grid.repaint();
    const int saturdayPasses = grid.column(2).layoutPasses();
    const int generation = grid.eventCache().generation();

    // A meeting over Friday's block, written by another program: a burst of store notices.
    h.addEvent(work, QStringLiteral("Standup"), h.at(3, 7, 10), h.at(3, 7, 10, 30));
    // Each notice starts the wait afresh. After the loop the first notice is 0.5 s old and the
    // last only 0.1 s, so a wait counted from the first would already have reloaded. The next 0.25
    // s brings the last to 0.35 s, past the 300 ms, and the whole burst costs one reload.
    for (int notice = 0; notice < 5; ++notice) {
        Q_EMIT h.state->calendarStoreChanged();
        h.clock.advance(0.1);
    }
    EXPECT_EQ(grid.eventCache().generation(), generation) << "300 ms after the last notice, not before";
    h.clock.advance(0.25);
    EXPECT_EQ(grid.eventCache().generation(), generation + 1);
    grid.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.column(1).events().size(), 1u);
    EXPECT_EQ(grid.column(2).layoutPasses(), saturdayPasses) << "a day without a new event is not laid out again";

    // Hidden within the wait: the pending reload is dropped.
    Q_EMIT h.state->calendarStoreChanged();
    grid.hide();
    h.clock.advance(1);
    EXPECT_EQ(grid.eventCache().generation(), generation + 1);
}

TEST_F(WeekGridReactions, APutBackTravelsFromTheTaskCardToWhereItCameFrom)
{
    show();
    ASSERT_TRUE(h.state->putBackTravelHandler);
    const double w = grid.metrics().columnWidth(WeekGridConfig::todayIndex);
    // Two blocks of the same task on Friday, of 90 and 2 minutes. The height of 86 expected below
    // shows that the card is made from the one at 14:00, the start handed to the handler.
    h.state->setGhostBlocks({workBlock("t", h.at(3, 7, 14), 90), workBlock("t", h.at(3, 7, 16), 2)});
    h.state->putBackTravelHandler(QStringLiteral("t"), h.at(3, 7, 0), h.at(3, 7, 14), h.at(3, 6, 0), h.at(3, 6, 9));
    const auto& card = grid.dragCoordinator().travelingCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->landedStart, h.at(3, 6, 9));
    EXPECT_EQ(card->block->scheduledTime(), h.at(3, 6, 9));
    EXPECT_EQ(grid.dragCoordinator().travelSize(), QSizeF(0.92 * w, 86));
    QCoreApplication::processEvents();  // the glide
    // An hour is 60 high, so 09:00 lies at 540 and 14:00 at 840. Thursday and Friday are one
    // column width apart, 90w and 91w, and the card's 0.92w leaves a margin of 0.04w on either
    // side.
    EXPECT_EQ(grid.dragCoordinator().travelOrigin(), QPointF(90 * w + 0.04 * w, 540));
    EXPECT_EQ(card->sourceOrigin, QPointF(91 * w + 0.04 * w, 840));
    h.clock.advance(2.6);
    EXPECT_FALSE(grid.dragCoordinator().travelingCard()) << "never confirmed: removed after 2.5 s";

    // Nothing of the task on that day: no card.
    h.state->putBackTravelHandler(QStringLiteral("t"), h.at(3, 9, 0), h.at(3, 9, 14), h.at(3, 6, 0), h.at(3, 6, 9));
    EXPECT_FALSE(grid.dragCoordinator().travelingCard());
}

TEST(PinnedMoveNotice, OneKeyPerTaskAndDayAndOnlyTheExactPrefixCounts)
{
    const platform::Calendar berlin = test::calendarIn(test::kScheduleZone);
    const platform::Date monday = test::dateIn(test::kScheduleZone, 2025, 3, 3, 9);
    const auto key = [&berlin](const PinnedMove& move) { return pinnedDisplacementKey(move.taskID, move.start, berlin); };
    const QString moved = QStringLiteral("Moved from Tuesday");
    // The moves go through the filter with the acknowledged keys, and the task IDs expected back
    // are in order of first appearance, without repeats. Offsets are seconds from Monday 09:00:
    // 3600 and 7200 stay on that day and share its key, 86400 is Tuesday and has a new one.
    struct Case {
        const char* name;
        std::vector<PinnedMove> moves;
        std::set<QString> acknowledged;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"two blocks, one task", {{"T1", moved, monday}, {"T1", moved, monday + 7200}}, {}, {"T1"}},
        {"lower case or no trailing space", {{"T1", QStringLiteral("moved from x"), monday}, {"T2", QStringLiteral("Moved from"), monday}}, {}, {}},
        {"acknowledged that day", {{"T1", moved, monday + 3600}}, {key({"T1", moved, monday})}, {}},
        {"the next day is new", {{"T1", moved, monday + 86400}}, {key({"T1", moved, monday})}, {"T1"}},
        {"first appearance order", {{"B", moved, monday}, {"A", moved, monday}, {"B", moved, monday}}, {}, {"B", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unacknowledgedPinnedMoves(c.moves, c.acknowledged, key), c.expected);
    }
    // Local midnight in the zone, whole seconds since 2001.
    EXPECT_EQ(pinnedDisplacementKey(QStringLiteral("T1"), monday, berlin),
              QStringLiteral("T1@%1").arg(static_cast<qint64>(berlin.startOfDay(monday).timeIntervalSinceReferenceDate())));
    // The same instant is 09:00 in Berlin and 03:00 in New York, both on 3 March, but the two
    // local midnights are six hours apart, so the keys differ.
    EXPECT_NE(pinnedDisplacementKey(QStringLiteral("T1"), monday, berlin),
              pinnedDisplacementKey(QStringLiteral("T1"), monday, test::calendarIn("America/New_York")));
}

TEST_F(WeekGridReactions, GotItRemembersEveryMovedBlocksKeySorted)
{
    // The plan lists T2 first and on the earlier day, so the stored text can only begin with T1 if
    // the keys are sorted before they are joined by line breaks.
    ScheduledBlockRef first = workBlock("T2", h.at(3, 7, 10), 60);
    first->explanationText = QStringLiteral("Moved from Wednesday to make room for the report");
    ScheduledBlockRef second = workBlock("T1", h.at(3, 8, 10), 60);
    second->explanationText = QStringLiteral("Moved from Friday");
    h.state->setGhostBlocks({first, second});
    PinnedMoveNotice notice(*h.state);
    EXPECT_FALSE(notice.isHidden());
    notice.acknowledge();
    const platform::Calendar calendar = h.calendar();
    EXPECT_EQ(h.defaults.string(QString::fromLatin1(PinnedMoveNotice::kAcknowledgedKey)),
              pinnedDisplacementKey(QStringLiteral("T1"), h.at(3, 8, 10), calendar) + QLatin1Char('\n')
                  + pinnedDisplacementKey(QStringLiteral("T2"), h.at(3, 7, 10), calendar));
    // The same blocks arriving again produce the same keys, now all acknowledged, so the notice
    // stays away.
    h.state->setGhostBlocks({first, second});
    EXPECT_TRUE(notice.isHidden());
}

TEST_F(WeekGridReactions, DayHeadersCarryUpToThreeChipsOfTheJustReminderLists)
{
    UserPreferences preferences = h.preferences->preferences();
    preferences.justReminderListIDs = {QStringLiteral("errands")};
    h.preferences->update(preferences);
    std::vector<UnifiedTask> tasks;
    const auto reminder = [&](const char* id, const char* title, const char* list, int day, int hour) {
        auto made = std::make_shared<platform::Reminder>();
        made->calendarItemIdentifier = QString::fromUtf8(id);
        made->title = QString::fromUtf8(title);
        platform::StoreCalendar calendar;
        calendar.calendarIdentifier = QString::fromUtf8(list);
        made->calendar = calendar;
        platform::DueDateComponents due;
        due.components.year = 2025;
        due.components.month = 3;
        due.components.day = day;
        due.components.hour = hour;
        due.components.minute = 0;
        made->dueDateComponents = due;
        tasks.emplace_back(made);
    };
    // Five errands on Friday at 09:00 to 13:00, two more than the header takes: the first three
    // are shown and "Errand 3" and "Errand 4" get no chip.
    for (int i = 0; i < 5; ++i)
        reminder(QStringLiteral("r%1").arg(i).toUtf8().constData(), QStringLiteral("Errand %1").arg(i).toUtf8().constData(),
                 "errands", 7, 9 + i);
    reminder("w", "Work item", "work", 7, 8);  // another list: no chip
    reminder("s", "Saturday errand", "errands", 8, 10);
    h.state->setUnifiedTasks(tasks);
    show();

    // Counting by title catches a repeated chip as well as an absent one, which reads as 0. Four
    // chips in all, with four titles seen once each, leave no room for the work item.
    std::map<QString, int> shownTitles;
    for (const ReminderMarkerChip* chip : grid.headerChips())
        ++shownTitles[chip->shownTitle()];
    EXPECT_EQ(grid.headerChips().size(), 4u) << "three on Friday, one on Saturday";
    for (const char* title : {"Errand 0", "Errand 1", "Errand 2", "Saturday errand"})
        EXPECT_EQ(shownTitles[QString::fromUtf8(title)], 1) << title;
    // Friday's chips stand inside its header cell.
    for (const ReminderMarkerChip* chip : grid.headerChips()) {
        // "Saturday errand" does not begin with "Errand", so only Friday's chips are held against
        // Friday's cell.
        if (chip->shownTitle().startsWith(QStringLiteral("Errand"))) {
            EXPECT_TRUE(grid.headerCellRect(1).contains(QRectF(chip->geometry()).center()));
        }
    }
}

}  // namespace
}  // namespace mirn
