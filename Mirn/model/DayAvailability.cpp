/*
 * Turns a day's working window into half-hour grid slots and back, and into JSON and back.
 * Painting starts from the free intervals, so gaps are left out of the slots. Rebuilding goes the
 * other way: the outer painted slots give the window, the holes between them give the gaps, and
 * the previous day supplies exact minutes that the grid would otherwise round away.
 */
#include "model/DayAvailability.h"

#include "platform/Json.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace mirn {

namespace json = platform::json;

std::vector<FreeInterval> DayAvailability::freeIntervals() const
{
    return AvailabilityGap::freeIntervals(gaps, startMinute, endMinute);
}

DayAvailability DayAvailability::closed(qint64 start, qint64 end)
{
    // A reversed pair collapses to an empty window at its start: 600 and 540 give 600 to 600.
    const qint64 closedEnd = std::max(start, end);
    return DayAvailability{start, closedEnd, std::nullopt, {AvailabilityGap{start, closedEnd}}};
}

qint64 DayAvailability::slotBoundary(qint64 minute)
{
    // Rounds to the nearest slot boundary, with halves going up for positive minutes: 524 gives 17
    // and 525 gives 18.
    return static_cast<qint64>(std::round(static_cast<double>(minute) / 30.0));
}

std::set<qint64> DayAvailability::paintedSlots() const
{
    std::set<qint64> painted;
    for (const FreeInterval& interval : freeIntervals()) {
        // Only the grid's rows can be painted; a window built in code past them paints no more.
        const qint64 first = std::max<qint64>(slotBoundary(interval.start), 0);
        // The last slot is excluded: 545 to 1025 gives boundaries 18 and 34 and paints slots 18 to
        // 33. A short interval whose ends round to the same boundary, such as 541 to 554, paints
        // nothing.
        const qint64 last = std::min(slotBoundary(interval.end), kLatestDayMinute / 30);
        for (qint64 slot = first; slot < last; ++slot)
            painted.insert(slot);
    }
    return painted;
}

DayAvailability DayAvailability::fromPaintedSlots(const std::set<qint64>& painted, qint64 edgeSlot, bool noEdge,
                                                  const DayAvailability& previous)
{
    // An empty set has no first or last slot to read below, so the day keeps its old hours and is
    // closed.
    if (painted.empty())
        return closed(previous.startMinute, previous.endMinute);

    const qint64 lo = *painted.begin();
    const qint64 hi = *painted.rbegin();
    DayAvailability day;
    // An old minute survives if it rounds to the same boundary. With slots 18, 19 and 22 painted,
    // an old start of 545 stays, while an old start of 600 becomes 540.
    day.startMinute = slotBoundary(previous.startMinute) == lo ? previous.startMinute : lo * 30;
    // The end boundary is one past the last painted slot: for slot 22 it is 23, so an old end of
    // 700 stays and one of 760 becomes 690.
    day.endMinute = slotBoundary(previous.endMinute) == hi + 1 ? previous.endMinute : (hi + 1) * 30;
    day.endMinute = std::max(day.endMinute, day.startMinute);

    // Each run of unpainted slots between two painted ones is a gap.
    std::vector<AvailabilityGap> gaps;
    // The set is sorted, so neighbours in it are neighbours in time; a single slot makes no pass.
    // For 18, 19 and 22 the jump from 19 to 22 gives the gap 600 to 660.
    for (auto it = painted.begin(), next = std::next(it); next != painted.end(); it = next++) {
        if (*next > *it + 1)
            gaps.push_back({(*it + 1) * 30, *next * 30});
    }
    day.gaps = AvailabilityGap::normalized(std::move(gaps));

    if (!noEdge) {
        // The edge may sit at either end of the window: with slots 18 to 22 painted, an edge slot
        // of 30 is pulled back to 23, minute 690. An old edge of 695 rounds to the same boundary
        // and is kept.
        const qint64 e = std::clamp(edgeSlot, lo, hi + 1) * 30;
        if (previous.edgeMinute && slotBoundary(*previous.edgeMinute) * 30 == e)
            day.edgeMinute = previous.edgeMinute;
        else
            day.edgeMinute = e;
    }
    return day;
}

QJsonObject DayAvailability::toJson() const
{
    json::ObjectWriter writer;
    writer.set(QStringLiteral("startMinute"), startMinute);
    writer.set(QStringLiteral("endMinute"), endMinute);
    writer.setIfPresent(QStringLiteral("edgeMinute"), edgeMinute);
    QJsonArray gapArray;
    for (const AvailabilityGap& gap : gaps)
        gapArray.append(gap.toJson());
    writer.set(QStringLiteral("gaps"), QJsonValue(gapArray));
    return writer.object();
}

DayAvailability DayAvailability::fromJson(const QJsonValue& value, const QString& codingPath, bool* bounded)
{
    const json::ObjectReader reader = json::ObjectReader::of(value, codingPath);
    DayAvailability day;
    day.startMinute = boundedDayMinute(reader.decodeInt(QStringLiteral("startMinute")), bounded);
    day.endMinute = boundedDayMinute(reader.decodeInt(QStringLiteral("endMinute")), bounded);
    if (auto edge = reader.decodeIntIfPresent(QStringLiteral("edgeMinute")))
        day.edgeMinute = boundedDayMinute(*edge, bounded);
    const QJsonArray gapArray = reader.decodeArray(QStringLiteral("gaps"));
    const QString gapsPath = reader.pathOf(QStringLiteral("gaps"));
    day.gaps.reserve(static_cast<std::size_t>(gapArray.size()));
    // The index goes into the path, so the third gap is read under a path ending in [2].
    for (qsizetype i = 0; i < gapArray.size(); ++i)
        day.gaps.push_back(AvailabilityGap::fromJson(gapArray.at(i), QStringLiteral("%1[%2]").arg(gapsPath).arg(i), bounded));
    return day;
}

}  // namespace mirn
