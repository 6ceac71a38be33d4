/*
 * Holds the kit's text colours to a contrast of at least 4.5:1, the WCAG AA level for normal text,
 * in light and dark. The first test works on palette tones alone: it builds a table of inks with
 * their grounds, adds the gold tones in their text form, and measures each combination. The second
 * builds real widgets and reads the colour back from their palettes, so it also catches a widget
 * that takes a gold tone and fails to turn it into the text form.
 */
#include "support/ContrastRatio.h"
#include "support/PaperPalette.h"
#include "ui/kit/DurationField.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Tokens.h"

#include <QColor>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace mirn {
namespace {

using test::contrastRatio;
using test::over;

// One ink with the surfaces it is measured on. The name is a plain pointer that appears only in
// failure messages, so it must outlive the table; string literals do.
struct TextPair {
    const char* what;
    Tone ink;
    std::vector<Tone> grounds;
};

// Every ink the kit draws text in, on every surface that text stands on.
TEST(Contrast, EveryKitTextReadsAtLeastFourAndAHalfToOneInLightAndDark)
{
    using P = MirnPalette;
    // Shared by the three general inks. A new surface that carries ordinary text belongs here, or
    // its contrast goes unmeasured; inks with a narrower use list their own grounds below.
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
        {"goldFillLabel", P::goldFillLabel, {P::gold, P::accent}},
    };
    // A copy, because the table above is const and the gold rows are appended to it.
    std::vector<TextPair> all = pairs;
    // Words given a gold tone are written in its text form, on every paper gold words stand on: the
    // toast's "Undo", buttons and links, today's header, the tour's example.
    const std::vector<Tone> goldWordGrounds{P::paper,        P::contentPaper, P::studyPaper,  P::card,
                                            P::onboardingCard, P::sheetSurface, P::toastPaper, P::ritualPaper,
                                            P::columnPaper,  P::blockPaper,   P::highlight,   P::rowHighlight,
                                            P::choiceFill,   P::railSurface};
    // Measures textForm(tone), not the tone itself. Plain gold would fail as text: #C4A24A on the
    // light paper #F8F5F0 reaches only about 2.2:1. Seven tones on fourteen grounds in two schemes
    // make 196 checks.
    for (const auto& [what, tone] : std::vector<std::pair<const char*, Tone>>{{"gold", P::gold},
                                                                              {"accent", P::accent},
                                                                              {"headerGold", P::headerGold},
                                                                              {"blockGold", P::blockGold},
                                                                              {"eveningGold", P::eveningGold},
                                                                              {"railRing", P::railRing},
                                                                              {"doneGold", P::doneGold}})
        all.push_back({what, P::textForm(tone), goldWordGrounds});
    for (const TextPair& pair : all) {
        for (const bool dark : {false, true}) {
            // Ink and ground are resolved for the same scheme, since a light ink is not meant to
            // stand on a dark surface.
            for (const Tone& ground : pair.grounds) {
                const QColor ink = pair.ink.resolve(dark);
                const QColor paper = ground.resolve(dark);
                // The ink is laid over the ground before measuring, so a translucent ink counts as
                // the colour the reader sees. EXPECT lets the loops go on, and one run lists all
                // failing pairs.
                EXPECT_GE(contrastRatio(over(ink, paper), paper), 4.5)
                    << pair.what << (dark ? " dark " : " light ") << ink.name().toStdString() << " on "
                    << paper.name().toStdString();
            }
        }
    }
}

// The kit's text widgets given gold write their words in the gold ink, and marks keep the gold.
TEST(Contrast, KitTextWidgetsGivenGoldWriteInTheGoldInk)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // A new page for each scheme. It owns the label and the field, which are deleted with it
        // at the end of the pass.
        QWidget page;
        // Set before the children are made, so that they are built under a parent that already has
        // the scheme's palette.
        page.setPalette(test::paperPalette(dark));
        const QColor paper = MirnPalette::paper.resolve(dark);
        // The label gets its tone through the constructor and the field through setTone, so both
        // ways of handing over gold are covered.
        auto* label = new InkLabel(QStringLiteral("Open"), MirnPalette::gold, QFont(), &page);
        EXPECT_GE(contrastRatio(label->palette().color(QPalette::WindowText), paper), 4.5);
        auto* field = new DurationField(45, &page);
        field->setTone(MirnPalette::gold);
        // A line edit draws its words with the Text role, while the label above uses WindowText;
        // reading the wrong role would measure a colour that is not on screen.
        EXPECT_GE(contrastRatio(field->editor()->palette().color(QPalette::Text), paper), 4.5);
    }
}

}  // namespace
}  // namespace mirn
