#pragma once

#include "forest/ForestLandmark.h"
#include "forest/ForestLifecycleClock.h"
#include "forest/ForestMap.h"
#include "forest/ForestMapBuilder.h"
#include "forest/ForestPlateWarmer.h"

#include <QByteArray>
#include <QDate>
#include <QTimeZone>
#include <QPointF>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace mirn {

class HabitStore;

// The world the full forest map shows, assembled from the practices store and kept until the
// practices change (the signature), with the lookups drawing and input share.
class ForestMapModel {
public:
    static constexpr double kPracticedHoursToOpen = 12.0;
    static constexpr double kLandmarkHitRadius = 14.0;
    static constexpr double kNodePickRadius = 22.0;

    // Total practised hours of the practices (session durations / 3600).
    static double practicedHours(const std::vector<Habit>& practices);
    // The same over the store's active and archived practices, read in place.
    static double practicedHours(const HabitStore& store);
    // Changes when practices are added, removed, reordered, archived, change domain or gain or lose
    // sessions, and when a wood is named; not with names or session times.
    static const std::vector<QString>& worldNames();
    static QString worldName(std::uint64_t seed);
    // Practice id to its name with the first character uppercased; the first of a repeated id wins.
    static std::map<QUuid, QString> practiceLabels(const std::vector<Habit>& practices);
    // The box of every path point; none without points.
    static std::optional<ForestRect> pointBounds(const ForestMap& map);
    // The spring, cairn, overlook or landmark within 14 view points of a world point, nearest first,
    // earlier on a tie.
    static std::optional<ForestLandmark> landmarkAt(const ForestMap& map, QPointF world, double zoom);
    struct Node {
        QUuid habitID;
        int index = 0;
        ForestPoint position;
    };
    // The path node strictly within 22 view points of a world point, nearest first, earlier on a tie.
    static std::optional<Node> nearestNode(const ForestMap& map, QPointF world, double zoom);

    // Reassembles the map from the store when its signature changed (or on the first call); true when it did.
    bool refresh(HabitStore& store);
    // Rebuilds whatever the signature says: off the main thread for a long practice log, the map,
    // practices and labels of the last landed build staying until then. Once the new ones are in,
    // `landed` gets the sessions the map has not shown yet and the growth clock of their run, built
    // from the new map. A short log lands before this returns. With a `recipe`, the map's plate is made
    // beside it and waits in `takePlate`.
    using Landed = std::function<void(std::vector<HabitSession> unseen, ForestLifecycleClock growth)>;
    void rebuild(HabitStore& store, Landed landed = {}, bool reduceMotion = false,
                 std::optional<ForestPlateWarmer::Recipe> recipe = std::nullopt);
    // The plate made with the last landed map, once; null when none was asked for or it was taken.
    std::shared_ptr<InkPlate> takePlate() { return std::move(m_plate); }
    bool isBuilding() const { return m_builder.isBuilding(); }
    std::uint64_t currentSignature(HabitStore& store) const;
    bool hasMap() const { return m_map.has_value(); }
    const ForestMap& map() const;
    // The signature of the newest rebuild asked for, landed or not.
    std::uint64_t signature() const { return m_signature; }
    const std::vector<Habit>& practices() const { return m_practices; }
    const std::map<QUuid, QString>& labels() const { return m_labels; }
    QString worldName() const { return worldName(map().seed); }
    // Keys of the sessions placed today (in `zone`), marked bolder; recomputed when the signature or the day changes.
    const std::set<std::uint64_t>& freshKeys(const QDate& today, const QTimeZone& zone = QTimeZone::systemTimeZone());

private:
    std::optional<ForestMap> m_map;
    std::shared_ptr<InkPlate> m_plate;
    std::uint64_t m_signature = 0;
    std::vector<Habit> m_practices;
    std::map<QUuid, QString> m_labels;
    // Counts landed builds, so today's keys follow the map shown.
    std::uint64_t m_landings = 0;
    std::optional<std::tuple<std::uint64_t, QDate, QByteArray>> m_freshKey;
    std::set<std::uint64_t> m_fresh;
    // Last, so that it goes first: nothing lands on a model half torn down.
    ForestMapBuilder m_builder;
};

}  // namespace mirn
