#pragma once

#include "platform/Date.h"

#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace mirn {

// One row of the activity log's `timer_events`: what the focus timer did, when, for which task
// (or practice), and the active seconds its session held at that moment.
struct TimerEvent {
    std::optional<qint64> id;  // assigned by the database on insert
    platform::Date timestamp;
    QString taskId;
    QString eventType;  // one of TimerEventType
    double durationAtEvent = 0.0;

    bool operator==(const TimerEvent&) const = default;
};

// The event types the timer operations write. Plain text in the file; no enumeration reads them back.
namespace TimerEventType {
inline constexpr QLatin1StringView start{"start"};
inline constexpr QLatin1StringView pause{"pause"};
inline constexpr QLatin1StringView resume{"resume"};
inline constexpr QLatin1StringView reset{"reset"};
inline constexpr QLatin1StringView awayPause{"away_pause"};
inline constexpr QLatin1StringView awayResume{"away_resume"};
inline constexpr QLatin1StringView steppedAway{"stepped_away"};
inline constexpr QLatin1StringView complete{"complete"};
inline constexpr QLatin1StringView autoStop{"auto_stop"};
inline constexpr QLatin1StringView autoStart{"auto_start"};
}  // namespace TimerEventType

}  // namespace mirn
