/*
 * Renders tinted stamps at a given turn and pixel size, cut to the pixels they colour, and keeps
 * them until a byte budget is passed. A lookup finds the key or makes the sprite and adds it;
 * keep() takes one already made. The running clock marks when an entry was last asked for, and
 * m_bytes must match the sum of bytesOf over the map for trimming to work.
 */
#include "forest/ForestWashSpriteCache.h"

#include "forest/ForestRandom.h"
#include "forest/SpriteBudget.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace mirn {

std::size_t ForestWashSpriteCache::KeyHash::operator()(const Key& k) const noexcept {
    std::uint64_t h = static_cast<std::uint64_t>(k.tinted);
    h = ForestRandom::fin(h ^ static_cast<std::uint64_t>(k.turn));
    // Going through 32 bits stops a negative size from spreading its sign over the high bits.
    // Heights below 2^20 do not overlap the shifted width.
    h = ForestRandom::fin(h ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.width)) << 20 ^
                               static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.height))));
    return static_cast<std::size_t>(h);
}

ForestWashSpriteCache& ForestWashSpriteCache::shared() {
    static ForestWashSpriteCache cache;
    return cache;
}

// Touches no cache state; a null image or an empty size gives an empty sprite.
ForestWashSpriteCache::Sprite ForestWashSpriteCache::makeSprite(const QImage& tinted, const Key& key) {
    if (tinted.isNull() || key.width <= 0 || key.height <= 0)
        return {};
    const double angle = 2.0 * std::numbers::pi * key.turn / kTurnSteps;
    const double c = std::abs(std::cos(angle));
    const double s = std::abs(std::sin(angle));
    // The box around the turned rectangle, with a spare pixel on each side. At 100 × 50 and turn
    // 32, an eighth of a turn, both sides are ceil(106.07) + 2 = 109.
    const int w = static_cast<int>(std::ceil(key.width * c + key.height * s)) + 2;
    const int h = static_cast<int>(std::ceil(key.width * s + key.height * c)) + 2;
    QImage sprite(w, h, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    QPainter p(&sprite);
    p.translate(w / 2.0, h / 2.0);
    p.rotate(360.0 * key.turn / kTurnSteps);
    p.drawImage(QRectF(-key.width / 2.0, -key.height / 2.0, key.width, key.height), tinted);
    p.end();
    // A soft stamp leaves much of its turned square clear; laying those pixels would cost as much as
    // the coloured ones.
    int top = h;
    int bottom = -1;
    int left = w;
    int right = -1;
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(sprite.constScanLine(y));
        int first = 0;
        while (first < w && qAlpha(row[first]) == 0)
            ++first;
        if (first == w)
            continue;
        int last = w - 1;
        // Needs no lower bound: the scan from the left has already found a coloured pixel in this
        // row.
        while (qAlpha(row[last]) == 0)
            --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (bottom < 0)
        return {};
    // Both corner points belong to the rectangle, so a single coloured pixel gives a size of 1 ×
    // 1.
    const QRect kept(QPoint(left, top), QPoint(right, bottom));
    return {kept.size() == sprite.size() ? sprite : sprite.copy(kept), QSize(w, h), kept.topLeft()};
}

// Counts the map entry as well as the pixels, so that empty sprites also use up budget.
std::int64_t ForestWashSpriteCache::bytesOf(const Sprite& sprite) {
    return sprite.image.sizeInBytes() + static_cast<std::int64_t>(sizeof(Held) + sizeof(Key));
}

const ForestWashSpriteCache::Sprite& ForestWashSpriteCache::sprite(const QImage& tinted, const Key& key) {
    ++m_clock;
    if (const auto it = m_sprites.find(key); it != m_sprites.end()) {
        it->second.touched = m_clock;
        return it->second.sprite;
    }
    // A stamp that colours nothing at this size is kept too, so it is not made again.
    return add(key, makeSprite(tinted, key));
}

// A sprite already held is neither replaced nor marked as freshly used.
void ForestWashSpriteCache::keep(const Key& key, Sprite sprite) {
    ++m_clock;
    if (!m_sprites.contains(key))
        add(key, std::move(sprite));
}

// Callers must first advance the clock and check that the key is missing. The bytes are counted
// before emplace, which would refuse a duplicate and leave the sum too high.
const ForestWashSpriteCache::Sprite& ForestWashSpriteCache::add(const Key& key, Sprite sprite) {
    m_bytes += bytesOf(sprite);
    // Erasing other entries of an unordered_map leaves this iterator valid, so it can be read
    // after the trim.
    const auto kept = m_sprites.emplace(key, Held{std::move(sprite), m_clock}).first;
    // The one just added outlives the trim.
    if (m_bytes > kByteBudget)
        trim();
    return kept->second.sprite;
}

void ForestWashSpriteCache::trim() {
    trimOldestSprites(m_sprites, m_bytes, kByteBudget, [](const Held& held) { return bytesOf(held.sprite); });
}

// Ends the life of any reference that sprite() handed out.
void ForestWashSpriteCache::clear() {
    m_sprites.clear();
    m_bytes = 0;
}

}  // namespace mirn
