#pragma once

#include "forest/ForestLifecycleClock.h"
#include "forest/ForestMiniatures.h"
#include "forest/ForestWashSpriteCache.h"
#include "forest/ForestWashStampCache.h"
#include "forest/PlateOps.h"

#include <QDate>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimeZone>
#include <QTransform>
#include <QUuid>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class QPainter;

namespace mirn {

class ForestStrokeSpriteCache;
class InkPlate;
struct CellCoord;
struct ForestMap;

// The painter of forest pictures: paper, the cached cells of a plate, grain and labels. Holds no
// state; it reads only cells the plate has already composed.
namespace ForestRenderer {

inline constexpr double kRevealThreshold = 0.0005;
inline constexpr double kTodayBoost = 1.6;
inline constexpr int kDensitySteps = 50;

struct VisibleOps {
    std::vector<WashStampOp> washes;
    std::vector<InkStrokeOp> inks;
    std::vector<InkFlowReveal> washReveals;
    std::vector<InkFlowReveal> inkReveals;
    std::vector<ForestRect> obstacles;
};

// 0 below a scale of 0.7, 1 below 1.8, otherwise 2.
int detailLevel(double scale);
QColor tokenColor(ForestInkToken token, bool dark);
void drawPaper(QPainter& painter, bool dark, QSizeF size);
// The cells a plate rectangle touches, widened by a margin (negative counts as 0), column by column.
std::vector<CellCoord> cells(const ForestRect& rect, int margin);
// The visible washes and strokes of the cached cells, each list in paint order; marks the cells used.
// While a growth run plays (`growth` in effect) each one carries its reveal, and operations not yet
// visible are left out.
VisibleOps visibleOps(const std::vector<CellCoord>& cells, int detail, bool recordsObstacles, InkPlate& plate, const ForestRect& visible,
                      double scale, const std::optional<ForestClockReading>& growth = std::nullopt);
// All washes, then all strokes, into a painter that already carries the plate-to-view transform.
void drawOps(const VisibleOps& ops, QPainter& painter, bool dark, const std::set<std::uint64_t>& todaySessionKeys, int seasonDay);
// The tinted stamp images the washes of `ops` use. Taken on the main thread, they let `drawOps`
// paint into an image on another thread.
using StampImages = std::unordered_map<ForestWashStampCache::Key, QImage, ForestWashStampCache::KeyHash>;
StampImages stampImages(const VisibleOps& ops, bool dark, int seasonDay);
// For painting on a worker: the stamps `ops` lay that the shared cache holds tinted, and the keys of
// those it lacks, which `tintLacking` tints there (the shared cache is the main thread's).
struct HeldStamps {
    StampImages images;
    std::vector<ForestWashStampCache::Key> lacking;
};
HeldStamps heldStamps(const VisibleOps& ops, bool dark, int seasonDay);
// Tints the lacking stamps into `stamps.images`; the new tints, for the shared cache.
std::vector<std::pair<ForestWashStampCache::Key, QImage>> tintLacking(HeldStamps& stamps);
void drawOps(const VisibleOps& ops, QPainter& painter, bool dark, const std::set<std::uint64_t>& todaySessionKeys, int seasonDay,
             const StampImages& images);
// The same with the sprite caches to lay the washes and the whole strokes from; none makes each
// sprite afresh (any thread), with the same pixels.
void drawOpsWith(const VisibleOps& ops, QPainter& painter, bool dark, const std::set<std::uint64_t>& todaySessionKeys, int seasonDay,
                 const StampImages& images, ForestWashSpriteCache* sprites, ForestStrokeSpriteCache* strokes = nullptr);
// The sprite a wash is laid from at a device scale of sx by sy, for the tinted image of that cache key.
ForestWashSpriteCache::Key washSpriteKey(const WashStampOp& wash, std::int64_t tintedKey, double sx, double sy);
// The colour a whole stroke's picture is drawn in: its ink at its settled density, today's sessions
// bolder. A stroke fading in is that picture laid fainter.
QColor settledStrokeColour(const InkStrokeOp& stroke, bool dark, const std::set<std::uint64_t>& todaySessionKeys);
std::vector<ForestPoint> trimmed(const std::vector<ForestPoint>& points, double fraction);
// The keys of the sessions placed on `day` as `zone` counts it (the system's zone when none is
// given), whose strokes are drawn bolder.
std::set<std::uint64_t> sessionKeys(const ForestMap& map, const QDate& day, const QTimeZone& zone = QTimeZone::systemTimeZone());

// Paper grain: the bundled tile laid in 512-point squares, multiplied over a light picture and
// screened over a dark one; nothing when the tile is missing.
const QImage& grainImage();
inline constexpr int kGrainPeriod = 512;
void drawGrainBlend(QPainter& painter, bool dark, QSizeF size);
// The same darkening (or lightening) as a layer of black (or white) of the grain's alpha, which
// costs a plain blend instead of the blend modes; repeats every 512 points from the view's corner.
const QImage& grainVeil(bool dark);
// Makes both veils on a pooled thread, once per process, so the first paint that needs one finds it
// made (or waits only for the rest of its making).
void prepareGrainVeils();
void drawGrain(QPainter& painter, bool dark, QSizeF size);

// Labels, in view coordinates.
enum class LabelKind { practice = 0, wood = 1 };
struct LabelSite {
    QString text;
    QPointF at;
    LabelKind kind = LabelKind::practice;
    bool operator==(const LabelSite&) const = default;
};
struct PlacedLabel {
    QString text;
    QRectF frame;
    QPointF anchor;
    LabelKind kind = LabelKind::practice;
    bool operator==(const PlacedLabel&) const = default;
};
std::vector<std::pair<int, double>> labelCandidates();
std::vector<QRectF> transformed(const std::vector<ForestRect>& rects, const QTransform& transform);
std::vector<LabelSite> labelSites(const ForestMap& map, const std::map<QUuid, QString>& practiceNames, const QTransform& transform,
                                  const QRectF& viewport);
std::vector<PlacedLabel> placeLabels(const std::vector<LabelSite>& sites, const std::vector<QRectF>& obstacles, const QRectF& viewport);
void drawLabels(const std::vector<PlacedLabel>& labels, QPainter& painter, bool dark);
void drawFocusMarker(QPainter& painter, bool dark, QPointF at);
std::uint64_t fnv1a(const QString& text);

}  // namespace ForestRenderer

}  // namespace mirn
