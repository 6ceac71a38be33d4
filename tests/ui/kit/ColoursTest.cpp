/*
 * Pins the colour helpers to exact numbers: reading hex texts, resolving tones for light and dark,
 * deriving list tints and converting to Lab. The tests share no state. The tint test measures its
 * result with luminance and contrastOnDarkPaper, which compute the contrast here from the colour's
 * channels instead of asking the kit for it.
 */
#include "ui/kit/Colours.h"
#include "ui/kit/Tokens.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mirn {
namespace {

TEST(HexColourTest, ReadsSixAndEightCharacterTexts)
{
    struct Case {
        const char16_t* text;
        std::optional<QRgb> rgba;  // #AARRGGBB
    };
    // Eight-digit texts carry alpha last, while QRgb keeps it first, so C4A24A80 becomes
    // 0x80C4A24A. Six digits mean opaque. The length is judged after outer blanks and leading #
    // signs are gone, which is why seven digits give nothing but 12345G still gives a colour.
    const Case cases[] = {
        {u"#C4A24A", 0xFFC4A24A},
        {u"C4A24A", 0xFFC4A24A},
        {u"  #c4a24a \n", 0xFFC4A24A},
        {u"##C4A24A", 0xFFC4A24A},
        {u"#C4A24A80", 0x80C4A24A},
        {u"#C4A24AFF", 0xFFC4A24A},
        {u"0x1234", 0xFF001234},   // six characters, the number 0x1234
        {u"12345G", 0xFF012345},   // reading stops before the G
        {u"#FFF", std::nullopt},
        {u"", std::nullopt},
        {u"#C4A24A8", std::nullopt},
        {u"GGGGGG", std::nullopt},
        {u"#C4A2\u00E94", 0xFF00C4A2},  // six characters, reading stops at the accented letter
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const std::optional<QColor> colour = colorFromHex(text);
        // Compares presence first, so the dereference below is reached only when both sides hold a
        // value.
        ASSERT_EQ(colour.has_value(), c.rgba.has_value()) << text.toStdString();
        if (colour) {
            EXPECT_EQ(colour->rgba(), *c.rgba) << text.toStdString();
        }
    }
}

TEST(HexColourTest, APairIsAllOrNothing)
{
    // In the failing pairs one half is good and the other is not: five digits in the dark text,
    // then no hex colour in the light one.
    EXPECT_EQ(toneFromHex(u"#F8F5F0", u"#17140F"), MirnPalette::paper);
    EXPECT_FALSE(toneFromHex(u"#F8F5F0", u"#17140"));
    EXPECT_FALSE(toneFromHex(u"nope", u"#17140F"));
}

TEST(PaletteTest, TokensResolvePerScheme)
{
    EXPECT_EQ(MirnPalette::gold.resolve(false), QColor(0xC4, 0xA2, 0x4A));
    EXPECT_EQ(MirnPalette::gold.resolve(true), QColor(0xD4, 0xB4, 0x5E));
    EXPECT_EQ(MirnPalette::accent, MirnPalette::gold);
    EXPECT_EQ(MirnPalette::inkFixed.resolve(true), QColor(0x1A, 0x16, 0x10));
    // The tolerance leaves room for alpha kept in 8 bits: 0.06 becomes 15/255, about 0.0588.
    EXPECT_NEAR(MirnPalette::popoverShadow.resolve(false).alphaF(), 0.06, 0.003);
    // Derived recipes: the header gold is the gold in light and #D4B45E in dark; the rail's dark
    // hover is its warm ink at 10 %, not white.
    EXPECT_EQ(MirnPalette::headerGold.resolve(false), MirnPalette::gold.resolve(false));
    EXPECT_EQ(MirnPalette::headerGold.resolve(true), QColor(0xD4, 0xB4, 0x5E));
    const QColor hover = MirnPalette::railHover.resolve(true);
    // rgb() reports full alpha whatever the colour holds, so this compares the hue alone and the
    // next line checks the 10 %.
    EXPECT_EQ(hover.rgb(), QColor(0xF0, 0xEA, 0xDD).rgb());
    EXPECT_NEAR(hover.alphaF(), 0.10, 0.003);
    EXPECT_EQ(MirnPalette::divider, MirnPalette::hairline);
    EXPECT_EQ(MirnPalette::hairline.resolve(false), MirnPalette::wash.resolve(false));
    EXPECT_NEAR(MirnPalette::sheetShadowFar.resolve(false).alphaF(), 0.18, 0.003);
    EXPECT_EQ(MirnPalette::swatch(MirnListSwatch::eucalypt), MirnPalette::swatchEucalypt);
}

// WCAG relative luminance, from 0 for black to 1 for white. Each channel must be made linear
// before weighting, since sRGB values are gamma-encoded.
double luminance(const QColor& colour)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// Assumes the colour is at least as light as the paper; a darker one gives a ratio below 1. The
// paper's luminance is about 0.007, so white reaches about 18.4:1, and 5.6:1 needs a luminance
// near 0.27.
double contrastOnDarkPaper(const QColor& colour)
{
    const double paper = luminance(QColor(0x17, 0x14, 0x0F));
    return (luminance(colour) + 0.05) / (paper + 0.05);
}

TEST(ListTintTest, PaleInLightAndReadableOnDarkPaper)
{
    // Grey has no saturation of its own, yet its tint must have 0.14. In both cases here the dark
    // saturation is 1.15 times the light one: 0.14 gives 0.161, 0.38 gives 0.437.
    const Tone gray = listTint(QColor(128, 128, 128));
    EXPECT_NEAR(gray.resolve(false).toHsv().hsvSaturationF(), 0.14, 0.005);
    EXPECT_NEAR(gray.resolve(true).toHsv().hsvSaturationF(), 0.161, 0.005);

    const Tone red = listTint(QColor(255, 0, 0));
    const QColor light = red.resolve(false).toHsv();
    EXPECT_NEAR(light.hsvSaturationF(), 0.38, 0.005);
    EXPECT_NEAR(light.valueF(), 0.86, 0.005);
    const QColor dark = red.resolve(true).toHsv();
    EXPECT_NEAR(dark.hsvSaturationF(), 0.437, 0.005);
    // The least brightness that reaches 5.6:1: reached, and a little less would not.
    EXPECT_GE(contrastOnDarkPaper(red.resolve(true)), 5.58);
    // Keeps hue and saturation and lowers only the value, so the drop in contrast comes from
    // brightness alone.
    const QColor dimmer = QColor::fromHsvF(dark.hsvHueF(), dark.hsvSaturationF(), dark.valueF() - 0.02);
    EXPECT_LT(contrastOnDarkPaper(dimmer), 5.6);

    // A default-constructed QColor is invalid; its tint must come out fully transparent in light.
    const QColor invalid;
    EXPECT_EQ(listTint(invalid).resolve(false).alpha(), 0);
}

TEST(LabTest, MatchesTheReferenceConversion)
{
    const std::optional<LabComponents> white = labComponents(Qt::white);
    ASSERT_TRUE(white);
    EXPECT_NEAR(white->L, 100, 0.01);
    EXPECT_NEAR(white->a, 0, 0.01);
    EXPECT_NEAR(white->b, 0, 0.01);
    // These are red's Lab values for the D65 white point. With D50 they would be near 54.3, 80.8
    // and 69.9, well outside the tolerance.
    const std::optional<LabComponents> red = labComponents(QColor(255, 0, 0));
    ASSERT_TRUE(red);
    EXPECT_NEAR(red->L, 53.24, 0.05);
    EXPECT_NEAR(red->a, 80.09, 0.05);
    EXPECT_NEAR(red->b, 67.20, 0.05);
    EXPECT_FALSE(labComponents(QColor()));
}

}  // namespace
}  // namespace mirn
