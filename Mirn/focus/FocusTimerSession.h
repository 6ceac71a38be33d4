#pragma once

#include "platform/Date.h"

#include <QJsonObject>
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
    // A stretch whose end lies before its start (the clock moved back) counts as nothing.
    double activeSeconds(platform::Date at) const
    {
        return accumulatedActiveSeconds + (openSpanStart ? std::max(0.0, at - *openSpanStart) : 0.0);
    }
    // Pausing: the open stretch, if any, is added to the closed seconds.
    FocusTimerSession closingOpenSpan(platform::Date at) const
    {
        if (!openSpanStart)
            return *this;
        FocusTimerSession closed = *this;
        closed.accumulatedActiveSeconds = activeSeconds(at);
        closed.openSpanStart.reset();
        return closed;
    }
    // Resuming: a running session keeps its open stretch.
    FocusTimerSession openingSpan(platform::Date at) const
    {
        if (openSpanStart)
            return *this;
        FocusTimerSession opened = *this;
        opened.openSpanStart = at;
        return opened;
    }

    // Dates as seconds since 2001; "openSpanStart" is left out while paused. `decode` throws
    // platform::json::DecodingError on a missing or mistyped key; `encode` throws
    // platform::json::EncodingError on a number that is not finite.
    QJsonObject encode() const;
    static FocusTimerSession decode(const QJsonObject& object, const QString& codingPath = {});

    bool operator==(const FocusTimerSession&) const = default;
};

// Why the timer is paused: not at all, by the person, or by itself while the machine slept or the
// screen was locked. Never stored.
enum class TimerPauseReason { none, manual, away };

}  // namespace mirn
