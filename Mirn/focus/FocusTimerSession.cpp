/*
 * Turns a session into a JSON object and back, with both directions bound to the same four key
 * names; FocusTimerSnapshot nests that object in its own.
 */
#include "focus/FocusTimerSession.h"

#include "platform/Json.h"

namespace mirn {

QJsonObject FocusTimerSession::encode() const
{
    platform::json::ObjectWriter w;
    w.set(QStringLiteral("taskID"), taskID);
    w.set(QStringLiteral("startInstant"), startInstant);
    w.set(QStringLiteral("accumulatedActiveSeconds"), accumulatedActiveSeconds);
    // A paused session writes no key at all, not a null.
    w.setIfPresent(QStringLiteral("openSpanStart"), openSpanStart);
    return w.object();
}

FocusTimerSession FocusTimerSession::decode(const QJsonObject& object, const QString& codingPath)
{
    // The path is where this object sits in a larger document, so a decoding error can point to
    // the full place of the bad key.
    const platform::json::ObjectReader r(object, codingPath);
    FocusTimerSession session;
    session.taskID = r.decodeString(QStringLiteral("taskID"));
    session.startInstant = r.decodeDate(QStringLiteral("startInstant"));
    session.accumulatedActiveSeconds = r.decodeDouble(QStringLiteral("accumulatedActiveSeconds"));
    // Missing and null both read as a paused session.
    session.openSpanStart = r.decodeDateIfPresent(QStringLiteral("openSpanStart"));
    return session;
}

}  // namespace mirn
