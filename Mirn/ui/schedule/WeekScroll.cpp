/*
 * Keeps the scroll position of the week grid and derives from it which days are in view. Gestures,
 * jumps and springs all end in setContentX or setContentY, which clamp the position, store it and
 * signal the change; setViewport writes it directly when the layout changes. Springs run in two
 * motion values whose steps come back through the same setters, with applyingMotion_ marking those
 * calls. Until the initial settle ends, isInitialLoad_ keeps the leading day from following the
 * strip. Snapping, the debounced date and the settle are timers on the shared clock.
 */
#include "ui/schedule/WeekScroll.h"

#include "ui/kit/Motion.h"

#include <algorithm>
#include <cmath>

namespace mirn {

// Keeps the last day as it was; updateVisibleDay supplies a matching one later.
void WeekVisibleDayStore::setDay(const std::optional<platform::Date>& day)
{
    setDays(day, lastDay_);
}

// Both values are stored before the single signal, so a listener never reads a new first day
// beside an old last day.
void WeekVisibleDayStore::setDays(const std::optional<platform::Date>& day, const std::optional<platform::Date>& lastDay)
{
    if (day_ == day && lastDay_ == lastDay)
        return;
    day_ = day;
    lastDay_ = lastDay;
    Q_EMIT dayChanged();
}

void WeekSliceHoverCoordinator::setHoveredTaskID(const std::optional<QString>& taskID)
{
    if (hoveredTaskID_ == taskID)
        return;
    hoveredTaskID_ = taskID;
    Q_EMIT hoveredTaskIDChanged();
}

// When the pointer goes from card A to card B and B reports first, A's late release finds B's id
// here and leaves it alone.
void WeekSliceHoverCoordinator::release(const QString& taskID)
{
    if (hoveredTaskID_ == taskID)
        setHoveredTaskID(std::nullopt);
}

WeekGridScroller::WeekGridScroller(platform::Clock& clock, std::function<platform::Calendar()> calendar,
                                   WeekVisibleDayStore& visibleDayStore, QObject* parent)
    : QObject(parent), clock_(clock), calendar_(std::move(calendar)), visibleDayStore_(visibleDayStore),
      motionX_(new MotionValue(0, this)), motionY_(new MotionValue(0, this))
{
    // The flag tells setContentX that the value comes from the spring itself. Without it, each
    // step would be written back into the running motion.
    connect(motionX_, &MotionValue::valueChanged, this, [this](double value) {
        applyingMotion_ = true;
        setContentX(springStep(*motionX_, value));
        applyingMotion_ = false;
    });
    connect(motionY_, &MotionValue::valueChanged, this, [this](double value) {
        applyingMotion_ = true;
        setContentY(springStep(*motionY_, value));
        applyingMotion_ = false;
    });
}

WeekGridScroller::~WeekGridScroller()
{
    // The pending callbacks capture this object, so they are cancelled before it goes.
    for (const auto& timer : {scrollDebounce_, snapTimer_, settleTimer_}) {
        if (timer)
            clock_.cancel(*timer);
    }
}

void WeekGridScroller::setViewport(const WeekColumnMetrics& metrics, double stripWidth, double viewportHeight)
{
    const bool changed = !(metrics_ == metrics) || stripWidth_ != stripWidth || viewportHeight_ != viewportHeight;
    // An unchanged viewport leaves the position alone and emits nothing.
    if (!changed)
        return;
    // Keep the leading column in place when the column width changes.
    const int leading = metrics_.columnCount > 0 ? metrics_.columnIndexAtX(contentX_) : -1;
    const double within = leading >= 0 ? contentX_ - metrics_.columnOffset(leading) : 0;
    const double oldWidth = leading >= 0 ? metrics_.columnWidth(leading) : 0;
    metrics_ = metrics;
    stripWidth_ = stripWidth;
    viewportHeight_ = viewportHeight;
    // The share of the leading column already scrolled past is kept, not the pixel distance. With
    // columns going from 100 to 200 wide, x = 250 is column 2 plus 50, and becomes 400 + 100 =
    // 500. If there were no columns before, x stays as it is.
    double x = contentX_;
    if (leading >= 0 && oldWidth > 0)
        x = metrics_.columnOffset(leading) + within / oldWidth * metrics_.columnWidth(leading);
    // Written directly rather than through setContentX, so a resize does not start the date
    // debounce. The clamp is needed because the new range may be shorter.
    contentX_ = std::clamp(x, 0.0, maxContentX());
    contentY_ = std::clamp(contentY_, 0.0, maxContentY());
    updateVisibleDay();
    Q_EMIT positionChanged();
}

void WeekGridScroller::setDevicePixelRatio(double ratio)
{
    // springStep divides by the ratio, so zero and negative values are ignored.
    if (ratio > 0)
        devicePixelRatio_ = ratio;
}

double WeekGridScroller::springStep(const MotionValue& motion, double value) const
{
    // While a spring runs, the strip stands whole device pixels away from where it comes to rest, so
    // every frame lands on the same sub-pixel place as the resting one and copies the kept pictures
    // instead of painting the columns afresh. The last frame is the target itself.
    if (!motion.isAnimating())
        return value;
    const double target = motion.target();
    // The distance to the target is rounded, not the position. With ratio 2, target 100 and value
    // 97.3, the distance -2.7 becomes -5 device pixels, or -2.5, and the strip stands at 97.5.
    return target + std::round((value - target) * devicePixelRatio_) / devicePixelRatio_;
}

double WeekGridScroller::maxContentX() const
{
    // Zero when the strip is wider than the grid; std::clamp needs an upper bound that is not
    // below the lower one.
    return std::max(0.0, metrics_.totalGridWidth() - stripWidth_);
}

double WeekGridScroller::maxContentY() const
{
    return std::max(0.0, WeekGridConfig::contentTopPadding + WeekGridConfig::contentHeight() - viewportHeight_);
}

void WeekGridScroller::setContentX(double x)
{
    // A move from elsewhere during a spring is passed on to the motion too, so that the motion
    // does not carry on from a stale value.
    if (!applyingMotion_ && motionX_->isAnimating())
        motionX_->setValue(x);
    const double clamped = std::clamp(x, 0.0, maxContentX());
    // Pushing against an end changes nothing, so it neither restarts the debounce nor signals.
    if (clamped == contentX_)
        return;
    contentX_ = clamped;
    if (!isInitialLoad_) {
        // Each move restarts the wait, so currentVisibleDate_ changes only after 0.1 s without
        // one, and takes the day at the position reached by then.
        if (scrollDebounce_)
            clock_.cancel(*scrollDebounce_);
        scrollDebounce_ = clock_.scheduleAfter(0.1, this, [this] {
            scrollDebounce_.reset();
            setCurrentVisibleDate(leadingDay());
        });
    }
    // The day store is updated before the signal, so listeners to positionChanged find it matching
    // the new position.
    updateVisibleDay();
    Q_EMIT positionChanged();
}

void WeekGridScroller::setContentY(double y)
{
    if (!applyingMotion_ && motionY_->isAnimating())
        motionY_->setValue(y);
    const double clamped = std::clamp(y, 0.0, maxContentY());
    if (clamped == contentY_)
        return;
    contentY_ = clamped;
    Q_EMIT positionChanged();
}

// A purely vertical scroll returns before the snap timer, so it does not put off a snap that is
// already pending.
void WeekGridScroller::scrollBy(double dx, double dy)
{
    if (dy != 0)
        setContentY(contentY_ + dy);
    if (dx == 0)
        return;
    setContentX(contentX_ + dx);
    if (snapTimer_)
        clock_.cancel(*snapTimer_);
    // The snap target is worked out when the timer fires, from the position the strip has then.
    snapTimer_ = clock_.scheduleAfter(0.15, this, [this] {
        snapTimer_.reset();
        animateContentX(snappedContentX(contentX_), 0.3, 0.7);
    });
}

// With columns 100 wide, x = 130 snaps to 100 and x = 170 to 200; the midpoint 150 goes left. If
// the range ends at 670, x = 660 is nearest to 700, which is out of reach, so the result is 600.
double WeekGridScroller::snappedContentX(double x) const
{
    if (metrics_.columnCount <= 0)
        return 0;
    const int index = metrics_.columnIndexAtX(x);
    const double left = metrics_.columnOffset(index);
    const double right = left + metrics_.columnWidth(index);
    const double nearest = x - left <= right - x ? left : right;
    if (nearest <= maxContentX())
        return nearest;
    // The last page cannot put a column edge at the leading edge; the nearest reachable edge stands in.
    return metrics_.columnOffset(metrics_.columnIndexAtX(maxContentX()));
}

// The target is clamped first, so a spring does not aim past the ends. With reduced motion or
// animations off, the strip jumps there in one step.
void WeekGridScroller::animateContentX(double target, double response, double damping)
{
    target = std::clamp(target, 0.0, maxContentX());
    if (MirnMotion::reduceMotion() || !MirnMotion::animationsEnabled()) {
        setContentX(target);
        return;
    }
    // An idle motion does not follow direct moves, so it is brought to the present position first;
    // otherwise the spring would start from an old place. A running one is left alone and only
    // given a new target.
    if (!motionX_->isAnimating())
        motionX_->setValue(contentX_);
    motionX_->animateTo(target, Animation::spring(response, damping));
}

void WeekGridScroller::animateContentY(double target, double response, double damping)
{
    target = std::clamp(target, 0.0, maxContentY());
    if (MirnMotion::reduceMotion() || !MirnMotion::animationsEnabled()) {
        setContentY(target);
        return;
    }
    if (!motionY_->isAnimating())
        motionY_->setValue(contentY_);
    motionY_->animateTo(target, Animation::spring(response, damping));
}

// Offset 0 is today, which stands at column todayIndex. The first call jumps and sets the flag;
// later calls animate.
void WeekGridScroller::scrollToDayOffset(int dayOffset)
{
    const double target = metrics_.columnOffset(dayOffset + WeekGridConfig::todayIndex);
    if (didPositionInitialHorizontal_) {
        animateContentX(target, 0.3, 0.7);
        return;
    }
    setContentX(target);
    didPositionInitialHorizontal_ = true;
    // During the first load updateVisibleDay does not choose a day, so one is seeded here. The
    // call after it then adds the last day, which it can do only once a first day exists.
    if (!visibleDayStore_.day()) {
        const platform::Calendar calendar = calendar_();
        visibleDayStore_.setDay(weekDayStart(dayOffset, clock_.now(), calendar));
    }
    updateVisibleDay();
}

// Hours near the end of the day may stop lower than the anchor, since animateContentY clamps to
// the end of the content.
void WeekGridScroller::scrollToHour(int hour)
{
    animateContentY(hourAnchorTop(hour, WeekGridConfig::startHour, WeekGridConfig::hourHeight,
                                  WeekGridConfig::contentTopPadding),
                    0.35, 0.85);
}

// Does nothing once scrollToDayOffset has placed the strip, whichever day that was for.
void WeekGridScroller::positionInitialHorizontal()
{
    if (didPositionInitialHorizontal_)
        return;
    scrollToDayOffset(-1);
}

// Unlike the horizontal counterpart this does not check its flag, so each call moves the grid to
// the current time again.
void WeekGridScroller::positionInitialVertical()
{
    setContentY(currentTimeAnchorTop(clock_.now(), WeekGridConfig::startHour, WeekGridConfig::hourHeight,
                                     WeekGridConfig::contentTopPadding, calendar_()));
    didPositionInitialVertical_ = true;
}

void WeekGridScroller::startInitialSettle()
{
    // A second start drops the pending check and begins again with the full 20.
    if (settleTimer_)
        clock_.cancel(*settleTimer_);
    settleCheck(20);
}

// Each check schedules the next with one fewer remaining. The chain ends when the strip is within
// 200 of yesterday's column or when the count runs out, so tracking begins even if the strip never
// gets there.
void WeekGridScroller::settleCheck(int remaining)
{
    settleTimer_ = clock_.scheduleAfter(0.1, this, [this, remaining] {
        settleTimer_.reset();
        const double target = metrics_.columnOffset(WeekGridConfig::todayIndex - 1);
        if (std::abs(target - contentX_) < 200 || remaining <= 1) {
            isInitialLoad_ = false;
            return;
        }
        settleCheck(remaining - 1);
    });
}

void WeekGridScroller::setCurrentVisibleDate(platform::Date date)
{
    if (currentVisibleDate_ == date)
        return;
    currentVisibleDate_ = date;
    Q_EMIT currentVisibleDateChanged();
}

bool WeekGridScroller::showsWholeDay(int dayOffset) const
{
    const int index = dayOffset + WeekGridConfig::todayIndex;
    if (!didPositionInitialHorizontal_ || stripWidth_ <= 0 || index < 0 || index >= metrics_.columnCount)
        return false;
    // The half-pixel slack keeps rounding from hiding a column: at contentX_ 100.4, a column
    // starting at 100 still counts as whole. The right edge is read as the offset of the next
    // index, also for the last column.
    return metrics_.columnOffset(index) >= contentX_ - 0.5 && metrics_.columnOffset(index + 1) <= contentX_ + stripWidth_ + 0.5;
}

platform::Date WeekGridScroller::leadingDay() const
{
    const int index = metrics_.columnIndexAtX(contentX_);
    const platform::Calendar calendar = calendar_();
    // Counted in calendar days from the present time, so the date depends on the clock as well as
    // on the position.
    return calendar.addingDays(index - WeekGridConfig::todayIndex, clock_.now());
}

void WeekGridScroller::updateVisibleDay()
{
    const auto& shown = visibleDayStore_.day();
    const platform::Calendar calendar = calendar_();
    // The days named are the days in view: as many as the strip shows at its width.
    const auto lastFrom = [&](platform::Date first) -> std::optional<platform::Date> {
        if (metrics_.columnCount <= 0 || stripWidth_ <= 0)
            return std::nullopt;
        // Counted as the strip holds them at rest, so the name stays put while a scroll passes.
        const double column = metrics_.columnWidth(metrics_.columnIndexAtX(contentX_));
        // A strip 690 wide with columns of 100 gives 6.9, rounded to 7 days, so the last day is
        // the first plus 6. At least one day is named, and a column width of zero falls back to 7.
        const int days = column > 0 ? std::max(1, static_cast<int>(std::lround(stripWidth_ / column))) : 7;
        return calendar.startOfDay(calendar.addingDays(days - 1, first));
    };
    if (isInitialLoad_) {
        // The leading day waits for the first load to settle; the count of days follows the width.
        if (shown)
            visibleDayStore_.setDays(shown, lastFrom(*shown));
        return;
    }
    const platform::Date leading = leadingDay();
    // While the day is the same, the stored date is kept. The newly derived one is based on the
    // current clock time and could differ, which would make setDays signal a change that is none.
    const platform::Date day = shown && calendar.isSameDay(*shown, leading) ? *shown : leading;
    visibleDayStore_.setDays(day, lastFrom(day));
}

std::pair<int, int> WeekGridScroller::visibleColumns() const
{
    if (metrics_.columnCount <= 0)
        return {0, -1};
    const int first = metrics_.columnIndexAtX(contentX_);
    // A column whose left edge is at the strip's right edge is not in view.
    const int last = metrics_.columnIndexAtX(std::max(contentX_, contentX_ + stripWidth_ - 0.001));
    return {first, last};
}

}  // namespace mirn
