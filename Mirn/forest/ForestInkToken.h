#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <utility>

namespace mirn {

// The forest palette's 29 colours. Plate operations carry tokens, so one plate paints in either
// appearance and any season.
enum class ForestInkToken {
    paper, ink, inkFaint, washSage, washOlive, washWater, washOchre, washBlossom, washMoss, washFruit,
    washFruitAmber, washNut, shadow, landAttention, landKnowledge, landCraft, landExpression, landBody,
    landWorld, litterGold, litterUmber, bloomMagenta, bloomRose, bloomGold, bloomViolet, bloomCream,
    bloomBlue, bloomRed, bedFoliage,
};

namespace ForestInk {

inline constexpr int kTokenCount = 29;
inline constexpr double kDerivedDarkLightness = 0.28;
inline constexpr double kShadowOpacity = 0.12;
inline constexpr double kInkFaintOpacity = 0.45;
inline constexpr double kColorYearFraction = 171.0 / 365.0;

std::array<ForestInkToken, kTokenCount> allTokens();
// (light, dark) as "RRGGBB"; derived dark colours are computed on each call.
std::pair<QString, QString> hexPair(ForestInkToken token);
// For the six land tokens: (light keyframes, dark keyframes), four each; none for the others.
std::optional<std::pair<QStringList, QStringList>> seasonalKeyframes(ForestInkToken token);
// A light colour moved to OKLab lightness 0.28, hue and chroma kept.
QString derivedDark(const QString& lightHex);
// The token's colour in one appearance, land tokens at midsummer, shadow and inkFaint as translucent ink.
QColor color(ForestInkToken token, bool dark);
// The frame drawn around forest pictures.
QColor frameStroke(bool dark);

}  // namespace ForestInk

}  // namespace mirn
