#pragma once

#include "model/MirnListSwatch.h"

#include <QColor>
#include <QFont>
#include <QRgb>

class QPalette;
class QWidget;

namespace mirn {

// A colour with a light and a dark value (#AARRGGBB each); which one is drawn follows the scheme the
// widget is painted in, so a switch between light and dark repaints every token without rebuilding it.
struct Tone {
    QRgb light;
    QRgb dark;

    // Opaque colours from #RRGGBB values.
    static constexpr Tone pair(QRgb lightRgb, QRgb darkRgb) { return {0xFF000000u | lightRgb, 0xFF000000u | darkRgb}; }
    static constexpr Tone plain(QRgb rgb) { return pair(rgb, rgb); }
    // One #RRGGBB colour at an opacity (0…255) on each side.
    static constexpr Tone translucent(QRgb lightRgb, int lightAlpha, QRgb darkRgb, int darkAlpha)
    {
        return {(static_cast<QRgb>(lightAlpha) << 24) | (lightRgb & 0xFFFFFFu),
                (static_cast<QRgb>(darkAlpha) << 24) | (darkRgb & 0xFFFFFFu)};
    }
    static Tone of(const QColor& light, const QColor& dark) { return {light.rgba(), dark.rgba()}; }

    QColor resolve(bool dark) const { return QColor::fromRgba(dark ? this->dark : light); }
    // In the scheme of the widget's palette (the application palette when none).
    QColor in(const QWidget* widget) const;
    // The same with its opacity multiplied by `opacity`.
    QColor in(const QWidget* widget, double opacity) const;

    bool operator==(const Tone&) const = default;
};

// The scheme a colour is drawn in: dark when the window background is darker than the text drawn on
// it (the same rule the appearance setting uses to tell the scheme).
bool isDarkPalette(const QPalette& palette);
bool isDark(const QWidget* widget);
QColor withOpacity(QColor color, double opacity);

// The palette every screen paints with: warm paper and ink with a gold accent. Every value is a
// literal checked by the compiler, so no token can be missing at run time.
struct MirnPalette {
    // Surfaces and fills.
    static constexpr Tone paper = Tone::pair(0xF8F5F0, 0x17140F);
    static constexpr Tone contentPaper = Tone::pair(0xFAF8F4, 0x17140F);
    static constexpr Tone studyPaper = Tone::pair(0xFAF8F4, 0x17140F);
    static constexpr Tone card = Tone::pair(0xFFFFFF, 0x211C15);
    static constexpr Tone onboardingCard = Tone::pair(0xFFFDF8, 0x211C15);
    // The corner cards' paper (the move toast, the completion offer, write failures).
    static constexpr Tone toastPaper = Tone::pair(0xFFFDF8, 0x211C15);
    static constexpr Tone ritualPaper = Tone::pair(0xF1EBE1, 0x1E1A14);
    static constexpr Tone railSurface = Tone::pair(0xEDE7DC, 0x1C1813);
    static constexpr Tone gridBackdrop = Tone::pair(0xE8E0D0, 0x2A241C);
    static constexpr Tone wash = Tone::pair(0xE8E0D0, 0x2A241C);
    static constexpr Tone highlight = Tone::pair(0xF5EDCE, 0x2E2617);
    static constexpr Tone rowHighlight = Tone::pair(0xF2ECE0, 0x241E17);
    static constexpr Tone choiceFill = Tone::pair(0xF1EBE1, 0x2A241B);
    // Inks. Each reads at least 4.5:1 on every surface it is drawn on (the contrast tests hold the pairs).
    static constexpr Tone ink = Tone::pair(0x1A1610, 0xF0EADD);
    static constexpr Tone inkSecondary = Tone::pair(0x685F53, 0x9A8F7D);
    static constexpr Tone inkMuted = Tone::pair(0x6B6154, 0x998E7C);
    static constexpr Tone inkFixed = Tone::plain(0x1A1610);
    static constexpr Tone tabLabel = Tone::pair(0x7C623E, 0xA08556);
    static constexpr Tone quillInk = Tone::pair(0x6B6350, 0xB5AA93);
    // Gold family.
    static constexpr Tone gold = Tone::pair(0xC4A24A, 0xD4B45E);
    static constexpr Tone accent = gold;
    static constexpr Tone goldInk = Tone::pair(0x7C6323, 0xD4B45E);
    // The form a tone takes when words are written in it. The gold family is a colour for marks and
    // fills: as text it reads about 2:1 on the light papers, so words take the darker gold ink.
    static constexpr Tone textForm(Tone tone)
    {
        return tone == gold || tone == eveningGold || tone == railRing || tone == doneGold ? goldInk : tone;
    }
    static constexpr Tone buttonFill = Tone::pair(0x8B6D23, 0x8B6D11);
    static constexpr Tone buttonLabel = Tone::plain(0xFFF9EC);
    // A button filled with the gold itself takes the dark ink: the light label reads only 2.3:1 on it.
    static constexpr Tone goldFillLabel = inkFixed;
    static constexpr Tone railRing = Tone::pair(0xDDB95A, 0xC9A855);
    static constexpr Tone eveningGold = Tone::plain(0xC2A269);
    // Lines and shadows.
    static constexpr Tone rule = Tone::pair(0xD9D0BC, 0x322B22);
    static constexpr Tone popoverShadow = Tone::translucent(0x000000, 15, 0x000000, 15);  // black at 6 %
    // Deadline risk.
    static constexpr Tone riskDeadline = Tone::plain(0xC48F8F);
    static constexpr Tone riskDueSoon = Tone::plain(0xB8A86A);
    static constexpr Tone riskOnTrack = Tone::plain(0x72A98F);
    // The eight list swatches.
    static constexpr Tone swatchRose = Tone::pair(0xCE989D, 0xB77F85);
    static constexpr Tone swatchClay = Tone::pair(0xD3B08D, 0xA98868);
    static constexpr Tone swatchOchre = Tone::pair(0xC2B979, 0x988F56);
    static constexpr Tone swatchSage = Tone::pair(0x96D786, 0x659B58);
    static constexpr Tone swatchEucalypt = Tone::pair(0x99CDC6, 0x6B9791);
    static constexpr Tone swatchSlate = Tone::pair(0x9FBCDA, 0x7691AC);
    static constexpr Tone swatchMauve = Tone::pair(0xD798C7, 0xB97AA9);
    static constexpr Tone swatchStone = Tone::pair(0xD1C1B3, 0x998C80);

    // Derived colours: a stored ink or fill with its own value for dark surfaces.
    static constexpr Tone headerInkSecondary = Tone::pair(0x685F53, 0x9A8F7D);
    static constexpr Tone headerInkFaint = Tone::pair(0x74695B, 0x8E8373);
    static constexpr Tone gridInkFaint = Tone::pair(0x6B6154, 0x988B79);
    static constexpr Tone headerGold = Tone::pair(0xC4A24A, 0xD4B45E);
    static constexpr Tone blockGold = Tone::pair(0xC4A24A, 0xD4B45E);
    static constexpr Tone blockInk = Tone::pair(0x1A1610, 0xF0EADD);
    static constexpr Tone blockInkSecondary = Tone::pair(0x685F53, 0x9A8F7D);
    static constexpr Tone blockInkFaint = Tone::pair(0x74695B, 0x968A77);
    static constexpr Tone editorInk = Tone::pair(0x1A1610, 0xEDE4D4);
    static constexpr Tone editorInkSecondary = Tone::pair(0x685F53, 0xA99C88);
    static constexpr Tone editorInkMuted = Tone::pair(0x74695B, 0x918571);
    static constexpr Tone rowAlert = Tone::pair(0xC48F8F, 0xC08757);
    // The hairline between rows and sections (`MirnSheetRule` draws it too).
    static constexpr Tone hairline = Tone::pair(0xE8E0D0, 0x322B22);
    static constexpr Tone divider = hairline;
    static constexpr Tone fieldRule = Tone::pair(0xD9D0BC, 0x322B22);
    static constexpr Tone gridLine = Tone::pair(0xEAE0CE, 0x322B22);
    static constexpr Tone slipBorder = Tone::pair(0xE4D8C4, 0x3A3228);
    static constexpr Tone editorInkFaint = Tone::pair(0x7D6E56, 0x92856F);
    static constexpr Tone blockRule = Tone::pair(0xD8C6A6, 0x4A4030);
    static constexpr Tone blockBorder = Tone::pair(0xE4D8C4, 0x3A3228);
    static constexpr Tone blockPaper = Tone::pair(0xFFFDF8, 0x28221A);
    static constexpr Tone columnPaper = Tone::pair(0xFCF6E9, 0x211C15);
    static constexpr Tone noteRule = Tone::pair(0xCDC2AE, 0x4B4335);
    static constexpr Tone doneGold = Tone::pair(0xE8CC7A, 0xF2D98A);
    static constexpr Tone railHover = Tone::translucent(0xFFFFFF, 128, 0xF0EADD, 26);  // 50 %, 10 %
    static constexpr Tone tourScrim = Tone::translucent(0x4A3416, 77, 0x000000, 115);  // 30 %, 45 %
    // Practice emblem.
    static constexpr Tone emblemPaper = Tone::pair(0xF4ECD8, 0x2A2318);
    static constexpr Tone emblemEdge = Tone::pair(0xE2D6B8, 0x4A3F30);
    static constexpr Tone emblemInk = Tone::pair(0x8C6E3F, 0xD8BD7C);
    // Panel chrome.
    static constexpr Tone sheetSurface = Tone::pair(0xFDFBF6, 0x221D16);
    static constexpr Tone sheetBorder = Tone::pair(0xCFC3AA, 0x3A3228);
    // A scroll bar's handle, at rest and under the pointer: a control, so at least 3:1 on the papers.
    static constexpr Tone scrollHandle = Tone::pair(0x8E8474, 0x857967);
    static constexpr Tone scrollHandleActive = Tone::pair(0x685F53, 0xA99C88);
    static constexpr Tone sheetShadowNear = Tone::translucent(0x3A2C1A, 36, 0x000000, 128);  // 14 %, 50 %
    static constexpr Tone sheetShadowFar = Tone::translucent(0x3A2C1A, 46, 0x000000, 115);   // 18 %, 45 %
    // The forest palette's paper and faint ink (its ink at 45 %), for panels shown over the forest.
    static constexpr Tone forestPaper = Tone::pair(0xECE5D4, 0x27211B);
    // The forest's ochre as a text ink (the wash itself is too pale for words in either scheme).
    static constexpr Tone forestNameInk = Tone::pair(0x7F6034, 0xC9A06A);
    static constexpr Tone forestInkFaint = Tone::translucent(0x4A3F2F, 115, 0xD8CDB8, 115);

    // The colour of a list swatch.
    static Tone swatch(MirnListSwatch swatch);
};

// Fonts in logical pixels, in the faces the setup installs (see MirnFaces.h): Inter for the sans,
// EB Garamond for the serif, GFS Didot for the large numerals; generic families when one is missing.
struct MirnFont {
    static QFont sans(int pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont serif(int pixelSize, QFont::Weight weight = QFont::Normal, bool italic = false);
    static QFont didone(int pixelSize, QFont::Weight weight = QFont::Normal);
    // The label of the primary action buttons: 19 px, bold.
    static QFont button();
    // Title and message of the empty state: 17 px medium, 13 px regular.
    static QFont emptyTitle();
    static QFont emptyMessage();
};

// Corner radii and spacing the screens share.
struct MirnMetrics {
    static constexpr int primaryButtonRadius = 8;
    static constexpr int cardRadius = 20;
    static constexpr int pictureRadius = 10;
    static constexpr qreal cardStyleRadius = 16;
    static constexpr qreal panelRadius = 10;
};

}  // namespace mirn
