/*
 * Maps deadline risk levels to labels, colours and opacities, and draws them as a row of dots that
 * appear in turn. Showing the widget for the first time, or changing its level or trigger
 * afterwards, restarts the reveal, which clears the dots and books one delayed step per dot. Each
 * step records a start time and target for its dot; painting then works out the progress from the
 * shared frame clock, while the schedule asks for repaints. The static functions give the same
 * timing and drawing to painters that have no such widget.
 */
#include "ui/kit/DeadlineRisk.h"

#include "model/ScheduledBlock.h"
#include "ui/kit/FrameSchedule.h"
#include "ui/kit/Motion.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace mirn {

std::optional<DeadlineRiskLevel> DeadlineRisk::fromRaw(int raw)
{
    // Checked before the cast, so that a number outside 0 to 3 never becomes a level that the
    // switches below have no case for.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<DeadlineRiskLevel>(raw);
}

QString DeadlineRisk::label(DeadlineRiskLevel level)
{
    switch (level) {
    case DeadlineRiskLevel::none: return {};
    case DeadlineRiskLevel::onTrack: return QStringLiteral("On track");
    case DeadlineRiskLevel::dueSoon: return QStringLiteral("Due soon");
    case DeadlineRiskLevel::deadlineRisk: return QStringLiteral("Deadline risk");
    }
    return {};
}

QColor DeadlineRisk::color(DeadlineRiskLevel level)
{
    switch (level) {
    case DeadlineRiskLevel::none: return QColor(Qt::transparent);
    case DeadlineRiskLevel::onTrack: return MirnPalette::riskOnTrack.resolve(false);
    case DeadlineRiskLevel::dueSoon: return MirnPalette::riskDueSoon.resolve(false);
    case DeadlineRiskLevel::deadlineRisk: return MirnPalette::riskDeadline.resolve(false);
    }
    return QColor(Qt::transparent);
}

double DeadlineRisk::dotOpacity(DeadlineRiskLevel level)
{
    switch (level) {
    case DeadlineRiskLevel::none: return 0.0;
    case DeadlineRiskLevel::onTrack: return 0.58;
    case DeadlineRiskLevel::dueSoon: return 0.70;
    case DeadlineRiskLevel::deadlineRisk: return 0.72;
    }
    return 0.0;
}

namespace {

constexpr double kDotAnimation = 0.12;  // MirnMotion.quick

}  // namespace

DeadlineRiskDots::DeadlineRiskDots(DeadlineRiskLevel level, double dotSize, double spacing,
                                   const QString& animationTrigger, QWidget* parent)
    : QWidget(parent), level_(level), dotSize_(dotSize), spacing_(spacing), trigger_(animationTrigger),
      schedule_(new FrameSchedule(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(DeadlineRisk::label(level_));
    setAccessibleName(DeadlineRisk::label(level_));
    connect(schedule_, &FrameSchedule::ticked, this, qOverload<>(&QWidget::update));
}

DeadlineRiskDots::~DeadlineRiskDots() = default;

QSize DeadlineRiskDots::sizeHint() const
{
    // The level's number is also its dot count. Three dots of size 5 with spacing 3 need 3 × 5 + 2
    // × 3 = 21; fractions round up so that the row is not cut off.
    const int count = static_cast<int>(level_);
    const double width = count > 0 ? count * dotSize_ + (count - 1) * spacing_ : 0.0;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(dotSize_))};
}

void DeadlineRiskDots::setLevel(DeadlineRiskLevel level)
{
    if (level == level_)
        return;
    level_ = level;
    setToolTip(DeadlineRisk::label(level_));
    setAccessibleName(DeadlineRisk::label(level_));
    updateGeometry();
    // Before the first show there is nothing to replay: `showEvent` starts the reveal with
    // whatever level is set by then.
    if (shown_)
        replayReveal();
}

void DeadlineRiskDots::setAnimationTrigger(const QString& trigger)
{
    if (trigger == trigger_)
        return;
    trigger_ = trigger;
    if (shown_)
        replayReveal();
}

void DeadlineRiskDots::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The flag is never cleared, so hiding the widget and showing it again does not replay the
    // reveal.
    if (!shown_) {
        shown_ = true;
        replayReveal();
    }
}

void DeadlineRiskDots::setVisibleDots(int count, bool reducedMotion)
{
    const double now = FrameClock::shared().now();
    reducedMotion_ = reducedMotion;
    const bool animated = MirnMotion::animationsEnabled();
    for (int i = 0; i < 3; ++i) {
        const double target = i < count ? 1.0 : 0.0;
        // A dot whose side does not change keeps its own animation running.
        if (dots_[i].to == target)
            continue;
        // Read before the entry is overwritten, so a dot that changes direction midway continues
        // from where it stands.
        const double current = dotProgress(i);
        // Without animation, `from` equals `to`, so the progress is at its target whatever the
        // clock says.
        dots_[i] = {now, DeadlineRisk::revealStepDelay(i), animated ? current : target, target};
    }
    visibleDots_ = count;
    // Covers the last possible dot, 0.26 + 0.12 = 0.38 s from now, so repaints go on until its
    // animation ends.
    if (animated)
        schedule_->start(DeadlineRisk::revealStepDelay(2) + kDotAnimation);
    update();
}

void DeadlineRiskDots::replayReveal()
{
    // Steps booked by an earlier replay can still fire. They compare the number they captured with
    // the current one and do nothing when it has moved on.
    const int generation = ++animationGeneration_;
    const bool reduced = MirnMotion::reduceMotion();
    // Back to none at once, with no animation.
    visibleDots_ = 0;
    // Resetting `to` to 0 matters as well: `setVisibleDots` skips a dot already aimed at its
    // target, so without it a replay would leave shown dots as they are.
    for (DotMotion& dot : dots_)
        dot = {};
    update();
    const int count = static_cast<int>(level_);
    if (count == 0)
        return;
    if (reduced || !MirnMotion::animationsEnabled()) {
        setVisibleDots(count, reduced);
        return;
    }
    // Step `k` raises the count to `k`, which starts only dot `k - 1`. The third step fires at
    // 0.26 s, its dot waits another 0.26 s, and it is fully in at 0.64 s.
    for (int k = 1; k <= count; ++k) {
        afterFrameDelay(this, DeadlineRisk::revealStepDelay(k - 1), [this, generation, k] {
            if (animationGeneration_ == generation)
                setVisibleDots(k, false);
        });
    }
}

double DeadlineRiskDots::dotProgress(int index) const
{
    // A cleared entry has both ends at 0 and so gives 0 at any time.
    const DotMotion& dot = dots_[index];
    const double fraction = stretchProgress(FrameClock::shared().now(), dot.startedAt + dot.delay, kDotAnimation);
    return dot.from + (dot.to - dot.from) * easedProgress(TimedCurve::Ease::easeOut, fraction);
}

double DeadlineRiskDots::dotScale(int index) const
{
    return reducedMotion_ ? 1.0 : 0.6 + 0.4 * dotProgress(index);
}

double DeadlineRiskDots::dotOpacity(int index) const
{
    return dotProgress(index);
}

void DeadlineRiskDots::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRow(painter, QRectF(rect()), level_, dotSize_, spacing_, {dotProgress(0), dotProgress(1), dotProgress(2)},
             reducedMotion_);
}

double DeadlineRiskDots::revealProgress(int index, double elapsed, bool reducedMotion)
{
    // The step fires after its delay and the dot's own animation waits as long again.
    const double start = reducedMotion ? DeadlineRisk::revealStepDelay(index) : 2 * DeadlineRisk::revealStepDelay(index);
    // Mirrors the widget's timing: dot 1 fires at 0.20 s and starts to ease in at 0.40 s, or at
    // 0.20 s under reduced motion, where one step starts all dots.
    return easedProgress(TimedCurve::Ease::easeOut, stretchProgress(elapsed, start, kDotAnimation));
}

double DeadlineRiskDots::revealLength(DeadlineRiskLevel level, bool reducedMotion)
{
    // Clamped because `none` would give index -1. It is timed like a single dot, 2 × 0.14 + 0.12 =
    // 0.40 s.
    const int last = std::max(0, static_cast<int>(level) - 1);
    return (reducedMotion ? 1 : 2) * DeadlineRisk::revealStepDelay(last) + kDotAnimation;
}

void DeadlineRiskDots::paintRow(QPainter& painter, const QRectF& rect, DeadlineRiskLevel level, double dotSize,
                                double spacing, const std::array<double, 3>& progress, bool reducedMotion)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = DeadlineRisk::color(level);
    fill.setAlphaF(DeadlineRisk::dotOpacity(level));
    painter.setBrush(fill);
    // The caller's opacity is multiplied in rather than replaced, and the fill's alpha applies on
    // top. A half-shown `deadlineRisk` dot is drawn at 0.72 × 0.5 = 0.36 of it.
    const double base = painter.opacity();
    const double y = rect.center().y();
    // The cap at 3 keeps the index inside `progress`.
    for (int i = 0; i < std::min(3, static_cast<int>(level)); ++i) {
        const double shown = progress[static_cast<std::size_t>(i)];
        if (shown <= 0)
            continue;
        const double radius = dotSize / 2 * (reducedMotion ? 1.0 : 0.6 + 0.4 * shown);
        painter.setOpacity(base * shown);
        // Centres depend on the full dot size, so dots grow in place: size 6 with spacing 4 puts
        // them 3, 13 and 23 from the left edge.
        painter.drawEllipse(QPointF(rect.left() + dotSize / 2 + i * (dotSize + spacing), y), radius, radius);
    }
    painter.restore();
}

}  // namespace mirn
