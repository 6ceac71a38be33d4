#include "forest/ForestTileCache.h"

#include "forest/ForestRenderer.h"
#include "forest/InkFlowGrowth.h"

#include <QPainter>
#include <QPainterPath>
#include <unordered_set>
#include <cmath>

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

void ForestTileCache::paint(QPainter& painter, InkPlate& plate, const ForestRect& visible, double scale, bool dark,
                            const std::set<std::uint64_t>& today, const std::optional<ForestClockReading>& growth) {
    const InkFlowGrowth* flow = growth && growth->inEffect() ? growth->clock.growth.get() : nullptr;
    std::vector<CellCoord> live;
    std::uint64_t todayHash = 0xCBF29CE484222325ULL;
    for (std::uint64_t k : today)
        todayHash = ForestRandom::fin(todayHash ^ k);
    const Style style{scale, dark, plate.season(), ForestRenderer::detailLevel(scale), todayHash};
    for (const CellCoord& c : ForestRenderer::cells(visible, 0)) {
        // A tile holds its neighbours' operations too, so a cell one cell away from new growth is live.
        const ForestRect r = c.rect();
        if (flow && flow->touches({r.minX - CellCoord::kSide, r.minY - CellCoord::kSide, r.maxX + CellCoord::kSide, r.maxY + CellCoord::kSide})) {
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
    if (live.empty())
        return;
    std::vector<CellCoord> around;
    std::unordered_set<CellCoord, CellCoordHash> seen;
    QPainterPath clip;
    for (const CellCoord& c : live) {
        clip.addRect(QRectF(CellCoord::kSide * static_cast<double>(c.x), CellCoord::kSide * static_cast<double>(c.y), CellCoord::kSide,
                            CellCoord::kSide));
        for (std::int64_t x = c.x - 1; x <= c.x + 1; ++x)
            for (std::int64_t y = c.y - 1; y <= c.y + 1; ++y)
                if (seen.insert({x, y}).second)
                    around.push_back({x, y});
    }
    painter.save();
    painter.setClipPath(clip.simplified(), Qt::IntersectClip);
    const auto ops = ForestRenderer::visibleOps(around, style.detail, false, plate, visible, scale, growth);
    ForestRenderer::drawOps(ops, painter, dark, today, style.seasonDay);
    painter.restore();
}

}  // namespace mirn
