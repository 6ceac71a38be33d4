/*
 * Measures and paints wrapped text through one layout routine, so the height a Qt layout reserves
 * and the lines drawn come from the same text, font, width and line spacing. Setters that can
 * change the size call updateGeometry() so the parent layout asks for the height again, while the
 * opacity only needs a repaint. Nothing is cached: each measurement and each paint lays the text
 * out afresh.
 */
#include "ui/shell/ShellText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace mirn {

namespace {

// Lays the text out at a width and hands each line to `visit`; the total height.
template <class Visit>
double layOutText(const QString& text, const QFont& font, double width, double lineSpacing, Visit&& visit)
{
    // `visit` is not called for empty text, so lineCountAt() keeps its 0 and paintEvent() draws
    // nothing.
    if (text.isEmpty())
        return 0;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The floor of 1 keeps a zero or negative width, possible before the first layout, away
        // from the line.
        line.setLineWidth(std::max(1.0, width));
        // Extra space goes between lines only: three lines of 20 with 4 extra take 20 + 4 + 20 + 4
        // + 20 = 68.
        if (!first)
            y += lineSpacing;
        first = false;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    visit(layout);
    return std::ceil(y);
}

}  // namespace

ShellText::ShellText(const QString& text, Tone ink, const QFont& font, QWidget* parent)
    : QWidget(parent), text_(text), ink_(ink)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void ShellText::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ShellText::setInkOpacity(double opacity)
{
    opacity_ = opacity;
    update();
}

void ShellText::setLineSpacing(double extra)
{
    lineSpacing_ = extra;
    updateGeometry();
}

void ShellText::setLetterSpacing(double spacing)
{
    QFont tracked = font();
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    setFont(tracked);
    updateGeometry();
}

double ShellText::heightAt(double width) const
{
    return layOutText(text_, font(), width, lineSpacing_, [](QTextLayout&) {});
}

int ShellText::lineCountAt(double width) const
{
    int lines = 0;
    layOutText(text_, font(), width, lineSpacing_, [&lines](QTextLayout& layout) { lines = layout.lineCount(); });
    return lines;
}

QSize ShellText::sizeHint() const
{
    // Rounding up and one spare pixel keep the last word from wrapping at the text's own natural
    // width.
    const double natural = std::ceil(QFontMetricsF(font()).horizontalAdvance(text_)) + 1;
    return {static_cast<int>(natural), static_cast<int>(heightAt(natural))};
}

QSize ShellText::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the text, which then wraps and grows taller.
    return {0, static_cast<int>(std::ceil(QFontMetricsF(font()).height()))};
}

int ShellText::heightForWidth(int width) const
{
    return static_cast<int>(heightAt(width));
}

void ShellText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(ink_.in(this, opacity_));
    layOutText(text_, font(), width(), lineSpacing_, [&painter](QTextLayout& layout) { layout.draw(&painter, QPointF(0, 0)); });
}

}  // namespace mirn
