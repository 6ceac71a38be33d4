/*
 * Shows the Tasks page: a masthead, an optional entry line and a scrolling list of rows grouped in
 * sections. Changes in the state, preferences and calendar meet in TasksView::scheduleRefresh,
 * which has a read-only page model built and passed through showModel to
 * TasksListSurface::rebuild. The surface holds rows as rectangles and makes a TaskRowView when one
 * is first asked for, so a long list costs little; relayout sets the rectangles, and painting and
 * hit tests read them. The page alone keeps which task is expanded, and the surface reads it
 * there. Drags and glides are offsets added while painting.
 */
#include "ui/tasks/TasksView.h"

#include "calendar/CalendarManager.h"
#include "model/MirnPreferencesManager.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Timing.h"
#include "state/MirnArch.h"
#include "ui/kit/AppTab.h"
#include "ui/kit/CalendarFolderAccess.h"
#include "ui/kit/PermissionBannerLogic.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/Masthead.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/tasks/ReminderListsPage.h"
#include "ui/tasks/TaskRowDetailView.h"
#include "ui/tasks/TaskRowView.h"
#include "ui/tasks/TasksEmptyPages.h"
#include "ui/tasks/TasksGlyphs.h"
#include "ui/tasks/TasksListAccessible.h"
#include "ui/tasks/TasksListVisibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace mirn {

namespace {

constexpr double kSectionGap = 26;
constexpr double kTopPadding = 16;
constexpr double kBottomPadding = 32;
// How far the pointer must travel from the press before a drag begins, so that a slightly shaky
// click still counts as a click.
constexpr double kDragThreshold = 18;
// Smallest page y the pointer counts as during a drag, both for where the row is drawn and for
// whether it hovers over its target.
constexpr double kDragFloor = 50;

// The lifted look of a dragged row and its way back: a quick spring without overshoot.
Animation dropSpring()
{
    return Animation::spring(0.18, 1.0);
}

QFont sectionHeaderFont()
{
    QFont font = MirnFont::serif(12);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    return font;
}

// The list fades out under its top 18 and bottom 24 points. The page behind is plain paper, so
// paper ramps over the edges look the same as masking the list and cost one fill each.
class TasksListEdgeFade final : public QWidget {
public:
    static constexpr double kTop = TasksListSurface::kListTopFade;
    static constexpr double kBottom = 24;

    explicit TasksListEdgeFade(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("tasksEdgeFade"));
        // The fade lies over the whole viewport; without this it would swallow the clicks and
        // hovers meant for the rows.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor paper = MirnPalette::paper.in(this);
        QColor clear = paper;
        clear.setAlpha(0);
        QLinearGradient top(0, 0, 0, kTop);
        top.setColorAt(0, paper);
        top.setColorAt(1, clear);
        painter.fillRect(QRectF(0, 0, width(), kTop), top);
        QLinearGradient bottom(0, height() - kBottom, 0, height());
        bottom.setColorAt(0, clear);
        bottom.setColorAt(1, paper);
        painter.fillRect(QRectF(0, height() - kBottom, width(), kBottom), bottom);
    }
};

// The expanded row draws its trash glyph itself; this clear button over it gives the glyph its
// accessible name, its tooltip, keyboard focus and the hover that reddens it.
class TaskRowDeleteButton final : public QAbstractButton {
public:
    explicit TaskRowDeleteButton(std::function<void(bool)> hovered, QWidget* parent)
        : QAbstractButton(parent), hovered_(std::move(hovered))
    {
        setObjectName(QStringLiteral("taskDeleteButton"));
        setAccessibleName(QStringLiteral("Delete task"));
        setToolTip(QStringLiteral("Delete"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        hovered_(true);
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        hovered_(false);
    }

private:
    std::function<void(bool)> hovered_;
};

}  // namespace

// ---- The page

namespace {

// The tab's page is made afresh on each visit: the title orders outlive it, so that a visit after the
// first sorts only the runs whose titles changed.
const std::shared_ptr<TasksTitleOrders>& keptTitleOrders()
{
    static const auto kept = std::make_shared<TasksTitleOrders>();
    return kept;
}

}  // namespace

TasksView::TasksView(Services services, QWidget* parent)
    : QWidget(parent), s_(services), titleOrders_(keptTitleOrders())
{
    setObjectName(QStringLiteral("tasksView"));
    // The paper covers the whole page: what lies beneath is not filled first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    subtitle_ = new QLabel(this);
    subtitle_->setObjectName(QStringLiteral("tasksSubtitle"));
    subtitle_->setFont(PageMasthead::subtitleFont());
    masthead_ = new PageMasthead(QStringLiteral("Tasks"), subtitle_, this);
    listsButton_ = new MastheadGlyphButton(TasksGlyphs::icon(TasksGlyphs::Glyph::listBullet, MirnPalette::inkSecondary.in(this)),
                                           QStringLiteral("Lists"), masthead_);
    listsButton_->setObjectName(QStringLiteral("listsButton"));
    historyButton_ = new MastheadGlyphButton(TasksGlyphs::icon(TasksGlyphs::Glyph::clockArrow, MirnPalette::inkSecondary.in(this)),
                                             QStringLiteral("History"), masthead_);
    historyButton_->setObjectName(QStringLiteral("historyButton"));
    historyButton_->hide();
    masthead_->addTrailing(listsButton_);
    masthead_->addTrailing(historyButton_);
    connect(listsButton_, &QAbstractButton::clicked, this, &TasksView::presentListsPanel);
    connect(historyButton_, &QAbstractButton::clicked, this, &TasksView::presentHistoryPanel);
    layout->addWidget(masthead_);

    content_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 4, 0, 0);
    contentLayout_->setSpacing(0);
    scroll_ = new QScrollArea(content_);
    scroll_->setObjectName(QStringLiteral("tasksScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The surface is stretched to the viewport but not below its minimum height, which relayout
    // sets to the height of the content; that is what makes the list scroll.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The hidden bar still holds the scroll position, and the repaint on scrolling is driven by
    // its valueChanged.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page is passed while still under construction; the surface's constructor stores the
    // reference and does not call into it.
    surface_ = new TasksListSurface(*this, s_);
    scroll_->setWidget(surface_);
    scroll_->viewport()->setAutoFillBackground(false);
    contentLayout_->addWidget(scroll_, 1);
    layout->addWidget(content_, 1);

    // A child of the surface, so it scrolls with the list; relayout places it and decides whether
    // it shows.
    notice_ = new MirnEmptyState(TasksGlyphs::icon(TasksGlyphs::Glyph::eyeSlash, MirnPalette::inkSecondary.in(this)),
                                 QStringLiteral("Every list is off"),
                                 QStringLiteral("Your tasks are still there. Mirn is leaving all of these lists alone, so none "
                                                "of them is planned. Take a look, or turn one back on in Lists."),
                                 QStringLiteral("Take a look"), [this] { peekAtHiddenLists(); }, surface_);
    notice_->setObjectName(QStringLiteral("everyListOffNotice"));
    notice_->hide();
    edgeFade_ = new TasksListEdgeFade(scroll_);
    empty_ = new TasksEmptyPage(scroll_);
    empty_->hide();

    // Section labels stick to the top of the view while the rows move, so a scroll has to repaint
    // the surface and not just the newly exposed strip.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, surface_, qOverload<>(&QWidget::update));

    MirnArch& arch = s_.arch;
    // When several of these fire together, scheduleRefresh folds them into one build.
    for (auto signal : {&MirnArch::unifiedTasksChanged, &MirnArch::ghostBlocksChanged, &MirnArch::mustDoTaskIDsChanged,
                        &MirnArch::undoDeletedTaskIDChanged,
                        &MirnArch::calendarDayKeyChanged, &MirnArch::scheduleRevisionChanged, &MirnArch::objectWillChange})
        connect(&arch, signal, this, &TasksView::scheduleRefresh);
    connect(&s_.preferences, &MirnPreferencesManager::preferencesChanged, this, &TasksView::scheduleRefresh);
    for (auto signal : {&CalendarManager::userListsChanged, &CalendarManager::isRemindersAuthorizedChanged,
                        &CalendarManager::remindersEverGrantedChanged, &CalendarManager::remindersChanged})
        connect(&s_.calendarManager, signal, this, &TasksView::scheduleRefresh);
    // The application asks open editors to save before it quits.
    s_.notifications.addObserver(QString::fromLatin1(kCommitPendingEditsNotification), this, [this](const platform::Notification&) {
        if (expandedTaskID_) {
            if (TaskRowView* row = rowView(*expandedTaskID_))
                row->editor().commitPendingEditsReceived();
        }
    });

    // Comes last because showModel reaches into the subtitle, the surface, the notice, the fade
    // and the empty page made above.
    refresh();
}

TasksView::~TasksView()
{
    // The detail area going away writes what is pending.
    if (expandedTaskID_) {
        // The row views still exist here: child widgets are deleted by the QWidget destructor,
        // which runs after this body.
        if (TaskRowView* row = rowView(*expandedTaskID_))
            row->editor().detailDisappeared();
    }
}

void TasksView::setQuickAddLine(QWidget* line)
{
    // Handing in the line already shown must return here, or the code below would schedule it for
    // deletion.
    if (quickAdd_ == line)
        return;
    if (quickAdd_) {
        contentLayout_->removeWidget(quickAdd_);
        quickAdd_->deleteLater();
    }
    quickAdd_ = line;
    // The content widget becomes the line's parent and so its owner; a null line just leaves the
    // place empty.
    if (line) {
        line->setParent(content_);
        contentLayout_->insertWidget(0, line);
        line->show();
    }
}

void TasksView::setHistoryPresenter(std::function<QUuid()> present)
{
    // An empty function takes the button away again, and presentHistoryPanel then does nothing.
    presentHistory_ = std::move(present);
    historyButton_->setVisible(static_cast<bool>(presentHistory_));
}

void TasksView::setFolderOpener(std::function<void()> open)
{
    openFolder_ = std::move(open);
}

std::set<QString> TasksView::hiddenListIDs() const
{
    // While peeking, nothing counts as hidden, so the model is built with the rows of switched-off
    // lists too.
    if (peeking_)
        return {};
    return s_.preferences.preferences().hiddenTasksPageListIDs;
}

std::optional<bool> TasksView::accessAsk() const
{
    const platform::AuthorizationStatus status =
        s_.calendarManager.store().authorizationStatus(platform::EntityType::reminder);
    // No value means no ask. The ask appears after onboarding when access was granted once and is
    // now less than full; its value says whether the access is restricted, and someone who never
    // granted it gets no ask.
    if (s_.preferences.preferences().hasCompletedOnboarding && s_.calendarManager.remindersEverGranted()
        && status != platform::AuthorizationStatus::fullAccess)
        return status == platform::AuthorizationStatus::restricted;
    return std::nullopt;
}

QString TasksView::subtitle() const
{
    return model_ ? model_->subtitle() : QString();
}

void TasksView::scheduleRefresh()
{
    // A page out of sight is built again when it next shows, once, not on every change behind it.
    if (!isVisible()) {
        staleWhileHidden_ = true;
        return;
    }
    // The refresh already waiting will read the state as it is when it runs, so this change is
    // covered.
    if (refreshPending_)
        return;
    refreshPending_ = true;
    // Within a burst of changes a list of thousands waits a few times what its last build cost, so that
    // the burst is taken in one build and the window stays free most of the time. The first change after
    // a quiet spell (a task typed, a row ticked off) is shown at once, as a short list's always is.
    const bool longList = model_ && model_->openTasks().size() >= kLongList;
    // A last build of 60 ms gives a wait of 240 ms, one of 5 ms is raised to 50, and one of 400 ms
    // is capped at 1000.
    const qint64 burstWait = std::clamp<qint64>(4 * lastRefreshMs_, 50, 1000);
    const bool inBurst = sinceRefresh_.isValid() && sinceRefresh_.elapsed() < burstWait;
    // Even a wait of 0 runs on a later turn of the event loop, so signals sent in one go share a
    // build.
    const int wait = longList && inBurst ? static_cast<int>(burstWait) : 0;
    QTimer::singleShot(wait, this, [this, longList] {
        // A direct refresh ran while this timer waited and has already taken the change in.
        if (!refreshPending_)
            return;
        if (!longList) {
            refresh();
            return;
        }
        // Thousands of rows: the model is made in this turn and the rows laid out from it in the next, so
        // that neither holds the window for the whole build.
        QElapsedTimer cost;
        cost.start();
        // Taken before the build, so that a refresh starting later bumps the counter and this
        // result is thrown away.
        const quint64 generation = ++refreshGeneration_;
        // Cleared before the state is read: a change that arrives between the two turns then
        // schedules a refresh of its own.
        refreshPending_ = false;
        std::shared_ptr<const TasksPageModel> model = buildModel();
        const qint64 built = cost.elapsed();
        platform::nextTurn(this, [this, generation, built, model = std::move(model)] {
            // A page built since makes this model stale; so does a row expanded or closed meanwhile.
            if (generation != refreshGeneration_)
                return;
            // The model was built for another expanded row, so it is dropped and a current one is
            // built and shown in one go.
            if (model->expandedTaskID() != expandedTaskID_) {
                refresh();
                return;
            }
            QElapsedTimer applied;
            applied.start();
            showModel(model);
            // Just the two halves are added up; the pause between the turns is no cost of the
            // build.
            lastRefreshMs_ = built + applied.elapsed();
            sinceRefresh_.start();
        });
    });
}

void TasksView::refreshNow()
{
    refresh();
}

// Builds and shows the page at once. Raising the generation discards a two-turn build halfway
// through, and clearing the pending flag makes a waiting timer return without work.
void TasksView::refresh()
{
    QElapsedTimer cost;
    cost.start();
    const auto measured = qScopeGuard([&] {
        lastRefreshMs_ = cost.elapsed();
        sinceRefresh_.start();
    });
    ++refreshGeneration_;
    refreshPending_ = false;
    showModel(buildModel());
}

std::shared_ptr<const TasksPageModel> TasksView::buildModel()
{
    TasksPageModel::Inputs inputs = TasksPageModel::inputsFrom(s_.arch, hiddenListIDs());
    inputs.titleOrders = titleOrders_;
    // An expanded task that left the open tasks no longer holds its pin.
    if (expandedTaskID_ && !findTask(inputs.tasks, *expandedTaskID_)) {
        expandedTaskID_.reset();
        pinnedGroup_.reset();
    }
    // Passed on after the check above, so the model is never told of an expanded task that is
    // missing from its own tasks.
    inputs.expandedTaskID = expandedTaskID_;
    inputs.pinnedGroup = pinnedGroup_;
    return std::make_shared<const TasksPageModel>(std::move(inputs));
}

void TasksView::showModel(std::shared_ptr<const TasksPageModel> model)
{
    staleWhileHidden_ = false;
    model_ = std::move(model);
    // buildModel checked the model's input; this checks the open tasks it ended up with, so that
    // rebuild below is not asked to expand a row that is gone.
    if (expandedTaskID_ && !findTask(model_->openTasks(), *expandedTaskID_)) {
        expandedTaskID_.reset();
        pinnedGroup_.reset();
    }
    subtitle_->setText(model_->subtitle());
    QPalette palette = subtitle_->palette();
    palette.setColor(QPalette::WindowText, MirnPalette::headerInkSecondary.in(this));
    subtitle_->setPalette(palette);

    const std::optional<bool> ask = accessAsk();
    // The ask page is made anew when the answer changes, counting no ask, ask and restricted as
    // three answers; otherwise the one on show stays.
    if (ask != shownAccess_) {
        delete access_;
        access_ = nullptr;
        if (ask) {
            access_ = new TasksReminderAccessAskPage(*ask, [this] {
                if (openFolder_) {
                    openFolder_();
                    return;
                }
                PermissionBannerLogic::openSettings(QUrl::fromLocalFile(
                    CalendarFolderAccess::nearestExistingFolder(s_.calendarManager.store().rootPath())).toString());
            }, this);
            static_cast<QVBoxLayout*>(layout())->addWidget(access_, 1);
            access_->show();
        }
        shownAccess_ = ask;
    }
    // The ask takes the place of the list and the entry line; the masthead stays.
    content_->setVisible(!ask);

    surface_->rebuild(model_, expandedTaskID_, model_->everyListIsOff());
    // The empty page comes and goes with a fade; the first pass shows it as it is.
    const bool empty = !model_->hasOpenTasks();
    // Before the first pass shownEmpty_ has no value; a page out of sight is switched without a
    // fade, since no one would see it.
    if (!shownEmpty_ || !isVisible())
        empty_->setVisible(empty);
    else if (empty != *shownEmpty_)
        empty ? fadeIn(empty_, 280) : fadeOut(empty_, 280);
    shownEmpty_ = empty;
    placeOverlays();
    update();
}

// Opens or closes a row by changing the page's record and refreshing; rebuild then opens the row
// and its detail. Expanding a second task replaces the first, whose detail writes what is pending
// as it is dropped.
void TasksView::setExpanded(const QString& taskID, bool expanded)
{
    if (expanded) {
        // The task's present group is kept and handed to the models built while the row is open.
        if (const UnifiedTask* task = findTask(model_->openTasks(), taskID))
            pinnedGroup_ = TasksPageModel::currentGroup(s_.arch, *task);
        expandedTaskID_ = taskID;
    } else if (expandedTaskID_ == taskID) {
        expandedTaskID_.reset();
        pinnedGroup_.reset();
    } else {
        // A request to close a row that is no longer the open one is ignored; such requests can
        // arrive a turn late and must not close its successor.
        return;
    }
    refresh();
}

// The result tells the caller whether anything closed, so Escape is taken just when it had an
// effect.
bool TasksView::collapseExpandedRow()
{
    if (!expandedTaskID_)
        return false;
    setExpanded(*expandedTaskID_, false);
    return true;
}

void TasksView::peekAtHiddenLists()
{
    // Peeking lasts until the page is next shown. The fade plays when it begins and not when it is
    // asked for again.
    const bool wasPeeking = peeking_;
    peeking_ = true;
    refresh();
    if (!wasPeeking)
        surface_->revealRows();
}

TaskRowView* TasksView::rowView(const QString& taskID) const
{
    return surface_->row(taskID);
}

TaskRowDetailView* TasksView::detailView() const
{
    return surface_->detail();
}

QLineEdit* TasksView::titleField() const
{
    return surface_->titleField();
}

// Covers the task's line without an open detail area, in the page's coordinates; empty when the
// task has no place.
QRectF TasksView::rowLineRect(const QString& taskID) const
{
    const TasksListSurface::RowPlace* place = surface_->place(taskID);
    if (!place)
        return {};
    const QPointF topLeft = surface_->mapTo(this, place->rect.topLeft().toPoint());
    return QRectF(topLeft, QSizeF(place->rect.width(), TaskRowView::kLineHeight));
}

// Bottom edge of today's section in page coordinates, or 0 when there is no such section or it is
// scrolled out of view.
double TasksView::focusZoneMaxY() const
{
    for (const TasksListSurface::SectionPlace& section : surface_->sections()) {
        if (section.group.kind != TasksRenderGroup::Kind::today)
            continue;
        const QRect visible = surface_->visibleRegion().boundingRect();
        if (!surface_->isVisible() || !visible.intersects(section.rect.toAlignedRect()))
            return 0;
        return surface_->mapTo(this, QPoint(0, static_cast<int>(section.rect.bottom()))).y();
    }
    return 0;
}

bool TasksView::isDragTarget() const
{
    return surface_->isDragTarget();
}

std::optional<QString> TasksView::draggingTaskID() const
{
    return surface_->draggingTaskID();
}

void TasksView::presentListsPanel()
{
    // The id stands for an open panel and is reset by onDismiss, so a second click while it is
    // open does nothing.
    if (listsPanelID_)
        return;
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = 480;
    // The anchor goes by the object name under which reportAnchors stores the button's rectangle;
    // the two must match.
    panel.placement = MirnPanelPlacement::anchored(QStringLiteral("listsButton"));
    MirnArch* arch = &s_.arch;
    MirnPreferencesManager* preferences = &s_.preferences;
    // The content gets the services and not the page, and onDismiss below goes through a QPointer,
    // because the page can be deleted while the panel is up.
    panel.content = [arch, preferences](std::function<void()> dismiss) -> QWidget* {
        return new ReminderListsPage(*arch, *preferences, ReminderListsPage::Chrome::sheet, true, std::move(dismiss));
    };
    QPointer<TasksView> self(this);
    panel.onDismiss = [self] {
        if (self)
            self->listsPanelID_.reset();
    };
    // Read before the panel is moved away; the anchors are also reported first, so the presenter
    // finds the button's current place.
    listsPanelID_ = panel.id;
    reportAnchors();
    s_.panels.present(std::move(panel));
}

void TasksView::presentHistoryPanel()
{
    if (!presentHistory_)
        return;
    // This panel comes from outside and reports no dismissal here, so a remembered id counts as
    // open just while it is in the presenter's stack.
    if (historyPanelID_) {
        const auto& stack = s_.panels.stack();
        const bool open = std::any_of(stack.begin(), stack.end(),
                                      [&](const PanelPresenter::Panel& p) { return p.id == *historyPanelID_; });
        if (open)
            return;
    }
    reportAnchors();
    historyPanelID_ = presentHistory_();
}

void TasksView::reportAnchors()
{
    QWidget* top = window();
    for (auto* button : {static_cast<QWidget*>(listsButton_), static_cast<QWidget*>(historyButton_)}) {
        if (!button->isVisible())
            continue;
        const QRectF rect(button->mapTo(top, QPoint(0, 0)), QSizeF(button->size()));
        MirnPanelAnchorStore::shared().setRect(rect, MirnPanelAnchor{button->objectName()});
    }
}

void TasksView::placeOverlays()
{
    // Both overlays are siblings of the viewport and take its geometry as it is. The empty page is
    // raised last and lies over the fade.
    edgeFade_->setGeometry(scroll_->viewport()->geometry());
    edgeFade_->raise();
    empty_->setGeometry(scroll_->viewport()->geometry());
    empty_->raise();
}

void TasksView::keyPressEvent(QKeyEvent* event)
{
    // With no row open, Escape goes on to the base class, which leaves it to the parent widget.
    if (event->key() == Qt::Key_Escape && collapseExpandedRow()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TasksView::mouseReleaseEvent(QMouseEvent* event)
{
    collapseExpandedRow();
    QWidget::mouseReleaseEvent(event);
}

void TasksView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
    reportAnchors();
}

void TasksView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Has to fill the whole rectangle: with WA_OpaquePaintEvent set, Qt clears nothing beforehand.
    painter.fillRect(rect(), MirnPalette::paper.in(this));
}

void TasksView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every visit starts with hidden lists hidden.
    if (peeking_ || staleWhileHidden_) {
        // Reset before refresh, because hiddenListIDs reads it while the model is built.
        peeking_ = false;
        refresh();
    }
    reportAnchors();
}

// ---- The list surface

TasksListSurface::TasksListSurface(TasksView& page, TasksView::Services services, QWidget* parent)
    : QWidget(parent), page_(page), s_(services)
{
    setObjectName(QStringLiteral("tasksList"));
    // mouseMoveEvent uses moves without a pressed button to set the delete glyph's hover; Qt sends
    // those just with tracking on.
    setMouseTracking(true);
    installTasksListAccessibility();
    // One title field and one delete button serve whichever row is open; their handlers look up
    // the expanded task when they run.
    titleField_ = new QLineEdit(this);
    titleField_->setObjectName(QStringLiteral("taskTitleField"));
    titleField_->setPlaceholderText(QStringLiteral("Task title"));
    titleField_->setFrame(false);
    titleField_->setFont(MirnFont::sans(15, QFont::Medium));
    titleField_->hide();
    deleteButton_ = new TaskRowDeleteButton([this](bool hovered) {
        if (TaskRowView* view = page_.expandedTaskID_ ? row(*page_.expandedTaskID_) : nullptr)
            view->setDeleteHovering(hovered);
    }, this);
    deleteButton_->hide();
    connect(deleteButton_, &QAbstractButton::clicked, this, [this] {
        TaskRowView* view = page_.expandedTaskID_ ? row(*page_.expandedTaskID_) : nullptr;
        if (!view)
            return;
        deleteRow(view->taskID());
    });
    // At rest the first four are 0 and the last two 1: reflow_ and reveal_ count up to a finished
    // glide and a finished fade.
    lift_ = new MotionValue(0.0, this);
    highlight_ = new MotionValue(0.0, this);
    badge_ = new MotionValue(0.0, this);
    settle_ = new MotionValue(0.0, this);
    reflow_ = new MotionValue(1.0, this);
    reveal_ = new MotionValue(1.0, this);
    for (MotionValue* value : {lift_, highlight_, badge_, settle_, reflow_, reveal_})
        connect(value, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    // Until the spring ends, settling_ keeps the dropped row out of the list's own painting;
    // afterwards it is drawn in its place again.
    connect(settle_, &MotionValue::finished, this, [this] {
        settling_.reset();
        update();
    });
    // textEdited fires for typing and not for setText, so filling the field when it opens does not
    // mark the editor dirty.
    connect(titleField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!page_.expandedTaskID_)
            return;
        if (TaskRowView* r = row(*page_.expandedTaskID_)) {
            r->editor().editTitle = text;
            r->editor().markDirty();
        }
    });
    connect(titleField_, &QLineEdit::returnPressed, this, [this] {
        if (page_.expandedTaskID_) {
            if (TaskRowView* r = row(*page_.expandedTaskID_))
                r->setEditingTitle(false);
        }
    });
}

TasksListSurface::~TasksListSurface() = default;

// Finds the row's view or makes it from its place in the index; null when the task is not shown.
TaskRowView* TasksListSurface::row(const QString& taskID) const
{
    const auto found = rows_.find(taskID);
    if (found != rows_.end())
        return found->second;
    const auto& index = placeIndex();
    const auto at = index.constFind(taskID);
    return at == index.constEnd() ? nullptr : makeRow(taskID, at->first, at->second);
}

// For callers that know the place already, such as painting; it spares building the index of the
// whole list.
TaskRowView* TasksListSurface::rowAtPlace(std::size_t section, std::size_t index, const QString& taskID) const
{
    const auto found = rows_.find(taskID);
    return found != rows_.end() ? found->second : makeRow(taskID, section, index);
}

const QHash<QString, std::pair<std::size_t, std::size_t>>& TasksListSurface::placeIndex() const
{
    // Built when first needed after rebuild marked it stale. Should an id stand in two places, the
    // later one wins.
    if (placeIndexStale_) {
        const std::vector<TasksRenderBucket>& shownNow = shown();
        std::size_t rowCount = 0;
        for (const TasksRenderBucket& bucket : shownNow)
            rowCount += bucket.rows.size();
        placeIndex_.clear();
        placeIndex_.reserve(static_cast<qsizetype>(rowCount));
        for (std::size_t s = 0; s < shownNow.size(); ++s) {
            for (std::size_t r = 0; r < shownNow[s].rows.size(); ++r)
                placeIndex_.insert(shownNow[s].rows[r].task->id(), {s, r});
        }
        placeIndexStale_ = false;
    }
    return placeIndex_;
}

// `section` and `index` must name a row in shown(). Colours come from tones_, which rebuild fills
// before it asks for inputs.
TaskRowView::Inputs TasksListSurface::inputsAt(std::size_t section, std::size_t index) const
{
    const TasksRenderGroup& group = shown()[section].group;
    const std::vector<TasksRenderedRow>& rows = shown()[section].rows;
    const TasksRenderedRow& rendered = rows[index];
    TaskRowView::Inputs inputs{*rendered.task, std::nullopt, false, false, true, false, MirnPalette::rule};
    inputs.scheduledTime = rendered.due ? std::optional<QString>(rendered.due->text) : std::nullopt;
    inputs.isAnyTime = rendered.due && rendered.due->isAnyTime;
    inputs.isOverdue = group.kind == TasksRenderGroup::Kind::earlier;
    inputs.showListDot = true;
    inputs.isLastInGroup = index + 1 == rows.size();
    const auto tone = tones_.find(rendered.task->listIdentifier());
    inputs.listColor = tone != tones_.end() ? tone->second : Tone::of(QColor(Qt::blue), QColor(Qt::blue));
    return inputs;
}

TaskRowView* TasksListSurface::makeRow(const QString& id, std::size_t section, std::size_t index) const
{
    // Made on demand from const paths (painting, hit tests): the surface owns what it makes.
    auto* self = const_cast<TasksListSurface*>(this);
    auto* view = new TaskRowView(s_.arch, s_.clock, inputsAt(section, index), self);
    // Lets place and relayout find a made row's place without the index.
    madeAt_.insert(view, {section, index});
    // During rebuild a row's changes are swallowed: places are half updated then, and rebuild lays
    // everything out once at its end.
    connect(view, &TaskRowView::changed, self, [self] {
        if (self->rebuilding_)
            return;
        self->relayout();
        self->update();
    });
    connect(view, &TaskRowView::expansionRequested, self, [self, id](bool expanded) {
        // Put off by a turn, because setExpanded rebuilds the rows and this row's own handler is
        // still running.
        QTimer::singleShot(0, &self->page_, [page = &self->page_, id, expanded] { page->setExpanded(id, expanded); });
    });
    connect(view, &TaskRowView::titleEditingChanged, self, [self](bool) { self->placeTitleField(); });
    rows_[id] = view;
    return view;
}

const TasksListSurface::RowPlace* TasksListSurface::place(const QString& taskID) const
{
    // A made row knows its place; only another row's id needs the index.
    std::optional<std::pair<std::size_t, std::size_t>> found;
    if (const auto made = rows_.find(taskID); made != rows_.end()) {
        if (const auto at = madeAt_.constFind(made->second); at != madeAt_.constEnd())
            found = *at;
    } else if (const auto at = placeIndex().constFind(taskID); at != placeIndex().constEnd()) {
        found = *at;
    }
    // After a new model and before the next layout, sections_ can lag behind the index; the bounds
    // here and the id check below then give null instead of another row.
    if (!found || found->first >= sections_.size()
        || found->second >= sections_[found->first].rows.size())
        return nullptr;
    const RowPlace& r = sections_[found->first].rows[found->second];
    return r.taskID == taskID ? &r : nullptr;
}

const std::vector<TasksRenderBucket>& TasksListSurface::shown() const
{
    // With the notice up, or before the first model, the surface has no rows, so layout, painting
    // and lookups need no case of their own.
    static const std::vector<TasksRenderBucket> none;
    return model_ && !showNotice_ ? model_->shownBuckets() : none;
}

namespace {

// The same task: one reminder object, or two of the same id.
bool sameTask(const UnifiedTask& a, const UnifiedTask& b)
{
    return a.reminder() == b.reminder() || a.id() == b.id();
}

// The rows of `a` and `b` stand in the same order in the same sections.
bool sameRowOrder(const std::vector<TasksRenderBucket>& a, const std::vector<TasksRenderBucket>& b)
{
    const auto rowsOf = [](const std::vector<TasksRenderBucket>& buckets) {
        std::size_t count = 0;
        for (const TasksRenderBucket& bucket : buckets)
            count += bucket.rows.size();
        return count;
    };
    if (rowsOf(a) != rowsOf(b))
        return false;
    // Compared row by row across sections: an empty section shown or gone alone is no reorder.
    auto bucketA = a.begin(), bucketB = b.begin();
    std::size_t rowA = 0, rowB = 0;
    // Both sides skip sections with no rows left before comparing. Sections A(1), B(empty), C(2)
    // and A(1), C(2) therefore count as the same order, while a row that moves from A to C does
    // not.
    while (true) {
        while (bucketA != a.end() && rowA == bucketA->rows.size()) {
            ++bucketA;
            rowA = 0;
        }
        while (bucketB != b.end() && rowB == bucketB->rows.size()) {
            ++bucketB;
            rowB = 0;
        }
        if (bucketA == a.end() || bucketB == b.end())
            return bucketA == a.end() && bucketB == b.end();
        if (!(bucketA->group == bucketB->group) || !sameTask(*bucketA->rows[rowA].task, *bucketB->rows[rowB].task))
            return false;
        ++rowA;
        ++rowB;
    }
}

}  // namespace

// Takes a new model in: notes the old places, refreshes or drops the row views already made, opens
// the expanded one, lays out and starts the glide. The flag keeps signals from the rows from
// laying out midway.
void TasksListSurface::rebuild(std::shared_ptr<const TasksPageModel> model, const std::optional<QString>& expandedID, bool showNotice)
{
    rebuilding_ = true;
    // Rows glide whenever their order on the page changes, also when a task only moves between sections;
    // under reduce motion they stand in their new places at once.
    static const std::vector<TasksRenderBucket> none;
    // `before` refers into the model about to be replaced, so its uses must stay above the
    // assignment to model_.
    const std::vector<TasksRenderBucket>& before = shown();
    const std::vector<TasksRenderBucket>& after = showNotice ? none : model->shownBuckets();
    const bool hadRows = std::any_of(before.begin(), before.end(), [](const TasksRenderBucket& b) { return !b.rows.empty(); });
    const bool sameOrder = sameRowOrder(before, after);
    // An empty section coming or going moves no row but shifts the section numbers, which makes
    // the stored places stale all the same.
    const bool samePlaces = sameOrder && before.size() == after.size();
    const bool reflows = hadRows && isVisible() && !sameOrder && !MirnMotion::reduceMotion();
    FormerPlaces former;
    if (reflows) {
        // The order changes, so the places are made again: the old ones are handed over, not copied.
        former.sections = std::move(sections_);
        sections_.clear();
        placesStale_ = true;
        // Only a glide still under way leaves rows drawn off their places.
        const double left = 1.0 - std::clamp(reflow_->value(), 0.0, 1.0);
        // A row that started 40 points off and is three quarters through its glide is drawn 10
        // off; the new glide starts there, so it does not jump.
        if (left > 0) {
            for (auto glide = reflowFrom_.cbegin(); glide != reflowFrom_.cend(); ++glide)
                former.drawnOff.insert(glide.key(), glide.value() * left);
        }
    }
    showNotice_ = showNotice;
    model_ = std::move(model);
    // Must precede setInputs further down, since inputsAt reads the tones.
    tones_ = TasksListVisibility::listTones(s_.calendarManager.userLists(), s_.preferences.preferences().listColorOverrides);

    // Where each row stands follows from the order alone: indexed by id when first asked for and kept
    // until the order changes, so that neither a layout on every frame of a row's motion nor the first
    // screen of a long list indexes the whole list.
    if (!samePlaces) {
        placesStale_ = true;
        placeIndexStale_ = true;
    }

    // Rows already made take their fresh inputs; the others are made, from their place, when first
    // asked for. A made row is found in the new order by its reminder, or by its id for a reminder read
    // again since, without indexing the whole list.
    const std::vector<TasksRenderBucket>& shownNow = shown();
    std::map<QString, std::pair<std::size_t, std::size_t>> madePlaces;
    if (!rows_.empty()) {
        // Points at the keys of rows_, which stay where they are because the map is not changed
        // until the lookups are done.
        QHash<const platform::Reminder*, const QString*> byReminder;
        for (const auto& [id, view] : rows_)
            byReminder.insert(view->inputs().task.reminder().get(), &id);
        for (std::size_t s = 0; s < shownNow.size(); ++s) {
            for (std::size_t r = 0; r < shownNow[s].rows.size(); ++r) {
                const UnifiedTask& task = *shownNow[s].rows[r].task;
                if (const auto made = byReminder.constFind(task.reminder().get()); made != byReminder.constEnd() && **made == task.id())
                    madePlaces[**made] = {s, r};
            }
        }
        // The rows still missing have either left or come back as a new reminder object; a second
        // pass looks for those ids alone.
        if (madePlaces.size() < rows_.size()) {
            QSet<QString> missing;
            for (const auto& entry : rows_) {
                if (!madePlaces.contains(entry.first))
                    missing.insert(entry.first);
            }
            for (std::size_t s = 0; s < shownNow.size(); ++s) {
                for (std::size_t r = 0; r < shownNow[s].rows.size(); ++r) {
                    if (const QString& id = shownNow[s].rows[r].task->id(); missing.contains(id))
                        madePlaces[id] = {s, r};
                }
            }
        }
    }
    // Emptied so that views about to be deleted leave no entry; kept views are entered again with
    // their new place.
    madeAt_.clear();
    std::map<QString, TaskRowView*> kept;
    // Rows with a place move over to `kept`, so what remains in rows_ afterwards is what left the
    // page.
    for (auto made = rows_.begin(); made != rows_.end();) {
        const auto at = madePlaces.find(made->first);
        if (at == madePlaces.end()) {
            ++made;
            continue;
        }
        made->second->setInputs(inputsAt(at->second.first, at->second.second));
        madeAt_.insert(made->second, at->second);
        kept.emplace(made->first, made->second);
        made = rows_.erase(made);
    }
    // Rows that left the page: a detail area that goes away writes what is pending.
    for (auto& entry : rows_) {
        if (detail_ && &detail_->row() == entry.second)
            dropDetail();
        // Deleted later rather than now, in case a handler of this row is what led here.
        entry.second->deleteLater();
    }
    rows_ = std::move(kept);
    // Makes the view if the row was never drawn; the loop below goes over made rows and would miss
    // it.
    if (expandedID)
        row(*expandedID);

    for (auto& entry : rows_) {
        const bool expanded = expandedID && *expandedID == entry.first;
        // The order of the ids does not matter: if the newly opened row comes first, ensureDetail
        // drops the other row's detail itself.
        if (!expanded && detail_ && &detail_->row() == entry.second)
            dropDetail();
        entry.second->setExpanded(expanded);
        if (expanded)
            ensureDetail(entry.second);
    }
    rebuilding_ = false;
    if (detail_)
        detail_->refresh();
    relayout();
    // The glide needs the new rectangles, so it starts after the layout.
    if (reflows)
        startReflow(former);
    if (QAccessible::isActive()) {
        QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reordered);
    }
    update();
}

namespace {

bool sameID(const QString& a, const QString& b)
{
    // Copies of one string share a buffer, and the pointer test settles those without reading
    // characters.
    return a.constData() == b.constData() || a == b;
}

}  // namespace

// Glides work backwards: rows already stand in their new places and are drawn shifted towards the
// old ones by an amount that shrinks to 0.
void TasksListSurface::startReflow(const FormerPlaces& former)
{
    reflowFrom_.clear();
    reflowReach_ = 0;
    sectionReflowFrom_.clear();
    // The band a glide is seen in: the visible part of the list and a screen's height either side of it,
    // for a scroll while the rows move.
    QRectF visible = visibleRegion().boundingRect();
    if (visible.isEmpty())
        visible = rect();
    // With 1000 to 1600 in view the band runs from 400 to 2200.
    const double bandTop = visible.top() - visible.height();
    const double bandBottom = visible.bottom() + visible.height();
    // The rows before and after, in page order. An edit moves a few rows: the runs at the top and at the
    // bottom that stand in the same order pair up by position, and only the rows between are looked up
    // by id.
    std::vector<const RowPlace*> was, now;
    for (const SectionPlace& section : former.sections) {
        for (const RowPlace& r : section.rows)
            was.push_back(&r);
    }
    now.reserve(was.size() + 1);
    for (const SectionPlace& section : sections_) {
        for (const RowPlace& r : section.rows)
            now.push_back(&r);
    }
    // From a b c d e to a c d b e, the head is a, the tail is e, and b, c, d are looked up by id.
    std::size_t head = 0;
    while (head < was.size() && head < now.size() && sameID(was[head]->taskID, now[head]->taskID))
        ++head;
    std::size_t tail = 0;
    // Bounded by what the head left over, so no row is paired from both ends.
    while (tail < was.size() - head && tail < now.size() - head
           && sameID(was[was.size() - 1 - tail]->taskID, now[now.size() - 1 - tail]->taskID))
        ++tail;
    // The rows between the runs, by id.
    QHash<QString, const RowPlace*> between;
    if (head + tail < was.size()) {
        between.reserve(static_cast<qsizetype>(was.size() - head - tail));
        for (std::size_t i = head; i < was.size() - tail; ++i)
            between.insert(was[i]->taskID, was[i]);
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        const RowPlace& r = *now[i];
        const RowPlace* formerPlace = nullptr;
        if (i < head) {
            formerPlace = was[i];
        } else if (i >= now.size() - tail) {
            // Counted from the end: with 5 rows before and 6 now, the last one, i = 5, pairs with
            // was[4].
            formerPlace = was[was.size() - (now.size() - i)];
        } else {
            const auto at = between.constFind(r.taskID);
            // A row that was not on the page appears in its place without gliding.
            if (at == between.constEnd())
                continue;
            formerPlace = *at;
        }
        const double oldTop = formerPlace->rect.top() + former.drawnOff.value(formerPlace->taskID, 0.0);
        // Positive when the row moves up: from 300 to 200 the shift is 100, and it is first drawn
        // 100 points below its new place.
        const double shift = oldTop - r.rect.top();
        if (std::abs(shift) <= 0.5)
            continue;
        // A row that travels wholly outside the band is never drawn on the way.
        if (std::max(oldTop, r.rect.top()) + r.rect.height() < bandTop || std::min(oldTop, r.rect.top()) > bandBottom)
            continue;
        reflowFrom_.insert(r.taskID, shift);
        reflowReach_ = std::max(reflowReach_, std::abs(shift));
    }
    for (const SectionPlace& section : sections_) {
        for (const SectionPlace& old : former.sections) {
            if (old.group == section.group && std::abs(old.rect.top() - section.rect.top()) > 0.5)
                sectionReflowFrom_.emplace_back(section.group, old.rect.top() - section.rect.top());
        }
    }
    if (reflowFrom_.empty() && sectionReflowFrom_.empty())
        return;
    reflow_->setValue(0.0);
    reflow_->animateTo(1.0, Animation::timed(TimedCurve::Ease::easeOut, 0.28));
}

double TasksListSurface::reflowOffset(const QString& taskID) const
{
    const auto from = reflowFrom_.constFind(taskID);
    if (from == reflowFrom_.constEnd())
        return 0;
    return *from * (1.0 - std::clamp(reflow_->value(), 0.0, 1.0));
}

double TasksListSurface::sectionReflowOffset(const SectionPlace& section) const
{
    for (const auto& entry : sectionReflowFrom_) {
        if (entry.first == section.group)
            return entry.second * (1.0 - std::clamp(reflow_->value(), 0.0, 1.0));
    }
    return 0;
}

void TasksListSurface::ensureDetail(TaskRowView* view)
{
    if (detail_ && &detail_->row() == view)
        return;
    dropDetail();
    detail_ = new TaskRowDetailView(s_.arch, *view, this);
    connect(detail_, &TaskRowDetailView::heightChanged, this, [this] {
        // Laid out a turn later, because relayout sets the detail's geometry and should not do so
        // from inside its height change.
        QTimer::singleShot(0, this, [this] { relayout(); });
    });
    // The detail area fades in while the row opens on its spring.
    fadeIn(detail_, 280);
}

void TasksListSurface::dropDetail()
{
    if (!detail_)
        return;
    // The row is fetched first and detail_ cleared before the editor saves, so whatever the saving
    // sets off finds no detail any more.
    TaskRowView& view = detail_->row();
    detail_->hide();
    detail_->deleteLater();
    detail_ = nullptr;
    view.editor().detailDisappeared();
    titleField_->hide();
}

// Places sections and rows from top to bottom, then the widgets that sit on the open row, and ends
// by giving the surface its height.
void TasksListSurface::relayout()
{
    const double left = rowsLeft();
    const double width = rowsWidth();
    double y = kTopPadding;
    if (showNotice_) {
        page_.notice_->setGeometry(static_cast<int>(kSidePadding), static_cast<int>(y),
                                   static_cast<int>(std::max(0.0, this->width() - 2 * kSidePadding)), 240);
        page_.notice_->show();
        y += 240;
    } else {
        page_.notice_->hide();
    }
    // The places are made once for each order of the rows: a layout for a new width or on a frame of
    // a row's motion only moves them, without copying every row's id again.
    const std::vector<TasksRenderBucket>& shownNow = shown();
    // A changed count of sections or rows also forces new places, because rectangles are written
    // by index below.
    bool remake = placesStale_ || sections_.size() != shownNow.size();
    for (std::size_t s = 0; !remake && s < shownNow.size(); ++s)
        remake = sections_[s].rows.size() != shownNow[s].rows.size();
    if (remake) {
        sections_.clear();
        sections_.resize(shownNow.size());
    }
    placesStale_ = false;
    // The rows made so far, by place: every other row stands closed at its line's height, so a long
    // list is laid without looking each of its rows up.
    std::vector<std::pair<std::pair<size_t, size_t>, TaskRowView*>> madeByPlace;
    madeByPlace.reserve(rows_.size());
    for (const auto& [id, view] : rows_) {
        if (const auto at = madeAt_.constFind(view); at != madeAt_.constEnd())
            madeByPlace.emplace_back(*at, view);
    }
    // Sorted by section and row, the made views are met in the same order as the loop, so one
    // iterator moving forward finds them.
    std::sort(madeByPlace.begin(), madeByPlace.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto nextMade = madeByPlace.cbegin();
    for (std::size_t s = 0; s < shownNow.size(); ++s) {
        SectionPlace& section = sections_[s];
        section.group = shownNow[s].group;
        section.isFirst = s == 0;
        const std::vector<TasksRenderedRow>& rendered = shownNow[s].rows;
        if (remake) {
            section.rows.reserve(rendered.size());
            for (const TasksRenderedRow& row : rendered)
                section.rows.push_back({row.task->id(), QRectF()});
        }
        if (!section.isFirst)
            y += kSectionGap;
        const double top = y;
        // Sections after the first begin with a 1 point rule, so their rows start below it.
        double rowY = y + (section.isFirst ? 0 : 1);
        for (std::size_t r = 0; r < rendered.size(); ++r) {
            // A row not made yet stands closed at its line's height.
            if (nextMade == madeByPlace.cend() || nextMade->first != std::pair<size_t, size_t>(s, r)) {
                section.rows[r].rect = QRectF(left, rowY, width, TaskRowView::kLineHeight);
                rowY += TaskRowView::kLineHeight;
                continue;
            }
            TaskRowView* view = (nextMade++)->second;
            double detailHeight = 0;
            if (view->isExpanded() && detail_ && &detail_->row() == view) {
                const double inner = std::max(0.0, width - view->leadingInset() - 16);
                const double h = detail_->heightForWidth(static_cast<int>(inner));
                detail_->setGeometry(QRect(static_cast<int>(left + view->leadingInset()),
                                           static_cast<int>(rowY + TaskRowView::kLineHeight + 1 + 14), static_cast<int>(inner), h));
                // A line, a gap of 14, the detail, a gap of 20 and the closing line: a detail 100
                // high adds 136.
                detailHeight = 1 + 14 + h + 20 + 1;
            }
            // The row answers with its height at this moment of the spring, which can be less than
            // the open one.
            const double h = view->height(detailHeight);
            if (detailHeight > 0) {
                // While the row opens, the detail shows only as far as the row has grown.
                const int shown = static_cast<int>(std::ceil(h - TaskRowView::kLineHeight - 1 - 14));
                // The mask is at least 1 high, as one of no height would be an empty region.
                if (shown < detail_->height())
                    detail_->setMask(QRegion(0, 0, detail_->width(), std::max(1, shown)));
                else
                    detail_->clearMask();
            }
            section.rows[r].rect = QRectF(left, rowY, width, h);
            rowY += h;
        }
        // At least 47 high, so that a section with few or no rows still has room for its label.
        y = std::max(rowY, top + 17 + 30);
        section.rect = QRectF(kSidePadding, top, this->width() - 2 * kSidePadding, y - top);
    }
    contentHeight_ = y + kBottomPadding;
    placeTitleField();
    placeDeleteButton();
    updateGeometry();
    // The scroll area resizes the surface to this minimum; as the width stays the same,
    // resizeEvent does not lay out again.
    if (std::abs(height() - contentHeight_) > 0.5 && parentWidget())
        setMinimumHeight(static_cast<int>(std::ceil(contentHeight_)));
    update();
}

void TasksListSurface::placeTitleField()
{
    TaskRowView* view = page_.expandedTaskID_ ? row(*page_.expandedTaskID_) : nullptr;
    const RowPlace* where = view ? place(view->taskID()) : nullptr;
    if (!view || !where || !view->isEditingTitle()) {
        titleField_->hide();
        return;
    }
    const QRectF band = view->bandRect(where->rect.width()).translated(where->rect.topLeft());
    titleField_->setGeometry(QRectF(band.left() - 2, band.top() + 12, band.width() - TaskRowView::kDeleteZone - 12, 28).toRect());
    // The text is filled in when the field appears; a layout during typing merely moves it and
    // leaves text and caret alone.
    if (!titleField_->isVisible()) {
        titleField_->setText(view->editor().editTitle);
        titleField_->show();
        titleField_->setFocus();
    }
}

void TasksListSurface::placeDeleteButton()
{
    TaskRowView* view = page_.expandedTaskID_ ? row(*page_.expandedTaskID_) : nullptr;
    const RowPlace* where = view && view->isExpanded() ? place(view->taskID()) : nullptr;
    if (!where) {
        deleteButton_->hide();
        return;
    }
    deleteButton_->setGeometry(view->deleteRect(where->rect.width()).translated(where->rect.topLeft()).toAlignedRect());
    deleteButton_->show();
    deleteButton_->raise();
}

QSize TasksListSurface::sizeHint() const
{
    return QSize(600, static_cast<int>(std::ceil(contentHeight_)));
}

void TasksListSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rows are laid by width alone: the height the layout itself gave does not lay them again.
    if (event->size().width() != event->oldSize().width())
        relayout();
}

double TasksListSurface::pageY(double surfaceY) const
{
    // Drags are measured on the page, where the drag floor and focusZoneMaxY are measured too, and
    // not on the scrolling surface.
    return mapTo(&page_, QPoint(0, static_cast<int>(std::lround(surfaceY)))).y();
}

double TasksListSurface::stickyLabelTop(double sectionTop, double sectionBottom, double viewTop, double labelHeight)
{
    // The label's text starts 17 below its top; keep it clear of the list's top fade, and let the
    // section's end push it out.
    const double pinned = viewTop + kListTopFade - 17;
    // For a section from 100 to 500 with a label 47 high: viewTop 0 gives 100, 300 gives 301, and
    // 480 is held at 453 by the section's end.
    return std::max(sectionTop, std::min(pinned, sectionBottom - labelHeight));
}

void TasksListSurface::paintSection(QPainter& painter, const SectionPlace& section) const
{
    const TasksGroupLabel label = TasksPageModel::groupLabel(section.group, s_.arch.calendar(), QLocale());
    const bool today = section.group.kind == TasksRenderGroup::Kind::today;
    if (today && highlight_->value() > 0.001) {
        QPainterPath highlight;
        highlight.addRoundedRect(section.rect, 10, 10);
        painter.fillPath(highlight, MirnPalette::gold.in(this, 0.06 * std::clamp(highlight_->value(), 0.0, 1.0)));
    }
    const QFont font = sectionHeaderFont();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // The surface's y is minus the scroll offset, so -y() is the first visible line of the list.
    // The label height adds up the same spacings as the drawing below, down to the short rule.
    const double labelTop = stickyLabelTop(section.rect.top(), section.rect.bottom(), -y(),
                                           17 + metrics.ascent() + metrics.descent() + 8 + 1);
    const double baseline = labelTop + 17 + metrics.ascent();
    painter.setPen((label.isToday ? MirnPalette::goldInk : MirnPalette::headerInkSecondary).in(this));
    painter.drawText(QPointF(kSidePadding, baseline), label.word);
    if (!label.dayNumber.isEmpty()) {
        painter.setPen(MirnPalette::headerInkFaint.in(this));
        painter.drawText(QPointF(kSidePadding + metrics.horizontalAdvance(label.word + QLatin1Char(' ')), baseline), label.dayNumber);
    }
    painter.fillRect(QRectF(kSidePadding, baseline + metrics.descent() + 8, 18, 1),
                     (today ? MirnPalette::headerGold : MirnPalette::divider).in(this));
    if (!section.isFirst)
        painter.fillRect(QRectF(rowsLeft(), section.rect.top(), rowsWidth(), 1), MirnPalette::rule.in(this));
    const double badgeLevel = std::clamp(badge_->value(), 0.0, 1.0);
    if (today && badgeLevel > 0.001) {
        // The badge scales in from 0.85 about its centre as it fades in.
        painter.save();
        painter.setFont(MirnFont::sans(11, QFont::Medium));
        const QString text = QStringLiteral("Lock in");
        const QFontMetricsF badge(painter.font());
        const double right = section.rect.right() - 16;
        const double textX = right - badge.horizontalAdvance(text);
        // The box holds a glyph 10 wide, a gap of 4 and the text; it serves just as the centre for
        // the scaling.
        const QRectF box(textX - 4 - 10, section.rect.top() + 17, right - (textX - 14), badge.height());
        const double scale = 0.85 + 0.15 * badgeLevel;
        // Multiplied in, so a badge shown while the rows fade in fades with them.
        painter.setOpacity(painter.opacity() * badgeLevel);
        painter.translate(box.center());
        painter.scale(scale, scale);
        painter.translate(-box.center());
        painter.setPen(MirnPalette::goldInk.in(this));
        painter.drawText(QPointF(textX, section.rect.top() + 17 + badge.ascent()), text);
        TasksGlyphs::paint(painter, TasksGlyphs::Glyph::plusCircle,
                           QRectF(textX - 4 - 10, section.rect.top() + 17 + badge.ascent() / 2 - 4, 10, 10), MirnPalette::gold.in(this));
        painter.restore();
    }
}

void TasksListSurface::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), MirnPalette::paper.in(this));
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF exposed = event->rect();
    // The dragged row, or the released one on its way back, is skipped in the list and drawn last,
    // above the others.
    const std::optional<QString> lifted = dragging_ ? dragging_ : settling_;
    const bool gliding = reflow_->isAnimating();
    painter.setOpacity(revealLevel());
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const SectionPlace& section = sections_[s];
        // During a glide rows are drawn outside their section's rectangle, so no section may be
        // skipped.
        if (!gliding && !section.rect.adjusted(0, -kSectionGap, 0, kSectionGap).intersects(exposed))
            continue;
        if (const double shift = gliding ? sectionReflowOffset(section) : 0.0; shift != 0.0) {
            SectionPlace moved = section;
            moved.rect.translate(0, shift);
            paintSection(painter, moved);
        } else {
            paintSection(painter, section);
        }
        for (std::size_t i = 0; i < section.rows.size(); ++i) {
            const RowPlace& place = section.rows[i];
            if (lifted && *lifted == place.taskID)
                continue;
            // No glide reaches further than reflowReach_: a row that far from the exposed part is not looked up.
            const double reach = gliding ? reflowReach_ : 0.0;
            if (!place.rect.adjusted(0, -reach, 0, reach).intersects(exposed))
                continue;
            const RowPlace r{place.taskID, gliding ? place.rect.translated(0, reflowOffset(place.taskID)) : place.rect};
            if (!r.rect.intersects(exposed))
                continue;
            // Views are made here on first exposure, which is why scrolling through a long list
            // makes them bit by bit.
            if (TaskRowView* view = rowAtPlace(s, i, r.taskID)) {
                view->paint(painter, r.rect, this);
                // The two lines lie in the points relayout added above and below the detail.
                if (view->isExpanded()) {
                    const double inset = view->leadingInset();
                    painter.fillRect(QRectF(r.rect.left() + inset, r.rect.top() + TaskRowView::kLineHeight, r.rect.width() - inset, 1),
                                     QColor(0, 0, 0, 13));
                    painter.fillRect(QRectF(r.rect.left(), r.rect.bottom() - 1, r.rect.width(), 1), MirnPalette::wash.in(this, 0.55));
                }
            }
        }
    }
    // The lifted row does not take part in the reveal fade.
    painter.setOpacity(1.0);
    if (lifted) {
        if (const RowPlace* r = place(*lifted)) {
            // The dragged row follows the pointer, never above 50 points from the page's top; once
            // released it springs back to its place.
            const double offset = dragging_ ? std::max(dragY_, kDragFloor) - dragStartY_ : settleOffset();
            paintLifted(painter, *r, offset);
        }
    }
}

void TasksListSurface::paintLifted(QPainter& painter, const RowPlace& where, double offset) const
{
    QRectF lifted = where.rect.translated(0, offset);
    lifted.setHeight(TaskRowView::kLineHeight);
    const double lift = std::clamp(lift_->value(), 0.0, 1.0);
    painter.save();
    if (!MirnMotion::reduceMotion()) {
        const double scale = 1.0 + 0.015 * lift_->value();
        painter.translate(lifted.center());
        painter.scale(scale, scale);
        painter.translate(-lifted.center());
    }
    if (lift > 0.001) {
        QPainterPath card;
        card.addRoundedRect(lifted, 8, 8);
        painter.fillPath(card.translated(0, 3), QColor(0, 0, 0, static_cast<int>(std::lround(26 * lift))));
        painter.fillPath(card, MirnPalette::paper.in(this, lift));
    }
    if (TaskRowView* view = row(where.taskID))
        view->paint(painter, lifted, this);
    painter.restore();
}

double TasksListSurface::liftLevel() const
{
    return lift_->value();
}

double TasksListSurface::highlightLevel() const
{
    return highlight_->value();
}

double TasksListSurface::badgeLevel() const
{
    return badge_->value();
}

void TasksListSurface::revealRows()
{
    reveal_->setValue(0.0);
    reveal_->animateTo(1.0, Animation::timed(TimedCurve::Ease::easeOut, 0.2));
}

double TasksListSurface::revealLevel() const
{
    return std::clamp(reveal_->value(), 0.0, 1.0);
}

double TasksListSurface::settleOffset() const
{
    if (!settling_)
        return 0;
    const RowPlace* r = place(*settling_);
    // Measured against the place the row has now, which a drop may have changed: let go at 180
    // with its place at 300, it starts 120 above and is 60 above when settle_ reaches 0.5.
    return r ? (settleFromTop_ - r->rect.top()) * settle_->value() : 0.0;
}

void TasksListSurface::setDragTarget(bool over)
{
    // Returns when nothing changes, so the many moves of one drag do not restart the animations.
    if (over == dragTarget_)
        return;
    dragTarget_ = over;
    badge_->animateTo(over ? 1.0 : 0.0, MirnMotion::quick());
    highlight_->animateTo(over ? 1.0 : 0.0, Animation::timed(TimedCurve::Ease::easeOut, 0.15));
}

void TasksListSurface::settleDrop(double liftedTop)
{
    // The row goes back from where it was let go, also when the drop moves it to another section.
    settleFromTop_ = liftedTop;
    // No spring runs here, so settling_ is cleared at once and not by the finished signal.
    if (MirnMotion::reduceMotion()) {
        settling_.reset();
        settle_->setValue(0.0);
        lift_->setValue(0.0);
        badge_->setValue(0.0);
        return;
    }
    settle_->setValue(1.0);
    settle_->animateTo(0.0, dropSpring());
    lift_->animateTo(0.0, dropSpring());
}

const TasksListSurface::RowPlace* TasksListSurface::rowAt(const QPointF& point) const
{
    // Rectangles are tested as laid out, without the offset of a running glide; labels and gaps
    // give null.
    for (const SectionPlace& section : sections_) {
        for (const RowPlace& r : section.rows) {
            if (r.rect.contains(point))
                return &r;
        }
    }
    return nullptr;
}

void TasksListSurface::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const RowPlace* r = rowAt(event->position());
    // The id is kept, not the RowPlace pointer, because a refresh before the release can remake
    // the places.
    pressedID_ = r ? std::optional<QString>(r->taskID) : std::nullopt;
    pressPoint_ = event->position();
    event->accept();
}

void TasksListSurface::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !pressedID_) {
        // With no row pressed, a move serves the delete glyph's hover alone.
        if (TaskRowView* view = page_.expandedTaskID_ ? row(*page_.expandedTaskID_) : nullptr) {
            const RowPlace* where = place(view->taskID());
            view->setDeleteHovering(where && view->deleteRect(where->rect.width()).translated(where->rect.topLeft()).contains(event->position()));
        }
        return;
    }
    TaskRowView* view = row(*pressedID_);
    if (!view || view->isExpanded())
        return;
    if (!dragging_) {
        if (QLineF(pressPoint_, event->position()).length() < kDragThreshold)
            return;
        dragging_ = *pressedID_;
        settling_.reset();
        // Counted from the press and not from where the threshold was passed, so the row catches
        // up with the pointer at once.
        dragStartY_ = pageY(pressPoint_.y());
        if (MirnMotion::reduceMotion())
            lift_->setValue(1.0);
        else
            lift_->animateTo(1.0, dropSpring());
    }
    dragY_ = pageY(event->position().y());
    // Only the lower edge counts: with today's section ending at 400, a pointer at 380 is over the
    // target and one at 410 is not.
    setDragTarget(page_.focusZoneMaxY() > std::max(dragY_, kDragFloor));
    update();
}

void TasksListSurface::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (dragging_) {
        const QString id = *dragging_;
        const double releaseY = pageY(event->position().y());
        const bool inside = page_.focusZoneMaxY() > releaseY;
        const RowPlace* where = place(id);
        // The top the row was last drawn at, worked out from the same floor and start as the
        // painting; settleDrop begins the way back there.
        const double liftedTop = where ? where->rect.top() + std::max(dragY_, kDragFloor) - dragStartY_ : 0.0;
        dragging_.reset();
        pressedID_.reset();
        settling_ = id;
        settleDrop(liftedTop);
        setDragTarget(false);
        if (MirnMotion::reduceMotion())
            badge_->setValue(0.0);
        update();
        // Comes after the drag state is settled, because marking the task can rebuild the list and
        // give the row a new place.
        if (inside)
            s_.arch.markMustDo(id);
        return;
    }
    const std::optional<QString> pressed = pressedID_;
    pressedID_.reset();
    const RowPlace* r = rowAt(event->position());
    // A click counts when press and release fall on the same row; a release beside the rows closes
    // the open one.
    if (!r || !pressed || r->taskID != *pressed) {
        if (!r)
            page_.collapseExpandedRow();
        return;
    }
    TaskRowView* view = row(r->taskID);
    if (!view)
        return;
    const QPointF local = event->position() - r->rect.topLeft();
    if (local.y() > TaskRowView::kLineHeight)
        return;  // the detail area keeps its clicks
    if (view->checkRect().adjusted(-4, -4, 4, 4).contains(local)) {
        view->complete();
        return;
    }
    const QRectF band = view->bandRect(r->rect.width());
    if (local.x() >= band.left())
        view->handleBandTap(local.x() - band.left(), band.width());
}

void TasksListSurface::fillContextMenu(QMenu& menu, const QString& taskID)
{
    TaskRowView* view = row(taskID);
    if (!view)
        return;
    // The entries keep copies, not the row view, because a refresh can delete the view while the
    // menu is open.
    const UnifiedTask task = view->inputs().task;
    MirnArch* arch = &s_.arch;
    menu.addAction(TasksGlyphs::icon(TasksGlyphs::Glyph::checkmark, MirnPalette::ink.in(this), 14), QStringLiteral("Mark as Done"),
                   [arch, task] { arch->completeTask(task); });
    menu.addSeparator();
    menu.addAction(TasksGlyphs::icon(TasksGlyphs::Glyph::trash, MirnPalette::ink.in(this), 14), QStringLiteral("Delete"),
                   [arch, id = task.id()] { arch->deleteTaskWithUndo(id); });
}

QString TasksListSurface::listTitle(const QString& taskID) const
{
    const TaskRowView* view = row(taskID);
    if (!view)
        return {};
    const QString listID = view->inputs().task.listIdentifier();
    for (const platform::StoreCalendar& list : s_.calendarManager.userLists()) {
        if (list.calendarIdentifier == listID)
            return list.title;
    }
    return {};
}

void TasksListSurface::setRowExpanded(const QString& taskID, bool expanded)
{
    page_.setExpanded(taskID, expanded);
}

void TasksListSurface::deleteRow(const QString& taskID)
{
    const TaskRowView* view = row(taskID);
    if (!view)
        return;
    s_.arch.deleteTaskWithUndo(view->inputs().task.id());
}

void TasksListSurface::contextMenuEvent(QContextMenuEvent* event)
{
    const RowPlace* r = rowAt(event->pos());
    if (!r)
        return;
    QMenu menu(this);
    fillContextMenu(menu, r->taskID);
    // `r` is not used after this point: exec runs its own event loop, in which the places can be
    // remade.
    menu.exec(event->globalPos());
}

void TasksListSurface::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // No further moves arrive once the pointer is out, so the hover is ended here.
    if (TaskRowView* view = page_.expandedTaskID_ ? row(*page_.expandedTaskID_) : nullptr)
        view->setDeleteHovering(false);
}

}  // namespace mirn
