/*
 * Draws logged time against a plan as a thin strip and animates its growth. The logged amount is
 * the target, while one motion value holds the amount drawn and another the opacity of the fresh
 * ink; each change of either repaints, and painting recomputes the whole layout from them. Growth
 * starts either at the first show or when the logged amount changes on a mark already shown. Both
 * paths raise a shared beat counter, and delayed steps compare their own beat with it so that an
 * outdated sequence stops.
 */
#include "ui/kit/DoneMark.h"

#include "ui/kit/FrameSchedule.h"
#include "ui/kit/Motion.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

constexpr const char* kRendersStillProperty = "mirnDoneMarkRendersStill";

double clampedFraction(double value)
{
    // NaN needs its own test, because `std::min` would pass it through into the rectangle.
    if (std::isnan(value) || value < 0)
        return 0;
    return std::min(value, 1.0);
}

}  // namespace

DoneMark::Strip DoneMark::inkStrip(double width, double loggedSeconds, int plannedMinutes, double shownSeconds,
                                   const std::optional<Stretch>& freshInk)
{
    Strip strip;
    const double planned = plannedMinutes * 60.0;
    const bool hasPlan = plannedMinutes > 0;
    // Overflow follows the logged time, not the shown time, so the track takes its shorter form at
    // once while the gold line is still growing.
    strip.overflows = hasPlan && loggedSeconds > planned;
    // Capping at 1 keeps the line within the track when the shown value passes the plan.
    const double fraction = !hasPlan || shownSeconds <= 0 ? 0.0 : std::min(shownSeconds / planned, 1.0);
    // The 14 points given up hold the overflow mark: a gap of 4 up to the dash, then its 10. At
    // width 114 the track ends at 100, the tick stands there and the dash runs from 104 to 114.
    strip.trackWidth = std::max(0.0, strip.overflows ? width - 14 : width);
    const double y = (kHeight - 1) / 2.0;
    const double track = hasPlan ? strip.trackWidth : 0.0;
    strip.track = QRectF(0, y, track, 1);
    strip.logged = QRectF(0, y, fraction * strip.trackWidth, 1);
    if (freshInk) {
        const double lo = clampedFraction(freshInk->from);
        const double hi = clampedFraction(freshInk->to);
        strip.freshInk = QRectF(lo * strip.trackWidth, y, std::max(hi - lo, 0.0) * strip.trackWidth, 1);
    }
    if (strip.overflows) {
        strip.overflowTick = QRectF(strip.trackWidth, (kHeight - 5) / 2.0, 1, 5);
        strip.overflowDash = QRectF(strip.trackWidth + 4, y, 10, 1);
    }
    return strip;
}

// With a 30 minute plan (1800 s), going from 900 to 2700 gives 0.5 to 1. Going from 2000 to 2700
// caps both ends at 1, which leaves no stretch.
std::optional<DoneMark::Stretch> DoneMark::freshInkSpan(int plannedMinutes, double from, double to)
{
    if (plannedMinutes <= 0 || to <= from)
        return std::nullopt;
    const double planned = plannedMinutes * 60.0;
    const double a = from <= 0 ? 0.0 : std::min(from / planned, 1.0);
    const double b = to <= 0 ? 0.0 : std::min(to / planned, 1.0);
    if (b > a)
        return Stretch{a, b};
    return std::nullopt;
}

void DoneMark::setRendersStill(QWidget* subtree, bool still)
{
    subtree->setProperty(kRendersStillProperty, still);
}

DoneMark::DoneMark(double loggedSeconds, double seenSeconds, int plannedMinutes, Tone trackColor, QWidget* parent)
    : QWidget(parent), loggedSeconds_(loggedSeconds), seenSeconds_(seenSeconds), plannedMinutes_(plannedMinutes),
      trackColor_(trackColor), shownValue_(new MotionValue(0, this)), freshOpacity_(new MotionValue(0, this))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(shownValue_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(freshOpacity_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
}

DoneMark::~DoneMark() = default;

double DoneMark::shownSeconds() const
{
    return shownValue_->value();
}

double DoneMark::freshInkOpacity() const
{
    return freshOpacity_->value();
}

bool DoneMark::rendersStill() const
{
    // The walk starts at the mark itself and one true value is enough; a false nearer by does not
    // cancel a true further up. Only the first show asks, so the property has to be set before
    // then.
    for (const QWidget* widget = this; widget; widget = widget->parentWidget()) {
        if (widget->property(kRendersStillProperty).toBool())
            return true;
    }
    return false;
}

void DoneMark::setShownSeconds(double seconds)
{
    // Callers set `animatesGrowth_` first, since it decides here between a spring and a jump.
    if (animatesGrowth_)
        shownValue_->animateTo(seconds, MirnMotion::spring());
    else
        shownValue_->setValue(seconds);
}

void DoneMark::setFreshInkOpacity(double opacity)
{
    freshOpacity_->animateTo(opacity, Animation::timed(TimedCurve::Ease::easeInOut, 0.5));
}

void DoneMark::setLoggedSeconds(double seconds)
{
    const double before = loggedSeconds_;
    loggedSeconds_ = seconds;
    if (seconds == before)
        return;
    // Before the first show the new amount is only stored; `showFirst` reads it later.
    if (shown_)
        loggedChanged(before, seconds);
    update();
}

void DoneMark::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Hiding and showing the mark again does not replay the entrance.
    if (!shown_) {
        shown_ = true;
        showFirst();
    }
}

void DoneMark::showFirst()
{
    const int beat = ++beat_;
    // With animations off (screenshots) the mark is drawn in its final state, as when asked to be still.
    if (rendersStill() || !MirnMotion::animationsEnabled()) {
        animatesGrowth_ = false;
        setShownSeconds(loggedSeconds_);
        return;
    }
    // A negative seen amount means there is nothing to compare with, so any logged time counts as
    // growth and the line starts from 0.
    const bool grew = seenSeconds_ >= 0 ? loggedSeconds_ > seenSeconds_ : loggedSeconds_ > 0;
    animatesGrowth_ = false;
    if (!grew || MirnMotion::reduceMotion()) {
        setShownSeconds(loggedSeconds_);
        return;
    }
    // Drawn at once at what was already seen; the rest springs in a moment later.
    setShownSeconds(std::max(seenSeconds_, 0.0));
    // If the logged time changes during this wait, `loggedChanged` raises the beat and takes over,
    // and this step does nothing.
    afterFrameDelay(this, 0.28, [this, beat] {
        if (beat_ != beat)
            return;
        animatesGrowth_ = true;
        freshInkStretch_ = freshInkSpan(plannedMinutes_, seenSeconds_, loggedSeconds_);
        setFreshInkOpacity(freshInkStretch_ ? 1.0 : 0.0);
        setShownSeconds(loggedSeconds_);
        afterFrameDelay(this, 0.42, [this, beat] {
            if (beat_ == beat)
                setFreshInkOpacity(0);
        });
    });
}

void DoneMark::loggedChanged(double from, double to)
{
    // Raised before the branch, so that a decrease also cancels a fade or entrance still pending.
    const int beat = ++beat_;
    if (MirnMotion::reduceMotion() || to <= from) {
        animatesGrowth_ = false;
        freshInkStretch_.reset();
        freshOpacity_->setValue(0);
        setShownSeconds(to);
        return;
    }
    animatesGrowth_ = true;
    freshInkStretch_ = freshInkSpan(plannedMinutes_, from, to);
    setFreshInkOpacity(freshInkStretch_ ? 1.0 : 0.0);
    setShownSeconds(to);
    afterFrameDelay(this, 0.5, [this, beat] {
        if (beat_ == beat)
            setFreshInkOpacity(0);
    });
}

void DoneMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The fresh stretch is placed at its final position from the start; only its opacity moves,
    // while the gold line grows beneath it.
    const Strip strip = inkStrip(width(), loggedSeconds_, plannedMinutes_, shownSeconds(), freshInkStretch_);
    const QColor gold = MirnPalette::gold.in(this);
    painter.fillRect(strip.track, trackColor_.in(this));
    painter.fillRect(strip.logged, gold);
    if (strip.freshInk && freshInkOpacity() > 0) {
        painter.setOpacity(freshInkOpacity());
        painter.fillRect(*strip.freshInk, MirnPalette::doneGold.in(this));
        painter.setOpacity(1);
    }
    if (strip.overflowTick) {
        painter.fillRect(*strip.overflowTick, gold);
        painter.setOpacity(0.45);
        painter.fillRect(*strip.overflowDash, gold);
    }
}

}  // namespace mirn
