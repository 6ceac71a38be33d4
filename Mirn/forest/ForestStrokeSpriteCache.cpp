/*
 * Draws ink strokes on a reusable canvas and serves the cut-out pictures from a map limited by
 * bytes. `place` comes first: it hashes the stroke into a key and works out its picture's position
 * and size, and drawing and lookup rely on that result matching the stroke they are given. A miss
 * in `sprite` draws at once, while pictures made elsewhere enter through `keep`; both end in
 * `add`, which charges the bytes and trims.
 */
#include "forest/ForestStrokeSpriteCache.h"
#include "forest/SpriteBudget.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <bit>
#include <cmath>

namespace mirn {

std::size_t ForestStrokeSpriteCache::KeyHash::operator()(const Key& k) const noexcept {
    std::uint64_t h = ForestRandom::fin(k.shape ^ k.scale);
    h = ForestRandom::fin(h ^ (static_cast<std::uint64_t>(k.colour) << 8) ^ static_cast<std::uint64_t>(k.phaseX << 4 | k.phaseY << 1) ^
                          (k.antialiased ? 1U : 0U));
    return static_cast<std::size_t>(h);
}

ForestStrokeSpriteCache& ForestStrokeSpriteCache::shared() {
    static ForestStrokeSpriteCache cache;
    return cache;
}

ForestStrokeSpriteCache::Placement ForestStrokeSpriteCache::place(const std::vector<ForestPoint>& points, double width, const QColor& colour,
                                                                  double scale, QPointF offset, bool antialiased) {
    Placement out;
    if (points.empty() || !(scale > 0.0))
        return out;
    double minX = points.front().x, minY = points.front().y, maxX = minX, maxY = minY;
    // Width, point count and coordinates go in bit for bit and in order, so a stroke moved within
    // the forest counts as another shape.
    std::uint64_t shape = ForestRandom::fin(std::bit_cast<std::uint64_t>(width) ^ points.size());
    for (const ForestPoint& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        shape = ForestRandom::fin(shape ^ std::bit_cast<std::uint64_t>(p.x));
        shape = ForestRandom::fin(shape ^ std::bit_cast<std::uint64_t>(p.y));
    }
    // Splits a device coordinate into a whole pixel and a step: 12.3 gives 12 and step 77, -0.25
    // gives -1 and step 192. Rounding can reach 256, as for 12.999, and is then carried to pixel
    // 13, step 0.
    const auto quarter = [](double at, int& whole, int& phase) {
        const double floor = std::floor(at);
        phase = static_cast<int>(std::lround((at - floor) * kPhaseSteps));
        whole = static_cast<int>(floor);
        if (phase == kPhaseSteps) {
            phase = 0;
            ++whole;
        }
    };
    int cornerX = 0, cornerY = 0;
    out.key.shape = shape;
    out.key.colour = colour.rgba();
    out.key.scale = std::bit_cast<std::uint64_t>(scale);
    out.key.antialiased = antialiased;
    const double atX = scale * minX + offset.x();
    const double atY = scale * minY + offset.y();
    // Far off the device's range a stroke is not kept as a picture.
    if (!(std::abs(atX) < 1e8 && std::abs(atY) < 1e8))
        return out;
    quarter(atX, cornerX, out.key.phaseX);
    quarter(atY, cornerY, out.key.phaseY);
    out.corner = {cornerX, cornerY};
    out.margin = static_cast<int>(std::ceil(width * scale / 2.0)) + 2;
    const double spanX = std::ceil(scale * (maxX - minX));
    const double spanY = std::ceil(scale * (maxY - minY));
    out.left = minX;
    out.top = minY;
    // Checked while the spans are still doubles, so a huge one is not cast to int. The extra pixel
    // takes the phase shift, which is less than one: with margin 5 a span of 245 gives 256 and
    // fits, 246 does not.
    out.fits = spanX + 2 * out.margin + 1 <= kLargestSide && spanY + 2 * out.margin + 1 <= kLargestSide;
    if (out.fits)
        out.size = QSize(static_cast<int>(spanX) + 2 * out.margin + 1, static_cast<int>(spanY) + 2 * out.margin + 1);
    return out;
}

ForestStrokeSpriteCache::Easel::Easel()
    : m_image(kLargestSide, kLargestSide, QImage::Format_ARGB32_Premultiplied), m_painter(std::make_unique<QPainter>()) {
    m_image.fill(Qt::transparent);
    m_painter->begin(&m_image);
}

ForestStrokeSpriteCache::Easel::~Easel() { m_painter->end(); }

void ForestStrokeSpriteCache::Easel::draw(const std::vector<ForestPoint>& points, double width, const QColor& colour, double scale,
                                          const Placement& placement) {
    QPainter& p = *m_painter;
    // The last stroke's transform is still set and would misplace the clearing, which is in plain
    // pixels.
    p.resetTransform();
    // Source mode overwrites with transparency, where blending would leave the old stroke. Pixels
    // outside the cleared size may still show an earlier one.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(QPoint(0, 0), placement.size), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!placement.fits || points.size() < 2)
        return;
    p.setRenderHint(QPainter::Antialiasing, placement.key.antialiased);
    // A point goes through these calls last to first: moved by the stroke's top left, scaled, then
    // shifted by margin and phase. With margin 5 and phase 77 the leftmost point lands near x 5.3.
    p.translate(placement.margin + placement.key.phaseX / double(kPhaseSteps), placement.margin + placement.key.phaseY / double(kPhaseSteps));
    p.scale(scale, scale);
    p.translate(-placement.left, -placement.top);
    QPolygonF line(static_cast<qsizetype>(points.size()));
    for (std::size_t k = 0; k < points.size(); ++k)
        line[static_cast<qsizetype>(k)] = QPointF(points[k].x, points[k].y);
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.drawPolyline(line);
}

QImage ForestStrokeSpriteCache::makeSprite(Easel& easel, const std::vector<ForestPoint>& points, double width, const QColor& colour,
                                           double scale, const Placement& placement) {
    if (!placement.fits || points.size() < 2)
        return {};
    easel.draw(points, width, colour, scale, placement);
    // A deep copy, as the next stroke drawn overwrites these pixels.
    return easel.image().copy(QRect(QPoint(0, 0), placement.size));
}

QImage ForestStrokeSpriteCache::sprite(const std::vector<ForestPoint>& points, double width, const QColor& colour, double scale,
                                       const Placement& placement) {
    ++m_clock;
    if (const auto it = m_sprites.find(placement.key); it != m_sprites.end()) {
        it->second.touched = m_clock;
        return it->second.image;
    }
    // Stays null for a stroke that cannot be kept, and is stored even so: asking again under that
    // key is then a hit.
    QImage made;
    if (placement.fits && points.size() >= 2) {
        if (!m_easel)
            m_easel = std::make_unique<Easel>();
        made = makeSprite(*m_easel, points, width, colour, scale, placement);
    }
    add(placement.key, made);
    return made;
}

void ForestStrokeSpriteCache::keep(const Key& key, QImage image) {
    ++m_clock;
    if (!m_sprites.contains(key))
        add(key, std::move(image));
}

// The key must not be held yet: `emplace` would keep the old entry while the bytes were counted
// again. Bookkeeping is charged too, so null pictures also use the budget. A full 256 by 256
// picture takes 262,144 bytes, and the 64th passes 16 MiB.
void ForestStrokeSpriteCache::add(const Key& key, QImage image) {
    m_bytes += image.sizeInBytes() + static_cast<std::int64_t>(sizeof(Held) + sizeof(Key));
    m_sprites.emplace(key, Held{std::move(image), m_clock});
    if (m_bytes > kByteBudget)
        trim();
}

void ForestStrokeSpriteCache::trim() {
    // This cost has to match what `add` charges, or the byte count would drift from what the map
    // holds.
    trimOldestSprites(m_sprites, m_bytes, kByteBudget, [](const Held& held) {
        return held.image.sizeInBytes() + static_cast<std::int64_t>(sizeof(Held) + sizeof(Key));
    });
}

void ForestStrokeSpriteCache::clear() {
    m_sprites.clear();
    m_easel.reset();
    m_bytes = 0;
}

}  // namespace mirn
