#pragma once

#include "forest/ForestRandom.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;

namespace mirn {

// Ink strokes drawn once into small pictures at their device scale, so that a stroke painted again is
// a blend of a few pixels instead of a pen's outline worked out and filled afresh. A stroke's place
// between pixels is kept in 256ths of a pixel: thin pens are drawn as lines whose ends fall on whole
// pixels, and a coarser step would move those ends. A still view meets the same pictures frame after
// frame, and so does a tile at its scale. Strokes wider or taller than `kLargestSide` pixels (long trails) are never kept. Kept by
// bytes, the least recently drawn going first. Main thread.
class ForestStrokeSpriteCache {
public:
    static constexpr std::int64_t kByteBudget = std::int64_t{16} << 20;
    static constexpr int kPhaseSteps = 256;
    static constexpr int kLargestSide = 256;

    struct Key {
        // The stroke's points and width.
        std::uint64_t shape = 0;
        QRgb colour = 0;
        // The device scale's bits.
        std::uint64_t scale = 0;
        int phaseX = 0;
        int phaseY = 0;
        bool antialiased = true;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };

    // Where a stroke lands in device pixels: the whole pixel its corner falls in and the step within
    // it, and the picture's margin around the stroke.
    struct Placement {
        Key key;
        QPoint corner;
        int margin = 0;
        QSize size;
        double left = 0.0;
        double top = 0.0;
        // Whether the stroke is small enough to keep as a picture.
        bool fits = false;
    };
    static Placement place(const std::vector<ForestPoint>& points, double width, const QColor& colour, double scale, QPointF offset,
                           bool antialiased);

    // A clear picture of the largest size with a painter kept on it, which draws stroke after stroke
    // at its corner without a picture and a painter made for each. One thread at a time.
    class Easel {
    public:
        Easel();
        ~Easel();
        Easel(const Easel&) = delete;
        Easel& operator=(const Easel&) = delete;
        // Clears the corner and draws the stroke there as `place` describes it; the stroke's picture
        // is `image()` cut to `placement.size` from the corner, until the next stroke.
        void draw(const std::vector<ForestPoint>& points, double width, const QColor& colour, double scale, const Placement& placement);
        const QImage& image() const { return m_image; }

    private:
        QImage m_image;
        std::unique_ptr<QPainter> m_painter;
    };

    static ForestStrokeSpriteCache& shared();

    // The picture, drawn now when missing.
    QImage sprite(const std::vector<ForestPoint>& points, double width, const QColor& colour, double scale, const Placement& placement);
    // The same drawn on `easel` without the cache, safe on any thread; null when the stroke is not kept.
    static QImage makeSprite(Easel& easel, const std::vector<ForestPoint>& points, double width, const QColor& colour, double scale,
                             const Placement& placement);
    bool holds(const Key& key) const { return m_sprites.contains(key); }
    // Takes a picture made elsewhere (`makeSprite` on a worker); one already held stays.
    void keep(const Key& key, QImage image);
    void clear();
    std::int64_t bytes() const { return m_bytes; }
    std::size_t size() const { return m_sprites.size(); }

private:
    struct Held {
        QImage image;
        std::uint64_t touched = 0;
    };
    void add(const Key& key, QImage image);
    // Lets the least recently drawn go until a quarter of the budget is free.
    void trim();
    std::unordered_map<Key, Held, KeyHash> m_sprites;
    std::uint64_t m_clock = 0;
    std::int64_t m_bytes = 0;
    std::unique_ptr<Easel> m_easel;
};

}  // namespace mirn
