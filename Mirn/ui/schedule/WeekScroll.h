#pragma once

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "ui/schedule/WeekGeometry.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace mirn {

class MotionValue;

// The first visible day of the week grid: the grid writes it, the subtitle line reads it.
class WeekVisibleDayStore final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<platform::Date>& day() const { return day_; }
    // The last day in view; none until the grid knows its width.
    const std::optional<platform::Date>& lastDay() const { return lastDay_; }
    void setDay(const std::optional<platform::Date>& day);
    void setDays(const std::optional<platform::Date>& day, const std::optional<platform::Date>& lastDay);

Q_SIGNALS:
    void dayChanged();

private:
    std::optional<platform::Date> day_;
    std::optional<platform::Date> lastDay_;
};

// The task whose slice the pointer rests on, shared by every task card of the grid so that the other
// slices of the same task light up.
class WeekSliceHoverCoordinator final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<QString>& hoveredTaskID() const { return hoveredTaskID_; }
    void setHoveredTaskID(const std::optional<QString>& taskID);
    // A card's hover ended: clears only when the value still names that task.
    void release(const QString& taskID);

Q_SIGNALS:
    void hoveredTaskIDChanged();

private:
    std::optional<QString> hoveredTaskID_;
};

// The horizontal and vertical scroll of the week grid, without a window: where the strip of day
// columns stands, snapping to whole columns, the first positions, the settle of the first load and
// the first visible day. Horizontal positions are content offsets (0 at column 0, growing towards
// later days; the scroll store's x is its negative).
class WeekGridScroller final : public QObject {
    Q_OBJECT
public:
    WeekGridScroller(platform::Clock& clock, std::function<platform::Calendar()> calendar,
                     WeekVisibleDayStore& visibleDayStore, QObject* parent = nullptr);
    ~WeekGridScroller() override;

    // The metrics and the visible size of the strip (its width less the hour column, its height under
    // the header row).
    void setViewport(const WeekColumnMetrics& metrics, double stripWidth, double viewportHeight);
    const WeekColumnMetrics& metrics() const { return metrics_; }
    double stripWidth() const { return stripWidth_; }
    double viewportHeight() const { return viewportHeight_; }

    // The pixel ratio of the screen the grid is on: a spring moves the strip in whole device pixels.
    void setDevicePixelRatio(double ratio);

    double contentX() const { return contentX_; }
    // The scroll store's x: the strip content's left edge in the strip's own space.
    double scrollX() const { return -contentX_; }
    double contentY() const { return contentY_; }
    double maxContentX() const;
    double maxContentY() const;

    // Moves the strip at once (clamped) and runs the position handlers: the visible day follows at
    // once, `currentVisibleDate` 100 ms after the last move; neither while the first load settles.
    void setContentX(double x);
    void setContentY(double y);
    // A scroll gesture: moves by the deltas and snaps to a whole column once it rests for 0.15 s.
    void scrollBy(double dx, double dy);
    // The column edge nearest x, within the strip's range.
    double snappedContentX(double x) const;

    // Brings a day offset to the leading edge: at once before the first horizontal position (which it
    // then counts as), else with a spring (response 0.3, damping 0.7).
    void scrollToDayOffset(int dayOffset);
    // Brings an hour's line to min(contentTopPadding, 90) below the top with a spring (0.35, 0.85).
    void scrollToHour(int hour);
    // First positions: yesterday at the leading edge; the current time 120 below the top.
    void positionInitialHorizontal();
    void positionInitialVertical();
    bool didPositionInitialHorizontalScroll() const { return didPositionInitialHorizontal_; }
    bool didPositionInitialVerticalScroll() const { return didPositionInitialVertical_; }

    // Starts the settle of the first load: up to 20 checks 100 ms apart for the strip to land within
    // 200 of yesterday's column; visible-day tracking begins then, after 2 s at the latest.
    void startInitialSettle();
    bool isInitialLoad() const { return isInitialLoad_; }
    const std::optional<platform::Date>& currentVisibleDate() const { return currentVisibleDate_; }
    void setCurrentVisibleDate(platform::Date date);

    // The day at the leading edge for the present position.
    platform::Date leadingDay() const;
    // Whether the strip, as positioned, shows the whole column of a day offset.
    bool showsWholeDay(int dayOffset) const;
    // The visible column indices, first to last (clamped to the columns).
    std::pair<int, int> visibleColumns() const;

Q_SIGNALS:
    void positionChanged();
    void currentVisibleDateChanged();

private:
    void updateVisibleDay();
    void settleCheck(int remaining);
    void animateContentX(double target, double response, double damping);
    void animateContentY(double target, double response, double damping);
    double springStep(const MotionValue& motion, double value) const;

    platform::Clock& clock_;
    std::function<platform::Calendar()> calendar_;
    WeekVisibleDayStore& visibleDayStore_;
    WeekColumnMetrics metrics_;
    double stripWidth_ = 0;
    double viewportHeight_ = 0;
    double contentX_ = 0;
    double contentY_ = 0;
    bool isInitialLoad_ = true;
    bool didPositionInitialHorizontal_ = false;
    bool didPositionInitialVertical_ = false;
    std::optional<platform::Date> currentVisibleDate_;
    std::optional<platform::Clock::TimerId> scrollDebounce_;
    std::optional<platform::Clock::TimerId> snapTimer_;
    std::optional<platform::Clock::TimerId> settleTimer_;
    MotionValue* motionX_ = nullptr;
    MotionValue* motionY_ = nullptr;
    bool applyingMotion_ = false;
    double devicePixelRatio_ = 1;
};

}  // namespace mirn
