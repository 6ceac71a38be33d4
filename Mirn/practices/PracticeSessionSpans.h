#pragma once

#include "platform/Date.h"

#include <QString>
#include <vector>

namespace mirn {

// One stretch of logged work: a focus sitting or a practice session.
struct LoggedSessionSpan {
    platform::Date startedAt;
    double seconds = 0.0;

    bool operator==(const LoggedSessionSpan&) const = default;
};

// A day's logged spans as the Now screen shows them, with their one-line summary.
struct TodayLoggedSessions {
    std::vector<LoggedSessionSpan> sessions;

    bool operator==(const TodayLoggedSessions&) const = default;

    // "<total> today, <n> session(s)"; empty without spans.
    QString summary() const;
    // Whole minutes, at least 1: "25m", "1h 5m", "2h".
    static QString durationText(double seconds);
};

}  // namespace mirn
