/*
 * Assembles the forest map from practices, a seed and stored wood names, and proposes names for
 * woods. The main build() generates the branches first, because springs, cairns, overlooks,
 * landmarks and bridges are all worked out from them; the store overload only gathers its inputs.
 * defaultWoodName() stands apart from the assembly and draws on a fixed table and the names its
 * caller says are taken.
 */
#include "forest/ForestMap.h"

#include "forest/ForestWorld.h"
#include "practices/HabitStore.h"

#include <cmath>

namespace mirn {

// The order matters: defaultWoodName() starts its shuffle from it, so adding, removing or moving
// an entry can change the name proposed for the same practice and seed.
const std::vector<QString>& ForestMap::woodNameTable() {
    static const std::vector<QString> kNames = {
        QStringLiteral("Greywether Wood"), QStringLiteral("the Vespers"), QStringLiteral("Lantern Hollow"),
        QStringLiteral("the Hushes"), QStringLiteral("Pilgrim's Stand"), QStringLiteral("the Old Light"),
        QStringLiteral("Quietmark"), QStringLiteral("the Long Familiar"), QStringLiteral("Vellum Grove"),
        QStringLiteral("the Whetstone"), QStringLiteral("Candlewood"), QStringLiteral("the Late Hours"),
        QStringLiteral("Miremark"), QStringLiteral("the Gloaming"), QStringLiteral("Saint Else's Wood"),
        QStringLiteral("the Patient Acre"), QStringLiteral("Inkfield"), QStringLiteral("the Slow Mile"),
        QStringLiteral("Bellwether Copse"), QStringLiteral("the Understory"), QStringLiteral("Tinder Court"),
        QStringLiteral("the Murmuration"), QStringLiteral("Foxglove Stand"), QStringLiteral("the Anvil Green"),
        QStringLiteral("Psalter Wood"), QStringLiteral("the Kept Dark"), QStringLiteral("Wanderlight"),
        QStringLiteral("the Second Wind"), QStringLiteral("Cinder Lane"), QStringLiteral("the Listening"),
        QStringLiteral("Thornpage"), QStringLiteral("the Far Practice"), QStringLiteral("Eaves of Morrow"),
        QStringLiteral("the Small Hours"), QStringLiteral("Gilt Hollow"), QStringLiteral("the Worn Path"),
    };
    return kNames;
}

std::vector<Bridge> ForestMap::bridgesOf(const std::vector<Branch>& branches, std::uint64_t seed) {
    const ForestWorld::RiverCourse rivers[2] = {ForestWorld::river(0, seed), ForestWorld::river(1, seed)};
    // Signed distance in y from the river's curve, a base plus two sine waves, at the point's x. A
    // change of sign between two points means that the segment crosses.
    auto offset = [](const ForestWorld::RiverCourse& r, ForestPoint p) {
        return p.y - ((std::sin(r.frequency1 * p.x + r.phase1) * r.amplitude1 + r.base) + std::sin(r.frequency2 * p.x + r.phase2) * r.amplitude2);
    };
    std::vector<Bridge> kept;
    for (const auto& branch : branches)
        for (std::size_t j = 1; j < branch.points.size(); ++j) {
            const ForestPoint e = branch.points[j - 1].position;
            const ForestPoint f = branch.points[j].position;
            for (const auto& river : rivers) {
                const double mE = offset(river, e);
                const double mF = offset(river, f);
                // A segment starting exactly on the river counts as a crossing. One that reaches
                // it from the negative side does too, and the repeat found by the next segment
                // falls to the spacing test.
                if (!(mE == 0.0 || (mE < 0.0) != (mF < 0.0)))
                    continue;
                // Linear interpolation to where the offset is zero: offsets -3 and 1 give t =
                // 0.75. Equal offsets get here only when both are 0, and the midpoint then avoids
                // a division by zero.
                const double t = mE != mF ? mE / (mE - mF) : 0.5;
                const Bridge candidate{{e.x + t * (f.x - e.x), e.y + t * (f.y - e.y)}, std::atan2(f.y - e.y, f.x - e.x)};
                bool clear = true;
                for (const auto& b : kept)
                    if (!(std::hypot(b.position.x - candidate.position.x, b.position.y - candidate.position.y) >= kBridgeSpacing))
                        clear = false;
                if (clear)
                    kept.push_back(candidate);
            }
        }
    return kept;
}

QString ForestMap::defaultWoodName(const QUuid& habitID, std::uint64_t seed, std::int64_t reroll, const std::set<QString>& usedNames) {
    const std::uint64_t key = seed ^ ForestRandom::idLow(habitID);
    const auto& table = woodNameTable();
    std::vector<QString> available;
    for (const auto& name : table)
        if (!usedNames.contains(name))
            available.push_back(name);
    // With every name in use, one is picked from the whole table, so a name can repeat.
    if (available.empty()) {
        ForestRandom rng(key);
        return table[static_cast<std::size_t>(rng.next() % table.size())];
    }
    ForestRandom rng(key);
    // Fisher-Yates shuffle keyed by practice and seed: while usedNames stays the same, successive
    // rerolls step through the free names and repeat none until all have been offered.
    for (std::size_t n = available.size(); n >= 2; --n) {
        const std::size_t j = static_cast<std::size_t>(rng.next() % n);
        std::swap(available[n - 1], available[j]);
    }
    const auto count = static_cast<std::int64_t>(available.size());
    // The double modulo keeps the index in range for a negative reroll: with 36 free names, -1
    // gives 35.
    return available[static_cast<std::size_t>(((reroll % count) + count) % count)];
}

ForestMap ForestMap::build(const std::vector<Habit>& practices, std::uint64_t seed, const std::map<QUuid, QString>& woodNames) {
    ForestMap map;
    map.branches = BranchGenerator::branches(practices, seed, 0.0);
    map.springs = ForestEncounters::springs(map.branches);
    map.cairns = ForestEncounters::cairns(map.branches, practices);
    map.overlooks = ForestEncounters::overlooks(map.branches, practices);
    map.landmarks = ForestEncounters::landmarks(map.branches, practices, seed);
    map.bridges = bridgesOf(map.branches, seed);
    map.woodNames = woodNames;
    map.woodLabels = woodNames;
    map.seed = seed;
    return map;
}

ForestMap ForestMap::build(HabitStore& store) {
    std::vector<Habit> practices = store.habits();
    practices.insert(practices.end(), store.archivedHabits().begin(), store.archivedHabits().end());
    const std::uint64_t seed = store.forestSeed();
    return build(practices, seed, store.woodNames());
}

std::vector<BranchPoint> ForestMap::allPoints() const {
    std::vector<BranchPoint> all;
    for (const auto& branch : branches)
        all.insert(all.end(), branch.points.begin(), branch.points.end());
    return all;
}

}  // namespace mirn
