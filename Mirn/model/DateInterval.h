#pragma once

#include "platform/Date.h"

namespace mirn {

// A stretch of time from `start` to `end`; the planners keep end ≥ start.
struct DateInterval {
    platform::Date start;
    platform::Date end;

    platform::TimeInterval duration() const { return end - start; }
    // Start included, end excluded.
    bool contains(platform::Date date) const { return start <= date && date < end; }

    bool operator==(const DateInterval&) const = default;
};

}  // namespace mirn
