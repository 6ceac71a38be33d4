#pragma once

#include "platform/Date.h"

#include <QString>
#include <algorithm>
#include <optional>

namespace mirn {

// The running focus timer: which task it times, when it began, the active seconds of closed stretches
// and the start of the stretch open now (absent while paused). Active time follows from these four
// fields at any instant, so the session survives sleep and relaunch.
struct FocusTimerSession {
    QString taskID;
    platform::Date startInstant;
    double accumulatedActiveSeconds = 0.0;
    std::optional<platform::Date> openSpanStart;

    bool isRunning() const { return openSpanStart.has_value(); }
    double activeSeconds(platform::Date at) const
    {
        return accumulatedActiveSeconds + (openSpanStart ? std::max(0.0, at - *openSpanStart) : 0.0);
    }

    bool operator==(const FocusTimerSession&) const = default;
};

// Why the timer is paused: not at all, by the person, or by itself while the machine slept or the
// screen was locked. Never stored.
enum class TimerPauseReason { none, manual, away };

}  // namespace mirn
