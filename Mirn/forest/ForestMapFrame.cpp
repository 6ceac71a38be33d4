/*
 * Paints the map in layers, from paper up through tiles, growing cells, marker, grain and labels
 * to the veil. paint turns pan and zoom into a visible world rectangle, picks a detail and scale
 * for it, and lays the cache's tile for each visible cell that is not growing. It then hands the
 * cache two ordered lists of cells to make, for later frames to find. Obstacle boxes gathered
 * along the way end up in view coordinates, where the labels avoid them. Frames with growing cells
 * also measure themselves, and m_restMs carries that into the next frame's live budget.
 */
#include "forest/ForestMapFrame.h"

#include "forest/ForestMap.h"
#include "forest/ForestPlateWarmer.h"
#include "forest/ForestRenderer.h"
#include "forest/InkPlate.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <limits>

namespace mirn {

int ForestMapFrame::detailFor(double zoom) { return zoom < 0.7 ? 0 : (zoom < 1.8 ? 1 : 2); }

// Never lowers the capacity. The spare fifth lets a pan add a few cells without raising it again:
// 91 cells against a capacity of 50 give ceil(109.2) = 110.
int ForestMapFrame::capacityFor(int capacity, int cells) {
    return capacity < cells ? static_cast<int>(std::ceil(static_cast<double>(cells) * 1.2)) : capacity;
}

// Written as a negated test so that NaN also gets scale 1; log2 has no use for it, nor for zero or
// negatives.
double ForestMapFrame::tileScale(double zoom) {
    if (!(zoom > 0.0))
        return 1.0;
    // Zoom 1.5 gives 2 × log2 = 1.17, rounded up to 2 half steps, so scale 2; zoom 1.2 gives about
    // 1.414. The 1e-9 keeps a zoom already on a step from being pushed to the next by rounding
    // error.
    return std::pow(2.0, std::ceil(2.0 * std::log2(zoom) - 1e-9) / 2.0);
}

// A rest of 3 ms leaves 4 ms, capped at kLiveBudgetMs; a rest of 7 ms or more leaves nothing.
double ForestMapFrame::liveBudgetFor(double restMs) { return std::clamp(kGrowthFrameMs - restMs, 0.0, ForestTileCache::kLiveBudgetMs); }

const std::vector<ForestRect>& ForestMapFrame::obstaclesOf(InkPlate& plate, CellCoord cell, int detail, double scale) {
    // The kept boxes hold for one plate, signature, detail and scale together, so a change in one
    // of them drops them all. The signature is needed beside the address, since a plate can change
    // in place.
    if (m_obstaclePlate != &plate || m_obstacleSignature != plate.signature() || m_obstacleDetail != detail || m_obstacleScale != scale) {
        m_obstacles.clear();
        m_obstaclePlate = &plate;
        m_obstacleSignature = plate.signature();
        m_obstacleDetail = detail;
        m_obstacleScale = scale;
    }
    static const std::vector<ForestRect> none;
    if (auto it = m_obstacles.find(cell); it != m_obstacles.end())
        return it->second;
    // Not stored, so a cell that is still missing is asked for again on the next frame instead of
    // staying empty.
    if (plate.missingCount({cell}) > 0)
        return none;
    // The rectangle takes in the whole cell whatever the view, so an entry outlives a pan; paint
    // does the cutting to the view. A quarter of the largest double keeps the width, far minus
    // -far, from overflowing.
    constexpr double far = std::numeric_limits<double>::max() / 4.0;
    const auto ops = ForestRenderer::visibleOps({cell}, detail, true, plate, ForestRect{-far, -far, far, far}, scale);
    return m_obstacles.emplace(cell, ops.obstacles).first->second;
}

void ForestMapFrame::paint(QPainter& painter, const Input& in) {
    QElapsedTimer frameTimer;
    frameTimer.start();
    bool paintedLive = false;
    const QSizeF size = in.size;
    const QRectF viewRect(QPointF(0, 0), size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    ForestRenderer::drawPaper(painter, false, size);
    // Whole pixels: tiles then meet without seams, and a sub-pixel pan shows nothing anyway.
    QTransform toView;
    toView.translate(std::round(size.width() / 2.0 + in.pan.x()), std::round(size.height() / 2.0 + in.pan.y()));
    // QTransform applies the last call first: a world point is scaled, then shifted, so the world
    // origin lands at the view centre plus the pan.
    toView.scale(in.zoom, in.zoom);

    std::vector<QRectF> avoid;
    m_placeholders = 0;
    if (in.plate && in.zoom > 0.0) {
        InkPlate& plate = *in.plate;
        const QRectF v = toView.inverted().mapRect(viewRect);
        const ForestRect visible{v.left(), v.top(), v.right(), v.bottom()};
        const int margin = ForestPlateWarmer::marginFor(plate.maturity().pace);
        // Counts the warmer's margin too, so the plate can hold the cells warmed around the view
        // along with those in it.
        const int cellCount = static_cast<int>(ForestRenderer::cells(visible, margin).size());
        const int needed = capacityFor(plate.capacity(), cellCount);
        if (needed != plate.capacity())
            plate.setCapacity(needed);

        const int detail = detailFor(in.zoom);
        const double scale = in.zoomSettled ? in.zoom : tileScale(in.zoom);
        static const std::set<std::uint64_t> noKeys;
        const std::set<std::uint64_t>& fresh = in.fresh ? *in.fresh : noKeys;
        std::uint64_t todayHash = 0xCBF29CE484222325ULL;
        // The chain depends on order, and the set iterates sorted, so equal sets give equal
        // hashes.
        for (std::uint64_t k : fresh)
            todayHash = ForestRandom::fin(todayHash ^ k);
        const ForestTileCache::Style style{scale, false, plate.season(), detail, todayHash};
        m_tiles.collect();

        // Tiles drawn at the zoom land unscaled on whole pixels (a pixel's overlap at most, never a
        // gap), so no seam shows; only while the zoom eases, or for a stand-in, are they stretched.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        std::vector<ForestRect> obstacles;
        std::vector<CellCoord> live;
        std::vector<CellCoord> shown = ForestRenderer::cells(visible, 0);
        // On a busy machine the rest of the frame costs more, and the live cells get less of it.
        m_tiles.setLiveBudgetMs(liveBudgetFor(m_restMs));
        m_tiles.beginGrowthFrame();
        for (const CellCoord& c : shown) {
            // Growing cells are set aside for paintLive, which draws them over the finished tiles.
            if (m_tiles.growsLive(plate, in.growth, c)) {
                live.push_back(c);
                continue;
            }
            const ForestTileCache::Shown tile = m_tiles.shown(plate, c, style);
            if (!tile.exact)
                ++m_placeholders;
            if (!tile.image.isNull()) {
                const QImage& image = tile.image;
                const QRectF device = toView.mapRect(QRectF(CellCoord::kSide * static_cast<double>(c.x),
                                                            CellCoord::kSide * static_cast<double>(c.y), CellCoord::kSide, CellCoord::kSide));
                const QPointF corner(std::round(device.left()), std::round(device.top()));
                // A width within 1.5 pixels counts as made for this zoom: a 512-pixel image on a
                // 511.2-point cell is laid as it is, on a 600-point cell it is stretched.
                if (std::abs(image.width() - device.width()) < 1.5) {
                    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                    painter.drawImage(corner, image);
                } else {
                    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                    // Both corners are rounded, not the size, so neighbouring cells share the same
                    // rounded edge.
                    painter.drawImage(QRectF(corner, QPointF(std::round(device.right()), std::round(device.bottom()))), image);
                }
            }
            for (const ForestRect& r : obstaclesOf(plate, c, detail, scale))
                if (r.minX <= visible.maxX && visible.minX <= r.maxX && r.minY <= visible.maxY && visible.minY <= r.maxY)
                    obstacles.push_back(r);
        }
        // The tiles to make: those in view from the centre out, then the ring around the view.
        const double cx = (visible.minX + visible.maxX) / 2.0;
        const double cy = (visible.minY + visible.maxY) / 2.0;
        auto byDistance = [&](std::vector<CellCoord>& list) {
            // Squared distance from the cell's centre to the view's, then x, then y. The tie-break
            // gives equally distant cells a fixed order, which std::sort alone does not.
            auto key = [&](const CellCoord& c) {
                const double dx = CellCoord::kSide * (static_cast<double>(c.x) + 0.5) - cx;
                const double dy = CellCoord::kSide * (static_cast<double>(c.y) + 0.5) - cy;
                return std::make_tuple(dx * dx + dy * dy, c.x, c.y);
            };
            std::sort(list.begin(), list.end(), [&](const CellCoord& a, const CellCoord& b) { return key(a) < key(b); });
        };
        // Built while shown still holds the live cells; removing those first would let them in
        // here as cells of the ring.
        std::vector<CellCoord> ahead;
        for (const CellCoord& c : ForestRenderer::cells(visible, 1))
            if (std::find(shown.begin(), shown.end(), c) == shown.end())
                ahead.push_back(c);
        shown.erase(std::remove_if(shown.begin(), shown.end(),
                                   [&](const CellCoord& c) { return std::find(live.begin(), live.end(), c) != live.end(); }),
                    shown.end());
        byDistance(shown);
        byDistance(ahead);
        m_tiles.want(plate, shown, ahead, style, fresh);
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (!live.empty()) {
            // Restored before the marker combines toView again, or the transform would apply
            // twice.
            painter.save();
            painter.setTransform(toView, true);
            m_tiles.paintLive(painter, plate, live, visible, style, fresh, *in.growth);
            painter.restore();
            paintedLive = true;
        }
        if (in.focus) {
            painter.setTransform(toView, true);
            ForestRenderer::drawFocusMarker(painter, false, QPointF(in.focus->x, in.focus->y));
        }
        painter.restore();
        avoid = ForestRenderer::transformed(obstacles, toView);
    }

    ForestRenderer::drawGrain(painter, false, size);
    if (in.map && in.labels) {
        const auto sites = ForestRenderer::labelSites(*in.map, *in.labels, toView, viewRect);
        ForestRenderer::drawLabels(ForestRenderer::placeLabels(sites, avoid, viewRect), painter, false);
    }
    // Last, so that it dims the labels as well.
    if (in.dark)
        painter.fillRect(viewRect, QColor::fromRgbF(0.0f, 0.0f, 0.0f, static_cast<float>(kVeilOpacity)));
    painter.restore();
    if (paintedLive) {
        // The live cells' share is taken out: 9 ms in all with 3 ms of live painting is a rest of
        // 6.
        const double rest = static_cast<double>(frameTimer.nsecsElapsed()) / 1e6 - m_tiles.budgetedLastFrameMs();
        // From 4 ms, a measured 6 is taken at once, while a measured 2 gives only 4 + 0.25 × (2 -
        // 4) = 3.5, so one quick frame does not hand the live cells too much.
        m_restMs = rest > m_restMs ? rest : m_restMs + 0.25 * (rest - m_restMs);
    }
}

}  // namespace mirn
