/*
 * Turns the seconds since an effect began into an opacity, scale and lift, and draws a block or
 * its outline accordingly. The timing functions are static and keep nothing between calls;
 * QuillBlockEffect adds just the current role and its start time. setRole comes first, then
 * frameAt and isRunning take later times, in seconds, from the same clock, and the frame obtained
 * goes to paint. QuietQuillOutline stores no start time, so its caller passes the elapsed time
 * itself.
 */
#include "ui/kit/QuillEffects.h"

#include "ui/kit/FrameSchedule.h"
#include "ui/kit/Motion.h"
#include "ui/kit/SurfaceStyles.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace mirn {

namespace {

constexpr double kDryOffHold = 0.3718;
constexpr double kDryOffFade = 0.65;
constexpr double kFillDuration = 0.52;
constexpr double kSettleStart = 0.495;
constexpr double kSettleFirst = 0.27;
constexpr double kSettleSecondStart = 0.765;
constexpr double kSettleSecond = 0.135;

QuillFrame settleFrame(double delay, double elapsed)
{
    // Two animations run at once from the start: each moves its values from where the first left them.
    const double first = cubicBezierEase(stretchProgress(elapsed, delay + kSettleStart, kSettleFirst), 0.3, 0.6, 0.3, 1.0);
    // The second step starts exactly where the first ends (0.495 + 0.27 = 0.765), so the two never
    // overlap. Changing one of these constants alone would open a pause or blend the steps.
    const double second = easedProgress(TimedCurve::Ease::easeOut,
                                         stretchProgress(elapsed, delay + kSettleSecondStart, kSettleSecond));
    QuillFrame frame;
    // Each term adds the difference its step makes, so the steps sum without a branch: scale goes
    // 1.02, then 1.02 - 0.025 = 0.995, then 0.995 + 0.005 = 1. Lift goes 3, 1, 0 in the same way,
    // so the shadow is gone once the block rests.
    frame.scale = 1.02 + (0.995 - 1.02) * first + (1.0 - 0.995) * second;
    frame.lift = 3.0 + (1.0 - 3.0) * first + (0.0 - 1.0) * second;
    return frame;
}

}  // namespace

QuillFrame QuillBlockEffect::frame(const QuillRole& role, double elapsed)
{
    switch (role.kind) {
    case QuillRole::Kind::dryingOff: {
        QuillFrame frame;
        // With a delay of 0.1 the fade begins at 0.4718 s and ends at 1.1218 s, which is the end
        // that duration() reports.
        frame.opacity = 1 - easedProgress(TimedCurve::Ease::easeOut,
                                          stretchProgress(elapsed, role.delay + kDryOffHold, kDryOffFade));
        return frame;
    }
    case QuillRole::Kind::materializing: {
        QuillFrame frame = settleFrame(role.delay, elapsed);
        frame.opacity = easedProgress(TimedCurve::Ease::easeInOut, stretchProgress(elapsed, role.delay, kFillDuration));
        return frame;
    }
    case QuillRole::Kind::dragSettle:
        return settleFrame(0, elapsed);
    }
    return {};
}

double QuillBlockEffect::duration(const QuillRole& role)
{
    switch (role.kind) {
    case QuillRole::Kind::dryingOff: return role.delay + kDryOffHold + kDryOffFade;
    // The fill is over at delay + 0.52 and the settle at delay + 0.9, so the settle decides. This
    // must stay the later of the two ends, or isRunning would turn false in mid-effect.
    case QuillRole::Kind::materializing: return role.delay + kSettleSecondStart + kSettleSecond;
    case QuillRole::Kind::dragSettle: return kSettleSecondStart + kSettleSecond;
    }
    return 0;
}

void QuillBlockEffect::setRole(const std::optional<QuillRole>& role, double now)
{
    // The kind alone is compared, even when the earlier effect has finished. To replay a kind, the
    // role has to be cleared or changed to another kind in between.
    if (role && role_ && role->kind == role_->kind)
        return;  // the running effect keeps its schedule
    role_ = role;
    startedAt_ = now;
}

QuillFrame QuillBlockEffect::frameAt(double now) const
{
    if (!role_)
        return {};
    return frame(*role_, now - startedAt_);
}

bool QuillBlockEffect::isRunning(double now) const
{
    return role_ && now - startedAt_ < duration(*role_);
}

void QuillBlockEffect::paint(QPainter& painter, const QRectF& block, const QPainterPath& shape, const QuillFrame& frame,
                             const std::function<void(QPainter&)>& content)
{
    if (frame.opacity <= 0)
        return;
    painter.save();
    // Multiplied, not replaced, so a block inside an already faded painter stays at least as
    // faint.
    painter.setOpacity(painter.opacity() * frame.opacity);
    const QPointF anchor(block.left() + block.width() * 0.5, block.top() + block.height() * 0.6);
    // Moving the anchor to the origin and back keeps that point fixed while the rest scales: a
    // block of 100 by 50 at (0, 0) grows about (50, 30).
    painter.translate(anchor);
    painter.scale(frame.scale, frame.scale);
    painter.translate(-anchor);
    if (frame.lift > 0)
        paintSoftShadow(painter, shape, QColor::fromRgbF(0, 0, 0, static_cast<float>(frame.shadowOpacity())),
                        frame.shadowBlur(), QPointF(0, frame.shadowOffset()));
    content(painter);
    painter.restore();
}

double QuietQuillOutline::progress(double elapsed)
{
    return cubicBezierEase(stretchProgress(elapsed, 0, kWriteDuration), 0.45, 0.05, 0.3, 1.0);
}

double QuietQuillOutline::opacity(double elapsed)
{
    return 0.55 * (1 - easedProgress(TimedCurve::Ease::easeOut, stretchProgress(elapsed, kFadeStart, kFadeDuration)));
}

void QuietQuillOutline::paint(QPainter& painter, const QRectF& frame, double cornerRadius, double elapsed, const QColor& ink)
{
    const double drawn = progress(elapsed);
    const double alpha = opacity(elapsed);
    if (drawn <= 0 || alpha <= 0)
        return;
    QPainterPath outline;
    outline.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * alpha);
    QPen pen(ink, kWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (drawn < 1) {
        // The outline trimmed to its first `drawn` part: one dash that long, then a gap past the end.
        const double length = outline.length();
        // Qt counts dashes in pen widths, hence the division by kWidth. For a length of 220 half
        // drawn, the dash is 110 / 1.1 = 100 units; the gap outlasts the path, so no second dash
        // appears.
        pen.setDashPattern({drawn * length / kWidth, (length + 1) / kWidth});
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

}  // namespace mirn
