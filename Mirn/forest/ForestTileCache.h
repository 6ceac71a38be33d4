#pragma once

#include "forest/ForestLifecycleClock.h"
#include "forest/InkPlate.h"

#include <QImage>
#include <QTransform>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class QPainter;

namespace mirn {

class InkFlowGrowth;

// Painted cells of a plate, kept as images so that a frame blits a few dozen tiles instead of
// replaying thousands of washes and strokes. A tile holds every visible operation of its cell and
// its eight neighbours, in the painter's order, cut to the cell. Main thread.
class ForestTileCache {
public:
    struct Style {
        double scale = 1.0;
        bool dark = false;
        int seasonDay = 172;
        int detail = 1;
        std::uint64_t todayHash = 0;
        bool operator==(const Style&) const = default;
    };
    static constexpr std::size_t kTileLimit = 512;

    // The plate layer of a view: the tiles of the cached cells the visible rectangle touches, drawn
    // through the painter's current plate-to-view transform. Uncached cells stay paper. While a growth
    // run plays, the cells near its new growth are painted live with their reveals instead.
    void paint(QPainter& painter, InkPlate& plate, const ForestRect& visible, double scale, bool dark,
               const std::set<std::uint64_t>& todaySessionKeys, const std::optional<ForestClockReading>& growth = std::nullopt);
    // Whether a growth run in effect reaches into the cell (then the cell is painted live, not tiled).
    bool growsLive(InkPlate& plate, const std::optional<ForestClockReading>& growth, CellCoord cell);
    // Paints the live cells with the run's reveals, clipped to them, through the painter's current
    // plate-to-view transform.
    void paintLive(QPainter& painter, InkPlate& plate, const std::vector<CellCoord>& live, const ForestRect& visible,
                   const Style& style, const std::set<std::uint64_t>& todaySessionKeys, const ForestClockReading& growth);
    // The tile of one cell; null while the cell or one of its neighbours is not composed.
    QImage tile(InkPlate& plate, CellCoord cell, const Style& style, const std::set<std::uint64_t>& todaySessionKeys);
    std::size_t size() const { return m_tiles.size(); }

private:
    // Whether an operation the growth reveals, of the cell or a neighbour, reaches into the cell; kept
    // per growth once the cell and its neighbours are composed.
    bool growsIn(InkPlate& plate, InkFlowGrowth& growth, CellCoord cell);

    struct Entry {
        QImage image;
        std::uint64_t touched = 0;
    };
    const InkPlate* m_plate = nullptr;
    std::uint64_t m_signature = 0;
    Style m_style;
    std::uint64_t m_clock = 0;
    std::unordered_map<CellCoord, Entry, CellCoordHash> m_tiles;
    std::shared_ptr<InkFlowGrowth> m_growth;
    const InkPlate* m_growthPlate = nullptr;
    std::unordered_map<CellCoord, bool, CellCoordHash> m_growing;
};

}  // namespace mirn
