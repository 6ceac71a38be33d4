#pragma once

namespace mirn {

// The weighted factors behind one slot's score, as the scheduling engine summed them.
struct PriorityBreakdown {
    double deadlineWeighted = 0.0;
    double pressureWeighted = 0.0;
    double loadWeighted = 0.0;
    double resonanceWeighted = 0.0;
    double batchingWeighted = 0.0;

    bool operator==(const PriorityBreakdown&) const = default;
};

}  // namespace mirn
