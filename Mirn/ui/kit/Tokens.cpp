#include "ui/kit/Tokens.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace mirn {

bool isDarkPalette(const QPalette& palette)
{
    const int background = palette.color(QPalette::Active, QPalette::Window).lightness();
    const int foreground = palette.color(QPalette::Active, QPalette::WindowText).lightness();
    return background < foreground;
}

bool isDark(const QWidget* widget)
{
    return isDarkPalette(widget ? widget->palette() : QApplication::palette());
}

QColor Tone::in(const QWidget* widget) const
{
    return resolve(isDark(widget));
}

QColor Tone::in(const QWidget* widget, double opacity) const
{
    QColor color = in(widget);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor MirnPalette::railHoverWash(bool dark)
{
    return dark ? QColor(0xF0, 0xEA, 0xDD, 26) : QColor(255, 255, 255, 128);
}

QFont MirnFont::sans(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont MirnFont::serif(int pixelSize, QFont::Weight weight, bool italic)
{
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("serif")});
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

QFont MirnFont::button()
{
    return sans(19, QFont::Bold);
}

}  // namespace mirn
