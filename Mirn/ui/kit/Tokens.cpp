/*
 * Turns colour tokens and font roles into concrete QColor and QFont values. A tone asks isDark()
 * for the scheme of a widget's palette at the moment of the call, then picks its light or dark
 * side, so callers resolve it anew at each paint. The font roles all end in faceFont(), which sets
 * a family list, a style hint, a pixel size and a weight.
 */
#include "ui/kit/Tokens.h"

#include "ui/kit/MirnFaces.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace mirn {

bool isDarkPalette(const QPalette& palette)
{
    const int background = palette.color(QPalette::Active, QPalette::Window).lightness();
    const int foreground = palette.color(QPalette::Active, QPalette::WindowText).lightness();
    // Equal lightness counts as light. A window at 20 with text at 220 is dark.
    return background < foreground;
}

bool isDark(const QWidget* widget)
{
    return isDarkPalette(widget ? widget->palette() : QApplication::palette());
}

QColor withOpacity(QColor color, double opacity)
{
    // Scales the alpha the colour already has instead of replacing it: 0.5 at an opacity of 0.3
    // becomes 0.15.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor Tone::in(const QWidget* widget) const
{
    return resolve(isDark(widget));
}

QColor Tone::in(const QWidget* widget, double opacity) const
{
    return withOpacity(in(widget), opacity);
}

Tone MirnPalette::swatch(MirnListSwatch swatch)
{
    switch (swatch) {
    case MirnListSwatch::rose: return swatchRose;
    case MirnListSwatch::clay: return swatchClay;
    case MirnListSwatch::ochre: return swatchOchre;
    case MirnListSwatch::sage: return swatchSage;
    case MirnListSwatch::eucalypt: return swatchEucalypt;
    case MirnListSwatch::slate: return swatchSlate;
    case MirnListSwatch::mauve: return swatchMauve;
    case MirnListSwatch::stone: return swatchStone;
    }
    // Reached only by a value outside the listed swatches, such as one cast from a bad number; it
    // falls back to stone.
    return swatchStone;
}

namespace {

QFont faceFont(const QStringList& families, QFont::StyleHint hint, int pixelSize, QFont::Weight weight)
{
    QFont font;
    // Families are tried in order, so the preferred face must come first and the generic name
    // last.
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

}  // namespace

QFont MirnFont::sans(int pixelSize, QFont::Weight weight)
{
    return faceFont({MirnFaces::sansFamily(), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")},
                    QFont::SansSerif, pixelSize, weight);
}

QFont MirnFont::serif(int pixelSize, QFont::Weight weight, bool italic)
{
    QFont font = faceFont({MirnFaces::serifFamily(), QStringLiteral("DejaVu Serif"), QStringLiteral("serif")},
                          QFont::Serif, pixelSize, weight);
    font.setItalic(italic);
    return font;
}

QFont MirnFont::didone(int pixelSize, QFont::Weight weight)
{
    // The serif face stands in before the generic family does.
    return faceFont({MirnFaces::didoneFamily(), MirnFaces::serifFamily(), QStringLiteral("serif")}, QFont::Serif,
                    pixelSize, weight);
}

QFont MirnFont::button()
{
    return sans(19, QFont::Bold);
}

QFont MirnFont::emptyTitle()
{
    return sans(17, QFont::Medium);
}

QFont MirnFont::emptyMessage()
{
    return sans(13);
}

}  // namespace mirn
