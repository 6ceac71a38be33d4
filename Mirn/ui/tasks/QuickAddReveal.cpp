/*
 * Shows and hides widgets with a fade and, where asked, a moving maximum height, and recolours
 * single palette roles. The state lives on the widget itself: a dynamic property remembers the
 * last requested visibility, and a named child MotionValue is the running height change.
 * revealWidget() compares against the property, replaces a running height motion with one that
 * starts from the present height, and lifts the height limit once the change is over.
 */
#include "ui/tasks/QuickAddReveal.h"

#include "ui/kit/Motion.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace mirn {

namespace {

const char* const kRevealShownProperty = "mirnRevealShown";
const char* const kRevealHeightName = "mirnRevealHeight";

// Looks at direct children only, so the motion of a revealed widget nested inside this one is not
// mistaken for its own.
MotionValue* revealHeightMotion(const QWidget* widget)
{
    return widget->findChild<MotionValue*>(QLatin1String(kRevealHeightName), Qt::FindDirectChildrenOnly);
}

// Ends a height change at once and lifts the limit. Disconnecting keeps late ticks from setting
// the limit again, and clearing the name hides the old motion from lookups during the time before
// deleteLater() takes effect.
void stopRevealHeight(QWidget* widget)
{
    if (MotionValue* running = revealHeightMotion(widget)) {
        running->disconnect();
        running->setObjectName(QString());
        running->deleteLater();
    }
    widget->setMaximumHeight(QWIDGETSIZE_MAX);
}

}  // namespace

void revealWidget(QWidget* widget, bool shown, int ms, RevealEdge edge)
{
    if (!widget)
        return;
    const QVariant last = widget->property(kRevealShownProperty);
    if (last.isValid() && last.toBool() == shown)
        return;
    widget->setProperty(kRevealShownProperty, shown);
    // An invalid property means this is the first call for the widget, which therefore lands
    // without animation.
    const bool animate = last.isValid() && ms > 0 && MirnMotion::animationsEnabled();
    if (!animate) {
        stopRevealHeight(widget);
        shown ? fadeIn(widget, 0) : fadeOut(widget, 0);
        return;
    }
    // Under reduce motion the row still fades but no longer moves.
    const bool moves = edge != RevealEdge::none && !MirnMotion::reduceMotion();
    if (moves) {
        // Must be read before stopRevealHeight() lifts the limit, so that a reversed change goes
        // on from the height it had reached. A hidden widget counts as 0, whatever height it last
        // had.
        const int from = widget->isHidden() ? 0 : widget->height();
        stopRevealHeight(widget);
        const int full = widget->sizeHint().height();
        // Put back right away, before the first tick, or the widget could be laid out at full
        // height for a moment.
        widget->setMaximumHeight(from);
        auto* height = new MotionValue(from, widget);
        height->setObjectName(QLatin1String(kRevealHeightName));
        QPointer<QWidget> guard(widget);
        QObject::connect(height, &MotionValue::valueChanged, height, [guard](double value) {
            // Adding 0.5 rounds to the nearest pixel (12.6 becomes 13, 12.4 becomes 12), and the
            // floor of 0 keeps a negative limit out.
            if (guard)
                guard->setMaximumHeight(std::max(0, static_cast<int>(value + 0.5)));
        });
        QObject::connect(height, &MotionValue::finished, height, [guard, height, shown] {
            height->setObjectName(QString());
            height->deleteLater();
            // After opening, the limit goes so that the widget can grow with its content. After
            // closing it stays at 0 until the fade's own callback lifts it; lifting it here could
            // let the row spring open while still fading.
            if (guard && shown)
                guard->setMaximumHeight(QWIDGETSIZE_MAX);
        });
        height->animateTo(shown ? full : 0, Animation::timed(TimedCurve::Ease::easeOut, ms / 1000.0));
    } else {
        stopRevealHeight(widget);
    }
    if (shown)
        fadeIn(widget, ms);
    else
        fadeOut(widget, ms, [guard = QPointer<QWidget>(widget)] {
            if (guard)
                stopRevealHeight(guard);
        });
}

// Works on a copy of the palette and sets the role for the active, inactive and disabled groups
// alike.
void tintWidget(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

}  // namespace mirn
