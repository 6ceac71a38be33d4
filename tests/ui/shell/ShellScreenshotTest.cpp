/*
 * Renders the shell to images and compares chosen pixels with expected colours. The first test
 * runs at two window sizes and, in light and dark, looks at the rail and the write-failure card;
 * the second lays the letterbox drawer, the history and a notice over the window one at a time.
 * Sample points come from the layout objects and the widgets' own frames, not from fixed screen
 * positions. Both tests need animations off and pending events run before each grab, so that the
 * image shows a settled state.
 */
#include "ShellHarness.h"

#include "app/AppearanceMode.h"
#include "ui/kit/Motion.h"
#include "letters/LetterboxStore.h"
#include "ui/kit/PanelHost.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/HistoryView.h"
#include "ui/shell/LetterboxAffordance.h"
#include "ui/shell/NoticePanel.h"
#include "ui/shell/CornerCardStack.h"
#include "ui/shell/LaunchGate.h"
#include "ui/shell/MirnTabBar.h"
#include "ui/shell/RailLayout.h"
#include "ui/shell/RootContentView.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace mirn {
namespace {

// Compares each channel on its own, limit included, and ignores alpha. With the default tolerance
// a red of 100 matches 106 but not 107.
bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether any pixel of the rectangle is close to the colour.
bool holds(const QImage& image, const QRect& rect, QColor colour)
{
    // QRect's bottom and right are the last row and column inside it, hence <= in both loops. An
    // empty rectangle gives false.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // The tolerance is wide because thin antialiased strokes blend into the surface and
            // may hold no pixel of the pure colour.
            if (near(image.pixelColor(x, y), colour, 40))
                return true;
        }
    }
    return false;
}

class ShellScreenshotTest : public ::testing::TestWithParam<QSize> {
protected:
    // A static switch, so the destructor restores it, along with the appearance that the test
    // changes.
    ShellScreenshotTest() { MirnMotion::setAnimationsEnabled(false); }
    ~ShellScreenshotTest() override
    {
        MirnMotion::setAnimationsEnabled(true);
        setApplicationAppearance(AppearanceMode::system);
    }
    test::ShellHarness harness;
};

TEST_P(ShellScreenshotTest, TheWholeRailAndTheCornerCardShowInLightAndDark)
{
    const QSize size = GetParam();
    harness.setOnboardingComplete(true);
    harness.state->setHasCompletedFirstLoad(true);
    RootContentView root(harness.context());
    root.resize(size);
    root.show();
    // The harness clock is manual: no time passes for the splash unless it is advanced here.
    harness.clock.advance(1.0);  // the splash's least time on screen
    ASSERT_FALSE(root.launchGate()->showsSplash());
    harness.state->showWriteFailureToast(QString::fromLatin1(MirnArch::kWriteFailureMessage), true);
    QCoreApplication::processEvents();

    ContentView* content = root.contentView();
    const RailLayout rail(content->rail()->height());
    const std::optional<QRectF> card = content->cornerCards()->cardFrame(CornerCardStack::CardKind::writeFailure);
    ASSERT_TRUE(card.has_value());
    // cardFrame is in the stack's coordinates while the image is in the root's. A stack at (600,
    // 400) with a card at (10, 20) puts the card at (610, 420).
    const QRectF cardInRoot = card->translated(content->cornerCards()->mapTo(&root, QPoint(0, 0)));
    EXPECT_TRUE(QRectF(root.rect()).contains(cardInRoot));

    // Unset gives an empty string: no image is written, yet every check below still runs.
    const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        setApplicationAppearance(mode);
        QCoreApplication::processEvents();
        const bool dark = mode == AppearanceMode::dark;
        // Widget positions index this image directly, which needs a device pixel ratio of 1. The
        // rail's are not mapped either, so the rail has to start at the root's top left corner.
        const QImage image = root.grab().toImage();
        if (!folder.isEmpty() && QDir().mkpath(folder))
            image.save(QStringLiteral("%1/Shell-%2x%3-%4.png").arg(folder).arg(size.width()).arg(size.height()).arg(toRaw(mode)));

        // The rail's surface runs below its last item, inside the window.
        const QRectF surface = rail.surface();
        EXPECT_LE(surface.bottom(), content->rail()->height());
        EXPECT_TRUE(near(image.pixelColor(QPointF(surface.center().x(), surface.bottom() - 4).toPoint()),
                         MirnPalette::railSurface.resolve(dark)));
        // Every item, the gear last, is drawn whole: its glyph's ink is inside its own frame.
        for (AppTab tab : RailLayout::kItems) {
            const QColor ink = tab == AppTab::now ? MirnPalette::ink.resolve(dark) : MirnPalette::tabLabel.resolve(dark);
            EXPECT_TRUE(holds(image, rail.item(tab).toRect(), ink)) << toRaw(tab).toStdString() << " " << toRaw(mode).toStdString();
        }
        // The card's paper, just inside its leading edge.
        const QColor paper = dark ? QColor(0x21, 0x1C, 0x15) : QColor(0xFF, 0xFD, 0xF8);
        EXPECT_TRUE(near(image.pixelColor(QPointF(cardInRoot.left() + 4, cardInRoot.top() + 4).toPoint()), paper))
            << image.pixelColor(QPointF(cardInRoot.left() + 4, cardInRoot.top() + 4).toPoint()).name().toStdString();
    }
}

// Each size is a test of its own with a new harness. The size is part of the file name, so the two
// runs do not overwrite each other's images.
INSTANTIATE_TEST_SUITE_P(TwoSizes, ShellScreenshotTest, ::testing::Values(QSize(900, 600), QSize(1280, 800)));

}  // namespace
}  // namespace mirn

namespace mirn {
namespace {

// The shell's own panels over the window, for review: the letterbox drawer, the history panel and a
// notice with an address to copy. Each panel's paper fills its frame.
TEST(ShellPanelScreenshotTest, DrawerHistoryAndNoticeRenderOverTheWindow)
{
    // No fixture here, so the switch is set back by hand on the last line. The checks are all
    // EXPECT, which lets a failing test still get there.
    MirnMotion::setAnimationsEnabled(false);
    test::ShellHarness harness;
    harness.setOnboardingComplete(true);
    LetterboxStore store(std::nullopt, harness.clock);
    const platform::Date now = harness.clock.now();
    auto add = [&store](platform::Date date, const QString& line) {
        Letter letter;
        letter.id = QUuid::createUuid();
        letter.date = date;
        letter.line = line;
        store.append(letter);
    };
    // The harness clock starts at 10:00 on 5 March 2025, so these letters fall at 09:00 that day,
    // 10:00 on 4 March and 10:00 on 1 March.
    add(now - 3600, QStringLiteral("Your morning holds the essay and two short calls; the afternoon stays open."));
    add(now - 86400, QStringLiteral("The report found no room before Friday. Moving a call would make space."));
    add(now - 4 * 86400, QStringLiteral("A quieter week than the last."));
    HistoryEntry done;
    done.title = QStringLiteral("Send the invoice");
    done.date = now - 600;
    done.taskID = QStringLiteral("R1");
    HistoryEntry gone;
    gone.title = QStringLiteral("Old draft");
    gone.date = now - 7200;
    harness.state->setCompletedHistory({done});
    harness.state->setDeletedHistory({gone});

    ContentView view(harness.context());
    view.resize(1000, 700);
    view.show();
    // The view is the button's parent and deletes it. The store, declared earlier, outlives both.
    auto* button = new LetterboxAffordance(store, harness.panels, [&harness] { return harness.clock.now(); },
                                           [] { return test::calendarIn(test::kShellZone); }, &view);
    button->move(900, 24);
    button->show();

    // Saves the pictures, then takes a new grab for the check. A panel must be presented before
    // each call, because back() needs at least one layer. The pixel returned lies 6 in from the
    // panel's left and bottom edges, in the view's coordinates.
    const auto shoot = [&view](const QString& name) {
        QCoreApplication::processEvents();
        test::saveScreenshots(view, name);
        QCoreApplication::processEvents();
        const QImage image = view.grab().toImage();
        MirnPanelLayer* layer = view.panelHost()->layers().back();
        const QRectF frame = layer->panelFrame().translated(layer->mapTo(&view, QPoint(0, 0)));
        EXPECT_TRUE(QRectF(view.rect()).contains(frame)) << name.toStdString();
        return image.pixelColor(QPointF(frame.left() + 6, frame.bottom() - 6).toPoint());
    };

    button->click();
    EXPECT_NE(shoot(QStringLiteral("Shell-letterbox")), MirnPalette::paper.resolve(false));
    // Closed before the next panel is presented, so that back() in shoot finds the new one.
    harness.panels.dismissAll();

    PanelPresenter::Panel history;
    history.id = QUuid::createUuid();
    history.width = HistoryView::kPanelWidth;
    history.content = [&harness](std::function<void()>) -> QWidget* {
        return new HistoryView(*harness.state, {}, [&harness] { return harness.clock.now(); });
    };
    harness.panels.present(history);
    EXPECT_NE(shoot(QStringLiteral("Shell-history")), MirnPalette::paper.resolve(false));
    harness.panels.dismissAll();

    NoticePanel::present(harness.panels, NoticePanel::supportAddressNotice(QStringLiteral("support@example.org")));
    EXPECT_NE(shoot(QStringLiteral("Shell-notice")), MirnPalette::paper.resolve(false));
    harness.panels.dismissAll();
    MirnMotion::setAnimationsEnabled(true);
}

}  // namespace
}  // namespace mirn
