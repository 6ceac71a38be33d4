#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace mirn {

// The small line glyphs of the Tasks page, drawn with the painter so that they follow the ink.
namespace TasksGlyphs {

enum class Glyph { trash, listBullet, clockArrow, plusCircle, checkmark, chevronDown, xmark, eyeSlash };

void paint(QPainter& painter, Glyph glyph, const QRectF& frame, const QColor& ink);
// A glyph as an icon (for buttons that take one), drawn in `ink`.
QIcon icon(Glyph glyph, const QColor& ink, int size = 22);

}  // namespace TasksGlyphs

}  // namespace mirn
