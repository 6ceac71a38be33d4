#pragma once

#include <QString>
#include <optional>

namespace mirn {

// The minutes shown for a task and, when the person's history corrected the estimate, the hint that
// says so.
struct SpeedHint {
    int minutes = 1;
    std::optional<QString> hint;

    bool operator==(const SpeedHint&) const = default;
};

// "~45 min, runs longer for you", "~1h 30m, you tend to finish your 'email' tasks faster". None unless
// `learned` (a correction from a title or a concept) and a ratio of at least 1.12 or at most 0.89.
std::optional<QString> speedHintText(bool learned, std::optional<double> ratio, int minutes, const std::optional<QString>& label);

// Whole minutes of the seconds as "45m", "1h", "1h 30m" ("0m" under a minute). Seconds that are not a
// finite number of minutes within the 64-bit range read as "0m".
QString durationLabel(double seconds);

}  // namespace mirn
