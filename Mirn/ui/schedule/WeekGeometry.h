#pragma once

#include "model/DateInterval.h"
#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

namespace mirn {

// The fixed sizes of the Schedule tab's week grid, in logical pixels.
struct WeekGridConfig {
    static constexpr double hourHeight = 60;
    static constexpr int startHour = 0;
    static constexpr int endHour = 24;
    static constexpr double timeColWidth = 50;
    static constexpr double headerHeight = 108;
    static constexpr double contentTopPadding = 50;
    static constexpr double contentHMargin = 34;
    static constexpr int firstDayOffset = -90;
    static constexpr int lastDayOffset = 90;
    static constexpr int columnCount = lastDayOffset - firstDayOffset + 1;
    static constexpr int todayIndex = -firstDayOffset;

    static constexpr double contentHeight() { return (endHour - startHour) * hourHeight; }
};

// Widths and offsets of the day columns. Columns are indexed from 0 at the left.
struct WeekColumnMetrics {
    double availableWidth = 0;  // the grid's width less both side margins
    double timeColWidth = 0;
    int columnCount = 0;
    std::optional<int> heroIndex;  // a wider column; none for equal columns
    double heroFactor = 2.5;
    double slimFloor = 90;
    double heroFloor = 220;

    // The grid's own metrics for a width: 181 equal columns.
    static WeekColumnMetrics forGridWidth(double gridWidth);

    double columnWidth(int index) const;
    // The sum of the widths of columns 0 … n - 1.
    double columnOffset(int n) const;
    double totalGridWidth() const { return columnOffset(columnCount); }
    // The column containing x (measured from column 0's left edge), clamped to the columns; a right
    // edge belongs to the next column.
    int columnIndexAtX(double x) const;

    bool operator==(const WeekColumnMetrics&) const = default;

private:
    double commonWidth() const;
    double heroBase() const;
};

// A vertical range of a day column, top above bottom (y grows downwards).
struct WeekSpan {
    double top = 0;
    double bottom = 0;
    double height() const { return bottom - top; }
    bool operator==(const WeekSpan&) const = default;
};

// Busy spans by top, stable.
void sortBusySpans(std::vector<WeekSpan>& spans);
// Free gaps tallest first, then by top, stable.
void sortFreeGaps(std::vector<WeekSpan>& gaps);

// Wall-clock position of a moment in a day column: ((hour - startHour) + minute / 60) × hourHeight;
// seconds are ignored, so a skipped or repeated daylight-saving hour does not stretch the column.
double weekYOffset(platform::Date date, int startHour, double hourHeight, const platform::Calendar& calendar);
// The column of the date's day: whole calendar days from now's day, plus 90 (today's column).
int weekColumnIndex(platform::Date date, platform::Date now, const platform::Calendar& calendar);
// The middle of the tallest free stretch (at least 44) between the bounds once every occupied range
// is widened by 10 on both sides; ties go to the earlier stretch. None when nothing qualifies.
std::optional<double> largestFreeGapMidpoint(const std::vector<WeekSpan>& occupied, double lower, double upper);
// Strict overlap: intervals that only touch do not overlap.
bool intervalsOverlap(const DateInterval& a, const DateInterval& b);
// Closed intervals: touching counts. A duration of 0 or less never intersects.
bool intervalsIntersectAny(platform::Date start, double duration, const std::vector<DateInterval>& intervals);

// "12 AM", "1 AM" … "11 AM", "Noon", "1 PM" … "11 PM" on a 12-hour clock, "00:00" … "23:00" otherwise.
QString hourLabel(int hour, const QLocale& locale = QLocale());
// i × spacing for i in 0 … count - 1.
std::vector<double> hourRuleOffsets(int count, double spacing);
// The vertical scroll position that brings hour h's line min(contentTopPadding, 90) below the top.
double hourAnchorTop(int hour, int startHour, double hourHeight, double contentTopPadding);
// The vertical scroll position that shows the current time 120 below the top (never above 0).
double currentTimeAnchorTop(platform::Date now, int startHour, double hourHeight, double contentTopPadding,
                            const platform::Calendar& calendar);
// Where the current-time line sits in the column space; none outside [startHour, endHour).
std::optional<double> currentTimeLineY(platform::Date now, int startHour, int endHour, double hourHeight,
                                       const platform::Calendar& calendar);
// "week-placed-task-<task>-<whole seconds since 2001 of the day's start>".
QString placedTaskAnchorID(const QString& taskID, platform::Date day, const platform::Calendar& calendar);
// The start of the day that lies `dayOffset` days from `now`'s day.
platform::Date weekDayStart(int dayOffset, platform::Date now, const platform::Calendar& calendar);

}  // namespace mirn
