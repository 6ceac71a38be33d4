#pragma once

#include "model/ScheduledBlock.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "scheduling/UnifiedTask.h"
#include "ui/schedule/DayColumn.h"
#include "ui/schedule/WeekDayCaches.h"
#include "ui/schedule/WeekGeometry.h"
#include "ui/schedule/WeekScroll.h"

#include <QHash>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

class CalendarManager;
class MirnArch;
class MirnPanelAnchorStore;
class MirnPreferencesManager;
class PanelPresenter;

// The week grid of the Schedule tab: one surface that scrolls through 181 day columns (90 days back to
// 90 ahead) under a pinned row of day headers, beside a fixed column of hour labels, with the current
// time line over today. It paints only the columns in view, each over its cached layout, and loads a
// column's events through the calendar manager's background read.
class WeekGridView final : public QWidget {
    Q_OBJECT
public:
    // `preferences` may be none: the header's "Use my usual hours" is then not offered.
    WeekGridView(MirnArch& arch, CalendarManager& calendarManager, platform::Clock& clock,
                 WeekVisibleDayStore& visibleDayStore, MirnPreferencesManager* preferences = nullptr,
                 QWidget* parent = nullptr);
    ~WeekGridView() override;

    WeekGridScroller& scroller() { return *scroller_; }
    WeekDayEventCache& eventCache() { return *eventCache_; }
    WeekSliceHoverCoordinator& sliceHover() { return *sliceHover_; }
    WeekDayLayoutCacheStore& layoutCacheStore() { return layoutCaches_; }
    const WeekColumnMetrics& metrics() const { return scroller_->metrics(); }
    void setAnchorStore(MirnPanelAnchorStore& store) { anchors_ = &store; }
    void setPanelPresenter(PanelPresenter& presenter) { panels_ = &presenter; }

    // A day header's context menu: "Change just this day…" and, when the day has its own hours, "Use
    // my usual hours". Empty without a preferences manager.
    struct MenuItem {
        QString title;
        std::function<void()> action;
    };
    std::vector<MenuItem> headerMenuItems(int dayOffset);
    // A calendar event's context menu: "Unschedule" on the program's own copy of a task (a title that
    // holds the lightning marker), else nothing.
    std::vector<MenuItem> eventMenuItems(const CalendarEventSnapshot& event);
    // Takes a task's calendar copy off again: through the first task linked to it, else by removing
    // the event itself.
    void unscheduleEvent(const CalendarEventSnapshot& event);
    // The event under a point of the grid, none over a card or outside the columns.
    std::optional<CalendarEventSnapshot> eventAt(const QPointF& point);
    // What the card or event under a point is (title, then time range); empty elsewhere. Shown on
    // hover, so that a card too short for its title still says what it is.
    QString toolTipAt(const QPointF& point);
    // The one-day hours panel opened from a day's header and not closed yet.
    std::optional<QUuid> ownHoursPanelID(int dayOffset) const;

    // The day offset last chosen by a tap on a header cell; back to 0 when the day changes.
    int selectedHeroOffset() const { return selectedHeroOffset_; }
    void selectDay(int dayOffset);

    // Geometry in the widget's coordinates.
    QRectF stripRect() const;
    // The top-left corner of a column at its first hour line.
    QPointF columnOrigin(int dayOffset) const;
    QRectF headerCellRect(int dayOffset) const;
    // The y of the current-time line, none outside the hours shown.
    std::optional<double> currentTimeLineY() const;
    // The day offsets whose columns are in view, left to right.
    std::vector<int> columnsInView() const;

    // A column, made and brought up to date when needed.
    DayColumn& column(int dayOffset);
    bool hasColumn(int dayOffset) const { return columns_.contains(dayOffset); }

    // Opening a block's panel: records the selection and publishes its anchor ("taskBlock" or
    // "practiceBlock") at the block's rectangle in row coordinates moved by the grid's origin.
    void openTask(const UnifiedTask& task, bool pastEdge, const ScheduledBlockRef& block, const QRectF& rowRect,
                  int dayOffset);
    void openPractice(const QUuid& habitID, const ScheduledBlockRef& block, const QRectF& rowRect);
    // A block was measured at a new rectangle: keeps an open panel's anchor on it.
    void blockFrameChanged(const ScheduledBlock& block, const QRectF& rowRect);
    void publishTaskBlockAnchor(const std::optional<QRectF>& rowRect = std::nullopt);
    void publishPracticeBlockAnchor(const std::optional<QRectF>& rowRect = std::nullopt);
    const std::optional<UnifiedTask>& selectedTask() const { return selectedTask_; }
    bool selectedTaskPastEdge() const { return selectedTaskPastEdge_; }
    const std::optional<platform::Date>& selectedTaskEdgeTime() const { return selectedTaskEdgeTime_; }
    const std::optional<QUuid>& selectedHabitID() const { return selectedHabitID_; }
    QRectF selectedTaskGridRect() const { return selectedTaskGridRect_; }
    // The row of day columns' top-left corner in the window.
    QPointF gridOrigin() const { return gridOrigin_; }
    // A card's rectangle in row coordinates.
    QRectF rowRect(int dayOffset, const AccurateTaskLayout& card) const;

    // A click on a card: a practice block opens its practice, a task block its task; else nothing.
    void tapCard(int dayOffset, const AccurateTaskLayout& card);

Q_SIGNALS:
    void selectedHeroOffsetChanged();
    void selectedTaskChanged();
    void selectedHabitChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct CardRef {
        int dayOffset = 0;
        QString renderID;
        QString taskID;
        bool operator==(const CardRef&) const = default;
    };

    platform::Calendar calendar() const;
    void updateViewport();
    void prepareColumn(DayColumn& column);
    DayColumnInputs inputsFor(const DayColumn& column);
    void ensureEvents(DayColumn& column);
    void planChanged();
    void invalidateAll();
    void scheduleTick();
    void rebuildLooks();
    const SchedulingPreferencesSnapshot& schedulingPreferences();
    void updateGridOrigin();
    void reportBlockFrames(DayColumn& column);
    // The guided tour's block: scrolled to on request, its frame published as "tourBlock".
    void followTour();
    void publishTourBlock(const std::vector<int>& inView);
    std::optional<CardRef> cardAt(const QPointF& point, const AccurateTaskLayout** layout = nullptr);
    void hoverCard(const std::optional<CardRef>& card);
    void paintHeader(QPainter& painter, bool dark);
    void paintHourLabels(QPainter& painter, bool dark, double firstLineY);
    void paintCurrentTime(QPainter& painter, double firstLineY);
    void openOwnHours(int dayOffset, platform::Date date);

    MirnArch& arch_;
    CalendarManager& calendarManager_;
    platform::Clock& clock_;
    WeekVisibleDayStore& visibleDayStore_;
    MirnPreferencesManager* preferences_;
    MirnPanelAnchorStore* anchors_;
    PanelPresenter* panels_;
    std::map<int, QUuid> ownHoursPanels_;
    WeekGridScroller* scroller_;
    WeekDayEventCache* eventCache_;
    WeekSliceHoverCoordinator* sliceHover_;
    WeekDayLayoutCacheStore layoutCaches_;
    std::map<int, std::unique_ptr<DayColumn>> columns_;
    QHash<QString, WeekTaskLook> looks_;
    std::optional<SchedulingPreferencesSnapshot> preferencesSnapshot_;
    std::optional<platform::Clock::TimerId> tick_;
    int selectedHeroOffset_ = 0;

    std::optional<CardRef> hoverCandidate_;
    std::optional<CardRef> hovering_;
    std::optional<platform::Clock::TimerId> hoverIntent_;
    std::optional<platform::Clock::TimerId> hoverLeaveGrace_;

    std::optional<UnifiedTask> selectedTask_;
    bool selectedTaskPastEdge_ = false;
    std::optional<platform::Date> selectedTaskEdgeTime_;
    ScheduledBlockRef selectedTaskBlock_;
    QRectF selectedTaskGridRect_;
    std::optional<QUuid> selectedHabitID_;
    ScheduledBlockRef selectedHabitBlock_;
    QRectF selectedHabitGridRect_;
    QPointF gridOrigin_;
};

}  // namespace mirn
