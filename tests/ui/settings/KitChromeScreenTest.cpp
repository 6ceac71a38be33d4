#include "app/AppearanceMode.h"
#include "support/ContrastRatio.h"
#include "support/MainWindowHarness.h"
#include "ui/kit/Tokens.h"
#include "ui/settings/SettingsView.h"
#include "ui/shell/MainWindow.h"

#include <QImage>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::contrastRatio;
using test::MainWindowHarness;

// The stock controls of the composed window (its menu bar, the Settings scroll bar and the "Show me"
// button) wear the kit's paper, ink and tones in light and dark, and their words read on their fill.
TEST(KitChromeScreenTest, TheMenuBarTheSettingsScrollBarAndShowMeWearTheKitInLightAndDark)
{
    MainWindowHarness h;
    h.show();
    h.step(1.0);
    h.clickTab(QStringLiteral("Settings"));
    QMenuBar* menuBar = h.window().menuBar();
    auto* scroll = h.find<QScrollArea>(QStringLiteral("settingsScroll"));
    auto* showMe = h.find<QPushButton>(QStringLiteral("showTourAgain"));
    ASSERT_TRUE(scroll && showMe);
    QScrollBar* bar = scroll->verticalScrollBar();
    h.screenshot(QStringLiteral("settings-kit-chrome"));
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        setApplicationAppearance(mode);
        MainWindowHarness::settle();
        const bool dark = mode == AppearanceMode::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        const auto name = [dark](const Tone& tone) { return tone.resolve(dark).name(); };

        const QPalette menus = menuBar->palette();
        EXPECT_EQ(menus.color(QPalette::Window).name(), name(MirnPalette::paper));
        EXPECT_EQ(menus.color(QPalette::ButtonText).name(), name(MirnPalette::ink));
        EXPECT_TRUE(menuBar->styleSheet().contains(MirnPalette::highlight.resolve(dark).name()));

        const QPalette button = showMe->palette();
        EXPECT_EQ(button.color(QPalette::Button).name(), name(MirnPalette::card));
        EXPECT_GE(contrastRatio(button.color(QPalette::ButtonText), button.color(QPalette::Button)), 4.5);

        // The handle, as drawn: the kit's handle tone, at least 3:1 on the Settings paper beside it.
        ASSERT_TRUE(bar->isVisible());
        const QImage shot = bar->grab().toImage();
        // At the top of the page the handle runs from just below the bar's top for at least 32 pixels.
        const QColor handle = shot.pixelColor(4, 20);
        EXPECT_EQ(handle.name(), name(MirnPalette::scrollHandle));
        for (const Tone& paper : {MirnPalette::paper, MirnPalette::contentPaper})
            EXPECT_GE(contrastRatio(MirnPalette::scrollHandle.resolve(dark), paper.resolve(dark)), 3.0);
    }
    setApplicationAppearance(AppearanceMode::system);
}

}  // namespace
}  // namespace mirn
