#pragma once

#include "ui/kit/Motion.h"

#include <QGraphicsEffect>
#include <QPointer>

class QWidget;

namespace mirn {

// Draws its widget at an opacity and shifted vertically by `offset` points, without moving it in
// its layout: how a piece of the Now screen comes and goes while its neighbours keep their places.
class NowPresenceEffect final : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit NowPresenceEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
    void set(double opacity, double offset);
    double opacity() const { return opacity_; }
    double offset() const { return offset_; }
    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    double opacity_ = 1.0;
    double offset_ = 0.0;
};

// One widget's presence, 0 (gone: transparent, `hiddenOffset` points off its place) to 1 (there).
// It keeps the widget's layout place either way. Under reduce motion it only fades. Once fully there
// the effect is dropped, so a settled widget costs no offscreen pass.
class NowPresence final : public QObject {
    Q_OBJECT
public:
    NowPresence(QWidget* widget, double hiddenOffset, double initial = 1.0);

    // Moves to there (true) or gone (false) with `animation`; the same target again changes nothing.
    void show(bool shown, const Animation& animation);
    // Lands at once.
    void set(bool shown);
    double value() const { return value_->value(); }
    double target() const { return value_->target(); }
    bool isAnimating() const { return value_->isAnimating(); }

Q_SIGNALS:
    // The presence came to rest at `value` (0 or 1).
    void landed(double value);

private:
    void apply(double presence);

    QPointer<QWidget> widget_;
    double hiddenOffset_;
    MotionValue* value_;
};

}  // namespace mirn
