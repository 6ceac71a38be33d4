/*
 * Turns changes of the central state into one visible face, plus overlays that fade or spring over
 * it. Signals from the arch, calendar manager and preferences mostly end in scheduleRefresh(),
 * which gathers them into a single refresh(); that derives the day state, swaps or syncs the face
 * and arms the next wake-up. Actions called by a face set a flag, sync the face, and often wait a
 * short delay on the arch's clock before changing the central state. Delayed steps look up face_
 * again when they run, because a refresh in between may have replaced or removed it.
 */
#include "ui/now/NowView.h"

#include "ui/kit/PanelPresenter.h"

#include "calendar/CalendarManager.h"
#include "focus/FocusClock.h"
#include "model/MirnPreferencesManager.h"
#include "model/ScheduledBlock.h"
#include "platform/EventStore.h"
#include "scheduling/OverflowRemedies.h"
#include "state/MirnArch.h"
#include "ui/kit/CalendarFolderAccess.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/LaunchBeacon.h"
#include "ui/kit/Tokens.h"
#include "ui/now/CoreWinsFace.h"
#include "ui/now/FocusHeroFace.h"
#include "ui/now/NowBlockGlide.h"
#include "ui/now/NowPresence.h"
#include "ui/now/NowAccessAskFace.h"
#include "ui/now/OffTheClockFace.h"
#include "ui/now/PracticeFace.h"
#include "ui/now/RestBreakFace.h"
#include "ui/now/UpNextFace.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include "ui/kit/FadeSnapshotEffect.h"
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

namespace mirn {

using platform::Date;

namespace {

const char* const kReplanBannerText = "Your day was replanned. The moved blocks are marked.";
// How long the banner and the marks of a replan stay.
constexpr double kReplanNoticeSeconds = 5.0;
constexpr double kReplanMarkHeight = 36.0;

// The banner comes with the platform's default animation: a smooth, critically damped spring.
Animation nowDefaultAnimation()
{
    return Animation::spring(0.5, 1.0);
}

// The launch's beacon, 16 by 14 at 0.7 opacity, leading the settling capsule's words.
class NowSettlingBeacon final : public QWidget {
public:
    explicit NowSettlingBeacon(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("nowSettlingBeacon"));
        setFixedSize(16, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(0.7);
        LaunchBeacon::paint(painter, QRectF(rect()), MirnPalette::gold.in(this));
    }
};

// A capsule over the bottom or the top of the screen holding one line: the settling capsule (with
// the beacon) that says the plan is being reshaped, the intention's toast, the replan banner.
class NowSettlingCapsule final : public QWidget {
public:
    // An empty text is allowed: the affirmation toast is built without words and gets them through
    // text() before it is shown.
    NowSettlingCapsule(const QString& objectName, const QString& text, const QFont& font, bool beacon, const QMargins& margins,
                       QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(objectName);
        // The capsules are raised above the face, so without this they would take the clicks meant
        // for what lies beneath them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(margins);
        row->setSpacing(8);
        if (beacon)
            row->addWidget(new NowSettlingBeacon(this), 0, Qt::AlignVCenter);
        text_ = new InkLabel(text, MirnPalette::inkSecondary, font, this);
        row->addWidget(text_);
    }
    InkLabel* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the shadow, which is the same shape moved 2 down. In a widget
        // 40 high the capsule runs from 1 to 37, so it is 36 high with a radius of 18, and the
        // shadow ends at 39, still inside the widget.
        const QRectF capsule = QRectF(rect()).adjusted(1, 1, -1, -3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 15));
        painter.drawRoundedRect(capsule.translated(0, 2), capsule.height() / 2, capsule.height() / 2);
        painter.setBrush(MirnPalette::card.in(this));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    }

private:
    InkLabel* text_ = nullptr;
};

}  // namespace

// services is moved into services_ first and day_ is then built from services_, which relies on
// services_ being declared before day_ in the class. The body must read services_ too, not the
// moved-from parameter.
NowView::NowView(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), day_(services_.arch, services_.preferences, services_.calendarManager)
{
    setObjectName(QStringLiteral("nowView"));
    // The paper covers the whole page: what lies beneath is not filled first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Now"));
    MirnArch& arch = services_.arch;

    settlingCapsule_ = new NowSettlingCapsule(QStringLiteral("nowSettlingCapsule"), QStringLiteral("Shaping your day\u2026"),
                                              MirnFont::serif(13, QFont::Light, true), true, QMargins(18, 10, 18, 10), this);
    settlingCapsule_->hide();
    auto* toast = new NowSettlingCapsule(QStringLiteral("nowAffirmationToast"), QString(), MirnFont::sans(13), false,
                                         QMargins(20, 10, 20, 10), this);
    affirmationToast_ = toast;
    affirmationText_ = toast->text();
    affirmationToast_->hide();
    // The affirmation rises from the bottom edge and fades in on its spring; reduced, it only fades.
    affirmationIn_ = new NowPresence(affirmationToast_, 64.0, 0.0);
    // The widget is hidden only once its exit has landed at 0. Hiding it when the exit starts
    // would cut the motion off; landing at 1 after an entrance leaves it alone.
    connect(affirmationIn_, &NowPresence::landed, this, [this](double presence) {
        if (presence <= 0.0)
            affirmationToast_->hide();
    });
    replanBanner_ = new NowSettlingCapsule(QStringLiteral("nowReplanBanner"), QString::fromUtf8(kReplanBannerText),
                                           MirnFont::sans(13), false, QMargins(20, 8, 20, 8), this);
    replanBanner_->setAccessibleName(QString::fromUtf8(kReplanBannerText));
    replanBanner_->hide();
    replanBannerIn_ = new NowPresence(replanBanner_, 0.0, 0.0);
    connect(replanBannerIn_, &NowPresence::landed, this, [this](double presence) {
        if (presence <= 0.0)
            replanBanner_->hide();
    });
    glide_ = new NowBlockGlide(this);

    // Seeded from the current state, so a timer that already runs when the view is built is not
    // taken for a fresh start by handleTimerBlockChange().
    lastTimerBlockID_ = arch.activeTimerBlock() ? std::optional<QUuid>(arch.activeTimerBlock()->id()) : std::nullopt;
    lastTaskCount_ = arch.unifiedTasks().size();

    connect(&arch, &MirnArch::ghostBlocksChanged, this, &NowView::handleGhostBlocksChange);
    // A change that keeps the number of tasks, such as 5 before and 5 after, only redraws. A
    // different number, 5 to 6, also reloads the blocks and may ask for a plan.
    connect(&arch, &MirnArch::unifiedTasksChanged, this, [this] {
        if (services_.arch.unifiedTasks().size() == lastTaskCount_) {
            scheduleRefresh();
            return;
        }
        lastTaskCount_ = services_.arch.unifiedTasks().size();
        handleTaskCountChange();
    });
    connect(&arch, &MirnArch::activeTimerBlockChanged, this, &NowView::handleTimerBlockChange);
    connect(&arch, &MirnArch::isSettlingChanged, this, &NowView::handleSettlingChange);
    connect(&arch, &MirnArch::intentionAffirmationTextChanged, this, &NowView::handleIntentionAffirmation);
    connect(&arch, &MirnArch::affectedReplanTaskIDsChanged, this, &NowView::handleReplan);
    // These signals change what a face shows but not the list of work blocks, so a gathered
    // refresh is enough and nothing is reloaded.
    for (auto signal : {&MirnArch::activePracticeHabitChanged, &MirnArch::mustDoTaskIDsChanged,
                        &MirnArch::calledItADayDateChanged, &MirnArch::completedTodayBlocksChanged,
                        &MirnArch::isTimerPausedChanged, &MirnArch::timerPauseReasonChanged,
                        &MirnArch::stillOnTaskCheckInChanged, &MirnArch::timerStartTimeChanged})
        connect(&arch, signal, this, &NowView::scheduleRefresh);
    connect(&services_.calendarManager, &CalendarManager::isRemindersAuthorizedChanged, this, &NowView::scheduleRefresh);
    connect(&services_.calendarManager, &CalendarManager::isCalendarAuthorizedChanged, this, &NowView::scheduleRefresh);
    connect(&services_.calendarManager, &CalendarManager::remindersEverGrantedChanged, this, &NowView::scheduleRefresh);
    // A list recoloured, added or gone changes the colours the cards show, with or without a new plan.
    connect(&services_.calendarManager, &CalendarManager::userListsChanged, this, &NowView::scheduleRefresh);
    connect(&services_.preferences, &MirnPreferencesManager::preferencesChanged, this, &NowView::scheduleRefresh);
}

// The scheduled steps capture this view, so whatever is still waiting is cancelled here. The clock
// is reached through the arch, which therefore has to outlive the view.
NowView::~NowView()
{
    platform::Clock& clock = services_.arch.clock();
    if (heartbeat_)
        clock.cancel(*heartbeat_);
    for (platform::Clock::TimerId id : pending_)
        clock.cancel(id);
}

int NowView::visibleMs(int ms) const
{
    // Hidden, a fade lands at once.
    return isVisible() ? ms : 0;
}

void NowView::after(double seconds, std::function<void()> step)
{
    pending_.push_back(services_.arch.clock().scheduleAfter(seconds, this, std::move(step)));
}

// Worked out afresh on each call from the plan and the view's own flags. It can differ from
// shownState_ until the next refresh() brings the face in line.
DayStateCase NowView::dayState() const
{
    return mirn::dayState(day_.inputs(blocks_, activeBreakID_, suppressStage1_, hasLoaded_));
}

// Only the id of the break is stored, and the block is looked up in today's plan each time. A plan
// published again thus yields its current block, and null if that id is no longer in it.
NowView::BlockRef NowView::activeBreak() const
{
    if (activeBreakID_.isNull())
        return nullptr;
    for (const BlockRef& block : day_.todayPlanBlocks()) {
        if (block->id() == activeBreakID_)
            return block;
    }
    return nullptr;
}

// The arrival wins over the rail promotion when both flags are set. The flags must be set before
// the refresh() that changes the face, since that is when the animation is chosen.
Animation NowView::stateChangeAnimation() const
{
    if (arrivalPending_)
        return Animation::timed(TimedCurve::Ease::easeIn, 0.8);
    if (railPromotionPending_)
        return Animation::timed(TimedCurve::Ease::easeOut, 0.35);
    return Animation::timed(TimedCurve::Ease::easeInOut, 0.2);
}

// ---- Loading and reactions

void NowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!loadStarted_) {
        loadStarted_ = true;
        initialLoad();
    } else {
        refresh();
    }
}

void NowView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // No wake-up is needed while hidden; the refresh on the next showing arms a new one. Steps
    // queued through after() are not cancelled here and still run on a hidden view.
    if (heartbeat_) {
        services_.arch.clock().cancel(*heartbeat_);
        heartbeat_.reset();
    }
}

// Loads what is there and then takes one of three ways to finish(): at once, after the arch has
// scheduled today, or after a wait of 0.8 s when there are no tasks yet. hasLoaded_ turns true
// only in finish(), so the state can tell a day still loading from an open one.
void NowView::initialLoad()
{
    loadBlocks();
    updateActiveBreak();
    auto finish = [this] {
        hasLoaded_ = true;
        if (services_.arch.activeTimerBlock()) {
            // A timer already running shows its hero whole, without the arrival.
            showHeroTitle_ = showControls_ = showTimerRing_ = true;
        }
        refresh();
    };
    auto scheduleIfNeeded = [this, finish] {
        MirnArch& arch = services_.arch;
        // Tasks without any plan blocks mean today has not been laid out yet, so the plan is
        // requested before the load counts as done.
        if (arch.ghostBlocks().empty() && !arch.unifiedTasks().empty()) {
            // The arch may call back after the view has gone. finish holds a plain pointer to the
            // view, so the check of self has to come before it runs.
            QPointer<NowView> self(this);
            arch.ensureTodayScheduled([self, finish] {
                if (!self)
                    return;
                self->loadBlocks();
                self->updateActiveBreak();
                finish();
            });
            return;
        }
        finish();
    };
    if (services_.arch.unifiedTasks().empty()) {
        // The task list may still be on its way; give it a moment before deciding the day is open.
        after(0.8, scheduleIfNeeded);
        // Draws the state as it stands during the wait, with hasLoaded_ still false.
        refresh();
        return;
    }
    scheduleIfNeeded();
}

void NowView::loadBlocks()
{
    blocks_ = day_.workBlocks();
}

// A null id stands for no break. A refresh is queued only when the id changes, so calling this
// repeatedly costs nothing more than the lookup.
void NowView::updateActiveBreak()
{
    const BlockRef current = day_.breakAt(day_.now());
    const QUuid id = current ? current->id() : QUuid();
    if (id != activeBreakID_) {
        activeBreakID_ = id;
        scheduleRefresh();
    }
}

void NowView::handleGhostBlocksChange()
{
    // The blocks are loaded first because carryReplanMarks() walks blocks_ to find the new ids.
    loadBlocks();
    carryReplanMarks();
    updateActiveBreak();
    scheduleRefresh();
}

void NowView::handleTaskCountChange()
{
    loadBlocks();
    updateActiveBreak();
    // No callback is passed here; a plan that results from this reaches the view through
    // ghostBlocksChanged.
    if (services_.arch.ghostBlocks().empty())
        services_.arch.ensureTodayScheduled();
    scheduleRefresh();
}

// Only a change from no timer to a timer plays the entrance: the title at 0.15 s, the controls at
// 0.35 s and the ring at 0.42 s. Going straight from one block to another, or stopping, just
// refreshes. The three flags are cleared before the queued refresh, so the hero's face is first
// synced with those parts held back.
void NowView::handleTimerBlockChange()
{
    const ScheduledBlockRef& block = services_.arch.activeTimerBlock();
    const std::optional<QUuid> id = block ? std::optional<QUuid>(block->id()) : std::nullopt;
    const bool started = !lastTimerBlockID_ && id;
    lastTimerBlockID_ = id;
    if (started) {
        suppressStage1_ = false;
        showHeroTitle_ = showControls_ = showTimerRing_ = false;
        ++heroBeatToken_;
        after(0.15, [this] {
            showHeroTitle_ = true;
            if (face_)
                face_->sync();
        });
        after(0.35, [this] {
            showControls_ = true;
            if (face_)
                face_->sync();
        });
        after(0.42, [this] {
            showTimerRing_ = true;
            if (face_)
                face_->sync();
        });
    }
    scheduleRefresh();
}

// The capsule appears only if settling lasts 0.35 s, so a short one never flashes it. Each change
// raises the generation: if settling starts (1), stops (2) and starts again (3) within that time,
// the first step sees 1 against 3 and returns, and only the third change's step may show the
// capsule.
void NowView::handleSettlingChange()
{
    ++settlingGeneration_;
    if (services_.arch.isSettling()) {
        const int generation = settlingGeneration_;
        after(0.35, [this, generation] {
            if (generation != settlingGeneration_ || !services_.arch.isSettling())
                return;
            showSettling_ = true;
            // The capsule is placed and raised before it fades in, so it does not start from an
            // old position or under a face.
            layoutChildren();
            settlingCapsule_->raise();
            fadeIn(settlingCapsule_, visibleMs(200));
        });
        return;
    }
    if (showSettling_) {
        showSettling_ = false;
        fadeOut(settlingCapsule_, visibleMs(250));
    }
}

void NowView::handleIntentionAffirmation()
{
    const std::optional<QString>& text = services_.arch.intentionAffirmationText();
    // Clearing the text lands here as well, including the clearing done by this method's own last
    // step, and needs no toast.
    if (!text)
        return;
    showIntentionAffirmation_ = true;
    affirmationText_->setText(*text);
    // The new words change the toast's size hint, so it is centred again before it shows.
    layoutChildren();
    affirmationToast_->raise();
    affirmationToast_->show();
    affirmationIn_->show(true, Animation::spring(0.4, 0.85));
    after(3.0, [this] {
        showIntentionAffirmation_ = false;
        affirmationIn_->show(false, Animation::spring(0.4, 0.85));
        // The text is cleared 0.4 s after the exit begins, 3.4 s after the toast came up, which
        // gives the toast time to leave with its words.
        after(0.4, [this] { services_.arch.setIntentionAffirmationText(std::nullopt); });
    });
}

double NowView::replanHighlight(const QUuid& blockID) const
{
    return replanMark(blockID).height;
}

// The one animated value per block runs from 0 to 36 and is read in two ways. At 18, normally the
// mark is 18 high at full opacity; under reduced motion it is 36 high at opacity 0.5. Values below
// 0 count as 0, and a block without an entry gets height and opacity 0.
NowView::ReplanMark NowView::replanMark(const QUuid& blockID) const
{
    const auto found = replanBlockH_.find(blockID.toString(QUuid::WithoutBraces));
    if (found == replanBlockH_.end())
        return {};
    const double value = std::max(0.0, found->second->value());
    if (replanReduced_)
        return {value > 0.0 ? kReplanMarkHeight : 0.0, std::min(1.0, value / kReplanMarkHeight)};
    return {value, value > 0.0 ? 1.0 : 0.0};
}

// A hidden toast counts as 0 whatever its animation last held.
double NowView::affirmationPresence() const
{
    return affirmationToast_->isVisible() ? affirmationIn_->value() : 0.0;
}

double NowView::replanBannerPresence() const
{
    return replanBanner_->isVisible() ? replanBannerIn_->value() : 0.0;
}

// Replaces the marks of an earlier replan with new ones and puts up the banner. An empty set of
// affected tasks returns early, so clearing the set does not take down a notice on show; the timer
// at the end does that.
void NowView::handleReplan()
{
    const std::set<QString>& affected = services_.arch.affectedReplanTaskIDs();
    if (affected.empty())
        return;
    // Today's work that moved, in the day's order; each mark comes a beat after the one before.
    std::vector<BlockRef> moved;
    // Read from the plan itself and not from blocks_, so it does not matter whether the signal for
    // the new blocks was handled before this one.
    for (const BlockRef& block : day_.workBlocks()) {
        if (affected.contains(block->taskID()))
            moved.push_back(block);
    }
    if (moved.empty())
        return;
    // Raised for each replan that moves work, so the closing step of an earlier one finds a
    // different number and leaves the newer banner and marks alone.
    const int generation = ++replanGeneration_;
    // Reduced, a mark stands at its height and fades in; it does not grow.
    replanReduced_ = MirnMotion::reduceMotion();
    for (auto& [key, height] : replanBlockH_)
        height->deleteLater();
    replanBlockH_.clear();
    for (std::size_t i = 0; i < moved.size(); ++i) {
        auto* height = new MotionValue(0.0, this);
        connect(height, &MotionValue::valueChanged, this, [this] {
            if (face_)
                face_->update();
        });
        replanBlockH_[moved[i]->id().toString(QUuid::WithoutBraces)] = height;
        // With three moved blocks the marks start at 0.35, 0.45 and 0.55 s. The guarded pointer
        // matters because another replan may delete the value before its turn comes.
        after(0.35 + 0.1 * static_cast<double>(i), [this, height = QPointer<MotionValue>(height)] {
            // Unseen, the mark is simply there: nothing moves on a screen no one sees.
            if (height && isVisible())
                height->animateTo(kReplanMarkHeight, replanReduced_ ? Animation::timed(TimedCurve::Ease::easeOut, 0.2)
                                                                    : Animation::spring(0.5, 1.0));
            else if (height)
                height->setValue(kReplanMarkHeight);
        });
    }
    showReplanBanner_ = true;
    layoutChildren();
    replanBanner_->raise();
    replanBanner_->show();
    replanBannerIn_->show(true, nowDefaultAnimation());
    // The five seconds count from the replan, not from the last mark's start. The marks sink back
    // to 0 but stay in the map, where a height of 0 reads as no mark.
    after(kReplanNoticeSeconds, [this, generation] {
        if (generation != replanGeneration_)
            return;
        showReplanBanner_ = false;
        replanBannerIn_->show(false, nowDefaultAnimation());
        for (auto& [key, height] : replanBlockH_) {
            if (isVisible())
                height->animateTo(0.0, MirnMotion::gentle());
            else
                height->setValue(0.0);
        }
    });
}

// Marks are keyed by block id, and a republished plan may give the same task a block with a new
// id. Such a block is matched by its task id and gets a mark at full height at once, without
// growing again. Blocks that already have an entry keep their running animation.
void NowView::carryReplanMarks()
{
    // The plan published again (new blocks, same work) keeps the marks of a replan still on show.
    if (!showReplanBanner_)
        return;
    const std::set<QString>& affected = services_.arch.affectedReplanTaskIDs();
    for (const BlockRef& block : blocks_) {
        const QString key = block->id().toString(QUuid::WithoutBraces);
        if (!affected.contains(block->taskID()) || replanBlockH_.contains(key))
            continue;
        auto* height = new MotionValue(kReplanMarkHeight, this);
        connect(height, &MotionValue::valueChanged, this, [this] {
            if (face_)
                face_->update();
        });
        replanBlockH_[key] = height;
    }
}

// Several signals in one turn of the event loop lead to one refresh. If refresh() is called
// directly in the meantime it clears the flag, and the queued call then finds nothing to do.
void NowView::scheduleRefresh()
{
    if (refreshQueued_)
        return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshQueued_)
            refresh();
    });
}

// Applies the current state to the screen: find the break, derive the state, swap or sync the
// face, glide the moved blocks, arm the next wake-up. The order matters, since the state depends
// on the break and the wake-up on the face that ends up shown.
void NowView::refresh()
{
    refreshQueued_ = false;
    // A screen no one sees builds no face and runs no motion; showing it refreshes it.
    if (!isVisible())
        return;
    updateActiveBreak();
    // updateActiveBreak() may have queued another refresh; this one already covers it, so the flag
    // is cleared again.
    refreshQueued_ = false;
    const DayStateCase state = dayState();
    // Where the blocks stood before the change, so that one that moves glides to its new place.
    std::vector<NowBlockGlide::Mark> before;
    // The old places must be read before the face is replaced or synced, as they cannot be
    // recovered afterwards.
    if (face_ && MirnMotion::animationsEnabled())
        before = glide_->marks(face_->blockPlaces());
    // The second part builds a face if none exists for a state that should have one. For the state
    // none, having no face is the settled condition and causes no replacement.
    const bool replace = state != shownState_ || (!face_ && state != DayStateCase::none);
    // A new face comes with the state change's animation; a change within the face with the plan's.
    const Animation animation = replace ? stateChangeAnimation() : Animation::timed(TimedCurve::Ease::easeOut, 0.25);
    if (replace)
        replaceFace(state, animation);
    else if (face_)
        face_->sync();
    if (face_ && !before.empty()) {
        // A sync may leave layout work waiting in the event queue. Reading the places without
        // settling it first would make blocks glide to outdated positions.
        settleFaceLayout();
        glide_->start(before, face_->blockPlaces(), animation);
    }
    // Checked again because replaceFace() emits a signal whose receivers may hide the view, and a
    // hidden view should hold no wake-up.
    if (isVisible())
        armHeartbeat();
}

// ---- Faces

NowFace* NowView::makeFace(DayStateCase state)
{
    switch (state) {
    case DayStateCase::remindersAccessAsk:
        return new NowAccessAskFace(*this, this);
    case DayStateCase::activePractice:
        return new PracticeFace(*this, this);
    case DayStateCase::active:
        return new FocusHeroFace(*this, this);
    case DayStateCase::coreWinsDone:
        return new CoreWinsFace(*this, this);
    case DayStateCase::dayComplete:
        return new OffTheClockFace(*this, OffTheClockFace::Kind::dayComplete, this);
    case DayStateCase::scholeEvening:
        return new OffTheClockFace(*this, OffTheClockFace::Kind::evening, this);
    case DayStateCase::restBreak:
        return new RestBreakFace(*this, this);
    case DayStateCase::upNext:
        return new UpNextFace(*this, this);
    case DayStateCase::breathingRoom:
        return new BreathingRoomFace(*this, this);
    case DayStateCase::noSchedule:
        return new OffTheClockFace(*this, OffTheClockFace::Kind::openDay, this);
    case DayStateCase::none:
        break;
    }
    return nullptr;
}

void NowView::settleFaceLayout()
{
    if (!face_)
        return;
    // A null receiver delivers the waiting layout requests of every widget, so nested layouts
    // inside the face are settled as well before its own is activated.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = face_->layout())
        layout->activate();
}

// Leaves shownState_ and face_ matching the new state before dayStateChanged is emitted, which
// also happens for the state none, when there is no face.
void NowView::replaceFace(DayStateCase state, const Animation& animation)
{
    if (face_) {
        face_->hide();
        // Deletion is put off because the call may come from the old face's own handler, as with
        // keepGoingAfterCoreWins(), which refreshes directly. Hiding it first takes it off the
        // screen at once.
        face_->deleteLater();
        face_ = nullptr;
    }
    shownState_ = state;
    face_ = makeFace(state);
    if (face_) {
        // The face knows its width before it first reads the state: what it cuts to fit depends on it.
        layoutChildren();
        face_->sync();
        // Done a second time because the sync may have changed the contents, and the raised
        // overlays are placed afresh with it.
        layoutChildren();
        if (MirnMotion::animationsEnabled()) {
            auto* effect = new FadeSnapshotEffect(face_);
            effect->setOpacity(0.0);
            face_->setGraphicsEffect(effect);
            auto* progress = new MotionValue(0.0, face_);
            QPointer<NowFace> face(face_);
            const QPoint home = face_->pos();
            const bool moves = !MirnMotion::reduceMotion();
            // The face starts 8 below its place and rises as p goes to 1: at p = 0.5 it is 4 below
            // at half opacity. Opacity is clamped because a spring may pass 1. Under reduced
            // motion only the opacity changes.
            connect(progress, &MotionValue::valueChanged, face_, [effect, face, home, moves](double p) {
                effect->setOpacity(std::clamp(p, 0.0, 1.0));
                if (moves && face)
                    face->move(home.x(), home.y() + static_cast<int>(std::lround(8.0 * (1.0 - p))));
            });
            // Removing the effect makes Qt delete it, while the value handler above still holds it
            // as a plain pointer, so the value is discarded here too. The move puts the face
            // exactly back where the entrance began from.
            connect(progress, &MotionValue::finished, face_, [face, progress, home] {
                if (face) {
                    face->setGraphicsEffect(nullptr);
                    face->move(home);
                }
                progress->deleteLater();
            });
            progress->animateTo(1.0, animation);
        }
        face_->show();
        // The new face is the newest child and would lie over the overlays, so they are raised
        // again, the glide last and therefore on top.
        settlingCapsule_->raise();
        affirmationToast_->raise();
        replanBanner_->raise();
        glide_->raise();
    }
    Q_EMIT dayStateChanged(state);
}

// Places hidden overlays too, so they are ready when shown. In a view 400 by 600, a capsule of 120
// by 40 goes to x = 140, y = 532, leaving 28 beneath it. The settling capsule and the toast share
// that spot. A view lower than the top inset gives the face a height of 0, not a negative one.
void NowView::layoutChildren()
{
    if (face_)
        face_->setGeometry(0, kTopInset, width(), std::max(0, height() - kTopInset));
    for (QWidget* overlay : {settlingCapsule_, affirmationToast_}) {
        const QSize size = overlay->sizeHint();
        overlay->setGeometry((width() - size.width()) / 2, height() - 28 - size.height(), size.width(), size.height());
    }
    // The replan banner sits at the top, in the band over the faces.
    const QSize banner = replanBanner_->sizeHint();
    replanBanner_->setGeometry((width() - banner.width()) / 2, 4, banner.width(), banner.height());
}

void NowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    // What a face cuts to fit depends on its width, so it reads the state again after a resize.
    if (face_)
        face_->sync();
}

void NowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), MirnPalette::paper.in(this));
}

// Holds at most one wake-up: the earlier one is cancelled and the nearest future moment chosen
// anew. Each refresh on view ends here, so the chain goes on by itself until no moment is left to
// wait for.
void NowView::armHeartbeat()
{
    platform::Clock& clock = services_.arch.clock();
    if (heartbeat_) {
        clock.cancel(*heartbeat_);
        heartbeat_.reset();
    }
    // The next moment the face could change by time alone: a break or breathing room beginning or
    // ending, or, where the time is shown, the next minute.
    const Date now = clock.now();
    std::optional<Date> next;
    auto consider = [&](Date moment) {
        // Only moments strictly after now count. One equal to now would fire at once and could
        // repeat without time moving on.
        if (moment > now && (!next || moment < *next))
            next = moment;
    };
    for (const BlockRef& block : day_.todayPlanBlocks()) {
        if (block->isBreak || block->isBreathingRoom == true) {
            consider(block->scheduledTime());
            // For breathing room the wake-up comes a millisecond after its end; for a break, at
            // the end itself.
            consider(block->endTime() + (block->isBreathingRoom == true ? 0.001 : 0.0));
        }
    }
    if (face_ && face_->showsClockTime()) {
        const double seconds = now.timeIntervalSinceReferenceDate();
        // Rounds up to the next full minute: 125.4 s gives 2 whole minutes, so 180, a wait of 54.6
        // s. Exactly 120 also gives 180, so the moment is always ahead.
        consider(Date(std::floor(seconds / 60.0) * 60.0 + 60.0));
    }
    if (!next)
        return;
    heartbeat_ = clock.scheduleAfter(*next - now, this, [this] {
        // The timer has fired, so its id is dropped before refresh() arms the next one; otherwise
        // armHeartbeat() would cancel a finished timer.
        heartbeat_.reset();
        refresh();
    });
}

// ---- Actions

void NowView::startBlock(const BlockRef& block)
{
    if (!block)
        return;
    isStartingTask_ = true;
    if (face_)
        face_->sync();
    // The step holds its own reference to the block, which stays alive even if the plan is
    // replaced during the wait. The starting flag falls only after the timer was started, so the
    // refresh sees both changes together.
    after(0.14, [this, block] {
        services_.arch.startTimer(block);
        isStartingTask_ = false;
        refresh();
    });
}

void NowView::resetFocus()
{
    if (services_.arch.activeTimerBlock())
        services_.arch.resetTimer(day_.now());
    // The token also rises when no timer runs, so a face that compares it notices each reset.
    ++heroBeatToken_;
    if (face_)
        face_->sync();
}

// No refresh is needed here: the arch's signals for the pause bring one.
void NowView::togglePause()
{
    services_.arch.togglePause();
}

void NowView::completePartial()
{
    services_.arch.completePartial();
}

void NowView::keepGoing()
{
    services_.arch.setStillOnTaskCheckIn(false);
    services_.arch.pendingIdleStart.reset();
}

void NowView::markSteppedAway()
{
    services_.arch.markSteppedAway(day_.now());
}

// The flag turns away a second press during the 0.7 s before the completion is carried out, and
// lets the face show it meanwhile.
void NowView::finishFocus()
{
    if (isCompletingHeroTask_ || !services_.arch.activeTimerBlock())
        return;
    isCompletingHeroTask_ = true;
    // Taken before the completion, which may change the plan, so that promoteOrArrive() knows
    // whether a block was waiting.
    const BlockRef next = nextBlock();
    if (services_.playTone)
        services_.playTone();
    if (face_)
        face_->sync();
    after(0.7, [this, next] { settleHeroCompletion(next); });
}

void NowView::settleHeroCompletion(const BlockRef& next)
{
    // Read before the timer is completed; comparing it with the value afterwards shows whether
    // this very completion ended the day.
    const bool wasComplete = services_.arch.isDayComplete();
    services_.arch.completeFromTimer();
    promoteOrArrive(wasComplete, next);
    isCompletingHeroTask_ = false;
    refresh();
}

// Ending the day marks the arrival; otherwise a waiting block marks a promotion. A day that was
// complete already does not arrive again. The promotion flag lasts 0.5 s, while the arrival flag
// stays until moonArrival() has run its course.
void NowView::promoteOrArrive(bool wasComplete, const BlockRef& next)
{
    if (!wasComplete && services_.arch.isDayComplete()) {
        arrivalPending_ = true;
    } else if (next) {
        railPromotionPending_ = true;
        after(0.5, [this] { railPromotionPending_ = false; });
    }
}

void NowView::resetPractice()
{
    services_.arch.resetPractice(day_.now());
    if (face_)
        face_->sync();
}

void NowView::finishPractice()
{
    if (isCompletingPractice_ || !services_.arch.activePracticeHabit())
        return;
    isCompletingPractice_ = true;
    const BlockRef next = nextBlock();
    if (services_.playTone)
        services_.playTone();
    if (face_)
        face_->sync();
    after(0.7, [this, next] { settlePracticeCompletion(next); });
}

void NowView::settlePracticeCompletion(const BlockRef& next)
{
    const bool wasComplete = services_.arch.isDayComplete();
    // When the practice is not completed, neither arrival nor promotion is marked, and the refresh
    // uses the ordinary change of face.
    if (!services_.arch.completePractice()) {
        isCompletingPractice_ = false;
        refresh();
        return;
    }
    promoteOrArrive(wasComplete, next);
    isCompletingPractice_ = false;
    refresh();
}

void NowView::stopPracticeWithoutLogging()
{
    services_.arch.stopPracticeWithoutLogging();
}

void NowView::keepGoingAfterCoreWins()
{
    // Passed into the state's inputs and kept until the next timer starts, when
    // handleTimerBlockChange() clears it.
    suppressStage1_ = true;
    refresh();
}

void NowView::callItADay()
{
    services_.arch.callItADay();
}

void NowView::refreshSchedule()
{
    // As in the initial load, the plan may come back after the view has gone, so the view is
    // checked before it is touched.
    QPointer<NowView> self(this);
    services_.arch.forceRegenerateSchedule([self] {
        if (!self)
            return;
        self->loadBlocks();
        self->updateActiveBreak();
        self->refresh();
    });
}

void NowView::openQuickAdd()
{
    services_.arch.setShowQuickAdd(true);
}

void NowView::openTaskFolder()
{
    const QUrl folder =
        QUrl::fromLocalFile(CalendarFolderAccess::nearestExistingFolder(services_.calendarManager.store().rootPath()));
    if (services_.openFolder)
        services_.openFolder(folder);
    else
        QDesktopServices::openUrl(folder);
}

void NowView::toggleWhyHere()
{
    showWhyHere_ = !showWhyHere_;
    if (face_)
        face_->sync();
}

void NowView::applyRemedy(const RemedyProposal& proposal)
{
    // Waiting one turn lets the face's handler return before the plan changes under it. The
    // proposal is copied, since the caller's may be gone by then.
    QTimer::singleShot(0, this, [this, proposal] { services_.arch.applyRemedy(proposal); });
}

void NowView::toggleBacklogChoices()
{
    showBacklogChoices_ = !showBacklogChoices_;
    if (showBacklogChoices_)
        showPracticeChoices_ = false;
    if (face_)
        face_->sync();
}

void NowView::togglePracticeChoices()
{
    showPracticeChoices_ = !showPracticeChoices_;
    if (showPracticeChoices_)
        showBacklogChoices_ = false;
    if (face_)
        face_->sync();
}

void NowView::moonArrival()
{
    if (!arrivalPending_) {
        showMoonIcon_ = true;
        return;
    }
    showMoonIcon_ = false;
    after(0.45, [this] {
        showMoonIcon_ = true;
        if (face_)
            face_->sync();
    });
    after(1.2, [this] { arrivalPending_ = false; });
}

PanelPresenter& NowView::panels() const
{
    return services_.panels ? *services_.panels : PanelPresenter::shared();
}

}  // namespace mirn
