#pragma once

#include "ui/kit/AppTab.h"
#include "model/Letter.h"
#include "model/ScheduledBlock.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "ui/tour/TourCallout.h"
#include "ui/tour/TourTaskIdentity.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace mirn::platform {
class DefaultsStore;
}

namespace mirn {

class MirnPanelAnchorStore;

// A request to the week grid to bring a day and hour into view; a new token makes a new request.
struct TourGridRequest {
    int dayOffset = 0;
    int hour = 0;
    QUuid token;
    bool operator==(const TourGridRequest& other) const { return token == other.token; }
};

// The guided tour's progress: the current stop, the stage kept across launches and the requests the
// live screens act on. It draws nothing; the tour layer draws from what it publishes.
class TourController final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kStageKey = "mirn.tourStage";
    static constexpr const char* kExampleLine = "Physics problem set friday 2 hours";

    // What the schedule stop reads of the central state on every tick.
    struct Sources {
        std::function<std::vector<TourTaskIdentity::Candidate>()> candidates;
        std::function<std::vector<ScheduledBlockRef>()> blocks;
        std::function<std::vector<Letter>()> letters;
        std::function<platform::Calendar()> calendar;
    };

    TourController(platform::DefaultsStore& defaults, MirnPanelAnchorStore& anchors, platform::Clock& clock,
                   QObject* parent = nullptr);
    ~TourController() override;

    // The controller of the window on screen; null before one is made.
    static TourController* shared();
    void setSources(Sources sources) { sources_ = std::move(sources); }

    // ---- Lifecycle
    void logStageAtLaunch(bool hadCompletedOnboarding);
    // Starts once on its own: stage "owed", no stop, no onboarding, reminders not being asked for.
    void startIfOwed(bool onboardingShowing, bool reminderAskBlocking);
    void start();
    void advance();
    void goBack();
    void finish();
    // The card's example action.
    void takeExample();
    void askSkip();
    void keepGoing();

    // ---- Hooks of the screens
    void addLineTextChanged(const QString& text);
    void taskAdded(const std::optional<QString>& id, const QString& title, std::optional<platform::Date> dueDate);
    void setChipsResolved(bool resolved);
    void setStartIsOnScreen(bool onScreen);
    void setLetterboxDrawerIsOpen(bool open);
    void clearPendingExampleLine();

    // ---- What is published
    std::optional<TourStop> stop() const { return stop_; }
    std::optional<AppTab> requestedTab() const { return requestedTab_; }
    std::optional<QString> pendingExampleLine() const { return pendingExampleLine_; }
    std::optional<QUuid> pendingSubmit() const { return pendingSubmit_; }
    std::optional<TourGridRequest> requestedGridDay() const { return requestedGridDay_; }
    bool chipsResolved() const { return chipsResolved_; }
    bool startIsOnScreen() const { return startIsOnScreen_; }
    const TourScheduleState& scheduleState() const { return scheduleState_; }
    const QString& addLineText() const { return addLineText_; }
    const std::optional<TourTaskIdentity>& tourIdentity() const { return tourIdentity_; }
    const std::optional<QString>& tourTaskID() const { return tourTaskID_; }
    std::optional<platform::Date> spotlightBlockStart() const { return spotlightBlockStart_; }
    const std::optional<QString>& spotlightTaskID() const { return spotlightTaskID_; }
    bool letterboxDrawerIsOpen() const { return letterboxDrawerIsOpen_; }
    bool isConfirmingSkip() const { return isConfirmingSkip_; }
    bool dimHasSettled() const { return dimHasSettled_; }
    bool isFadingOut() const { return isFadingOut_; }
    int scrollAttempts() const { return scrollAttempts_; }
    bool isWatching() const { return pollTimer_ != 0; }
    std::optional<QString> storedStage() const;

    TourCallout callout() const;
    std::optional<QString> anchorID(bool startIsOnScreen) const;

    // ---- The schedule stop's watch
    void beginScheduleWatch();
    void pollScheduleWatch();
    void requestGridScroll(const ScheduledBlock& block);
    void settleScheduleState(bool blockFound, bool anchorVisible, double elapsed);
    bool hasNoRoomLetter() const;
    static bool isUpcomingWorkBlock(const ScheduledBlock& block, platform::Date now);
    static ScheduledBlockRef upcomingWorkBlock(const std::vector<ScheduledBlockRef>& blocks, platform::Date now);

Q_SIGNALS:
    // Any published value changed.
    void changed();
    void requestedTabChanged();
    void pendingExampleLineChanged();
    void pendingSubmitChanged();
    void requestedGridDayChanged();
    void spotlightChanged();

private:
    void go(TourStop stop);
    void stopWatch();
    void armPoll();
    void removeAnchor(const char* name);
    platform::Calendar calendar() const;

    platform::DefaultsStore& defaults_;
    MirnPanelAnchorStore& anchors_;
    platform::Clock& clock_;
    Sources sources_;

    std::optional<TourStop> stop_;
    std::optional<AppTab> requestedTab_;
    std::optional<TourGridRequest> requestedGridDay_;
    std::optional<QString> pendingExampleLine_;
    std::optional<QUuid> pendingSubmit_;
    bool chipsResolved_ = false;
    bool startIsOnScreen_ = false;
    TourScheduleState scheduleState_;
    QString addLineText_;
    std::optional<TourTaskIdentity> tourIdentity_;
    std::optional<QString> tourTaskID_;
    std::optional<platform::Date> spotlightBlockStart_;
    bool letterboxDrawerIsOpen_ = false;
    bool isConfirmingSkip_ = false;
    bool dimHasSettled_ = false;
    bool isFadingOut_ = false;
    std::optional<QString> spotlightTaskID_;
    std::optional<platform::Date> repourStartedAt_;
    platform::Clock::TimerId pollTimer_ = 0;
    int scrollAttempts_ = 0;
};

}  // namespace mirn
