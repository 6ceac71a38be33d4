/*
 * Builds left-button mouse events and sends them straight to a given widget, at points in that
 * widget's own coordinates. No child under the point is looked up, and the handlers have run by
 * the time a call returns.
 */
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace mirn::test {

// Presses, moves and releases the left button on a widget, as the window system would deliver them.
inline void sendMouse(QWidget* widget, QEvent::Type type, QPoint point)
{
    const QPointF local(point);
    const QPointF global = widget->mapToGlobal(local);
    // A move names no changed button yet reports the left one as held, so it reads as a drag; a
    // release names the left button and reports none held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline void pressAt(QWidget* widget, QPoint point) { sendMouse(widget, QEvent::MouseButtonPress, point); }
inline void moveTo(QWidget* widget, QPoint point) { sendMouse(widget, QEvent::MouseMove, point); }
inline void releaseAt(QWidget* widget, QPoint point) { sendMouse(widget, QEvent::MouseButtonRelease, point); }
inline void clickAt(QWidget* widget, QPoint point)
{
    pressAt(widget, point);
    releaseAt(widget, point);
}
inline void click(QWidget* widget)
{
    clickAt(widget, widget->rect().center());
}

}  // namespace mirn::test
