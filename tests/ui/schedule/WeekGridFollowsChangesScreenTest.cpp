#include "model/MirnPreferencesManager.h"
#include "model/TaskMeta.h"
#include "model/WeeklyAvailability.h"
#include "platform/ModelContainer.h"
#include "platform/ModelContext.h"
#include "reading/FastParser.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/kit/Tokens.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/shell/CornerCardStack.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

Date marchAt(int day, int hour, int minute = 0)
{
    return test::dateIn("Europe/Berlin", 2025, 3, day, hour, minute);
}

MainWindowHarness::Setup mondayAt(int hour, int minute)
{
    MainWindowHarness::Setup setup;
    setup.now = marchAt(10, hour, minute);
    return setup;
}

// A working week (09:00-17:00 on weekdays) with two calendars of meetings, a "Team sync" on Tuesday at
// 10:00 and a "Review" on Tuesday at 14:00 in the other calendar, shown on the Schedule tab.
class WeekGridFollowsChanges : public ::testing::Test {
protected:
    explicit WeekGridFollowsChanges(MainWindowHarness::Setup setup = mondayAt(8, 30)) : h(setup)
    {
        WeeklyAvailability week;
        for (std::size_t day = 0; day < week.days.size(); ++day)
            week.days[day] = (day == 0 || day == 6) ? DayAvailability::closed(9 * 60, 17 * 60)
                                                    : DayAvailability{9 * 60, 17 * 60, std::nullopt, {}};
        h.preferences->setWeeklyAvailability(week);
        list = h.addList(QStringLiteral("Work"));
        meetings = h.addCalendar(QStringLiteral("Meetings"), {0.8, 0.3, 0.3, 1.0});
        team = h.addCalendar(QStringLiteral("Team"), {0.3, 0.7, 0.4, 1.0});
        h.addEvent(team, QStringLiteral("Team sync"), marchAt(11, 10), marchAt(11, 11));
        h.addEvent(meetings, QStringLiteral("Review"), marchAt(11, 14), marchAt(11, 15));
        h.calendarManager->refreshAuthorization();
        h.show();
        h.clickTab(QStringLiteral("Schedule"));
        MainWindowHarness::settle();
        grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
    }

    void regenerate()
    {
        h.step(2.0);
        bool done = false;
        h.state->forceRegenerateSchedule([&] { done = true; });
        MainWindowHarness::settleUntil([&] { return done; });
        h.step(1.0);
    }

    QString capture(const QString& line)
    {
        const FastParser parser(nullptr, nullptr, nullptr, h.clock, h.calendar());
        TaskParseResult result = parser.parse(line, std::nullopt, std::nullopt, list.calendarIdentifier);
        result.destinationCalendarIdentifier = list.calendarIdentifier;
        EXPECT_TRUE(h.state->captureTask(result));
        h.step(1.0);
        for (const UnifiedTask& task : h.state->unifiedTasks()) {
            if (task.reminder()->title.startsWith(line.section(QLatin1Char(' '), 0, 1)))
                return task.id();
        }
        return {};
    }

    // The titles of the events the column of that day holds.
    QStringList eventTitles(Date day)
    {
        const int offset = h.calendar().daysBetween(h.calendar().startOfDay(h.clock.now()), day);
        QStringList titles;
        for (const CalendarEventSnapshot& event : grid->column(offset).events())
            titles << event.title.value_or(QString());
        return titles;
    }

    void selectCalendars(const QStringList& ids)
    {
        UserPreferences preferences = h.preferences->preferences();
        preferences.selectedCalendarIDs = ids;
        h.preferences->update(preferences);
        regenerate();
        h.step(1.0);
    }

    // How much of the place of a task's card on that day is drawn over the paper, 0 to 1.
    double drawnShare(const QString& taskID, int offset)
    {
        const auto& cards = grid->column(offset).cards();
        const auto card = std::find_if(cards.begin(), cards.end(), [&](const AccurateTaskLayout& each) { return each.block->taskID() == taskID; });
        if (card == cards.end()) {
            ADD_FAILURE() << "no card of " << taskID.toStdString() << " at day offset " << offset;
            return 0;
        }
        const QRectF frame = QRectF(grid->columnOrigin(offset) + QPointF(card->x, card->y), QSizeF(card->width, card->height))
                                 .adjusted(4, 4, -4, -4);
        EXPECT_TRUE(QRectF(grid->rect()).contains(frame)) << "the card is in view";
        const QImage shot = grid->grab().toImage();
        const QRgb paper = MirnPalette::paper.in(grid).rgb();
        int inked = 0;
        int all = 0;
        for (int y = qCeil(frame.top()); y < qFloor(frame.bottom()); ++y) {
            for (int x = qCeil(frame.left()); x < qFloor(frame.right()); ++x) {
                ++all;
                inked += shot.pixel(x, y) != paper ? 1 : 0;
            }
        }
        return all > 0 ? double(inked) / all : 0;
    }

    // A task of `seconds` due at `due`, typed for that time ("at" it) when `typed`.
    QString addTask(const QString& title, double seconds, std::optional<Date> due = std::nullopt, bool typed = true)
    {
        const QString id = h.addTask(list, title, due, due.has_value());
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        const UnifiedTask* task = findTask(h.state->unifiedTasks(), id);
        EXPECT_NE(task, nullptr);
        std::shared_ptr<TaskMeta> meta = task->meta() ? task->meta() : h.state->ensureTaskMeta(*task->reminder());
        meta->setEstimatedDuration(seconds);
        if (due && typed)
            meta->setTimeSemanticUserRaw(QStringLiteral("done_at"));
        h.container->mainContext().save();
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        return id;
    }

    // The task's work in the plan, by start.
    std::vector<DateInterval> workOf(const QString& taskID) const
    {
        std::vector<DateInterval> spans;
        for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
            if (block->taskID() == taskID && isWorkBlock(*block))
                spans.push_back(DateInterval{block->scheduledTime(), block->endTime()});
        }
        std::sort(spans.begin(), spans.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
        return spans;
    }

    ScheduledBlockRef workBlockOf(const QString& taskID) const
    {
        for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
            if (block->taskID() == taskID && isWorkBlock(*block))
                return block;
        }
        return {};
    }

    MainWindowHarness h;
    platform::StoreCalendar list;
    platform::StoreCalendar meetings;
    platform::StoreCalendar team;
    WeekGridView* grid = nullptr;
};

// A list recoloured in its folder, as another program does it, while the plan stands as it was: every
// card on the grid takes its list's colour as the lists now give it. Kept apart from each other, the
// lists' colours move together: a list recoloured onto a shown list's colour can move that one to a
// swatch with none of its tasks changed.
TEST_F(WeekGridFollowsChanges, CardsTakeTheirListsNewColoursWhenTheListsChange)
{
    ASSERT_NE(grid, nullptr);
    platform::StoreCalendar home = h.addList(QStringLiteral("Home"), {0.85, 0.45, 0.2, 1.0});
    const QString summary = addTask(QStringLiteral("Write summary"), 3600.0);
    const QString plants = h.addTask(home, QStringLiteral("Water the plants"));
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    h.state->ensureTaskMeta(*findTask(h.state->unifiedTasks(), plants)->reminder())->setEstimatedDuration(1800.0);
    h.container->mainContext().save();
    regenerate();

    // Each card's colour against its task's list's colour now, by task.
    const auto cardColours = [&] {
        grid->grab();
        std::map<QString, std::pair<QRgb, QRgb>> colours;
        for (int offset = 0; offset < 7; ++offset) {
            DayColumn& column = grid->column(offset);
            for (std::size_t i = 0; i < column.cards().size() && i < column.cardInputs().size(); ++i) {
                const QString& id = column.cards()[i].block->taskID();
                if (const UnifiedTask* task = findTask(h.state->unifiedTasks(), id))
                    colours[id] = {column.cardInputs()[i].listColor.rgba(), h.state->listColor(*task->reminder()).rgba()};
            }
        }
        return colours;
    };
    const auto expectCardsInTheirListsColours = [&](const char* when) {
        const auto colours = cardColours();
        ASSERT_TRUE(colours.contains(summary) && colours.contains(plants)) << when << ": both tasks have cards";
        for (const auto& [id, colour] : colours) {
            EXPECT_EQ(QColor::fromRgba(colour.first).name().toStdString(), QColor::fromRgba(colour.second).name().toStdString())
                << when << ", " << id.toStdString();
        }
    };
    expectCardsInTheirListsColours("as planned");

    const auto recolour = [&](platform::StoreCalendar& changed, platform::CalendarColor colour) {
        changed.color = colour;
        h.store->saveCalendar(changed);
        bool done = false;
        h.state->runStoreChangePass([&] { done = true; });
        MainWindowHarness::settleUntil([&] { return done; });
        h.step(1.0);
    };
    // A list given a colour of its own, far from every swatch.
    const QRgb wasHome = cardColours().at(plants).second;
    recolour(home, {0.95, 0.1, 0.95, 1.0});
    ASSERT_NE(cardColours().at(plants).second, wasHome);
    expectCardsInTheirListsColours("a list given a colour of its own");

    // A list with nothing on the grid given the colour of a shown list: kept apart, the one whose id comes
    // later moves to a swatch, and a shown list may move with none of its tasks changed.
    const QString& shownLast = std::max(home.calendarIdentifier, list.calendarIdentifier);
    platform::StoreCalendar empty;
    // Ids are drawn at random: with a shown list's id near the bottom of the range, twenty draws were too
    // few to come below it in about one run in two hundred.
    for (int tries = 0; tries < 400 && (tries == 0 || !(empty.calendarIdentifier < shownLast)); ++tries)
        empty = h.addList(QStringLiteral("Someday %1").arg(tries), {0.1, 0.8, 0.1, 1.0});
    ASSERT_LT(empty.calendarIdentifier, shownLast);
    bool read = false;
    h.state->runStoreChangePass([&] { read = true; });
    MainWindowHarness::settleUntil([&] { return read; });
    h.step(1.0);
    const QString moved = shownLast == home.calendarIdentifier ? plants : summary;
    const QRgb wasMoved = cardColours().at(moved).second;
    const platform::StoreCalendar& shown = shownLast == home.calendarIdentifier ? home : list;
    ASSERT_TRUE(shown.color.has_value());
    recolour(empty, *shown.color);
    ASSERT_NE(cardColours().at(moved).second, wasMoved) << "the shown list kept its colour";
    expectCardsInTheirListsColours("another list given a shown list's colour");
}

// A block dropped on another day, a while after the last plan change played, settles there as a
// whole card: it is not taken for a card the plan wrote and inked in again from a first stroke.
TEST_F(WeekGridFollowsChanges, ADroppedBlockSettlesAsAWholeCardWhereItLands)
{
    ASSERT_NE(grid, nullptr);
    const QString summary = capture(QStringLiteral("write summary 1h"));
    ASSERT_FALSE(summary.isEmpty());
    regenerate();
    h.step(30.0);

    const ScheduledBlockRef planned = workBlockOf(summary);
    ASSERT_TRUE(planned);
    const Date from = planned->scheduledTime();
    const Date thursday = marchAt(13, 0);
    const Date wanted = marchAt(13, 10);
    const std::optional<DragSchedulePreview> preview = h.state->advisoryPreviewBlocks(summary, thursday, wanted);
    ASSERT_TRUE(preview);
    ASSERT_TRUE(h.state->commitWeekDrag(summary, h.calendar().startOfDay(from), thursday, *preview, wanted, from, [](Date) {}));
    h.step(1.0);
    ASSERT_TRUE(workBlockOf(summary));
    ASSERT_EQ(workBlockOf(summary)->scheduledTime(), wanted);
    EXPECT_GT(drawnShare(summary, 3), 0.5) << "the dropped card";

    h.screenshot(QStringLiteral("week-grid-whole-cards"));
}

// The grid follows the clock across midnight: the day under the current-time line and the column
// marked today are the new day, as the line above the grid says, and the days in view stay put.
class WeekGridAtMidnight : public WeekGridFollowsChanges {
protected:
    WeekGridAtMidnight() : WeekGridFollowsChanges(mondayAt(23, 40)) {}
};

TEST_F(WeekGridAtMidnight, TodayMovesToTheNewDayWhenTheClockPassesMidnight)
{
    ASSERT_NE(grid, nullptr);
    const auto dayUnderTheNowLine = [&] {
        return grid->dayAtContentX(grid->contentPoint(grid->headerCellRect(0).center()).x());
    };
    ASSERT_EQ(dayUnderTheNowLine(), marchAt(10, 0));
    const auto leadingDay = [&] { return grid->dayAtContentX(grid->scroller().contentX() + 1); };
    const Date leading = leadingDay();

    for (const double minutes : {30.0, 9 * 60.0}) {
        h.step(minutes * 60.0);
        h.step(61.0);
        EXPECT_EQ(dayUnderTheNowLine(), marchAt(11, 0)) << minutes << " min on";
        EXPECT_EQ(grid->column(0).date(), marchAt(11, 0));
        EXPECT_EQ(grid->column(-1).date(), marchAt(10, 0));
        EXPECT_EQ(leadingDay(), leading) << "the days in view stay in view";
    }
    h.screenshot(QStringLiteral("week-grid-after-midnight"));
}

// Switching a calendar off takes its events off the grid, as it takes them off the plan; switching it
// on again brings them back.
TEST_F(WeekGridFollowsChanges, ACalendarSwitchedOffLeavesTheGridAndComesBackWhenOn)
{
    ASSERT_NE(grid, nullptr);
    regenerate();
    const Date tuesday = marchAt(11, 0);
    EXPECT_TRUE(eventTitles(tuesday).contains(QStringLiteral("Team sync")));

    selectCalendars({meetings.calendarIdentifier});
    h.screenshot(QStringLiteral("week-grid-team-off"));
    EXPECT_FALSE(eventTitles(tuesday).contains(QStringLiteral("Team sync")));
    EXPECT_TRUE(eventTitles(tuesday).contains(QStringLiteral("Review")));
    const QPointF teamSync = grid->columnOrigin(1)
                             + QPointF(grid->metrics().columnWidth(WeekGridConfig::todayIndex + 1) / 2, (10.5 - WeekGridConfig::startHour) * WeekGridConfig::hourHeight);
    EXPECT_FALSE(grid->eventAt(teamSync).has_value()) << "nothing drawn where the team's meeting was";

    selectCalendars({meetings.calendarIdentifier, team.calendarIdentifier});
    EXPECT_TRUE(eventTitles(tuesday).contains(QStringLiteral("Team sync")));
}

// Edits of tasks typed for a time re-pour their owed work: each typed block stands at its time for its
// whole length, however the day's budget for it is reckoned, and other work gives way to it. Today's
// talk at 14:00 grows from two and a half hours to three, into work due today planned after it.
TEST_F(WeekGridFollowsChanges, AnEditOfATypedTaskLeavesItsBlockWholeAtItsTime)
{
    const QString talk = addTask(QStringLiteral("Give the talk"), 2.5 * 3600.0, marchAt(10, 14));
    const QString review = addTask(QStringLiteral("Design review"), 2 * 3600.0, marchAt(14, 14));
    const QString report = addTask(QStringLiteral("Day report"), 5.5 * 3600.0, marchAt(10, 17), false);
    regenerate();
    ASSERT_EQ(workOf(talk), (std::vector<DateInterval>{{marchAt(10, 14), marchAt(10, 16, 30)}}));
    ASSERT_EQ(workOf(review), (std::vector<DateInterval>{{marchAt(14, 14), marchAt(14, 16)}}));
    ASSERT_FALSE(workOf(report).empty());
    ASSERT_GT(workOf(report).back().end, marchAt(10, 16, 30)) << "the report's work follows the talk";

    const UnifiedTask* talkTask = findTask(h.state->unifiedTasks(), talk);
    talkTask->meta()->setEstimatedDuration(3 * 3600.0);
    h.state->commitTaskRecordEdit(*talkTask->reminder(), talkTask->meta(), true);
    EXPECT_EQ(workOf(talk), (std::vector<DateInterval>{{marchAt(10, 14), marchAt(10, 17)}})) << "today's typed time, lengthened";
    for (const DateInterval& span : workOf(report))
        EXPECT_FALSE(span.start < marchAt(10, 17) && marchAt(10, 14) < span.end) << "no work over the talk";

    const UnifiedTask* reviewTask = findTask(h.state->unifiedTasks(), review);
    h.state->commitTaskEdit(*reviewTask->reminder(), reviewTask->meta(), true,
                            [](platform::Reminder& edited) { edited.notes = QStringLiteral("bring the mock-ups"); });
    EXPECT_EQ(workOf(review), (std::vector<DateInterval>{{marchAt(14, 14), marchAt(14, 16)}})) << "Friday's typed time, its notes edited";
    for (const Letter& letter : h.state->activeLetterbox().letters()) {
        EXPECT_FALSE(letter.line.contains(QStringLiteral("after its due"))) << "a typed time told as late: " << letter.line.toStdString();
    }
    h.step(2.0);
    EXPECT_EQ(workOf(talk), (std::vector<DateInterval>{{marchAt(10, 14), marchAt(10, 17)}})) << "once the edits have settled";
    EXPECT_EQ(workOf(review), (std::vector<DateInterval>{{marchAt(14, 14), marchAt(14, 16)}})) << "once the edits have settled";
}

// Carried over Thursday, a block is previewed clear of a time typed there for another task that the
// plan on screen does not hold yet, and let go later that day it is not advised to move over it.
TEST_F(WeekGridFollowsChanges, ThePreviewAndTheAdvisoryKeepClearOfAnotherTasksTypedTime)
{
    const QString summary = addTask(QStringLiteral("Write summary"), 3600.0);
    regenerate();
    ASSERT_EQ(workOf(summary).size(), 1u);
    const DateInterval was = workOf(summary).front();
    const QString bank = addTask(QStringLiteral("Call the bank"), 3600.0, marchAt(13, 9));
    ASSERT_TRUE(workOf(bank).empty()) << "the plan on screen holds the bank call already";
    const auto overBank = [](Date start) { return start < marchAt(13, 10) && marchAt(13, 9) < start + 3600.0; };

    const std::optional<DragSchedulePreview> preview = h.state->previewWeekDrag(summary, marchAt(13, 0));
    ASSERT_TRUE(preview);
    ASSERT_FALSE(preview->isFull);
    EXPECT_FALSE(overBank(preview->scheduledTime)) << "the preview lands over the bank call";

    // Let go at 14:00 with no exact time: the day's earlier opening is advised.
    DragSchedulePreview atTwo = *preview;
    atTwo.scheduledTime = marchAt(13, 14);
    ASSERT_TRUE(h.state->commitWeekDrag(summary, h.calendar().startOfDay(was.start), marchAt(13, 0), atTwo, std::nullopt, was.start,
                                        [](Date) {}));
    h.step(0.5);
    const std::optional<DragAdvisoryDecision>& advisory = h.state->dragAdvisory();
    ASSERT_TRUE(advisory);
    EXPECT_FALSE(overBank(advisory->action.proposedStart)) << "advised to move over the bank call";
}

// A block dropped on Thursday is undone after its old time was typed for another task: the undo does
// not lay it back over that time, and the corner card says what it left out.
TEST_F(WeekGridFollowsChanges, AnUndoThatCannotPutABlockBackSaysSo)
{
    const QString summary = addTask(QStringLiteral("Write summary"), 3600.0);
    regenerate();
    ASSERT_EQ(workOf(summary).size(), 1u);
    const DateInterval was = workOf(summary).front();
    const std::optional<DragSchedulePreview> preview = h.state->advisoryPreviewBlocks(summary, marchAt(13, 0), marchAt(13, 10));
    ASSERT_TRUE(preview);
    ASSERT_TRUE(h.state->commitWeekDrag(summary, h.calendar().startOfDay(was.start), marchAt(13, 0), *preview, marchAt(13, 10), was.start,
                                        [](Date) {}));
    h.step(1.0);
    addTask(QStringLiteral("Call the bank"), 3600.0, was.start);

    auto* cards = h.find<CornerCardStack>();
    ASSERT_NE(cards, nullptr);
    ASSERT_TRUE(cards->targetFrame(CornerCardStack::Target::undo));
    cards->clickAt(cards->targetFrame(CornerCardStack::Target::undo)->center());
    h.step(0.5);

    for (const DateInterval& span : workOf(summary))
        EXPECT_FALSE(span.start < was.end && was.start < span.end) << "laid back over the bank call";
    ASSERT_TRUE(cards->inputs().writeFailureMessage);
    EXPECT_TRUE(cards->inputs().writeFailureMessage->contains(QStringLiteral("Write summary"))) << cards->inputs().writeFailureMessage->toStdString();
    EXPECT_NE(std::find(cards->cards().begin(), cards->cards().end(), CornerCardStack::CardKind::writeFailure), cards->cards().end());
}

}  // namespace
}  // namespace mirn
