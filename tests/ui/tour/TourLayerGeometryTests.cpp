/*
 * Checks the tour layer's geometry through its static functions, with plain rectangles and no
 * window. A published anchor frame becomes the hole in the layer's coordinates, and the ring, the
 * dim and the card's place are worked out from that hole. An open panel adds a zone that the card
 * has to keep clear of.
 */
#include "ui/tour/TourLayer.h"

#include <gtest/gtest.h>

using namespace mirn;

TEST(TourLayerGeometryTest, HoleFollowsThePublishedAnchorInTheLayersCoordinates)
{
    QHash<MirnPanelAnchor, QRectF> rects;
    rects.insert(MirnPanelAnchor{QStringLiteral("tourAddLine")}, QRectF(200, 100, 100, 30));
    rects.insert(MirnPanelAnchor{QStringLiteral("tourBlock")}, QRectF());
    // The layer's origin is subtracted: 100 - 20 puts the top at 80.
    EXPECT_EQ(TourLayer::holeRect(QStringLiteral("tourAddLine"), rects, QPointF(0, 20)), QRectF(200, 80, 100, 30));
    EXPECT_FALSE(TourLayer::holeRect(QStringLiteral("tourBlock"), rects, {}));  // empty frame
    EXPECT_FALSE(TourLayer::holeRect(QStringLiteral("tourStart"), rects, {}));  // never published
    EXPECT_FALSE(TourLayer::holeRect(std::nullopt, rects, {}));

    // The ring and the hole run along the anchor grown by 6 on each side.
    const QRectF hole(200, 100, 100, 30);
    // 200 - 6 gives the left edge 194, and 100 + 2 * 6 the width 112.
    EXPECT_EQ(TourLayer::ringPath(hole, TourRingShape::rounded).boundingRect(), QRectF(194, 94, 112, 42));
    const QPainterPath dim = TourLayer::dimPath(QRectF(0, 0, 800, 600), hole, TourRingShape::capsule);
    EXPECT_FALSE(dim.contains(QPointF(250, 115)));  // clear inside the hole
    EXPECT_TRUE(dim.contains(QPointF(10, 10)));
    // The grown hole spans 194 to 306 by 94 to 136, so its ends have a radius of 21. This point
    // lies in that box but about 28 from the end's centre at (215, 115).
    EXPECT_TRUE(dim.contains(QPointF(195, 95)));  // outside the capsule's rounded end: still dimmed
    EXPECT_EQ(TourLayer::shapeFor(QStringLiteral("tourStart")), TourRingShape::capsule);
    EXPECT_EQ(TourLayer::shapeFor(QStringLiteral("tourBlock")), TourRingShape::rounded);
}

TEST(TourLayerGeometryTest, CardPlacement)
{
    const QSizeF window(1200, 800), card(360, 140);
    struct Case {
        const char* name;
        std::optional<TourStop> stop;
        std::optional<QRectF> hole;
        std::optional<QRectF> zone;
        QPointF expected;
    };
    // The margin is 24, so the furthest origin is 1200 - 24 - 360 = 816 by 800 - 24 - 140 = 636.
    // The card normally starts 22 below the hole, 94 below it at the add line. With the hole's
    // bottom at 740 it would end at 902, so it goes above: 700 - 22 - 140 = 538. Beside or below a
    // panel zone the gap is 16: 660 - 16 - 360 = 284 to its left, 0 + 400 + 16 = 416 to its right.
    const std::vector<Case> cases{
        {"no anchor: bottom-right corner", TourStop::schedule, std::nullopt, std::nullopt, {816, 636}},
        {"add line: below the chips row", TourStop::addLine, QRectF(300, 260, 200, 40), std::nullopt, {300, 394}},
        {"schedule: just below", TourStop::schedule, QRectF(300, 260, 200, 40), std::nullopt, {300, 322}},
        {"no room below: above", TourStop::schedule, QRectF(300, 700, 200, 40), std::nullopt, {300, 538}},
        {"above but never past the top margin", TourStop::schedule, QRectF(300, 60, 200, 700), std::nullopt, {300, 24}},
        {"left edge pulled to the margin", TourStop::now, QRectF(10, 100, 50, 30), std::nullopt, {24, 152}},
        {"right edge pulled back", TourStop::now, QRectF(1100, 100, 50, 30), std::nullopt, {816, 152}},
        {"panel zone: to its left", TourStop::now, QRectF(700, 100, 50, 30), QRectF(660, 100, 400, 700), {284, 152}},
        {"panel zone: to its right", TourStop::now, QRectF(100, 100, 50, 30), QRectF(0, 100, 400, 700), {416, 152}},
        {"panel zone: below it", TourStop::now, QRectF(100, 100, 50, 30), QRectF(0, 100, 1200, 300), {100, 416}},
        {"panel zone everywhere: top-left", TourStop::now, QRectF(100, 100, 50, 30), QRectF(0, 100, 1200, 700), {24, 24}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TourLayer::cardOrigin(c.stop, c.hole, window, card, c.zone), c.expected) << c.name;
    // A window too small for card and margins keeps the card 24 from the top-left.
    EXPECT_EQ(TourLayer::cardOrigin(TourStop::now, std::nullopt, QSizeF(300, 100), card, std::nullopt), QPointF(24, 24));
}

TEST(TourLayerGeometryTest, PanelZoneOnlyForAnAnchoredPanelWithAFrame)
{
    QHash<MirnPanelAnchor, QRectF> rects;
    rects.insert(MirnPanelAnchor{QStringLiteral("letterbox")}, QRectF(900, 40, 30, 30));
    PanelPresenter::Panel panel;
    panel.placement = MirnPanelPlacement::anchored(QStringLiteral("letterbox"));
    // The zone ends at the anchor's right edge, 930, and is 370 wide, so it starts at 560. It runs
    // from the anchor's top at 40 down to the height passed in: 800 - 40 = 760.
    EXPECT_EQ(TourLayer::panelZone(&panel, rects, 800), QRectF(560, 40, 370, 760));
    // An anchor without a published frame gives no zone, just like a centred panel or none at all.
    panel.placement = MirnPanelPlacement::anchored(QStringLiteral("elsewhere"));
    EXPECT_FALSE(TourLayer::panelZone(&panel, rects, 800));
    panel.placement = MirnPanelPlacement::centered();
    EXPECT_FALSE(TourLayer::panelZone(&panel, rects, 800));
    EXPECT_FALSE(TourLayer::panelZone(nullptr, rects, 800));
}
