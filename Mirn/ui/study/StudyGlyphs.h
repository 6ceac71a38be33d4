#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace mirn {

// The line glyphs of the Study screen and its panels, drawn with the painter so that they follow the ink.
namespace StudyGlyphs {

enum class Glyph { chevronLeft, chevronRight, plus, xmark, play, warning };

void paint(QPainter& painter, Glyph glyph, const QRectF& frame, const QColor& ink);
QIcon icon(Glyph glyph, const QColor& ink, int size = 22);

}  // namespace StudyGlyphs

}  // namespace mirn
