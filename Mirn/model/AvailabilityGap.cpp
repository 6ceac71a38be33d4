/*
 * Does the interval arithmetic for breaks within a day: it cleans up lists of gaps, cuts them out
 * of a window and converts day minutes to moments. freeIntervals builds on normalized, whose
 * sorted and separate gaps let it walk the window once. dateInterval and liesWithin both convert
 * through dayMinuteDate, so they agree on days with a clock change. Minutes read from JSON pass
 * through boundedDayMinute.
 */
#include "model/AvailabilityGap.h"

#include "platform/Json.h"

#include <algorithm>

namespace mirn {

namespace json = platform::json;

std::vector<AvailabilityGap> AvailabilityGap::normalized(std::vector<AvailabilityGap> gaps)
{
    std::erase_if(gaps, [](const AvailabilityGap& gap) { return gap.startMinute >= gap.endMinute; });
    // Sorts by start, then end. The merge below looks at the last merged gap alone, so it depends
    // on this order.
    std::stable_sort(gaps.begin(), gaps.end());
    std::vector<AvailabilityGap> merged;
    merged.reserve(gaps.size());
    for (const AvailabilityGap& gap : gaps) {
        // For example, 720-780, 750-760 and 780-800 become 720-800. The maximum matters for
        // 750-760, which would otherwise pull the end back from 780 to 760.
        if (!merged.empty() && merged.back().endMinute >= gap.startMinute)
            merged.back().endMinute = std::max(merged.back().endMinute, gap.endMinute);
        else
            merged.push_back(gap);
    }
    return merged;
}

std::vector<FreeInterval> AvailabilityGap::freeIntervals(const std::vector<AvailabilityGap>& gaps, qint64 start, qint64 end)
{
    std::vector<FreeInterval> free;
    if (start >= end)
        return free;
    qint64 cursor = start;
    // The cursor marks the end of the time dealt with so far. For the window 540-1020 with gaps
    // 720-780 and 1000-1100, the result is 540-720 and 780-1000; the second gap is clipped to
    // 1020, so no tail remains.
    for (const AvailabilityGap& gap : normalized(gaps)) {
        const qint64 clippedStart = std::max(start, gap.startMinute);
        const qint64 clippedEnd = std::min(end, gap.endMinute);
        // A gap outside the window comes out empty or reversed after clipping: 300-400 against a
        // window from 540 gives 540 and 400.
        if (clippedStart >= clippedEnd)
            continue;
        if (cursor < clippedStart)
            free.push_back({cursor, clippedStart});
        cursor = std::max(cursor, clippedEnd);
    }
    if (cursor < end)
        free.push_back({cursor, end});
    return free;
}

std::optional<DateInterval> AvailabilityGap::dateInterval(platform::Date day, const platform::Calendar& calendar) const
{
    const platform::Date dayStart = calendar.startOfDay(day);
    const platform::Date start = dayMinuteDate(startMinute, dayStart, calendar);
    const platform::Date end = dayMinuteDate(endMinute, dayStart, calendar);
    // Compares moments, not minutes, because different minutes can give the same moment: -30 and 0
    // both mean the start of the day.
    if (end > start)
        return DateInterval{start, end};
    return std::nullopt;
}

QJsonObject AvailabilityGap::toJson() const
{
    json::ObjectWriter writer;
    writer.set(QStringLiteral("startMinute"), startMinute);
    writer.set(QStringLiteral("endMinute"), endMinute);
    return writer.object();
}

AvailabilityGap AvailabilityGap::fromJson(const QJsonValue& value, const QString& codingPath, bool* bounded)
{
    const json::ObjectReader reader = json::ObjectReader::of(value, codingPath);
    AvailabilityGap gap;
    gap.startMinute = boundedDayMinute(reader.decodeInt(QStringLiteral("startMinute")), bounded);
    gap.endMinute = boundedDayMinute(reader.decodeInt(QStringLiteral("endMinute")), bounded);
    return gap;
}

bool liesWithin(const std::vector<FreeInterval>& stretches, const DateInterval& span, platform::Date dayStart,
                const platform::Calendar& calendar)
{
    // Each stretch is tested by itself, so a span that runs across two stretches does not count.
    // Equal starts and ends do count as inside.
    return std::any_of(stretches.begin(), stretches.end(), [&](const FreeInterval& stretch) {
        return !(span.start < dayMinuteDate(stretch.start, dayStart, calendar))
            && !(dayMinuteDate(stretch.end, dayStart, calendar) < span.end);
    });
}

platform::Date dayMinuteDate(qint64 minute, platform::Date dayStart, const platform::Calendar& calendar)
{
    // Far beyond any real window the calendar is not asked; the plain minute count stands in, as
    // when the calendar cannot form the date.
    constexpr qint64 kLargestDayOffset = 1'000'000;
    const qint64 m = std::max<qint64>(minute, 0);
    // Minute 1530 splits into 1 day and 90 minutes, which is 01:30 on the next day. Stepping by
    // calendar days keeps the clock time right when a day has 23 or 25 hours.
    const qint64 days = m / 1440;
    const qint64 rest = m % 1440;
    if (days <= kLargestDayOffset) {
        const platform::Date base = calendar.addingDays(static_cast<int>(days), dayStart);
        if (auto date = calendar.dateBySettingTime(static_cast<int>(rest / 60), static_cast<int>(rest % 60), 0, base))
            return *date;
    }
    return dayStart + 60.0 * static_cast<double>(m);
}

qint64 boundedDayMinute(qint64 minute, bool* bounded)
{
    const qint64 clamped = std::clamp<qint64>(minute, 0, kLatestDayMinute);
    // The flag is raised but never cleared here, so one flag can collect the outcome of many
    // calls; the caller has to start it at false.
    if (clamped != minute && bounded)
        *bounded = true;
    return clamped;
}

}  // namespace mirn
