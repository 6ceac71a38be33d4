/*
 * Checks that appearance modes convert to their raw texts and back, that a stored setting is read
 * as a mode with system as the fallback, and that each built-in palette is recognised as its own
 * scheme.
 */
#include "app/AppearanceMode.h"

#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

TEST(AppearanceModeTest, RawValuesMatchExactlyAndInOrder)
{
    // The order is compared as well as the members, so reordering the cases fails here.
    EXPECT_EQ(allCases<AppearanceMode>(),
              (std::vector<AppearanceMode>{AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark}));
    for (AppearanceMode mode : allCases<AppearanceMode>())
        EXPECT_EQ(fromRaw<AppearanceMode>(toRaw(mode)), mode);
    // Matching is exact: neither letter case nor a leading space is forgiven.
    EXPECT_FALSE(fromRaw<AppearanceMode>(u"Dark"));
    EXPECT_FALSE(fromRaw<AppearanceMode>(u" dark"));
}

TEST(AppearanceModeTest, StoredChoiceFallsBackToSystemForAnythingButARawValue)
{
    // One stored value and the mode it must be read as. The refused values include a boolean, so
    // the fallback covers a wrong type as well as a wrong text.
    struct Case {
        const char* name;
        QVariant stored;  // invalid: nothing stored
        AppearanceMode expected;
    };
    const Case cases[] = {
        {"nothing stored", QVariant(), AppearanceMode::system},
        {"light", QVariant(QStringLiteral("light")), AppearanceMode::light},
        {"dark", QVariant(QStringLiteral("dark")), AppearanceMode::dark},
        {"system", QVariant(QStringLiteral("system")), AppearanceMode::system},
        {"other letter case", QVariant(QStringLiteral("Dark")), AppearanceMode::system},
        {"unknown text", QVariant(QStringLiteral("sepia")), AppearanceMode::system},
        {"not a text", QVariant(true), AppearanceMode::system},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::DefaultsStore defaults(QStringLiteral("appearance-test"));
        if (c.stored.isValid())
            defaults.set(QLatin1String(kAppearanceModeKey), c.stored);
        // A refused value must give system here, not an error or an empty result.
        EXPECT_EQ(storedAppearanceMode(defaults), c.expected);
    }
}

TEST(AppearanceModeTest, PalettesReadAsTheirScheme)
{
    EXPECT_EQ(colorScheme(lightPalette()), ColorScheme::light);
    EXPECT_EQ(colorScheme(darkPalette()), ColorScheme::dark);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        SCOPED_TRACE(group);
        // A palette keeps separate colours per group, so a dark background under lighter text has
        // to hold for inactive and disabled widgets too.
        EXPECT_LT(darkPalette().color(group, QPalette::Base).lightness(),
                  darkPalette().color(group, QPalette::Text).lightness());
        EXPECT_GT(lightPalette().color(group, QPalette::Base).lightness(),
                  lightPalette().color(group, QPalette::Text).lightness());
    }
}

}  // namespace
}  // namespace mirn
