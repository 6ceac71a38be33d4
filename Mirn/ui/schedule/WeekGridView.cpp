/*
 * Draws a horizontally scrolling strip of day columns with their scheduled cards, events, header
 * and time line, and handles hovering, tapping, dragging and deleting on it. The plan comes from
 * the shared state object; each day's column is created on demand, given its events, prepared from
 * the plan and then painted from that prepared layout. State changes mark columns stale or lay
 * them out at once, and a paint brings those in view up to date before drawing. While a plan
 * change plays, an override keeps the old layout on screen and timers release it. Taps fill a
 * selection first and then emit a signal, whose handler opens the panel beside the card through
 * published anchor rectangles.
 */
#include "ui/schedule/WeekGridView.h"

#include "ui/tour/TourController.h"

#include "calendar/CalendarManager.h"
#include "model/AvailabilityExceptions.h"
#include "ui/kit/Masthead.h"
#include "model/MirnPreferencesManager.h"
#include "platform/EventStore.h"
#include "platform/Logger.h"
#include "practices/HabitStore.h"
#include "ui/study/HabitManagementSheet.h"
#include "platform/Timing.h"
#include "state/MirnArch.h"
#include "ui/kit/OneDayHoursSheet.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/BowlTone.h"
#include "ui/kit/ListColourCard.h"
#include "ui/kit/FrameSchedule.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ThinkingDots.h"
#include "ui/kit/Tokens.h"
#include "ui/schedule/AllDayEventChip.h"
#include "ui/schedule/DragAdvisoryInk.h"
#include "ui/tasks/TaskEditCommit.h"
#include "ui/tasks/TaskEditSheet.h"
#include "ui/schedule/ScheduleText.h"
#include "ui/schedule/WeekShortfallViews.h"
#include "ui/schedule/WeekTaskDragCoordinator.h"
#include "ui/schedule/WeekPainters.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QKeyEvent>
#include <QMenu>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>
#include <QPainterPath>
#include <QLineF>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

const platform::Logger& gridLogger()
{
    static const platform::Logger logger(QStringLiteral("Calendar"));
    return logger;
}

// A rectangle with one side at zero counts as empty too, which isNull alone would miss: 120 by 0
// is not null, yet gives a panel nothing to point at. The default rectangle that a cleared
// selection holds is caught as well, so callers skip publishing an anchor for it.
bool isEmptyRect(const QRectF& rect)
{
    return rect.isNull() || rect.width() == 0 || rect.height() == 0;
}

// A practice identifier carried by a task id of the form "habit-<uuid>".
std::optional<QUuid> practiceFromTaskID(const QString& taskID)
{
    static const QString prefix = QStringLiteral("habit-");
    if (!taskID.startsWith(prefix))
        return std::nullopt;
    const QUuid id = QUuid::fromString(QStringView(taskID).mid(prefix.size()));
    // Text after the prefix that does not parse yields a null id, and that is turned into no value
    // here, so callers need a single check.
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

}  // namespace

// The scroller and the event cache receive the calendar as a function rather than a value, so they
// ask for the current one at the time of use. Most of the body is wiring: signals that alter what
// cards look like lead to invalidation, signals that alter the plan lead to the schedule change
// handling, and the remaining ones just repaint.
WeekGridView::WeekGridView(MirnArch& arch, CalendarManager& calendarManager, platform::Clock& clock,
                           WeekVisibleDayStore& visibleDayStore, MirnPreferencesManager* preferences, QWidget* parent)
    : QWidget(parent), arch_(arch), calendarManager_(calendarManager), clock_(clock),
      visibleDayStore_(visibleDayStore), preferences_(preferences), anchors_(&MirnPanelAnchorStore::shared()),
      panels_(&PanelPresenter::shared()),
      scroller_(new WeekGridScroller(clock, [state = &arch] { return state->calendar(); }, visibleDayStore, this)),
      eventCache_(new WeekDayEventCache([state = &arch] { return state->calendar(); }, this)),
      sliceHover_(new WeekSliceHoverCoordinator(this))
{
    // Two notions of the day are kept. today_ is the day that column offsets count from, while
    // clockDay_ is the day last seen on the clock, so followClockDay can tell a turn of the day
    // from an ordinary tick even where the two differ.
    today_ = arch_.calendarDayKey();
    clockDay_ = arch_.calendar().startOfDay(clock_.now());
    drag_ = new WeekTaskDragCoordinator(arch, clock, this);
    advisoryFade_ = new MotionValue(0, this);
    connect(drag_, &WeekTaskDragCoordinator::changed, this, qOverload<>(&QWidget::update));
    controlFade_ = new MotionValue(0, this);
    connect(controlFade_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&arch_, &MirnArch::isReplanningChanged, this, &WeekGridView::replanningChanged);
    connect(&arch_, &MirnArch::affectedReplanTaskIDsChanged, this, qOverload<>(&QWidget::update));
    connect(&arch_, &MirnArch::refiningTaskIDsChanged, this, qOverload<>(&QWidget::update));
    watchPanels();
    connect(advisoryFade_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    // Both signals run the same step because the drying decision reads the advisory and its
    // lifecycle together, and either one may change without the other.
    for (auto signal : {&MirnArch::dragAdvisoryChanged, &MirnArch::dragAdvisoryLifecycleChanged}) {
        connect(&arch_, signal, this, [this] {
            scheduleAdvisoryDrying();
            update();
        });
    }
    setObjectName(QStringLiteral("weekGrid"));
    followTour();
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);  // Delete reaches the card under the pointer
    // Qt does not clear the background for an opaque widget, so paintEvent has to cover the whole
    // rectangle itself. It does so by filling with the paper colour first; dropping that fill
    // would leave old pixels behind.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(400, 300);

    // Cards and labels follow a scroll simply by being painted again, but header chips are child
    // widgets and panel anchors are stored rectangles. Both have to be moved by hand on each
    // change of position.
    connect(scroller_, &WeekGridScroller::positionChanged, this, [this] {
        updateGridOrigin();
        updateHeaderChips();
        update();
    });
    connect(eventCache_, &WeekDayEventCache::generationChanged, this, qOverload<>(&QWidget::update));
    connect(sliceHover_, &WeekSliceHoverCoordinator::hoveredTaskIDChanged, this, qOverload<>(&QWidget::update));
    connect(&arch_, &MirnArch::ghostBlocksChanged, this, [this] {
        // The change is taken up first, so that a layout it holds back is never laid out in between;
        // when that already brought the columns up to date they are not prepared again.
        const quint64 before = planPasses_;
        // With an animation event waiting, the change is left to takeAnimationEvent, which passes
        // the event's id along. Without one it is handled here with no id. The pass counter then
        // shows whether planChanged or holdShownPlan already ran in between.
        if (!arch_.scheduleAnimationEvent())
            handleScheduleChange(std::nullopt);
        if (planPasses_ == before)
            planChanged();
    });
    // A deletion waiting out its undo takes its task off a sealed day, which no plan change tells.
    connect(&arch_, &MirnArch::undoDeletedTaskIDChanged, this, &WeekGridView::planChanged);
    // The event and the revision are announced by separate signals that may come in either order.
    // Both lead to the same slot, which compares revisions so that one change is not played twice.
    connect(&arch_, &MirnArch::scheduleAnimationEventChanged, this, &WeekGridView::takeAnimationEvent);
    connect(&arch_, &MirnArch::scheduleRevisionChanged, this, &WeekGridView::takeAnimationEvent);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Back from sleep or another app: the day may have turned while no tick came.
        if (state == Qt::ApplicationActive)
            followClockDay();
        if (isVisible())
            setAppIsActive(state == Qt::ApplicationActive);
    });
    connect(&arch_, &MirnArch::completedTodayBlocksChanged, this, &WeekGridView::invalidateAll);
    connect(&arch_, &MirnArch::unifiedTasksChanged, this, &WeekGridView::refreshLooks);
    // A list recoloured, added or gone can move the colours of lists whose tasks did not change.
    connect(&calendarManager_, &CalendarManager::userListsChanged, this, &WeekGridView::refreshLooks);
    for (auto signal : {&MirnArch::isSettlingChanged, &MirnArch::settlingConsideredTaskIDChanged,
                        &MirnArch::settlingConsideredOccurrenceChanged, &MirnArch::settlingPreviewAllBlocksChanged})
        connect(&arch_, signal, this, &WeekGridView::invalidateAll);
    // The move is forced because the clock may already have advanced today_ to the same day. The
    // columns, marks and chips are then still refreshed for the new day key.
    connect(&arch_, &MirnArch::calendarDayKeyChanged, this, [this] { moveToday(arch_.calendarDayKey(), true); });
    connect(&calendarManager_, &CalendarManager::isAuthorizedChanged, this, qOverload<>(&QWidget::update));
    // A day's own hours are stored without a preferences change: the header marks and today's edge
    // read them afresh.
    connect(&arch_.defaults(), &platform::DefaultsStore::valueChanged, this, [this](const QString& key) {
        if (key != QLatin1String(AvailabilityExceptions::kDefaultsKey))
            return;
        preferencesSnapshot_.reset();
        updateChangedDayMarks();
        invalidateAll();
    });
    selectedCalendarIDs_ = arch_.preferences().selectedCalendarIDs;
    if (preferences_) {
        connect(preferences_, &MirnPreferencesManager::preferencesChanged, this, [this] {
            // A calendar switched on or off: every day's events are read again.
            if (const QStringList chosen = arch_.preferences().selectedCalendarIDs; chosen != selectedCalendarIDs_) {
                selectedCalendarIDs_ = chosen;
                eventCache_->removeAll();
            }
            preferencesSnapshot_.reset();
            refreshLooks();
        });
    }
    connect(&arch_, &MirnArch::weekShortfallMarkSurfaceChanged, this, &WeekGridView::updateShortfallMark);
    // Clearing the selection dismisses the panel, and the panel's own dismissal clears the
    // selection and emits this signal again. That second round ends here: the panel id has been
    // reset by then and the selection is empty, so neither branch runs.
    connect(this, &WeekGridView::selectedTaskChanged, this, [this] {
        if (selectedTask_) {
            openTaskPanel();
        } else if (taskEditPanelID_) {
            panels_->dismiss(*taskEditPanelID_);
        }
    });
    connect(this, &WeekGridView::selectedHabitChanged, this, [this] {
        if (selectedHabitID_)
            openPracticePanel();
        else if (practiceEditPanelID_)
            panels_->dismiss(*practiceEditPanelID_);
    });
    rebuildLooks();
    updateShortfallMark();
}

// The frame clock is shared by the whole program, so both subscriptions are withdrawn before the
// view goes. The timers held in members are cancelled as well, including whichever step of the
// advisory's drying is pending.
WeekGridView::~WeekGridView()
{
    followFrameClock(false);
    followEffectFrames(false);
    for (const auto& timer : {tick_, hoverIntent_, hoverLeaveGrace_, advisoryDrying_, storeInvalidation_, completingReset_}) {
        if (timer)
            clock_.cancel(*timer);
    }
}

platform::Calendar WeekGridView::calendar() const
{
    return arch_.calendar();
}

void WeekGridView::selectDay(int dayOffset)
{
    if (dayOffset == selectedHeroOffset_)
        return;
    selectedHeroOffset_ = dayOffset;
    Q_EMIT selectedHeroOffsetChanged();
}

// The area where day columns show: right of the hour labels, below the header, with the same
// margin at both sides. Width and height stop at zero, so a very small widget gives an empty strip
// instead of one with negative size, which hit tests and clips would misread.
QRectF WeekGridView::stripRect() const
{
    const double left = WeekGridConfig::contentHMargin + WeekGridConfig::timeColWidth;
    return QRectF(left, WeekGridConfig::headerHeight, std::max(0.0, width() - WeekGridConfig::contentHMargin - left),
                  std::max(0.0, height() - WeekGridConfig::headerHeight));
}

// Widget position of the top left of a day's hour area. Offsets count from today, indices from the
// start of the strip, so offset 0 lies at todayIndex and offset -1 one column before it. The
// scroll position is subtracted, so content moves against the scroll.
QPointF WeekGridView::columnOrigin(int dayOffset) const
{
    const QRectF strip = stripRect();
    const int index = dayOffset + WeekGridConfig::todayIndex;
    return {strip.left() + metrics().columnOffset(index) - scroller_->contentX(),
            WeekGridConfig::headerHeight - scroller_->contentY() + WeekGridConfig::contentTopPadding};
}

// The cell shares its x position and width with the column below, but its y stays at 0, which
// keeps the header in place while the hours scroll vertically.
QRectF WeekGridView::headerCellRect(int dayOffset) const
{
    const int index = dayOffset + WeekGridConfig::todayIndex;
    return {stripRect().left() + metrics().columnOffset(index) - scroller_->contentX(), 0, metrics().columnWidth(index),
            WeekGridConfig::headerHeight};
}

std::optional<double> WeekGridView::currentTimeLineY() const
{
    const auto y = mirn::currentTimeLineY(clock_.now(), WeekGridConfig::startHour, WeekGridConfig::endHour,
                                          WeekGridConfig::hourHeight, calendar());
    if (!y)
        return std::nullopt;
    return columnOrigin(0).y() + *y;
}

// Both ends of the visible range are included: first 3 and last 5 give three offsets, 3, 4 and 5
// each less todayIndex. A range whose first lies beyond its last gives an empty list, which
// callers check before using front or back.
std::vector<int> WeekGridView::columnsInView() const
{
    std::vector<int> offsets;
    const auto [first, last] = scroller_->visibleColumns();
    for (int index = first; index <= last; ++index)
        offsets.push_back(index - WeekGridConfig::todayIndex);
    return offsets;
}

// Returns the column for a day, created on first use and brought up to date. Events are ensured
// before the layout so that cached ones are already part of it. The column is held by pointer, so
// the returned reference stays valid when other columns are added, though its card layouts change
// at the next preparation.
DayColumn& WeekGridView::column(int dayOffset)
{
    auto found = columns_.find(dayOffset);
    if (found == columns_.end()) {
        const platform::Calendar current = calendar();
        const platform::Date date = current.startOfDay(current.addingDays(dayOffset, today_));
        found = columns_.emplace(dayOffset, std::make_unique<DayColumn>(dayOffset, date)).first;
    }
    DayColumn& column = *found->second;
    ensureEvents(column);
    if (!column.isPrepared())
        prepareColumn(column);
    return column;
}

// The snapshot is taken on first use and kept until it is reset: by a changed day's hours, a
// preference change, a move of today, or the minute tick. The reference points into that cache, so
// it must not be held across any of these.
const SchedulingPreferencesSnapshot& WeekGridView::schedulingPreferences()
{
    if (!preferencesSnapshot_)
        preferencesSnapshot_ = arch_.schedulingPreferences();
    return *preferencesSnapshot_;
}

// Gathers what a column's layout depends on. The plan is taken from the held override if there is
// one, otherwise from the day's own blocks, and if the day has none, from the schedule last
// presented.
DayColumnInputs WeekGridView::inputsFor(const DayColumn& column)
{
    const platform::Calendar current = calendar();
    DayColumnInputs inputs;
    if (displayedScheduleOverride_)
        inputs.source = *displayedScheduleOverride_;
    else
        inputs.source = arch_.blocks(column.date());
    // The empty branch is deliberate: a held layout is shown exactly as it was, without adding
    // work carried over from the evening before.
    if (displayedScheduleOverride_) {
    } else if (inputs.source.empty()) {
        inputs.source = arch_.lastPresentedSchedule;
    } else {
        // Work that began the evening before and runs past midnight belongs to this day too.
        std::vector<ScheduledBlockRef> carried;
        // A block from 23:30 to 00:45 ends after this column's midnight and is taken along; one
        // ending at exactly 00:00 is not, as the comparison is strict. Carried blocks go in front
        // of the day's own, since they began earlier.
        for (const ScheduledBlockRef& block : arch_.blocks(current.addingDays(-1, column.date()))) {
            if (block->endTime() > column.date())
                carried.push_back(block);
        }
        inputs.source.insert(inputs.source.begin(), carried.begin(), carried.end());
    }
    inputs.completed = arch_.completedTodayBlocks();
    inputs.isToday = current.isSameDay(column.date(), today_);
    // The daylight edge is asked of the engine for today's column alone; for other days the field
    // keeps its initial value.
    if (inputs.isToday)
        inputs.daylightEdge = arch_.schedulingEngine()->daylightEdge(column.date(), schedulingPreferences(), current);
    inputs.now = clock_.now();
    inputs.geometry.dayWidth = metrics().columnWidth(column.dayOffset() + WeekGridConfig::todayIndex);
    // Looks are filled in before the pointer to them is handed over, so each task in this plan
    // that can be found has its title and colour ready. The pointer refers to the view's own table
    // and not to a copy.
    ensureLooks(inputs.source);
    inputs.looks = &looks_;
    inputs.isSettling = arch_.isSettling();
    inputs.settlingPreviewAllBlocks = arch_.settlingPreviewAllBlocks();
    inputs.settlingConsideredTaskID = arch_.settlingConsideredTaskID();
    inputs.settlingConsideredOccurrence = arch_.settlingConsideredOccurrence();
    return inputs;
}

// Frames are reported only if the preparation changed the cards, which spares the anchor work on a
// repeated pass. The landing check runs in either case, because a card may begin to travel after
// its destination column was already laid out.
void WeekGridView::prepareColumn(DayColumn& column)
{
    const bool changed =
        column.prepare(inputsFor(column), layoutCaches_.cache(column.dayOffset()), calendar());
    if (changed)
        reportBlockFrames(column);
    confirmTravelLanding(column);
}

// Sees to it that a column has the events of its day. A load is identified by the day and the
// cache generation, so moving the column to another date or emptying the cache makes a new load
// due, while further paints under the same identity return at once.
void WeekGridView::ensureEvents(DayColumn& column)
{
    const DayEventLoadID id{column.date(), eventCache_->generation()};
    if (column.loadedFor == id || column.pendingLoad == id)
        return;
    column.pendingLoad.reset();
    // Raising the ticket outdates answers still on their way for this column; the fetch below
    // compares it when its events arrive.
    ++column.loadTicket;
    if (!calendarManager_.isAuthorized()) {
        // A day that cannot be read counts as loaded under this identity. Otherwise each paint
        // would try again.
        column.loadedFor = id;
        return;
    }
    if (auto cached = eventCache_->events(column.date())) {
        column.setEvents(std::move(*cached));
        column.loadedFor = id;
        return;
    }
    const platform::Calendar current = calendar();
    const platform::Date dayStart = current.startOfDay(column.date());
    // One second is added to the next midnight before cutting back to the start of the day, so the
    // result is that day's first moment even if the addition itself landed on it exactly.
    const platform::Date dayEnd = current.startOfDay(current.addingDays(1, dayStart) + 1);
    // The calendars the person chose, as the plan reads them.
    const QStringList chosen = arch_.preferences().selectedCalendarIDs;
    const auto predicate = calendarManager_.eventsPredicate({dayStart, dayEnd}, std::set<QString>(chosen.begin(), chosen.end()));
    if (!predicate) {
        column.loadedFor = id;
        return;
    }
    // The pending mark and the ticket are set before the fetch begins, because the answer may come
    // back within the call itself and is checked against them.
    column.pendingLoad = id;
    const quint64 ticket = column.loadTicket;
    const int offset = column.dayOffset();
    // The answer may arrive after the view is gone, so it holds a guarded pointer. It also carries
    // the offset and not a reference to the column, and looks the column up again.
    QPointer<WeekGridView> self(this);
    calendarManager_.fetchEventSnapshots(*predicate, [self, offset, ticket, id, dayStart](std::vector<CalendarEventSnapshot> fetched) {
        if (!self)
            return;
        const auto found = self->columns_.find(offset);
        // A newer load replaced this one, or the column moved to another day: nothing is kept.
        if (found == self->columns_.end() || found->second->loadTicket != ticket || found->second->date() != id.date
            || self->eventCache_->generation() != id.reload)
            return;
        DayColumn& column = *found->second;
        const platform::Calendar current = self->calendar();
        std::vector<CalendarEventSnapshot> dayEvents;
        std::vector<AllDayEntry> allDay;
        const platform::Date nextDay = current.addingDays(1, dayStart);
        for (CalendarEventSnapshot& event : fetched) {
            if (isTimedEventOfDay(event, dayStart, current)) {
                // The overlap test leaves out both touching ends. An all-day event from Monday
                // 00:00 to Wednesday 00:00 shows on Monday and Tuesday, but not on Wednesday,
                // whose start is not before the event's end.
                dayEvents.push_back(std::move(event));
            } else if (event.isAllDay && event.startDateValue < nextDay && event.endDateValue > dayStart) {
                // Whole-day events take no time from the column; the header shows them.
                QRgb color = qRgb(0x4F, 0x7D, 0xAB);
                // An event without a calendar colour keeps the fallback set above. Colour
                // components are given as fractions and are converted to the packed form that the
                // chips compare and store.
                if (const auto& c = event.calendarColor)
                    color = QColor::fromRgbF(static_cast<float>(c->red), static_cast<float>(c->green),
                                             static_cast<float>(c->blue), static_cast<float>(c->alpha)).rgba();
                allDay.push_back({event.title.value_or(QString()), color});
            }
        }
        // Chips are made after the read: it may answer in the middle of a paint.
        platform::postTo(self, [self, dayStart, allDay = std::move(allDay)] {
            if (self)
                self->setAllDayEvents(dayStart, allDay);
        });
        // The order matters: the cache is given the events and the emptiness is noted while the
        // list is still filled, since the next step moves it into the column and leaves nothing
        // reliable to ask.
        self->eventCache_->store(dayStart, dayEvents);
        const bool hasEvents = !dayEvents.empty();
        column.setEvents(std::move(dayEvents));
        column.loadedFor = id;
        column.pendingLoad.reset();
        self->update();
        // The day's plan is brought in line with the events just read; an empty day asks for nothing.
        // Posted, as a read that answers at once would otherwise replan in the middle of a paint.
        if (hasEvents) {
            platform::postTo(self, [self, date = id.date] {
                if (self)
                    self->arch_.reconcileCalendarChange(date);
            });
        }
    });
}

// Unlike invalidateAll, this lays out every existing column immediately, including those out of
// view. Selected cards then report their new frames and a travelling card can find its landing
// place without waiting for a paint.
void WeekGridView::planChanged()
{
    // The ghost block handler compares this count before and after to see whether the columns
    // already took up the change.
    ++planPasses_;
    // Every column that has been shown takes the new plan; only those whose cards changed repaint.
    for (auto& entry : columns_) {
        DayColumn& column = *entry.second;
        column.invalidate();
        ensureEvents(column);
        prepareColumn(column);
    }
    update();
}

// Marks columns stale without laying them out. Those in view are prepared at the next paint
// through column(), while the others wait until they are scrolled to or the plan changes.
void WeekGridView::invalidateAll()
{
    for (auto& entry : columns_)
        entry.second->invalidate();
    update();
}

void WeekGridView::rebuildLooks()
{
    // Looked up as cards need them: a list of tens of thousands of tasks has a few hundred in the plan.
    looks_.clear();
    looklessTaskIDs_.clear();
    listColors_.clear();
}

// Clearing the looks is not enough by itself, because cards receive them when their column is
// prepared. The columns are therefore invalidated too, and the header chips are read again with
// their list colours.
void WeekGridView::refreshLooks()
{
    rebuildLooks();
    updateHeaderChips(true);
    invalidateAll();
}

// Adds titles and colours for tasks not seen since the last rebuild. Ids without a listed task are
// remembered separately, so that their search through the task list is not repeated at each
// layout; rebuildLooks clears both records.
void WeekGridView::ensureLooks(const std::vector<ScheduledBlockRef>& blocks)
{
    for (const ScheduledBlockRef& block : blocks) {
        const QString& id = block->taskID();
        if (looks_.contains(id) || looklessTaskIDs_.contains(id))
            continue;
        // The first task listed with the id gives the look.
        const UnifiedTask* task = arch_.firstListedTask(id);
        if (!task) {
            looklessTaskIDs_.insert(id);
            continue;
        }
        // A list's colour is worked out once: thousands of tasks share a handful of lists.
        const QString list = task->listIdentifier();
        auto color = listColors_.constFind(list);
        if (color == listColors_.constEnd())
            color = listColors_.insert(list, arch_.listColor(*task->reminder()));
        looks_.insert(id, {task->title(), *color});
    }
}

// Compares with the day last seen on the clock and not with today_, so that a given turn of the
// clock's day is acted on once, whether it is noticed by the tick, by showing the view or by
// returning to the app.
void WeekGridView::followClockDay()
{
    const platform::Date day = calendar().startOfDay(clock_.now());
    if (day == clockDay_)
        return;
    clockDay_ = day;
    moveToday(day);
}

// Makes another date the origin of the column offsets. The scroll is corrected first, then each
// column takes its new date, and afterwards the marks, chips and selected day follow.
void WeekGridView::moveToday(platform::Date today, bool force)
{
    const platform::Calendar current = calendar();
    if (today == today_ && !force)
        return;
    // The days in view stay in view: their columns' indices move back by the days that passed.
    const int passed = current.daysBetween(today_, today);
    if (passed != 0) {
        const WeekColumnMetrics& grid = metrics();
        const double x = scroller_->contentX();
        const int leading = grid.columnIndexAtX(x);
        // After one day has passed, the day that stood at index 12 stands at 11. The distance
        // scrolled into the leading column is kept: 30 points into column 12 becomes 30 points
        // into column 11. At either end of the strip the index is held within range.
        const int moved = std::clamp(leading - passed, 0, WeekGridConfig::columnCount - 1);
        scroller_->setContentX(x - grid.columnOffset(leading) + grid.columnOffset(moved));
    }
    today_ = today;
    // Columns stay filed under their offset and change date. Their earlier load identity then no
    // longer matches, so the events of the new date are fetched at the next preparation.
    for (auto& entry : columns_)
        entry.second->syncDate(today_, current);
    preferencesSnapshot_.reset();
    updateHeaderChips(true);
    updateChangedDayMarks();
    // The selected day is stored as an offset and would now point at a different date, so it
    // returns to today.
    if (selectedHeroOffset_ != 0) {
        selectedHeroOffset_ = 0;
        Q_EMIT selectedHeroOffsetChanged();
    }
    invalidateAll();
}

// Arms a single timer that arms itself again when it fires. Any earlier one is cancelled first, so
// repeated shows do not leave several ticks running side by side.
void WeekGridView::scheduleTick()
{
    if (tick_)
        clock_.cancel(*tick_);
    // The current-time line and the completed markers follow the clock once a minute, and the
    // columns move on at midnight itself.
    const platform::Calendar current = calendar();
    const platform::Date now = clock_.now();
    const double untilMidnight = current.startOfDay(current.addingDays(1, current.startOfDay(now))) - now;
    // At 23:59:40 there are 20 seconds left, so the tick comes after 20.5, half a second into the
    // new day. At noon the wait is capped at 60, and a remainder of 0.2 becomes 1 second, so the
    // timer cannot spin just before midnight.
    tick_ = clock_.scheduleAfter(std::clamp(untilMidnight + 0.5, 1.0, 60.0), this, [this] {
        tick_.reset();
        preferencesSnapshot_.reset();
        followClockDay();
        invalidateAll();
        scheduleTick();
    });
}

void WeekGridView::updateViewport()
{
    const QRectF strip = stripRect();
    scroller_->setDevicePixelRatio(devicePixelRatioF());
    scroller_->setViewport(WeekColumnMetrics::forGridWidth(width()), strip.width(), strip.height());
}

void WeekGridView::resizeEvent(QResizeEvent* event)
{
    // The viewport is updated before the chips are placed, as their cells are measured with the
    // column widths that follow from the new size.
    QWidget::resizeEvent(event);
    placeShortfallMark();
    updateViewport();
    updateHeaderChips();
    invalidateAll();
}

// Brings the grid back after it was away. The day is checked first, then the size, because the
// initial scroll position depends on both. Visibility is announced before the pending change is
// played, since a change arriving while the state says hidden is held back.
void WeekGridView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followClockDay();
    updateViewport();
    scroller_->positionInitialHorizontal();
    scroller_->positionInitialVertical();
    if (!scroller_->currentVisibleDate())
        scroller_->setCurrentVisibleDate(clock_.now());
    if (scroller_->isInitialLoad())
        scroller_->startInitialSettle();
    if (!quietsScheduleAnimation_)
        arch_.setWeekViewIsVisible(true);
    if (!MirnMotion::reduceMotion())
        installPutBackTravel();
    // A plan changed while the grid was away: the old layout stays until the change plays.
    if (!displayedScheduleOverride_ && !arch_.lastPresentedSchedule.empty()
        && !weekChangedTaskIDs(arch_.lastPresentedSchedule, arch_.ghostBlocks()).empty())
        setOverride(arch_.lastPresentedSchedule);
    // Gives the view a moment to settle with the old layout, then plays the change that happened
    // meanwhile. With nothing changed the handler merely releases the override.
    clock_.scheduleAfter(0.7, this, [this] { handlePendingScheduleChange(); });
    // Showing can happen many times, so the former connection is removed first; otherwise one
    // store change would be handled once for each show.
    disconnect(storeObserver_);
    storeObserver_ = connect(&arch_, &MirnArch::calendarStoreChanged, this, &WeekGridView::calendarStoreChanged);
    scheduleTick();
    invalidateAll();
}

// Stops what has no purpose out of sight: the tick, the hover timers, the delayed cache clearing
// and the effect frames. The visibility flag is left alone in quiet mode, where it has already
// been withdrawn.
void WeekGridView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!quietsScheduleAnimation_)
        arch_.setWeekViewIsVisible(false);
    if (tick_)
        clock_.cancel(*tick_);
    tick_.reset();
    hoverCard(std::nullopt);
    advisoryOnScreen_ = false;
    disconnect(storeObserver_);
    if (storeInvalidation_)
        clock_.cancel(*storeInvalidation_);
    storeInvalidation_.reset();
    // Hidden, the cards' effects wait; the next paint picks them up where the clock has got to.
    followEffectFrames(false);
    followThinking(std::nullopt);
}

// A burst of store changes restarts this short wait, so the cache is emptied once, 0.3 seconds
// after the last of them, and not for each notice in between.
void WeekGridView::calendarStoreChanged()
{
    if (storeInvalidation_)
        clock_.cancel(*storeInvalidation_);
    storeInvalidation_ = clock_.scheduleAfter(0.3, this, [this] {
        storeInvalidation_.reset();
        eventCache_->removeAll();
    });
}

void WeekGridView::wheelEvent(QWheelEvent* event)
{
    // Devices that report pixels are followed exactly. For others the angle is halved: a wheel
    // notch of 120 moves the grid 60 points. With Shift held the axes change places, so a plain
    // wheel moves through the days.
    QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 2.0 : QPointF(event->pixelDelta());
    if (event->modifiers() & Qt::ShiftModifier)
        delta = QPointF(delta.y(), delta.x());
    scroller_->scrollBy(-delta.x(), -delta.y());
    event->accept();
}

// Finds the card under a widget point and prepares its column if needed. The returned reference
// holds ids and can be kept, but the optional layout pointer leads into the column's card list and
// is good only until that column is prepared again.
std::optional<WeekGridView::CardRef> WeekGridView::cardAt(const QPointF& point, const AccurateTaskLayout** layout)
{
    if (!stripRect().contains(point))
        return std::nullopt;
    const WeekColumnMetrics& grid = metrics();
    const int index = grid.columnIndexAtX(point.x() - stripRect().left() + scroller_->contentX());
    const int offset = index - WeekGridConfig::todayIndex;
    DayColumn& day = column(offset);
    const AccurateTaskLayout* card = day.cardAt(point - columnOrigin(offset));
    if (!card)
        return std::nullopt;
    if (layout)
        *layout = card;
    return CardRef{offset, card->renderID, card->block->taskID()};
}

// Hover has two stages: the candidate is the card under the pointer right now, and hovering_ is
// the card whose hover is shown. Moving from card A to B makes B the candidate at once, takes A's
// hover away after 0.14 seconds and shows B's after 0.5.
void WeekGridView::hoverCard(const std::optional<CardRef>& card)
{
    // Pointer moves within the same card end here. Without this return each of them would restart
    // the half-second wait, and the hover would appear only once the pointer stood still.
    if (card == hoverCandidate_)
        return;
    hoverCandidate_ = card;
    if (hoverIntent_)
        clock_.cancel(*hoverIntent_);
    hoverIntent_.reset();
    // Leaving the card that shows its hover: cleared after a short grace, so a brief slip off keeps it.
    if (hovering_ && hovering_ != card && !hoverLeaveGrace_) {
        hoverLeaveGrace_ = clock_.scheduleAfter(0.14, this, [this] {
            hoverLeaveGrace_.reset();
            if (!hovering_)
                return;
            const QString taskID = hovering_->taskID;
            hovering_.reset();
            sliceHover_->release(taskID);
            update();
        });
    }
    // Back on the same card within the grace period: the pending removal is called off and the
    // hover stays without flickering.
    if (hovering_ && hovering_ == card && hoverLeaveGrace_) {
        clock_.cancel(*hoverLeaveGrace_);
        hoverLeaveGrace_.reset();
    }
    if (!card || hovering_ == card)
        return;
    hoverIntent_ = clock_.scheduleAfter(0.5, this, [this] {
        hoverIntent_.reset();
        if (!hoverCandidate_)
            return;
        // If the grace period is still running, the former card is released now, so that its late
        // timer does not clear the card about to be shown.
        if (hoverLeaveGrace_) {
            clock_.cancel(*hoverLeaveGrace_);
            hoverLeaveGrace_.reset();
            if (hovering_)
                sliceHover_->release(hovering_->taskID);
        }
        hovering_ = hoverCandidate_;
        sliceHover_->setHoveredTaskID(hovering_->taskID);
        controlFade_->setValue(0);
        controlFade_->animateTo(1, Animation::timed(TimedCurve::Ease::easeOut, 0.22));
        update();
    });
}

// Without a pressed button this follows the hover; with one it decides whether the press has
// become a drag and then carries the card along.
void WeekGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (!press_ || !(event->buttons() & Qt::LeftButton)) {
        // Entries and exits are not heeded while a panel is open.
        if (panels_->stack().empty()) {
            const std::optional<CardRef> card = cardAt(event->position());
            // A card too short for its whole title tells it to assistive tools as it is pointed at.
            if (card != hoverCandidate_)
                setAccessibleDescription(card ? toolTipAt(event->position()) : QString());
            hoverCard(card);
        }
        return;
    }
    const QPointF point = event->position();
    if (!press_->dragging) {
        // A drag begins only once the pointer has moved 6 points; less stays a tap.
        if (QLineF(point, press_->widgetStart).length() < 6)
            return;
        press_->dragging = true;
        hoverCard(std::nullopt);
    }
    // Once a card has been found not draggable the answer holds for the rest of the press, so the
    // question is not put again at each move. The press is not treated as a tap either, because
    // dragging is already set.
    if (press_->refused)
        return;
    const platform::Date columnDay = column(press_->dayOffset).date();
    if (!drag_->carriedTaskID()) {
        if (!arch_.isDraggable(*press_->block, columnDay)) {
            press_->refused = true;
            return;
        }
        drag_->beginCarry(*press_->block, columnDay);
    }
    // The translation is measured in content coordinates. If the grid scrolls during the drag, the
    // distance scrolled is thus included and the card stays with the pointer.
    const QPointF content = contentPoint(point);
    const QPointF moved = content - press_->contentStart;
    // The fixed intervals are asked for without the carried task, so its own old place does not
    // stand in its way.
    drag_->updateCarry({content, press_->contentStart, QSizeF(moved.x(), moved.y())}, WeekGridConfig::startHour,
                       WeekGridConfig::endHour, [this](double x) { return dayAtContentX(x); },
                       [this](platform::Date day) { return arch_.fixedIntervals(day, drag_->carriedTaskID()); },
                       WeekGridConfig::hourHeight);
}

// Ends a press as a tap, a drop or nothing. The press is copied and cleared first, because opening
// a panel or changing the plan can lead back into this view, which should then find no press in
// progress.
void WeekGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !press_)
        return QWidget::mouseReleaseEvent(event);
    const CardPress press = *press_;
    press_.reset();
    if (!press.dragging) {
        if (drag_->carriedTaskID())
            return;
        const AccurateTaskLayout* card = nullptr;
        // The layout may have changed between press and release. The card is therefore looked up
        // again at the point first pressed, and the tap counts only if the same card still lies
        // there.
        if (const auto ref = cardAt(press.widgetStart, &card); ref && ref->renderID == press.renderID)
            tapCard(ref->dayOffset, *card);
        return;
    }
    if (!drag_->carriedTaskID())
        return;
    const int index = press.dayOffset + WeekGridConfig::todayIndex;
    drag_->endCarry(WeekGridConfig::startHour, index, press.block, MirnMotion::reduceMotion(), WeekGridConfig::hourHeight,
                    metrics().columnWidth(index), press.frame);
}

void WeekGridView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hoverCard(std::nullopt);
}

// Targets are tried in a fixed order: a day's header, the advisory's action, the done control and
// last the card. The first two are acted on at once, as is the control, while a card is merely
// noted until the pointer moves or is released.
void WeekGridView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPointF point = event->position();
    if (point.y() < WeekGridConfig::headerHeight && point.x() >= stripRect().left() && point.x() < stripRect().right()) {
        const int index = metrics().columnIndexAtX(point.x() - stripRect().left() + scroller_->contentX());
        selectDay(index - WeekGridConfig::todayIndex);
        return;
    }
    if (advisoryActionRect_ && advisoryActionRect_->contains(point)) {
        arch_.applyDragAdvisory();
        return;
    }
    // The done control takes its click before the card under it.
    if (const auto control = completionControlRect(); control && control->adjusted(-7, -7, 7, 7).contains(point)) {
        completeHoveredCard();
        return;
    }
    const AccurateTaskLayout* card = nullptr;
    if (const auto ref = cardAt(point, &card)) {
        // The press stores the block, frame and render id by value, so it does not depend on the
        // column's card list, which may be rebuilt before the release.
        CardPress press;
        press.widgetStart = point;
        press.contentStart = contentPoint(point);
        press.dayOffset = ref->dayOffset;
        press.block = card->block;
        press.frame = QRectF(card->x, card->y, card->width, card->height);
        press.renderID = card->renderID;
        press_ = press;
    }
}

// Decides what a tapped card opens. A practice id on the block comes first, then one carried in
// the task id, then the practice behind its intent block; failing these, the task listed under the
// block's id is opened. If none fits, the tap is logged with a shortened id.
void WeekGridView::tapCard(int dayOffset, const AccurateTaskLayout& card)
{
    const ScheduledBlock& block = *card.block;
    std::optional<QUuid> practice = block.habitId;
    if (!practice && block.taskID().startsWith(QLatin1String("habit-")))
        practice = practiceFromTaskID(block.taskID());
    else if (!practice && block.intentBlockID) {
        // An intention's block opens the practice it cultivates.
        if (const std::optional<QString> id = arch_.practiceID(*block.intentBlockID)) {
            const QUuid uuid = QUuid::fromString(*id);
            if (!uuid.isNull())
                practice = uuid;
        }
    }
    const QRectF rect = rowRect(dayOffset, card);
    if (practice) {
        openPractice(*practice, card.block, rect);
        return;
    }
    for (const UnifiedTask& task : arch_.unifiedTasks()) {
        if (task.id() == block.taskID()) {
            openTask(task, block.crossedEdge, card.block, rect, dayOffset);
            return;
        }
    }
    gridLogger().error("week block tap opened nothing: id=%{public}s intent=%{bool,public}d", block.taskID().left(8),
                      block.intentBlockID.has_value());
}

// Chooses the menu by what lies under the pointer: a day's header, a card, or an event not covered
// by a card. An area without entries shows no menu at all.
void WeekGridView::contextMenuEvent(QContextMenuEvent* event)
{
    const QPointF point = event->pos();
    QMenu menu(this);
    if (point.y() < WeekGridConfig::headerHeight) {
        // The strip begins below the header, so its rectangle is stretched upwards by the header's
        // height to cover the day cells. The corner above the hour labels stays outside it.
        if (!stripRect().adjusted(0, -WeekGridConfig::headerHeight, 0, 0).contains(point))
            return;
        const int index = metrics().columnIndexAtX(point.x() - stripRect().left() + scroller_->contentX());
        for (MenuItem& item : headerMenuItems(index - WeekGridConfig::todayIndex))
            menu.addAction(item.title, this, std::move(item.action));
        if (menu.isEmpty())
            return;
    } else if (const AccurateTaskLayout* card = nullptr; cardAt(point, &card)) {
        for (MenuItem& item : cardMenuItems(*card->block))
            menu.addAction(item.title, this, std::move(item.action));
        if (menu.isEmpty())
            return;
    } else if (const auto shown = eventAt(point)) {
        for (MenuItem& item : eventMenuItems(*shown))
            menu.addAction(item.title, this, std::move(item.action));
        if (menu.isEmpty())
            return;
    } else {
        return;
    }
    menu.exec(event->globalPos());
}

// Actions capture the task id and not the block or its card. The menu runs its own event loop,
// during which the plan can change and the column's cards can be replaced.
std::vector<WeekGridView::MenuItem> WeekGridView::cardMenuItems(const ScheduledBlock& block)
{
    std::vector<MenuItem> items;
    const QString taskID = block.taskID();
    if (block.isLockedToTime)
        items.push_back({QStringLiteral("Let Mirn place this"), [this, taskID] { arch_.unlock(taskID); }});
    if (!block.isCalendarEvent && isTask(taskID))
        items.push_back({QStringLiteral("Delete"), [this, taskID] { deleteCardsTask(taskID); }});
    return items;
}

// Cards can also stand for things that are not in the task list, such as practices. Deleting is
// offered and carried out only for ids found here.
bool WeekGridView::isTask(const QString& taskID) const
{
    const std::vector<UnifiedTask>& tasks = arch_.unifiedTasks();
    return std::any_of(tasks.begin(), tasks.end(), [&taskID](const UnifiedTask& task) { return task.id() == taskID; });
}

void WeekGridView::deleteCardsTask(const QString& taskID)
{
    // The task's own panel goes with it.
    if (selectedTask_ && selectedTask_->id() == taskID)
        selectTask(std::nullopt);
    arch_.deleteTaskWithUndo(taskID);
}

// The candidate is used rather than the shown hover, so the key works as soon as the pointer
// reaches a card, without waiting the half second. Keys with no deletable target go on to the base
// class.
void WeekGridView::keyPressEvent(QKeyEvent* event)
{
    // Delete takes the task of the card under the pointer, else the one whose panel is open.
    const std::optional<QString> target = hoverCandidate_ ? std::optional(hoverCandidate_->taskID)
                                          : selectedTask_ ? std::optional(selectedTask_->id()) : std::nullopt;
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && target && isTask(*target)) {
        deleteCardsTask(*target);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The entries capture the date itself, so they still act on the day that was clicked if midnight
// passes while the menu is open. Going back to usual hours is offered just for days that have an
// exception stored under their key.
std::vector<WeekGridView::MenuItem> WeekGridView::headerMenuItems(int dayOffset)
{
    std::vector<MenuItem> items;
    if (!preferences_)
        return items;
    const platform::Calendar current = calendar();
    const platform::Date date = current.addingDays(dayOffset, today_);
    items.push_back({QStringLiteral("Change just this day…"), [this, dayOffset, date] { openOwnHours(dayOffset, date); }});
    if (schedulingPreferences().availabilityExceptions.days.contains(current.dayKey(date))) {
        items.push_back({QStringLiteral("Use my usual hours"),
                         [this, date, current] { preferences_->clearAvailabilityException(date, current); }});
    }
    return items;
}

// A card lying over an event hides it from clicks and tooltips, so a point on a card yields
// nothing. The event is returned as a copy and stays usable after the column reloads.
std::optional<CalendarEventSnapshot> WeekGridView::eventAt(const QPointF& point)
{
    if (!stripRect().contains(point) || cardAt(point))
        return std::nullopt;
    const int index = metrics().columnIndexAtX(point.x() - stripRect().left() + scroller_->contentX());
    const int offset = index - WeekGridConfig::todayIndex;
    const CalendarEventSnapshot* event = column(offset).eventAt(point - columnOrigin(offset));
    return event ? std::optional<CalendarEventSnapshot>(*event) : std::nullopt;
}

QString WeekGridView::toolTipAt(const QPointF& point)
{
    const AccurateTaskLayout* card = nullptr;
    if (const auto ref = cardAt(point, &card)) {
        const DayColumn& day = column(ref->dayOffset);
        // The card's index is worked out from its address in the column's list and then used for
        // the texts, which lie in a second list of the same order. The bounds check covers a text
        // list shorter than the card list.
        const auto index = static_cast<size_t>(card - day.cards().data());
        if (index < day.cardInputs().size()) {
            const TaskBlockPainter::Input& input = day.cardInputs()[index];
            return input.title + QLatin1Char('\n') + input.timeText;
        }
        return {};
    }
    if (const auto shown = eventAt(point)) {
        return shown->title.value_or(QStringLiteral("Event")) + QLatin1Char('\n')
               + taskTimeRangeText(shown->startDateValue, shown->endDateValue, calendar());
    }
    return {};
}

bool WeekGridView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

std::vector<WeekGridView::MenuItem> WeekGridView::eventMenuItems(const CalendarEventSnapshot& event)
{
    std::vector<MenuItem> items;
    // The marker in the title is what tells an event written for a scheduled task from the
    // person's other events; only those with it can be unscheduled here.
    if (event.title && event.title->contains(QStringLiteral("⚡️")))
        items.push_back({QStringLiteral("Unschedule"), [this, event] { unscheduleEvent(event); }});
    return items;
}

// Looks for the task behind an event and unschedules it; if there is none, the event itself is
// removed from the store.
void WeekGridView::unscheduleEvent(const CalendarEventSnapshot& event)
{
    QString cleaned = event.title.value_or(QString());
    // Marker and following space are both removed, so a title reading marker, space, Write report
    // is compared as Write report with the reminders' titles.
    cleaned.replace(QStringLiteral("⚡️ "), QString());
    const QString identifier = event.eventIdentifier.value_or(QString());
    std::shared_ptr<platform::Reminder> linked;
    for (const UnifiedTask& task : arch_.unifiedTasks()) {
        const std::shared_ptr<platform::Reminder>& reminder = task.reminder();
        if (!reminder)
            continue;
        const bool byIdentifier = !identifier.isEmpty()
                                  && (reminder->url.toString().contains(identifier)
                                      || reminder->notes.value_or(QString()).contains(identifier));
        // Either match ends the search, so the first task in list order wins, even if a later one
        // carries the event's identifier and the earlier matches by title alone.
        if (byIdentifier || reminder->title == cleaned) {
            linked = reminder;
            break;
        }
    }
    // Unscheduling refreshes the task list, so it runs once the search is over.
    if (linked) {
        arch_.unscheduleTask(*linked);
        return;
    }
    gridLogger().notice("EventBlock: no matching task found, removing event directly");
    platform::EventStore& store = calendarManager_.store();
    // The store's current version is fetched by identifier, because the snapshot is a copy made
    // for display and is not what the store removes.
    std::optional<platform::CalendarEvent> stored = identifier.isEmpty() ? std::nullopt : store.event(identifier);
    if (!stored) {
        gridLogger().error("EventBlock: could not re-fetch the event to remove it");
        return;
    }
    // This occurrence only.
    if (stored->hasRecurrenceRules)
        stored->occurrenceDate = event.startDateValue;
    try {
        store.removeEvent(*stored);
    } catch (const platform::EventStoreError& error) {
        gridLogger().error("EventBlock: failed to remove unmatched event: %{public}s", QString::fromUtf8(error.what()));
        return;
    }
    // Views that follow the central state redraw; this column drops the event at its next load.
    Q_EMIT arch_.objectWillChange();
    update();
}

std::optional<QUuid> WeekGridView::ownHoursPanelID(int dayOffset) const
{
    const auto found = ownHoursPanels_.find(dayOffset);
    return found == ownHoursPanels_.end() ? std::nullopt : std::optional<QUuid>(found->second);
}

// Opens the sheet for a single day's hours and remembers the panel under the day's offset, which
// is how a second request for the same day is recognised.
void WeekGridView::openOwnHours(int dayOffset, platform::Date date)
{
    // Asking again while the day's panel is up changes nothing.
    if (!preferences_ || ownHoursPanels_.contains(dayOffset))
        return;
    OneDayHoursSheet::Services services;
    services.preferences = preferences_;
    services.defaults = &arch_.defaults();
    services.clock = &clock_;
    services.calendar = [state = &arch_] { return state->calendar(); };
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = OneDayHoursSheet::kPanelWidth;
    panel.surface = MirnPanelSurface::app;
    panel.placement = MirnPanelPlacement::centered();
    panel.content = [date, services](std::function<void()>) -> QWidget* { return new OneDayHoursSheet(date, services); };
    // However the panel closes, the day is free to open a new one.
    panel.onDismiss = [self = QPointer<WeekGridView>(this), dayOffset, id = panel.id] {
        if (!self)
            return;
        const auto found = self->ownHoursPanels_.find(dayOffset);
        // The entry is erased only if it still holds this panel's id, so a late dismissal cannot
        // remove the record of a newer panel for the same offset.
        if (found != self->ownHoursPanels_.end() && found->second == id)
            self->ownHoursPanels_.erase(found);
    };
    const QUuid id = panel.id;
    panels_->present(std::move(panel));
    ownHoursPanels_[dayOffset] = id;
}

// The rectangle is in row coordinates, without any scrolling: column offset plus the card's place
// within its day. Adding gridOrigin_ gives window coordinates, so after a scroll a stored
// rectangle needs only the new origin.
QRectF WeekGridView::rowRect(int dayOffset, const AccurateTaskLayout& card) const
{
    return {metrics().columnOffset(dayOffset + WeekGridConfig::todayIndex) + card.x, card.y, card.width, card.height};
}

// Fills in the whole selection before emitting, because the connected handler opens the panel
// straight away and reads the block, the edge flag and the edge time. The anchor is also published
// first, so the panel has something to attach to.
void WeekGridView::openTask(const UnifiedTask& task, bool pastEdge, const ScheduledBlockRef& block, const QRectF& rowRect,
                            int dayOffset)
{
    selectedTaskGridRect_ = rowRect;
    if (!isEmptyRect(rowRect))
        anchors_->setRect(rowRect.translated(gridOrigin_), MirnPanelAnchor{QStringLiteral("taskBlock")});
    selectedTask_ = task;
    selectedTaskPastEdge_ = pastEdge;
    selectedTaskBlock_ = block;
    selectedTaskEdgeTime_.reset();
    if (pastEdge) {
        const platform::Calendar current = calendar();
        const platform::Date day = current.startOfDay(current.addingDays(dayOffset, clock_.now()));
        selectedTaskEdgeTime_ = arch_.schedulingEngine()->daylightEdge(day, schedulingPreferences(), current);
    }
    Q_EMIT selectedTaskChanged();
}

void WeekGridView::openPractice(const QUuid& habitID, const ScheduledBlockRef& block, const QRectF& rowRect)
{
    selectedHabitBlock_ = block;
    selectedHabitGridRect_ = rowRect;
    if (!isEmptyRect(rowRect))
        anchors_->setRect(rowRect.translated(gridOrigin_), MirnPanelAnchor{QStringLiteral("practiceBlock")});
    selectedHabitID_ = habitID;
    Q_EMIT selectedHabitChanged();
}

// Keeps an open panel's anchor on its card when the layout changes. A task may be split into
// several portions, so the start must agree within one second as well as the id. A block moved to
// another time no longer matches, and the last rectangle stays in use.
void WeekGridView::blockFrameChanged(const ScheduledBlock& block, const QRectF& rowRect)
{
    const auto sameBlock = [&](const ScheduledBlockRef& selected) {
        return selected && selected->taskID() == block.taskID()
               && std::abs(selected->scheduledTime() - block.scheduledTime()) < 1.0;
    };
    if (sameBlock(selectedTaskBlock_)) {
        selectedTaskGridRect_ = rowRect;
        if (!isEmptyRect(rowRect))
            anchors_->setRect(rowRect.translated(gridOrigin_), MirnPanelAnchor{QStringLiteral("taskBlock")});
    }
    if (sameBlock(selectedHabitBlock_)) {
        selectedHabitGridRect_ = rowRect;
        if (!isEmptyRect(rowRect))
            anchors_->setRect(rowRect.translated(gridOrigin_), MirnPanelAnchor{QStringLiteral("practiceBlock")});
    }
}

void WeekGridView::publishTaskBlockAnchor(const std::optional<QRectF>& rowRect)
{
    const QRectF rect = rowRect.value_or(selectedTaskGridRect_);
    if (!isEmptyRect(rect))
        anchors_->setRect(rect.translated(gridOrigin_), MirnPanelAnchor{QStringLiteral("taskBlock")});
}

void WeekGridView::publishPracticeBlockAnchor(const std::optional<QRectF>& rowRect)
{
    const QRectF rect = rowRect.value_or(selectedHabitGridRect_);
    if (!isEmptyRect(rect))
        anchors_->setRect(rect.translated(gridOrigin_), MirnPanelAnchor{QStringLiteral("practiceBlock")});
}

// Works out where the scrolled row content begins in window coordinates, the system that panel
// anchors use. When it has moved, the anchors of the selected task and practice are published
// again from their stored row rectangles; an unchanged origin costs nothing further.
void WeekGridView::updateGridOrigin()
{
    const QPointF rowOrigin(stripRect().left() - scroller_->contentX(),
                            WeekGridConfig::headerHeight - scroller_->contentY() + WeekGridConfig::contentTopPadding);
    const QWidget* top = window();
    const QPointF origin = top && top != this ? mapTo(top, rowOrigin) : rowOrigin;
    if (origin == gridOrigin_)
        return;
    gridOrigin_ = origin;
    publishTaskBlockAnchor();
    publishPracticeBlockAnchor();
}

// The tour is looked up once, during construction. If there is none at that time, the view is
// simply not connected to it.
void WeekGridView::followTour()
{
    TourController* tour = TourController::shared();
    if (!tour)
        return;
    connect(tour, &TourController::spotlightChanged, this, qOverload<>(&QWidget::update));
    connect(tour, &TourController::requestedGridDayChanged, this, [this, tour] {
        if (const std::optional<TourGridRequest> request = tour->requestedGridDay()) {
            // The day comes into view; a day in view already leaves the week where it starts.
            if (!scroller_->didPositionInitialHorizontalScroll() && scroller_->stripWidth() > 0)
                scroller_->positionInitialHorizontal();
            if (!scroller_->showsWholeDay(request->dayOffset))
                scroller_->scrollToDayOffset(request->dayOffset);
            scroller_->scrollToHour(request->hour);
        }
    });
}

// Called from each paint, so the anchor follows scrolling and layout changes. The first matching
// card in view publishes the part of its frame that can be seen, and the anchor is removed if none
// is visible. Outside a tour with a spotlight nothing is touched.
void WeekGridView::publishTourBlock(const std::vector<int>& inView)
{
    // The tour's block publishes its frame while it lies in the visible part of the grid.
    const TourController* tour = TourController::shared();
    if (!tour || !tour->stop() || !tour->spotlightTaskID())
        return;
    const QWidget* top = window();
    const QRectF strip = stripRect();
    const QRectF visible(top && top != this ? QPointF(mapTo(top, strip.topLeft())) : strip.topLeft(), strip.size());
    for (const int offset : inView) {
        const auto found = columns_.find(offset);
        if (found == columns_.end())
            continue;
        for (const AccurateTaskLayout& card : found->second->cards()) {
            if (!card.block || card.block->taskID() != *tour->spotlightTaskID())
                continue;
            // Where the tour names a start time, the card must begin within a second of it, which
            // picks out one portion of a task that is split over several cards.
            if (tour->spotlightBlockStart() && std::abs(card.block->scheduledTime() - *tour->spotlightBlockStart()) >= 1.0)
                continue;
            const QRectF frame = rowRect(offset, card).translated(gridOrigin_);
                    if (!visible.intersects(frame))
                continue;
            anchors_->setRect(frame.intersected(visible), MirnPanelAnchor{QStringLiteral("tourBlock")});
            return;
        }
    }
    anchors_->removeRect(MirnPanelAnchor{QStringLiteral("tourBlock")});
}

void WeekGridView::reportBlockFrames(DayColumn& column)
{
    // With nothing selected there is no anchor to maintain, so the walk over the cards is skipped.
    if (!selectedTaskBlock_ && !selectedHabitBlock_)
        return;
    for (const AccurateTaskLayout& card : column.cards())
        blockFrameChanged(*card.block, rowRect(column.dayOffset(), card));
}

void WeekGridView::paintHeader(QPainter& painter, bool dark)
{
    const QColor paper = MirnPalette::paper.resolve(dark);
    painter.fillRect(QRectF(0, 0, width(), WeekGridConfig::headerHeight), paper);
    const QRectF strip = stripRect();
    painter.save();
    const QRectF clip(strip.left(), 0, strip.width(), WeekGridConfig::headerHeight);
    painter.setClipRect(clip);
    const platform::Calendar current = calendar();
    const QLocale locale;
    const auto& exceptions = schedulingPreferences().availabilityExceptions.days;
    for (const int offset : columnsInView()) {
        DayHeaderPainter::Input input;
        input.date = current.addingDays(offset, today_);
        const QDate day = input.date.toQDateTime().toTimeZone(current.timeZone()).date();
        input.isHero = offset == 0;
        input.isToday = current.isSameDay(input.date, today_);
        input.weekday = locale.toString(day, input.isHero ? QStringLiteral("dddd") : QStringLiteral("ddd")).toUpper();
        input.dayNumber = QString::number(day.day());
        input.hasOwnHours = exceptions.contains(current.dayKey(input.date));
        const QRectF cell = headerCellRect(offset);
        // A cell is kept as a picture of its own pixels, so its text must stay inside them; the first
        // frame of a content draws it directly and measures it.
        const QString content = input.weekday + QLatin1Char('|') + input.dayNumber + QLatin1Char('|')
                                + QString::number(int(input.isHero) | int(input.isToday) << 1 | int(input.hasOwnHours) << 2)
                                + QLatin1Char('|') + QString::number(cell.width(), 'g', 17);
        HeaderPicture& kept = headerPictures_[offset];
        // A new content is drawn directly and measured; from the next frame on it comes from the
        // picture if the text fitted. Text that reaches outside the cell keeps being drawn
        // directly, as a picture would cut it off.
        if (kept.content != content || !kept.fits) {
            QRectF inked;
            DayHeaderPainter::paint(painter, cell, input, dark, &inked);
            if (kept.content != content) {
                kept.content = content;
                kept.fits = cell.adjusted(1, 0, -1, 0).contains(inked);
                kept.picture.drop();
            }
            continue;
        }
        kept.picture.paint(painter, cell, clip, paper, content,
                           [&](QPainter& target) { DayHeaderPainter::paint(target, cell, input, dark); });
    }
    painter.restore();
    const std::vector<int> inView = columnsInView();
    if (!inView.empty()) {
        // Pictures more than seven columns outside the view are let go, so a long scroll does not
        // keep collecting them. They are made again when the day returns.
        for (auto entry = headerPictures_.begin(); entry != headerPictures_.end();) {
            if (entry->first < inView.front() - 7 || entry->first > inView.back() + 7)
                entry = headerPictures_.erase(entry);
            else
                ++entry;
        }
    }
    painter.fillRect(QRectF(0, WeekGridConfig::headerHeight - 1, width(), 1), QColor(128, 128, 128, 26));
}

int WeekGridView::keptMarginPictures() const
{
    int kept = hourLabelsPicture_.hasImage() ? 1 : 0;
    for (const auto& entry : headerPictures_)
        kept += entry.second.picture.hasImage() ? 1 : 0;
    return kept;
}

void WeekGridView::paintHourLabels(QPainter& painter, bool dark, double firstLineY)
{
    // The labels' column only moves up and down: kept as a picture, a scroll copies it.
    const double hours = WeekGridConfig::endHour - WeekGridConfig::startHour;
    const double left = stripRect().left();
    // The area reaches 16 points beyond the hours above and below, because a label starts 6 points
    // above its line and would otherwise be cut off at the first hour.
    const QRectF area(0, firstLineY - 16, left, hours * WeekGridConfig::hourHeight + 32);
    const QRectF visible(0, WeekGridConfig::headerHeight, left, height() - WeekGridConfig::headerHeight);
    hourLabelsPicture_.paint(painter, area, visible, MirnPalette::paper.resolve(dark),
                             dark ? QStringLiteral("dark") : QStringLiteral("light"),
                             [&](QPainter& target) { drawHourLabels(target, dark, firstLineY); });
}

void WeekGridView::drawHourLabels(QPainter& painter, bool dark, double firstLineY)
{
    const double left = WeekGridConfig::contentHMargin;
    const double width = WeekGridConfig::timeColWidth;
    QFont font = weekSans(9.5, QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    painter.setFont(font);
    painter.setPen(MirnPalette::gridInkFaint.resolve(dark));
    const double lineHeight = QFontMetricsF(font).height();
    const QColor rule = withOpacity(MirnPalette::gridLine.resolve(dark), 0.7);
    // The end hour gets no label of its own; the last one drawn belongs to the hour before it. The
    // short rule at the right edge is drawn hour by hour and joins into one line down the labels'
    // column.
    for (int hour = WeekGridConfig::startHour; hour < WeekGridConfig::endHour; ++hour) {
        const double top = firstLineY + (hour - WeekGridConfig::startHour) * WeekGridConfig::hourHeight;
        painter.drawText(QRectF(left, top - 6, width - 8, lineHeight), Qt::AlignRight | Qt::AlignTop, hourLabel(hour));
        painter.fillRect(QRectF(left + width - 1, top, 1, WeekGridConfig::hourHeight), rule);
    }
}

void WeekGridView::paintCurrentTime(QPainter& painter, double firstLineY)
{
    const auto y = mirn::currentTimeLineY(clock_.now(), WeekGridConfig::startHour, WeekGridConfig::endHour,
                                          WeekGridConfig::hourHeight, calendar());
    if (!y)
        return;
    const QRectF strip = stripRect();
    const int today = WeekGridConfig::todayIndex;
    const double x = strip.left() + metrics().columnOffset(today) - scroller_->contentX();
    const double lineY = firstLineY + *y;
    const bool dark = isDark(this);
    const QColor gold = MirnPalette::blockGold.resolve(dark);
    painter.save();
    painter.setClipRect(strip);
    painter.setRenderHint(QPainter::Antialiasing);
    // The line is 1.2 thick and starts 0.6 higher, so it is centred on the exact minute, as is the
    // dot at the column's left edge. Both are clipped to the strip when today is partly scrolled
    // away.
    painter.fillRect(QRectF(x, lineY - 0.6, metrics().columnWidth(today), 1.2), withOpacity(gold, 0.75));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gold);
    painter.drawEllipse(QPointF(x, lineY), 3, 3);
    painter.restore();
}

// Prepares first and draws afterwards. Layers go from the bottom up: hour labels, columns,
// advisory, effects, the carried and travelling cards, then the time line and the header. Hidden
// cards are worked out before a column is painted, as the effects that follow read them too.
void WeekGridView::paintEvent(QPaintEvent*)
{
    // A paint can come before any size has been taken up. Without columns the range in view and
    // the hit tests would have nothing to work with.
    if (metrics().columnCount == 0)
        updateViewport();
    const bool dark = isDark(this);
    const std::vector<int> inView = columnsInView();
    // Bring the visible columns up to date before drawing (events load in the background).
    for (const int offset : inView)
        column(offset);
    publishTourBlock(inView);

    QPainter painter(this);
    painter.fillRect(rect(), MirnPalette::paper.resolve(dark));
    const QRectF strip = stripRect();
    const double firstLineY = WeekGridConfig::headerHeight - scroller_->contentY() + WeekGridConfig::contentTopPadding;

    painter.save();
    painter.setClipRect(QRectF(0, WeekGridConfig::headerHeight, width(), height() - WeekGridConfig::headerHeight));
    paintHourLabels(painter, dark, firstLineY);
    painter.setClipRect(strip);
    const std::optional<QString>& hovered = sliceHover_->hoveredTaskID();
    // Column pictures are made two a frame, so the first frames of a scroll stay short.
    int imageBudget = 2;
    bool cardsMoving = false;
    std::optional<double> thinkingSince;
    for (const int offset : inView) {
        const auto found = columns_.find(offset);
        if (found == columns_.end())
            continue;
        std::optional<QString> hoveringID;
        if (hovering_ && hovering_->dayOffset == offset)
            hoveringID = hovering_->renderID;
        const QPointF origin = columnOrigin(offset);
        updateHiddenCards(*found->second);
        decorateColumn(*found->second);
        found->second->setQuillNow(FrameClock::shared().now());
        cardsMoving = cardsMoving || found->second->needsEveryFrame();
        // The dots need just one starting moment to keep pace with, and the first column in view
        // that has one supplies it.
        if (!thinkingSince)
            thinkingSince = found->second->thinkingSince();
        found->second->paintCached(painter, origin, strip.translated(-origin), dark, hovered, hoveringID,
                                   imageBudget);
    }
    paintAdvisoryInk(painter, dark);
    paintCardEffects(painter, dark, inView, cardsMoving);
    followThinking(thinkingSince);
    paintCarriedCard(painter, dark);
    paintTravelingCard(painter, dark);
    painter.restore();
    // Keep the pictures of the columns in view and a week either side only (each is a whole day tall,
    // about a megabyte at scale 1).
    if (!inView.empty()) {
        const int reach = 7;
        for (auto& entry : columns_) {
            if (entry.first < inView.front() - reach || entry.first > inView.back() + reach)
                entry.second->dropImage();
        }
    }
    // Drawn after the clip is restored, as it sets its own. Coming after the columns, the line
    // lies over the cards and not beneath them.
    paintCurrentTime(painter, firstLineY);
    paintHeader(painter, dark);
}

// Converts from the widget to the scrolled content, whose origin is the first column's left edge
// at the start hour. widgetPoint is its exact inverse, and both must be changed together, since
// drags are measured with one and travelling cards drawn with the other.
QPointF WeekGridView::contentPoint(const QPointF& widgetPoint) const
{
    const double firstLineY = WeekGridConfig::headerHeight - scroller_->contentY() + WeekGridConfig::contentTopPadding;
    return {widgetPoint.x() - stripRect().left() + scroller_->contentX(), widgetPoint.y() - firstLineY};
}

QPointF WeekGridView::widgetPoint(const QPointF& contentPoint) const
{
    const double firstLineY = WeekGridConfig::headerHeight - scroller_->contentY() + WeekGridConfig::contentTopPadding;
    return {contentPoint.x() + stripRect().left() - scroller_->contentX(), contentPoint.y() + firstLineY};
}

// A day comes from a horizontal content position by way of its column index. It is cut to the
// start of the day, so it compares equal to the dates that columns hold.
platform::Date WeekGridView::dayAtContentX(double x) const
{
    const platform::Calendar current = calendar();
    const int offset = metrics().columnIndexAtX(x) - WeekGridConfig::todayIndex;
    return current.startOfDay(current.addingDays(offset, today_));
}

// Builds one flag per card, in card order, for those drawn elsewhere because they are being
// carried or are travelling. With neither going on the list is empty, so readers have to check its
// size before using an index.
void WeekGridView::updateHiddenCards(DayColumn& column)
{
    std::vector<char> hidden;
    if (drag_->carriedTaskID() || drag_->travelingCard()) {
        hidden.reserve(column.cards().size());
        for (const AccurateTaskLayout& card : column.cards()) {
            const bool out = drag_->isCarried(*card.block, column.date()) || drag_->isHiddenForTravel(*card.block, column.date());
            hidden.push_back(out ? 1 : 0);
        }
    }
    column.setHiddenCards(std::move(hidden));
}

// Offers the column's cards to the coordinator until one is accepted as the destination or the
// travel ends. The row rectangle goes along, so the travelling card can head for its real place.
void WeekGridView::confirmTravelLanding(DayColumn& column)
{
    if (!drag_->travelingCard() || drag_->travelDestinationConfirmed())
        return;
    for (const AccurateTaskLayout& card : column.cards()) {
        drag_->confirmDestination(*card.block, column.date(), rowRect(column.dayOffset(), card));
        if (drag_->travelDestinationConfirmed() || !drag_->travelingCard())
            return;
    }
}

namespace {

// A card picked up off the paper: a soft shadow under it, grown and tilted a little.
void paintLiftedCard(QPainter& painter, const QRectF& frame, double lift, const std::function<void(QPainter&)>& card)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (lift > 0) {
        painter.setPen(Qt::NoPen);
        for (int ring = 0; ring < 4; ++ring) {
            const double grow = 2.0 + 4.0 * ring;
            // At full lift each ring has an alpha of 14, from 255 times 0.28 divided by 5. The
            // rings grow by 2, 6, 10 and 14 points and overlap, so the shadow is strongest in the
            // middle and fades outwards.
            painter.setBrush(QColor(0, 0, 0, static_cast<int>(255 * 0.28 * lift / 5)));
            painter.drawRoundedRect(frame.translated(0, 12 * lift).adjusted(-grow, -grow, grow, grow), 7 + grow, 7 + grow);
        }
    }
    const QPointF centre = frame.center();
    // Moving the origin to the centre and back makes the card turn and grow about its own middle.
    // At full lift that is 1.5 degrees and 6 percent; at zero the card is drawn unchanged.
    painter.translate(centre);
    painter.rotate(-1.5 * lift);
    const double scale = 1.0 + 0.06 * lift;
    painter.scale(scale, scale);
    painter.translate(-centre);
    card(painter);
    painter.restore();
}

}  // namespace

// The card is painted from its source column, which leaves it out while it is carried, so there is
// one copy on screen. It is drawn at its original place plus the drag's translation, even when it
// hangs over another day.
void WeekGridView::paintCarriedCard(QPainter& painter, bool dark)
{
    if (!drag_->carriedTaskID() || !drag_->dragState())
        return;
    const platform::Calendar current = calendar();
    const int offset = current.daysBetween(today_, drag_->dragState()->sourceDay);
    const auto found = columns_.find(offset);
    if (found == columns_.end())
        return;
    const DayColumn& source = *found->second;
    for (size_t i = 0; i < source.cards().size(); ++i) {
        const AccurateTaskLayout& card = source.cards()[i];
        if (!drag_->isCarried(*card.block, source.date()))
            continue;
        const QSizeF moved = drag_->carryTranslation();
        const QPointF origin = columnOrigin(offset);
        const QRectF frame(origin.x() + card.x + moved.width(), origin.y() + card.y + moved.height(), card.width, card.height);
        paintLiftedCard(painter, frame, 1.0, [&](QPainter& p) { source.paintCard(p, i, frame, dark); });
        return;
    }
}

void WeekGridView::paintTravelingCard(QPainter& painter, bool dark)
{
    const auto& card = drag_->travelingCard();
    if (!card || !card->block)
        return;
    const QRectF content = drag_->travelDisplayRect();
    if (content.width() <= 0 || content.height() <= 0)
        return;
    const QRectF frame(widgetPoint(content.topLeft()), content.size());
    const ScheduledBlock& block = *card->block;
    TaskBlockPainter::Input input;
    // This card is painted from its block and not from a column, so its look has to be fetched
    // here. The title falls back from the block's own to the task's and then to a general word,
    // the colour to gold.
    ensureLooks({card->block});
    const auto look = looks_.constFind(block.taskID());
    input.title = block.taskTitle ? *block.taskTitle : (look != looks_.cend() ? look->title : QStringLiteral("Task"));
    input.listColor = look != looks_.cend() ? look->listColor : QColor::fromRgba(MirnPalette::gold.light);
    input.timeText = taskTimeRangeText(block.scheduledTime(), block.endTime(), calendar());
    input.isLockedToTime = block.isLockedToTime;
    const TaskBlockPainter::Layout layout = TaskBlockPainter::layout(input, frame);
    paintLiftedCard(painter, frame, drag_->travelLift(),
                    [&](QPainter& p) { TaskBlockPainter::paint(p, input, layout, dark); });
}

void WeekGridView::paintAdvisoryInk(QPainter& painter, bool dark)
{
    // The rectangles are cleared at the start of each paint. mousePressEvent tests the action's
    // rectangle, so one left over from an advisory no longer drawn would still take clicks.
    advisoryInkRect_.reset();
    advisoryActionRect_.reset();
    const auto& advisory = arch_.dragAdvisory();
    if (!advisory) {
        advisoryOnScreen_ = false;
        return;
    }
    const QRectF strip = stripRect();
    bool blockVisible = false;
    std::optional<QRectF> blockRect;
    for (const int offset : columnsInView()) {
        const auto found = columns_.find(offset);
        if (found == columns_.end())
            continue;
        for (const AccurateTaskLayout& card : found->second->cards()) {
            if (card.block->taskID() != advisory->identity.taskID
                || !(std::abs(card.block->scheduledTime() - advisory->identity.placement) < 1.0))
                continue;
            const QRectF frame = QRectF(card.x, card.y, card.width, card.height).translated(columnOrigin(offset));
            const QRectF shown = frame.intersected(strip);
            // Half the area is enough: a card of 100 by 60 with 30 of its height in view shows
            // 3000 of 6000 and counts. A card pushed out sideways is measured in the same way.
            blockVisible = shown.height() * shown.width() >= 0.5 * frame.height() * frame.width();
            blockRect = frame;
            break;
        }
        if (blockRect)
            break;
    }
    // A visit counts when the advised block comes at least half into view; recorded after the frame.
    if (blockVisible && !advisoryOnScreen_) {
        QPointer<WeekGridView> self(this);
        platform::postTo(this, [self, taskID = advisory->identity.taskID, placement = advisory->identity.placement] {
            if (self)
                self->arch_.adviseDrag(taskID, placement);
        });
    }
    advisoryOnScreen_ = blockVisible;
    const auto& lifecycle = arch_.dragAdvisoryLifecycle();
    if (!blockRect || !lifecycle || lifecycle->qualifyingVisits <= 0 || lifecycle->isRetired)
        return;
    const DragAdvisoryInk::Layout ink = DragAdvisoryInk::layout(*advisory, *blockRect);
    DragAdvisoryInk::paint(painter, ink, advisoryFade_->value(), dark);
    advisoryInkRect_ = ink.frame;
    advisoryActionRect_ = ink.actionRect;
}

// Starts the advisory's fading once it has been seen often enough, and takes it back when the
// advisory is gone or another has replaced it. Visits 1 and 2 leave the note at full strength; the
// third is the first above the limit.
void WeekGridView::scheduleAdvisoryDrying()
{
    const auto& advisory = arch_.dragAdvisory();
    const auto& lifecycle = arch_.dragAdvisoryLifecycle();
    if (!advisory || !lifecycle || lifecycle->isRetired || lifecycle->qualifyingVisits <= 2) {
        // If this very advisory is already drying, its timer is left running even though the
        // conditions no longer hold. In the other cases timer and fade return to their starting
        // state.
        if (!advisory || dryingAdvisory_ != advisory->identity) {
            if (advisoryDrying_)
                clock_.cancel(*advisoryDrying_);
            advisoryDrying_.reset();
            dryingAdvisory_.reset();
            advisoryFade_->setValue(0);
        }
        return;
    }
    if (dryingAdvisory_ == advisory->identity)
        return;
    // Seen on its third visit: the note stays four seconds, dries over 1.4 and is then dismissed,
    // even when it left the screen meanwhile.
    dryingAdvisory_ = advisory->identity;
    advisoryFade_->setValue(0);
    if (advisoryDrying_)
        clock_.cancel(*advisoryDrying_);
    advisoryDrying_ = clock_.scheduleAfter(DragAdvisoryInk::kDryAfter, this, [this] {
        advisoryFade_->animateTo(1, Animation::timed(TimedCurve::Ease::easeIn, DragAdvisoryInk::kDryingSeconds));
        // The second step stores its timer in the same member, so cancelling that member reaches
        // whichever of the two steps is pending.
        advisoryDrying_ = clock_.scheduleAfter(DragAdvisoryInk::kDryingSeconds, this, [this] {
            advisoryDrying_.reset();
            arch_.dismissDragAdvisory();
        });
    });
}

// The hovered card is remembered by day and render id and searched for at each request. After a
// new layout this gives its current frame, or nothing if it has left the column.
std::optional<WeekGridView::HoveredCard> WeekGridView::hoveredCard()
{
    if (!hovering_)
        return std::nullopt;
    const auto found = columns_.find(hovering_->dayOffset);
    if (found == columns_.end())
        return std::nullopt;
    for (const AccurateTaskLayout& card : found->second->cards()) {
        if (card.renderID == hovering_->renderID)
            return HoveredCard{card.block, QRectF(card.x, card.y, card.width, card.height).translated(columnOrigin(hovering_->dayOffset))};
    }
    return std::nullopt;
}

// The done control is offered for a large enough hovered card, and withheld while a panel is open,
// a card is carried or this card is just being completed. The painting and the click test both ask
// here, so the control cannot be clicked where it is not shown.
std::optional<QRectF> WeekGridView::completionControlRect() const
{
    auto* self = const_cast<WeekGridView*>(this);
    const std::optional<HoveredCard> card = self->hoveredCard();
    if (!card || !CompletionControlPainter::isOffered(card->frame) || !panels_->stack().empty() || completing_ == hovering_
        || drag_->carriedTaskID())
        return std::nullopt;
    return CompletionControlPainter::disc(card->frame);
}

void WeekGridView::completeHoveredCard()
{
    const std::optional<HoveredCard> card = hoveredCard();
    if (!card || completing_ == hovering_)
        return;
    BowlTone::shared().play();
    // Marked before the state is told, because completing changes the plan and may bring this view
    // to repaint or be asked again within that call.
    completing_ = hovering_;
    update();
    arch_.completeByDrag(card->block);
    // The control stays away two seconds, so a second tap cannot complete the next portion.
    if (completingReset_)
        clock_.cancel(*completingReset_);
    completingReset_ = clock_.scheduleAfter(2.0, this, [this] {
        completingReset_.reset();
        completing_.reset();
        update();
    });
}

// The watch is tied to a particular presenter, so replacing the presenter has to renew it as well.
void WeekGridView::setPanelPresenter(PanelPresenter& presenter)
{
    panels_ = &presenter;
    watchPanels();
}

void WeekGridView::watchPanels()
{
    // A panel opening takes the hover (and with it the done control) away at once.
    disconnect(panelWatch_);
    panelWatch_ = connect(panels_, &PanelPresenter::stackChanged, this, [this] {
        if (panels_->stack().empty())
            return;
        for (auto* timer : {&hoverIntent_, &hoverLeaveGrace_}) {
            if (*timer)
                clock_.cancel(**timer);
            timer->reset();
        }
        hoverCandidate_.reset();
        if (hovering_) {
            sliceHover_->release(hovering_->taskID);
            hovering_.reset();
        }
        update();
    });
}

std::vector<std::pair<int, QString>> WeekGridView::shimmeringCards() const
{
    std::vector<std::pair<int, QString>> cards;
    for (const auto& entry : shimmerStarts_)
        cards.push_back(entry.first);
    return cards;
}

double WeekGridView::replanGlow(int dayOffset, const QString& renderID) const
{
    const auto found = replanGlows_.find({dayOffset, renderID});
    return found == replanGlows_.end() ? 0.0 : found->second.glowOpacity(effectsNow());
}

// Makes the column of the given day glow and puts out the glow of the others; no day puts out all
// of them. With animations off the change is dated ten seconds back, so it is already complete at
// the next paint.
void WeekGridView::setSealingDay(std::optional<platform::Date> day)
{
    sealingDay_ = day;
    const double now = effectsNow() - (MirnMotion::animationsEnabled() ? 0.0 : 10.0);
    const platform::Calendar current = calendar();
    for (const auto& [offset, column] : columns_)
        gatherSweeps_[offset].setActive(day && current.isSameDay(column->date(), *day), now);
    update();
}

double WeekGridView::gatherGlow(int dayOffset) const
{
    const auto found = gatherSweeps_.find(dayOffset);
    return found == gatherSweeps_.end() ? 0.0 : found->second.glowOpacity(effectsNow());
}

void WeekGridView::replanningChanged()
{
    // With animations off the glow lands at once: its change is placed well in the past.
    const double now = effectsNow() - (MirnMotion::animationsEnabled() ? 0.0 : 10.0);
    const bool replanning = arch_.isReplanning();
    const std::set<QString>& affected = arch_.affectedReplanTaskIDs();
    // Membership is read at the change only: a card touched later in the same replan stays dark.
    // (A column not prepared since the plan changed still holds the cards it shows.)
    for (const auto& [offset, column] : columns_) {
        for (const AccurateTaskLayout& card : column->cards())
            replanGlows_[{offset, card.renderID}].setReplanning(replanning, affected.contains(card.block->taskID()), now);
    }
    // Every glow still lit goes out, also one whose card has left its column meanwhile.
    if (!replanning) {
        // The loop above reaches cards that still exist. Glows are filed by day and render id and
        // can outlast their card, so this second pass switches off the rest.
        for (auto& entry : replanGlows_)
            entry.second.setReplanning(false, false, now);
    }
    update();
}

// The effects have their own helper object as subscriber, separate from the view's own
// subscription in followFrameClock. The two can then start and stop independently, and deleting
// the helper also ends its connection.
void WeekGridView::followEffectFrames(bool follow)
{
    if (follow == (effectFrames_ != nullptr))
        return;
    FrameClock& frames = FrameClock::shared();
    if (follow) {
        effectFrames_ = new QObject(this);
        frames.subscribe(effectFrames_);
        connect(&frames, &FrameClock::tick, effectFrames_, [this] { update(); });
    } else {
        frames.unsubscribe(effectFrames_);
        delete effectFrames_;
        effectFrames_ = nullptr;
    }
}

// The pacer is created on first need and reused. One already running is not started again, since
// this is called at each paint and a restart would throw the dots back to their first step.
void WeekGridView::followThinking(std::optional<double> since)
{
    if (!since) {
        if (thinkingPacer_)
            thinkingPacer_->stop();
        return;
    }
    if (!thinkingPacer_) {
        thinkingPacer_ = new FramePacer(ThinkingDotsWave::kTickMs / 1000.0, this);
        connect(thinkingPacer_, &FramePacer::paced, this, [this] { update(); });
    }
    if (!thinkingPacer_->isRunning())
        thinkingPacer_->start(*since);
}

double WeekGridView::effectsNow() const
{
    return FrameClock::shared().now();
}

// Draws glows, the sealing sweep, shimmer and the done control over the finished columns, and
// notes whether anything is still moving. That note alone decides if further frames are asked for,
// so a still grid does not repaint by itself.
void WeekGridView::paintCardEffects(QPainter& painter, bool dark, const std::vector<int>& inView, bool cardsMoving)
{
    const double now = effectsNow();
    const std::set<QString>& affected = arch_.affectedReplanTaskIDs();
    const QColor glow = MirnPalette::gold.resolve(dark);
    bool moving = false;
    for (auto entry = replanGlows_.begin(); entry != replanGlows_.end();) {
        // A glow that has gone out for good is forgotten.
        if (!arch_.isReplanning() && !entry->second.isAnimating(now) && entry->second.glowOpacity(now) <= 0)
            entry = replanGlows_.erase(entry);
        else
            ++entry;
    }
    for (const int offset : inView) {
        const auto found = columns_.find(offset);
        if (found == columns_.end() || replanGlows_.empty())
            continue;
        const DayColumn& column = *found->second;
        const QPointF origin = columnOrigin(offset);
        for (size_t i = 0; i < column.cards().size(); ++i) {
            const AccurateTaskLayout& card = column.cards()[i];
            const auto lit = replanGlows_.find({offset, card.renderID});
            if (lit == replanGlows_.end() || (i < column.hiddenCards().size() && column.hiddenCards()[i]))
                continue;
            const QRectF frame = QRectF(card.x, card.y, card.width, card.height).translated(origin);
            lit->second.paint(painter, frame, glow, affected.contains(card.block->taskID()), now);
            moving = moving || lit->second.isAnimating(now);
        }
    }
    // The sealed day's cards gather: one sweep over every card of the column at once.
    for (const int offset : inView) {
        const auto sweep = gatherSweeps_.find(offset);
        const auto found = columns_.find(offset);
        if (sweep == gatherSweeps_.end() || found == columns_.end() || sweep->second.glowOpacity(now) <= 0)
            continue;
        const DayColumn& column = *found->second;
        const QPointF origin = columnOrigin(offset);
        for (size_t i = 0; i < column.cards().size(); ++i) {
            if (i < column.hiddenCards().size() && column.hiddenCards()[i])
                continue;
            const AccurateTaskLayout& card = column.cards()[i];
            sweep->second.paint(painter, QRectF(card.x, card.y, card.width, card.height).translated(origin), glow, 0.55, 0.85, now);
        }
        moving = moving || sweep->second.isAnimating(now);
    }
    // A card whose task is being read shimmers, its cycle counted from when it was first drawn so.
    // Once the reading is done the band fades out over a quarter second rather than stopping.
    const std::set<QString>& refining = arch_.refiningTaskIDs();
    std::map<std::pair<int, QString>, Shimmer> shimmering;
    if (!refining.empty() || !shimmerStarts_.empty()) {
        for (const int offset : inView) {
            const auto found = columns_.find(offset);
            if (found == columns_.end())
                continue;
            const QPointF origin = columnOrigin(offset);
            for (const AccurateTaskLayout& card : found->second->cards()) {
                const std::pair<int, QString> key{offset, card.renderID};
                const auto was = shimmerStarts_.find(key);
                Shimmer shimmer;
                if (refining.contains(card.block->taskID())) {
                    // A fresh reading starts its sweep from the leading side.
                    const bool running = was != shimmerStarts_.end() && !was->second.endedAt;
                    shimmer.startedAt = running ? was->second.startedAt : now;
                } else if (was != shimmerStarts_.end()) {
                    shimmer = was->second;
                    if (!shimmer.endedAt)
                        shimmer.endedAt = now;
                    // When the fade is over the card is not entered in the new table, which is how
                    // its shimmer comes to an end.
                    if (now - *shimmer.endedAt >= NLPShimmerOverlay::kFadeOut)
                        continue;
                } else {
                    continue;
                }
                shimmering.emplace(key, shimmer);
                const double opacity = shimmer.endedAt ? NLPShimmerOverlay::fadeOutOpacity(now - *shimmer.endedAt) : 1.0;
                const QRectF frame = QRectF(card.x, card.y, card.width, card.height).translated(origin);
                QPainterPath shape;
                shape.addRoundedRect(frame, 7, 7);
                painter.save();
                // The clip is intersected and not replaced, so the band stays inside both the
                // card's rounded corners and the strip already set as the clip.
                painter.setClipPath(shape, Qt::IntersectClip);
                NLPShimmerOverlay::paintBand(painter, frame, NLPShimmerOverlay::phase(now, shimmer.startedAt), opacity);
                painter.restore();
            }
        }
    }
    // The table is built afresh in each frame from the cards in view. A card scrolled away
    // therefore loses its entry, and a shimmer still due begins anew when the card returns.
    shimmerStarts_ = std::move(shimmering);
    moving = moving || !shimmerStarts_.empty();
    if (const auto control = completionControlRect()) {
        CompletionControlPainter::paint(painter, *control, controlFade_->value(), dark);
    }
    followEffectFrames(moving || cardsMoving);
}

// Sets or releases the layout shown in place of the live plan and lays out the columns. Releasing
// where nothing is held returns at once, which lets callers do so freely without causing a layout
// pass.
void WeekGridView::setOverride(const std::optional<std::vector<ScheduledBlockRef>>& blocks)
{
    if (!blocks && !displayedScheduleOverride_)
        return;
    displayedScheduleOverride_ = blocks;
    // Releasing during a written change begins its second phase: the old cards have gone and the
    // new ones are inked in, so their strokes are timed from this moment.
    if (quillPlan_ && !blocks)
        quillPhaseStartedAt_ = FrameClock::shared().now();
    planChanged();
}

// Does the work of setOverride for a plan that is probably on screen already, skipping columns
// whose cards would come out the same. It raises the pass counter like planChanged, so the ghost
// block handler does not lay everything out again.
void WeekGridView::holdShownPlan(const std::vector<ScheduledBlockRef>& shown)
{
    displayedScheduleOverride_ = shown;
    ++planPasses_;
    const platform::Calendar current = calendar();
    // The plan held is most often the one the columns were just prepared from, kept as copies: laying
    // them out again would give the same cards (the new plan follows a moment later and refreshes them
    // all). A sealed day's column shows its sealed plan, which differs, and takes the held one.
    const auto sameBlocks = [](const std::vector<ScheduledBlockRef>& a, const std::vector<ScheduledBlockRef>& b) {
        // The four-iterator form also compares lengths, so a plan with one block more is not taken
        // for equal. Identical pointers settle the question before contents are compared.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ScheduledBlockRef& x, const ScheduledBlockRef& y) {
            return x == y || (x && y && MirnArch::sameBlockContent(*x, *y));
        });
    };
    for (auto& entry : columns_) {
        DayColumn& column = *entry.second;
        if (column.isPrepared() && sameBlocks(column.dayBlocks(), dayTaskBlocks(shown, column.date(), current)))
            continue;
        column.invalidate();
        ensureEvents(column);
        prepareColumn(column);
    }
    update();
}

// A change that arrives while the app is inactive is held back with its old layout. Returning
// gives it 0.9 seconds before it is played, provided the grid is visible.
void WeekGridView::setAppIsActive(bool active)
{
    if (active == appIsActive_)
        return;
    appIsActive_ = active;
    if (active && arch_.weekViewIsVisible())
        clock_.scheduleAfter(0.9, this, [this] { handlePendingScheduleChange(); });
}

void WeekGridView::takeAnimationEvent()
{
    const auto& event = arch_.scheduleAnimationEvent();
    if (!event)
        return;
    const int revision = arch_.scheduleRevision();
    const int previous = lastHandledScheduleRevision_;
    // The revision is stored before the handling starts. Suppose both signals come for revision 7:
    // the first stores 7 and plays the change, the second finds 7 already stored and does nothing,
    // even if it arrives in the middle of the first.
    lastHandledScheduleRevision_ = revision;
    if (previous != revision)
        handleScheduleChange(event->id);
}

void WeekGridView::handlePendingScheduleChange()
{
    // A change being written is left to finish. This call comes from a delayed timer and could
    // otherwise cut into a run that began during the wait.
    if (quillPlan_)
        return;
    const auto& event = arch_.scheduleAnimationEvent();
    handleScheduleChange(event ? std::optional<QUuid>(event->id) : std::nullopt);
}

// In quiet mode the state is told that the week is not visible, though the widget may be. Leaving
// it restores the true visibility and, after a pause, plays what is still outstanding.
void WeekGridView::setQuietsScheduleAnimation(bool quiet)
{
    if (quiet == quietsScheduleAnimation_)
        return;
    quietsScheduleAnimation_ = quiet;
    if (quiet) {
        arch_.setWeekViewIsVisible(false);
        return;
    }
    arch_.setWeekViewIsVisible(isVisible());
    clock_.scheduleAfter(0.7, this, [this] { handlePendingScheduleChange(); });
}

void WeekGridView::setTomorrowSlipHeight(int height, double trailingRoom)
{
    if (height == tomorrowSlipHeight_ && trailingRoom == markTrailingRoom_)
        return;
    tomorrowSlipHeight_ = height;
    markTrailingRoom_ = trailingRoom;
    placeShortfallMark();
}

bool WeekGridView::showsShortfallMark() const
{
    return arch_.weekShortfallMarkSurface().has_value();
}

// Decides how a new plan appears, by comparing it with the one last presented. In order: quiet
// mode and a first plan are shown directly, a run already playing this plan is left alone, an
// unchanged plan just frees the view, a hidden or inactive view keeps the old layout, and
// otherwise a run is started.
void WeekGridView::handleScheduleChange(const std::optional<QUuid>& eventID)
{
    const std::vector<ScheduledBlockRef> next = arch_.ghostBlocks();
    // Under the ritual's panel a change is shown as it is, with no run behind the paper.
    if (quietsScheduleAnimation_) {
        if (!appIsActive_)
            return;
        setOverride(std::nullopt);
        if (eventID)
            arch_.clearScheduleAnimationEvent(*eventID);
        arch_.presentSchedule(next);
        return;
    }
    if (arch_.lastPresentedSchedule.empty()) {
        if (eventID)
            arch_.clearScheduleAnimationEvent(*eventID);
        arch_.presentSchedule(next);
        return;
    }
    // The state sets the plan before it announces the change, so the plan alone may already have
    // started the run that plays it: the announcement then changes nothing and must not cut it short.
    if (quillPlan_ && eventID && weekChangedTaskIDs(arch_.lastPresentedSchedule, next).empty()) {
        // A drop is laid out before the state names it the person's: its card, taken for one the plan
        // wrote, would vanish and be inked in again from a first stroke; it settles where it was put.
        if (const std::optional<QString> dragged = arch_.pendingUserDragTaskID) {
            arch_.pendingUserDragTaskID.reset();
            const bool arrives = std::any_of(quillPlan_->arrivals.begin(), quillPlan_->arrivals.end(),
                                             [&](const WeekQuillPlan::Arrival& arrival) { return arrival.taskID == *dragged && !arrival.viaUserDrag; });
            if (arrives) {
                // The plan of strokes is built again from the same two schedules, this time naming
                // the dragged task. quillPrevious_ is needed because the schedule last presented
                // is by now the new one.
                quillPlan_ = WeekQuillPlan::build(quillPrevious_, next, dragged, calendar());
                update();
            }
        }
        handledScheduleEventIDs_.insert(*eventID);
        arch_.clearScheduleAnimationEvent(*eventID);
        return;
    }
    if (quillPlan_) {
        // A different change interrupts the current run. The new run id makes the old run's timers
        // find a mismatch and do nothing when they fire, so they cannot release the next run's
        // layout early.
        quillRunID_ = QUuid::createUuid();
        quillPlan_.reset();
        setOverride(std::nullopt);
    }
    const std::vector<ScheduledBlockRef> previous = arch_.lastPresentedSchedule;
    const std::set<QString> changed = weekChangedTaskIDs(previous, next);
    if (changed.empty()) {
        arch_.pendingUserDragTaskID.reset();
        if (eventID)
            arch_.clearScheduleAnimationEvent(*eventID);
        setOverride(std::nullopt);
        return;
    }
    // The new plan is not marked as presented here. The difference therefore remains and is found
    // again by handlePendingScheduleChange when the view is shown or the app becomes active.
    if (!arch_.weekViewIsVisible() || !appIsActive_) {
        setOverride(previous);
        arch_.pendingUserDragTaskID.reset();
        return;
    }
    // The dragged task's name is taken and cleared together, so that it affects this change and
    // not a later one.
    const std::optional<QString> dragged = arch_.pendingUserDragTaskID;
    arch_.pendingUserDragTaskID.reset();
    // Under reduced motion no ink is written, so the plan of strokes is not worked out at all.
    const bool quiet = MirnMotion::reduceMotion();
    const WeekQuillPlan plan = quiet ? WeekQuillPlan{} : WeekQuillPlan::build(previous, next, dragged, calendar());
    if (quiet || plan.isEmpty()) {
        startQuietRun(changed, previous, eventID);
    } else {
        quillPrevious_ = previous;
        startQuillRun(plan, eventID);
    }
    // Presenting comes last on purpose: startQuillRun still reads the schedule last presented as
    // the old layout that its departing cards leave from.
    arch_.presentSchedule(next);
}

// A change without ink, on a fixed timetable: the old layout is held and its changed cards begin
// to glow, the new layout appears at 0.15 seconds, the glow is told to go out at 0.52 and the
// event is cleared at 0.62.
void WeekGridView::startQuietRun(const std::set<QString>& changed, const std::vector<ScheduledBlockRef>& previous,
                                 const std::optional<QUuid>& eventID)
{
    if (changed.empty()) {
        setOverride(std::nullopt);
        return;
    }
    if (eventID)
        handledScheduleEventIDs_.insert(*eventID);
    holdShownPlan(previous);
    // The affected ids must be set before the flag, because replanningChanged reads them at the
    // moment the flag changes and does not look again later in the run.
    arch_.setAffectedReplanTaskIDs(changed);
    arch_.setIsReplanning(true);
    clock_.scheduleAfter(0.15, this, [this] { setOverride(std::nullopt); });
    clock_.scheduleAfter(0.52, this, [this] { arch_.setIsReplanning(false); });
    if (eventID)
        clock_.scheduleAfter(0.62, this, [this, id = *eventID] { arch_.clearScheduleAnimationEvent(id); });
}

void WeekGridView::startQuillRun(const WeekQuillPlan& plan, const std::optional<QUuid>& eventID)
{
    if (eventID)
        handledScheduleEventIDs_.insert(*eventID);
    const QUuid runID = QUuid::createUuid();
    quillRunID_ = runID;
    const bool departs = !plan.departures.empty();
    quillPlan_ = plan;
    quillPhaseStartedAt_ = FrameClock::shared().now();
    // The old layout stays while its departing cards dry off, then the new one is written in.
    if (departs) {
        displayedScheduleOverride_ = arch_.lastPresentedSchedule;
        planChanged();
        // Each delayed step compares the run id it was given with the current one, so a step
        // belonging to an interrupted run has no effect.
        clock_.scheduleAfter(0.75, this, [this, runID] {
            if (quillRunID_ == runID)
                setOverride(std::nullopt);
        });
    } else {
        setOverride(std::nullopt);
        // Set again here because setOverride leaves the time untouched when no layout was being
        // held, and laying out the columns may have taken a while since it was first set.
        quillPhaseStartedAt_ = FrameClock::shared().now();
    }
    followFrameClock(true);
    clock_.scheduleAfter(plan.runLength(departs ? 0.75 : 0.0), this, [this, runID, eventID] {
        if (quillRunID_ != runID)
            return;
        quillPlan_.reset();
        followFrameClock(false);
        if (eventID)
            arch_.clearScheduleAnimationEvent(*eventID);
        update();
    });
    update();
}

// Gives each card its part in the running change, in card order. Whether an override is held tells
// the plan if the column currently shows the old or the new layout. With no run the roles are
// emptied, or the last ones would stay on the cards.
void WeekGridView::decorateColumn(DayColumn& column)
{
    if (!quillPlan_) {
        column.setQuillRoles({}, 0);
        return;
    }
    const platform::Calendar current = calendar();
    std::vector<std::optional<QuillRole>> roles;
    roles.reserve(column.cards().size());
    for (const AccurateTaskLayout& card : column.cards())
        roles.push_back(quillPlan_->roleFor(card.renderID, column.date(), displayedScheduleOverride_.has_value(), current));
    column.setQuillRoles(std::move(roles), quillPhaseStartedAt_);
    column.setQuillNow(FrameClock::shared().now());
}

void WeekGridView::followFrameClock(bool follow)
{
    if (follow == followingFrames_)
        return;
    followingFrames_ = follow;
    FrameClock& frames = FrameClock::shared();
    if (follow) {
        frames.subscribe(this);
        connect(&frames, &FrameClock::tick, this, qOverload<>(&QWidget::update));
    } else {
        // Disconnects the tick from the view alone. The effects' connection has its helper object
        // as receiver and goes on working.
        disconnect(&frames, &FrameClock::tick, this, nullptr);
        frames.unsubscribe(this);
    }
}

// Selects a task without a tapped card, or clears the selection. The block, frame and edge details
// of an earlier tap are cleared too, so the panel does not attach itself to a card that has
// nothing to do with the new selection.
void WeekGridView::selectTask(const std::optional<UnifiedTask>& task)
{
    selectedTask_ = task;
    selectedTaskPastEdge_ = false;
    selectedTaskEdgeTime_.reset();
    selectedTaskBlock_.reset();
    selectedTaskGridRect_ = QRectF();
    Q_EMIT selectedTaskChanged();
}

// Opens the practice's sheet beside its card unless one is already open. A missing practice still
// opens the sheet, just without one chosen. On dismissal the selection is cleared without a
// signal, and the panel id with it, so the next tap can open a panel again.
void WeekGridView::openPracticePanel()
{
    if (!selectedHabitID_ || practiceEditPanelID_)
        return;
    HabitStore& store = arch_.habitStore();
    const std::optional<Habit> practice = store.habit(*selectedHabitID_);
    if (!practice)
        gridLogger().error("practice block tap: no practice for id, opening the practices list instead");
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = HabitManagementSheet::kPanelWidth;
    panel.placement = MirnPanelPlacement::anchored(QStringLiteral("practiceBlock"));
    MirnArch* arch = &arch_;
    platform::Clock* clock = &clock_;
    HabitStore* practices = &store;
    panel.content = [arch, clock, practices, practice](std::function<void()>) -> QWidget* {
        return new HabitManagementSheet(*practices, *arch, *clock, false, practice);
    };
    QPointer<WeekGridView> self(this);
    panel.onDismiss = [self] {
        if (!self)
            return;
        self->practiceEditPanelID_.reset();
        self->selectedHabitID_.reset();
        self->selectedHabitBlock_.reset();
        self->selectedHabitGridRect_ = QRectF();
        self->anchors_->removeRect(MirnPanelAnchor{QStringLiteral("practiceBlock")});
    };
    practiceEditPanelID_ = panel.id;
    panels_->present(std::move(panel));
}

void WeekGridView::openTaskPanel()
{
    if (!selectedTask_ || !preferences_)
        return;
    const std::shared_ptr<platform::Reminder> reminder = selectedTask_->reminder();
    // Task details are created if the task has none yet. If that yields nothing there is no panel,
    // because both the sheet and its commit work on these details.
    std::shared_ptr<TaskMeta> meta = selectedTask_->meta();
    if (!meta)
        meta = arch_.ensureTaskMeta(*reminder);
    if (!meta)
        return;
    // Selected without a tapped block: not anchored to a block tapped before.
    if (!selectedTaskBlock_)
        anchors_->removeRect(MirnPanelAnchor{QStringLiteral("taskBlock")});
    // The commit is shared by the sheet and the dismissal handler, so it lives on after the sheet
    // is gone and can still be flushed.
    const std::shared_ptr<TaskEditCommit> commit = TaskEditCommit::forReminder(arch_, reminder, meta);
    const ScheduledBlockRef block = selectedTaskBlock_;
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = TaskEditSheet::kPanelWidth;
    panel.placement = MirnPanelPlacement::anchored(QStringLiteral("taskBlock"));
    TaskEditSheet::Services services{arch_, calendarManager_, *preferences_, clock_};
    TaskEditSheet::Opening opening;
    opening.meta = meta;
    opening.reminder = reminder;
    opening.isPastEdge = selectedTaskPastEdge_;
    opening.edgeTime = selectedTaskEdgeTime_;
    opening.commit = commit;
    MirnArch* arch = &arch_;
    opening.onLogTime = [arch, meta, block, taskID = reminder->calendarItemIdentifier](double seconds) {
        // The value given is the new total and not an addition, so the difference is taken before
        // the total is stored. With 1200 seconds logged, entering 1800 adds 600 to the block's
        // progress; entering 900 sets the lower total but takes nothing from the block.
        const double delta = seconds - meta->loggedSeconds();
        arch->setDurationMark(taskID, seconds);
        if (block && delta > 0) {
            block->timerProgressLogged += delta;
            arch->recordTimerProgress(*block, block->timerProgressLogged);
        }
    };
    panel.content = [services, opening](std::function<void()> dismiss) mutable -> QWidget* {
        opening.onRequestClose = std::move(dismiss);
        return new TaskEditSheet(services, opening);
    };
    QPointer<WeekGridView> self(this);
    const QUuid id = panel.id;
    panel.onDismiss = [self, arch, commit, id, taskID = reminder->calendarItemIdentifier] {
        if (self) {
            // The id is compared first, so the closing of an earlier panel does not clear the
            // record of one opened after it.
            if (self->taskEditPanelID_ == id)
                self->taskEditPanelID_.reset();
            self->selectedTaskGridRect_ = QRectF();
            self->anchors_->removeRect(MirnPanelAnchor{QStringLiteral("taskBlock")});
            if (self->selectedTask_) {
                self->selectedTask_.reset();
                self->selectedTaskBlock_.reset();
                Q_EMIT self->selectedTaskChanged();
            }
        }
        // These two steps stand outside the check on the view, so pending edits are written even
        // if the grid was destroyed while the panel was open.
        arch->markLoggedSecondsSeen(taskID);
        commit->flush();
    };
    taskEditPanelID_ = panel.id;
    panels_->present(std::move(panel));
}

// Creates the mark on first need, then updates its line, places it and fades it in if it was
// hidden. With no surface it is faded out and its anchor removed, but the object is kept for
// later. The change signal is sent in both cases.
void WeekGridView::updateShortfallMark()
{
    const auto& surface = arch_.weekShortfallMarkSurface();
    if (!surface) {
        if (shortfallMark_) {
            fadeOut(shortfallMark_, MirnMotion::gentleMs);
            anchors_->removeRect(MirnPanelAnchor{QStringLiteral("shortfallMark")});
        }
        Q_EMIT shortfallMarkChanged();
        return;
    }
    if (!shortfallMark_) {
        // The mark sits in the page's bottom band, below the grid's rows, so it covers no block or meeting.
        QPointer<WeekGridView> self(this);
        shortfallMark_ = new WeekShortfallMark(
            surface->markLine,
            [self] {
                if (self)
                    self->setShortfallReadOpen(true);
            },
            parentWidget() ? parentWidget() : this);
        shortfallMark_->hide();
        reportPanelAnchor(shortfallMark_, MirnPanelAnchor{QString::fromLatin1(kShortfallSlipAnchor)}, *anchors_);
    }
    shortfallMark_->setMarkLine(surface->markLine);
    placeShortfallMark();
    if (!shortfallMark_->isVisible())
        fadeIn(shortfallMark_, MirnMotion::gentleMs);
    shortfallMark_->raise();
    Q_EMIT shortfallMarkChanged();
}

void WeekGridView::placeShortfallMark()
{
    if (!shortfallMark_)
        return;
    // Its paper 18 from the trailing edge, or beside tomorrow's slip while the slip holds its place,
    // and on the slip paper's line, 30 above the bottom edge (not counting the room kept for its shadow).
    QWidget* host = shortfallMark_->parentWidget();
    const QSize size = shortfallMark_->sizeHint();
    const int right = host->width() - 18 - static_cast<int>(std::lround(markTrailingRoom_));
    // The widget is 10 larger than its paper on each side. In a host 1000 wide, with a width of
    // 200 and no extra room, right is 982 and the left edge 792; the widget ends at 992 and its
    // paper at 982, which is 18 from the edge.
    shortfallMark_->setGeometry(right - size.width() + 10, host->height() - 30 - size.height() + 10, size.width(),
                                size.height());
    if (arch_.weekShortfallMarkSurface()) {
        const QWidget* top = window();
        // The anchor takes the paper and not the widget, so a panel attaches to the visible edge
        // and not to the room left around it.
        const QRectF paper = QRectF(shortfallMark_->geometry()).adjusted(10, 10, -10, -10);
        const QRectF rect = top && top != host ? QRectF(host->mapTo(top, paper.topLeft()), paper.size()) : paper;
        anchors_->setRect(rect, MirnPanelAnchor{QStringLiteral("shortfallMark")});
    }
}

// Opens or closes the reading panel. Closing goes through the presenter, and the dismissal handler
// then resets the flag and the id, so a panel closed by other means leaves the same state. If
// there is nothing to read, the flag is taken back at once.
void WeekGridView::setShortfallReadOpen(bool open)
{
    if (open == shortfallReadOpen_)
        return;
    shortfallReadOpen_ = open;
    if (!open) {
        if (shortfallPanelID_)
            panels_->dismiss(*shortfallPanelID_);
        return;
    }
    const auto& surface = arch_.weekShortfallSurface();
    if (!surface) {
        shortfallReadOpen_ = false;
        return;
    }
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = 420;
    panel.placement = MirnPanelPlacement::anchored(QStringLiteral("shortfallMark"));
    QPointer<WeekGridView> self(this);
    panel.content = [self, surface = *surface](std::function<void()> dismiss) -> QWidget* {
        return new ShortfallReadView(
            surface,
            [self](const PlanOverflow::Move& move) {
                if (self)
                    self->takeOverflowMove(move);
            },
            std::move(dismiss));
    };
    const QUuid id = panel.id;
    panel.onDismiss = [self, id] {
        if (!self)
            return;
        if (self->shortfallPanelID_ == id)
            self->shortfallPanelID_.reset();
        self->shortfallReadOpen_ = false;
    };
    shortfallPanelID_ = panel.id;
    panels_->present(std::move(panel));
}

// The reading panel is dismissed first, since the move may open a task's panel in its place.
// Moving a deadline is left to the person in that panel, while other kinds of move are applied
// directly.
void WeekGridView::takeOverflowMove(const PlanOverflow::Move& move)
{
    if (shortfallPanelID_)
        panels_->dismiss(*shortfallPanelID_);
    if (const auto* deadline = std::get_if<PlanOverflow::Move::MoveDeadline>(&move.kind)) {
        std::optional<UnifiedTask> found;
        for (const UnifiedTask& task : arch_.unifiedTasks()) {
            if (task.id() == deadline->taskID) {
                found = task;
                break;
            }
        }
        selectTask(found);
        return;
    }
    arch_.applyOverflowMove(move.kind);
}

// Gives the state object a handler that animates a block returning to its former place. The
// handler belongs to the state and not to this view, so it holds guarded pointers. The column
// width is the one at installation, which happens at each show while motion is allowed.
void WeekGridView::installPutBackTravel()
{
    QPointer<WeekTaskDragCoordinator> coordinator(drag_);
    QPointer<MirnArch> arch(&arch_);
    const double dayWidth = metrics().columnWidth(WeekGridConfig::todayIndex);
    arch_.putBackTravelHandler = [coordinator, arch, dayWidth](const QString& taskID, platform::Date fromDay,
                                                                platform::Date fromStart, platform::Date toDay,
                                                                platform::Date toStart) {
        if (!coordinator || !arch)
            return;
        const platform::Calendar calendar = arch->calendar();
        ScheduledBlockRef found;
        for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
            if (block->taskID() == taskID && calendar.isSameDay(block->scheduledTime(), fromDay)) {
                found = block;
                break;
            }
        }
        if (!found)
            return;
        const double hourHeight = WeekGridConfig::hourHeight;
        // With a column 200 wide the card is 184 wide and starts 8 in, leaving 4 percent free on
        // either side. Its height is the duration in hours times the hour height, less 4, but at
        // least 1, so a very short block still has something to draw.
        const QSizeF size(0.92 * dayWidth, std::max(1.0, found->duration() / 3600.0 * hourHeight - 4));
        const double inset = 0.04 * dayWidth;
        const platform::Date now = arch->clock().now();
        const QPointF from(weekColumnIndex(fromDay, now, calendar) * dayWidth + inset,
                           weekYOffset(fromStart, WeekGridConfig::startHour, hourHeight, calendar));
        const QPointF to(weekColumnIndex(toDay, now, calendar) * dayWidth + inset,
                         weekYOffset(toStart, WeekGridConfig::startHour, hourHeight, calendar));
        coordinator->beginPutBackTravel(taskID, fromStart, fromDay, toDay, toStart, from, to, size, found->copy());
    };
}

// Keeps one small mark for each day in view that has its own hours. Marks for other days are
// removed, missing ones are made, and all are placed again, which is why this also runs on every
// scroll.
void WeekGridView::updateChangedDayMarks()
{
    std::set<int> wanted;
    if (metrics().columnCount > 0) {
        const platform::Calendar current = calendar();
        const auto& exceptions = schedulingPreferences().availabilityExceptions.days;
        for (const int offset : columnsInView()) {
            const platform::Date date = current.addingDays(offset, today_);
            if (exceptions.contains(current.dayKey(date)))
                wanted.insert(offset);
        }
    }
    std::erase_if(changedDayMarks_, [&](const auto& entry) {
        if (wanted.contains(entry.first))
            return false;
        entry.second->deleteLater();
        return true;
    });
    const QRectF strip = stripRect();
    for (const int offset : wanted) {
        QWidget*& mark = changedDayMarks_[offset];
        if (!mark) {
            // Offsets count from today, so the gold mark is always the one at offset 0.
            mark = new ChangedDayMarkView(offset == 0 ? MirnPalette::gold : MirnPalette::divider, this);
        }
        const QRectF cell = headerCellRect(offset);
        mark->setGeometry(QRectF(cell.center().x() - 8, cell.bottom() - 6, 16, 6).toAlignedRect());
        // A child widget is not clipped to the strip, so a mark shows only while its whole cell
        // lies inside, with one point of tolerance for rounding. Otherwise it would appear over
        // the hour labels or the margin.
        mark->setVisible(cell.left() >= strip.left() - 1 && cell.right() <= strip.right() + 1);
    }
}

// Works in three steps: read what the days in view should show, match this with the chips that
// exist, and place everything. A scroll uses the days already read; passing true forgets them,
// which is needed after tasks, lists or the date changed.
void WeekGridView::updateHeaderChips(bool reread)
{
    updateChangedDayMarks();
    if (reread)
        headerChipDays_.clear();
    std::set<QString> lists;
    if (preferences_ && metrics().columnCount > 0) {
        const UserPreferences preferences = preferences_->preferences();
        // Chips come from two chosen groups of lists, those kept as plain reminders and those
        // hidden from the tasks page. If both are empty no day is read at all, and existing chips
        // are removed by the comparison below.
        lists = preferences.justReminderListIDs;
        lists.insert(preferences.hiddenTasksPageListIDs.begin(), preferences.hiddenTasksPageListIDs.end());
    }
    const std::vector<int> inView = lists.empty() ? std::vector<int>{} : columnsInView();

    // What each day in view shows, read once per day until the next reread.
    const platform::Calendar current = calendar();
    std::vector<HeaderChipEntry> wanted;
    for (const int offset : inView) {
        auto day = headerChipDays_.find(offset);
        if (day == headerChipDays_.end()) {
            const platform::Date date = current.addingDays(offset, today_);
            const std::vector<ReminderMarkerSupport::DayChip> chips = arch_.markerChips(date, lists);
            std::vector<HeaderChipEntry> entries;
            // At most three reminders a day are taken. The rest have no place in the header and
            // are not counted anywhere here.
            for (size_t i = 0; i < std::min<size_t>(chips.size(), 3); ++i) {
                std::optional<QRgb> color;
                if (const UnifiedTask* task = findTask(arch_.unifiedTasks(), chips[i].taskID))
                    color = arch_.listColor(*task->reminder()).rgba();
                entries.push_back({offset, chips[i].taskID, chips[i].title, color});
            }
            day = headerChipDays_.emplace(offset, std::move(entries)).first;
        }
        wanted.insert(wanted.end(), day->second.begin(), day->second.end());
    }
    // Days far from the view are forgotten; they are read again when they come back.
    if (!inView.empty()) {
        std::erase_if(headerChipDays_, [&](const auto& entry) {
            return entry.first < inView.front() - 7 || entry.first > inView.back() + 7;
        });
    }

    if (wanted != headerChipEntries_) {
        // Keep the chips that still show the same; make the rest.
        std::vector<ReminderMarkerChip*> chips;
        chips.reserve(wanted.size());
        for (const HeaderChipEntry& entry : wanted) {
            ReminderMarkerChip* chip = nullptr;
            // Chips and entries are parallel lists, so index k means the same item in both. A chip
            // taken over is replaced by null in the old list, which keeps two equal entries from
            // sharing one widget and spares it from the deletion below.
            for (size_t k = 0; k < headerChipEntries_.size(); ++k) {
                if (headerChips_[k] && headerChipEntries_[k] == entry) {
                    chip = headerChips_[k];
                    headerChips_[k] = nullptr;
                    break;
                }
            }
            if (!chip) {
                Tone tone = MirnPalette::gold;
                if (entry.color)
                    tone = Tone::of(QColor::fromRgba(*entry.color), QColor::fromRgba(*entry.color));
                chip = new ReminderMarkerChip(entry.title, tone, ReminderMarkerChip::Density::compact, this);
                connect(chip, &ReminderMarkerChip::ringClicked, this, [this, taskID = entry.taskID] {
                    arch_.toggleTaskCompleted(taskID);
                    // Completing a reminder may remove the chip whose signal is still running. The
                    // clean-up uses deleteLater, so that chip outlives its own click.
                    updateHeaderChips(true);
                });
            }
            chips.push_back(chip);
        }
        for (ReminderMarkerChip* gone : headerChips_) {
            if (gone)
                gone->deleteLater();
        }
        headerChips_ = std::move(chips);
        headerChipEntries_ = wanted;
    }

    // Place them: each day's chips stand under the date, the last one just above the header's bottom edge.
    const QRectF strip = stripRect();
    // A chip centred in its day's header cell, set above `y`, which moves on up past it.
    const auto stackChipAbove = [](QWidget* chip, const QRectF& cell, bool inStrip, double& y) {
        const QSize size = chip->sizeHint().boundedTo(QSize(static_cast<int>(cell.width() - 10), 100));
        y -= size.height();
        chip->setGeometry(static_cast<int>(cell.center().x() - size.width() / 2.0), static_cast<int>(y), size.width(),
                          size.height());
        y -= 4;
        chip->setVisible(inStrip);
    };
    // The top of each day's stack of reminder chips, where its all-day chips go on upwards.
    std::map<int, double> stackTop;
    // Entries of one day lie next to each other, so k to end is one day's group. It is placed from
    // the last to the first, working upwards: with chips 20 high the last starts 26 above the
    // cell's bottom and the one before it 50 above, which keeps their reading order.
    for (size_t k = 0; k < headerChips_.size();) {
        const int offset = headerChipEntries_[k].offset;
        size_t end = k;
        while (end < headerChips_.size() && headerChipEntries_[end].offset == offset)
            ++end;
        const QRectF cell = headerCellRect(offset);
        const bool inStrip = cell.left() >= strip.left() - 1 && cell.right() <= strip.right() + 1;
        double y = cell.bottom() - 6;
        for (size_t i = end; i-- > k;) {
            stackChipAbove(headerChips_[i], cell, inStrip, y);
        }
        stackTop[offset] = y;
        k = end;
    }

    // The all-day events of the days in view; those of days out of view are hidden, not dropped.
    std::set<platform::Date> shownDays;
    for (const int offset : columnsInView()) {
        const platform::Date dayStart = current.startOfDay(current.addingDays(offset, today_));
        const auto chips = allDayChips_.find(dayStart);
        if (chips == allDayChips_.end())
            continue;
        shownDays.insert(dayStart);
        const QRectF cell = headerCellRect(offset);
        const bool inStrip = cell.left() >= strip.left() - 1 && cell.right() <= strip.right() + 1;
        const auto top = stackTop.find(offset);
        // All-day chips continue above the reminder chips of the same day, or start at the usual
        // distance from the bottom if there are none.
        double y = top == stackTop.end() ? cell.bottom() - 6 : top->second;
        for (auto it = chips->second.rbegin(); it != chips->second.rend(); ++it) {
            stackChipAbove(*it, cell, inStrip, y);
        }
    }
    for (auto& [day, chips] : allDayChips_) {
        if (shownDays.contains(day))
            continue;
        for (AllDayEventChip* chip : chips)
            chip->hide();
    }
}

// Replaces a day's all-day chips. They are filed by date and not by offset, so they stay with
// their day when today moves on.
void WeekGridView::setAllDayEvents(platform::Date dayStart, std::vector<AllDayEntry> entries)
{
    // Up to two a day: the header has little room under the date.
    if (entries.size() > 2)
        entries.resize(2);
    auto known = allDayEvents_.find(dayStart);
    // Compared after shortening to two entries, so a change in a third event, which is not shown,
    // does not rebuild the widgets. A reload with the same result ends here as well.
    if (known != allDayEvents_.end() && known->second == entries)
        return;
    if (auto chips = allDayChips_.find(dayStart); chips != allDayChips_.end()) {
        for (AllDayEventChip* chip : chips->second)
            chip->deleteLater();
        allDayChips_.erase(chips);
    }
    if (entries.empty()) {
        allDayEvents_.erase(dayStart);
    } else {
        std::vector<AllDayEventChip*> chips;
        for (const AllDayEntry& entry : entries) {
            const QColor colour = QColor::fromRgba(entry.color);
            chips.push_back(new AllDayEventChip(entry.title, Tone::of(colour, colour), this));
        }
        allDayChips_[dayStart] = std::move(chips);
        allDayEvents_[dayStart] = std::move(entries);
    }
    updateHeaderChips();
}

std::vector<AllDayEventChip*> WeekGridView::allDayChips() const
{
    std::vector<AllDayEventChip*> all;
    for (const auto& entry : allDayChips_)
        all.insert(all.end(), entry.second.begin(), entry.second.end());
    return all;
}

}  // namespace mirn
