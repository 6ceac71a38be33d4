/*
 * Turns a day into a year fraction and a year fraction into seasonal values: a blended keyframe
 * colour, and the strengths of bloom, fading, litter and bareness. A colour goes from hex through
 * linear light to OKLab, is interpolated there, and returns through `srgb` and `hexText`. The
 * curves wrap their argument first, so 1.3 and 0.3 read alike, and shape their ramps with one
 * smoothing function. Nothing here keeps state.
 */
#include "forest/ForestSeason.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace mirn::ForestSeason {

namespace {

double decodeChannel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
// Negative input takes the linear branch, so a colour outside the sRGB range never reaches `pow`
// with a fractional exponent, which would give NaN.
double encodeChannel(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

// Clamps, then eases with zero slope at both ends, so ramps join their plateaus without a kink:
// 0.25 gives 0.15625 and 0.5 gives 0.5.
double seasonSmooth(double x) {
    const double s = std::clamp(x, 0.0, 1.0);
    return s * s * (3.0 - 2.0 * s);
}

// `trunc` rounds toward zero, so a negative input leaves a negative remainder that is lifted by
// one: -0.25 becomes 0.75.
double fractionalPart(double t) {
    double f = t - std::trunc(t);
    if (f < 0.0)
        f += 1.0;
    return f;
}

}  // namespace

Triple oklab(double red, double green, double blue) {
    const double r = decodeChannel(red);
    const double g = decodeChannel(green);
    const double b = decodeChannel(blue);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Triple oklab(const QString& hex) {
    if (hex.size() != 6)
        return {0.0, 0.0, 0.0};
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    // `toUInt` in base 16 also takes a "0x" prefix, a sign or surrounding spaces, so "0x12AB"
    // would pass on length alone; checking each character rejects it.
    for (const QChar c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7F)
            ok = false;
    if (!ok)
        return {0.0, 0.0, 0.0};
    return oklab(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0);
}

Triple srgb(const Triple& lab) {
    const double l = lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2];
    const double m = lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2];
    const double s = lab[0] - 0.0894841775 * lab[1] - 1.2914855480 * lab[2];
    // Cubing undoes the cube roots taken in `oklab`.
    const double l3 = l * l * l;
    const double m3 = m * m * m;
    const double s3 = s * s * s;
    return {encodeChannel(4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3),
            encodeChannel(-1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3),
            encodeChannel(-0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3)};
}

QString hexText(const Triple& rgb) {
    QString out;
    for (const double channel : rgb) {
        const double c = channel < 0.0 ? 0.0 : std::min(channel, 1.0);
        // Padding to two digits keeps the result at six characters: a channel of 0.5 is 127.5,
        // rounds to 128 and prints as "80".
        out += QStringLiteral("%1").arg(static_cast<int>(std::round(c * 255.0)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString blendHex(const QStringList& keyframes, double fraction) {
    static constexpr double kStops[5] = {0.21, 0.47, 0.72, 0.97, 1.21};
    if (keyframes.size() != 4)
        return hexText({0.0, 0.0, 0.0});
    // The cycle starts at the first stop, so earlier fractions move to the end of it: 0.10 becomes
    // 1.10, which lies in the last span (0.97 to 1.21) with k = 3 and t = 0.13 / 0.24, about 0.54.
    double f = fractionalPart(fraction);
    if (f < 0.21)
        f += 1.0;
    int k = 3;
    double t = 0.0;
    for (int s = 0; s < 4; ++s)
        if (f >= kStops[s] && f < kStops[s + 1]) {
            k = s;
            t = (f - kStops[s]) / (kStops[s + 1] - kStops[s]);
        }
    // Indices wrap so that the last keyframe runs on into the first; for k = 3 the four are
    // keyframes 2, 3, 0 and 1.
    const Triple p0 = oklab(keyframes[(k + 3) % 4]);
    const Triple p1 = oklab(keyframes[k]);
    const Triple p2 = oklab(keyframes[(k + 1) % 4]);
    const Triple p3 = oklab(keyframes[(k + 2) % 4]);
    Triple lab{};
    // A Catmull-Rom spline: t = 0 gives p1 exactly, t = 1 gives p2, and the outer two set the
    // slopes. It can overshoot its keyframes, which the clamp in `hexText` absorbs.
    for (int i = 0; i < 3; ++i)
        lab[i] = 0.5 * (2.0 * p1[i] + (p2[i] - p0[i]) * t + (2.0 * p0[i] - 5.0 * p1[i] + 4.0 * p2[i] - p3[i]) * t * t
                        + (3.0 * p1[i] - p0[i] - 3.0 * p2[i] + p3[i]) * t * t * t);
    return hexText(srgb(lab));
}

double bloom(double fraction) {
    const double x = fractionalPart(fraction);
    if (x < 0.21 || x >= 0.72)
        return 0.0;
    if (x < 0.29)
        return seasonSmooth((x - 0.21) / 0.08);
    if (x >= 0.56)
        return 1.0 - seasonSmooth((x - 0.56) / 0.16);
    return 1.0;
}

double fade(double fraction) {
    const double x = fractionalPart(fraction);
    if (x >= 0.62 && x <= 0.78)
        return seasonSmooth((x - 0.62) / 0.16);
    if (x > 0.78)
        return 1.0 - seasonSmooth((x - 0.78) / 0.27);
    // Continues the fall from 0.78 past the new year: x + 0.22 is (x + 1) - 0.78, so both branches
    // meet at about 0.09 at the turn of the year and reach 0 at 0.05.
    if (x <= 0.05)
        return 1.0 - seasonSmooth((x + 0.22) / 0.27);
    return 0.0;
}

double litter(double fraction) {
    const double x = fractionalPart(fraction);
    if (x >= 0.62 && x < 0.78)
        return 1.0 + 0.38 * seasonSmooth((x - 0.62) / 0.16);
    if (x >= 0.78 && x < 0.97)
        return 1.0 + 0.38 * (1.0 - seasonSmooth((x - 0.78) / 0.19));
    return 1.0;
}

double bareness(double fraction) {
    const double x = fractionalPart(fraction);
    // Multiplying by 4 divides by the span of 0.25, so bareness reaches 1 at 0.97, holds through
    // the new year to 0.16 and is gone by 0.26.
    if (x >= 0.72 && x < 0.97)
        return seasonSmooth((x - 0.72) * 4.0);
    if (x >= 0.97 || x < 0.16)
        return 1.0;
    if (x < 0.26)
        return 1.0 - seasonSmooth((x - 0.16) / 0.1);
    return 0.0;
}

int dayOfYear(const QDateTime& moment) {
    const int day = moment.toUTC().date().dayOfYear();
    // An invalid date has day number 0 and falls back to 172.
    return day < 1 ? 172 : std::min(day, 366);
}

int dayOfYear(const QDate& day) {
    const int number = day.isValid() ? day.dayOfYear() : 0;
    return number < 1 ? 172 : std::min(number, 366);
}

// Stays below 1, since day 365 gives 364/365; the fallback day 172 gives 171/365, about 0.468.
double yearFraction(int dayOfYear) { return (std::min(std::max(dayOfYear, 1), 365) - 1) / 365.0; }

}  // namespace mirn::ForestSeason
