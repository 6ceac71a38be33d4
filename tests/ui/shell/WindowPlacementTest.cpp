/*
 * Checks how the main window's frame is kept and brought back: first the pure clamping arithmetic,
 * then whole windows relaunched with a stored frame. A relaunch is played within one process by
 * handing the frame stored under kFrameKey to a new harness as its starting defaults. The
 * small-screen test depends on the test platform offering a 1000 by 700 screen and fails early
 * without it.
 */
#include "support/MainWindowHarness.h"

#include "platform/DefaultsStore.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace mirn {
namespace {

// The test screens: a roomy primary one and a 1000 by 700 one at its right.
QScreen* smallTestScreen()
{
    // Finds the screen by its full size, not its available area, and gives null when there is
    // none, so callers must check.
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().size() == QSize(1000, 700))
            return screen;
    }
    return nullptr;
}

test::MainWindowHarness::Setup relaunchWith(const QVariantMap& kept)
{
    test::MainWindowHarness::Setup setup;
    setup.storedDefaults = kept;
    return setup;
}

TEST(WindowPlacement, ClampingKeepsTheFrameInsideTheAreaAndNeverBelowTheMinimum)
{
    const QRect area(0, 0, 1000, 700);
    const QSize least(900, 620);
    // In the third row the right edge would be 300 + 960 = 1260 and the bottom 200 + 660 = 860.
    // The size fits, so only the position changes: x becomes 1000 - 960 = 40 and y becomes 700 -
    // 660 = 40. In the last row the size grows to the least while the corner stays.
    struct Case {
        QRect frame;
        QRect expected;
    } cases[] = {
        {QRect(10, 20, 950, 650), QRect(10, 20, 950, 650)},   // fits: kept as it is
        {QRect(0, 0, 1000, 740), QRect(0, 0, 1000, 700)},     // too tall: shortened
        {QRect(300, 200, 960, 660), QRect(40, 40, 960, 660)}, // off the right and bottom: moved in
        {QRect(-500, -80, 950, 650), QRect(0, 0, 950, 650)},  // off the left and top: moved in
        {QRect(0, 0, 400, 300), QRect(0, 0, 900, 620)},       // smaller than the least: grown to it
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowPlacement::clamped(c.frame, area, least), c.expected) << c.frame.x() << "," << c.frame.y();
    // A screen smaller than the least keeps the top-left corner on it.
    EXPECT_EQ(WindowPlacement::clamped(QRect(50, 50, 950, 650), QRect(0, 0, 800, 600), least), QRect(0, 0, 900, 620));
}

TEST(WindowPlacement, TheWindowComesUpWhereItWasLeftAfterARelaunch)
{
    // Declared outside the block so that the stored frame survives the first harness, whose window
    // and defaults are destroyed before the second one starts.
    QVariantMap kept;
    {
        test::MainWindowHarness first;
        first.show();
        first.window().setGeometry(QRect(240, 160, 1180, 820));
        first.step(1.0);
        first.window().close();
        // Read after close, and from the defaults rather than the window, so the test covers what
        // was really stored.
        const std::optional<QVariant> stored = first.defaults.object(QString::fromLatin1(WindowPlacement::kFrameKey));
        ASSERT_TRUE(stored);
        kept.insert(QString::fromLatin1(WindowPlacement::kFrameKey), *stored);
    }
    test::MainWindowHarness second(relaunchWith(kept));
    second.show();
    EXPECT_EQ(second.window().geometry(), QRect(240, 160, 1180, 820));
}

TEST(WindowPlacement, OnASmallScreenTheWindowIsNoTallerThanTheScreenAndStaysOnIt)
{
    QScreen* small = smallTestScreen();
    ASSERT_NE(small, nullptr) << "the tests' offscreen platform has a 1000 by 700 screen";
    const QRect area = small->availableGeometry();
    // Both frames break the screen's bounds: 719 is taller than the 700 of the screen, and a width
    // of 1000 starting 300 left of the last column reaches 699 pixels past it.
    struct Case {
        const char* what;
        QRect left;
    } cases[] = {
        {"the default size, which is taller than the screen", QRect(area.x() + 20, area.y() + 10, 1000, 719)},
        {"hanging off the screen's right", QRect(area.right() - 300, area.y() + 200, 1000, 650)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the stored form by hand, a map of x, y, width and height, so a change to that
        // format must be made here as well.
        QVariantMap kept;
        kept.insert(QString::fromLatin1(WindowPlacement::kFrameKey),
                    QVariantMap{{QStringLiteral("x"), qlonglong(c.left.x())}, {QStringLiteral("y"), qlonglong(c.left.y())},
                                {QStringLiteral("width"), qlonglong(c.left.width())},
                                {QStringLiteral("height"), qlonglong(c.left.height())}});
        test::MainWindowHarness harness(relaunchWith(kept));
        harness.show();
        // Unlike geometry(), frameGeometry() includes the window's decoration, so a title bar must
        // fit on the screen too.
        const QRect frame = harness.window().frameGeometry();
        EXPECT_LE(frame.height(), area.height());
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    }

    // A frame kept on a screen that is gone comes up on the primary screen.
    QVariantMap gone;
    gone.insert(QString::fromLatin1(WindowPlacement::kFrameKey),
                QVariantMap{{QStringLiteral("x"), qlonglong(9000)}, {QStringLiteral("y"), qlonglong(4000)},
                            {QStringLiteral("width"), qlonglong(1000)}, {QStringLiteral("height"), qlonglong(719)}});
    test::MainWindowHarness harness(relaunchWith(gone));
    harness.show();
    // The whole frame must lie inside the available area; merely overlapping the primary screen is
    // not enough.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(harness.window().frameGeometry()));
}

}  // namespace
}  // namespace mirn
