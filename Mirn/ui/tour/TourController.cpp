/*
 * Runs the tour as a small state machine whose state is stop_, empty when no tour is on. Screens
 * report what happened through the hooks; the controller answers by storing a request or a new
 * state and then emitting a signal, so listeners read the values back through the getters. start
 * enters the first stop, advance and goBack move through go, and finish clears the progress. The
 * schedule stop also polls the sources and the anchor rectangles until scheduleState_ leaves
 * `finding`, so setSources has to be called before that stop is reached. The store, the anchors
 * and the clock are held by reference and must outlive the controller.
 */
#include "ui/tour/TourController.h"

#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "ui/kit/PanelPresenter.h"

#include <QPointer>

#include <cmath>

namespace mirn {

namespace {

const platform::Logger& tourLog()
{
    static const platform::Logger logger(QStringLiteral("Tour"));
    return logger;
}

// The controller made last; it isn't owned here.
TourController* currentTour = nullptr;

constexpr double kDimDelay = 0.4;
constexpr double kPollInterval = 0.25;
// At one poll every 0.25 this allows about twenty looks before the watch gives up on finding a
// block.
constexpr double kNoPlaceAfter = 5.0;
constexpr int kMaxScrollRequests = 8;

// The first two stops share a tab, so moving between them asks for no tab change.
AppTab tabOf(TourStop stop)
{
    switch (stop) {
    case TourStop::addLine:
    case TourStop::chips:
        return AppTab::tasks;
    case TourStop::schedule:
        return AppTab::calendar;
    case TourStop::now:
        return AppTab::now;
    case TourStop::practices:
        return AppTab::renaissance;
    }
    return AppTab::tasks;
}

}  // namespace

TourController::TourController(platform::DefaultsStore& defaults, MirnPanelAnchorStore& anchors, platform::Clock& clock,
                               QObject* parent)
    : QObject(parent), defaults_(defaults), anchors_(anchors), clock_(clock)
{
    currentTour = this;
}

TourController::~TourController()
{
    stopWatch();
    // Clears the pointer only if it is still this one: when a second controller was made before
    // the first is destroyed, shared() keeps returning the second.
    if (currentTour == this)
        currentTour = nullptr;
}

TourController* TourController::shared()
{
    return currentTour;
}

std::optional<QString> TourController::storedStage() const
{
    return defaults_.string(QString::fromLatin1(kStageKey));
}

platform::Calendar TourController::calendar() const
{
    // Without a calendar source the system's current calendar is used.
    return sources_.calendar ? sources_.calendar() : platform::Calendar::current();
}

void TourController::removeAnchor(const char* name)
{
    anchors_.removeRect(MirnPanelAnchor{QString::fromLatin1(name)});
}

// ---- Lifecycle

void TourController::logStageAtLaunch(bool hadCompletedOnboarding)
{
    std::optional<QString> stage = storedStage();
    // A missing or unknown value is replaced, so the stage is "owed" or "done" from here on.
    // Whoever had already completed onboarding gets "done" and isn't shown the tour unasked.
    if (stage != QStringLiteral("owed") && stage != QStringLiteral("done")) {
        stage = hadCompletedOnboarding ? QStringLiteral("done") : QStringLiteral("owed");
        defaults_.setString(QString::fromLatin1(kStageKey), *stage);
    }
    tourLog().debug("tour stage at launch: %{public}s", *stage);
}

void TourController::startIfOwed(bool onboardingShowing, bool reminderAskBlocking)
{
    // Nothing is written when a condition blocks the start, so a later call can still begin the
    // tour.
    if (storedStage() != QStringLiteral("owed") || stop_ || onboardingShowing || reminderAskBlocking)
        return;
    // Written before the tour begins, so quitting halfway doesn't bring it back at the next
    // launch.
    defaults_.setString(QString::fromLatin1(kStageKey), QStringLiteral("done"));
    start();
}

void TourController::start()
{
    isFadingOut_ = false;
    addLineText_.clear();
    tourIdentity_.reset();
    spotlightBlockStart_.reset();
    letterboxDrawerIsOpen_ = false;
    isConfirmingSkip_ = false;
    dimHasSettled_ = false;
    // The tour may end before the delay is over, so the callback checks that a stop is still set.
    clock_.scheduleAfter(kDimDelay, this, [this] {
        if (stop_ && !dimHasSettled_) {
            dimHasSettled_ = true;
            Q_EMIT changed();
        }
    });
    tourTaskID_.reset();
    spotlightTaskID_.reset();
    chipsResolved_ = false;
    scheduleState_ = {};
    scrollAttempts_ = 0;
    stopWatch();
    removeAnchor("tourBlock");
    Q_EMIT spotlightChanged();
    // Has to be read before go overwrites requestedTab_. A restart during the chips stop, for
    // example, finds the Tasks tab already requested, and go would then emit no tab signal.
    const bool alreadyOnTasks = requestedTab_ == tabOf(TourStop::addLine);
    go(TourStop::addLine);
    // Started again from another tab, the tour still brings the Tasks tab forward.
    if (alreadyOnTasks)
        Q_EMIT requestedTabChanged();
}

// Everything is stored before the first signal, so a listener never sees the new stop with the old
// tab or an old submit request. The schedule watch also begins first, which resets its state
// before the callout is read.
void TourController::go(TourStop stop)
{
    stop_ = stop;
    const bool tabChanged = requestedTab_ != tabOf(stop);
    requestedTab_ = tabOf(stop);
    pendingSubmit_.reset();
    if (stop == TourStop::schedule)
        beginScheduleWatch();
    Q_EMIT changed();
    if (tabChanged)
        Q_EMIT requestedTabChanged();
}

void TourController::advance()
{
    if (!stop_)
        return;
    // Without an added task the stop stays and the screen is asked to submit the add line. A fresh
    // UUID makes each press a new request. taskAdded then sets the identity and calls advance
    // again, which this time moves on.
    if (*stop_ == TourStop::chips && !tourIdentity_) {
        pendingSubmit_ = QUuid::createUuid();
        Q_EMIT pendingSubmitChanged();
        return;
    }
    if (const std::optional<TourStop> next = nextTourStop(*stop_))
        go(*next);
    else
        finish();
}

void TourController::goBack()
{
    if (!stop_ || *stop_ == TourStop::addLine)
        return;
    // The task was already added, so the example is offered to the add line again. tourIdentity_
    // is kept, so the next advance from the chips stop goes straight on without a second submit.
    if (*stop_ == TourStop::schedule && tourIdentity_) {
        pendingExampleLine_ = QString::fromLatin1(kExampleLine);
        Q_EMIT pendingExampleLineChanged();
    }
    // Clears what the schedule stop left behind, so coming back to it begins with `finding`, no
    // old rectangle and a full count of scroll requests.
    stopWatch();
    scheduleState_ = {};
    scrollAttempts_ = 0;
    removeAnchor("tourBlock");
    go(*previousTourStop(*stop_));
}

// May be called without a running tour: it then clears and stores the same things but starts no
// fade.
void TourController::finish()
{
    stopWatch();
    if (stop_) {
        // stop_ is emptied at once, so this flag is what tells listeners that the tour is still
        // fading; the delayed callback takes it back.
        isFadingOut_ = true;
        clock_.scheduleAfter(kDimDelay, this, [this] {
            isFadingOut_ = false;
            Q_EMIT changed();
        });
    }
    stop_.reset();
    requestedTab_.reset();
    requestedGridDay_.reset();
    pendingExampleLine_.reset();
    addLineText_.clear();
    pendingSubmit_.reset();
    tourTaskID_.reset();
    tourIdentity_.reset();
    spotlightTaskID_.reset();
    spotlightBlockStart_.reset();
    letterboxDrawerIsOpen_ = false;
    isConfirmingSkip_ = false;
    dimHasSettled_ = false;
    scrollAttempts_ = 0;
    removeAnchor("tourBlock");
    removeAnchor("tourLetter");
    // Also covers a tour begun through start(), which doesn't write the stage itself.
    defaults_.setString(QString::fromLatin1(kStageKey), QStringLiteral("done"));
    Q_EMIT spotlightChanged();
    Q_EMIT changed();
}

void TourController::takeExample()
{
    if (stop_ != TourStop::addLine)
        return;
    // If the line doesn't hold the example yet, it is requested, and addLineTextChanged moves the
    // tour on once the text arrives. The other branch serves a return from the chips stop with the
    // example still in the line: no text change would come, so it advances directly.
    if (addLineText_ != QString::fromLatin1(kExampleLine)) {
        pendingExampleLine_ = QString::fromLatin1(kExampleLine);
        Q_EMIT pendingExampleLineChanged();
    } else {
        advance();
    }
}

void TourController::askSkip()
{
    if (!stop_ || isConfirmingSkip_)
        return;
    isConfirmingSkip_ = true;
    Q_EMIT changed();
}

void TourController::keepGoing()
{
    if (!isConfirmingSkip_)
        return;
    isConfirmingSkip_ = false;
    Q_EMIT changed();
}

// ---- Hooks

void TourController::addLineTextChanged(const QString& text)
{
    addLineText_ = text;
    // Blanks alone don't count as typing. The text is stored at every stop, but only the first one
    // reacts to it.
    if (stop_ == TourStop::addLine && !text.trimmed().isEmpty())
        advance();
}

void TourController::taskAdded(const std::optional<QString>& id, const QString& title, std::optional<platform::Date> dueDate)
{
    if (stop_ != TourStop::chips)
        return;
    // Must be set before advance, which would otherwise ask for another submit. The id may be
    // missing; the schedule watch then tries to find it from the identity.
    tourIdentity_ = TourTaskIdentity{id, title, dueDate};
    tourTaskID_ = id;
    tourLog().debug("tour stop2: task added, id=%{public}s title=%{public}s", id.value_or(QStringLiteral("nil")), title);
    advance();
}

void TourController::setChipsResolved(bool resolved)
{
    // An unchanged value emits nothing, which spares listeners needless updates; the two setters
    // below do the same.
    if (chipsResolved_ == resolved)
        return;
    chipsResolved_ = resolved;
    Q_EMIT changed();
}

void TourController::setStartIsOnScreen(bool onScreen)
{
    if (startIsOnScreen_ == onScreen)
        return;
    startIsOnScreen_ = onScreen;
    Q_EMIT changed();
}

void TourController::setLetterboxDrawerIsOpen(bool open)
{
    if (letterboxDrawerIsOpen_ == open)
        return;
    letterboxDrawerIsOpen_ = open;
    Q_EMIT changed();
}

void TourController::clearPendingExampleLine()
{
    // Emits no signal.
    pendingExampleLine_.reset();
}

// ---- Callouts and anchors

TourCallout TourController::callout() const
{
    if (!stop_)
        return {};
    return TourCallout::forStop(*stop_, chipsResolved_, scheduleState_);
}

// Empty means that there is nothing to point at. With no room for the task the target is the
// letterbox, or the letter itself once the drawer is open.
std::optional<QString> TourController::anchorID(bool startIsOnScreen) const
{
    if (!stop_)
        return std::nullopt;
    using Kind = TourScheduleState::Kind;
    switch (*stop_) {
    case TourStop::addLine:
        return QStringLiteral("tourAddLine");
    case TourStop::chips:
        return chipsResolved_ ? QStringLiteral("tourAddChips") : QStringLiteral("tourAddLine");
    case TourStop::schedule:
        switch (scheduleState_.kind) {
        case Kind::finding:
        case Kind::noPlaceYet:
            return std::nullopt;
        case Kind::noRoom:
            return letterboxDrawerIsOpen_ ? QStringLiteral("tourLetter") : QStringLiteral("letterbox");
        case Kind::landed:
        case Kind::nothingOfTheirs:
            return QStringLiteral("tourBlock");
        }
        return std::nullopt;
    case TourStop::now:
        return startIsOnScreen ? std::optional<QString>(QStringLiteral("tourStart")) : std::nullopt;
    case TourStop::practices:
        return QStringLiteral("addPracticeButton");
    }
    return std::nullopt;
}

// ---- The schedule stop's watch

void TourController::stopWatch()
{
    if (pollTimer_)
        clock_.cancel(pollTimer_);
    // Zero stands for "no timer", which isWatching and armPoll rely on.
    pollTimer_ = 0;
}

void TourController::armPoll()
{
    pollTimer_ = clock_.scheduleAfter(kPollInterval, this, [this] {
        // This timer has fired, so its id is dropped before polling. The check for !pollTimer_
        // below then finds a timer only if something armed a new one during the poll, and a second
        // chain of ticks is avoided.
        pollTimer_ = 0;
        pollScheduleWatch();
        // The tick either ended the watch or keeps it going.
        if (stop_ == TourStop::schedule && scheduleState_.kind == TourScheduleState::Kind::finding && !pollTimer_)
            armPoll();
    });
}

void TourController::beginScheduleWatch()
{
    repourStartedAt_ = clock_.now();
    tourLog().debug("tour stop3: watch begins, id=%{public}s", tourTaskID_.value_or(QStringLiteral("nil")));
    scheduleState_ = {};
    // Cancels an earlier watch so that just one timer runs. The first look comes one interval
    // later, not at once.
    stopWatch();
    armPoll();
}

void TourController::pollScheduleWatch()
{
    if (stop_ != TourStop::schedule) {
        stopWatch();
        return;
    }
    const platform::Calendar cal = calendar();
    if (tourIdentity_ && sources_.candidates) {
        // Repeated on each tick because the task's id can change while the stop is open. If
        // nothing matches, the last known id stays.
        const std::optional<QString> resolved = tourIdentity_->resolve(sources_.candidates(), tourTaskID_, cal);
        if (resolved && tourTaskID_ != resolved) {
            tourLog().debug("tour stop3: task id moved to %{public}s", *resolved);
            tourTaskID_ = resolved;
        }
    }
    const std::vector<ScheduledBlockRef> blocks = sources_.blocks ? sources_.blocks() : std::vector<ScheduledBlockRef>{};
    ScheduledBlockRef chosen;
    bool found = false;
    if (tourTaskID_) {
        for (const ScheduledBlockRef& block : blocks) {
            // A task may have several blocks; the earliest is taken, so 9:00 wins over 14:00.
            if (block->taskID() == *tourTaskID_ && (!chosen || block->scheduledTime() < chosen->scheduledTime()))
                chosen = block;
        }
        found = chosen != nullptr;
    }
    if (!chosen && !tourIdentity_)
        chosen = upcomingWorkBlock(blocks, clock_.now());

    const std::optional<QString> taskID = chosen ? std::optional<QString>(chosen->taskID()) : std::nullopt;
    const std::optional<platform::Date> start = chosen ? std::optional<platform::Date>(chosen->scheduledTime()) : std::nullopt;
    if (taskID != spotlightTaskID_ || start != spotlightBlockStart_) {
        // The stored rectangle belongs to the previous block. Left in place, it would make the new
        // block count as visible before it has been drawn.
        removeAnchor("tourBlock");
        spotlightTaskID_ = taskID;
        spotlightBlockStart_ = start;
        Q_EMIT spotlightChanged();
    }
    if (chosen)
        requestGridScroll(*chosen);

    // While the state is `finding` there is no anchor id, so the block's own rectangle is looked
    // up. A missing entry gives an empty one and counts as not visible.
    const QString lit = anchorID(startIsOnScreen_).value_or(QStringLiteral("tourBlock"));
    const QRectF frame = anchors_.rects().value(MirnPanelAnchor{lit});
    const bool visible = !frame.isEmpty();
    const double elapsed = repourStartedAt_ ? clock_.now() - *repourStartedAt_ : 0.0;
    settleScheduleState(found, visible, elapsed);
}

void TourController::requestGridScroll(const ScheduledBlock& block)
{
    if (stop_ != TourStop::schedule)
        return;
    // Once the block has a rectangle it is on the grid, and further scrolling would only disturb
    // the view.
    if (!anchors_.rects().value(MirnPanelAnchor{QStringLiteral("tourBlock")}).isEmpty())
        return;
    // At most eight requests go out before start, goBack or finish resets the count, so the grid
    // isn't scrolled without end.
    if (scrollAttempts_ >= kMaxScrollRequests)
        return;
    const platform::Calendar cal = calendar();
    const int dayOffset = cal.daysBetween(clock_.now(), block.scheduledTime());
    ++scrollAttempts_;
    const int hour = cal.hour(block.scheduledTime());
    tourLog().debug("tour stop3: scrolling to day %{public}ld hour %{public}ld", static_cast<long>(dayOffset),
                    static_cast<long>(hour));
    // Requests are compared by token alone, so the same day and hour still count as a new request.
    requestedGridDay_ = TourGridRequest{dayOffset, hour, QUuid::createUuid()};
    Q_EMIT requestedGridDayChanged();
}

// Picks the state from what this tick saw. A visible block gives `landed`, or `nothingOfTheirs` if
// no task id is known. With neither block nor rectangle, 4.9 elapsed still means `finding`, while
// 5.0 settles on `noRoom` or `noPlaceYet`. A block that was found but isn't visible yet remains
// `finding`, however long it takes.
void TourController::settleScheduleState(bool blockFound, bool anchorVisible, double elapsed)
{
    using Kind = TourScheduleState::Kind;
    TourScheduleState next;
    if (anchorVisible) {
        if (!tourTaskID_)
            next.kind = Kind::nothingOfTheirs;
        else if (blockFound)
            next = {Kind::landed, *tourTaskID_};
    } else if (!blockFound && elapsed >= kNoPlaceAfter) {
        next.kind = hasNoRoomLetter() ? Kind::noRoom : Kind::noPlaceYet;
    }
    if (next == scheduleState_)
        return;
    tourLog().debug("tour stop3: %{public}s -> %{public}s block=%{bool,public}d anchor=%{bool,public}d elapsed=%{public}s",
                    scheduleState_.description(), next.description(), blockFound, anchorVisible,
                    QString::number(elapsed, 'f', 1));
    scheduleState_ = next;
    // Any state but `finding` is final for this watch; armPoll checks the same state and doesn't
    // arm again.
    if (next.kind != Kind::finding)
        stopWatch();
    Q_EMIT changed();
}

bool TourController::hasNoRoomLetter() const
{
    if (!tourTaskID_ || !sources_.letters)
        return false;
    // The key must match in full: task "abc" needs a letter with the key "no-room:abc".
    const QString key = QStringLiteral("no-room:") + *tourTaskID_;
    for (const Letter& letter : sources_.letters()) {
        if (letter.producerKey == key)
            return true;
    }
    return false;
}

bool TourController::isUpcomingWorkBlock(const ScheduledBlock& block, platform::Date now)
{
    // A block that starts exactly now still counts; one that has already begun doesn't.
    return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent && block.scheduledTime() >= now;
}

// Returns null if no block qualifies. Of two with the same start the first in the list wins, and
// the entries themselves must not be null.
ScheduledBlockRef TourController::upcomingWorkBlock(const std::vector<ScheduledBlockRef>& blocks, platform::Date now)
{
    ScheduledBlockRef best;
    for (const ScheduledBlockRef& block : blocks) {
        if (isUpcomingWorkBlock(*block, now) && (!best || block->scheduledTime() < best->scheduledTime()))
            best = block;
    }
    return best;
}

}  // namespace mirn
