#include "ui/kit/Tokens.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mirn {
namespace {

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double contrastLuminance(const QColor& colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = contrastLuminance(a);
    const double lb = contrastLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A translucent ink as it shows over an opaque ground.
QColor over(const QColor& ink, const QColor& ground)
{
    const double a = ink.alphaF();
    return QColor::fromRgbF(static_cast<float>(ink.redF() * a + ground.redF() * (1 - a)),
                            static_cast<float>(ink.greenF() * a + ground.greenF() * (1 - a)),
                            static_cast<float>(ink.blueF() * a + ground.blueF() * (1 - a)));
}

struct TextPair {
    const char* what;
    Tone ink;
    std::vector<Tone> grounds;
};

// Every ink the kit draws text in, on every surface that text stands on.
TEST(Contrast, EveryKitTextReadsAtLeastFourAndAHalfToOneInLightAndDark)
{
    using P = MirnPalette;
    const std::vector<Tone> papers{P::paper,       P::contentPaper, P::studyPaper, P::card,      P::onboardingCard,
                                   P::sheetSurface, P::ritualPaper, P::railSurface, P::blockPaper, P::columnPaper,
                                   P::wash,        P::choiceFill,   P::highlight,   P::rowHighlight};
    const std::vector<TextPair> pairs{
        {"ink", P::ink, papers},
        {"inkSecondary", P::inkSecondary, papers},
        {"inkMuted", P::inkMuted, papers},
        {"tabLabel", P::tabLabel, {P::railSurface, P::paper}},
        {"quillInk", P::quillInk, {P::paper, P::contentPaper, P::card, P::sheetSurface, P::columnPaper}},
        {"goldInk", P::goldInk, {P::paper, P::contentPaper, P::card, P::onboardingCard, P::sheetSurface, P::highlight}},
        {"editorInk", P::editorInk, {P::sheetSurface, P::card}},
        {"editorInkSecondary", P::editorInkSecondary, {P::sheetSurface, P::card}},
        {"editorInkMuted", P::editorInkMuted, {P::sheetSurface, P::card}},
        {"editorInkFaint", P::editorInkFaint, {P::sheetSurface, P::card, P::columnPaper}},
        {"headerInkSecondary", P::headerInkSecondary, {P::contentPaper, P::paper}},
        {"headerInkFaint", P::headerInkFaint, {P::contentPaper, P::paper}},
        {"gridInkFaint", P::gridInkFaint, {P::columnPaper, P::gridBackdrop}},
        {"blockInk", P::blockInk, {P::blockPaper}},
        {"blockInkSecondary", P::blockInkSecondary, {P::blockPaper}},
        {"blockInkFaint", P::blockInkFaint, {P::blockPaper}},
        {"buttonLabel", P::buttonLabel, {P::buttonFill}},
    };
    for (const TextPair& pair : pairs) {
        for (const bool dark : {false, true}) {
            for (const Tone& ground : pair.grounds) {
                const QColor ink = pair.ink.resolve(dark);
                const QColor paper = ground.resolve(dark);
                EXPECT_GE(contrastRatio(over(ink, paper), paper), 4.5)
                    << pair.what << (dark ? " dark " : " light ") << ink.name().toStdString() << " on "
                    << paper.name().toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace mirn
