#include "ui/kit/KeyHandlers.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace mirn {

KeyClaim::KeyClaim(QWidget* view, int key, std::function<bool()> handler)
    : QObject(view), view_(view), key_(key), handler_(std::move(handler))
{
    view_->installEventFilter(this);
    if (view_->isVisible())
        install();
}

KeyClaim::~KeyClaim()
{
    remove();
}

void KeyClaim::install()
{
    // A view shown again without being hidden installs nothing more.
    if (installed_)
        return;
    QCoreApplication::instance()->installEventFilter(this);
    installed_ = true;
}

void KeyClaim::remove()
{
    if (!installed_)
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    installed_ = false;
}

bool KeyClaim::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_) {
        if (event->type() == QEvent::Show)
            install();
        else if (event->type() == QEvent::Hide)
            remove();
        return false;
    }
    // Every key press reaches its window before any widget, once; that is where it is claimed, so a
    // press a widget ignores and passes to its parents is not offered twice.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != key_ || !handler_)
        return false;
    // The handler may close the view that owns this claim; it runs from a copy that outlives it.
    const std::function<bool()> handler = handler_;
    return handler();
}

EscapeKeyHandler::EscapeKeyHandler(QWidget* view, std::function<bool()> handler)
    : KeyClaim(view, Qt::Key_Escape, std::move(handler))
{
}

ReturnKeyHandler::ReturnKeyHandler(QWidget* view, std::function<bool()> handler)
    : KeyClaim(view, Qt::Key_Return, std::move(handler))
{
}

EscapeKeyHandler* onEscapeKey(QWidget* view, std::function<bool()> handler)
{
    return new EscapeKeyHandler(view, std::move(handler));
}

ReturnKeyHandler* onReturnKey(QWidget* view, std::function<bool()> handler)
{
    return new ReturnKeyHandler(view, std::move(handler));
}

}  // namespace mirn
