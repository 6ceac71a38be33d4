/*
 * Stores a running timer with the moment of capture, and works out on return how much of the time
 * counts: encode and decode carry the snapshot, outcome turns it into a paused session.
 */
#include "focus/FocusTimerSnapshot.h"

#include "platform/Json.h"

#include <algorithm>

namespace mirn {

QByteArray FocusTimerSnapshot::encode() const
{
    platform::json::ObjectWriter w;
    w.set(QStringLiteral("session"), QJsonValue(session.encode()));
    w.set(QStringLiteral("capturedAt"), capturedAt);
    return platform::json::serialize(w.object());
}

FocusTimerSnapshot FocusTimerSnapshot::decode(const QByteArray& data)
{
    const auto r = platform::json::ObjectReader::of(platform::json::parse(data));
    FocusTimerSnapshot snapshot;
    // The nested path goes along so that errors inside the session name "session" as their parent.
    snapshot.session = FocusTimerSession::decode(
        platform::json::toObject(r.required(QStringLiteral("session")), r.pathOf(QStringLiteral("session"))),
        r.pathOf(QStringLiteral("session")));
    snapshot.capturedAt = r.decodeDate(QStringLiteral("capturedAt"));
    return snapshot;
}

namespace FocusTimerRestore {

Outcome outcome(const FocusTimerSnapshot& snapshot, platform::Date now)
{
    Outcome result;
    // Closed at the capture, not at `now`: with 100 s closed, a stretch open since 1000 and a
    // capture at 1060, the result is 160 s even if `now` is 1500. That absence of 440 s is long;
    // exactly 300 s is not.
    result.restored = snapshot.session.closingOpenSpan(snapshot.capturedAt);
    result.activeElapsed = result.restored.accumulatedActiveSeconds;
    result.longAbsence = std::max(0.0, now - snapshot.capturedAt) > kLongAbsenceSeconds;
    return result;
}

}  // namespace FocusTimerRestore

}  // namespace mirn
