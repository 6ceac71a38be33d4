#pragma once

#include "platform/Date.h"

#include <QColor>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPainter;

namespace mirn {

class FrameSchedule;
class MotionValue;

// One day and the share of it that was completed.
struct DayCompletionData {
    platform::Date date;
    double completionRatio = 0;  // 0…1
    bool operator==(const DayCompletionData&) const = default;
};

// A title struck through and dimmed to 40 % while its task is being completed; the dimming follows
// `isCompleting` both ways with an ease-out of 0.35 s, the strike comes and goes with it.
class CompletionAnimation final : public QObject {
    Q_OBJECT
public:
    explicit CompletionAnimation(QObject* parent = nullptr);
    void setCompleting(bool completing);
    bool isCompleting() const { return completing_; }
    bool isStruck() const { return completing_; }
    double opacity() const;
    // Draws `text` in `font` and `color` at the baseline origin, struck and dimmed as the state says.
    void paintText(QPainter& painter, const QPointF& baseline, const QString& text, const QFont& font, const QColor& color) const;
    // Strikes `text` and dims `dimmed` (the label itself, or the row holding it when the label's own
    // opacity is used for something else) as the state says, from now on.
    void decorate(QLabel& text, QWidget& dimmed);

Q_SIGNALS:
    void changed();

private:
    bool completing_ = false;
    MotionValue* opacity_;
};

// A soft band of light that runs across a view every 1.1 s while something is being read. Laid over
// the view as a child of it: it takes the view's size, blends onto it with the screen mode and takes
// no clicks. The shimmer shows at once when switched on (every switch restarts its cycle) and fades
// over 0.25 s when switched off. It redraws only while it is on screen and showing.
class NLPShimmerOverlay final : public QWidget {
    Q_OBJECT
public:
    // `startTime` is the frame-clock time the first cycle counts from.
    NLPShimmerOverlay(QWidget* view, bool isActive, double startTime);
    ~NLPShimmerOverlay() override;

    static constexpr double kCycle = 1.1;
    // Switched off, the band fades out over this long (ease-out).
    static constexpr double kFadeOut = 0.25;
    static double fadeOutOpacity(double sinceOff);
    // Phase of the sweep at `now`: the fractional part of (now − start) / 1.1, keeping its sign.
    static double phase(double now, double startTime);
    // Horizontal offset of the 3 W wide gradient for a phase.
    static double gradientOffset(double phase, double width) { return (phase - 1) * 2 * width; }
    // The band over `area` at a phase, screened onto what is drawn there, for painters that draw it
    // themselves (the caller clips it to its view's shape).
    static void paintBand(QPainter& painter, const QRectF& area, double phase, double opacity);

    void setActive(bool active);
    bool isActive() const { return active_; }
    double startTime() const { return startTime_; }
    double overlayOpacity() const;
    bool isTicking() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTicking();
    void onTick();

    bool active_;
    double startTime_;
    MotionValue* opacity_;
    bool ticking_ = false;
};

// The outline and one band of tint sent across a view each time it is switched on; the light goes by
// itself 1.2 s later. Drawn over the view by whoever draws it (a painter, not a widget), so it takes no
// clicks. Times are frame-clock seconds.
class GatherSweep {
public:
    explicit GatherSweep(bool isActive = false) : active_(isActive) {}

    // A change of the value starts a sweep (to true) or puts the light out within 0.3 s (to false).
    void setActive(bool active, double now);
    double phase(double now) const;
    double glowOpacity(double now) const;
    bool isAnimating(double now) const;

    void paint(QPainter& painter, const QRectF& frame, const QColor& tint, double peak, double glowStroke, double now) const;

private:
    bool active_;
    bool everSwitched_ = false;
    double switchedAt_ = 0;
    double glowAtSwitch_ = 0;
};

// Lights a block a replan has touched and sends one band of gold across it; the light stays until the
// replan is over and fades in 0.4 s after. Membership in the touched set is read when the replanning
// flag changes; a block outside the set draws nothing at all.
class ReplanAnimation {
public:
    void setReplanning(bool replanning, bool affected, double now);
    double phase(double now) const;
    double glowOpacity(double now) const;
    bool isAnimating(double now) const;

    void paint(QPainter& painter, const QRectF& frame, const QColor& glow, bool affectedNow, double now) const;

private:
    bool replanning_ = false;
    bool lit_ = false;
    bool everSwitched_ = false;
    double switchedAt_ = 0;
    double glowAtSwitch_ = 0;
    std::optional<double> sweepStartedAt_;  // the last sweep's start
};

}  // namespace mirn
