#pragma once

#include "platform/DefaultsStore.h"
#include "platform/RawEnum.h"

#include <QPalette>
#include <string_view>
#include <utility>

namespace mirn {

// Whether the program looks light, dark or follows the system.
enum class AppearanceMode { system, light, dark };

template <>
struct RawValues<AppearanceMode> {
    static constexpr std::pair<AppearanceMode, std::string_view> table[] = {
        {AppearanceMode::system, "system"},
        {AppearanceMode::light, "light"},
        {AppearanceMode::dark, "dark"},
    };
};

// The scheme the windows are actually drawn in.
enum class ColorScheme { light, dark };

inline constexpr const char* kAppearanceModeKey = "mirn.appearanceMode";

// The stored choice: `system` when nothing is stored or the text is not exactly a raw value.
AppearanceMode storedAppearanceMode(const platform::DefaultsStore& defaults);

// The settings action: stores the mode's raw value, then applies it to every window at once.
void applyAppearanceMode(AppearanceMode mode, platform::DefaultsStore& defaults);

// The launch step: applies the stored choice and writes nothing back, so an unknown text stays
// stored until the person chooses again.
void applySavedAppearance(const platform::DefaultsStore& defaults);

// Sets the application palette for a mode. `system` drops any palette of ours so the platform
// theme's own palette is in effect again (and keeps following it when the theme changes).
void setApplicationAppearance(AppearanceMode mode);

// The palettes behind `light` and `dark`, complete in every role and colour group.
QPalette lightPalette();
QPalette darkPalette();

// Dark when the window background is darker than the text drawn on it; Qt 6.4 reports no colour
// scheme of its own, so the palette is the one witness of what the person sees.
ColorScheme colorScheme(const QPalette& palette);
// The scheme of the application palette now in effect.
ColorScheme currentColorScheme();

}  // namespace mirn
