#include "forest/ForestInkToken.h"
#include "ui/forest/ForestLandmarkCard.h"
#include "ui/forest/ForestPathHint.h"
#include "ui/kit/Tokens.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace mirn {
namespace {

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double forestLuminance(const QColor& colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double forestContrast(const QColor& a, const QColor& b)
{
    const double la = forestLuminance(a);
    const double lb = forestLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A translucent colour as it shows over an opaque ground.
QColor forestOver(const QColor& ink, const QColor& ground)
{
    const double a = ink.alphaF();
    return QColor::fromRgbF(static_cast<float>(ink.redF() * a + ground.redF() * (1 - a)),
                            static_cast<float>(ink.greenF() * a + ground.greenF() * (1 - a)),
                            static_cast<float>(ink.blueF() * a + ground.blueF() * (1 - a)));
}

// The forest's words: the map's landmark card and path hint on their own paper (which stands over the
// forest art, so it is taken at its opacity over the darkest and the lightest art colour), and the
// Study page's forest lines on its paper.
TEST(Contrast, EveryForestTextReadsAtLeastFourAndAHalfToOneInLightAndDark)
{
    struct ForestText {
        const char* what;
        double inkOpacity;
        double paperOpacity;
    };
    const ForestText onTheMap[] = {
        {"landmark body", 1.0, ForestLandmarkCard::kPaperOpacity},
        {"landmark caption and secondary line", ForestLandmarkCard::kQuietInkOpacity, ForestLandmarkCard::kPaperOpacity},
        {"path hint date", ForestPathHint::kDateInkOpacity, ForestPathHint::kPaperOpacity},
        {"path hint step", ForestPathHint::kButtonInkOpacity, ForestPathHint::kPaperOpacity},
    };
    for (const bool dark : {false, true}) {
        const QColor paper = ForestInk::color(ForestInkToken::paper, dark);
        const QColor ink = ForestInk::color(ForestInkToken::ink, dark);
        for (const QColor art : {QColor(Qt::black), QColor(Qt::white)}) {
            QColor backing = paper;
            for (const ForestText& text : onTheMap) {
                backing.setAlphaF(static_cast<float>(text.paperOpacity));
                const QColor ground = forestOver(backing, art);
                QColor words = ink;
                words.setAlphaF(static_cast<float>(text.inkOpacity));
                EXPECT_GE(forestContrast(forestOver(words, ground), ground), 4.5)
                    << text.what << (dark ? " dark" : " light") << " over " << art.name().toStdString();
            }
        }
        const QColor study = MirnPalette::studyPaper.resolve(dark);
        EXPECT_GE(forestContrast(MirnPalette::forestNameInk.resolve(dark), study), 4.5) << "wood name" << dark;
        EXPECT_GE(forestContrast(MirnPalette::inkMuted.resolve(dark), study), 4.5) << "quiet line" << dark;
    }
}

}  // namespace
}  // namespace mirn
