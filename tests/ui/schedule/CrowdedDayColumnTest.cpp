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

}  // namespace
}  // namespace mirn
