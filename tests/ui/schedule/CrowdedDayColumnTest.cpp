#include "calendar/CalendarEventSnapshot.h"
#include "platform/Calendar.h"
#include "ui/schedule/DayColumn.h"
#include "ui/schedule/WeekDayCaches.h"
#include "ui/schedule/WeekPainters.h"

#include <cmath>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace mirn {
namespace {

const platform::Calendar& crowdedCalendar()
{
    static const platform::Calendar calendar(QTimeZone(QByteArray("Europe/Berlin")));
    return calendar;
}

platform::Date crowdedDay()
{
    return crowdedCalendar().startOfDay(platform::Date::fromTimeIntervalSince1970(1741219200));
}

CalendarEventSnapshot crowdedEvent(double startHour, double hours, const QString& title)
{
    CalendarEventSnapshot event;
    event.title = title;
    event.startDateValue = crowdedDay() + startHour * 3600.0;
    event.endDateValue = event.startDateValue + hours * 3600.0;
    return event;
}

// A column of the events given, laid out as the grid lays out a day in view.
DayColumn preparedColumn(std::vector<CalendarEventSnapshot> events)
{
    DayColumn column(0, crowdedDay());
    column.setEvents(std::move(events));
    DayColumnInputs inputs;
    inputs.now = crowdedDay() + 10 * 3600.0;
    inputs.isToday = true;
    DayLayoutCache cache;
    column.prepare(inputs, cache, crowdedCalendar());
    return column;
}

std::size_t drawnCount(const DayColumn& column)
{
    std::size_t drawn = 0;
    for (const char shown : column.eventsDrawn())
        drawn += shown ? 1 : 0;
    return drawn;
}

TEST(CrowdedDayColumn, ThousandsOfEventsDrawAFewAndACrowdBandAnOrdinaryDayDrawsAll)
{
    // An ordinary day: every event is drawn as itself, with its title.
    const DayColumn ordinary = preparedColumn({crowdedEvent(9, 1, QStringLiteral("Stand-up")), crowdedEvent(11, 1.5, QStringLiteral("Review")),
                                               crowdedEvent(11.5, 1, QStringLiteral("Lunch")), crowdedEvent(15, 0.5, QStringLiteral("Call"))});
    EXPECT_EQ(drawnCount(ordinary), 4u);
    EXPECT_TRUE(ordinary.crowdBands().empty());
    for (const EventBlockPainter::Layout& layout : ordinary.eventLayouts())
        EXPECT_GT(layout.titleRuns, 0u);

    // 3,000 events a few seconds apart over the whole day.
    std::vector<CalendarEventSnapshot> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(crowdedEvent(i * 28.0 / 3600.0, 0.5 + (i % 4) * 0.5, QStringLiteral("Event %1").arg(i)));
    const DayColumn crowded = preparedColumn(many);
    EXPECT_EQ(crowded.eventLayouts().size(), 3000u);  // each still answers a pointer
    EXPECT_LE(drawnCount(crowded), DayColumn::kDrawnEventLimit);
    ASSERT_FALSE(crowded.crowdBands().empty());
    // What is not drawn as itself lies in a band: no stretch of the crowded day shows as free.
    for (std::size_t i = 0; i < many.size(); ++i) {
        if (crowded.eventsDrawn()[i])
            continue;
        const QRectF frame = crowded.eventLayouts()[i].frame;
        bool covered = false;
        for (const auto& [top, bottom] : crowded.crowdBands())
            covered = covered || (frame.top() >= top && frame.bottom() <= bottom);
        if (covered)
            continue;
        // Or every row of it lies under four drawn ones above it.
        for (double y = std::floor(frame.top()) + 0.5; y < frame.bottom(); y += 1.0) {
            int over = 0;
            for (std::size_t j = i + 1; j < many.size(); ++j) {
                const QRectF above = crowded.eventLayouts()[j].frame;
                over += crowded.eventsDrawn()[j] && above.top() <= y && above.bottom() >= y ? 1 : 0;
            }
            EXPECT_GE(over, 4) << "event " << i << " at " << y;
        }
    }
}

// A change of the plan keeps the crowded day's events where they were, and every point answers the
// same event; the events are placed again in another time zone or at another column width.
TEST(CrowdedDayColumn, APlanChangeKeepsTheEventsPlacedAndAnotherZoneOrWidthPlacesThemAgain)
{
    std::vector<CalendarEventSnapshot> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(crowdedEvent(i * 28.0 / 3600.0, 0.5 + (i % 4) * 0.5, QStringLiteral("Event %1").arg(i)));
    DayColumn column(0, crowdedDay());
    column.setEvents(many);
    DayColumnInputs inputs;
    inputs.now = crowdedDay() + 10 * 3600.0;
    inputs.isToday = true;
    DayLayoutCache cache;
    column.prepare(inputs, cache, crowdedCalendar());
    const std::vector<char> drawn = column.eventsDrawn();
    const auto crowd = column.crowdBands();
    std::vector<const CalendarEventSnapshot*> answers;
    for (double y = 0; y < 24 * 60; y += 7)
        answers.push_back(column.eventAt(QPointF(20, y)));

    inputs.source = {ScheduledBlock::make(QStringLiteral("task"), crowdedDay() + 9 * 3600.0, SchedulingState::suggested, 1800.0, 1.0)};
    column.prepare(inputs, cache, crowdedCalendar());
    ASSERT_EQ(column.cards().size(), 1u);
    EXPECT_EQ(column.eventsDrawn(), drawn);
    EXPECT_EQ(column.crowdBands(), crowd);
    size_t at = 0;
    for (double y = 0; y < 24 * 60; y += 7)
        EXPECT_EQ(column.eventAt(QPointF(20, y)), answers[at++]) << y;

    // An hour further west every event starts an hour earlier in the column.
    const platform::Calendar west(QTimeZone(QByteArray("Europe/London")));
    const double before = column.eventGeometries()[1500].y;
    column.prepare(inputs, cache, west);
    EXPECT_NEAR(column.eventGeometries()[1500].y, before - inputs.geometry.hourHeight, 0.01);
    EXPECT_NEAR(column.eventLayouts().back().frame.top(), column.eventGeometries().back().y, 0.01);

    inputs.geometry.dayWidth = 220;
    column.prepare(inputs, cache, west);
    EXPECT_NEAR(column.eventLayouts().front().frame.width(), 0.94 * 220, 0.01);
    EXPECT_NEAR(column.eventGeometries().front().x, 0.03 * 220, 0.01);
}

}  // namespace
}  // namespace mirn
