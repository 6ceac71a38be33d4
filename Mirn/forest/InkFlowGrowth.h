#pragma once

#include "forest/ForestLifecycleClock.h"
#include "forest/FrontierField.h"
#include "forest/InkPlate.h"
#include "forest/PlateOps.h"
#include "model/Habit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mirn {

struct ForestMap;

// The new growth of one run: which trail stretches are new and, per plate cell, what each drawing
// operation is in the animation. Built once per run from the plate's map and the new sessions, then
// read-only except for its per-cell memo. Main thread only (the memo fills while painting).
class InkFlowGrowth {
public:
    // The course of one growing branch's new piece, with its radial band about the forest's centre.
    struct Stretch {
        std::vector<ForestPoint> points;
        double near = 0.0;
        double far = 0.0;
    };

    // What one operation is: a stroke on the new trail (drawn while the trail's front passes from
    // `from` to `from + span`), new linework or a new wash (faded in later for a higher `rank`), or old.
    struct Part {
        enum class Kind { settled, path, linework, pigment };
        Kind kind = Kind::settled;
        double from = 0.0;
        double span = 0.0;
        double rank = 0.0;

        static Part settled() { return {}; }
        static Part path(double from, double span) { return {Kind::path, from, span, 0.0}; }
        static Part linework(double rank) { return {Kind::linework, 0.0, 0.0, rank}; }
        static Part pigment(double rank) { return {Kind::pigment, 0.0, 0.0, rank}; }
        bool operator==(const Part&) const = default;
    };

    // Index-aligned with a cell's ink and wash lists.
    struct CellParts {
        std::vector<Part> ink;
        std::vector<Part> wash;
    };

    static constexpr double kTouchMargin = 210.0;
    static constexpr double kPathReach = 16.0;
    static constexpr double kRankReach = 170.0;

    // The clock of a run of `sessions` (oldest first) drawn on `plate`: idle when nothing of them is on
    // the plate's map.
    static ForestLifecycleClock build(const std::vector<HabitSession>& sessions, const InkPlate& plate, bool reduceMotion);
    static ForestLifecycleClock build(const std::vector<HabitSession>& sessions, const ForestMap& map, bool reduceMotion);
    // None when no branch point of the map belongs to the sessions.
    static std::shared_ptr<InkFlowGrowth> make(const std::vector<HabitSession>& sessions, const ForestMap& map);

    // The parts of a cell's operations, or none when the run does not touch the cell (all settled).
    // Kept per cell while the lengths of its two lists stay the same.
    const CellParts* cellParts(std::int64_t x, std::int64_t y, const std::vector<PlateOp>& ink, const std::vector<PlateOp>& wash);
    // Whether `cellParts` of a cell with lists of these lengths answers without working the parts out.
    bool knowsParts(std::int64_t x, std::int64_t y, std::size_t inkCount, std::size_t washCount) const;
    std::vector<Part> parts(const std::vector<PlateOp>& ops) const;
    // The plate rectangle an operation covers: a stroke's bounds, a wash's square.
    static ForestRect extent(const PlateOp& op);
    // Whether the rectangle meets a region the run changes (rectangles sharing only an edge do not).
    bool touches(const ForestRect& rect) const;
    // The index of the stretch whose polyline lies nearest; none without stretches.
    std::optional<std::size_t> nearestStretch(ForestPoint p) const;

    // Pure: the reveal of one part `elapsed` seconds into `run` (may be negative).
    static InkFlowReveal reveal(const Part& part, const std::optional<ForestLifecycleClock::Run>& run, double elapsed);

    const std::vector<Stretch>& stretches() const { return m_stretches; }
    bool isWholePlate() const { return m_isWholePlate; }
    bool isAppend() const { return m_isAppend; }
    const std::unordered_set<std::uint64_t>& deltaKeys() const { return m_deltaKeys; }
    const std::vector<ForestRect>& touched() const { return m_touched; }
    double nearRadius() const { return m_nearRadius; }
    double farRadius() const { return m_farRadius; }
    const FrontierField& walked() const { return m_walked; }
    const FrontierField& settled() const { return m_settled; }
    // Memo entries, for callers that watch its reuse.
    std::size_t memoCount() const { return m_memo.size(); }
    std::size_t partComputations() const { return m_partComputations; }

private:
    struct MemoEntry {
        std::size_t inkCount = 0;
        std::size_t washCount = 0;
        CellParts parts;
    };

    InkFlowGrowth(std::vector<Stretch> stretches, bool isWholePlate, bool isAppend, std::unordered_set<std::uint64_t> deltaKeys,
                  std::vector<ForestRect> touched, double nearRadius, double farRadius, FrontierField walked, FrontierField settled,
                  std::uint64_t seed);
    double groupJitter(ForestPoint anchor) const;
    Part pathPart(const InkStrokeOp& stroke, ForestPoint mid) const;
    // The walked trail within reach of `p` and strictly nearer than any settled trail.
    bool liesOnNewTrail(ForestPoint p) const;

    std::vector<Stretch> m_stretches;
    bool m_isWholePlate = true;
    bool m_isAppend = true;
    std::unordered_set<std::uint64_t> m_deltaKeys;
    std::vector<ForestRect> m_touched;
    double m_nearRadius = 0.0;
    double m_farRadius = 0.0;
    FrontierField m_walked;
    FrontierField m_settled;
    std::uint64_t m_seed = 0;
    std::unordered_map<CellCoord, MemoEntry, CellCoordHash> m_memo;
    std::size_t m_partComputations = 0;
};

}  // namespace mirn
