#include "model/MirnPreferencesManager.h"
#include "model/WeeklyAvailability.h"
#include "reading/FastParser.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/kit/Tokens.h"
#include "ui/schedule/WeekGridView.h"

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

}  // namespace
}  // namespace mirn
