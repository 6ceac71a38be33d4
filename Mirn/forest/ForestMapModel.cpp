/*
 * Builds the world of the full map from the practices store and answers lookups on it. refresh
 * compares the store's signature with that of the newest build asked for, and rebuild gathers its
 * inputs on the calling thread, computes from them in m_builder's job and swaps the results in
 * together when they land. Each landing raises m_landings, which tells freshKeys to recompute. The
 * static lookups work on the map they are given and leave the model alone.
 */
#include "forest/ForestMapModel.h"

#include "forest/ForestBodyMemo.h"
#include "forest/ForestRenderer.h"
#include "forest/ForestSurfaces.h"
#include "forest/InkFlowGrowth.h"
#include "forest/InkPlate.h"
#include "practices/HabitStore.h"
#include "practices/PracticesSnapshot.h"

#include <algorithm>
#include <limits>

namespace mirn {

namespace {

QString mapModelFirstUpper(const QString& text) { return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1); }

// Squared, since callers compare it with squared radii and need no root.
double mapModelDistance2(ForestPoint a, QPointF b) {
    const double dx = a.x - b.x();
    const double dy = a.y - b.y();
    return dx * dx + dy * dy;
}

}  // namespace

double ForestMapModel::practicedHours(const std::vector<Habit>& practices) {
    double seconds = 0.0;
    for (const Habit& practice : practices)
        for (const HabitSession& session : practice.practiceLog)
            seconds += session.duration;
    return seconds / 3600.0;
}

double ForestMapModel::practicedHours(const HabitStore& store) {
    // Read where the store keeps them: a copy of a long log costs the main thread more than the sum.
    return practicedHours(store.habits()) + practicedHours(store.archivedHabits());
}

const std::vector<QString>& ForestMapModel::worldNames() {
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        for (const char* name :
             {"Thule",      "Hesperia",   "Cimmeria",  "Lyonesse",  "Armorica", "Ausonia",   "Aquilon",     "Noricum",   "Rhaetia",
              "Tartessos",  "Caledon",    "Valentia",  "Hyperborea", "Alba",    "Ultima",    "Serica",      "Taprobane", "Chryse",
              "Sogdia",     "Bactria",    "Margiana",  "Ferghana",  "Oxiana",   "Khorasan",  "Parthia",     "Aria",      "Turan",
              "Gedrosia",   "Nisa",       "Transoxiana", "Verenne", "Solane",   "Caspera",   "Velaine",     "Marisole",  "Oriel",
              "Astrahan",   "Vespera",    "Aurelia",   "Halcyon",   "Meridian", "Sarangia",  "Anavar",      "Elissane",  "Corvane",
              "Orient",     "Occident",   "Meridies",  "Septentrion", "Levant", "Ponent",    "Antipode",    "Terminus",  "Threshold",
              "Vespers",    "Matins",     "Compline",  "Solstice",  "Equinox",  "Ember",     "Weald",       "Wold",      "Holt",
              "Chase",      "Warren",     "Brake",     "Carr",      "Hurst",    "Slade",     "Bourne",      "Tarn",      "Firth",
              "Frith",      "Thwaite",    "Garth",     "Reach"})
            out.push_back(QString::fromLatin1(name));
        return out;
    }();
    return names;
}

QString ForestMapModel::worldName(std::uint64_t seed) {
    const std::vector<QString>& names = worldNames();
    // The name hangs on the list's order and length, so adding, removing or moving a name renames
    // existing worlds. The low 17 bits of the seed play no part: seeds 0 and 131071 both shift to
    // 0 and share a name.
    return names[static_cast<std::size_t>(((seed >> 17) ^ 0x607FF7607FF7ULL) % names.size())];
}

std::map<QUuid, QString> ForestMapModel::practiceLabels(const std::vector<Habit>& practices) {
    std::map<QUuid, QString> labels;
    for (const Habit& practice : practices)
        labels.emplace(practice.id, mapModelFirstUpper(practice.name));
    return labels;
}

std::optional<ForestRect> ForestMapModel::pointBounds(const ForestMap& map) {
    std::optional<ForestRect> box;
    for (const Branch& branch : map.branches)
        for (const BranchPoint& point : branch.points) {
            const ForestPoint p = point.position;
            if (!box) {
                // The first point starts the box, so a map with a single point gets a box of zero
                // size.
                box = ForestRect{p.x, p.y, p.x, p.y};
                continue;
            }
            box->minX = std::min(box->minX, p.x);
            box->minY = std::min(box->minY, p.y);
            box->maxX = std::max(box->maxX, p.x);
            box->maxY = std::max(box->maxY, p.y);
        }
    return box;
}

std::optional<ForestLandmark> ForestMapModel::landmarkAt(const ForestMap& map, QPointF world, double zoom) {
    // The radius is fixed on screen and shrinks in the world as the zoom grows: at zoom 2, 14 view
    // points are 7 world units. The zoom must be above zero.
    const double radius = kLandmarkHitRadius / zoom;
    const double r2 = radius * radius;
    std::optional<ForestLandmark> best;
    double bestD2 = std::numeric_limits<double>::infinity();
    auto visit = [&](const auto& items) {
        for (const auto& item : items) {
            const double d2 = mapModelDistance2(item.position, world);
            // Strict on both sides: an item exactly on the radius is missed, and an equally near
            // later one does not replace the first.
            if (d2 < r2 && d2 < bestD2) {
                best = ForestLandmark{item};
                bestD2 = d2;
            }
        }
    };
    // The order of these calls settles ties between kinds: a spring beats a cairn at the same
    // distance.
    visit(map.springs);
    visit(map.cairns);
    visit(map.overlooks);
    visit(map.landmarks);
    return best;
}

std::optional<ForestMapModel::Node> ForestMapModel::nearestNode(const ForestMap& map, QPointF world, double zoom) {
    const double radius = kNodePickRadius / zoom;
    // Starting from the squared radius lets one comparison test both reach and nearness; at zoom 2
    // it starts at 11 × 11 = 121.
    double bestD2 = radius * radius;
    std::optional<Node> best;
    for (const Branch& branch : map.branches)
        for (std::size_t i = 0; i < branch.points.size(); ++i) {
            const double d2 = mapModelDistance2(branch.points[i].position, world);
            if (d2 < bestD2) {
                bestD2 = d2;
                best = Node{branch.habitID, static_cast<int>(i), branch.points[i].position};
            }
        }
    return best;
}

std::uint64_t ForestMapModel::currentSignature(HabitStore& store) const {
    // rebuild takes its signature from the snapshot instead. The two must agree for unchanged
    // practices, or refresh would rebuild on every call.
    return forestHabitsSignature(store.habits(), store.archivedHabits(), store.woodNames().size());
}

bool ForestMapModel::refresh(HabitStore& store) {
    if (m_map && currentSignature(store) == m_signature)
        return false;
    rebuild(store);
    // True means a rebuild was asked for; with a long log, map() may still give the previous one.
    return true;
}

namespace {

// All that one build yields, passed by value from the job to the landing, so the job never writes
// to the model.
struct MapModelBuild {
    std::vector<Habit> practices;
    ForestMap map;
    std::shared_ptr<InkPlate> plate;
    std::map<QUuid, QString> labels;
    std::vector<HabitSession> unseen;
    ForestLifecycleClock growth;
};

}  // namespace

void ForestMapModel::rebuild(HabitStore& store, Landed landed, bool reduceMotion, std::optional<ForestPlateWarmer::Recipe> recipe) {
    // Shared with the other readers of the store; the model's own copy is taken on the worker.
    std::shared_ptr<const std::vector<Habit>> all = PracticesSnapshot::of(store);
    std::map<QUuid, QString> woods = store.woodNames();
    // Set when the build is asked for, not when it lands, so once a map exists refresh does not
    // request the same build twice.
    m_signature = forestHabitsSignature(*all, woods.size());
    std::size_t sessions = 0;
    for (const Habit& practice : *all)
        sessions += practice.practiceLog.size();
    // The sessions of all practices are summed, as it is the whole log that makes a build slow.
    const bool now = sessions < ForestMapBuilder::kInlineSessions;
    // The seed and the last-seen mark are read here, on the calling thread, so the job never
    // touches the store. The captures move all and woods away, so whatever needs them has to come
    // before this call.
    m_builder.request<MapModelBuild>(
        [all = std::move(all), woods = std::move(woods), seed = store.forestSeed(),
         mark = store.lastSeen(ForestSurface::map), reduceMotion, recipe = std::move(recipe)] {
            const std::vector<Habit>& practices = *all;
            MapModelBuild built{practices, ForestMap::build(practices, seed, woods), {}, practiceLabels(practices),
                                ForestSurfaces::sessionsAfter(practices, mark), {}};
            // The plate copies and hashes every point of the map: here, not in the turn it lands in.
            if (recipe)
                built.plate = recipe->make(built.map);
            // Needs both the unseen sessions and the finished map, so it comes after them.
            built.growth = InkFlowGrowth::build(built.unseen, built.map, reduceMotion);
            return built;
        },
        [this, landed = std::move(landed)](MapModelBuild built) {
            m_practices = std::move(built.practices);
            m_map = std::move(built.map);
            // A build without a recipe puts null here, dropping an earlier plate that nobody took.
            m_plate = std::move(built.plate);
            m_labels = std::move(built.labels);
            ++m_landings;
            // Called last, so that the handler already finds the new map, labels and plate in the
            // model.
            if (landed)
                landed(std::move(built.unseen), std::move(built.growth));
        },
        now);
}

const ForestMap& ForestMapModel::map() const {
    // Gives callers a valid reference before the first landing. A later landing assigns over the
    // map in place, so references into its contents should not be kept across one.
    static const ForestMap empty;
    return m_map ? *m_map : empty;
}

const std::set<std::uint64_t>& ForestMapModel::freshKeys(const QDate& today, const QTimeZone& zone) {
    // Keyed on landings rather than the signature, which already changes while the old map is
    // still shown. The zone counts too, since the same date covers different hours in another
    // zone.
    const std::tuple<std::uint64_t, QDate, QByteArray> key{m_landings, today, zone.id()};
    if (!m_freshKey || *m_freshKey != key) {
        m_fresh = ForestRenderer::sessionKeys(map(), today, zone);
        m_freshKey = key;
    }
    return m_fresh;
}

}  // namespace mirn
