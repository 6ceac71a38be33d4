/*
 * Draws the forest from the plate's cached cells. visibleOps picks and sorts the washes and ink
 * strokes in view; stampImages, or heldStamps followed by tintLacking, supplies the tinted stamps;
 * the drawOps functions then lay all washes first and all ink above them. Paper and grain are
 * separate passes over a given size. Labels go their own way: labelSites finds anchors,
 * placeLabels gives them frames clear of obstacles and of each other, and drawLabels paints them.
 * The growth reveals travel in lists parallel to the operations, so both must keep the same order.
 */
#include "forest/ForestRenderer.h"

#include "forest/ForestMap.h"
#include "forest/ForestPolyline.h"
#include "forest/ForestStrokeSpriteCache.h"
#include "forest/ForestWashStamp.h"
#include "forest/ForestWashStampCache.h"
#include "forest/ForestWashSpriteCache.h"
#include "forest/InkFlowGrowth.h"
#include "forest/InkPlate.h"
#include "platform/BackgroundWork.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <tuple>
#include <unordered_map>

namespace mirn {

namespace ForestRenderer {

namespace {

// Orders by depth first, then by the operation's index in its cell, then by cell. With each cell
// listed once no two keys are equal, so the drawing order depends neither on the order of the cell
// list nor on std::sort, which does not keep equal items in place.
struct RendererSortKey {
    double z;
    int emission;
    std::int64_t cellX;
    std::int64_t cellY;
    bool operator<(const RendererSortKey& o) const {
        return std::tie(z, emission, cellX, cellY) < std::tie(o.z, o.emission, o.cellX, o.cellY);
    }
};

// Rectangles that merely touch at an edge count as meeting.
bool rendererMeets(const ForestRect& a, const ForestRect& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// Returns indices instead of sorting the operations themselves, so that one order can be applied
// to the operations and to their parallel reveals.
std::vector<std::size_t> rendererOrder(const std::vector<RendererSortKey>& keys) {
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

// Moves the items out in the given order, so order must name each index once. A list of another
// length comes back unchanged: that is how the empty reveal lists pass through when nothing is
// growing.
template <class T>
std::vector<T> rendererPermuted(std::vector<T>& items, const std::vector<std::size_t>& order) {
    if (items.size() != order.size())
        return std::move(items);
    std::vector<T> out;
    out.reserve(items.size());
    for (std::size_t i : order)
        out.push_back(std::move(items[i]));
    return out;
}

}  // namespace

// The limits belong to the finer level: 0.7 already gives 1 and 1.8 already gives 2.
int detailLevel(double scale) { return scale < 0.7 ? 0 : (scale < 1.8 ? 1 : 2); }

QColor tokenColor(ForestInkToken token, bool dark) { return ForestInk::color(token, dark); }

void drawPaper(QPainter& painter, bool dark, QSizeF size) {
    painter.fillRect(QRectF(QPointF(0, 0), size), tokenColor(ForestInkToken::paper, dark));
}

// Takes the bounding range of the touched cells and widens it by margin on all four sides, a
// negative margin counting as 0. Two touched cells side by side with margin 1 give 4 * 3 = 12
// cells. A rectangle that touches no cell gives an empty list, whatever the margin.
std::vector<CellCoord> cells(const ForestRect& rect, int margin) {
    const std::vector<CellCoord> touched = CellCoord::cellsTouching(rect);
    if (touched.empty())
        return {};
    const int m = std::max(margin, 0);
    std::int64_t x0 = touched.front().x, x1 = x0, y0 = touched.front().y, y1 = y0;
    for (const CellCoord& c : touched) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    std::vector<CellCoord> out;
    for (std::int64_t x = x0 - m; x <= x1 + m; ++x)
        for (std::int64_t y = y0 - m; y <= y1 + m; ++y)
            out.push_back({x, y});
    return out;
}

// Copies out the operations that can be seen, so the result does not point into the plate's cells.
// Cells that are not cached are skipped, not built. Each test that drops an operation comes before
// the operation, its reveal and its sort key are stored; a test placed between those pushes would
// shift the lists against each other.
VisibleOps visibleOps(const std::vector<CellCoord>& cellList, int detail, bool recordsObstacles, InkPlate& plate, const ForestRect& visible,
                      double scale, const std::optional<ForestClockReading>& growth) {
    VisibleOps out;
    const bool revealing = growth && growth->inEffect();
    InkFlowGrowth* flow = revealing ? growth->clock.growth.get() : nullptr;
    // The smallest stroke worth drawing, divided by the scale to get plate units: at detail 0 and
    // scale 0.5, strokes whose longer side is under 1.6 / 0.5 = 3.2 are left out. A scale of zero
    // or less switches the filter off.
    const double smallest = (detail == 0 ? 1.6 : (detail == 1 ? 0.5 : 0.0));
    const double minSize = scale > 0.0 ? smallest / scale : 0.0;
    std::vector<RendererSortKey> washKeys;
    std::vector<RendererSortKey> inkKeys;
    const auto& catalogue = ForestWashStamp::catalogue();
    for (const CellCoord& c : cellList) {
        const PlateCell* cell = plate.cachedCell(c);
        if (!cell)
            continue;
        // parts stays null when there is no flow. revealOf then answers with the default reveal,
        // as it does for an index past the end of the list, so the operation still gets an entry
        // of its own while revealing.
        const InkFlowGrowth::CellParts* parts = flow ? flow->cellParts(c.x, c.y, cell->inkOps, cell->washOps) : nullptr;
        auto revealOf = [&](const std::vector<InkFlowGrowth::Part>* list, std::size_t k) {
            if (!list || k >= list->size())
                return InkFlowReveal{};
            return InkFlowGrowth::reveal((*list)[k], growth->clock.run, growth->elapsed);
        };
        auto takeWash = [&](std::size_t k) {
            const auto* stamp = std::get_if<WashStampOp>(&cell->washOps[k]);
            if (!stamp)
                return;
            // The square spans the full radius both ways and ignores aspect and rotation.
            const ForestRect square{stamp->center.x - stamp->radius, stamp->center.y - stamp->radius, stamp->center.x + stamp->radius,
                                    stamp->center.y + stamp->radius};
            if (!rendererMeets(square, visible))
                return;
            if (detail == 0 && (stamp->isFineDetail || stamp->isBedFeature))
                return;
            // Recorded before the reveal is looked at, so a wash that has not appeared yet already
            // keeps its place as an obstacle and the obstacles do not change while the forest
            // grows in.
            if (recordsObstacles) {
                // The index range is tested first because the catalogue is indexed right after it.
                const bool canopyOrShadow = stamp->stampIndex >= 0 && stamp->stampIndex < ForestWashStamp::kCount &&
                                            (catalogue[static_cast<std::size_t>(stamp->stampIndex)].family == ForestWashStamp::Family::canopy ||
                                             catalogue[static_cast<std::size_t>(stamp->stampIndex)].family == ForestWashStamp::Family::shadow);
                if (stamp->isFeature || canopyOrShadow)
                    out.obstacles.push_back(square);
            }
            if (revealing) {
                const InkFlowReveal reveal = revealOf(parts ? &parts->wash : nullptr, k);
                if (reveal.fade <= kRevealThreshold || reveal.drawn <= kRevealThreshold)
                    return;
                out.washReveals.push_back(reveal);
            }
            out.washes.push_back(*stamp);
            washKeys.push_back({stamp->zAnchorY, static_cast<int>(k), c.x, c.y});
        };
        // nonBedWashIndices holds positions in washOps, so k means the same in both branches and
        // serves the sort key and the reveal lookup alike.
        if (detail == 0) {
            for (int k : cell->nonBedWashIndices)
                takeWash(static_cast<std::size_t>(k));
        } else {
            for (std::size_t k = 0; k < cell->washOps.size(); ++k)
                takeWash(k);
        }
        for (std::size_t k = 0; k < cell->inkOps.size(); ++k) {
            const auto* stroke = std::get_if<InkStrokeOp>(&cell->inkOps[k]);
            if (!stroke)
                continue;
            if (detail == 0 && stroke->token == ForestInkToken::inkFaint)
                continue;
            if (!rendererMeets(stroke->bounds, visible))
                continue;
            // The longer side decides, so a long thin stroke stays even when its other side is
            // close to zero.
            if (std::max(stroke->bounds.maxX - stroke->bounds.minX, stroke->bounds.maxY - stroke->bounds.minY) < minSize)
                continue;
            if (recordsObstacles && stroke->isFeature)
                out.obstacles.push_back(stroke->bounds);
            if (revealing) {
                const InkFlowReveal reveal = revealOf(parts ? &parts->ink : nullptr, k);
                if (reveal.fade <= kRevealThreshold || reveal.drawn <= kRevealThreshold)
                    continue;
                out.inkReveals.push_back(reveal);
            }
            out.inks.push_back(*stroke);
            inkKeys.push_back({stroke->zAnchorY, static_cast<int>(k), c.x, c.y});
        }
    }
    // Both orders are worked out from the keys before anything is moved, and each is then used
    // twice, for the operations and for their reveals. Sorting a reveal list by itself would pair
    // it with the wrong operations.
    const std::vector<std::size_t> washOrder = rendererOrder(washKeys);
    const std::vector<std::size_t> inkOrder = rendererOrder(inkKeys);
    out.washes = rendererPermuted(out.washes, washOrder);
    out.inks = rendererPermuted(out.inks, inkOrder);
    out.washReveals = rendererPermuted(out.washReveals, washOrder);
    out.inkReveals = rendererPermuted(out.inkReveals, inkOrder);
    return out;
}

// Fetches one image for each distinct stamp and token. Neighbouring washes often share a key, so
// comparing with the last one spares the map lookup for a whole run of them.
StampImages stampImages(const VisibleOps& ops, bool dark, int seasonDay) {
    ForestWashStampCache& cache = ForestWashStampCache::shared();
    StampImages images;
    std::optional<ForestWashStampCache::Key> last;
    for (const WashStampOp& w : ops.washes) {
        const ForestWashStampCache::Key key{w.stampIndex, w.token, dark, seasonDay};
        if (key == last)
            continue;
        last = key;
        if (!images.contains(key))
            images.emplace(key, cache.tintedImage(w.stampIndex, w.token, dark, seasonDay));
    }
    return images;
}

// Splits the keys the washes need in two: those the cache already holds get their image here, and
// the others are listed once each in lacking. The result is complete for drawing only after
// tintLacking has run on it; until then washes with a lacking stamp are skipped.
HeldStamps heldStamps(const VisibleOps& ops, bool dark, int seasonDay) {
    ForestWashStampCache& cache = ForestWashStampCache::shared();
    HeldStamps held;
    for (const WashStampOp& w : ops.washes) {
        const ForestWashStampCache::Key key{w.stampIndex, w.token, dark, seasonDay};
        if (held.images.contains(key) || std::find(held.lacking.begin(), held.lacking.end(), key) != held.lacking.end())
            continue;
        if (cache.holds(key))
            held.images.emplace(key, cache.tintedImage(key.stampIndex, key.token, key.isDark, key.seasonDay));
        else
            held.lacking.push_back(key);
    }
    return held;
}

// Fills in what heldStamps left open and empties the list, so a second call finds nothing to do.
// The images that came out non-null are also returned with their keys.
std::vector<std::pair<ForestWashStampCache::Key, QImage>> tintLacking(HeldStamps& stamps) {
    std::vector<std::pair<ForestWashStampCache::Key, QImage>> tints;
    for (const ForestWashStampCache::Key& key : stamps.lacking) {
        QImage tinted = ForestWashStampCache::makeTinted(key);
        // A null image is stored too; the drawing code tests for it and skips the wash. The copy
        // shares its pixels and its cacheKey with the returned image, since QImage shares data
        // implicitly.
        stamps.images.emplace(key, tinted);
        if (!tinted.isNull())
            tints.emplace_back(key, std::move(tinted));
    }
    stamps.lacking.clear();
    return tints;
}

// Fetches the stamps itself and draws through the shared sprite caches.
void drawOps(const VisibleOps& ops, QPainter& painter, bool dark, const std::set<std::uint64_t>& todaySessionKeys, int seasonDay) {
    drawOpsWith(ops, painter, dark, todaySessionKeys, seasonDay, stampImages(ops, dark, seasonDay), &ForestWashSpriteCache::shared(),
                &ForestStrokeSpriteCache::shared());
}

// Takes stamps fetched beforehand and passes no wash sprite cache, so each wash sprite is made for
// the one draw.
void drawOps(const VisibleOps& ops, QPainter& painter, bool dark, const std::set<std::uint64_t>& todaySessionKeys, int seasonDay,
             const StampImages& images) {
    drawOpsWith(ops, painter, dark, todaySessionKeys, seasonDay, images, nullptr);
}

// Rounds rotation and size so that nearly equal washes share one sprite. The second remainder
// brings negative turns into range: with 360 steps a quarter turn backwards is -90, which becomes
// 270. Sizes are at least one pixel, since a tiny wash would otherwise round to nothing.
ForestWashSpriteCache::Key washSpriteKey(const WashStampOp& w, std::int64_t tintedKey, double sx, double sy) {
    const double width = 2.0 * w.radius * sx;
    const double height = 2.0 * w.radius * w.aspect * sy;
    constexpr int steps = ForestWashSpriteCache::kTurnSteps;
    const int turn = ((static_cast<int>(std::lround(w.rotation / (2.0 * std::numbers::pi) * steps)) % steps) + steps) % steps;
    return {tintedKey, turn, std::max(1, static_cast<int>(std::lround(width))), std::max(1, static_cast<int>(std::lround(height)))};
}

namespace {

// Each wash as its stamp turned and sized to whole device pixels, laid on the nearest whole pixel: a
// plain blend instead of a transformed fetch, and the same pixels whichever painter lays it.
void drawWashSprites(const VisibleOps& ops, QPainter& painter, bool dark, int seasonDay, const StampImages& images,
                     ForestWashSpriteCache* sprites) {
    // Read before the world transform is replaced below, because the wash centres are still mapped
    // through it.
    const QTransform toDevice = painter.deviceTransform();
    const QTransform world = painter.worldTransform();
    // What the device adds to the world transform (a high-density screen's scale, a redirection's
    // offset); undone while the sprites are laid in device pixels.
    const QTransform deviceOnly = world.inverted() * toDevice;
    // The diagonal entries are the true scales only because drawOpsWith comes here solely for
    // views without rotation or shear.
    const double sx = toDevice.m11();
    const double sy = toDevice.m22();
    const double baseOpacity = painter.opacity();
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    // Whole pixels onto whole pixels: the plain blend, never a filtered fetch.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Cancels what the device adds, so that painter coordinates are device pixels. On a screen
    // with scale 2 the world transform becomes one half, and both together leave lengths
    // unchanged.
    painter.setWorldTransform(deviceOnly.inverted());
    // Washes of one stamp and tint often follow each other: the stamp is looked up once for them.
    std::optional<ForestWashStampCache::Key> lastStamp;
    const QImage* tinted = nullptr;
    std::int64_t tintedKey = 0;
    ForestWashSpriteCache::Sprite made;
    for (std::size_t i = 0; i < ops.washes.size(); ++i) {
        const WashStampOp& w = ops.washes[i];
        const InkFlowReveal reveal = i < ops.washReveals.size() ? ops.washReveals[i] : InkFlowReveal{};
        const ForestWashStampCache::Key stamp{w.stampIndex, w.token, dark, seasonDay};
        if (stamp != lastStamp) {
            lastStamp = stamp;
            const auto it = images.find(stamp);
            tinted = it == images.end() || it->second.isNull() ? nullptr : &it->second;
            // Identifies the tinted pixels in the sprite key. Copies of one QImage keep the same
            // cacheKey until they are changed, so a stamp handed over as a copy still finds its
            // sprites.
            tintedKey = tinted ? tinted->cacheKey() : 0;
        }
        if (!tinted)
            continue;
        // A swelling wash is its full sprite drawn smaller, not a sprite made afresh every frame.
        const double width = 2.0 * w.radius * sx;
        const double height = 2.0 * w.radius * w.aspect * sy;
        // Leaves out washes under half a pixel either way: 4 pixels at swell 0.1 are 0.4 and are
        // skipped. The negated form also drops a NaN size.
        if (!(width * reveal.swell >= 0.5 && height * reveal.swell >= 0.5))
            continue;
        // The key uses the full size without the swell, so it stays the same through the growth.
        const ForestWashSpriteCache::Key key = washSpriteKey(w, tintedKey, sx, sy);
        // made is declared outside the loop because the reference below is bound to it when there
        // is no cache.
        if (!sprites)
            made = ForestWashSpriteCache::makeSprite(*tinted, key);
        const ForestWashSpriteCache::Sprite& sprite = sprites ? sprites->sprite(*tinted, key) : made;
        if (sprite.image.isNull())
            continue;
        const QPointF at = toDevice.map(QPointF(w.center.x, w.center.y));
        painter.setOpacity(baseOpacity * w.opacity * reveal.fade);
        if (reveal.swell != 1.0) {
            // The image's corner as seen from the wash's centre; scaling this offset together with
            // the size makes the wash grow from its centre. With bounds 20 wide and corner x at 3
            // it is -7, so at swell 0.5 the image starts 3.5 pixels left of the centre.
            const QPointF from = QPointF(sprite.corner) - QPointF(sprite.bounds.width() / 2.0, sprite.bounds.height() / 2.0);
            painter.drawImage(QRectF(at + from * reveal.swell, QSizeF(sprite.image.size()) * reveal.swell), sprite.image);
            continue;
        }
        // Rounds the corner of the whole bounds and then adds the image's whole-pixel offset
        // within them. A centre at 100.3 with bounds 21 wide gives 89.8, so 90, and a corner x of
        // 3 puts the image at 93.
        painter.drawImage(QPoint(static_cast<int>(std::lround(at.x() - sprite.bounds.width() / 2.0)),
                                 static_cast<int>(std::lround(at.y() - sprite.bounds.height() / 2.0))) +
                              sprite.corner,
                          sprite.image);
    }
    // The three settings changed above are put back by hand, as there is no save and restore
    // around the loop.
    painter.setOpacity(baseOpacity);
    painter.setWorldTransform(world);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

}  // namespace

namespace {

// A session key of 0 is not boosted, whatever the set contains. The cap keeps a boosted stroke
// from exceeding full opacity.
double strokeOpacity(const InkStrokeOp& s, const std::set<std::uint64_t>& todaySessionKeys) {
    if (s.sessionKey != 0 && todaySessionKeys.contains(s.sessionKey))
        return std::min(s.opacity * kTodayBoost, 1.0);
    return s.opacity;
}

// Scales the token's own alpha by steps out of kDensitySteps. Going by whole steps limits how many
// colours one token can take, which lets strokes share colours and pictures.
QColor shaded(ForestInkToken token, bool dark, int steps) {
    QColor c = tokenColor(token, dark);
    c.setAlphaF(static_cast<float>(c.alphaF() * std::clamp(steps, 0, kDensitySteps) / double(kDensitySteps)));
    return c;
}

}  // namespace

// Must round exactly as drawOpsWith does for its settled density: the colour is part of what a
// stroke picture is asked for by, and another rounding would ask for a different picture.
QColor settledStrokeColour(const InkStrokeOp& stroke, bool dark, const std::set<std::uint64_t>& todaySessionKeys) {
    return shaded(stroke.token, dark, static_cast<int>(std::round(strokeOpacity(stroke, todaySessionKeys) * kDensitySteps)));
}

// Draws washes, then ink. Both caches may be null, in which case the pictures are made during the
// call. A wash whose stamp is absent from images or null is left out, so images should cover the
// keys of ops.washes for the same dark and seasonDay. The painter's opacity is a base that the
// opacities of the operations multiply.
void drawOpsWith(const VisibleOps& ops, QPainter& painter, bool dark, const std::set<std::uint64_t>& todaySessionKeys, int seasonDay,
                 const StampImages& images, ForestWashSpriteCache* sprites, ForestStrokeSpriteCache* strokes) {
    const QTransform toDevice = painter.deviceTransform();
    // Sprites need a view that neither turns, flips nor stretches the plate, as every forest view is.
    const bool even =
        toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0.0 && std::abs(toDevice.m11() - toDevice.m22()) <= 1e-9 * toDevice.m11();
    if (even) {
        drawWashSprites(ops, painter, dark, seasonDay, images, sprites);
    } else {
        // For views the sprites cannot serve, the painter itself turns and scales the tinted
        // stamp. Rotation is stored in radians while QPainter::rotate takes degrees, hence the
        // conversion below.
        const double baseOpacity = painter.opacity();
        for (std::size_t i = 0; i < ops.washes.size(); ++i) {
            const WashStampOp& w = ops.washes[i];
            const InkFlowReveal reveal = i < ops.washReveals.size() ? ops.washReveals[i] : InkFlowReveal{};
            const auto it = images.find(ForestWashStampCache::Key{w.stampIndex, w.token, dark, seasonDay});
            if (it == images.end() || it->second.isNull())
                continue;
            const double r = w.radius * reveal.swell;
            painter.save();
            painter.setOpacity(baseOpacity * w.opacity * reveal.fade);
            painter.translate(w.center.x, w.center.y);
            painter.rotate(w.rotation * 180.0 / std::numbers::pi);
            painter.drawImage(QRectF(-r, -r * w.aspect, 2.0 * r, 2.0 * r * w.aspect), it->second);
            painter.restore();
        }
    }
    std::unordered_map<int, QColor> shadings;
    QPolygonF line;
    const QTransform world = painter.worldTransform();
    // What the device adds to the world transform, undone while stroke pictures are laid in device pixels.
    const QTransform inDevicePixels = (world.inverted() * toDevice).inverted();
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    // Tells which transform the painter has now: device pixels while pictures are laid, the world
    // transform while lines are drawn. It switches only when the kind of stroke changes, so a run
    // of pictures costs one switch. Each new path through the loop must keep the flag and the
    // painter in step.
    bool laying = false;
    // Without a cache each stroke is drawn on one easel and laid from there.
    std::unique_ptr<ForestStrokeSpriteCache::Easel> easel;
    for (std::size_t i = 0; i < ops.inks.size(); ++i) {
        const InkStrokeOp& s = ops.inks[i];
        const InkFlowReveal reveal = i < ops.inkReveals.size() ? ops.inkReveals[i] : InkFlowReveal{};
        const double opacity = strokeOpacity(s, todaySessionKeys);
        // Opacity and fade are rounded together into one density step, which fixes the alpha of
        // this stroke.
        const int density = static_cast<int>(std::round(reveal.fade * opacity * kDensitySteps));
        auto shading = [&](int steps) -> QColor {
            // One number for token and step. As steps stay within 0 to kDensitySteps, the ranges
            // of two tokens cannot overlap: with 10 steps token 2 takes 22 to 32 and token 3
            // starts at 33.
            const int shadingKey = static_cast<int>(s.token) * (kDensitySteps + 1) + std::clamp(steps, 0, kDensitySteps);
            auto sh = shadings.find(shadingKey);
            if (sh == shadings.end())
                sh = shadings.emplace(shadingKey, shaded(s.token, dark, steps)).first;
            return sh->second;
        };
        const QColor ink = shading(density);
        // A whole stroke is laid from its picture; one still being drawn out changes every frame.
        if (even && reveal.drawn >= 1.0 && s.points.size() >= 2) {
            // A stroke fading in is its finished picture laid fainter, not a picture made for every step
            // of its fade.
            const int settled = static_cast<int>(std::round(opacity * kDensitySteps));
            // Only a cached picture is laid fainter. Without a cache the stroke is drawn afresh
            // anyway, so it takes the faded ink directly.
            const bool fading = strokes && density < settled;
            const QColor colour = fading ? shading(settled) : ink;
            const ForestStrokeSpriteCache::Placement placement = ForestStrokeSpriteCache::place(
                s.points, s.width, colour, toDevice.m11(), QPointF(toDevice.dx(), toDevice.dy()), antialiased);
            // A stroke whose placement does not fit falls through to the plain polyline below.
            if (placement.fits) {
                if (!laying) {
                    painter.setWorldTransform(inDevicePixels);
                    laying = true;
                }
                // The picture has a margin around the stroke, so its top left corner lies that
                // much before the placement's corner.
                const QPoint at = placement.corner - QPoint(placement.margin, placement.margin);
                if (strokes) {
                    // Nothing would show, so no picture is asked for. Past this point density is
                    // at least 1, and a fading stroke's settled density is larger still, so the
                    // division below cannot be by zero.
                    if (density <= 0)
                        continue;
                    const QImage picture = strokes->sprite(s.points, s.width, colour, toDevice.m11(), placement);
                    if (picture.isNull())
                        continue;
                    if (fading) {
                        const double base = painter.opacity();
                        // The picture already carries the settled alpha, so the ratio brings it
                        // down to the current step: density 3 of settled 12 lays it at a quarter.
                        painter.setOpacity(base * density / settled);
                        painter.drawImage(at, picture);
                        painter.setOpacity(base);
                    } else {
                        painter.drawImage(at, picture);
                    }
                } else {
                    if (!easel)
                        easel = std::make_unique<ForestStrokeSpriteCache::Easel>();
                    easel->draw(s.points, s.width, ink, toDevice.m11(), placement);
                    // The easel is shared by the strokes of this call, so the source rectangle
                    // takes only the area that belongs to this one.
                    painter.drawImage(QRectF(at, QSizeF(placement.size)), easel->image(), QRectF(QPointF(0, 0), QSizeF(placement.size)));
                }
                continue;
            }
        }
        // The points and the pen width below are in plate units, so the world transform has to be
        // back before the line is drawn.
        if (laying) {
            painter.setWorldTransform(world);
            laying = false;
        }
        const std::vector<ForestPoint> pts = reveal.drawn >= 1.0 ? s.points : trimmed(s.points, reveal.drawn);
        if (pts.size() < 2)
            continue;
        line.resize(static_cast<qsizetype>(pts.size()));
        for (std::size_t k = 0; k < pts.size(); ++k)
            line[static_cast<qsizetype>(k)] = QPointF(pts[k].x, pts[k].y);
        QPen pen(ink, s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawPolyline(line);
    }
    // The last stroke may have been a picture; the caller gets its own transform back.
    if (laying)
        painter.setWorldTransform(world);
}

// Keeps the first part of the line by length, not by number of points. For (0,0), (4,0), (4,4) and
// 0.75 the target is 6 of 8: the first segment is kept whole and the second is cut halfway, at
// (4,2). A fraction of zero or less gives an empty list; 1 or more, or a line without length,
// gives the points unchanged.
std::vector<ForestPoint> trimmed(const std::vector<ForestPoint>& points, double fraction) {
    if (points.size() < 2)
        return fraction <= 0.0 ? std::vector<ForestPoint>{} : points;
    if (fraction <= 0.0)
        return {};
    const double total = ForestPolyline::length(points);
    if (fraction >= 1.0 || total == 0.0)
        return points;
    const double target = total * fraction;
    std::vector<ForestPoint> out{points.front()};
    double run = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double seg = std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
        if (run + seg <= target) {
            run += seg;
            out.push_back(points[i]);
            continue;
        }
        // seg cannot be zero here: run is at most target, and run + seg is greater than it.
        const double f = (target - run) / seg;
        out.push_back({points[i - 1].x + (points[i].x - points[i - 1].x) * f, points[i - 1].y + (points[i].y - points[i - 1].y) * f});
        break;
    }
    return out;
}

// Collects the sessions of one calendar day in the given zone. A branch's first point is passed
// over, even when its date falls on that day, and branches with fewer than two points add nothing.
std::set<std::uint64_t> sessionKeys(const ForestMap& map, const QDate& day, const QTimeZone& zone) {
    std::set<std::uint64_t> keys;
    const QDateTime start = day.startOfDay(zone);
    // The next day's own start is used instead of adding 24 hours, since days with a clock change
    // are shorter or longer.
    const QDateTime next = day.addDays(1).startOfDay(zone);
    if (!start.isValid() || !next.isValid())
        return keys;
    const platform::Date from = platform::Date::fromQDateTime(start);
    const platform::Date to = platform::Date::fromQDateTime(next);
    for (const Branch& b : map.branches) {
        if (b.points.size() < 2)
            continue;
        for (std::size_t i = 1; i < b.points.size(); ++i)
            if (!(b.points[i].date < from) && b.points[i].date < to)
                keys.insert(PlateOps::sessionKey(b.points[i].sessionID));
    }
    return keys;
}

// Loaded and converted once, on first use. If the resource cannot be read the image stays null,
// which the grain functions test for.
const QImage& grainImage() {
    static const QImage image = QImage(QStringLiteral(":/forest/forest_paper_grain.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// The grain in its defining form, with real blend modes: it darkens light paper and lightens dark
// paper. grainVeil derives its pictures from this, so a change to the opacities or modes here
// carries over to them. The last tiles may reach past size: a width of 600 takes tiles at 0 and
// 512.
void drawGrainBlend(QPainter& painter, bool dark, QSizeF size) {
    const QImage& grain = grainImage();
    if (grain.isNull() || size.width() <= 0 || size.height() <= 0)
        return;
    painter.save();
    painter.setCompositionMode(dark ? QPainter::CompositionMode_Screen : QPainter::CompositionMode_Multiply);
    painter.setOpacity(painter.opacity() * (dark ? 0.05 : 0.055));
    for (double y = 0; y < size.height(); y += 512)
        for (double x = 0; x < size.width(); x += 512)
            painter.drawImage(QRectF(x, y, 512, 512), grain);
    painter.restore();
}

const QImage& grainVeil(bool dark) {
    // The light grain multiplies each pixel by a factor g of its own, as black with alpha 1 - g laid
    // over it does; the dark grain screens it, as white with the grain's own alpha does. The factors
    // come from the blend itself, drawn on white and on black.
    static const auto veilOf = [](bool darkVeil) {
        QImage base(kGrainPeriod, kGrainPeriod, QImage::Format_ARGB32_Premultiplied);
        base.fill(darkVeil ? Qt::black : Qt::white);
        {
            QPainter p(&base);
            drawGrainBlend(p, darkVeil, base.size());
        }
        // Without grain there is no veil, and drawGrain then leaves the paper as it is.
        if (grainImage().isNull())
            return QImage();
        QImage out(base.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < base.height(); ++y) {
            const QRgb* from = reinterpret_cast<const QRgb*>(base.constScanLine(y));
            QRgb* to = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < base.width(); ++x) {
                // On white a blended red of 252 gives black with alpha 3, which laid over white
                // gives 252 again. On black a red of 5 gives white with alpha 5, stored as 5 in
                // all four channels because the format is premultiplied. Only red is read, so this
                // holds for a grey grain.
                const int a = darkVeil ? qRed(from[x]) : 255 - qRed(from[x]);
                to[x] = darkVeil ? qRgba(a, a, a, a) : qRgba(0, 0, 0, a);
            }
        }
        return out;
    };
    // The first call builds both veils, whichever one was asked for. Static initialisation is
    // guarded, so a call from another thread meanwhile waits for the finished picture instead of
    // building a second one.
    static const QImage light = veilOf(false);
    static const QImage darkVeil = veilOf(true);
    return dark ? darkVeil : light;
}

// Starts the building ahead of the first drawing. The static flag makes later calls do nothing.
void prepareGrainVeils() {
    static const bool started = [] {
        // Not Qt's global pool: the painter splits large fills over it and waits for them.
        platform::backgroundPool().start([] {
            grainVeil(false);
            grainVeil(true);
        });
        return true;
    }();
    Q_UNUSED(started);
}

// Lays the finished veil with the painter's current composition mode, without setting a blend mode
// as drawGrainBlend does. Tiles start at the painter's origin, so the grain moves with its
// transform.
void drawGrain(QPainter& painter, bool dark, QSizeF size) {
    const QImage& veil = grainVeil(dark);
    if (veil.isNull())
        return;
    for (double y = 0; y < size.height(); y += kGrainPeriod)
        for (double x = 0; x < size.width(); x += kGrainPeriod)
            painter.drawImage(QPointF(x, y), veil);
}

// ---- labels ----

namespace {
double labelFontSize(LabelKind kind) { return kind == LabelKind::practice ? 14.0 : 11.0; }

// Gives the shared area, and 0 for rectangles that are apart. An overlap that is not finite also
// counts as 0, so that it cannot swamp the sums placeLabels compares.
double labelOverlap(const QRectF& a, const QRectF& b) {
    const QRectF i = a.intersected(b);
    if (i.isEmpty() || !std::isfinite(i.width()) || !std::isfinite(i.height()))
        return 0.0;
    return i.width() * i.height();
}
}  // namespace

// Side and vertical offset for 40 places, nearest first: r runs from 18 to 162 in steps of 16.
// Within a ring, right above comes first, then left above, right below and left below. placeLabels
// takes the first free one, so this order is the order of preference.
std::vector<std::pair<int, double>> labelCandidates() {
    std::vector<std::pair<int, double>> out;
    for (int i = 0; i < 10; ++i) {
        const double r = 18.0 + 16.0 * i;
        out.insert(out.end(), {{1, -r}, {-1, -r}, {1, r}, {-1, r}});
    }
    return out;
}

// mapRect gives the upright rectangle around the mapped one, so under a rotation the results are
// larger than the shapes they cover.
std::vector<QRectF> transformed(const std::vector<ForestRect>& rects, const QTransform& transform) {
    std::vector<QRectF> out;
    out.reserve(rects.size());
    for (const ForestRect& r : rects)
        out.push_back(transform.mapRect(QRectF(QPointF(r.minX, r.minY), QPointF(r.maxX, r.maxY))));
    return out;
}

// Lists at most one practice and one wood label for each branch. Their order matters later:
// placeLabels serves earlier sites first.
std::vector<LabelSite> labelSites(const ForestMap& map, const std::map<QUuid, QString>& practiceNames, const QTransform& transform,
                                  const QRectF& viewport) {
    std::vector<LabelSite> out;
    for (const Branch& b : map.branches) {
        if (b.points.empty())
            continue;
        if (auto it = practiceNames.find(b.habitID); it != practiceNames.end() && !it->second.isEmpty()) {
            // Searches from the end, so the name sits at the last point that is in view and moves
            // back along the branch when its tip is outside. With no point in view the branch gets
            // no practice label.
            for (auto p = b.points.rbegin(); p != b.points.rend(); ++p) {
                const QPointF at = transform.map(QPointF(p->position.x, p->position.y));
                if (viewport.contains(at)) {
                    out.push_back({it->second, at, LabelKind::practice});
                    break;
                }
            }
        }
        if (auto it = map.woodLabels.find(b.habitID); it != map.woodLabels.end() && !it->second.isEmpty() && b.points.size() >= 2) {
            // Takes the point about 62 % along by number of points: with 11 points 0.62 * 10 = 6.2
            // gives index 6. Unlike the practice name, this anchor is not tested against the
            // viewport.
            const auto index = std::max<std::size_t>(static_cast<std::size_t>(std::round(0.62 * static_cast<double>(b.points.size() - 1))), 1);
            const ForestPoint p = b.points[index].position;
            out.push_back({it->second, transform.map(QPointF(p.x, p.y)), LabelKind::wood});
        }
    }
    return out;
}

// Places the labels one after another without moving earlier ones; each placed label becomes
// something the next must avoid. A viewport of infinite size means no bounds: neither the fit test
// nor the final shift is applied.
std::vector<PlacedLabel> placeLabels(const std::vector<LabelSite>& sites, const std::vector<QRectF>& obstacles, const QRectF& viewport) {
    const bool bounded = std::isfinite(viewport.width()) && std::isfinite(viewport.height());
    const auto candidates = labelCandidates();
    std::vector<PlacedLabel> placed;
    for (const LabelSite& site : sites) {
        const double s = labelFontSize(site.kind);
        // The size is estimated from the number of characters, without font metrics: a practice
        // name of 4 letters gets 4 * 0.55 * 14 + 2 = 32.8 by 1.45 * 14 = 20.3.
        const double w = static_cast<double>(site.text.size()) * 0.55 * s + 2.0;
        const double h = 1.45 * s;
        auto frameOf = [&](const std::pair<int, double>& c) {
            // Leaves 9 units between the anchor and the nearer edge, whichever side the label is
            // on.
            const double x = c.first > 0 ? site.at.x() + 9.0 : site.at.x() - 9.0 - w;
            return QRectF(x, site.at.y() + c.second - h / 2.0, w, h);
        };
        auto overlap = [&](const QRectF& f) {
            double sum = 0.0;
            for (const PlacedLabel& p : placed)
                sum += labelOverlap(f, p.frame.adjusted(-5, -5, 5, 5));
            for (const QRectF& o : obstacles)
                sum += labelOverlap(f, o);
            return sum;
        };
        // Returns the first candidate free of any overlap, or else the one with the least; the
        // strict comparison leaves ties to the earlier one. It is empty only when test is on and
        // no candidate lies inside the viewport.
        auto pass = [&](bool test) -> std::optional<QRectF> {
            std::optional<QRectF> best;
            double bestOverlap = 0.0;
            for (const auto& c : candidates) {
                const QRectF f = frameOf(c);
                if (test && !viewport.contains(f))
                    continue;
                const double o = overlap(f);
                if (o <= 0.0)
                    return f;
                if (!best || o < bestOverlap) {
                    best = f;
                    bestOverlap = o;
                }
            }
            return best;
        };
        // The second pass ignores the viewport and there are candidates to choose from, so the
        // frame is set before it is read.
        std::optional<QRectF> frame = pass(bounded);
        if (!frame)
            frame = pass(false);
        QRectF f = *frame;
        // Pushes the frame back inside, provided it can fit at all: in a viewport from 0 to 200, a
        // label 32.8 wide at x = 180 moves to 167.2.
        if (bounded && viewport.width() >= f.width() && viewport.height() >= f.height()) {
            f.moveLeft(std::min(std::max(f.x(), viewport.left()), viewport.right() - w));
            f.moveTop(std::min(std::max(f.y(), viewport.top()), viewport.bottom() - h));
        }
        placed.push_back({site.text, f, site.at, site.kind});
    }
    return placed;
}

void drawLabels(const std::vector<PlacedLabel>& labels, QPainter& painter, bool dark) {
    const QColor ink = tokenColor(ForestInkToken::ink, dark);
    for (const PlacedLabel& label : labels) {
        const bool practice = label.kind == LabelKind::practice;
        QFont font(QStringLiteral("serif"));
        font.setStyleHint(QFont::Serif);
        font.setPointSizeF(labelFontSize(label.kind));
        font.setItalic(!practice);
        QColor c = ink;
        // Comes to 0.82 for practice names and 0.45 * 0.9 = 0.405 for wood labels, so the latter
        // stay in the background.
        c.setAlphaF(static_cast<float>((practice ? 1.0 : 0.45) * (practice ? 0.82 : 0.9)));
        painter.setFont(font);
        painter.setPen(c);
        painter.drawText(label.frame, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, label.text);
        if (!practice)
            continue;
        const double b = label.frame.bottom() - 2.24;
        // The underline follows the estimated text width without the 2 units of slack in the
        // frame, and does not run past the frame.
        const double L = std::min(static_cast<double>(label.text.size()) * 14.0 * 0.55, label.frame.width());
        // About one piece for every 7 units, but at least 4: ten letters give 77 / 7 = 11 pieces,
        // while four letters give 30.8 and are raised to 4.
        int n = static_cast<int>(L / 7.0);
        if (n < 5)
            n = 4;
        // Seeded by the text, so a name has the same underline at every repaint instead of one
        // that flickers.
        const auto ph = ForestPolyline::wobblePhases(fnv1a(label.text));
        QPolygonF line;
        constexpr double tau = 2.0 * std::numbers::pi;
        for (int i = 0; i <= n; ++i) {
            const double d = L * i / n;
            // Four sine waves of unrelated lengths, so no short repeat shows. Their weights add up
            // to 1.16, which keeps the line within 0.55 * 1.16 = 0.638 units of b.
            line << QPointF(label.frame.left() + d, b + 0.55 * (0.62 * std::sin(tau * d / 96.0 + ph[0]) + 0.28 * std::sin(tau * d / 31.0 + ph[1]) +
                                                               0.16 * std::sin(tau * d / 17.5 + ph[2]) + 0.1 * std::sin(tau * d / 11.3 + ph[3])));
        }
        QColor u = ink;
        u.setAlphaF(0.55f);
        QPen pen(u, 0.7, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawPolyline(line);
    }
}

// Paints a soft halo, a solid dot and a thin ring, in that order, so the dot and ring lie on top.
// The radii are in the painter's own units and grow with its transform.
void drawFocusMarker(QPainter& painter, bool dark, QPointF at) {
    const QColor c = tokenColor(ForestInkToken::washOchre, dark);
    QRadialGradient halo(at, 22.0, at);
    auto faded = [&](double a) {
        QColor k = c;
        k.setAlphaF(static_cast<float>(a));
        return k;
    };
    // Stops are fractions of the radius 22. Inside the first one, 2 units from the centre, the
    // colour stays even.
    halo.setColorAt(2.0 / 22.0, faded(0.38));
    halo.setColorAt((2.0 + 10.0) / 22.0, faded(0.09));
    halo.setColorAt(1.0, faded(0.0));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(at, 22.0, 22.0);
    painter.setBrush(c);
    painter.drawEllipse(at, 4.5, 4.5);
    // Without this the ring would be filled and cover the halo and the dot inside it.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(faded(0.65), 1.2));
    painter.drawEllipse(at, 9.0, 9.0);
    painter.restore();
}

// 64-bit FNV-1a over the UTF-8 bytes: exclusive or first, then multiply, wrapping on overflow.
// Unlike qHash it takes no per-process seed, so a text has the same hash in each run.
std::uint64_t fnv1a(const QString& text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : text.toUtf8()) {
        // char may be signed; without the cast, bytes from 0x80 up would be sign-extended and
        // change the upper bits as well.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

}  // namespace ForestRenderer

}  // namespace mirn
