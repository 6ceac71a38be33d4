#include "app/AppearanceMode.h"
#include "support/ContrastRatio.h"
#include "support/MainWindowHarness.h"
#include "ui/kit/KitChrome.h"
#include "ui/kit/Tokens.h"
#include "ui/settings/SettingsPageKit.h"
#include "ui/settings/SettingsView.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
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

// Menus are cut to their rounded outline (no dark square corners where no compositor draws the
// window's see-through corners), every scroll bar wears the kit's handle, and file dialogs are Qt's own,
// in the window's palette with the kit's buttons.
TEST(KitChromeScreenTest, MenusScrollBarsAndFileDialogsWearTheKit)
{
    MainWindowHarness h;
    h.show();
    h.step(1.0);

    QMenu menu(&h.window());
    for (const char* minutes : {"15m", "30m", "45m", "1h"})
        menu.addAction(QString::fromLatin1(minutes));
    menu.popup(h.window().mapToGlobal(QPoint(200, 200)));
    MainWindowHarness::settle();
    ASSERT_TRUE(menu.isVisible());
    const QRegion mask = menu.mask();
    ASSERT_FALSE(mask.isEmpty());
    for (const QPoint corner : {QPoint(0, 0), QPoint(menu.width() - 1, 0), QPoint(0, menu.height() - 1),
                                QPoint(menu.width() - 1, menu.height() - 1)})
        EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
    EXPECT_TRUE(mask.contains(menu.rect().center()));
    EXPECT_TRUE(menu.testAttribute(Qt::WA_TranslucentBackground));
    menu.close();

    // Every scroll bar on screen, with the hours grid of Settings open: none keeps the desktop's look.
    h.clickTab(QStringLiteral("Settings"));
    auto* settings = h.find<SettingsView>();
    ASSERT_NE(settings, nullptr);
    MainWindowHarness::click(*settings->paneRow(SettingsPane::availability)->header());
    h.step(1.0);
    ASSERT_NE(h.find<QWidget>(QStringLiteral("availabilityGrid")), nullptr);
    const bool dark = isDarkPalette(QApplication::palette());
    int bars = 0;
    for (QScrollBar* bar : h.window().findChildren<QScrollBar*>()) {
        if (!bar->isVisible())
            continue;
        ++bars;
        EXPECT_EQ(bar->styleSheet(), KitChrome::scrollBarSheet(dark)) << bar->parentWidget()->objectName().toStdString();
    }
    EXPECT_GT(bars, 0);

    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    QFileDialog dialog(&h.window(), QStringLiteral("Choose folder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.show();
    MainWindowHarness::settle();
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog) || QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QPushButton* button : buttons)
        EXPECT_EQ(button->styleSheet(), KitChrome::buttonSheet(dark)) << button->text().toStdString();
    dialog.close();
}

}  // namespace
}  // namespace mirn
