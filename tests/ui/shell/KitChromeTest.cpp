/*
 * Renders menus, tooltips and the onboarding row button, and compares their pixels and palettes
 * with the kit's colours. Each pass of a test sets the application appearance, shows the widget,
 * lets pending events run and then reads a colour from a grab of it. The expected value is the
 * same palette entry resolved for that scheme. Since the appearance is shared by the whole
 * process, the fixture sets it back to system afterwards.
 */
#include "support/MainWindowHarness.h"

#include "app/AppearanceMode.h"
#include "ui/kit/KitChrome.h"
#include "ui/kit/Tokens.h"
#include "ui/onboarding/OnboardingComponents.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolTip>

#include <gtest/gtest.h>

namespace mirn {
namespace {

// Qt offers no accessor for the tooltip widget, so it is looked up among the top-level widgets by
// its internal class name. A hidden one is skipped, and null means that no tooltip is showing.
QWidget* shownToolTip()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->inherits("QTipLabel") && top->isVisible())
            return top;
    }
    return nullptr;
}

// The colour a few pixels inside a widget's top-left corner, clear of its border and round corner.
QColor paperOf(QWidget& widget)
{
    // Half the height keeps the sample away from both left corners, and 8 pixels in is past the
    // border. In a widget 30 high it is the point (8, 15).
    return widget.grab().toImage().pixelColor(8, widget.height() / 2);
}

class KitChromeTest : public ::testing::Test {
protected:
    // The destructor body runs before the harness member is destroyed, so the window is still
    // there to take in the return to the system appearance.
    ~KitChromeTest() override
    {
        setApplicationAppearance(AppearanceMode::system);
        QCoreApplication::processEvents();
    }
    test::MainWindowHarness harness;
};

// The window's menus and tooltips show on the kit's card paper in its ink, light and dark.
TEST_F(KitChromeTest, MenusAndTooltipsWearTheKitInLightAndDark)
{
    harness.show();
    ASSERT_FALSE(harness.window().menuBar()->actions().isEmpty());
    QMenu* menu = harness.window().menuBar()->actions().front()->menu();
    ASSERT_NE(menu, nullptr);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setApplicationAppearance(dark ? AppearanceMode::dark : AppearanceMode::light);
        QCoreApplication::processEvents();

        menu->popup(harness.window().mapToGlobal(QPoint(40, 40)));
        QCoreApplication::processEvents();
        // The style sheet is searched for the colour's #rrggbb name; the grab on the next line
        // shows that this colour is also what gets painted.
        EXPECT_TRUE(menu->styleSheet().contains(MirnPalette::card.resolve(dark).name()));
        EXPECT_EQ(paperOf(*menu), MirnPalette::card.resolve(dark));
        menu->hide();

        QToolTip::showText(harness.window().mapToGlobal(QPoint(200, 200)), QStringLiteral("Opens the folder"), &harness.window());
        QCoreApplication::processEvents();
        QWidget* tip = shownToolTip();
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(paperOf(*tip), MirnPalette::card.resolve(dark));
        // Qt's tooltip class derives from QLabel, so the static cast holds for the widget found
        // above.
        EXPECT_EQ(static_cast<QLabel*>(tip)->palette().color(QPalette::WindowText), MirnPalette::ink.resolve(dark));
        QToolTip::hideText();
        QCoreApplication::processEvents();
    }
}

// The folder step's row button ("Check Again", "Create Folder") is the kit's button, not the desktop's.
TEST_F(KitChromeTest, ThePermissionRowButtonIsTheKitsButton)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setApplicationAppearance(dark ? AppearanceMode::dark : AppearanceMode::light);
        // A new row is built in each pass, after the appearance has been set, so this covers a row
        // created under a scheme and not one that lives through a change.
        PermissionActionRow row(QStringLiteral("calendar"), QStringLiteral("Tasks and calendars"));
        row.setState(QStringLiteral("~/x is there, but Mirn has no access to it yet"), false, QStringLiteral("Check Again"),
                     QString(), [] {});
        row.resize(470, 80);
        row.show();
        QCoreApplication::processEvents();
        QPushButton* button = row.button();
        ASSERT_TRUE(button->isVisible());
        EXPECT_EQ(paperOf(*button), MirnPalette::card.resolve(dark));
        EXPECT_EQ(button->palette().color(QPalette::ButtonText), MirnPalette::ink.resolve(dark));
    }
}

}  // namespace
}  // namespace mirn
