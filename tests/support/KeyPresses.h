#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <QWindow>

namespace mirn::test {

// Keys as the person presses them: each goes through the application, so its key claims see it first.
inline void pressKey(QWidget* target, int key, const QString& text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Through the window, as a real press arrives, so that the key claims of the views see it.
    QObject* receiver = target->window()->windowHandle() ? static_cast<QObject*>(target->window()->windowHandle()) : target;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(receiver, &release);
}

inline void typeInto(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        const int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
        pressKey(target, c.isLetter() && c.unicode() < 128 ? key : Qt::Key_unknown, QString(c));
    }
}

}  // namespace mirn::test
