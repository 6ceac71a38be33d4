#include "ShellHarness.h"

#include "ui/kit/Motion.h"
#include "ui/shell/LaunchGate.h"
#include "ui/shell/LaunchGateModel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <optional>

namespace mirn {
namespace {

// When (seconds after the gate appeared) the splash stopped showing, with the first load completing
// at the given moment; none when it never stops within 8 s.
std::optional<double> splashEndsAfter(std::optional<double> firstLoadAt, bool loadedBeforeGate = false)
{
    platform::ManualClock clock;
    LaunchGateModel model(clock);
    std::vector<double> finishedAt;
    QObject::connect(&model, &LaunchGateModel::splashFinished,
                     [&] { finishedAt.push_back(clock.now().timeIntervalSinceReferenceDate()); });
    model.begin(loadedBeforeGate);
    if (firstLoadAt) {
        clock.scheduleAfter(*firstLoadAt, nullptr, [&model] {
            model.firstLoadChanged(false);  // the initial value publishes nothing new
            model.firstLoadChanged(true);
        });
    }
    clock.advance(8);
    EXPECT_LE(finishedAt.size(), 1u);
    if (finishedAt.empty())
        return std::nullopt;
    return finishedAt.front();
}

TEST(LaunchGateModelTest, SplashStaysForAtLeastTheMinimumAndAtMostTheCeiling)
{
    struct Case {
        const char* name;
        std::optional<double> firstLoadAt;
        bool loadedBeforeGate;
        double expectedEnd;
    };
    const Case cases[] = {
        {"already loaded when the gate appears", std::nullopt, true, 0.9},
        {"loaded before the minimum", 0.3, false, 0.9},
        {"loaded after the minimum", 2.0, false, 2.0},
        {"never loaded", std::nullopt, false, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> end = splashEndsAfter(c.firstLoadAt, c.loadedBeforeGate);
        ASSERT_TRUE(end.has_value());
        EXPECT_NEAR(*end, c.expectedEnd, 1e-9);
    }
}

TEST(LaunchGateModelTest, TimersStartWhenTheGateAppearsAndTheSplashNeverReturns)
{
    platform::ManualClock clock;
    LaunchGateModel model(clock);
    // A load reported before the gate is on screen does not start anything.
    model.firstLoadChanged(true);
    clock.advance(10);
    EXPECT_TRUE(model.showsSplash());
    EXPECT_FALSE(model.hasBegun());

    model.begin(false);
    model.begin(true);  // only the first appearance counts
    EXPECT_FALSE(model.isReady());
    clock.advance(0.9);
    EXPECT_TRUE(model.minVisibleElapsed());
    EXPECT_TRUE(model.showsSplash());
    model.firstLoadChanged(true);
    EXPECT_FALSE(model.showsSplash());
    model.firstLoadChanged(false);
    clock.advance(10);
    EXPECT_FALSE(model.showsSplash());
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(LaunchGateTest, CoversTheContentUntilTheCentralStateHasLoaded)
{
    MirnMotion::setAnimationsEnabled(false);
    test::ShellHarness harness;
    auto* content = new QLabel(QStringLiteral("content"));
    LaunchGate gate(*harness.state, harness.clock, content);
    gate.resize(1000, 700);
    gate.show();

    ASSERT_NE(gate.splash(), nullptr);
    EXPECT_EQ(gate.splash()->geometry(), gate.rect());
    EXPECT_TRUE(content->isVisible());  // laid out underneath from the start
    test::saveScreenshots(gate, QStringLiteral("LaunchGate-splash"));

    harness.clock.advance(0.5);
    harness.state->setHasCompletedFirstLoad(true);
    EXPECT_TRUE(gate.showsSplash());
    harness.clock.advance(0.4);
    EXPECT_FALSE(gate.showsSplash());
    EXPECT_EQ(gate.splash(), nullptr);
    MirnMotion::setAnimationsEnabled(true);
}

TEST(LaunchGateTest, TheContentUnderTheSplashIsNotPaintedUntilTheSplashGoes)
{
    // Counts the paints one widget gets, and the area they covered.
    struct Paints final : QObject {
        int count = 0;
        QRegion covered;
        qint64 area = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                ++count;
                const QRect rect = static_cast<QPaintEvent*>(event)->rect();
                covered += rect;
                area += static_cast<qint64>(rect.width()) * rect.height();
            }
            return false;
        }
    };
    MirnMotion::setAnimationsEnabled(false);
    test::ShellHarness harness;
    auto* content = new QLabel(QStringLiteral("content"));
    LaunchGate gate(*harness.state, harness.clock, content);
    gate.resize(1000, 700);
    gate.show();
    ASSERT_NE(gate.splash(), nullptr);
    Paints contentPaints;
    Paints splashPaints;
    content->installEventFilter(&contentPaints);
    gate.splash()->installEventFilter(&splashPaints);
    // The first paint, then a few breaths of the splash.
    for (int frame = 0; frame < 4; ++frame) {
        gate.splash()->update();
        QCoreApplication::processEvents();
    }
    EXPECT_GT(splashPaints.count, 0);
    EXPECT_EQ(contentPaints.count, 0) << "the covered content was painted under the splash";

    // Drawn once off screen while covered, so that the fade does not make it all at once: a band a turn,
    // every part of it once.
    harness.clock.advance(0.3);
    EXPECT_EQ(contentPaints.count, 1);
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_GT(contentPaints.count, 1);
    EXPECT_EQ(contentPaints.covered, QRegion(content->rect()));
    EXPECT_EQ(contentPaints.area, static_cast<qint64>(content->width()) * content->height());
    const int offScreen = contentPaints.count;
    harness.state->setHasCompletedFirstLoad(true);
    harness.clock.advance(0.6);
    ASSERT_EQ(gate.splash(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_GT(contentPaints.count, offScreen) << "the content stayed unpainted once the splash had gone";
    MirnMotion::setAnimationsEnabled(true);
}

}  // namespace
}  // namespace mirn

namespace mirn {
namespace {

TEST(LaunchBeaconTest, DrawsItsThreeShapesInGoldAtTheirOpacities)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LaunchBeacon::paint(painter, QRectF(0, 0, 100, 100), QColor(0xC4, 0xA2, 0x4A));
    painter.end();
    EXPECT_NEAR(qAlpha(image.pixel(50, 60)), 235, 3);  // the inner triangle, 92 %
    EXPECT_NEAR(qAlpha(image.pixel(22, 88)), 36, 3);   // only the outer one, 14 %
    EXPECT_GT(qAlpha(image.pixel(50, 10)), 235);       // the dot at the tip
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
}

}  // namespace
}  // namespace mirn
