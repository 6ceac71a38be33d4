#pragma once

#include <QColor>
#include <QFont>
#include <QRgb>

class QPalette;
class QWidget;

namespace mirn {

// A colour with a light and a dark value; which one is drawn follows the scheme the widget is shown in.
struct Tone {
    QRgb light;
    QRgb dark;

    QColor resolve(bool dark) const { return QColor::fromRgb(dark ? this->dark : light); }
    // In the scheme of the widget's palette (the application palette when none).
    QColor in(const QWidget* widget) const;
    QColor in(const QWidget* widget, double opacity) const;
};

// Dark when the window background is darker than the text drawn on it (the same rule the appearance
// setting uses to tell the scheme).
bool isDarkPalette(const QPalette& palette);
bool isDark(const QWidget* widget);

// The palette every screen paints with: warm paper and ink with a gold accent.
struct MirnPalette {
    static constexpr Tone paper{0xF8F5F0, 0x17140F};
    static constexpr Tone contentPaper{0xFAF8F4, 0x17140F};
    static constexpr Tone studyPaper{0xFAF8F4, 0x17140F};
    static constexpr Tone card{0xFFFFFF, 0x211C15};
    static constexpr Tone cardWarm{0xFFFDF8, 0x211C15};
    static constexpr Tone railSurface{0xEDE7DC, 0x1C1813};
    static constexpr Tone wash{0xE8E0D0, 0x2A241C};
    static constexpr Tone highlight{0xF5EDCE, 0x2E2617};
    static constexpr Tone ink{0x1A1610, 0xF0EADD};
    static constexpr Tone inkSecondary{0x685F53, 0x9A8F7D};
    static constexpr Tone inkMuted{0x74695B, 0x968A78};
    static constexpr Tone railInkIdle{0x8A6E45, 0xA08556};
    static constexpr Tone gold{0xC4A24A, 0xD4B45E};
    static constexpr Tone buttonFill{0xAF892C, 0xA78314};
    static constexpr Tone buttonLabel{0xFFF9EC, 0xFFF9EC};
    static constexpr Tone railPillStroke{0xDDB95A, 0xC9A855};
    static constexpr Tone rule{0xD9D0BC, 0x322B22};
    // The two list swatches onboarding draws its sample tasks with.
    static constexpr Tone swatchClay{0xD3B08D, 0xA98868};
    static constexpr Tone swatchEucalypt{0x99CDC6, 0x6B9791};

    // The rail's hover wash: white at 50 % on light paper, ink at 10 % on dark.
    static QColor railHoverWash(bool dark);
};

// Fonts in logical pixels. The serif is the one the setup installs (DejaVu Serif), then any serif.
struct MirnFont {
    static QFont sans(int pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont serif(int pixelSize, QFont::Weight weight = QFont::Normal, bool italic = false);
    // The label of the primary action buttons: 19 px, bold.
    static QFont button();
};

// Corner radii and spacing the screens share.
struct MirnMetrics {
    static constexpr int primaryButtonRadius = 8;
    static constexpr int cardRadius = 20;
    static constexpr int pictureRadius = 10;
};

}  // namespace mirn
