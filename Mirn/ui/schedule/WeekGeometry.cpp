/*
 * Converts between moments, days and positions on the week grid. Horizontally, column widths
 * follow from the available width, and both offsets and hit testing are built on those same
 * widths, so they agree with each other. Vertically, the hour and minute read from the calendar
 * are scaled by the hour height. The search for free space works on plain vertical spans: it
 * widens and merges the busy ones, then picks among the gaps left over.
 */
#include "ui/schedule/WeekGeometry.h"

#include "ui/kit/ClockText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

WeekColumnMetrics WeekColumnMetrics::forGridWidth(double gridWidth)
{
    WeekColumnMetrics metrics;
    metrics.availableWidth = gridWidth - 2 * WeekGridConfig::contentHMargin;
    metrics.timeColWidth = WeekGridConfig::timeColWidth;
    metrics.columnCount = WeekGridConfig::columnCount;
    return metrics;
}

double WeekColumnMetrics::commonWidth() const
{
    const double strip = availableWidth - timeColWidth;
    // A grid 1000 wide has 932 available after the margins and a strip of 882 after the time
    // column, so each of seven columns is 126 wide.
    if (strip / 7.0 >= 120.0)
        return strip / 7.0;
    // Too narrow for a week: as many whole columns of at least 120 as fit share the strip, so the
    // column at the trailing edge is never cut through its text.
    const double whole = std::floor(strip / 120.0);
    // A strip of 700 would give seven columns of 100, so five columns of 140 are used. A strip
    // under 120, even a negative one, still gives 120, so the width is never zero when
    // columnIndexAtX divides by it.
    return whole >= 1.0 ? strip / whole : 120.0;
}

double WeekColumnMetrics::heroBase() const
{
    // Six ordinary columns and the wide one share the strip: with a factor of 2.5 a strip of 850
    // has 8.5 parts of 100, and the wide column gets 250.
    const double parts = 6.0 + heroFactor;
    return parts > 0 ? (availableWidth - timeColWidth) / parts : 0.0;
}

double WeekColumnMetrics::columnWidth(int index) const
{
    if (!heroIndex)
        return commonWidth();
    const double base = heroBase();
    // The floors can make seven columns wider than the strip: a strip of 680 has a base of 80, so
    // the columns become 90 and 220, which is 760 together.
    return index == *heroIndex ? std::max(base * heroFactor, heroFloor) : std::max(base, slimFloor);
}

double WeekColumnMetrics::columnOffset(int n) const
{
    if (!heroIndex)
        return n * commonWidth();
    if (n < 1)
        return 0;
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += columnWidth(i);
    return sum;
}

int WeekColumnMetrics::columnIndexAtX(double x) const
{
    const int last = std::max(0, columnCount - 1);
    if (!heroIndex) {
        const double index = std::floor(x / commonWidth());
        // The negated test also sends a NaN to column 0.
        if (!(index >= 0))
            return 0;
        // The limit is checked while the index is still a double, so a very large x is never cast
        // to an int that cannot hold it.
        return index >= last ? last : static_cast<int>(index);
    }
    if (x < 0)
        return 0;
    double edge = 0;
    for (int i = 0; i < columnCount; ++i) {
        edge += columnWidth(i);
        if (edge > x)
            return i;
    }
    return last;
}

void sortBusySpans(std::vector<WeekSpan>& spans)
{
    std::stable_sort(spans.begin(), spans.end(), [](const WeekSpan& a, const WeekSpan& b) { return a.top < b.top; });
}

void sortFreeGaps(std::vector<WeekSpan>& gaps)
{
    std::stable_sort(gaps.begin(), gaps.end(), [](const WeekSpan& a, const WeekSpan& b) {
        if (a.height() != b.height())
            return a.height() > b.height();
        return a.top < b.top;
    });
}

double weekYOffset(platform::Date date, int startHour, double hourHeight, const platform::Calendar& calendar)
{
    const platform::DateComponents parts = calendar.components(date);
    // With a start hour of 0 and 60 per hour, 9:30 lies at 570. A time before the start hour gives
    // a negative position.
    return ((*parts.hour - startHour) + *parts.minute / 60.0) * hourHeight;
}

int weekColumnIndex(platform::Date date, platform::Date now, const platform::Calendar& calendar)
{
    // The first offset is -90, so subtracting it puts today at 90. The result is not clamped: a
    // day 100 days ahead gives 190, past the last column at 180.
    return calendar.daysBetween(now, date) - WeekGridConfig::firstDayOffset;
}

std::optional<double> largestFreeGapMidpoint(const std::vector<WeekSpan>& occupied, double lower, double upper)
{
    if (!(upper > lower))
        return std::nullopt;
    std::vector<WeekSpan> ranges;
    ranges.reserve(occupied.size());
    for (const WeekSpan& span : occupied) {
        const WeekSpan widened{std::max(span.top - 10, lower), std::min(span.bottom + 10, upper)};
        // A range wholly outside the bounds is turned inside out by the clamping and is dropped
        // here.
        if (widened.bottom > widened.top)
            ranges.push_back(widened);
    }
    sortBusySpans(ranges);

    std::vector<WeekSpan> merged;
    for (const WeekSpan& range : ranges) {
        // Because the ranges are sorted by top, only the last merged one can touch the next.
        // Taking the larger bottom keeps a long range from being cut short by a smaller one inside
        // it.
        if (!merged.empty() && range.top <= merged.back().bottom)
            merged.back().bottom = std::max(merged.back().bottom, range.bottom);
        else
            merged.push_back(range);
    }

    std::vector<WeekSpan> gaps;
    double cursor = lower;
    for (const WeekSpan& range : merged) {
        if (range.top > cursor)
            gaps.push_back({cursor, range.top});
        cursor = std::max(cursor, range.bottom);
    }
    if (upper > cursor)
        gaps.push_back({cursor, upper});
    std::erase_if(gaps, [](const WeekSpan& gap) { return gap.height() < 44; });
    if (gaps.empty())
        return std::nullopt;
    sortFreeGaps(gaps);
    // With bounds 0 to 600 and busy spans 100-200 and 300-500, widening gives 90-210 and 290-510.
    // The gaps are 0-90, 210-290 and 510-600, the first and last tie at 90, and the earlier one
    // gives 45.
    return (gaps.front().top + gaps.front().bottom) * 0.5;
}

bool intervalsOverlap(const DateInterval& a, const DateInterval& b)
{
    return a.start < b.end && b.start < a.end;
}

bool intervalsIntersectAny(platform::Date start, double duration, const std::vector<DateInterval>& intervals)
{
    if (!(duration > 0))
        return false;
    const platform::Date end = start + duration;
    return std::any_of(intervals.begin(), intervals.end(),
                       [&](const DateInterval& other) { return start <= other.end && other.start <= end; });
}

QString hourLabel(int hour, const QLocale& locale)
{
    if (!ClockText::twelveHour(locale))
        return ClockText::time(hour, 0, locale);
    if (hour == 0)
        return QStringLiteral("12 AM");
    if (hour == 12)
        return QStringLiteral("Noon");
    const int dial = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1 %2").arg(dial).arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

std::vector<double> hourRuleOffsets(int count, double spacing)
{
    std::vector<double> offsets;
    if (count <= 0)
        return offsets;
    offsets.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        offsets.push_back(i * spacing);
    return offsets;
}

double hourAnchorTop(int hour, int startHour, double hourHeight, double contentTopPadding)
{
    // With a padding of 50 the first term is 0, so hour 8 scrolls to 480 while its line lies at
    // 530 in the content, 50 below the top.
    return std::max(0.0, contentTopPadding - 90) + (hour - startHour) * hourHeight;
}

double currentTimeAnchorTop(platform::Date now, int startHour, double hourHeight, double contentTopPadding,
                            const platform::Calendar& calendar)
{
    const platform::DateComponents parts = calendar.components(now);
    const double minutes = (*parts.hour - startHour) * 60.0 + *parts.minute;
    // The inner limit treats a time before the start hour as the start hour, and the outer one
    // stops the scroll at the top. At 60 per hour with a padding of 50, 9:30 gives 570 + 50 - 120
    // = 500, while 1:00 gives -10 and becomes 0.
    return std::max(0.0, std::max(0.0, minutes) / 60.0 * hourHeight + contentTopPadding - 120);
}

std::optional<double> currentTimeLineY(platform::Date now, int startHour, int endHour, double hourHeight,
                                       const platform::Calendar& calendar)
{
    const platform::DateComponents parts = calendar.components(now);
    // The end hour itself is excluded, so with an end hour of 18 the line is still there at 17:59
    // and gone at 18:00.
    if (*parts.hour < startHour || *parts.hour >= endHour)
        return std::nullopt;
    return ((*parts.hour - startHour) * 60.0 + *parts.minute) / 60.0 * hourHeight;
}

QString placedTaskAnchorID(const QString& taskID, platform::Date day, const platform::Calendar& calendar)
{
    // Working from the start of the day gives every moment of that day the same id for a task.
    const double seconds = std::trunc(calendar.startOfDay(day).timeIntervalSinceReferenceDate());
    return QStringLiteral("week-placed-task-%1-%2").arg(taskID).arg(static_cast<qint64>(seconds));
}

platform::Date weekDayStart(int dayOffset, platform::Date now, const platform::Calendar& calendar)
{
    // Passing a column index plus firstDayOffset gives that column's day, the reverse of
    // weekColumnIndex: index 90 becomes offset 0, which is today.
    return calendar.startOfDay(calendar.addingDays(dayOffset, now));
}

}  // namespace mirn
