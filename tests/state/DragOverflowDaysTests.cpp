/*
 * Checks which of the seven days after a drop can take work that no longer fits on the drop day,
 * and what each such day reports as taken. The fixture sets up a week of availability and a drop
 * context. Its helper reads a day's free time from the harness and turns that into an overflow day
 * or into nothing. Tests change the shared context or preferences first and ask afterwards,
 * because each call reads them afresh.
 */
#include "state/ArchHarness.h"

#include <gtest/gtest.h>

using namespace mirn;
using platform::Date;
using test::ArchHarness;
using test::berlin;

namespace {

// A drop on Monday 9 March 2026; the week is open 09:00 to 17:00 with lunch 12:00 to 13:00, Wednesday
// is committed and Saturday closed.
class DragOverflowDaysTest : public ::testing::Test {
protected:
    DragOverflowDaysTest()
    {
        context.targetDay = berlin(2026, 3, 9);
        context.calendar = test::calendarIn(test::kZone);
        context.committedDays = {berlin(2026, 3, 11)};
        context.preferences = test::openEveryDay(9 * 60, 17 * 60);
        for (DayAvailability& day : context.preferences.availability.days)
            day.gaps = {AvailabilityGap{12 * 60, 13 * 60}};
        // Weekday numbers run from Sunday as 1 to Saturday as 7, so 7 closes 14 March here, and
        // the later tests reach Thursday with 5 and Tuesday with 3.
        context.preferences.availability.days[size_t(WeeklyAvailability::index(7))] = DayAvailability::closed(9 * 60, 17 * 60);
        context.taskID = QStringLiteral("dragged");
        // Tuesday is offset 1 from the drop, so the tests that ask for offset 1 are asking about
        // the day the task was dragged from.
        context.sourceDay = berlin(2026, 3, 10);
    }

    // The day `offset` days after the drop as its free time reads.
    std::optional<DragOverflowDay> overflowDay(int offset)
    {
        // Steps in calendar days and goes back to midnight, so the day asked about is a day's
        // start whatever the length of the days between.
        const Date day = context.calendar.startOfDay(context.calendar.addingDays(offset, context.targetDay));
        // Either step can turn a day down: an empty free time ends here, and a day with free time
        // can still come back empty from the context's own rules.
        const std::optional<DayFreeTime> free = harness.arch->dragDayFreeTime(day, context.preferences);
        return free ? MirnArch::overflowDay(*free, context) : std::nullopt;
    }

    std::vector<Date> overflowWindowStarts()
    {
        std::vector<Date> starts;
        // Offset 0, the drop day itself, is not asked about. Offset 7 is the following Monday, 16
        // March.
        for (int offset = 1; offset <= 7; ++offset) {
            if (const std::optional<DragOverflowDay> day = overflowDay(offset))
                starts.push_back(day->window.start);
        }
        return starts;
    }

    ArchHarness harness{berlin(2026, 3, 8, 12)};
    MirnArch::DragOverflowContext context;
};

ScheduledBlockRef overflowBlock(const QString& taskID, Date start, double duration)
{
    return ArchHarness::block(taskID, start, duration);
}

}  // namespace

TEST_F(DragOverflowDaysTest, CommittedAndClosedDaysAreSkippedAndTheRestKeepTheirOrder)
{
    // Sunday 15 March is open again.
    EXPECT_EQ(overflowWindowStarts(), (std::vector<Date>{berlin(2026, 3, 10, 9), berlin(2026, 3, 12, 9), berlin(2026, 3, 13, 9),
                                                         berlin(2026, 3, 15, 9), berlin(2026, 3, 16, 9)}));

    // A window without a free minute (its gap covers it) is no overflow day either.
    context.preferences.availability.days[size_t(WeeklyAvailability::index(5))].gaps = {AvailabilityGap{8 * 60, 18 * 60}};
    // Thursday's gap from 08:00 to 18:00 replaces its lunch gap and covers the whole window from
    // 09:00 to 17:00, so 12 March drops out and the other four days stay.
    EXPECT_EQ(overflowWindowStarts(), (std::vector<Date>{berlin(2026, 3, 10, 9), berlin(2026, 3, 13, 9), berlin(2026, 3, 15, 9),
                                                         berlin(2026, 3, 16, 9)}));
}

TEST_F(DragOverflowDaysTest, AWindowPastMidnightStopsAtTheNextMidnight)
{
    // Minute 1560 is 02:00 on Wednesday. The window is expected to end at 00:00 on 11 March, so
    // its last two hours are not offered. With no gaps and no schedule, nothing is occupied.
    context.preferences.availability.days[size_t(WeeklyAvailability::index(3))] = DayAvailability{20 * 60, 26 * 60, std::nullopt, {}};
    const std::optional<DragOverflowDay> tuesday = overflowDay(1);
    ASSERT_TRUE(tuesday);
    EXPECT_EQ(tuesday->window, (DateInterval{berlin(2026, 3, 10, 20), berlin(2026, 3, 11)}));
    EXPECT_TRUE(tuesday->occupied.empty());
}

TEST_F(DragOverflowDaysTest, OccupiedHoldsStayingBlocksInScheduleOrderThenTheGaps)
{
    const Date tue = berlin(2026, 3, 10);
    auto event = overflowBlock(QStringLiteral("__calendar_event__e"), tue + 14 * 3600.0, 3600);
    event->isCalendarEvent = true;
    auto practice = overflowBlock(QStringLiteral("practice"), tue + 8 * 3600.0, 1200);
    practice->isHabitBlock = true;
    auto done = overflowBlock(QStringLiteral("done"), tue + 16 * 3600.0, 1800);
    done->isCompleted = true;
    auto pause = overflowBlock(QString::fromLatin1(ScheduledBlock::kBreakTaskID), tue + 10.5 * 3600.0, 600);
    pause->isBreak = true;
    auto breathing = overflowBlock(QString::fromLatin1(ScheduledBlock::kBreathingRoomTaskID), tue + 11 * 3600.0, 600);
    breathing->isBreathingRoom = true;
    // The list is not in time order, and the expected intervals follow the list and not the clock.
    // The break, the breathing room and the block on 12 March leave no interval behind.
    context.schedule = {event,
                        overflowBlock(QStringLiteral("other"), tue + 9 * 3600.0, -30),
                        pause,
                        practice,
                        breathing,
                        done,
                        overflowBlock(QStringLiteral("dragged"), tue + 10 * 3600.0, 1800),
                        overflowBlock(QStringLiteral("dragged"), tue + 15 * 3600.0, 1800),
                        overflowBlock(QStringLiteral("other"), berlin(2026, 3, 12, 9), 1800)};

    struct Case {
        const char* name;
        std::optional<Date> preDragStart;
        bool keepsOtherSitting;
    };
    // Without a known start every sitting of the dragged task on its source day is left out.
    const std::vector<Case> cases = {{"pre-drag start known", tue + 10 * 3600.0, true}, {"pre-drag start unknown", std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.preDragStart = c.preDragStart;
        // A duration of -30 seconds counts as zero, which gives the empty interval at 09:00. The
        // practice from 08:00 to 08:20 is listed although it ends before the window opens, so the
        // intervals are not clipped to the window.
        std::vector<DateInterval> expected = {{tue + 14 * 3600.0, tue + 15 * 3600.0},
                                              {tue + 9 * 3600.0, tue + 9 * 3600.0},
                                              {tue + 8 * 3600.0, tue + 8 * 3600.0 + 1200},
                                              {tue + 16 * 3600.0, tue + 16.5 * 3600.0}};
        if (c.keepsOtherSitting)
            expected.push_back({tue + 15 * 3600.0, tue + 15.5 * 3600.0});
        // The lunch gap comes after the blocks, even after those that start later than noon.
        expected.push_back({tue + 12 * 3600.0, tue + 13 * 3600.0});
        const std::optional<DragOverflowDay> tuesday = overflowDay(1);
        ASSERT_TRUE(tuesday);
        EXPECT_EQ(tuesday->window, (DateInterval{tue + 9 * 3600.0, tue + 17 * 3600.0}));
        EXPECT_EQ(tuesday->occupied, expected);
    }

    // On a later day, the dragged task's own sitting is in the way like any other block.
    context.sourceDay = berlin(2026, 3, 9);
    context.preDragStart = std::nullopt;
    const std::optional<DragOverflowDay> tuesday = overflowDay(1);
    ASSERT_TRUE(tuesday);
    EXPECT_EQ(tuesday->occupied, (std::vector<DateInterval>{{tue + 14 * 3600.0, tue + 15 * 3600.0},
                                                             {tue + 9 * 3600.0, tue + 9 * 3600.0},
                                                             {tue + 8 * 3600.0, tue + 8 * 3600.0 + 1200},
                                                             {tue + 16 * 3600.0, tue + 16.5 * 3600.0},
                                                             {tue + 10 * 3600.0, tue + 10.5 * 3600.0},
                                                             {tue + 15 * 3600.0, tue + 15.5 * 3600.0},
                                                             {tue + 12 * 3600.0, tue + 13 * 3600.0}}));
}
