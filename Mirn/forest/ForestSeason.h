#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>

namespace mirn {

// Colour ramps through the year in OKLab, and the conversions they rest on.
namespace ForestSeason {

using Triple = std::array<double, 3>;

// OKLab of a six-digit hex colour; (0, 0, 0) for any other text.
Triple oklab(const QString& hex);
Triple oklab(double red, double green, double blue);
// Gamma-encoded sRGB fractions, not clamped.
Triple srgb(const Triple& lab);
// Clamped to 0...1, scaled to 255, rounded half away from zero: "RRGGBB".
QString hexText(const Triple& rgb);
// The colour of four keyframes (at 0.21, 0.47, 0.72, 0.97 of the year) at a year fraction.
QString blendHex(const QStringList& keyframes, double fraction);
// Flower-bed bloom over the year, in [0, 1].
double bloom(double fraction);
// Autumn's rise and fall, continued across the new year, in [0, 1].
double fade(double fraction);
// The ground's cover multiplier, peaking at 1.38 in late autumn.
double litter(double fraction);
// How bare the broadleaf trees stand, in [0, 1].
double bareness(double fraction);
// The day of the year of a moment, in UTC, 1...366.
int dayOfYear(const QDateTime& moment);
// The day of the year of a calendar day, 1...366; 172 when the day cannot be placed.
int dayOfYear(const QDate& day);
// (min(max(day, 1), 365) - 1) / 365: day 366 reads as day 365.
double yearFraction(int dayOfYear);

}  // namespace ForestSeason

}  // namespace mirn
