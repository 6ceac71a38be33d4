#include "scheduling/SchedulingEngine.h"

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

constexpr double kWorkableDayMinimum = 900.0;

// Whole calendar days between the starts of two days; none for a moment the calendar cannot place.
std::optional<int> dayDistance(const platform::Calendar& calendar, platform::Date from, platform::Date to)
{
    if (!from.isFinite() || !to.isFinite())
        return std::nullopt;
    return calendar.daysBetween(from, to);
}

}  // namespace

double SchedulingEngine::deadlineUrgency(const std::optional<Date>& due, Date from) const
{
    if (!due)
        return 0.0;
    const int days = dayDistance(calendar(), from, *due).value_or(999);
    if (days <= 0)
        return 1.0;
    const double x = days * 0.5;
    return std::max(0.1, 1.0 / (x * x + 1.0));
}

std::optional<int> SchedulingEngine::daysUntilDue(const std::optional<Date>& due, Date from) const
{
    if (!due)
        return std::nullopt;
    return dayDistance(calendar(), from, *due);
}

int SchedulingEngine::workableDaysUntilDue(Date from, const std::optional<Date>& due,
                                           const CapacityByDay* capacityByDay) const
{
    int count = 1;
    if (!capacityByDay || !due)
        return count;
    const platform::Calendar current = calendar();
    const std::optional<int> distance = dayDistance(current, from, *due);
    if (!distance || *distance < 1)
        return count;
    // Only days held in the map can count, so walk the map rather than every day up to a due date that
    // may lie centuries away. A key counts when it is the start of one of the days 1...distance.
    const Date fromStart = current.startOfDay(from);
    for (const auto& entry : *capacityByDay) {
        if (!(entry.second >= kWorkableDayMinimum) || !entry.first.isFinite())
            continue;
        const int offset = current.daysBetween(fromStart, entry.first);
        if (offset < 1 || offset > *distance)
            continue;
        if (current.startOfDay(current.addingDays(offset, fromStart)) == entry.first)
            ++count;
    }
    return count;
}

std::vector<double> SchedulingEngine::frontLoadedDayShares(int count)
{
    if (count < 2)
        return {1.0};
    const int n = std::min(count, kMaxSpreadCount);
    std::vector<double> shares;
    shares.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        shares.push_back((1.2 - 0.4 * i / (n - 1)) / n);
    return shares;
}

SchedulingEngine::TimeInterval SchedulingEngine::longestSitting(double load)
{
    if (!std::isfinite(load))
        load = kDefaultLoad;
    if (load >= 0.7)
        return 5400.0;
    if (load >= 0.3)
        return 6300.0;
    return 7200.0;
}

namespace {

// The number of sittings of `seconds` under `load` and the length of each but the last; one sitting
// (and no piece) where the amount is not cut.
struct SittingCut {
    int count = 1;
    double piece = 0.0;
};

SittingCut sittingCut(SchedulingEngine::TimeInterval seconds, double load)
{
    if (!std::isfinite(seconds))
        return {};
    const double maximum = SchedulingEngine::longestSitting(load);
    if (!(seconds > maximum + 60.0))
        return {};
    // Bounded so that an absurd amount cannot make millions of sittings; the last takes the rest.
    const double wanted = std::max(2.0, std::ceil(seconds / maximum));
    const int n = static_cast<int>(std::min(wanted, static_cast<double>(SchedulingEngine::kMaxSpreadCount)));
    const double piece = std::floor(seconds / n / SchedulingEngine::kRoundingStep) * SchedulingEngine::kRoundingStep;
    if (piece < SchedulingEngine::kRoundingStep)
        return {};
    return {n, piece};
}

}  // namespace

std::vector<double> SchedulingEngine::splitIntoSittings(TimeInterval seconds, double load)
{
    if (!std::isfinite(seconds))
        return {0.0};
    const SittingCut cut = sittingCut(seconds, load);
    if (cut.count == 1)
        return {seconds};
    std::vector<double> sittings(static_cast<std::size_t>(cut.count - 1), cut.piece);
    sittings.push_back(seconds - cut.piece * (cut.count - 1));
    return sittings;
}

std::size_t SchedulingEngine::sittingCount(TimeInterval seconds, double load)
{
    return std::size_t(sittingCut(seconds, load).count);
}

}  // namespace mirn
