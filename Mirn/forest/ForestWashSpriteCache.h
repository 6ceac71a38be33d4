#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace mirn {

// Tinted wash stamps turned and sized once to their device pixels, so that a wash painted again is a
// plain blend of a few rows instead of a transformed fetch of every pixel. Kept by bytes, the least
// recently drawn going first. Main thread.
class ForestWashSpriteCache {
public:
    // Enough for every wash of a full-screen view at zoom 1 with room to spare.
    static constexpr std::int64_t kByteBudget = std::int64_t{40} << 20;
    // Turns are kept in this many steps of a full turn.
    static constexpr int kTurnSteps = 256;

    struct Key {
        // The tinted image's `cacheKey`, so a retinted stamp never meets an old sprite.
        std::int64_t tinted = 0;
        int turn = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };

    // The stamp turned by `turn` steps and stretched to width × height pixels, centred in `bounds`
    // (its turned square) and cut there to the pixels it colours, which begin at `corner`.
    struct Sprite {
        QImage image;
        QSize bounds;
        QPoint corner;
    };

    static ForestWashSpriteCache& shared();

    // The sprite, made now when missing; valid until the next call.
    const Sprite& sprite(const QImage& tinted, const Key& key);
    // The same made without the cache, safe on any thread.
    static Sprite makeSprite(const QImage& tinted, const Key& key);
    bool holds(const Key& key) const { return m_sprites.contains(key); }
    // Takes a sprite made elsewhere (`makeSprite` on a worker); one already held stays.
    void keep(const Key& key, Sprite sprite);
    void clear();
    std::int64_t bytes() const { return m_bytes; }
    std::size_t size() const { return m_sprites.size(); }

private:
    struct Held {
        Sprite sprite;
        std::uint64_t touched = 0;
    };
    static std::int64_t bytesOf(const Sprite& sprite);
    const Sprite& add(const Key& key, Sprite sprite);
    // Lets the least recently drawn go until a quarter of the budget is free, so that a full cache
    // sorts its sprites seldom.
    void trim();
    std::unordered_map<Key, Held, KeyHash> m_sprites;
    std::uint64_t m_clock = 0;
    std::int64_t m_bytes = 0;
};

}  // namespace mirn
