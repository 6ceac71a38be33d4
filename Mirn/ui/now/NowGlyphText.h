#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QFont;
class QPainter;

namespace mirn {

// Plain text laid out as QPainter::drawText(rect, flags, text) lays it out, each glyph laid from a
// picture drawn once per glyph, size, ink and eighth of a pixel. Display type (the Now screen's
// 72-point titles) is too large for the painter's own glyph cache: there every glyph is filled as an
// outline on every draw, which costs a changed title most of a frame.
namespace NowGlyphText {

// Draws `text` in `font` and solid `ink`; alignment and word wrap are taken from `flags`. The painter's
// transform must be a plain translation by whole pixels (as on a fresh picture); otherwise the text is
// drawn by the painter itself.
void draw(QPainter& painter, const QRectF& rect, int flags, const QString& text, const QFont& font, const QColor& ink);

}  // namespace NowGlyphText

}  // namespace mirn
