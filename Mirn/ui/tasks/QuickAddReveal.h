#pragma once

#include <QPalette>

class QColor;
class QWidget;

namespace mirn {

// How a row of the quick-add surfaces comes and goes.
enum class RevealEdge {
    none,    // a fade in place
    top,     // a fade while the row opens downward from its top edge, and closes back up to it
    bottom,  // a fade while the row rises into place from its bottom edge
};

// Shows or hides `widget` as `shown` says, fading over `ms` and, for an edge, opening or closing its
// height with the fade. It acts only when `shown` differs from the last call for the widget, so it
// can be called on every refresh. The first call (the view being built) and switched-off animations
// land at once; under reduce motion the fade stays and the move goes. Nothing ticks once the change
// has landed.
void revealWidget(QWidget* widget, bool shown, int ms, RevealEdge edge = RevealEdge::none);

// Gives one colour role of the widget's palette a new colour, leaving the others as they are.
void tintWidget(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

}  // namespace mirn
