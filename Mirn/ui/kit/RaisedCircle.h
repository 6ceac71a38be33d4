#pragma once

#include <QColor>
#include <QObject>
#include <QRectF>

class QPainter;

namespace mirn {

class MotionValue;

// How a small colour disc looks when chosen (raised) and under the pointer (lifted): a scale and a
// black shadow below it.
struct RaisedCircleLook {
    double scale = 1;
    double shadowOpacity = 0;
    double shadowRadius = 0;
    double shadowOffset = 0;

    static RaisedCircleLook of(bool raised, bool lifted);
    static RaisedCircleLook between(const RaisedCircleLook& from, const RaisedCircleLook& to, double progress);
    bool operator==(const RaisedCircleLook&) const = default;
};

// Draws a disc filled with `fill` (and `dot` in its middle when valid, 5.88 across for a 14 disc) in
// `look`, with a rim of light along its top in the dark scheme while raised or lifted.
void paintRaisedDisc(QPainter& painter, const QRectF& disc, const QColor& fill, const QColor& dot,
                     const RaisedCircleLook& look, bool highlighted, bool dark);

// The look of one disc as it changes: an ease-out of 0.12 s between states, instant under reduce
// motion.
class RaisedCircleState final : public QObject {
    Q_OBJECT
public:
    explicit RaisedCircleState(QObject* parent = nullptr);

    void setState(bool raised, bool lifted, bool reduceMotion);
    RaisedCircleLook look() const;
    bool isRaisedOrLifted() const { return raised_ || lifted_; }

Q_SIGNALS:
    void changed();

private:
    bool raised_ = false;
    bool lifted_ = false;
    RaisedCircleLook from_;
    RaisedCircleLook to_;
    MotionValue* progress_;
};

}  // namespace mirn
