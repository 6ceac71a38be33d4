#include "KitTestSupport.h"
#include "ui/kit/DoneMark.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

TEST(DoneMarkTest, StripLayersFollowThePlan)
{
    // No plan: nothing drawn, the height remains.
    DoneMark::Strip none = DoneMark::inkStrip(200, 600, 0, 600, DoneMark::Stretch{0, 1});
    EXPECT_EQ(none.track.width(), 0.0);
    EXPECT_EQ(none.logged.width(), 0.0);
    EXPECT_FALSE(none.overflowTick);

    // Logged exactly as planned: full line, no overflow; one second more takes 14 points for the mark.
    DoneMark::Strip full = DoneMark::inkStrip(200, 1800, 30, 1800, std::nullopt);
    EXPECT_FALSE(full.overflows);
    EXPECT_EQ(full.logged.width(), 200.0);
    DoneMark::Strip over = DoneMark::inkStrip(200, 1801, 30, 1801, std::nullopt);
    EXPECT_TRUE(over.overflows);
    EXPECT_EQ(over.track.width(), 186.0);
    EXPECT_EQ(over.logged.width(), 186.0);
    EXPECT_EQ(over.overflowTick->left(), 186.0);
    EXPECT_EQ(over.overflowTick->height(), 5.0);
    EXPECT_EQ(over.overflowDash->left(), 190.0);
    EXPECT_EQ(over.overflowDash->right(), 200.0);

    // Narrower than the mark: the track is 0 wide and the tick stands at the leading edge.
    DoneMark::Strip narrow = DoneMark::inkStrip(10, 1801, 30, 1801, std::nullopt);
    EXPECT_EQ(narrow.trackWidth, 0.0);
    EXPECT_EQ(narrow.overflowTick->left(), 0.0);
    EXPECT_EQ(narrow.overflowDash->left(), 4.0);

    // Fresh ink is clamped to the plan; a not-a-number end counts as 0.
    DoneMark::Strip fresh = DoneMark::inkStrip(100, 900, 30, 900, DoneMark::Stretch{0.25, 1.5});
    EXPECT_EQ(fresh.freshInk->left(), 25.0);
    EXPECT_EQ(fresh.freshInk->width(), 75.0);
    EXPECT_EQ(DoneMark::inkStrip(100, 900, 30, 900, DoneMark::Stretch{0.25, std::nan("")}).freshInk->width(), 0.0);

    EXPECT_EQ(DoneMark::freshInkSpan(30, 300, 900), (DoneMark::Stretch{300.0 / 1800, 0.5}));
    EXPECT_EQ(DoneMark::freshInkSpan(30, -1, 900), (DoneMark::Stretch{0, 0.5}));
    EXPECT_FALSE(DoneMark::freshInkSpan(30, 2000, 2600));  // both past the plan
    EXPECT_FALSE(DoneMark::freshInkSpan(0, 0, 600));
    EXPECT_FALSE(DoneMark::freshInkSpan(30, 900, 900));
}

TEST(DoneMarkTest, FirstShowingSpringsFromWhatWasSeen)
{
    test::SteppedClock clock;
    QWidget host;
    host.resize(220, 20);
    auto* mark = new DoneMark(900, -1, 30, MirnPalette::rule, &host);
    mark->setGeometry(10, 6, 200, DoneMark::kHeight);
    host.show();
    EXPECT_EQ(mark->shownSeconds(), 0.0);
    clock.advance(0.27);
    EXPECT_EQ(mark->shownSeconds(), 0.0);
    clock.advance(0.05);
    ASSERT_TRUE(mark->freshInkStretch());
    EXPECT_EQ(*mark->freshInkStretch(), (DoneMark::Stretch{0, 0.5}));
    EXPECT_TRUE(mark->animatesGrowth());
    clock.advance(0.2);
    EXPECT_GT(mark->freshInkOpacity(), 0.3);
    const QImage mid = test::renderIn(host, false);
    // Fresh ink over the new stretch.
    EXPECT_FALSE(test::near(mid.pixelColor(40, 9), MirnPalette::paper.resolve(false), 10));
    clock.advance(2.0);
    EXPECT_NEAR(mark->shownSeconds(), 900, 1);
    EXPECT_EQ(mark->freshInkOpacity(), 0.0);
    for (const bool dark : {false, true}) {
        const QImage image = test::renderIn(host, dark);
        EXPECT_TRUE(test::near(image.pixelColor(60, 9), MirnPalette::gold.resolve(dark)));
        EXPECT_TRUE(test::near(image.pixelColor(160, 9), MirnPalette::rule.resolve(dark)));
        EXPECT_TRUE(test::near(image.pixelColor(60, 12), MirnPalette::paper.resolve(dark)));
    }
    test::saveKitScreenshots(host, QStringLiteral("DoneMark"));

    // Two quick increases: the first one's fade is ignored; the ink fades 0.5 s after the second.
    mark->setLoggedSeconds(1200);
    clock.advance(0.3);
    mark->setLoggedSeconds(1500);
    clock.advance(0.3);
    EXPECT_EQ(*mark->freshInkStretch(), (DoneMark::Stretch{1200.0 / 1800, 1500.0 / 1800}));
    EXPECT_GT(mark->freshInkOpacity(), 0.5);
    clock.advance(1.0);
    EXPECT_EQ(mark->freshInkOpacity(), 0.0);

    // A decrease redraws at once and clears the ink.
    mark->setLoggedSeconds(600);
    EXPECT_EQ(mark->shownSeconds(), 600.0);
    EXPECT_FALSE(mark->freshInkStretch());
}

TEST(DoneMarkTest, StillWhenSeenOrReducedOrAskedTo)
{
    test::SteppedClock clock;
    DoneMark seen(900, 900, 30, MirnPalette::rule);
    seen.show();
    EXPECT_EQ(seen.shownSeconds(), 900.0);
    clock.advance(1.0);
    EXPECT_FALSE(seen.freshInkStretch());

    QWidget still;
    DoneMark::setRendersStill(&still, true);
    auto* inside = new DoneMark(900, -1, 30, MirnPalette::rule, &still);
    still.show();
    EXPECT_EQ(inside->shownSeconds(), 900.0);
    clock.advance(1.0);
    EXPECT_FALSE(inside->freshInkStretch());

    MirnMotion::setReduceMotionPreference(true);
    DoneMark reduced(900, -1, 30, MirnPalette::rule);
    reduced.show();
    EXPECT_EQ(reduced.shownSeconds(), 900.0);
    reduced.setLoggedSeconds(1200);
    EXPECT_EQ(reduced.shownSeconds(), 1200.0);
    EXPECT_FALSE(reduced.freshInkStretch());

    // With animations off (screenshots) the final state is drawn at once.
    MirnMotion::setReduceMotionPreference(false);
    MirnMotion::setAnimationsEnabled(false);
    DoneMark still2(900, -1, 30, MirnPalette::rule);
    still2.show();
    EXPECT_EQ(still2.shownSeconds(), 900.0);
    MirnMotion::setAnimationsEnabled(true);
}

}  // namespace
}  // namespace mirn
