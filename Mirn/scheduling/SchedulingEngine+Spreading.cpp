/*
 * Spreads an amount of seconds over a number of days and works out what is left of an amount once
 * time has been spent on it. The spreading first shapes the days with mean-one weights, then
 * rounds and bounds each share, and finally moves the rounding and clamping error between days so
 * that the sum matches the amount again. The remainder calculation stands apart from this, and
 * nothing here keeps state between calls.
 */
#include "scheduling/SchedulingEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

namespace {

constexpr double kHumpPeakPosition = 0.4;
constexpr double kHumpStartWeight = 0.7;
constexpr double kHumpPeakWeight = 1.42;
constexpr double kHumpEndWeight = 0.5;

// To a multiple of 300 s, halves away from zero.
double roundedToStep(double seconds)
{
    return std::round(seconds / SchedulingEngine::kRoundingStep) * SchedulingEngine::kRoundingStep;
}

}  // namespace

// Without the hump, weights fall evenly from 1.5 to 0.5. With it and six days, the peak lies at
// index 2, so the raw weights start 0.7, 1.06, 1.42 and then fall to 0.5. The result can be
// shorter than `count`, because the length is capped.
std::vector<double> SchedulingEngine::dayWeights(int count, bool hump)
{
    if (count < 2)
        return {1.0};
    const int n = std::min(count, kMaxSpreadCount);
    const double f = n - 1;
    std::vector<double> weights;
    weights.reserve(static_cast<std::size_t>(n));
    const double peak = kHumpPeakPosition * f;
    const double span = std::max(f - peak, 0.000001);
    for (int day = 0; day < n; ++day) {
        const double i = day;
        double w = 0.0;
        if (!hump)
            w = 1.5 - i / f;
        else if (peak <= 0.0)
            w = i / f * (kHumpEndWeight - kHumpPeakWeight) + kHumpPeakWeight;
        else if (i <= peak)
            w = i / peak * (kHumpPeakWeight - kHumpStartWeight) + kHumpStartWeight;
        else
            w = (i - peak) / span * (kHumpEndWeight - kHumpPeakWeight) + kHumpPeakWeight;
        weights.push_back(w);
    }
    double sum = 0.0;
    for (double w : weights)
        sum += w;
    // Dividing by the mean makes the weights average 1, so `total / n * w` adds up to the total
    // before rounding.
    const double mean = sum / n;
    for (double& w : weights)
        w = mean > 0.0 ? w / mean : 1.0;
    return weights;
}

std::vector<double> SchedulingEngine::distributeSeconds(TimeInterval seconds, int days, bool hump, TimeInterval floor,
                                                        TimeInterval cap)
{
    // An amount, floor or cap that is not a finite number would turn every day into no number.
    const double total = std::isfinite(seconds) ? seconds : 0.0;
    const double low = std::isfinite(floor) ? floor : 0.0;
    const double high = std::isnan(cap) ? std::numeric_limits<double>::infinity() : std::max(cap, 0.0);
    // The cap is applied last, so it wins over a larger floor.
    auto bounded = [low, high](double value) { return std::min(std::max(value, low), high); };

    // A single day is only clamped: what exceeds the cap is dropped here, unlike in the spread
    // below.
    if (days < 2)
        return {bounded(total)};
    const std::vector<double> weights = dayWeights(days, hump);
    const int n = static_cast<int>(weights.size());
    std::vector<double> result;
    result.reserve(weights.size());
    for (double w : weights)
        result.push_back(bounded(roundedToStep(total / n * w)));

    double sum = 0.0;
    for (double value : result)
        sum += value;
    // Corrections start at the last day. For 9000 s over 3 days without hump, floor 1800 and cap
    // 3600, the shares 3600, 3000, 1800 lack 600, giving 3600, 3000, 2400.
    double difference = total - sum;
    if (difference > 0.0) {
        for (int i = n - 1; i >= 0 && difference > 0.0; --i) {
            const double room = high - result[static_cast<std::size_t>(i)];
            const double take = std::min(difference, room);
            if (take > 0.0) {
                result[static_cast<std::size_t>(i)] += take;
                difference -= take;
            }
        }
        // With each day at its cap, the last one exceeds it so that no seconds are lost.
        if (difference > 0.0)
            result.back() += difference;
    } else if (difference < 0.0) {
        double excess = -difference;
        for (int i = n - 1; i >= 0 && excess > 0.0; --i) {
            double& value = result[static_cast<std::size_t>(i)];
            if (value >= low) {
                const double give = std::min(excess, value - low);
                value -= give;
                excess -= give;
            }
        }
        // Floors give way once they alone exceed the total: 3000 s over 3 days with floor 1800
        // ends as 1800, 1200, 0.
        for (int i = n - 1; i >= 0 && excess > 0.0; --i) {
            double& value = result[static_cast<std::size_t>(i)];
            const double give = std::min(excess, value);
            value -= give;
            excess -= give;
        }
    }
    return result;
}

SchedulingEngine::TimeInterval SchedulingEngine::remainingAfterSpent(TimeInterval total, TimeInterval spent)
{
    // A total that is not a number gives nothing to place rather than an endless or undefined block.
    if (!std::isfinite(total))
        return 0.0;
    if (!std::isfinite(spent) || spent < 0.0 || spent == 0.0)
        return std::max(total, 0.0);
    // Overspent totals land here too, so a nearly finished or overrun task still keeps a small
    // block, never longer than its total.
    if (total - spent < kNearDoneMargin)
        return std::min(std::max(total, 0.0), kNearDoneKeep);
    return std::max(total - spent, 0.0);
}

}  // namespace mirn
