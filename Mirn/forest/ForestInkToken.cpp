/*
 * Turns palette tokens into colours for the light and dark appearance. The tables are read by the
 * integer value of the token, so their rows must follow the enum's order. Fixed pairs and seasonal
 * keyframes supply hex text, one function works out the final colour from them, and the public
 * lookup serves the results from a table filled on first use.
 */
#include "forest/ForestInkToken.h"

#include "forest/ForestSeason.h"

#include <array>

namespace mirn::ForestInk {

namespace {

struct InkPaletteEntry {
    const char* light;
    const char* dark;  // nullptr: derived from the light colour
};

// A row too few still compiles and leaves null pointers at the end. The rows for inkFaint, shadow
// and the land tokens reach callers of hexPair only, because color() takes those tokens from ink
// or from the keyframes.
constexpr InkPaletteEntry kInkPalette[kTokenCount] = {
    {"ECE5D4", "27211B"}, {"4A3F2F", "D8CDB8"}, {"4A3F2F", "D8CDB8"}, {"8FA06A", "3A422C"}, {"87995C", "363D26"},
    {"929CB0", "3A4252"}, {"C9A06A", "604A2E"}, {"D8A8AD", "483234"}, {"76855B", "2E3622"}, {"AE5A4F", "5A3029"},
    {"B8763A", "5C3D22"}, {"6B5338", "352A1B"}, {"4A3F2F", "D8CDB8"}, {"8FA06A", "3A422C"}, {"8FA06A", "3A422C"},
    {"8FA06A", "3A422C"}, {"8FA06A", "3A422C"}, {"8FA06A", "3A422C"}, {"8FA06A", "3A422C"}, {"C9B15E", nullptr},
    {"9C7A4A", nullptr}, {"BE2E78", nullptr}, {"D14A92", nullptr}, {"C9A02E", nullptr}, {"8E5F96", nullptr},
    {"F2ECDA", nullptr}, {"4A6BA8", nullptr}, {"B23A2E", nullptr}, {"76855B", nullptr},
};

constexpr const char* kLandKeyframes[6][4] = {
    {"93A86B", "8FA06A", "C9A06A", "A79C86"}, {"7E9060", "76855B", "9C7A4A", "938B76"},
    {"A3A96A", "9A9E63", "B8763A", "A2947C"}, {"86A583", "7E9B7C", "A0764F", "9C9184"},
    {"A9A863", "A0A05E", "C08A4C", "A89C80"}, {"94A38E", "8B9A88", "9E8560", "9A968A"},
};

// Expects the text without the leading sign. Text that does not parse gives an invalid colour,
// which workedOutColor replaces with black.
QColor colorOfHex(const QString& hex) { return QColor(QStringLiteral("#") + hex); }

}  // namespace

std::array<ForestInkToken, kTokenCount> allTokens() {
    std::array<ForestInkToken, kTokenCount> all{};
    for (int i = 0; i < kTokenCount; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<ForestInkToken>(i);
    return all;
}

QString derivedDark(const QString& lightHex) {
    ForestSeason::Triple lab = ForestSeason::oklab(lightHex);
    // Only the lightness is replaced, so light colours that differ in nothing else end up with the
    // same dark one.
    lab[0] = kDerivedDarkLightness;
    return ForestSeason::hexText(ForestSeason::srgb(lab));
}

std::pair<QString, QString> hexPair(ForestInkToken token) {
    const InkPaletteEntry& entry = kInkPalette[static_cast<int>(token)];
    const QString light = QString::fromLatin1(entry.light);
    return {light, entry.dark ? QString::fromLatin1(entry.dark) : derivedDark(light)};
}

std::optional<std::pair<QStringList, QStringList>> seasonalKeyframes(ForestInkToken token) {
    // The six land tokens must stay adjacent and in the order of the keyframe rows: landCraft lies
    // 2 after landAttention and reads the third row.
    const int land = static_cast<int>(token) - static_cast<int>(ForestInkToken::landAttention);
    if (land < 0 || land >= 6)
        return std::nullopt;
    QStringList light;
    QStringList dark;
    for (const char* hex : kLandKeyframes[land]) {
        light << QString::fromLatin1(hex);
        dark << derivedDark(light.back());
    }
    return std::make_pair(light, dark);
}

namespace {

QColor workedOutColor(ForestInkToken token, bool dark) {
    if (token == ForestInkToken::shadow || token == ForestInkToken::inkFaint) {
        // Goes one level deep, since ink itself takes the path below. Both translucent tokens thus
        // follow any change to ink.
        QColor c = workedOutColor(ForestInkToken::ink, dark);
        c.setAlphaF(token == ForestInkToken::shadow ? kShadowOpacity : kInkFaintOpacity);
        return c;
    }
    QString hex;
    if (const auto frames = seasonalKeyframes(token))
        hex = ForestSeason::blendHex(dark ? frames->second : frames->first, kColorYearFraction);
    else
        hex = dark ? hexPair(token).second : hexPair(token).first;
    const QColor c = colorOfHex(hex);
    return c.isValid() ? c : QColor(Qt::black);
}

}  // namespace

QColor color(ForestInkToken token, bool dark) {
    // Asked once per drawn operation, on any painting thread: the hex parsing and seasonal blends are
    // worked out once.
    static const auto table = [] {
        // C++ initialises a local static once, even when several threads arrive together, and
        // afterwards the table is only read. Each pair holds light first, which the index in the
        // return line relies on.
        std::array<std::array<QColor, 2>, kTokenCount> colours;
        for (ForestInkToken t : allTokens())
            colours[static_cast<std::size_t>(t)] = {workedOutColor(t, false), workedOutColor(t, true)};
        return colours;
    }();
    const auto index = static_cast<std::size_t>(token);
    return index < table.size() ? table[index][dark ? 1 : 0] : workedOutColor(token, dark);
}

QColor frameStroke(bool dark) {
    // The light hex repeats ink's light entry in the palette, so a change there does not reach the
    // frame by itself.
    QColor c = dark ? QColor(Qt::black) : colorOfHex(QStringLiteral("4A3F2F"));
    c.setAlphaF(dark ? 0.45 : 0.12);
    return c;
}

}  // namespace mirn::ForestInk
