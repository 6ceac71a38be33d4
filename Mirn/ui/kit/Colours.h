#pragma once

#include "ui/kit/Tokens.h"

#include <QColor>
#include <QStringView>

#include <optional>

namespace mirn {

// Reads "#RRGGBB" or "#RRGGBBAA": white space at both ends and every "#" are dropped, the remaining
// text must be 6 or 8 characters long, and its hexadecimal number is read from the start (an
// optional "0x", reading stops at the first other character). None when no digit can be read or the
// length is neither.
std::optional<QColor> colorFromHex(QStringView text);
// A light/dark pair: none when either side fails (the dark side is not read when the light one does).
std::optional<Tone> toneFromHex(QStringView light, QStringView dark);

// The calm tint a reminder list's own colour is shown in: pale in light (saturation 0.14–0.38,
// brightness 0.76–0.86) and, in dark, the least brightness that reads at 5.6:1 on the dark paper.
// An invalid colour gives a clear tint.
Tone listTint(const QColor& listColour);

struct RgbComponents {
    double red;
    double green;
    double blue;
};
struct LabComponents {
    double L;
    double a;
    double b;
};

// sRGB components 0…1; none for an invalid colour.
std::optional<RgbComponents> sRGBComponents(const QColor& colour);
// CIE 1976 L*a*b* (D65); none exactly when the sRGB components are none.
std::optional<LabComponents> labComponents(const QColor& colour);

}  // namespace mirn
