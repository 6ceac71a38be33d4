#pragma once

#include "forest/ForestTileCache.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class QPainter;

namespace mirn {

class InkPlate;
struct ForestMap;

// One frame of the full forest map's canvas: paper, the plate's warm cells through the camera, the
// walked node's marker, grain, practice labels clear of the drawn features and, in the dark, a veil.
// The forest itself is always painted in its light colours. Keeps the cell tiles and the cells'
// label obstacles between frames, so a pan blits tiles. Tiles are painted off the frame path, those
// in view first, then the ring around it; until a cell's tile is made, the frame stretches a stand-in
// over it (its low-resolution tile, or its tile at another zoom) or leaves it paper. Main thread.
class ForestMapFrame {
public:
    struct Input {
        QSizeF size;
        QPointF pan;
        double zoom = 1.0;
        // None while the first plate is still being built: paper, grain and labels only.
        InkPlate* plate = nullptr;
        const std::set<std::uint64_t>* fresh = nullptr;
        std::optional<ForestPoint> focus;
        const ForestMap* map = nullptr;
        const std::map<QUuid, QString>* labels = nullptr;
        bool dark = false;
        // False while the zoom eases: tiles then come from the nearest √2 step and are scaled.
        bool zoomSettled = true;
        // A growth run in effect: the cells its new ink reaches are painted live with their reveals.
        std::optional<ForestClockReading> growth;
    };

    static constexpr double kVeilOpacity = 0.15;
    // What a growth frame aims to stay within: its live cells get what the rest of it (paper, laying
    // the pictures, grain, labels) leaves, as the last frames measured the rest, up to the live budget.
    static constexpr double kGrowthFrameMs = 7.0;
    static double liveBudgetFor(double restMs);

    void paint(QPainter& painter, const Input& input);

    // 0 below zoom 0.7, 1 below 1.8, else 2.
    static int detailFor(double zoom);
    // The cell-cache size a frame needs: raised to 1.2 times the cells when it holds fewer.
    static int capacityFor(int capacity, int cells);
    // The resolution tiles are drawn at while the zoom eases: the zoom rounded up to a step of √2,
    // so easing redraws tiles only a few times.
    static double tileScale(double zoom);
    std::size_t tileCount() const { return m_tiles.size(); }
    // Visible cells the last frame drew without their tile.
    int lastPlaceholders() const { return m_placeholders; }
    // Whether tiles asked for are still being made; `handler` hears (on the main thread) when some are
    // ready, so the view can paint again.
    bool isMakingTiles() const { return m_tiles.isMaking(); }
    void setOnTilesMade(std::function<void()> handler) { m_tiles.setOnMade(std::move(handler)); }
    // Blocks until the tiles handed to the workers are made (tests and benchmarks).
    void waitForTiles() { m_tiles.waitForWorkers(); }

private:
    const std::vector<ForestRect>& obstaclesOf(InkPlate& plate, CellCoord cell, int detail, double scale);

    ForestTileCache m_tiles;
    int m_placeholders = 0;
    // The part of the last growth frames outside the live budget, in milliseconds: rises at once,
    // eases down.
    double m_restMs = 0.0;
    const InkPlate* m_obstaclePlate = nullptr;
    std::uint64_t m_obstacleSignature = 0;
    int m_obstacleDetail = -1;
    double m_obstacleScale = 0.0;
    std::unordered_map<CellCoord, std::vector<ForestRect>, CellCoordHash> m_obstacles;
};

}  // namespace mirn
