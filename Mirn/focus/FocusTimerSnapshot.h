#pragma once

#include "focus/FocusTimerSession.h"
#include "platform/Date.h"

#include <QByteArray>

namespace mirn {

// The stored form of the running timer: the session, open stretch included, and when it was taken.
struct FocusTimerSnapshot {
    FocusTimerSession session;
    platform::Date capturedAt;

    // Compact JSON {"session":{…},"capturedAt":…}, dates as seconds since 2001. Throws
    // platform::json::EncodingError on a number that is not finite.
    QByteArray encode() const;
    // Throws platform::json::DecodingError when the text is damaged or a required key is missing
    // or mistyped.
    static FocusTimerSnapshot decode(const QByteArray& data);

    bool operator==(const FocusTimerSnapshot&) const = default;
};

namespace FocusTimerRestore {

// An absence longer than this waits, paused, for the person to resume.
inline constexpr platform::TimeInterval kLongAbsenceSeconds = 300.0;

// A stored session read back after an absence.
struct Outcome {
    FocusTimerSession restored;  // closed at the moment it was captured, so paused
    double activeElapsed = 0.0;  // the active seconds of `restored`
    bool longAbsence = false;    // more than kLongAbsenceSeconds between the capture and `now`

    bool operator==(const Outcome&) const = default;
};

// The time between the capture and `now` is never counted as work; a capture in the future (the
// clock moved back) counts as no absence.
Outcome outcome(const FocusTimerSnapshot& snapshot, platform::Date now);

}  // namespace FocusTimerRestore

}  // namespace mirn
