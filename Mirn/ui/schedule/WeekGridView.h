#pragma once

#include "model/ScheduledBlock.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "scheduling/DragAdvisory.h"
#include "scheduling/OverflowPhrases.h"
#include "scheduling/UnifiedTask.h"
#include "ui/kit/BlockModifiers.h"
#include "ui/schedule/DayColumn.h"
#include "ui/schedule/WeekDayCaches.h"
#include "ui/schedule/WeekGeometry.h"
#include "ui/schedule/WeekKeptPicture.h"
#include "ui/schedule/WeekQuillPlan.h"
#include "ui/schedule/WeekScroll.h"

#include <QHash>
#include <QSet>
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
class FramePacer;
class MirnArch;
class MirnPanelAnchorStore;
class MirnPreferencesManager;
class PanelPresenter;
class WeekTaskDragCoordinator;
class WeekShortfallMark;
class ReminderMarkerChip;
class AllDayEventChip;
class MotionValue;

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
    WeekTaskDragCoordinator& dragCoordinator() { return *drag_; }
    // A point of the widget in the row of day columns' content space (column i at i × dayWidth, y = 0
    // at the first hour line), and back.
    QPointF contentPoint(const QPointF& widgetPoint) const;
    QPointF widgetPoint(const QPointF& contentPoint) const;
    // The start of the day whose column lies under a content x.
    platform::Date dayAtContentX(double x) const;
    // The advisory note drawn under its block, in widget coordinates; none when none is shown.
    std::optional<QRectF> advisoryInkRect() const { return advisoryInkRect_; }
    std::optional<QRectF> advisoryActionRect() const { return advisoryActionRect_; }
    const WeekColumnMetrics& metrics() const { return scroller_->metrics(); }
    void setAnchorStore(MirnPanelAnchorStore& store) { anchors_ = &store; }
    void setPanelPresenter(PanelPresenter& presenter);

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
    // A task card's context menu: "Let Mirn place this" on a card locked to its time, and "Delete"
    // on a task's card, which deletes the task with the undo window (as Delete does over the card).
    std::vector<MenuItem> cardMenuItems(const ScheduledBlock& block);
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

    // The marker chips over the header cells in view (at most three a day), left to right.
    const std::vector<ReminderMarkerChip*>& headerChips() const { return headerChips_; }
    // The chips of the events that take a whole day, in the header cells of the days in view.
    std::vector<AllDayEventChip*> allDayChips() const;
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

    // The hour labels' and day headers' pictures kept between frames.
    int keptMarginPictures() const;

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
    // The task panel of the selected task, anchored to its block when one was tapped; closing it
    // clears the selection and writes the edit made in it.
    const std::optional<QUuid>& taskEditPanelID() const { return taskEditPanelID_; }
    const std::optional<QUuid>& practiceEditPanelID() const { return practiceEditPanelID_; }
    // The week's shortfall mark over the grid's bottom-trailing corner (none without a surface), and
    // its read-out's panel.
    WeekShortfallMark* shortfallMark() const { return shortfallMark_; }
    // The anchor under which the mark's whole frame is published, for what must keep off it.
    static constexpr const char* kShortfallSlipAnchor = "shortfallMarkSlip";
    bool shortfallReadOpen() const { return shortfallReadOpen_; }
    void setShortfallReadOpen(bool open);
    const std::optional<QUuid>& shortfallPanelID() const { return shortfallPanelID_; }
    // True while the evening ritual's panel covers the grid: a plan change is presented without a run.
    bool quietsScheduleAnimation() const { return quietsScheduleAnimation_; }
    void setQuietsScheduleAnimation(bool quiet);
    // Height of tomorrow's slip in the page's bottom-trailing corner (0 without it). `trailingRoom` is
    // how far from the corner the shortfall mark keeps: the slip's width and a gap while the slip holds
    // its place, less while that room closes.
    int tomorrowSlipHeight() const { return tomorrowSlipHeight_; }
    void setTomorrowSlipHeight(int height, double trailingRoom = 0);
    // Whether the week has a shortfall mark to show (the mark may still be fading).
    bool showsShortfallMark() const;
    // Selects a task without a block (from the tab or the shortfall read-out): its panel opens unanchored.
    void selectTask(const std::optional<UnifiedTask>& task);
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

    // ---- Plan changes drawn in ink.
    // Plays a change of the plan: held while the grid is unseen, quiet under reduce motion or when
    // nothing would move, else a quill run. `eventID` names the announcement that brought it.
    void handleScheduleChange(const std::optional<QUuid>& eventID);
    // Plays a change still pending, unless a quill run is under way.
    void handlePendingScheduleChange();
    const std::optional<WeekQuillPlan>& quillPlan() const { return quillPlan_; }
    const std::optional<std::vector<ScheduledBlockRef>>& displayedScheduleOverride() const { return displayedScheduleOverride_; }
    // The central state heard that another program changed the calendar store: the day events are
    // read again 300 ms after the last of a burst.
    void calendarStoreChanged();
    // Whether the application is frontmost (the grid holds changes while it is not).
    void setAppIsActive(bool active);

    // A click on a card: a practice block opens its practice, a task block its task; else nothing.
    void tapCard(int dayOffset, const AccurateTaskLayout& card);

    // ---- Card effects.
    // The done control over the card the pointer rests on (its disc, widget coordinates); none while
    // no card offers it (too short, a panel open, or its completion just sent).
    std::optional<QRectF> completionControlRect() const;
    // How brightly a card is lit by the replan that touched it, 0 to 1.
    double replanGlow(int dayOffset, const QString& renderID) const;
    // The evening ritual's lock-in: the cards of that day's column gather in one sweep of light.
    void setSealingDay(std::optional<platform::Date> day);
    const std::optional<platform::Date>& sealingDay() const { return sealingDay_; }
    double gatherGlow(int dayOffset) const;
    // The cards shimmering now because their task is being read, as (day offset, render id).
    std::vector<std::pair<int, QString>> shimmeringCards() const;

Q_SIGNALS:
    // The shortfall mark came or went.
    void shortfallMarkChanged();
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
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct CardRef {
        int dayOffset = 0;
        QString renderID;
        QString taskID;
        bool operator==(const CardRef&) const = default;
    };

    platform::Calendar calendar() const;
    bool isTask(const QString& taskID) const;
    void deleteCardsTask(const QString& taskID);
    void updateViewport();
    void prepareColumn(DayColumn& column);
    DayColumnInputs inputsFor(const DayColumn& column);
    void ensureEvents(DayColumn& column);
    void planChanged();
    void invalidateAll();
    // Day offsets count from today: the app clock's day, as the scroller's and the header line's do,
    // or the central state's day when that moves. The clock's day is looked at on each tick, on
    // showing and on coming back to the front (after a sleep no tick may have come at midnight).
    void followClockDay();
    // Moves the columns to count from `today` (again, `force`), keeping the days in view in view.
    void moveToday(platform::Date today, bool force = false);
    void scheduleTick();
    // Forgets the looks taken so far; ensureLooks takes those of the blocks' tasks not taken yet.
    void rebuildLooks();
    // The looks worked out again, the header chips and every column with them.
    void refreshLooks();
    void ensureLooks(const std::vector<ScheduledBlockRef>& blocks);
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
    void drawHourLabels(QPainter& painter, bool dark, double firstLineY);
    void paintCurrentTime(QPainter& painter, double firstLineY);
    void openOwnHours(int dayOffset, platform::Date date);
    void updateHiddenCards(DayColumn& column);
    void confirmTravelLanding(DayColumn& column);
    void paintCarriedCard(QPainter& painter, bool dark);
    void paintTravelingCard(QPainter& painter, bool dark);
    void paintAdvisoryInk(QPainter& painter, bool dark);
    // The replan glows and the done control, over the columns' pictures.
    void paintCardEffects(QPainter& painter, bool dark, const std::vector<int>& inView, bool cardsMoving);
    void replanningChanged();
    // The card effects' timeline: the frame clock.
    double effectsNow() const;
    void watchPanels();
    QMetaObject::Connection panelWatch_;
    // Ticks the frame clock while a card effect moves.
    void followEffectFrames(bool follow);
    struct HoveredCard {
        ScheduledBlockRef block;
        QRectF frame;  // widget coordinates
    };
    std::optional<HoveredCard> hoveredCard();
    void completeHoveredCard();
    void scheduleAdvisoryDrying();

    // A press on a card, until its release: a tap, or the start of a carry once it moves 6 points.
    struct CardPress {
        QPointF widgetStart;
        QPointF contentStart;
        int dayOffset = 0;
        ScheduledBlockRef block;
        QRectF frame;  // column coordinates
        QString renderID;
        bool dragging = false;
        bool refused = false;  // not a block that may be carried
    };
    std::optional<CardPress> press_;
    void openTaskPanel();
    void openPracticePanel();
    // The central state's put-back of a moved task shows a card travelling back (installed on showing).
    void installPutBackTravel();
    // The day headers' marker chips (reminders due that day in the just-reminder lists), as widgets
    // over the header cells in view. A scroll only places the chips it has; a chip is made when its day
    // comes into view and kept while what it shows stays the same. `reread` drops what is known of the
    // days' chips (the tasks, lists or day changed).
    void updateHeaderChips(bool reread = false);
    struct HeaderChipEntry {
        int offset = 0;
        QString taskID;
        QString title;
        std::optional<QRgb> color;  // the list's colour; gold when the task is not found
        bool operator==(const HeaderChipEntry&) const = default;
    };
    // Up to three chips a day, by day offset, from the last reread.
    std::map<int, std::vector<HeaderChipEntry>> headerChipDays_;
    std::vector<ReminderMarkerChip*> headerChips_;
    std::vector<HeaderChipEntry> headerChipEntries_;  // one a chip in headerChips_
    // The all-day events of each day read so far (by day start), as chips kept through scrolls; a day
    // is read with its column's events and forgotten when the events are read again.
    struct AllDayEntry {
        QString title;
        QRgb color = 0;
        bool operator==(const AllDayEntry&) const = default;
    };
    void setAllDayEvents(platform::Date dayStart, std::vector<AllDayEntry> entries);
    std::map<platform::Date, std::vector<AllDayEntry>> allDayEvents_;
    std::map<platform::Date, std::vector<AllDayEventChip*>> allDayChips_;
    // The changed-day marks of the days in view whose hours were set for that day only, kept
    // through a scroll and only placed again.
    void updateChangedDayMarks();
    std::map<int, QWidget*> changedDayMarks_;  // by day offset
    void updateShortfallMark();
    void placeShortfallMark();
    void takeOverflowMove(const PlanOverflow::Move& move);
    WeekShortfallMark* shortfallMark_ = nullptr;
    bool shortfallReadOpen_ = false;
    bool quietsScheduleAnimation_ = false;
    int tomorrowSlipHeight_ = 0;
    double markTrailingRoom_ = 0;
    std::optional<QUuid> shortfallPanelID_;
    std::optional<QUuid> taskEditPanelID_;
    std::optional<QUuid> practiceEditPanelID_;

    void setOverride(const std::optional<std::vector<ScheduledBlockRef>>& blocks);
    // Holds `shown` on screen while a change plays: only a column whose cards would differ from what it
    // shows is prepared again.
    void holdShownPlan(const std::vector<ScheduledBlockRef>& shown);
    void startQuietRun(const std::set<QString>& changed, const std::vector<ScheduledBlockRef>& previous,
                       const std::optional<QUuid>& eventID);
    void startQuillRun(const WeekQuillPlan& plan, const std::optional<QUuid>& eventID);
    void takeAnimationEvent();
    void decorateColumn(DayColumn& column);
    void followFrameClock(bool follow);
    std::optional<std::vector<ScheduledBlockRef>> displayedScheduleOverride_;
    std::optional<WeekQuillPlan> quillPlan_;
    std::vector<ScheduledBlockRef> quillPrevious_;  // the layout the run under way leaves
    QUuid quillRunID_;
    double quillPhaseStartedAt_ = 0;
    int lastHandledScheduleRevision_ = -1;
    std::set<QUuid> handledScheduleEventIDs_;
    bool appIsActive_ = true;
    bool followingFrames_ = false;
    quint64 planPasses_ = 0;
    QMetaObject::Connection storeObserver_;
    std::optional<platform::Clock::TimerId> storeInvalidation_;
    WeekTaskDragCoordinator* drag_ = nullptr;
    std::optional<QRectF> advisoryInkRect_;
    std::optional<QRectF> advisoryActionRect_;
    MotionValue* advisoryFade_ = nullptr;
    std::optional<platform::Clock::TimerId> advisoryDrying_;
    std::optional<DragAdvisoryIdentity> dryingAdvisory_;
    bool advisoryOnScreen_ = false;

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
    QSet<QString> looklessTaskIDs_;  // asked for, with no task listed
    QHash<QString, QColor> listColors_;
    std::optional<SchedulingPreferencesSnapshot> preferencesSnapshot_;
    QStringList selectedCalendarIDs_;  // the calendar selection the events were read for
    std::optional<platform::Clock::TimerId> tick_;
    platform::Date today_;
    platform::Date clockDay_;  // the clock's day when last looked at
    int selectedHeroOffset_ = 0;

    std::map<std::pair<int, QString>, ReplanAnimation> replanGlows_;
    // The day whose plan the evening ritual released on lock-in; its cards gather in one sweep.
    std::optional<platform::Date> sealingDay_;
    std::map<int, GatherSweep> gatherSweeps_;
    // Cards whose task is being read, with the moment each was first drawn so (its shimmer's start).
    // A card stays here for the shimmer's fade-out once its reading is done (`endedAt` set).
    struct Shimmer {
        double startedAt = 0;
        std::optional<double> endedAt;
    };
    std::map<std::pair<int, QString>, Shimmer> shimmerStarts_;
    // Redraws the thinking dots at their own pace, not the frame rate.
    FramePacer* thinkingPacer_ = nullptr;
    void followThinking(std::optional<double> since);
    QObject* effectFrames_ = nullptr;  // subscribed to the frame clock while a card effect moves
    std::optional<CardRef> completing_;  // the card whose completion was just sent
    std::optional<platform::Clock::TimerId> completingReset_;
    MotionValue* controlFade_ = nullptr;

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
    WeekKeptPicture hourLabelsPicture_;
    // The day headers' pictures by day offset, for the days in view and a week either side.
    struct HeaderPicture {
        QString content;
        bool fits = false;  // its text stays inside the cell
        WeekKeptPicture picture;
    };
    std::map<int, HeaderPicture> headerPictures_;
};

}  // namespace mirn
