#include "support/MainWindowHarness.h"

#include "ui/kit/Motion.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/LaunchGate.h"
#include "ui/shell/MainWindow.h"
#include "ui/tour/TourCard.h"
#include "ui/tour/TourController.h"
#include "ui/tour/TourLayer.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::MainWindowHarness;

namespace {

// Moving from the add line to the chips changes the lit anchor: the ring cross-fades (the old one
// fades where it was as the new one comes up) and the card glides to its new place, both ease-out
// over 0.12 s. Ending the tour fades the dim out over 0.4 s. Under reduce motion all of it jumps.
TEST(TourMotionTest, TheRingCrossFadesTheCardGlidesAndTheDimFadesOut)
{
    MainWindowHarness h;
    h.addList(QStringLiteral("Studies"));
    h.defaults.setString(QString::fromLatin1(TourController::kStageKey), QStringLiteral("owed"));
    h.show();
    h.step(0.5);
    MainWindowHarness::settleUntil([&] {
        h.step(0.25);
        return !h.find<LaunchGate>()->splash();
    });
    TourController& tour = *h.content().tour();
    ASSERT_EQ(tour.stop(), TourStop::addLine);
    auto* layer = h.find<TourLayer>();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->dimOpacity(), 1.0);

    MirnMotion::setAnimationsEnabled(true);
    MirnMotion::setReduceMotionPreference(false);
    FrameClock::shared().setManual(true);
    const QPoint before = layer->card()->pos();
    MainWindowHarness::click(*h.find<TourExampleLine>());
    h.step(1.5);
    ASSERT_EQ(tour.stop(), TourStop::chips);
    struct Moment {
        double at;
        double ringLeast, ringMost;
        double leavingLeast, leavingMost;
        bool gliding;
    };
    double now = 0;
    for (const Moment m : {Moment{0, 0, 0.01, 0.99, 1, true}, Moment{0.06, 0.2, 0.95, 0.05, 0.8, true},
                           Moment{0.3, 1, 1, 0, 0, false}}) {
        SCOPED_TRACE(m.at);
        FrameClock::shared().advance(m.at - now);
        now = m.at;
        EXPECT_GE(layer->ringOpacity(), m.ringLeast);
        EXPECT_LE(layer->ringOpacity(), m.ringMost);
        EXPECT_GE(layer->leavingRingOpacity(), m.leavingLeast);
        EXPECT_LE(layer->leavingRingOpacity(), m.leavingMost);
        EXPECT_EQ(layer->isCardGliding(), m.gliding);
        if (m.at == 0.06) {
            EXPECT_NE(layer->card()->pos(), before);
            h.screenshot(QStringLiteral("tour-anchor-change"));
        }
    }
    const QPointF expected = TourLayer::cardOrigin(tour.stop(), layer->hole(), layer->size(), layer->card()->size(),
                                                   TourLayer::panelZone(nullptr, {}, layer->height()));
    const QPointF origin = layer->mapTo(layer->window(), QPoint(0, 0));
    const QPointF placed = QPointF(layer->card()->mapTo(layer->window(), QPoint(0, 0))) - origin;
    EXPECT_LT((placed - expected).manhattanLength(), 1.5);

    // The end of the tour: the dim goes over 0.4 s while the layer stays for its fade.
    tour.finish();
    MainWindowHarness::settle();
    EXPECT_GT(layer->dimOpacity(), 0.99);
    FrameClock::shared().advance(0.2);
    EXPECT_GT(layer->dimOpacity(), 0.2);
    EXPECT_LT(layer->dimOpacity(), 0.8);
    h.screenshot(QStringLiteral("tour-dim-fading"));
    FrameClock::shared().advance(0.3);
    EXPECT_EQ(layer->dimOpacity(), 0.0);
    FrameClock::shared().advance(1.0);
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);

    // Shown again, the dim comes up over 0.4 s, and once it has settled the card fades in (0.22 s).
    h.step(0.5);
    tour.start();
    MainWindowHarness::settle();
    layer = h.find<TourLayer>();
    ASSERT_NE(layer, nullptr);
    FrameClock::shared().advance(0.2);
    EXPECT_GT(layer->dimOpacity(), 0.2);
    EXPECT_LT(layer->dimOpacity(), 0.8);
    FrameClock::shared().advance(0.3);
    EXPECT_EQ(layer->dimOpacity(), 1.0);
    h.step(0.45);
    ASSERT_TRUE(tour.dimHasSettled());
    EXPECT_LT(layer->cardOpacity(), 0.05);
    FrameClock::shared().advance(0.08);
    EXPECT_GT(layer->cardOpacity(), 0.2);
    EXPECT_LT(layer->cardOpacity(), 0.95);
    h.screenshot(QStringLiteral("tour-card-reveal"));
    FrameClock::shared().advance(0.3);
    EXPECT_EQ(layer->cardOpacity(), 1.0);

    FrameClock::shared().setManual(false);
    MirnMotion::setReduceMotionPreference(std::nullopt);
    MirnMotion::setAnimationsEnabled(false);
}

}  // namespace
