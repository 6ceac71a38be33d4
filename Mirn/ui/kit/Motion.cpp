#include "ui/kit/Motion.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <atomic>

namespace mirn {

namespace {

std::atomic<bool> animationsOn{true};

const char* const kFadeProperty = "mirnFade";

// The running fade of a widget, if any, is stopped before a new one starts, so that a fade-out that
// finishes late cannot hide a widget that has been faded in again meanwhile.
void stopFade(QWidget* widget)
{
    if (auto* running = widget->property(kFadeProperty).value<QPropertyAnimation*>()) {
        running->stop();
        running->deleteLater();
    }
    widget->setProperty(kFadeProperty, QVariant());
}

QGraphicsOpacityEffect* opacityEffect(QWidget* widget)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    return effect;
}

void animate(QWidget* widget, int ms, double to, std::function<void()> finished)
{
    QGraphicsOpacityEffect* effect = opacityEffect(widget);
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(ms);
    animation->setStartValue(effect->opacity());
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    widget->setProperty(kFadeProperty, QVariant::fromValue(animation));
    QPointer<QWidget> guard(widget);
    QObject::connect(animation, &QPropertyAnimation::finished, animation, [guard, animation, finished] {
        if (guard && guard->property(kFadeProperty).value<QPropertyAnimation*>() == animation)
            guard->setProperty(kFadeProperty, QVariant());
        animation->deleteLater();
        if (guard && finished)
            finished();
    });
    animation->start();
}

}  // namespace

bool MirnMotion::animationsEnabled()
{
    return animationsOn.load();
}

void MirnMotion::setAnimationsEnabled(bool enabled)
{
    animationsOn.store(enabled);
}

void fadeIn(QWidget* widget, int ms)
{
    if (!widget)
        return;
    stopFade(widget);
    if (!MirnMotion::animationsEnabled() || ms <= 0) {
        widget->setGraphicsEffect(nullptr);
        widget->show();
        return;
    }
    QGraphicsOpacityEffect* effect = opacityEffect(widget);
    if (widget->isHidden())
        effect->setOpacity(0.0);
    widget->show();
    QPointer<QWidget> guard(widget);
    // The effect goes once opaque: an opacity effect costs an offscreen pass on every paint.
    animate(widget, ms, 1.0, [guard] {
        if (guard)
            guard->setGraphicsEffect(nullptr);
    });
}

void fadeOut(QWidget* widget, int ms, std::function<void()> done)
{
    if (!widget)
        return;
    stopFade(widget);
    QPointer<QWidget> guard(widget);
    auto finish = [guard, done = std::move(done)] {
        if (guard) {
            guard->hide();
            guard->setGraphicsEffect(nullptr);
        }
        if (done)
            done();
    };
    if (!MirnMotion::animationsEnabled() || ms <= 0 || widget->isHidden()) {
        finish();
        return;
    }
    animate(widget, ms, 0.0, finish);
}

}  // namespace mirn
