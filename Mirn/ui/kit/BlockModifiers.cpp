/*
 * Gives titles and blocks their moving effects: a strike with dimming, a screened shimmer, a
 * gather sweep and a replan light. The first two are Qt objects whose opacity lives in a
 * MotionValue, and its signals lead to the redraw. The last two hold no timer: the caller passes
 * the time to each switch and each paint, and asks isAnimating() whether more frames are due. Both
 * store the glow shown at a switch, so the next curve starts there without a jump. Their times
 * must come from one clock, since only differences count.
 */
#include "ui/kit/BlockModifiers.h"

#include "ui/kit/FrameSchedule.h"
#include "ui/kit/Motion.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace mirn {

CompletionAnimation::CompletionAnimation(QObject* parent) : QObject(parent), opacity_(new MotionValue(1.0, this))
{
    connect(opacity_, &MotionValue::valueChanged, this, &CompletionAnimation::changed);
}

// The strike flips at once while the opacity takes 0.35 s. A repeated value returns early, so it
// does not restart the easing.
void CompletionAnimation::setCompleting(bool completing)
{
    if (completing == completing_)
        return;
    completing_ = completing;
    opacity_->animateTo(completing ? 0.4 : 1.0, Animation::timed(TimedCurve::Ease::easeOut, 0.35));
    // The strike hangs on the flag and not on the opacity, so listeners are told here without
    // waiting for the first animation step.
    Q_EMIT changed();
}

double CompletionAnimation::opacity() const
{
    return opacity_->value();
}

void CompletionAnimation::paintText(QPainter& painter, const QPointF& baseline, const QString& text, const QFont& font,
                                    const QColor& color) const
{
    painter.save();
    QFont drawn = font;
    drawn.setStrikeOut(isStruck());
    painter.setFont(drawn);
    painter.setPen(color);
    // Multiplied into the painter's own opacity, so a caller already drawing at 0.5 gets 0.2 for a
    // completed title, not 0.4.
    painter.setOpacity(painter.opacity() * opacity());
    painter.drawText(baseline, text);
    painter.restore();
}

void CompletionAnimation::decorate(QLabel& text, QWidget& dimmed)
{
    // The widget takes ownership of the effect and deletes one set before. The effect is also the
    // connection's context, so the updates end with it; the label is held by plain pointer and
    // must live as long.
    auto* effect = new QGraphicsOpacityEffect(&dimmed);
    dimmed.setGraphicsEffect(effect);
    const auto apply = [this, label = &text, effect] {
        // The signal also arrives on opacity steps, so the font is set only when the strike really
        // differs, which spares the label needless layout.
        if (label->font().strikeOut() != isStruck()) {
            QFont font = label->font();
            font.setStrikeOut(isStruck());
            label->setFont(font);
        }
        effect->setOpacity(opacity());
        // At full strength the text is drawn directly, not through an offscreen pass.
        effect->setEnabled(opacity() < 1.0);
    };
    connect(this, &CompletionAnimation::changed, effect, apply);
    apply();
}

// The shimmer.

NLPShimmerOverlay::NLPShimmerOverlay(QWidget* view, bool isActive, double startTime)
    : QWidget(view), active_(isActive), startTime_(startTime), opacity_(new MotionValue(isActive ? 1.0 : 0.0, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(view->rect());
    // The overlay sits in no layout, so it watches its parent and copies the new size on each
    // resize.
    view->installEventFilter(this);
    connect(opacity_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(opacity_, &MotionValue::finished, this, &NLPShimmerOverlay::updateTicking);
    raise();
}

// A subscription still held is given back, so the shared clock does not keep a destroyed
// subscriber.
NLPShimmerOverlay::~NLPShimmerOverlay()
{
    if (ticking_)
        FrameClock::shared().unsubscribe(this);
}

// Example: 2.75 s after the start is 2.5 cycles, so the phase is 0.5, the middle of the third
// sweep.
double NLPShimmerOverlay::phase(double now, double startTime)
{
    return std::fmod((now - startTime) / kCycle, 1.0);
}

double NLPShimmerOverlay::fadeOutOpacity(double sinceOff)
{
    return 1.0 - easedProgress(TimedCurve::Ease::easeOut, stretchProgress(sinceOff, 0, kFadeOut));
}

double NLPShimmerOverlay::overlayOpacity() const
{
    return opacity_->value();
}

// During the fade the clock subscription is already gone, so a running opacity animation counts as
// ticking too.
bool NLPShimmerOverlay::isTicking() const
{
    return ticking_ || opacity_->isAnimating();
}

void NLPShimmerOverlay::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    if (active) {
        // Every activation begins its first sweep from the leading side, at once.
        startTime_ = FrameClock::shared().now();
        opacity_->setValue(1.0);
    } else {
        // The fade's redraws come from the opacity's valueChanged signal, as updateTicking() below
        // drops the frame clock at once. The band still moves meanwhile, because paintEvent()
        // reads the clock itself.
        opacity_->animateTo(0.0, Animation::timed(TimedCurve::Ease::easeOut, kFadeOut));
    }
    updateTicking();
    update();
}

// Brings the clock subscription in line with the current state. The ticking_ flag pairs each
// subscribe with one unsubscribe, so calling this repeatedly does no harm.
void NLPShimmerOverlay::updateTicking()
{
    // The band only moves while it shows; hidden, or faded out, nothing needs to be redrawn.
    const bool tick = isVisible() && active_;
    FrameClock& clock = FrameClock::shared();
    if (tick && !ticking_) {
        ticking_ = true;
        connect(&clock, &FrameClock::tick, this, &NLPShimmerOverlay::onTick);
        clock.subscribe(this);
    } else if (!tick && ticking_) {
        ticking_ = false;
        disconnect(&clock, &FrameClock::tick, this, &NLPShimmerOverlay::onTick);
        clock.unsubscribe(this);
    }
}

void NLPShimmerOverlay::onTick()
{
    update();
}

bool NLPShimmerOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed and then passed on, so the parent still handles its own resize.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void NLPShimmerOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTicking();
}

void NLPShimmerOverlay::hideEvent(QHideEvent* event)
{
    // For a widget that is being hidden Qt has already cleared isVisible() here, so
    // updateTicking() sees the new state.
    QWidget::hideEvent(event);
    updateTicking();
}

void NLPShimmerOverlay::paintEvent(QPaintEvent*)
{
    const double alpha = overlayOpacity();
    if (alpha <= 0)
        return;
    QPainter painter(this);
    paintBand(painter, QRectF(rect()), phase(FrameClock::shared().now(), startTime_), alpha);
}

// The gradient is three widths long with its peak in the middle. For a width of 100, phase 0 puts
// its left end at -200 and the peak at -50, phase 0.5 puts the peak at 50, and phase 1 at 150. The
// peak thus enters and leaves outside the area.
void NLPShimmerOverlay::paintBand(QPainter& painter, const QRectF& area, double phase, double opacity)
{
    const double width = area.width();
    const double left = area.left() + gradientOffset(phase, width);
    QLinearGradient band(QPointF(left, 0), QPointF(left + 3 * width, 0));
    band.setColorAt(0, Qt::black);
    band.setColorAt(0.42, QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    band.setColorAt(0.5, QColor::fromRgbF(0.92f, 0.92f, 0.92f));
    band.setColorAt(0.58, QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    band.setColorAt(1, Qt::black);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    // Screen blending leaves what is below unchanged where the band is black and lightens it where
    // the band is grey.
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.fillRect(area, band);
    painter.restore();
}

// The gather sweep.

namespace {

constexpr double kBandWidth = 0.7;  // of the view's width
constexpr double kSweepFrom = -0.75;
constexpr double kSweepTo = 1.4;
constexpr double kSweepDuration = 0.9;

double sweepPhase(double elapsed)
{
    return kSweepFrom + (kSweepTo - kSweepFrom) * easedProgress(TimedCurve::Ease::easeInOut,
                                                                 stretchProgress(elapsed, 0, kSweepDuration));
}

// The radius shrinks with the inset, which keeps the corners parallel to the frame's radius of 8.
// Callers pass half the pen width, so the stroke stays inside the frame.
QPainterPath insideRoundedRect(const QRectF& frame, double inset)
{
    QPainterPath path;
    const QRectF inner = frame.adjusted(inset, inset, -inset, -inset);
    path.addRoundedRect(inner, 8 - inset, 8 - inset);
    return path;
}

// Fills the band's own rectangle, which reaches past the frame while it enters and leaves; only a
// clip on the painter cuts it. The alphas `edge` and `centre` scale the colour's own alpha.
void paintBand(QPainter& painter, const QRectF& frame, double phase, const QColor& color, double edge, double centre)
{
    const double width = frame.width() * kBandWidth;
    const double left = frame.left() + phase * frame.width();
    QLinearGradient band(QPointF(left, 0), QPointF(left + width, 0));
    const auto at = [&color](double alpha) {
        QColor c = color;
        c.setAlphaF(std::clamp(color.alphaF() * alpha, 0.0, 1.0));
        return c;
    };
    band.setColorAt(0, at(0));
    band.setColorAt(0.4, at(edge));
    band.setColorAt(0.5, at(centre));
    band.setColorAt(0.6, at(edge));
    band.setColorAt(1, at(0));
    painter.fillRect(QRectF(left, frame.top(), width, frame.height()), band);
}

}  // namespace

void GatherSweep::setActive(bool active, double now)
{
    if (active == active_)
        return;
    // Read before the fields below change, since glowOpacity() works from them. Switched off at a
    // glow of 0.4, the light fades from 0.4 and not from 1.
    glowAtSwitch_ = glowOpacity(now);
    active_ = active;
    everSwitched_ = true;
    switchedAt_ = now;
}

double GatherSweep::phase(double now) const
{
    // Switched off, the band jumps back to its hidden start and only the outline is left to fade.
    // An object constructed active also rests here until its first real switch.
    if (!everSwitched_ || !active_)
        return kSweepFrom;
    return sweepPhase(now - switchedAt_);
}

double GatherSweep::glowOpacity(double now) const
{
    if (!everSwitched_)
        return 0;
    const double t = now - switchedAt_;
    if (!active_)
        return glowAtSwitch_ * (1 - easedProgress(TimedCurve::Ease::easeOut, stretchProgress(t, 0, 0.3)));
    // The light comes up in 0.2 s and goes out from 0.7 s to 1.2 s.
    const double up = easedProgress(TimedCurve::Ease::easeIn, stretchProgress(t, 0, 0.2));
    const double down = easedProgress(TimedCurve::Ease::easeOut, stretchProgress(t, 0.7, 0.5));
    // Starting from a glow of 0.4, a rise that is half done gives 0.4 + 0.6 * 0.5 = 0.7. The fall
    // is subtracted afterwards and the clamp keeps the sum a valid opacity.
    return std::clamp(glowAtSwitch_ + (1 - glowAtSwitch_) * up - down, 0.0, 1.0);
}

bool GatherSweep::isAnimating(double now) const
{
    // These spans must match the curves in glowOpacity(): 0.7 + 0.5 = 1.2 s when on, 0.3 s when
    // off.
    return everSwitched_ && now - switchedAt_ < (active_ ? 1.2 : 0.3);
}

void GatherSweep::paint(QPainter& painter, const QRectF& frame, const QColor& tint, double peak, double glowStroke,
                        double now) const
{
    const double glow = glowOpacity(now);
    if (glow <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to the outline and the band alike, so both fade together.
    painter.setOpacity(painter.opacity() * glow);
    QColor stroke = tint;
    stroke.setAlphaF(std::clamp(tint.alphaF() * glowStroke, 0.0, 1.0));
    painter.setPen(QPen(stroke, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(insideRoundedRect(frame, 0.75));
    paintBand(painter, frame, phase(now), tint, 0.8 * peak, peak);
    painter.restore();
}

// The replan light.

void ReplanAnimation::setReplanning(bool replanning, bool affected, double now)
{
    // Membership counts only when the flag changes; a different `affected` during the same replan
    // is ignored here.
    if (replanning == replanning_)
        return;
    glowAtSwitch_ = glowOpacity(now);
    replanning_ = replanning;
    lit_ = replanning && affected;
    // The start is kept when the replan ends, because phase() needs it to carry the band on.
    if (lit_)
        sweepStartedAt_ = now;
    everSwitched_ = true;
    switchedAt_ = now;
}

double ReplanAnimation::phase(double now) const
{
    if (!everSwitched_)
        return -0.7;
    // Only the glow is put out when the replan ends: a band still under way finishes its sweep.
    if (sweepStartedAt_)
        return sweepPhase(now - *sweepStartedAt_);
    // At -0.7 a band 0.7 wide ends exactly at the frame's left edge, so nothing of it shows
    // inside.
    return -0.7;
}

double ReplanAnimation::glowOpacity(double now) const
{
    if (!everSwitched_)
        return 0;
    const double t = now - switchedAt_;
    if (lit_)
        return glowAtSwitch_ + (1 - glowAtSwitch_) * easedProgress(TimedCurve::Ease::easeIn, stretchProgress(t, 0, 0.2));
    return glowAtSwitch_ * (1 - easedProgress(TimedCurve::Ease::easeOut, stretchProgress(t, 0, 0.4)));
}

bool ReplanAnimation::isAnimating(double now) const
{
    // While lit, the 0.9 s sweep outlasts the 0.2 s rise of the glow. After that the light holds
    // steady and needs no new frames.
    return everSwitched_ && now - switchedAt_ < (lit_ ? kSweepDuration : 0.4);
}

void ReplanAnimation::paint(QPainter& painter, const QRectF& frame, const QColor& glow, bool affectedNow, double now) const
{
    if (!affectedNow)
        return;
    const double light = glowOpacity(now);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(frame, 8, 8);
    // Intersecting keeps a clip the caller has already set, and confines the band to the rounded
    // block.
    painter.setClipPath(clip, Qt::IntersectClip);
    const double base = painter.opacity();
    if (light > 0) {
        painter.setOpacity(base * light);
        QColor fill = glow;
        fill.setAlphaF(glow.alphaF() * 0.08);
        painter.fillPath(clip, fill);
        painter.setPen(QPen(glow, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(insideRoundedRect(frame, 1));
    }
    // The band has no opacity of its own; at rest it lies outside the clip.
    painter.setOpacity(base);
    paintBand(painter, frame, phase(now), glow, 0.38, 0.45);
    painter.restore();
}

}  // namespace mirn
