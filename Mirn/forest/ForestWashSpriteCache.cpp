#include "forest/ForestWashSpriteCache.h"

#include "forest/ForestRandom.h"

#include <QPainter>
#include <cmath>
#include <numbers>

namespace mirn {

std::size_t ForestWashSpriteCache::KeyHash::operator()(const Key& k) const noexcept {
    std::uint64_t h = static_cast<std::uint64_t>(k.tinted);
    h = ForestRandom::fin(h ^ static_cast<std::uint64_t>(k.turn));
    h = ForestRandom::fin(h ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.width)) << 20 ^
                               static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.height))));
    return static_cast<std::size_t>(h);
}

ForestWashSpriteCache& ForestWashSpriteCache::shared() {
    static ForestWashSpriteCache cache;
    return cache;
}

QImage ForestWashSpriteCache::makeSprite(const QImage& tinted, const Key& key) {
    if (tinted.isNull() || key.width <= 0 || key.height <= 0)
        return {};
    const double angle = 2.0 * std::numbers::pi * key.turn / kTurnSteps;
    const double c = std::abs(std::cos(angle));
    const double s = std::abs(std::sin(angle));
    const int w = static_cast<int>(std::ceil(key.width * c + key.height * s)) + 2;
    const int h = static_cast<int>(std::ceil(key.width * s + key.height * c)) + 2;
    QImage sprite(w, h, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    QPainter p(&sprite);
    p.translate(w / 2.0, h / 2.0);
    p.rotate(360.0 * key.turn / kTurnSteps);
    p.drawImage(QRectF(-key.width / 2.0, -key.height / 2.0, key.width, key.height), tinted);
    p.end();
    return sprite;
}

QImage ForestWashSpriteCache::sprite(const QImage& tinted, const Key& key) {
    if (const auto it = m_sprites.find(key); it != m_sprites.end()) {
        m_order.splice(m_order.begin(), m_order, it->second.order);
        return it->second.image;
    }
    QImage made = makeSprite(tinted, key);
    if (made.isNull())
        return made;
    m_order.push_front(key);
    m_sprites.emplace(key, Held{made, m_order.begin()});
    m_bytes += made.sizeInBytes();
    // The one just made stays even when it alone is over the budget.
    while (m_bytes > kByteBudget && m_order.size() > 1) {
        const auto held = m_sprites.find(m_order.back());
        m_bytes -= held->second.image.sizeInBytes();
        m_sprites.erase(held);
        m_order.pop_back();
    }
    return made;
}

void ForestWashSpriteCache::clear() {
    m_sprites.clear();
    m_order.clear();
    m_bytes = 0;
}

}  // namespace mirn
