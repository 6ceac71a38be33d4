/*
 * Checks the way from a composed plate to pixels and labels. A test composes cells on an InkPlate,
 * visibleOps gathers and filters their ops, and drawOps paints them. Cells have to be composed
 * first, since visibleOps reads only what the plate has cached. The image tests compare this route
 * with a fresh plate or a plain QPainter reference, exactly where the same steps run and within
 * small limits where kept pictures replace direct drawing. Other tests pin label placement, stamp
 * arithmetic, and the budgets and eviction order of the picture caches.
 */
#include "ForestFixtures.h"
#include "PlateFixtures.h"
#include "forest/ForestRenderer.h"
#include "forest/ForestStrokeSpriteCache.h"
#include "forest/ForestTileCache.h"
#include "forest/ForestWashStamp.h"
#include "forest/ForestWashSpriteCache.h"
#include "forest/ForestWashStampCache.h"
#include "forest/FrontierField.h"
#include "forest/InkPlate.h"
#include "platform/BackgroundWork.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <gtest/gtest.h>

namespace mirn {
namespace {

// Forest, seed and frontier are the same on each call, so two plates for the same day must compose
// the same ops. The tests that compare a warm plate with a fresh one depend on this.
std::shared_ptr<InkPlate> rendererPlate(int day) {
    const ForestMap map = ForestMap::build(test::matureForest(), 77, {});
    return std::make_shared<InkPlate>(map, FrontierField(map.branches, map.seed, {0, 0}, 40, 90, 170, 0), map.seed, 4096,
                                      ForestMaturity::Pace::fixed, day, 0.0, test::sketchBuilders());
}

// Paints a view of the plate centred on (cx, cy) at the given scale, composing its cells first.
QImage paintView(InkPlate& plate, bool dark, double cx, double cy, double scale, QSize size = {480, 300}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    ForestRenderer::drawPaper(p, dark, size);
    // Qt applies the last call first: a plate point is moved by (-cx, -cy), then scaled, then
    // moved to the middle of the image. With the default size, (cx, cy) lands on pixel (240, 150).
    QTransform toView;
    toView.translate(size.width() / 2.0, size.height() / 2.0);
    toView.scale(scale, scale);
    toView.translate(-cx, -cy);
    // The inverse turns the image's rectangle back into plate units. At scale 0.8 the 480 x 300
    // pixels show 600 x 375 units.
    const QRectF visible = toView.inverted().mapRect(QRectF(QPointF(0, 0), size));
    const ForestRect rect{visible.left(), visible.top(), visible.right(), visible.bottom()};
    const auto cells = ForestRenderer::cells(rect, 1);
    // Composes each cell into the plate's cache, as a cell missing there would leave a hole in the
    // picture.
    for (const CellCoord& c : cells)
        plate.cell(c);
    const auto ops = ForestRenderer::visibleOps(cells, ForestRenderer::detailLevel(scale), false, plate, rect, scale);
    // Paper and grain are laid in image pixels and only the ops in plate units, so the transform
    // must be undone before the grain is drawn.
    p.save();
    p.setTransform(toView);
    ForestRenderer::drawOps(ops, p, dark, {}, plate.season());
    p.restore();
    ForestRenderer::drawGrain(p, dark, size);
    return image;
}

TEST(ForestRendererTest, CellsOfAViewportWithTheirMargin) {
    // Cells are 220 units wide. The view touches columns 2 and 3 and rows -1 and 0, and a margin
    // of one cell on each side makes 4 x 4 = 16, from (1, -2) to (4, 1). Rows run fastest in the
    // list.
    const auto cells = ForestRenderer::cells({440, -220, 700, 10}, 1);
    ASSERT_EQ(cells.size(), 16u);
    EXPECT_EQ(cells.front(), (CellCoord{1, -2}));
    EXPECT_EQ(cells[1], (CellCoord{1, -1}));
    EXPECT_EQ(cells.back(), (CellCoord{4, 1}));
    // A negative margin counts as none: the 2 x 2 cells of the view remain instead of being cut
    // away.
    EXPECT_EQ(ForestRenderer::cells({440, -220, 700, 10}, -1).size(), 4u);
    EXPECT_EQ(ForestRenderer::detailLevel(0.69), 0);
    EXPECT_EQ(ForestRenderer::detailLevel(1.79), 1);
    // The limit itself belongs to the finer level, so 1.8 is already level 2 while 1.79 is level
    // 1.
    EXPECT_EQ(ForestRenderer::detailLevel(1.8), 2);
}

TEST(ForestRendererTest, VisibleOpsFilterAndKeepOnePaintOrder) {
    const ForestMap map = ForestMap::build({}, 1, {});
    InkPlate plate(map, FrontierField({}, 1, {0, 0}, 40, 90, 170, 0), 1, 8, ForestMaturity::Pace::fixed, 172, 0, {});
    // Hand-made cells stand in for composed ones: the painter reads only the cache.
    auto stroke = [](double z, double w, double h, ForestInkToken token) {
        return PlateOp(test::sketchStroke({{0, 0}, {w, h}}, token, z, 1));
    };
    auto wash = [](double z, bool fine, bool bed) {
        WashStampOp op;
        op.stampIndex = 0;
        // This centre marks the fixture's washes, so the count further down can tell them from
        // washes the plate adds itself.
        op.center = {50, 50};
        op.radius = 10;
        op.zAnchorY = z;
        op.isFineDetail = fine;
        op.isBedFeature = bed;
        return PlateOp(op);
    };
    // A rectangle far larger than the ops, so none is dropped for its place and only the detail
    // filters are at work.
    const ForestRect all{-1e6, -1e6, 1e6, 1e6};
    const std::vector<CellCoord> cells{{0, 0}, {1, 0}};
    // Uncached cells paint nothing.
    EXPECT_TRUE(ForestRenderer::visibleOps(cells, 2, false, plate, all, 1).inks.empty());

    // Compose through the cache, then overwrite by building plates whose cells are known: use cell()
    // on a plate with builders that emit the fixture ops for cells (0, 0) and (1, 0).
    ForestMiniatureBuilders fixed;
    // The builder ignores its request and returns the same ops for each feature, so the number of
    // fixture washes depends only on how many features the plate draws.
    fixed.feature = [&](const EncounterMiniature&) {
        MiniatureOps ops;
        // The first two strokes share depth 5, so depth alone cannot settle their order. The
        // comparison with reversed cells below needs a further fixed rule for such ties.
        ops.ink = {stroke(5, 3, 2, ForestInkToken::ink), stroke(5, 3.2, 1, ForestInkToken::ink), stroke(1, 30, 30, ForestInkToken::inkFaint)};
        // The depths 9, 3, 4 are out of order on purpose of the sort check, and the fine and bed
        // flags sit on separate washes so that each filter has something to remove.
        ops.wash = {wash(9, false, false), wash(3, true, false), wash(4, false, true)};
        return ops;
    };
    ForestMap one;
    one.seed = 1;
    Branch b;
    // With cells 220 wide, a branch from 0 to 300 runs through cells (0, 0) and (1, 0), and the
    // spring at x = 260 lies in the second.
    b.points = {{{0, 0}, {}, {}}, {{300, 0}, {}, {}}};
    b.path = {{0, 0}, {300, 0}};
    one.branches = {b};
    one.springs = {{QUuid(), {260, 10}, {}}};
    InkPlate fed(one, FrontierField(one.branches, 1, {0, 0}, 40, 90, 170, 0), 1, 8, ForestMaturity::Pace::fixed, 172, 0, fixed);
    fed.cell({0, 0});
    fed.cell({1, 0});

    const auto far = ForestRenderer::visibleOps(cells, 0, true, fed, all, 0.5);
    // At detail 0: no faint strokes, no fine or bed washes; a 3 × 2 stroke is below 1.6 / 0.5 points.
    for (const auto& s : far.inks) {
        EXPECT_NE(s.token, ForestInkToken::inkFaint);
        EXPECT_GE(std::max(s.bounds.maxX - s.bounds.minX, s.bounds.maxY - s.bounds.minY), 3.2);
    }
    EXPECT_FALSE(far.inks.empty());
    for (const auto& w : far.washes)
        EXPECT_FALSE(w.isFineDetail || w.isBedFeature);
    EXPECT_FALSE(far.obstacles.empty());  // canopy stamps and feature strokes

    const auto near = ForestRenderer::visibleOps(cells, 2, false, fed, all, 2);
    // The same cells in the other order must give equal lists. If the paint order followed the
    // cell order, overlapping ops could swap places as the view moves.
    const auto reversed = ForestRenderer::visibleOps({cells[1], cells[0]}, 2, false, fed, all, 2);
    EXPECT_EQ(near.inks, reversed.inks);
    EXPECT_EQ(near.washes, reversed.washes);
    // Clearing, hut and spring bring three washes each; flower beds add their own.
    EXPECT_EQ(std::count_if(near.washes.begin(), near.washes.end(), [](const WashStampOp& w) { return w.center == ForestPoint{50, 50}; }), 9);
    // Washes are painted by rising depth, so one with a larger y is laid over those behind it.
    EXPECT_TRUE(std::is_sorted(near.washes.begin(), near.washes.end(), [](const auto& a, const auto& c) { return a.zAnchorY < c.zAnchorY; }));
    // The fraction applies to the whole length of the line: 0.25 of 20 is 5, which lies inside the
    // first segment, so a new end point is set there. A fraction of 0 leaves no points at all.
    EXPECT_EQ(ForestRenderer::trimmed({{0, 0}, {10, 0}, {20, 0}}, 0.25), (std::vector<ForestPoint>{{0, 0}, {5, 0}}));
    EXPECT_TRUE(ForestRenderer::trimmed({{0, 0}, {10, 0}}, 0).empty());
}

TEST(ForestRendererTest, PaperColoursAndTheDrawnPlateInEverySeason) {
    QImage paper(4, 4, QImage::Format_ARGB32_Premultiplied);
    for (bool dark : {false, true}) {
        QPainter p(&paper);
        ForestRenderer::drawPaper(p, dark, paper.size());
        // The painter is ended before the pixel is read, so the paper is complete in the image by
        // then.
        p.end();
        EXPECT_EQ(QColor(paper.pixel(1, 1)).name().toUpper(), dark ? QStringLiteral("#27211B") : QStringLiteral("#ECE5D4"));
    }
    // When this variable names a folder, the pictures are also saved there for looking at. The
    // folder must exist, as QImage::save does not create it; with the variable unset nothing is
    // written.
    const QString shots = qEnvironmentVariable("MIRN_SCREENSHOTS");
    struct Season {
        const char* name;
        int day;
    };
    for (const Season s : {Season{"spring", 100}, Season{"summer", 172}, Season{"autumn", 280}, Season{"winter", 350}}) {
        auto plate = rendererPlate(s.day);
        for (bool dark : {false, true}) {
            const QImage image = paintView(*plate, dark, 0, 0, 0.8);
            // Ink and washes land on the paper: far more than one colour in the picture.
            QSet<QRgb> colours;
            // Reading every third pixel both ways still gives 160 x 100 = 16000 samples.
            for (int y = 0; y < image.height(); y += 3)
                for (int x = 0; x < image.width(); x += 3)
                    colours.insert(image.pixel(x, y));
            EXPECT_GT(colours.size(), 50) << s.name << dark;
            if (!shots.isEmpty())
                image.save(QDir(shots).filePath(QStringLiteral("forest-plate-%1-%2.png").arg(QLatin1String(s.name), dark ? "dark" : "light")));
        }
    }
}

TEST(ForestRendererTest, ACachedTileIsTheFreshlyPaintedCell) {
    auto warm = rendererPlate(172);
    // This range covers cells -4 to 3 on both axes. The three cells tested below need neighbours
    // from -3 to 2, which are all there, while (5, 5) lies outside and has no composed neighbours.
    for (const CellCoord& c : CellCoord::cellsTouching({-700, -700, 700, 700}))
        warm->cell(c);
    ForestTileCache tiles;
    // The values must agree with those given to visibleOps and drawOps at the end of this test, or
    // the tile and the direct painting would differ.
    const ForestTileCache::Style style{1.0, false, 172, 1, 0};
    // A cell whose neighbours are not all composed has no tile yet.
    EXPECT_TRUE(tiles.tile(*warm, {5, 5}, style, {}).isNull());
    for (const CellCoord c : {CellCoord{0, 0}, CellCoord{1, -1}, CellCoord{-2, 1}}) {
        const QImage first = tiles.tile(*warm, c, style, {});
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(tiles.tile(*warm, c, style, {}), first);
        auto fresh = rendererPlate(172);
        // Ops from neighbouring cells can reach into this one, so the fresh plate needs the whole
        // 3 x 3 block before it can make the tile.
        for (std::int64_t x = c.x - 1; x <= c.x + 1; ++x)
            for (std::int64_t y = c.y - 1; y <= c.y + 1; ++y)
                fresh->cell({x, y});
        ForestTileCache other;
        EXPECT_EQ(other.tile(*fresh, c, style, {}), first);
    }
    // A tile holds the same pixels as painting the cell's operations directly.
    const QImage tile = tiles.tile(*warm, {0, 0}, style, {});
    QImage direct(tile.size(), QImage::Format_ARGB32_Premultiplied);
    // A tile carries no paper of its own, so the picture it is compared with must start out
    // transparent as well.
    direct.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the two images are compared.
        QPainter p(&direct);
        p.setRenderHint(QPainter::Antialiasing);
        // Ops near the border spill over it, and the clip keeps just the 220 x 220 pixels that
        // belong to the cell at scale 1.
        p.setClipRect(QRectF(0, 0, 220, 220));
        // Ending at 439 keeps to cells -1 to 1 on each axis; 440 would already touch cell 2.
        std::vector<CellCoord> around = CellCoord::cellsTouching({-220, -220, 439, 439});
        ForestRenderer::drawOps(ForestRenderer::visibleOps(around, 1, false, *warm, {0, 0, 220, 220}, 1.0), p, false, {}, 172);
    }
    EXPECT_EQ(direct, tile);
}

TEST(ForestRendererTest, ACachedCellPaintsTheSamePixelsAsAFreshOne) {
    auto warm = rendererPlate(172);
    for (const ForestPoint at : {ForestPoint{0, 0}, ForestPoint{700, -400}, ForestPoint{-500, 650}}) {
        const QImage first = paintView(*warm, false, at.x, at.y, 1.0);
        const QImage again = paintView(*warm, false, at.x, at.y, 1.0);  // from the cache
        // The fresh plate composes only the cells of this view, while the warm one already holds
        // those of earlier views. Equal pictures show that the history of a plate leaves no trace
        // in them.
        auto fresh = rendererPlate(172);
        const QImage recomposed = paintView(*fresh, false, at.x, at.y, 1.0);
        EXPECT_EQ(first, again);
        EXPECT_EQ(first, recomposed);
    }
}

// The washes as the plate describes them, each stamp turned and stretched by the painter itself.
QImage turnedStampsReference(const ForestRenderer::VisibleOps& ops, const QTransform& toView, QSize size, qreal ratio, int season) {
    // The image has size x ratio device pixels, but with the ratio set on it the painter goes on
    // working in logical units, so toView needs no change.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setTransform(toView);
    for (const WashStampOp& w : ops.washes) {
        const QImage stamp = ForestWashStampCache::shared().tintedImage(w.stampIndex, w.token, false, season);
        p.save();
        p.setOpacity(w.opacity);
        p.translate(w.center.x, w.center.y);
        // QPainter turns by degrees, while the op holds radians.
        p.rotate(w.rotation * 180.0 / std::numbers::pi);
        // The stamp is laid around the origin, which was just moved to its centre. It is two radii
        // wide, and the aspect scales only the height: radius 10 with aspect 0.5 covers 20 x 10.
        p.drawImage(QRectF(-w.radius, -w.radius * w.aspect, 2.0 * w.radius, 2.0 * w.radius * w.aspect), stamp);
        p.restore();
    }
    return image;
}

TEST(ForestRendererTest, WashesLaidInDevicePixelsLookAsTheTurnedStamps) {
    auto plate = rendererPlate(172);
    struct Case {
        double scale;
        qreal ratio;
        QPointF pan;
    };
    // Zooms of the band and the map, a high-density screen, and a pan between pixels.
    for (const Case& c : {Case{1.0, 1.0, {0, 0}}, Case{0.4, 1.0, {0, 0}}, Case{2.3, 1.0, {0.37, 0.61}}, Case{1.0, 2.0, {0.25, 0.5}}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " ratio " << c.ratio);
        const QSize size(360, 240);
        QTransform toView;
        // The pan adds a fraction of a pixel, so stamps also fall between whole pixels.
        toView.translate(size.width() / 2.0 + c.pan.x(), size.height() / 2.0 + c.pan.y());
        toView.scale(c.scale, c.scale);
        const QRectF visible = toView.inverted().mapRect(QRectF(QPointF(0, 0), size));
        const ForestRect rect{visible.left(), visible.top(), visible.right(), visible.bottom()};
        const auto cells = ForestRenderer::cells(rect, 1);
        for (const CellCoord& cell : cells)
            plate->cell(cell);
        ForestRenderer::VisibleOps ops = ForestRenderer::visibleOps(cells, ForestRenderer::detailLevel(c.scale), false, *plate, rect, c.scale);
        // Without the strokes the comparison is about washes alone, and the next line makes sure
        // that there are enough of them to mean something.
        ops.inks.clear();
        ASSERT_GT(ops.washes.size(), 40u);
        const QImage reference = turnedStampsReference(ops, toView, size, c.ratio, plate->season());
        QImage laid(size * c.ratio, QImage::Format_ARGB32_Premultiplied);
        laid.setDevicePixelRatio(c.ratio);
        laid.fill(Qt::white);
        {
            QPainter p(&laid);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(toView);
            ForestRenderer::drawOps(ops, p, false, {}, plate->season());
        }
        // Half a pixel of place and half a step of turn apart at most: nearly every pixel within a few levels.
        double total = 0.0;
        int far = 0;
        for (int y = 0; y < laid.height(); ++y) {
            // The format stores 32 bits a pixel, so a scan line can be read as an array of QRgb.
            // The const call also avoids detaching the image's data.
            const QRgb* a = reinterpret_cast<const QRgb*>(laid.constScanLine(y));
            const QRgb* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
            for (int x = 0; x < laid.width(); ++x) {
                // A pixel's difference is that of its worst channel, so a shift in one colour is
                // not averaged away by the other two.
                const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                        std::abs(qBlue(a[x]) - qBlue(b[x]))});
                total += d;
                far += d > 24 ? 1 : 0;
            }
        }
        // The count is in device pixels: 360 x 240 = 86400 at ratio 1, and four times that at
        // ratio 2.
        const double pixels = static_cast<double>(laid.width()) * laid.height();
        // Stamps turned the wrong way come to a mean of 2.6 levels and 1.4 % of pixels far off.
        EXPECT_LT(total / pixels, 1.8);
        // At ratio 1 this allows 691 of the 86400 pixels to be far off. Both limits lie below the
        // values given above for wrongly turned stamps, so such a mistake would fail.
        EXPECT_LT(far / pixels, 0.008);
    }
}

// The strokes as the plate describes them, each drawn by the painter's own pen.
QImage penStrokesReference(const ForestRenderer::VisibleOps& ops, const QTransform& toView, QSize size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(toView);
    for (const InkStrokeOp& s : ops.inks) {
        QColor c = ForestRenderer::tokenColor(s.token, false);
        // The opacity is first rounded to whole steps of 1 / kDensitySteps and then multiplies the
        // token's own alpha. With 20 steps, for instance, 0.52 would become lround(10.4) = 10
        // steps, or 0.5.
        c.setAlphaF(static_cast<float>(c.alphaF() * std::lround(s.opacity * ForestRenderer::kDensitySteps) / double(ForestRenderer::kDensitySteps)));
        QPolygonF line;
        for (const ForestPoint& pt : s.points)
            line << QPointF(pt.x, pt.y);
        p.setPen(QPen(c, s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(line);
    }
    return image;
}

TEST(ForestRendererTest, WholeStrokesLaidFromPicturesLookAsThePenDrawsThem) {
    auto plate = rendererPlate(172);
    struct Case {
        double scale;
        qreal ratio;
        QPointF pan;
    };
    // Zooms of the band and the map, a pan between pixels, a high-density screen.
    for (const Case& c : {Case{1.0, 1.0, {0, 0}}, Case{0.8, 1.0, {0.37, 0.61}}, Case{2.3, 1.0, {0.5, 0.5}}, Case{1.0, 2.0, {0.25, 0.5}}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " ratio " << c.ratio);
        const QSize size(360, 240);
        QTransform toView;
        toView.translate(size.width() / 2.0 + c.pan.x(), size.height() / 2.0 + c.pan.y());
        toView.scale(c.scale, c.scale);
        const QRectF visible = toView.inverted().mapRect(QRectF(QPointF(0, 0), size));
        const ForestRect rect{visible.left(), visible.top(), visible.right(), visible.bottom()};
        const auto cells = ForestRenderer::cells(rect, 1);
        for (const CellCoord& cell : cells)
            plate->cell(cell);
        ForestRenderer::VisibleOps ops = ForestRenderer::visibleOps(cells, ForestRenderer::detailLevel(c.scale), false, *plate, rect, c.scale);
        // Only the strokes are compared here, so the washes go.
        ops.washes.clear();
        ASSERT_GT(ops.inks.size(), 30u);
        const QImage reference = penStrokesReference(ops, toView, size, c.ratio);
        QImage laid(size * c.ratio, QImage::Format_ARGB32_Premultiplied);
        laid.setDevicePixelRatio(c.ratio);
        // Both routes are held to the same reference: strokes from the shared cache first, then a
        // null cache, with which they are drawn directly. The cast is needed because both elements
        // of the braced list must have the same type.
        for (ForestStrokeSpriteCache* cache : {&ForestStrokeSpriteCache::shared(), static_cast<ForestStrokeSpriteCache*>(nullptr)}) {
            laid.fill(Qt::white);
            {
                QPainter p(&laid);
                p.setRenderHint(QPainter::Antialiasing);
                p.setTransform(toView);
                ForestRenderer::drawOpsWith(ops, p, false, {}, plate->season(), {}, nullptr, cache);
            }
            // Over the inked pixels: a fraction of a level apart on average, and hardly a pixel far off.
            double total = 0.0;
            int far = 0;
            int inked = 0;
            for (int y = 0; y < laid.height(); ++y) {
                const QRgb* a = reinterpret_cast<const QRgb*>(laid.constScanLine(y));
                const QRgb* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
                for (int x = 0; x < laid.width(); ++x) {
                    // Pixels that are white in both images are left out. Counting them would
                    // spread the error over empty paper and hide it.
                    if (a[x] == b[x] && a[x] == qRgb(255, 255, 255))
                        continue;
                    ++inked;
                    const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                            std::abs(qBlue(a[x]) - qBlue(b[x]))});
                    total += d;
                    far += d > 24 ? 1 : 0;
                }
            }
            // Enough inked pixels are needed for the averages to mean anything, and it also keeps
            // the divisions below away from zero.
            ASSERT_GT(inked, 500);
            EXPECT_LT(total / inked, 1.8);
            EXPECT_LT(far / double(inked), 0.008);
        }
    }
}

TEST(ForestRendererTest, StrokesFadingInAreTheirFinishedPicturesLaidFainter) {
    auto plate = rendererPlate(172);
    const QSize size(360, 240);
    QTransform toView;
    toView.translate(size.width() / 2.0, size.height() / 2.0);
    const QRectF visible = toView.inverted().mapRect(QRectF(QPointF(0, 0), size));
    const ForestRect rect{visible.left(), visible.top(), visible.right(), visible.bottom()};
    const auto cells = ForestRenderer::cells(rect, 1);
    for (const CellCoord& cell : cells)
        plate->cell(cell);
    ForestRenderer::VisibleOps ops = ForestRenderer::visibleOps(cells, 1, false, *plate, rect, 1.0);
    ops.washes.clear();
    ASSERT_GT(ops.inks.size(), 30u);
    // The lambda holds ops by reference and rewrites its reveals on each call, so each picture has
    // just the fade passed to it.
    auto paint = [&](double fade, ForestStrokeSpriteCache* cache) {
        // Each stroke gets one reveal, matched by its place in the list. Only the middle value,
        // the fade, changes from call to call.
        ops.inkReveals.assign(ops.inks.size(), InkFlowReveal{1.0, fade, 1.0});
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(toView);
        ForestRenderer::drawOpsWith(ops, p, false, {}, plate->season(), {}, nullptr, cache);
        return image;
    };
    // A cache of its own, unlike the shared one, counts only the pictures made in this test.
    ForestStrokeSpriteCache strokes;
    // The first pass, at full strength, makes the pictures. The later fades must reuse them, which
    // is why the count is noted here and compared at the end.
    paint(1.0, &strokes);
    const std::size_t finished = strokes.size();
    ASSERT_GT(finished, 0u);
    for (double fade : {0.8, 0.5, 0.3, 0.12}) {
        SCOPED_TRACE(testing::Message() << "fade " << fade);
        // Against each stroke drawn afresh in its faded ink, whose faint premultiplied colours round
        // coarser: about a level apart on average over the inked pixels, and few pixels far off.
        const QImage laid = paint(fade, &strokes);
        const QImage drawn = paint(fade, nullptr);
        double total = 0.0;
        int far = 0;
        int inked = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = laid.pixel(x, y);
                const QRgb b = drawn.pixel(x, y);
                if (a == b && a == qRgb(255, 255, 255))
                    continue;
                ++inked;
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                total += d;
                // The limit is 8 levels here instead of the 24 used against the reference pen.
                far += d > 8 ? 1 : 0;
            }
        ASSERT_GT(inked, 500);
        EXPECT_LT(total / inked, 1.5);
        EXPECT_LT(far / double(inked), 0.008);
        // Guards against a fade that is ignored: the faded picture must differ from the finished
        // one made from the same cache.
        EXPECT_NE(laid, paint(1.0, &strokes)) << "the fade shows";
    }
    // No picture was made for any step of the fade.
    EXPECT_EQ(strokes.size(), finished);
}

TEST(ForestStrokeSpriteTest, PicturesKeepToTheirBudgetAndLongTrailsAreDrawnDirectly) {
    const QColor ink(40, 30, 20, 200);
    // A step between pixels apart is another picture; a whole pixel apart is the same one.
    const std::vector<ForestPoint> twig{{0, 0}, {6, 3}, {11, 9}};
    // place works out the key and whether the stroke is small enough to be kept; the picture
    // itself is made by sprite.
    const auto at = ForestStrokeSpriteCache::place(twig, 1.2, ink, 1.0, {10.0, 20.0}, true);
    ASSERT_TRUE(at.fits);
    EXPECT_EQ(ForestStrokeSpriteCache::place(twig, 1.2, ink, 1.0, {11.0, 20.0}, true).key, at.key);
    EXPECT_NE(ForestStrokeSpriteCache::place(twig, 1.2, ink, 1.0, {10.0 + 1.0 / ForestStrokeSpriteCache::kPhaseSteps, 20.0}, true).key, at.key);
    // Scale and width are part of the key, so a zoom or a slightly wider stroke never gets a
    // picture made for another size.
    EXPECT_NE(ForestStrokeSpriteCache::place(twig, 1.2, ink, 2.0, {10.0, 20.0}, true).key, at.key);
    EXPECT_NE(ForestStrokeSpriteCache::place(twig, 1.3, ink, 1.0, {10.0, 20.0}, true).key, at.key);
    // A trail across a whole cell is never kept as a picture.
    EXPECT_FALSE(ForestStrokeSpriteCache::place({{0, 0}, {150, 40}, {300, 20}}, 1.5, ink, 1.0, {}, true).fits);
    // At scale 40 even the twig would spread over about 440 x 360 pixels, too large to be kept.
    EXPECT_FALSE(ForestStrokeSpriteCache::place(twig, 1.2, ink, 40.0, {}, true).fits);

    ForestStrokeSpriteCache cache;
    const QImage first = cache.sprite(twig, 1.2, ink, 1.0, at);
    ASSERT_FALSE(first.isNull());
    // A QImage's cacheKey identifies its data, so an equal key means that the kept picture came
    // back and not a new one with the same look.
    EXPECT_EQ(cache.sprite(twig, 1.2, ink, 1.0, at).cacheKey(), first.cacheKey());
    // Many large pictures push out the least recently drawn, never past the budget.
    const std::vector<ForestPoint> bough{{0, 0}, {200, 200}};
    std::int64_t made = 0;
    // A millionth more width is enough for a new key, so each round makes a new picture. The loop
    // counts the bytes made and not the rounds, and after twice the budget some pictures must have
    // been dropped. The twig was last drawn before the loop, so it is among the first to go.
    for (int i = 0; made < 2 * ForestStrokeSpriteCache::kByteBudget; ++i) {
        const auto placed = ForestStrokeSpriteCache::place(bough, 2.0 + i * 1e-6, ink, 1.0, {}, true);
        ASSERT_TRUE(placed.fits);
        made += cache.sprite(bough, 2.0 + i * 1e-6, ink, 1.0, placed).sizeInBytes();
        EXPECT_LE(cache.bytes(), ForestStrokeSpriteCache::kByteBudget);
    }
    EXPECT_NE(cache.sprite(twig, 1.2, ink, 1.0, at).cacheKey(), first.cacheKey()) << "made again once pushed out";
}

TEST(ForestRendererTest, TodaysSessionsAreTheOnesPlacedOnThatDay) {
    const ForestMap map = ForestMap::build(test::matureForest(), 77, {});
    const Branch& b = map.branches[0];
    // The day is taken in local time, so near midnight it can differ from the UTC date. The test
    // needs points 5 and 6 of the fixture to fall on different local days.
    const QDate day = b.points[5].date.toQDateTime().toLocalTime().date();
    const auto keys = ForestRenderer::sessionKeys(map, day);
    // The set holds keys derived from the session identifiers and not the identifiers themselves,
    // so the lookup has to go through the same function.
    EXPECT_TRUE(keys.contains(PlateOps::sessionKey(b.points[5].sessionID)));
    EXPECT_FALSE(keys.contains(PlateOps::sessionKey(b.points[6].sessionID)));
    EXPECT_TRUE(ForestRenderer::sessionKeys(map, QDate(1990, 1, 1)).empty());
}

TEST(ForestRendererTest, LabelsFindRoomAndKeepTheirWave) {
    const QRectF view(0, 0, 800, 600);
    const auto one = ForestRenderer::placeLabels({{QStringLiteral("Reading"), {300, 300}, ForestRenderer::LabelKind::practice}}, {}, view);
    ASSERT_EQ(one.size(), 1u);
    // The frame starts 9 to the right of the point, and its middle lies 18 above it: 271.85 + 20.3
    // / 2 = 282.
    EXPECT_NEAR(one[0].frame.x(), 309, 1e-9);
    EXPECT_NEAR(one[0].frame.y(), 271.85, 1e-9);
    EXPECT_NEAR(one[0].frame.width(), 55.9, 1e-9);
    EXPECT_NEAR(one[0].frame.height(), 20.3, 1e-9);

    // A second label at the same point avoids the first; one in the top left corner goes below and right.
    const auto two = ForestRenderer::placeLabels({{QStringLiteral("Reading"), {300, 300}, ForestRenderer::LabelKind::practice},
                                                  {QStringLiteral("Running"), {300, 300}, ForestRenderer::LabelKind::practice},
                                                  {QStringLiteral("Corner"), {4, 4}, ForestRenderer::LabelKind::wood}},
                                                 {}, view);
    // Labels keep a gap of 5 between them, so the first frame is grown by 5 on each side before
    // the check.
    EXPECT_FALSE(two[1].frame.intersects(two[0].frame.adjusted(-5, -5, 5, 5)));
    // Here the usual place, with its middle 18 above the point, would be at y = -14 and so outside
    // the view.
    EXPECT_GT(two[2].frame.x(), 4);
    EXPECT_GT(two[2].frame.y(), 4);
    // A viewport narrower than the label leaves it where the second pass put it.
    const auto narrow = ForestRenderer::placeLabels({{QStringLiteral("Reading"), {10, 10}, ForestRenderer::LabelKind::practice}}, {}, {0, 0, 20, 20});
    // 10 + 9 = 19 is the same offset as in the wide view: a label about 56 wide cannot fit in 20
    // whatever place is tried.
    EXPECT_NEAR(narrow[0].frame.x(), 19, 1e-9);

    EXPECT_EQ(ForestRenderer::fnv1a(QString()), 0xcbf29ce484222325ULL);
    EXPECT_EQ(ForestRenderer::labelCandidates().size(), 40u);
    EXPECT_EQ(ForestRenderer::labelCandidates().back(), (std::pair<int, double>{-1, 162}));
}

TEST(ForestWashStampTest, ClustersSinglesAndTheTintedCache) {
    ForestRandom a(5);
    const auto cushions = ForestWashStamp::cluster(ForestWashStamp::Family::cushion, ForestInkToken::washMoss, a, {0, 0}, 30, 0.2, 0.4, 1.0, 0);
    for (const auto& w : cushions)
        EXPECT_EQ(w.rotation, 0.0);
    // A cluster of three stamps takes 18 draws, six for each, and otherwise the count is 12. The
    // twin generator makes that many steps and must reach the same state, since one draw more or
    // less would change everything drawn after the cluster.
    ForestRandom steps(5);
    for (std::size_t i = 0; i < (cushions.size() == 3 ? 18u : 12u); ++i)
        steps.next();
    EXPECT_EQ(a.state, steps.state);
    ForestRandom b(9);
    for (const auto& w : ForestWashStamp::cluster(ForestWashStamp::Family::shadow, ForestInkToken::shadow, b, {0, 0}, 30, 0.2, 0.4, 0, 0))
        EXPECT_EQ(w.aspect, 0.5);
    ForestWashStamp::Request r;
    r.size = 10;
    // Equal limits leave the random draw no room, so the opacity can be checked exactly.
    r.opacityLow = r.opacityHigh = 0.5;
    // The opacity asked for is divided by 0.61 for this stamp, so 0.5 becomes about 0.82. For 0.9
    // the quotient would be about 1.48, and it is capped at 1.0 below.
    EXPECT_NEAR(ForestWashStamp::op(ForestWashStamp::indexOf(QStringLiteral("ground-a2")), r)[0].opacity, 0.5 / 0.61, 1e-12);
    r.opacityLow = r.opacityHigh = 0.9;
    EXPECT_EQ(ForestWashStamp::op(ForestWashStamp::indexOf(QStringLiteral("ground-a2")), r)[0].opacity, 1.0);
    // An index that names no stamp gives an empty list, and a null image from the cache further
    // down.
    EXPECT_TRUE(ForestWashStamp::op(36, r).empty());
    const std::vector<double> values{1, 2, 3};
    // Two values share arc 5, and there the later one wins, giving 3. At 2.5, halfway from arc 0
    // to arc 5, the result is (1 + 2) / 2 = 1.5.
    const std::vector<double> arcs{0, 5, 5};
    EXPECT_EQ(ForestWashStamp::sample(values, arcs, 0), 1);
    EXPECT_EQ(ForestWashStamp::sample(values, arcs, 5), 3);
    EXPECT_EQ(ForestWashStamp::sample(values, arcs, 2.5), 1.5);

    ForestWashStampCache& cache = ForestWashStampCache::shared();
    EXPECT_TRUE(cache.tintedImage(36, ForestInkToken::ink, false, 1).isNull());
    // Every bundled mask loads and tints.
    for (int i = 0; i < ForestWashStamp::kCount; ++i) {
        const QImage img = cache.tintedImage(i, ForestInkToken::washSage, false, 1000);
        ASSERT_FALSE(img.isNull()) << i;
        EXPECT_EQ(img.width(), 128);
    }
    // 160 distinct requests fill it; refreshing the oldest saves it from the next eviction.
    for (int day = 1; day <= 160; ++day)
        cache.tintedImage(0, ForestInkToken::landBody, false, day);
    EXPECT_EQ(cache.tintedCount(), ForestWashStampCache::kTintedLimit);
    // Asking for day 1 again makes it the most recently used, which leaves day 2 as the oldest.
    // The dark tint on the next line is a new key in a full cache, so day 2 goes and day 1 stays.
    cache.tintedImage(0, ForestInkToken::landBody, false, 1);
    cache.tintedImage(0, ForestInkToken::landBody, true, 1);
    EXPECT_TRUE(cache.holds({0, ForestInkToken::landBody, false, 1}));
    EXPECT_FALSE(cache.holds({0, ForestInkToken::landBody, false, 2}));
    EXPECT_EQ(cache.tintedCount(), ForestWashStampCache::kTintedLimit);
    EXPECT_FALSE(ForestRenderer::grainImage().isNull());
}

TEST(ForestWashStampTest, MasksAreDecodedOnceForEveryThreadAndTintAlikeOnAnyOfThem) {
    ForestWashStampCache::prepareMasks();
    QImage fromPool;
    // The lambda writes to a local variable by reference, so the variable must outlive the
    // worker's run.
    platform::backgroundPool().start([&fromPool] { fromPool = ForestWashStampCache::mask(20); });
    // Waiting here ends the worker's write before this thread reads the image; without it the two
    // would race.
    platform::backgroundPool().waitForDone();
    // One decoding serves every thread: the same image data, not a copy decoded again.
    ASSERT_FALSE(fromPool.isNull());
    EXPECT_EQ(ForestWashStampCache::mask(20).cacheKey(), fromPool.cacheKey());
    // An index just below or just past the valid range gives a null image, so callers can test for
    // isNull.
    EXPECT_TRUE(ForestWashStampCache::mask(-1).isNull());
    EXPECT_TRUE(ForestWashStampCache::mask(ForestWashStamp::kCount).isNull());
    // The cache's tint and a worker's are the same pixels.
    for (const ForestWashStampCache::Key key : {ForestWashStampCache::Key{3, ForestInkToken::landCraft, false, 172},
                                                ForestWashStampCache::Key{28, ForestInkToken::washWater, true, 40}}) {
        const QImage cached = ForestWashStampCache::shared().tintedImage(key.stampIndex, key.token, key.isDark, key.seasonDay);
        ASSERT_FALSE(cached.isNull());
        EXPECT_EQ(cached, ForestWashStampCache::makeTinted(key));
    }
}

TEST(ForestWashStampTest, SpritesAreKeptWithinTheirBudgetNewestFirstAndNeverForAnotherTint) {
    ForestWashSpriteCache sprites;
    const QImage sage = ForestWashStampCache::makeTinted({0, ForestInkToken::washSage, false, 172});
    const QImage ochre = ForestWashStampCache::makeTinted({0, ForestInkToken::washOchre, false, 172});
    ASSERT_FALSE(sage.isNull());
    ASSERT_FALSE(ochre.isNull());
    // The key holds the tint's identity, the turn in steps and the stamp's size. As 32 steps are
    // an eighth of a circle, a full turn has 256. A 60 x 40 stamp turned that far spans (60 + 40)
    // x 0.7071 = 70.7, and the 2 added below makes 72.7.
    const ForestWashSpriteCache::Key key{sage.cacheKey(), 32, 60, 40};
    const ForestWashSpriteCache::Sprite first = sprites.sprite(sage, key);
    // A turn of an eighth: the sprite lies in the stamp's turned bounds, cut to what it colours.
    EXPECT_NEAR(first.bounds.width(), (60 + 40) * std::sqrt(0.5) + 2, 1.0);
    // The bounds describe the whole turned stamp, while the image is only its coloured part placed
    // at corner. That part must lie wholly inside, or it would be painted out of place.
    EXPECT_TRUE(QRect(QPoint(0, 0), first.bounds).contains(QRect(first.corner, first.image.size())));
    EXPECT_EQ(sprites.sprite(sage, key).image, first.image);
    // Size and turn are the same as before, so only the tint's cacheKey keeps the two sprites
    // apart.
    EXPECT_NE(sprites.sprite(ochre, {ochre.cacheKey(), 32, 60, 40}).image, first.image);
    // Big sprites push out the least recently drawn; the first two go before the last one made.
    std::int64_t made = 0;
    int count = 0;
    while (made < 2 * ForestWashSpriteCache::kByteBudget) {
        // The width grows by one each round, so no request finds an earlier sprite and each one
        // adds to the bytes in the cache.
        made += sprites.sprite(sage, {sage.cacheKey(), 0, 1600 + count++, 1600}).image.sizeInBytes();
        EXPECT_LE(sprites.bytes(), ForestWashSpriteCache::kByteBudget);
    }
    // Fewer sprites kept than made shows that the cache stayed within its budget by dropping some
    // of them.
    EXPECT_LT(sprites.size(), static_cast<std::size_t>(count));
    // The test still holds the first image, so its cacheKey can be compared with the new one even
    // after the cache let it go.
    EXPECT_NE(sprites.sprite(sage, key).image.cacheKey(), first.image.cacheKey()) << "made again once pushed out";
}

}  // namespace
}  // namespace mirn
