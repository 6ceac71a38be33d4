/*
 * Turns the chosen appearance mode into the application palette, and reads a palette back as light
 * or dark. Saving a choice and launching both end in setApplicationAppearance; the first writes
 * the mode to the defaults store beforehand, the second only reads it. Both colour lists go
 * through one builder, which fills the three colour groups alike and then mutes the disabled text
 * and selection. The scheme is judged from the palette in effect rather than from the stored mode,
 * so it also has an answer while the mode is `system`.
 */
#include "app/AppearanceMode.h"

#include <QColor>
#include <QGuiApplication>

namespace mirn {

namespace {

// One variant's colours, named after the palette roles they fill. The last three go to the
// disabled group alone. A field left unset would reach the palette as an invalid QColor, so each
// variant assigns them all.
struct PaletteColors {
    QColor window, windowText, base, alternateBase, toolTipBase, toolTipText, placeholderText, text;
    QColor button, buttonText, brightText, light, midlight, mid, dark, shadow;
    QColor highlight, highlightedText, link, linkVisited;
    QColor disabledText, disabledHighlight, disabledHighlightedText;
};

QPalette makePalette(const PaletteColors& c)
{
    QPalette palette;
    // setColor marks a role as set for that group; a role left out would be resolved from the
    // theme, mixing its colours with ours.
    const auto setAllGroups = [&palette](QPalette::ColorRole role, const QColor& color) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
        palette.setColor(QPalette::Disabled, role, color);
    };
    setAllGroups(QPalette::Window, c.window);
    setAllGroups(QPalette::WindowText, c.windowText);
    setAllGroups(QPalette::Base, c.base);
    setAllGroups(QPalette::AlternateBase, c.alternateBase);
    setAllGroups(QPalette::ToolTipBase, c.toolTipBase);
    setAllGroups(QPalette::ToolTipText, c.toolTipText);
    setAllGroups(QPalette::PlaceholderText, c.placeholderText);
    setAllGroups(QPalette::Text, c.text);
    setAllGroups(QPalette::Button, c.button);
    setAllGroups(QPalette::ButtonText, c.buttonText);
    setAllGroups(QPalette::BrightText, c.brightText);
    setAllGroups(QPalette::Light, c.light);
    setAllGroups(QPalette::Midlight, c.midlight);
    setAllGroups(QPalette::Mid, c.mid);
    setAllGroups(QPalette::Dark, c.dark);
    setAllGroups(QPalette::Shadow, c.shadow);
    setAllGroups(QPalette::Highlight, c.highlight);
    setAllGroups(QPalette::HighlightedText, c.highlightedText);
    setAllGroups(QPalette::Link, c.link);
    setAllGroups(QPalette::LinkVisited, c.linkVisited);

    // These must follow the calls above, which write the normal colours into the disabled group
    // too; run earlier, they would be overwritten and disabled text would look enabled.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, c.disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, c.disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, c.disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, c.disabledHighlight);
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, c.disabledHighlightedText);
    return palette;
}

}  // namespace

AppearanceMode storedAppearanceMode(const platform::DefaultsStore& defaults)
{
    const std::optional<QString> text = defaults.string(QLatin1String(kAppearanceModeKey));
    if (!text)
        return AppearanceMode::system;
    return fromRaw<AppearanceMode>(*text).value_or(AppearanceMode::system);
}

void applyAppearanceMode(AppearanceMode mode, platform::DefaultsStore& defaults)
{
    // Written first, so code that reacts to the palette change already finds the new choice in the
    // store. The `system` mode is stored as text as well, not by removing the key.
    defaults.setString(QLatin1String(kAppearanceModeKey), toRaw(mode));
    setApplicationAppearance(mode);
}

void applySavedAppearance(const platform::DefaultsStore& defaults)
{
    setApplicationAppearance(storedAppearanceMode(defaults));
}

void setApplicationAppearance(AppearanceMode mode)
{
    // There is no default case: the modes are all listed, which lets the compiler warn here when
    // one is added.
    switch (mode) {
    case AppearanceMode::system:
        // A palette that sets no role resolves entirely against the theme and clears the
        // application's own palette.
        QGuiApplication::setPalette(QPalette());
        break;
    case AppearanceMode::light:
        QGuiApplication::setPalette(lightPalette());
        break;
    case AppearanceMode::dark:
        QGuiApplication::setPalette(darkPalette());
        break;
    }
}

QPalette lightPalette()
{
    PaletteColors c;
    c.window = QColor(0xF5, 0xF4, 0xF1);
    c.windowText = QColor(0x1D, 0x1D, 0x1F);
    c.base = QColor(0xFF, 0xFF, 0xFF);
    c.alternateBase = QColor(0xF0, 0xEF, 0xEC);
    c.toolTipBase = QColor(0xFF, 0xFF, 0xF4);
    // Copies windowText, which therefore has to be assigned first; text and buttonText below
    // depend on it in the same way.
    c.toolTipText = c.windowText;
    c.placeholderText = QColor(0x8E, 0x8E, 0x93);
    c.text = c.windowText;
    c.button = QColor(0xEC, 0xEB, 0xE8);
    c.buttonText = c.windowText;
    c.brightText = QColor(0xFF, 0xFF, 0xFF);
    c.light = QColor(0xFF, 0xFF, 0xFF);
    c.midlight = QColor(0xF3, 0xF2, 0xEF);
    c.mid = QColor(0xB8, 0xB7, 0xB4);
    c.dark = QColor(0x9F, 0x9E, 0x9B);
    c.shadow = QColor(0x76, 0x75, 0x73);
    c.highlight = QColor(0x2F, 0x6F, 0xE4);
    c.highlightedText = QColor(0xFF, 0xFF, 0xFF);
    c.link = QColor(0x1F, 0x5F, 0xD0);
    c.linkVisited = QColor(0x6E, 0x43, 0xC8);
    c.disabledText = QColor(0xA3, 0xA3, 0xA6);
    c.disabledHighlight = QColor(0xC9, 0xC8, 0xC5);
    c.disabledHighlightedText = QColor(0xF5, 0xF4, 0xF1);
    return makePalette(c);
}

QPalette darkPalette()
{
    PaletteColors c;
    c.window = QColor(0x20, 0x21, 0x24);
    c.windowText = QColor(0xE8, 0xE6, 0xE3);
    c.base = QColor(0x17, 0x18, 0x1B);
    c.alternateBase = QColor(0x26, 0x28, 0x2C);
    c.toolTipBase = QColor(0x2C, 0x2E, 0x33);
    c.toolTipText = c.windowText;
    c.placeholderText = QColor(0x8A, 0x8D, 0x93);
    c.text = c.windowText;
    c.button = QColor(0x2A, 0x2C, 0x31);
    c.buttonText = c.windowText;
    c.brightText = QColor(0xFF, 0x6B, 0x6B);
    c.light = QColor(0x3A, 0x3D, 0x43);
    c.midlight = QColor(0x32, 0x35, 0x3A);
    c.mid = QColor(0x26, 0x28, 0x2C);
    c.dark = QColor(0x14, 0x15, 0x18);
    c.shadow = QColor(0x00, 0x00, 0x00);
    c.highlight = QColor(0x4C, 0x8D, 0xF6);
    c.highlightedText = QColor(0xFF, 0xFF, 0xFF);
    c.link = QColor(0x7A, 0xB0, 0xFF);
    c.linkVisited = QColor(0xB7, 0x9B, 0xFF);
    c.disabledText = QColor(0x6B, 0x6E, 0x74);
    c.disabledHighlight = QColor(0x3A, 0x3D, 0x43);
    c.disabledHighlightedText = QColor(0x9A, 0x9D, 0xA3);
    return makePalette(c);
}

ColorScheme colorScheme(const QPalette& palette)
{
    // Lightness runs from 0 to 255. The light palette compares about 243 with 30, the dark one
    // about 34 with 229, so only the second counts as dark. Equal values count as light.
    const int background = palette.color(QPalette::Active, QPalette::Window).lightness();
    const int foreground = palette.color(QPalette::Active, QPalette::WindowText).lightness();
    return background < foreground ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme currentColorScheme()
{
    return colorScheme(QGuiApplication::palette());
}

}  // namespace mirn
