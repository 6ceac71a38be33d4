/*
 * Detects a new letter, works out where its envelope is at a given moment, and draws it over a
 * letterbox. LetterArrivalMark turns its schedule into a progress from 0 to 1, the stage's pose
 * turns that into position, tilt, opacity and squash, and paint draws the box and then the
 * envelope. Pose keeps no state, so the same style, moment and flight give the same picture. The
 * trigger stands apart: it remembers the last set of identifiers, while the mark reacts to a
 * changed count.
 */
#include "ui/kit/LetterArrival.h"

#include "model/Letter.h"
#include "ui/kit/FrameSchedule.h"
#include "ui/kit/Masthead.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirn {

bool LetterArrivalTrigger::observe(const std::vector<Letter>& letters)
{
    QSet<QUuid> identifiers;
    for (const Letter& letter : letters)
        identifiers.insert(letter.id);
    return observeIdentifiers(identifiers);
}

// The known set is replaced at each call, not merged. After {A, B}, the set {B, C} reports an
// arrival because of C; if A then comes back, it counts as new again. A set that only loses
// members reports nothing.
bool LetterArrivalTrigger::observeIdentifiers(const QSet<QUuid>& identifiers)
{
    if (!known) {
        known = identifiers;
        return false;
    }
    bool arrived = false;
    for (const QUuid& id : identifiers) {
        if (!known->contains(id)) {
            arrived = true;
            break;
        }
    }
    known = identifiers;
    return arrived;
}

namespace {

struct Bezier {
    double x1, y1, x2, y2;
    double operator()(double input) const { return cubicBezierEase(input, x1, y1, x2, y2); }
};

// Times are fractions of the whole arrival, except that squashRise is a fraction of the squash
// window alone and duration is the real length. Points are in the 44 × 40 canvas.
struct Choreography {
    double duration;
    double entryEnd;
    QPointF entryFrom;
    Bezier entryCurve;
    double startTilt;
    double sinkStart;
    double sinkEnd;
    Bezier sinkCurve;
    double fadeInEnd;
    double holdEnd;
    double fadeOut;
    double squashFrom;
    double squashTo;
    double squashRise;
    double squashPeak;
};

// The envelope's half height is 2.6, so at y 10.55 its lower edge rests on the slot line at 13.15.
// Sinking by 5.75 puts its top edge at 13.7, below that line and outside the clip in drawLetter.
constexpr QPointF kOverSlot(21, 10.55);
constexpr double kSinkDepth = 5.75;

const Choreography& choreography(LetterArrivalStyle style)
{
    static const Choreography posted{1.05, 0.36, {33.5, 4.4}, {0.28, 0.02, 0.16, 1.0}, 14, 0.5, 0.7,
                                     {0.44, 0, 0.78, 0.62}, 0.075, 0.68, 0.02, 0.56, 0.9, 0.28, 0.055};
    static const Choreography dropped{0.95, 0.3, {21, -0.8}, {0.58, 0, 0.94, 0.44}, -9, 0.3, 0.41,
                                      {0.3, 0, 0.68, 1}, 0.06, 0.4, 0.015, 0.33, 0.8, 0.16, 0.082};
    static const Choreography laid{1.15, 0.35, {38.5, 10.55}, {0.14, 0, 0.1, 1}, 0, 0.58, 0.82,
                                   {0.45, 0, 0.55, 1}, 0.08, 0.8, 0.02, 0.63, 0.88, 0.34, 0.026};
    switch (style) {
    case LetterArrivalStyle::posted: return posted;
    case LetterArrivalStyle::dropped: return dropped;
    case LetterArrivalStyle::laid: return laid;
    }
    return posted;
}

}  // namespace

double LetterArrivalStage::duration(LetterArrivalStyle style)
{
    return choreography(style).duration;
}

LetterArrivalPose LetterArrivalStage::pose(LetterArrivalStyle style, double t, bool flight)
{
    // NaN is replaced first, because clamp would let it through: its comparisons with NaN are
    // false.
    t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0);
    LetterArrivalPose pose;
    if (!flight) {
        pose.centre = kOverSlot;
        if (t < 0.16)
            pose.opacity = t / 0.16;
        else if (t <= 0.62)
            pose.opacity = 1;
        else if (t <= 0.9)
            pose.opacity = 1 - (t - 0.62) / 0.28;
        else
            pose.opacity = 0;
        return pose;
    }

    const Choreography& c = choreography(style);
    if (t < c.entryEnd) {
        // One eased value drives both position and tilt, so the envelope straightens as it reaches
        // the slot. For posted at e = 0.5 the tilt is 7 degrees and the centre (27.25, 7.475).
        const double e = c.entryCurve(t / c.entryEnd);
        pose.centre = c.entryFrom + (kOverSlot - c.entryFrom) * e;
        pose.tilt = c.startTilt * (1 - e);
    } else if (t < c.sinkStart) {
        pose.centre = kOverSlot;
    } else {
        const double e = c.sinkCurve(stretchProgress(t, c.sinkStart, c.sinkEnd - c.sinkStart));
        pose.centre = kOverSlot + QPointF(0, kSinkDepth * e);
    }

    // In posted the fade starts at 0.68 and lasts 0.02, so opacity is 0.5 at 0.69 and zero by the
    // end of the sink at 0.7; max keeps it from going negative after that.
    if (t <= 0)
        pose.opacity = 0;
    else if (t < c.fadeInEnd)
        pose.opacity = t / c.fadeInEnd;
    else if (t <= c.holdEnd)
        pose.opacity = 1;
    else
        pose.opacity = std::max(0.0, 1 - (t - c.holdEnd) / c.fadeOut);

    if (t > c.squashFrom && t < c.squashTo) {
        const double f = (t - c.squashFrom) / (c.squashTo - c.squashFrom);
        // A quarter sine climbs to 1 and half a cosine falls back to 0, meeting at 1 so the box
        // does not jump. In posted the peak of 0.055 comes at 0.56 + 0.28 · 0.34 ≈ 0.655.
        const double s = f < c.squashRise ? std::sin(f / c.squashRise * std::numbers::pi / 2)
                                          : (1 + std::cos((f - c.squashRise) / (1 - c.squashRise) * std::numbers::pi)) / 2;
        pose.squash = s * c.squashPeak;
    }
    pose.inSlot = t >= c.sinkStart;
    return pose;
}

void LetterboxMark::paint(QPainter& painter, const QRectF& canvas, const QColor& ink)
{
    // Laid out on a 24-point square; the slot runs across the top from 6.95 to 15.05 at 5.15.
    painter.save();
    painter.translate(canvas.topLeft());
    painter.scale(canvas.width() / 24.0, canvas.height() / 24.0);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(3, 5.15, 17, 14.6), 2.2, 2.2);
    painter.drawLine(QPointF(11.5, 19.75), QPointF(11.5, 22.6));
    // The flag on the right.
    painter.drawLine(QPointF(17.6, 9.2), QPointF(17.6, 13.4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawRoundedRect(QRectF(6.95, 4.45, 8.1, 1.4), 0.7, 0.7);
    painter.restore();
}

void LetterArrivalStage::drawLetter(QPainter& painter, const LetterArrivalPose& pose, const QColor& ink)
{
    if (pose.opacity <= 0.002)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip is set before the painter moves and turns, so it stays fixed in canvas coordinates
    // while the envelope sinks past its lower edge.
    if (pose.inSlot)
        painter.setClipRect(QRectF(16.95, 0, 8.1, 13.15), Qt::IntersectClip);
    painter.setOpacity(pose.opacity);
    painter.translate(pose.centre);
    painter.rotate(pose.tilt);

    const auto rectangle = [](double halfWidth, double halfHeight) {
        return std::vector<QPointF>{{-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight}, {-halfWidth, halfHeight}};
    };
    painter.setPen(Qt::NoPen);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(roundedPolygonPath(rectangle(4.42, 3.22), 0.9), Qt::black);

    QColor fill = ink;
    fill.setAlphaF(ink.alphaF() * 0.34);
    const QPainterPath envelope = roundedPolygonPath(rectangle(3.8, 2.6), 0.55);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillPath(envelope, fill);

    QPainterPath flap;
    flap.addPolygon(QPolygonF({QPointF(-3.46, -2.26), QPointF(0, -0.05), QPointF(3.46, -2.26), QPointF(3.46, -1.62),
                               QPointF(0, 0.60), QPointF(-3.46, -1.62)}));
    flap.closeSubpath();
    // DestinationOut erases instead of painting: a V-shaped band is cut from the fill before the
    // outline is stroked, so the outline stays whole.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(flap, Qt::black);

    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor line = ink;
    line.setAlphaF(ink.alphaF() * 0.9);
    QPen pen(line, 0.85, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(envelope);
    painter.restore();
}

void LetterArrivalStage::paint(QPainter& painter, const QPointF& frameTopLeft, LetterArrivalStyle style, double t,
                               bool flight, const QColor& ink)
{
    const LetterArrivalPose current = pose(style, t, flight);

    // The box, squashed about the bottom centre of its frame.
    painter.save();
    const QPointF bottomCentre = frameTopLeft + QPointF(kFrame.width() / 2, kFrame.height());
    // Moving the origin to the base keeps the bottom edge still while the box shrinks. A squash of
    // 0.055 gives 0.945 of the height and about 1.023 of the width.
    painter.translate(bottomCentre);
    painter.scale(1 + 0.42 * current.squash, 1 - current.squash);
    painter.translate(-bottomCentre);
    LetterboxMark::paint(painter, QRectF(frameTopLeft + QPointF(2, 2), QSizeF(24, 24)), ink);
    painter.restore();

    if (current.opacity <= 0.002)
        return;
    // The envelope is drawn on a layer of its own, so that its halo and flap cut only into itself.
    const qreal scale = std::max<qreal>(2.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    QImage layer((kCanvas * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        QPainter canvas(&layer);
        drawLetter(canvas, current, ink);
    }
    // The canvas starts 8 left of the frame and 6 above it. The slot's middle is 2 + 11 inside the
    // frame, which gives the 21 of kOverSlot.
    const QPointF canvasTopLeft = frameTopLeft + QPointF((kFrame.width() - kCanvas.width()) / 2,
                                                         (kFrame.height() - kCanvas.height()) / 2);
    painter.drawImage(canvasTopLeft, layer);
}

LetterArrivalMark::LetterArrivalMark(LetterArrivalStyle style, int arrivals, bool reduceMotion, QWidget* parent)
    : QWidget(parent), style_(style), arrivals_(arrivals), reduceMotion_(reduceMotion), schedule_(new FrameSchedule(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(schedule_, &FrameSchedule::ticked, this, qOverload<>(&QWidget::update));
}

void LetterArrivalMark::setArrivals(int arrivals)
{
    if (arrivals == arrivals_)
        return;
    // Any change counts, a lower number too, but the constructor's number plays nothing. played_
    // is set even without animation, so progress goes to 1.
    arrivals_ = arrivals;
    played_ = true;
    // With animations off an arrival is over as soon as it comes.
    if (MirnMotion::animationsEnabled())
        schedule_->start(LetterArrivalStage::duration(style_));
    update();
}

bool LetterArrivalMark::isPlaying() const
{
    return schedule_->isRunning();
}

double LetterArrivalMark::progress() const
{
    if (!played_)
        return 0;
    // Both resting values, 0 and 1, give the envelope zero opacity, so only the box shows.
    if (!schedule_->isRunning())
        return 1;
    return std::clamp(schedule_->elapsed() / LetterArrivalStage::duration(style_), 0.0, 1.0);
}

QSize LetterArrivalMark::sizeHint() const
{
    return LetterArrivalStage::kCanvas.toSize();
}

void LetterArrivalMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPointF frame((width() - LetterArrivalStage::kFrame.width()) / 2, (height() - LetterArrivalStage::kFrame.height()) / 2);
    LetterArrivalStage::paint(painter, frame, style_, progress(), !reduceMotion_, MirnPalette::inkSecondary.in(this));
}

void LetterArrivalMark::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // An arrival nobody sees is over.
    schedule_->stop();
}

}  // namespace mirn
