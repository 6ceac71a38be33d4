// Applying an appearance needs a GUI application object, so these cases live with the UI tests.
#include "app/AppearanceMode.h"

#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QStyle>

namespace mirn {
namespace {

class AppearanceApplyTest : public ::testing::Test {
protected:
    void TearDown() override { setApplicationAppearance(AppearanceMode::system); }

    static QColor windowColor() { return QGuiApplication::palette().color(QPalette::Window); }

    platform::DefaultsStore defaults{QStringLiteral("appearance-apply-test")};
};

TEST_F(AppearanceApplyTest, ChoosingAModeStoresItAndEveryWindowFollowsAtOnce)
{
    setApplicationAppearance(AppearanceMode::system);
    const QPalette systemPalette = QGuiApplication::palette();
    QLabel window(QStringLiteral("Mirn"));
    window.show();

    applyAppearanceMode(AppearanceMode::dark, defaults);
    QCoreApplication::processEvents();  // windows take the new palette from a posted event
    EXPECT_EQ(defaults.string(QLatin1String(kAppearanceModeKey)), QStringLiteral("dark"));
    EXPECT_EQ(windowColor(), darkPalette().color(QPalette::Window));
    EXPECT_EQ(window.palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
    EXPECT_EQ(currentColorScheme(), ColorScheme::dark);

    applyAppearanceMode(AppearanceMode::light, defaults);
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults.string(QLatin1String(kAppearanceModeKey)), QStringLiteral("light"));
    EXPECT_EQ(window.palette().color(QPalette::WindowText), lightPalette().color(QPalette::WindowText));
    EXPECT_EQ(currentColorScheme(), ColorScheme::light);

    // System gives the platform's own palette back: the style's standard one here.
    applyAppearanceMode(AppearanceMode::dark, defaults);
    applyAppearanceMode(AppearanceMode::system, defaults);
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults.string(QLatin1String(kAppearanceModeKey)), QStringLiteral("system"));
    EXPECT_EQ(QGuiApplication::palette(), systemPalette);
    EXPECT_EQ(windowColor(), QApplication::style()->standardPalette().color(QPalette::Window));
    EXPECT_EQ(window.palette().color(QPalette::Window), systemPalette.color(QPalette::Window));
}

TEST_F(AppearanceApplyTest, LaunchAppliesTheStoredChoiceAndWritesNothingBack)
{
    setApplicationAppearance(AppearanceMode::system);
    const QColor systemWindow = windowColor();

    defaults.setString(QLatin1String(kAppearanceModeKey), QStringLiteral("dark"));
    applySavedAppearance(defaults);
    EXPECT_EQ(windowColor(), darkPalette().color(QPalette::Window));

    // A text that only differs in letter case is no match: the system appearance stays, the text too.
    defaults.setString(QLatin1String(kAppearanceModeKey), QStringLiteral("Dark"));
    applySavedAppearance(defaults);
    EXPECT_EQ(windowColor(), systemWindow);
    EXPECT_EQ(defaults.string(QLatin1String(kAppearanceModeKey)), QStringLiteral("Dark"));

    defaults.remove(QLatin1String(kAppearanceModeKey));
    applySavedAppearance(defaults);
    EXPECT_EQ(windowColor(), systemWindow);
    EXPECT_FALSE(defaults.string(QLatin1String(kAppearanceModeKey)));
}

}  // namespace
}  // namespace mirn
