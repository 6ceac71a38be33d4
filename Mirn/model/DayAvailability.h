#pragma once

#include "model/AvailabilityGap.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

// One day's working window in minutes from midnight: regular hours up to the daylight edge, stretch
// hours from the edge to the end, and breaks (gaps) inside. Gaps are kept as stored and normalised
// whenever used.
struct DayAvailability {
    qint64 startMinute = 0;
    qint64 endMinute = 0;
    std::optional<qint64> edgeMinute;
    std::vector<AvailabilityGap> gaps;

    bool operator==(const DayAvailability&) const = default;

    std::vector<FreeInterval> freeIntervals() const;
    // A closed day has no free time: an empty or reversed window, or gaps covering all of it.
    bool isClosed() const { return freeIntervals().empty(); }
    // The day kept with its window but closed by one covering gap and no edge, so it can reopen later.
    static DayAvailability closed(qint64 startMinute, qint64 endMinute);

    // Half-hour slots of the hours grid: slot k covers minutes 30k to 30k + 30.
    static qint64 slotBoundary(qint64 minute);
    // The slots the day's free time paints.
    std::set<qint64> paintedSlots() const;
    // The day rebuilt from its painted slots, keeping the previous exact minutes that still fall in
    // the same half-hours.
    static DayAvailability fromPaintedSlots(const std::set<qint64>& paintedSlots, qint64 edgeSlot, bool noEdge,
                                            const DayAvailability& previous);

    // "edgeMinute" is left out when there is no edge.
    QJsonObject toJson() const;
    // "startMinute", "endMinute" and "gaps" required; a missing or null "edgeMinute" is no edge.
    // Minutes are bounded to the day range (`bounded` tells whether any was).
    static DayAvailability fromJson(const QJsonValue& value, const QString& codingPath, bool* bounded = nullptr);
};

}  // namespace mirn
