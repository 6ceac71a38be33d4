/*
 * Runs a panel host inside a real window and checks where panels stand, how they come and go, and
 * who gets clicks and Escape. A test usually records an anchor's rectangle, presents a panel
 * through the presenter, and asks the host for the layer it made under that id. Advancing the
 * stepped clock then plays the layer's entry or exit. The presenter's stack drops a panel as soon
 * as it is dismissed, while its layer stays on screen until the exit ends, so the two are checked
 * separately.
 */
#include "KitTestSupport.h"

#include "ui/kit/PanelHost.h"
#include "ui/kit/Tokens.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::SteppedClock;

// Content of a fixed natural size.
class FixedContent final : public QWidget {
public:
    explicit FixedContent(int height) : height_(height) {}
    // The width equals the panel width used by present(), so the frames expected below follow from
    // the height alone.
    QSize sizeHint() const override { return {340, height_}; }

private:
    int height_;
};

// Holds a window with a button across its whole area and the host above it. Any click that neither
// a panel nor the host takes therefore shows up as a click on the button.
class PanelHostTest : public ::testing::Test {
protected:
    explicit PanelHostTest(QSize size = {1200, 800})
    {
        window.resize(size);
        content = new QPushButton(QStringLiteral("content"), &window);
        content->setGeometry(0, 0, size.width(), size.height());
        // Created after the button, the host is stacked above it. Both are made before show(), so
        // they appear together with the window.
        host = new MirnPanelHost(presenter, anchors, &window);
        window.show();
    }

    QUuid present(MirnPanelPlacement placement, int height = 200, std::function<bool()> shouldClose = {},
                  std::function<void()> onDismiss = {})
    {
        PanelPresenter::Panel panel;
        panel.id = QUuid::createUuid();
        panel.width = 340;
        panel.placement = placement;
        // The height is captured by value because the factory may run after this helper's
        // arguments are gone. The close action handed to it is not needed by this content.
        panel.content = [height](std::function<void()>) { return new FixedContent(height); };
        panel.shouldClose = std::move(shouldClose);
        panel.onDismiss = std::move(onDismiss);
        presenter.present(panel);
        return panel.id;
    }

    // Members are destroyed in reverse order. The window goes first and deletes the host, its
    // child, while the presenter, the anchors and the clock still exist.
    SteppedClock clock;
    PanelPresenter presenter;
    MirnPanelAnchorStore anchors;
    QWidget window;
    QPushButton* content = nullptr;
    MirnPanelHost* host = nullptr;
};

TEST_F(PanelHostTest, AnAnchoredPanelGrowsInBesideItsAnchor)
{
    anchors.setRect(QRectF(100, 100, 80, 30), {QStringLiteral("quickAdd")});
    const QUuid id = present(MirnPanelPlacement::anchored(QStringLiteral("quickAdd")));
    MirnPanelLayer* layer = host->layerFor(id);
    ASSERT_NE(layer, nullptr);
    // The anchor's right edge is at 100 + 80 = 180 and the panel stands 12 further on, at 192,
    // with its top level with the anchor's.
    EXPECT_EQ(layer->panelFrame(), QRectF(192, 100, 340, 200));
    EXPECT_EQ(presenter.layersOnScreen(), 1);
    // No time has passed yet, so these are the starting values of the entry.
    EXPECT_DOUBLE_EQ(layer->opacity(), 0);
    EXPECT_DOUBLE_EQ(layer->scale(), 0.955);
    clock.advance(0.05);
    EXPECT_GT(layer->opacity(), 0.3);
    EXPECT_GT(layer->scale(), 0.955);
    clock.advance(1);
    EXPECT_DOUBLE_EQ(layer->opacity(), 1);
    EXPECT_DOUBLE_EQ(layer->scale(), 1);
}

TEST_F(PanelHostTest, UnanchoredAndReducedMotionPanelsOnlyFade)
{
    const QUuid centred = present(MirnPanelPlacement::centered());
    MirnPanelLayer* layer = host->layerFor(centred);
    // Centred in 1200 by 800: (1200 - 340) / 2 = 430 and (800 - 200) / 2 = 300.
    EXPECT_EQ(layer->panelFrame(), QRectF(430, 300, 340, 200));
    EXPECT_DOUBLE_EQ(layer->scale(), 1);
    EXPECT_DOUBLE_EQ(layer->opacity(), 0);
    clock.advance(0.16);
    EXPECT_DOUBLE_EQ(layer->opacity(), 1);

    MirnMotion::setReduceMotionPreference(true);
    anchors.setRect(QRectF(100, 100, 80, 30), {QStringLiteral("letterbox")});
    MirnPanelLayer* reduced = host->layerFor(present(MirnPanelPlacement::anchored(QStringLiteral("letterbox"))));
    // An anchored panel would otherwise start at 0.955, as in the test above; with reduced motion
    // it has its full size from the start.
    EXPECT_DOUBLE_EQ(reduced->scale(), 1);
    clock.advance(0.16);
    EXPECT_DOUBLE_EQ(reduced->opacity(), 1);

    // A morphing panel fills the host and animates nothing of the host's.
    MirnPanelLayer* morphing = host->layerFor(present(MirnPanelPlacement::morphing()));
    // The width of 340 set by present() has no effect here, and opacity is 1 before the clock
    // moves.
    EXPECT_EQ(morphing->panelFrame(), QRectF(0, 0, 1200, 800));
    EXPECT_DOUBLE_EQ(morphing->opacity(), 1);
}

TEST_F(PanelHostTest, EscapeClosesTheTopmostPanelOnly)
{
    present(MirnPanelPlacement::centered());
    present(MirnPanelPlacement::centered());
    clock.advance(1);
    EXPECT_TRUE(test::pressKeyInWindow(window, Qt::Key_Escape));
    EXPECT_EQ(presenter.stack().size(), 1u);

    // A panel that declines stays, and the press is still taken.
    presenter.dismissAll();
    present(MirnPanelPlacement::centered(), 200, [] { return false; });
    EXPECT_TRUE(host->handleEscape());
    EXPECT_EQ(presenter.stack().size(), 1u);

    // With no panel the press goes on to the window's content.
    presenter.dismissAll();
    // dismissAll also removed the panel that declines to close; had it stayed on the stack, the
    // press would have been taken as before.
    EXPECT_FALSE(host->handleEscape());
}

TEST_F(PanelHostTest, ClicksOutsideTheFrontPanelCloseItPolitely)
{
    // Nothing open: clicks reach the content.
    int contentClicks = 0;
    QObject::connect(content, &QPushButton::clicked, [&contentClicks] { ++contentClicks; });
    test::clickInWindow(window, {20, 20});
    EXPECT_EQ(contentClicks, 1);

    anchors.setRect(QRectF(100, 100, 80, 30), {QStringLiteral("lower")});
    const QUuid lower = present(MirnPanelPlacement::anchored(QStringLiteral("lower")));
    present(MirnPanelPlacement::centered());
    clock.advance(1);
    // A click on the lower panel closes the upper one; the lower one does not react.
    test::clickInWindow(window, {200, 110});
    ASSERT_EQ(presenter.stack().size(), 1u);
    EXPECT_EQ(presenter.stack().front().id, lower);
    // The click that closed the panel is used up and does not reach the button as well.
    EXPECT_EQ(contentClicks, 1);
    // A click inside the front panel leaves it open.
    clock.advance(1);
    test::clickInWindow(window, {300, 150});
    EXPECT_EQ(presenter.stack().size(), 1u);
}

TEST_F(PanelHostTest, ADepartingPanelStaysUntilItsExitEnds)
{
    anchors.setRect(QRectF(100, 100, 80, 30), {QStringLiteral("history")});
    const QUuid id = present(MirnPanelPlacement::anchored(QStringLiteral("history")));
    clock.advance(1);
    // The layer is deleted when its exit ends, and a QPointer turns null then where a plain
    // pointer would dangle.
    QPointer<MirnPanelLayer> layer = host->layerFor(id);
    presenter.dismiss(id);
    EXPECT_TRUE(presenter.stack().empty());
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->isDeparting());
    EXPECT_TRUE(presenter.isAnyPanelOpen());
    EXPECT_FALSE(host->testAttribute(Qt::WA_TransparentForMouseEvents));
    // While it departs the host takes clicks and nothing reaches the content.
    int contentClicks = 0;
    QObject::connect(content, &QPushButton::clicked, [&contentClicks] { ++contentClicks; });
    // This point is outside the departing panel, over the bare button.
    test::clickInWindow(window, {700, 700});
    EXPECT_EQ(contentClicks, 0);

    clock.advance(0.07);
    EXPECT_GT(layer->opacity(), 0);
    EXPECT_LT(layer->scale(), 1);
    // 0.17 s in all is enough for the exit to end. The pending deletion is then flushed before the
    // pointer is checked.
    clock.advance(0.1);
    test::flushDeletions();
    EXPECT_FALSE(layer);
    EXPECT_EQ(presenter.layersOnScreen(), 0);
    EXPECT_FALSE(presenter.isAnyPanelOpen());
    EXPECT_TRUE(host->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(PanelHostTest, APanelWhoseAnchorGoesKeepsItsPlaceAndFollowsItBack)
{
    const MirnPanelAnchor anchor{QStringLiteral("taskBlock")};
    anchors.setRect(QRectF(100, 100, 80, 30), anchor);
    MirnPanelLayer* layer = host->layerFor(present(MirnPanelPlacement::anchored(anchor.name)));
    anchors.removeRect(anchor);
    EXPECT_EQ(layer->panelFrame().topLeft(), QPointF(192, 100));
    // The panel moves with the returned anchor at once, without the clock being advanced, and
    // keeps its distance of 12 beside it.
    anchors.setRect(QRectF(100, 300, 80, 30), anchor);
    EXPECT_EQ(layer->panelFrame().topLeft(), QPointF(192, 300));
}

TEST_F(PanelHostTest, ContentCanCloseItsOwnPanel)
{
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    QWidget* inner = nullptr;
    // The factory writes to a local of the test, which works because present() builds the content
    // before it returns.
    panel.content = [&inner](std::function<void()>) {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        inner = new QLineEdit(box);
        column->addWidget(inner);
        return box;
    };
    presenter.present(panel);
    ASSERT_NE(inner, nullptr);
    // The action is looked up from a widget nested inside the content, not from the content's
    // root.
    panelDismiss(inner)();
    EXPECT_TRUE(presenter.stack().empty());
    // Outside any panel the action does nothing.
    panelDismiss(content)();
}

// The same fixture in a window 600 high, too low for a panel of 700.
class ShortWindowTest : public PanelHostTest {
protected:
    ShortWindowTest() : PanelHostTest({1200, 600}) {}
};

TEST_F(ShortWindowTest, ATallPanelScrollsWithinTheWindow)
{
    anchors.setRect(QRectF(100, 100, 80, 30), {QStringLiteral("lists")});
    MirnPanelLayer* layer = host->layerFor(present(MirnPanelPlacement::anchored(QStringLiteral("lists")), 700));
    EXPECT_TRUE(layer->isScrolling());
    // 600 less a margin of 48 at top and bottom leaves 504. The top moves up from the anchor's 100
    // to 48 to make use of that height.
    EXPECT_EQ(layer->panelFrame().height(), 504);
    EXPECT_EQ(layer->panelFrame().top(), 48);
}

TEST_F(PanelHostTest, APanelDrawsInsideTheWindowOnItsSurface)
{
    anchors.setRect(QRectF(60, 60, 120, 40), {QStringLiteral("quickAdd")});
    MirnPanelLayer* layer = host->layerFor(present(MirnPanelPlacement::anchored(QStringLiteral("quickAdd")), 260));
    // The entry must be over before colours are read, since a half-faded panel would mix with the
    // button behind it.
    clock.advance(1);
    const QRect frame = layer->panelFrame().toRect();
    EXPECT_TRUE(QRect(QPoint(0, 0), window.size()).contains(frame));
    for (const bool dark : {false, true}) {
        const QImage image = test::renderIn(window, dark);
        // The content paints nothing of its own, so the panel's surface shows at the centre.
        EXPECT_TRUE(test::near(test::pixel(image, frame.center().x(), frame.center().y()),
                               MirnPalette::sheetSurface.resolve(dark)))
            << (dark ? "dark" : "light");
        // The border is darker than the surface in light, lighter in dark.
        const QColor border = test::pixel(image, frame.left(), frame.center().y());
        EXPECT_NE(border, MirnPalette::sheetSurface.resolve(dark));
    }
    test::saveKitScreenshots(window, QStringLiteral("panel-anchored"));
}

}  // namespace
}  // namespace mirn
