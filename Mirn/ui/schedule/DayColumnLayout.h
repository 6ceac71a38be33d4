#pragma once

#include "calendar/CalendarEventSnapshot.h"
#include "model/DateInterval.h"
#include "model/ScheduledBlock.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "ui/schedule/WeekDayCaches.h"
#include "ui/schedule/WeekGeometry.h"

#include <QString>

#include <optional>
#include <vector>

namespace mirn {

// The single-lane stacking of a day's task cards: cards never sit side by side; one that would
// overlap the cards above it is pushed down to the lowest bottom among them.
namespace WeekTaskLaneLayout {

struct Input {
    QString id;  // render id
    double startY = 0;
    double trueHeight = 0;  // before the 14-point floor, never below 1
    double height = 0;

    // By startY, then id in text order.
    bool operator<(const Input& other) const;
};

struct Frame {
    QString id;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const Frame&) const = default;
};

// Frames in input order, 4 % margins on both sides.
std::vector<Frame> stack(const std::vector<Input>& inputs, double dayWidth);

}  // namespace WeekTaskLaneLayout

// One laid-out card of a day column.
struct AccurateTaskLayout {
    ScheduledBlockRef block;
    QString renderID;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // By y, then render id in text order.
    bool operator<(const AccurateTaskLayout& other) const;
};

// The sizes a column is drawn at.
struct DayColumnGeometry {
    double dayWidth = 150;
    double hourHeight = WeekGridConfig::hourHeight;
    int startHour = WeekGridConfig::startHour;
    int endHour = WeekGridConfig::endHour;

    double height() const { return (endHour - startHour) * hourHeight; }
};

// Whether a block is drawn as a task card in the day: a work block whose span strictly overlaps it,
// so a block crossing midnight belongs to both days and one that only touches midnight to neither.
bool isDayTaskBlock(const ScheduledBlock& block, const DateInterval& day);
// The day's task blocks from a source list, in its order; empty when the day cannot be formed.
std::vector<ScheduledBlockRef> dayTaskBlocks(const std::vector<ScheduledBlockRef>& source, platform::Date date,
                                             const platform::Calendar& calendar);
DayLayoutKey dayLayoutKey(const std::vector<ScheduledBlockRef>& blocks, const DayColumnGeometry& geometry);

// The day's cards in ascending y, reused from the cache when its key matches, else computed and
// stored there. `computed`, when given, tells which happened.
std::vector<AccurateTaskLayout> layoutDayBlocks(const std::vector<ScheduledBlockRef>& blocks,
                                                const DayColumnGeometry& geometry, DayLayoutCache& cache,
                                                const platform::Calendar& calendar, bool* computed = nullptr);

// Where an event card sits in its column.
struct EventGeometry {
    double x = 0;
    double y = 0;
    double height = 0;
};
EventGeometry eventGeometry(const CalendarEventSnapshot& event, const DayColumnGeometry& geometry,
                            const platform::Calendar& calendar);
// A timed event that starts on the day (an event running in from an earlier day is not one).
bool isTimedEventOfDay(const CalendarEventSnapshot& event, platform::Date dayStart, const platform::Calendar& calendar);

// The dashed edge line of the day; none when the edge is absent, on another day or outside the hours.
std::optional<double> edgeLineY(const std::optional<platform::Date>& edge, platform::Date date,
                                const DayColumnGeometry& geometry, const platform::Calendar& calendar);

// A completed block's trace on its column.
struct CompletedMarkerPlacement {
    ScheduledBlockRef block;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool yields = false;  // its time now holds a live card: drawn as a narrow strip
};
// The completed blocks of the column's day whose planned end has passed, in the order of `completed`.
std::vector<CompletedMarkerPlacement> completedMarkers(const std::vector<ScheduledBlockRef>& completed,
                                                       const std::vector<ScheduledBlockRef>& liveDayBlocks,
                                                       platform::Date date, platform::Date now,
                                                       const DayColumnGeometry& geometry,
                                                       const platform::Calendar& calendar);
// The spans the evening note keeps clear of: completed work whose time no live card took.
std::vector<WeekSpan> completedTodaySpans(const std::vector<ScheduledBlockRef>& completed,
                                          const std::vector<ScheduledBlockRef>& liveDayBlocks, platform::Date date,
                                          platform::Date now, const DayColumnGeometry& geometry,
                                          const platform::Calendar& calendar);
// Where "The evening is yours." goes in today's column; none unless nothing ends below the edge and at
// least 90 remain under it.
std::optional<double> eveningNoteY(bool isToday, const std::optional<double>& edgeY,
                                   const std::vector<AccurateTaskLayout>& cards,
                                   const std::vector<EventGeometry>& events, const std::vector<WeekSpan>& completedSpans,
                                   const DayColumnGeometry& geometry);

}  // namespace mirn
