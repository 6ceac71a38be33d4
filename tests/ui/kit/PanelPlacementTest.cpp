#include "ui/kit/PanelPlacement.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

// A panel 340 × 200 in a window 1200 × 800 unless a case says otherwise; the expected top-left corner.
struct PlacementCase {
    const char* name;
    QSizeF container;
    QRectF anchor;
    QSizeF panel;
    QPointF expected;
};

TEST(PanelPlacementTest, BesideTheAnchorInsideTheMargins)
{
    const PlacementCase cases[] = {
        // Room on both sides, more on the right: right of the anchor, 12 away, tops aligned.
        {"right", {1200, 800}, {100, 100, 80, 30}, {340, 200}, {192, 100}},
        // At the right edge with room on the left: left of it, 12 away, tops aligned.
        {"left at right edge", {1200, 800}, {1000, 300, 80, 30}, {340, 200}, {648, 300}},
        // Equal room both sides and the panel fits on both: right wins the tie.
        {"tie goes right", {1200, 800}, {560, 100, 80, 30}, {340, 200}, {652, 100}},
        // Fits only on the left, although the right has more room than... none: left.
        {"only fits left", {900, 800}, {500, 100, 80, 30}, {340, 200}, {148, 100}},
        // Too narrow for either side: centred on the anchor, below when it fits there.
        {"narrow, below", {500, 800}, {200, 100, 100, 30}, {340, 200}, {80, 138}},
        // Too narrow and no room below but room above: above the anchor, 8 away.
        {"narrow, above", {500, 800}, {200, 600, 100, 30}, {340, 200}, {80, 392}},
        // Fits neither above nor below, more room above: pinned to the top margin.
        {"neither, top", {500, 500}, {200, 300, 100, 30}, {340, 300}, {80, 48}},
        // Fits neither, more room below: against the bottom margin.
        {"neither, bottom", {500, 500}, {200, 120, 100, 30}, {340, 300}, {80, 152}},
        // Near the bottom edge on the right: clamped up to keep 48 from the bottom.
        {"clamped to bottom", {1200, 800}, {100, 700, 80, 30}, {340, 200}, {192, 552}},
        // Wider than the window allows: left edge at 48, running past the right.
        {"too wide", {400, 800}, {100, 100, 50, 30}, {520, 200}, {48, 138}},
    };
    for (const PlacementCase& c : cases) {
        const QPointF origin = PanelPlacement::anchoredOrigin(c.container, c.anchor, c.panel);
        EXPECT_NEAR(origin.x(), c.expected.x(), 0.001) << c.name;
        EXPECT_NEAR(origin.y(), c.expected.y(), 0.001) << c.name;
    }
}

TEST(PanelPlacementTest, CapTurnsATallPanelIntoAScrollingOne)
{
    EXPECT_EQ(PanelPlacement::shownHeight(600, 700), 504);
    EXPECT_EQ(PanelPlacement::shownHeight(600, 300), 300);
    // A window 90 high has no cap.
    EXPECT_EQ(PanelPlacement::cap(90), 0);
    EXPECT_EQ(PanelPlacement::shownHeight(90, 300), 300);

    const QRectF anchored = PanelPlacement::frame({0, 0, 1200, 600}, QRectF(100, 100, 80, 30), 504, 340, 700, false);
    EXPECT_EQ(anchored.height(), 504);
    EXPECT_EQ(anchored.top(), 48);
    const QRectF centred = PanelPlacement::frame({0, 0, 1200, 800}, std::nullopt, 704, 340, 200, false);
    EXPECT_EQ(centred, QRectF(430, 300, 340, 200));
    EXPECT_EQ(PanelPlacement::frame({0, 0, 1200, 800}, std::nullopt, 704, 340, 200, true), QRectF(0, 0, 1200, 800));
}

TEST(PanelPlacementTest, APanelTooTallForEitherSideIsShortenedOffItsAnchor)
{
    // Narrow windows with the anchor low, high and in the middle: the frame never covers the anchor.
    const QRectF anchors[] = {{200, 300, 100, 30}, {200, 120, 100, 30}, {200, 235, 100, 30}};
    for (const QRectF& anchor : anchors) {
        const QRectF frame = PanelPlacement::frame({0, 0, 500, 500}, anchor, 404, 340, 300, false);
        EXPECT_FALSE(frame.intersects(anchor)) << anchor.top();
        EXPECT_GE(frame.top(), 48) << anchor.top();
        EXPECT_LE(frame.bottom(), 452) << anchor.top();
        EXPECT_GT(frame.height(), 100) << anchor.top();
    }
}

TEST(PanelPlacementTest, AnimationAnchorsPointAtTheAnchor)
{
    // Panel right of the anchor: the nearest point of the panel is its left edge, at the anchor's height.
    const QRectF anchor(100, 100, 80, 30);
    const QPointF origin(192, 100);
    const QPointF unit = PanelPlacement::unitPoint(anchor, origin, {340, 200});
    EXPECT_DOUBLE_EQ(unit.x(), 0);
    EXPECT_DOUBLE_EQ(unit.y(), 15.0 / 200);
    const QPointF inContainer = PanelPlacement::containerUnitPoint(anchor, origin, {340, 200}, {1200, 800});
    EXPECT_DOUBLE_EQ(inContainer.x(), 192.0 / 1200);
    EXPECT_DOUBLE_EQ(inContainer.y(), 115.0 / 800);
    EXPECT_EQ(PanelPlacement::unitPoint(anchor, origin, {340, 0}), QPointF(0.5, 0.5));
    EXPECT_EQ(PanelPlacement::containerUnitPoint(anchor, origin, {340, 200}, {0, 800}), QPointF(0.5, 0.5));
}

}  // namespace
}  // namespace mirn
