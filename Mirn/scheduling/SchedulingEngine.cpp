#include "scheduling/SchedulingEngine.h"

#include "model/AvailabilityGap.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"

#include <algorithm>
#include <cmath>

namespace mirn {

SchedulingEngine::SchedulingEngine(FatigueTracker& fatigue, EnergyProfileManager& profileManager, platform::Clock& clock,
                                   std::function<platform::Calendar()> calendar)
    : fatigue_(&fatigue), profileManager_(&profileManager), clock_(&clock), calendar_(std::move(calendar))
{
}

SchedulingEngine::SchedulingEngine()
    : SchedulingEngine(FatigueTracker::shared(), EnergyProfileManager::shared(), platform::Clock::system(),
                       &platform::Calendar::current)
{
}

platform::TimeInterval SchedulingEngine::estimatedSeconds(const UnifiedTask& task) const
{
    const auto& meta = task.meta();
    if (meta) {
        if (const auto total = meta->portionTotalDuration(); total && std::isfinite(*total))
            return std::max(0.0, *total);
    }
    const double estimate = meta ? meta->estimatedDuration() : kDefaultEstimate;
    if (!std::isfinite(estimate))
        return 0.0;
    return std::max(0.0, estimate);
}

platform::TimeInterval SchedulingEngine::unplacedSeconds(const UnifiedTask& task, platform::TimeInterval alreadyPlaced) const
{
    double result = estimatedSeconds(task);
    if (const auto& meta = task.meta()) {
        const double done = meta->portionCompletedSeconds();
        if (std::isfinite(done) && done >= 0.0)
            result -= done;
    }
    if (std::isfinite(alreadyPlaced) && alreadyPlaced >= 0.0)
        result -= alreadyPlaced;
    return std::max(0.0, result);
}

platform::TimeInterval SchedulingEngine::plannedDuration(const UnifiedTask& task) const
{
    const auto& meta = task.meta();
    if (!meta)
        return kDefaultEstimate;
    if (const auto total = meta->portionTotalDuration())
        return std::isfinite(*total) && *total > 0.0 ? *total : kDefaultEstimate;
    const double estimate = meta->estimatedDuration();
    return std::isfinite(estimate) && estimate > 0.0 ? estimate : kDefaultEstimate;
}

platform::TimeInterval SchedulingEngine::remainingSeconds(const UnifiedTask& task) const
{
    const double duration = plannedDuration(task);
    const double done = task.meta() ? task.meta()->portionCompletedSeconds() : 0.0;
    if (!std::isfinite(duration))
        return duration;
    if (!std::isfinite(done) || done < 0.0)
        return std::max(0.0, duration);
    const double diff = duration - done;
    if (done > 0.0 && diff < kNearDoneMargin)
        return std::min(std::max(0.0, duration), kNearDoneKeep);
    return std::max(0.0, diff);
}

bool SchedulingEngine::intervalsOverlap(const DateInterval& a, const DateInterval& b)
{
    return a.start < b.end && a.end > b.start;
}

bool SchedulingEngine::fitsInFreeTime(platform::Date start, const std::vector<DateInterval>& free,
                                      platform::TimeInterval duration)
{
    const platform::Date end = start + duration;
    return std::any_of(free.begin(), free.end(),
                       [&](const DateInterval& interval) { return interval.start <= start && end <= interval.end; });
}

void SchedulingEngine::removeOccupied(platform::Date start, platform::TimeInterval duration, std::vector<DateInterval>& gaps)
{
    const auto gap = std::find_if(gaps.begin(), gaps.end(),
                                  [&](const DateInterval& g) { return g.start <= start && start <= g.end; });
    if (gap == gaps.end())
        return;
    const DateInterval whole = *gap;
    const platform::Date usedEnd = std::min(whole.end, start + duration);
    std::vector<DateInterval> pieces;
    if (whole.start < start && start - whole.start >= kPlaceableMinimum)
        pieces.push_back(DateInterval{whole.start, start});
    if (usedEnd < whole.end && whole.end - usedEnd >= kPlaceableMinimum)
        pieces.push_back(DateInterval{usedEnd, whole.end});
    const auto position = gaps.erase(gap);
    gaps.insert(position, pieces.begin(), pieces.end());
}

std::vector<DateInterval> SchedulingEngine::availableIntervals(platform::Date day, const std::vector<DateInterval>& busy,
                                                               const SchedulingPreferencesSnapshot& preferences,
                                                               bool wholeDay) const
{
    const platform::Calendar cal = calendar();
    const platform::Date dayStart = cal.startOfDay(day);

    platform::Date windowStart = dayStart;
    if (const auto window = preferences.workWindow(day, cal)) {
        windowStart = window->start;
    } else {
        int hour = 8;
        if (preferences.wakeTime.hour)
            hour = *preferences.wakeTime.hour;
        else if (preferences.chronotype == Chronotype::lion)
            hour = 6;
        else if (preferences.chronotype == Chronotype::wolf)
            hour = 10;
        const int minute = preferences.wakeTime.minute.value_or(0);
        windowStart = cal.dateBySettingTime(hour, minute, 0, dayStart).value_or(dayStart);
    }
    const platform::Date windowEnd = preferences.workEnd(day, cal);

    std::vector<DateInterval> busyList = busy;
    const DayAvailability availability = preferences.availability.day(day, preferences.availabilityExceptions, cal);
    if (!AvailabilityGap::freeIntervals(availability.gaps, availability.startMinute, availability.endMinute).empty()) {
        for (const AvailabilityGap& gap : availability.gaps) {
            if (const auto interval = gap.dateInterval(dayStart, cal))
                busyList.push_back(*interval);
        }
    }

    platform::Date effectiveStart = windowStart;
    const platform::Date now = clock().now();
    if (!wholeDay && cal.isSameDay(day, now)) {
        const platform::Date base = std::max(day, now);
        effectiveStart = std::max(base + 300.0, windowStart);
    }
    if (!(effectiveStart < windowEnd))
        return {};

    // Ascending by start; a NaN start (never produced by the calendar) would go last.
    std::stable_sort(busyList.begin(), busyList.end(), [](const DateInterval& a, const DateInterval& b) {
        const double sa = a.start.timeIntervalSinceReferenceDate(), sb = b.start.timeIntervalSinceReferenceDate();
        if (std::isnan(sa))
            return false;
        return std::isnan(sb) || sa < sb;
    });

    std::vector<DateInterval> free{DateInterval{effectiveStart, windowEnd}};
    for (const DateInterval& taken : busyList) {
        std::vector<DateInterval> next;
        for (const DateInterval& interval : free) {
            const bool intersects = interval.start <= taken.end && taken.start <= interval.end;
            if (!intersects) {
                next.push_back(interval);
                continue;
            }
            if (interval.start < taken.start)
                next.push_back(DateInterval{interval.start, taken.start});
            if (taken.end < interval.end)
                next.push_back(DateInterval{taken.end, interval.end});
        }
        free = std::move(next);
    }
    return free;
}

std::vector<DateInterval> SchedulingEngine::placeableIntervals(platform::Date day, const std::vector<DateInterval>& busy,
                                                               const SchedulingPreferencesSnapshot& preferences) const
{
    std::vector<DateInterval> placeable;
    for (const DateInterval& interval : availableIntervals(day, busy, preferences, false)) {
        if (interval.duration() >= kPlaceableMinimum)
            placeable.push_back(interval);
    }
    return placeable;
}

QString SchedulingEngine::minutesText(platform::TimeInterval seconds)
{
    return QString::number(static_cast<qint64>(std::round(seconds / 60.0))) + QStringLiteral("min");
}

}  // namespace mirn
