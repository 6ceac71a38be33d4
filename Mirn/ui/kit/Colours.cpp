/*
 * Reads colours from hexadecimal text, derives a pale and a dark tint from a list's colour, and
 * converts colours to sRGB and Lab components. Hex reading measures the text's length and its
 * number separately, and both must succeed before a colour results. The tint's light side is a
 * clamped HSV mapping, while its dark side is found by searching for the brightness that gives a
 * fixed contrast against the dark paper. Failure travels as an empty optional, except in the tint,
 * which falls back to a clear one.
 */
#include "ui/kit/Colours.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

namespace {

// Counts grapheme clusters rather than UTF-16 units, so a letter with a combining mark counts
// once. The finder starts at position 0 and returns -1 past the end, so empty text gives 0.
int perceivedLength(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The hexadecimal number at the start of the text: leading white space skipped, an optional 0x,
// reading stops at the first non-digit; overflow saturates.
std::optional<quint64> scanHex(const QString& text)
{
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    // The prefix is skipped only when a hex digit follows it. Otherwise the "0" itself is read as
    // the number and reading stops at the "x".
    if (at + 1 < text.size() && text.at(at) == u'0' && (text.at(at + 1) == u'x' || text.at(at + 1) == u'X')
        && at + 2 < text.size() && hexDigit(text.at(at + 2)) >= 0)
        at += 2;
    quint64 value = 0;
    bool any = false;
    bool overflow = false;
    for (; at < text.size(); ++at) {
        const int digit = hexDigit(text.at(at));
        if (digit < 0)
            break;
        any = true;
        // Tested before the shift, because a value with any of its top four bits set would lose
        // them when moved left by one digit.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            overflow = true;
        value = (value << 4) | static_cast<quint64>(digit);
    }
    if (!any)
        return std::nullopt;
    return overflow ? std::numeric_limits<quint64>::max() : value;
}

double wcagChannel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(double r, double g, double b)
{
    return 0.2126 * wcagChannel(r) + 0.7152 * wcagChannel(g) + 0.0722 * wcagChannel(b);
}

struct Rgb {
    double r, g, b;
};

// Takes the hue as a fraction of a full turn. For hue 0.5 at full saturation and value, `x` is 3,
// so sector 3 with `f` 0 gives {0, 1, 1}, which is cyan.
Rgb hsvToRgb(double hue, double saturation, double value)
{
    if (saturation <= 0)
        return {value, value, value};
    // The double remainder brings any finite hue into 0 to 1: -0.25 becomes 0.75 and 1.0 becomes
    // 0.
    const double wrapped = std::fmod(std::fmod(hue, 1.0) + 1.0, 1.0);
    const double x = 6 * wrapped;
    const int sector = static_cast<int>(std::floor(x)) % 6;
    const double f = x - std::floor(x);
    const double p = (1 - saturation) * value;
    const double q = (1 - f * saturation) * value;
    const double t = (1 - (1 - f) * saturation) * value;
    switch (sector) {
    case 0: return {value, t, p};
    case 1: return {q, value, p};
    case 2: return {p, value, t};
    case 3: return {p, q, value};
    case 4: return {t, p, value};
    default: return {value, p, q};
    }
}

// The least brightness at which a tint of this hue and saturation reads at 5.6:1 on the dark paper.
double darkTintBrightness(double hue, double saturation)
{
    const std::optional<QColor> paper = colorFromHex(u"#17140F");
    const double paperLuminance = paper ? relativeLuminance(paper->redF(), paper->greenF(), paper->blueF())
                                        : relativeLuminance(0.09, 0.078, 0.059);
    // This is the contrast ratio (L + 0.05) / (paper + 0.05) = 5.6 solved for L. The paper's
    // luminance is about 0.007, so the target is about 0.27.
    const double target = (paperLuminance + 0.05) * 5.6 - 0.05;
    double low = 0;
    double high = 1;
    // Bisection works because luminance rises with brightness while hue and saturation stay fixed.
    // Forty halvings shrink the interval to 2^-40; if even full brightness fell short, the result
    // would settle at 1.
    for (int step = 0; step < 40; ++step) {
        const double v = (low + high) / 2;
        const Rgb rgb = hsvToRgb(hue, saturation, v);
        if (relativeLuminance(rgb.r, rgb.g, rgb.b) < target)
            low = v;
        else
            high = v;
    }
    return (low + high) / 2;
}

// Kept apart from `wcagChannel` because the cut-off differs: 0.04045 here for the Lab conversion,
// 0.03928 there for contrast.
double srgbLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// A cube root above the threshold and a straight line below it. Both give 6/29, about 0.207, at
// the threshold, so there is no jump between them.
double labF(double t)
{
    return t > 216.0 / 24389.0 ? std::cbrt(t) : t / 0.12841854934601665 + 0.13793103448275862;
}

}  // namespace

std::optional<QColor> colorFromHex(QStringView text)
{
    QString cleaned = text.trimmed().toString();
    cleaned.remove(u'#');
    // The length includes a "0x" and any characters the number stops at. "12zz34" therefore passes
    // as six long but reads as 0x12, giving red 0, green 0, blue 18.
    const int length = perceivedLength(cleaned);
    const std::optional<quint64> value = scanHex(cleaned);
    if (!value)
        return std::nullopt;
    const quint64 v = *value;
    // Alpha sits in the lowest byte: "#FF800040" gives red 255, green 128, blue 0, alpha 64.
    if (length == 8)
        return QColor(static_cast<int>((v >> 24) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
                      static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
    if (length == 6)
        return QColor(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
    return std::nullopt;
}

std::optional<Tone> toneFromHex(QStringView light, QStringView dark)
{
    const std::optional<QColor> lightColour = colorFromHex(light);
    if (!lightColour)
        return std::nullopt;
    const std::optional<QColor> darkColour = colorFromHex(dark);
    if (!darkColour)
        return std::nullopt;
    return Tone::of(*lightColour, *darkColour);
}

Tone listTint(const QColor& listColour)
{
    // No colour at all draws nothing.
    if (!listColour.isValid())
        return Tone{0, 0};
    const QColor hsv = listColour.toHsv();
    // An achromatic colour has no hue; its saturation is 0, so the hue does not matter.
    const double hue = std::max(0.0, static_cast<double>(hsv.hsvHueF()));
    const double saturation = hsv.hsvSaturationF();
    const double brightness = hsv.valueF();
    // A saturation of 0.5 becomes 0.26 here, and a brightness of 0.5 becomes 0.81 below.
    const double lightSaturation = saturation <= 0 ? 0.14 : 0.14 + 0.24 * std::min(saturation, 1.0);
    const double lightBrightness = brightness <= 0 ? 0.76 : 0.76 + (0.86 - 0.76) * std::min(brightness, 1.0);
    const QColor light = QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(lightSaturation),
                                          static_cast<float>(lightBrightness));
    // Must be settled before the brightness search, since the brightness needed for the contrast
    // depends on the saturation.
    const double darkSaturation = std::min(1.0, 1.15 * lightSaturation);
    const Rgb dark = hsvToRgb(hue, darkSaturation, darkTintBrightness(hue, darkSaturation));
    return Tone::of(light.toRgb(), QColor::fromRgbF(static_cast<float>(dark.r), static_cast<float>(dark.g),
                                                    static_cast<float>(dark.b)));
}

std::optional<RgbComponents> sRGBComponents(const QColor& colour)
{
    if (!colour.isValid())
        return std::nullopt;
    const QColor rgb = colour.toRgb();
    return RgbComponents{rgb.redF(), rgb.greenF(), rgb.blueF()};
}

std::optional<LabComponents> labComponents(const QColor& colour)
{
    const std::optional<RgbComponents> rgb = sRGBComponents(colour);
    if (!rgb)
        return std::nullopt;
    const double r = srgbLinear(rgb->red);
    const double g = srgbLinear(rgb->green);
    const double b = srgbLinear(rgb->blue);
    // Each row is divided by its own sum, the D65 white point, so white gives 1 for x, y and z,
    // and thus L 100 with a and b at 0.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const double fx = labF(x);
    const double fy = labF(y);
    const double fz = labF(z);
    return LabComponents{116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

}  // namespace mirn
