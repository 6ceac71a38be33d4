#include "forest/ForestTileCache.h"

#include "forest/ForestRenderer.h"
#include "forest/InkFlowGrowth.h"

#include <QPainter>
#include <QPainterPath>
#include <unordered_set>
#include <cmath>
#include <algorithm>

namespace mirn {

QImage ForestTileCache::tile(InkPlate& plate, CellCoord cell, const Style& style, const std::set<std::uint64_t>& today) {
    if (m_plate != &plate || m_signature != plate.signature() || !(m_style == style)) {
        m_tiles.clear();
        m_plate = &plate;
        m_signature = plate.signature();
        m_style = style;
    }
    ++m_clock;
    if (auto it = m_tiles.find(cell); it != m_tiles.end()) {
        it->second.touched = m_clock;
        return it->second.image;
    }
    std::vector<CellCoord> around;
    for (std::int64_t x = cell.x - 1; x <= cell.x + 1; ++x)
        for (std::int64_t y = cell.y - 1; y <= cell.y + 1; ++y)
            around.push_back({x, y});
    if (plate.missingCount(around) > 0)
        return {};
    const int side = static_cast<int>(std::ceil(CellCoord::kSide * style.scale));
    if (side <= 0)
        return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(style.scale, style.scale);
        p.translate(-CellCoord::kSide * static_cast<double>(cell.x), -CellCoord::kSide * static_cast<double>(cell.y));
        const ForestRect rect = cell.rect();
        p.setClipRect(QRectF(rect.minX, rect.minY, CellCoord::kSide, CellCoord::kSide));
        const auto ops = ForestRenderer::visibleOps(around, style.detail, false, plate, rect, style.scale);
        ForestRenderer::drawOps(ops, p, style.dark, today, style.seasonDay);
    }
    if (m_tiles.size() >= kTileLimit) {
        auto oldest = m_tiles.begin();
        for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it)
            if (it->second.touched < oldest->second.touched)
                oldest = it;
        m_tiles.erase(oldest);
    }
    m_tiles[cell] = Entry{image, m_clock};
    return image;
}

bool ForestTileCache::growsIn(InkPlate& plate, InkFlowGrowth& growth, CellCoord cell) {
    if (const auto it = m_growing.find(cell); it != m_growing.end())
        return it->second;
    // A tile holds its neighbours' operations too, so growth one cell away can reach into it.
    const ForestRect r = cell.rect();
    if (!growth.touches({r.minX - CellCoord::kSide, r.minY - CellCoord::kSide, r.maxX + CellCoord::kSide, r.maxY + CellCoord::kSide}))
        return false;
    // Strokes reach half their width beyond their points.
    const ForestRect reach{r.minX - 2, r.minY - 2, r.maxX + 2, r.maxY + 2};
    auto meets = [&](const PlateOp& op) {
        const ForestRect e = InkFlowGrowth::extent(op);
        return e.minX < reach.maxX && reach.minX < e.maxX && e.minY < reach.maxY && reach.minY < e.maxY;
    };
    bool complete = true;
    bool grows = false;
    for (std::int64_t x = cell.x - 1; x <= cell.x + 1 && !grows; ++x) {
        for (std::int64_t y = cell.y - 1; y <= cell.y + 1 && !grows; ++y) {
            const PlateCell* pc = plate.cachedCell({x, y});
            if (!pc) {
                complete = false;
                continue;
            }
            const InkFlowGrowth::CellParts* parts = growth.cellParts(x, y, pc->inkOps, pc->washOps);
            if (!parts)
                continue;
            for (std::size_t i = 0; i < parts->ink.size() && !grows; ++i)
                grows = parts->ink[i].kind != InkFlowGrowth::Part::Kind::settled && meets(pc->inkOps[i]);
            for (std::size_t i = 0; i < parts->wash.size() && !grows; ++i)
                grows = parts->wash[i].kind != InkFlowGrowth::Part::Kind::settled && meets(pc->washOps[i]);
        }
    }
    if (grows || complete)
        m_growing[cell] = grows;
    return grows;
}

bool ForestTileCache::growsLive(InkPlate& plate, const std::optional<ForestClockReading>& growth, CellCoord cell) {
    InkFlowGrowth* flow = growth && growth->inEffect() ? growth->clock.growth.get() : nullptr;
    if (!flow || m_growth.get() != flow || m_growthPlate != &plate) {
        m_growing.clear();
        m_growth = flow ? growth->clock.growth : nullptr;
        m_growthPlate = &plate;
    }
    return flow && growsIn(plate, *flow, cell);
}

void ForestTileCache::paint(QPainter& painter, InkPlate& plate, const ForestRect& visible, double scale, bool dark,
                            const std::set<std::uint64_t>& today, const std::optional<ForestClockReading>& growth) {
    std::vector<CellCoord> live;
    std::uint64_t todayHash = 0xCBF29CE484222325ULL;
    for (std::uint64_t k : today)
        todayHash = ForestRandom::fin(todayHash ^ k);
    const Style style{scale, dark, plate.season(), ForestRenderer::detailLevel(scale), todayHash};
    for (const CellCoord& c : ForestRenderer::cells(visible, 0)) {
        if (growsLive(plate, growth, c)) {
            live.push_back(c);
            continue;
        }
        const QImage image = tile(plate, c, style, today);
        if (image.isNull())
            continue;
        painter.drawImage(QRectF(CellCoord::kSide * static_cast<double>(c.x), CellCoord::kSide * static_cast<double>(c.y), CellCoord::kSide,
                                 CellCoord::kSide),
                          image);
    }
    if (!live.empty())
        paintLive(painter, plate, live, visible, style, today, *growth);
}

void ForestTileCache::paintLive(QPainter& painter, InkPlate& plate, const std::vector<CellCoord>& live, const ForestRect& visible,
                                const Style& style, const std::set<std::uint64_t>& today, const ForestClockReading& growth) {
    if (live.empty())
        return;
    std::vector<CellCoord> around;
    std::unordered_set<CellCoord, CellCoordHash> seen;
    QPainterPath clip;
    // Only what reaches into the live cells is drawn: the rest would fall outside the clip.
    ForestRect reach = live.front().rect();
    for (const CellCoord& c : live) {
        const ForestRect r = c.rect();
        reach = {std::min(reach.minX, r.minX), std::min(reach.minY, r.minY), std::max(reach.maxX, r.maxX), std::max(reach.maxY, r.maxY)};
        clip.addRect(QRectF(CellCoord::kSide * static_cast<double>(c.x), CellCoord::kSide * static_cast<double>(c.y), CellCoord::kSide,
                            CellCoord::kSide));
        for (std::int64_t x = c.x - 1; x <= c.x + 1; ++x)
            for (std::int64_t y = c.y - 1; y <= c.y + 1; ++y)
                if (seen.insert({x, y}).second)
                    around.push_back({x, y});
    }
    painter.save();
    painter.setClipPath(clip.simplified(), Qt::IntersectClip);
    reach = {std::max(reach.minX, visible.minX), std::max(reach.minY, visible.minY), std::min(reach.maxX, visible.maxX),
             std::min(reach.maxY, visible.maxY)};
    const auto ops = ForestRenderer::visibleOps(around, style.detail, false, plate, reach, style.scale, growth);
    ForestRenderer::drawOps(ops, painter, style.dark, today, style.seasonDay);
    painter.restore();
}

}  // namespace mirn
