#pragma once

#include "platform/Clock.h"
#include "ui/kit/Motion.h"
#include "ui/now/NowDay.h"

#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace mirn {

class CalendarManager;
class InkLabel;
class MirnArch;
class MirnPreferencesManager;
class NowBlockGlide;
class NowFace;
class NowPresence;
class PanelPresenter;
class ScheduledBlock;
struct RemedyProposal;

// The Now tab: the present moment. It classifies the day into one of its states, shows that state's
// face, keeps its own list of today's work blocks and the break in progress current, and carries out
// the faces' actions through the central state. Nothing here ticks at rest: the running timer's
// second and a practice's minute count redraw only what shows them, and the screen wakes by itself
// only when a break or breathing room begins or ends or, on faces that show the time, when the
// minute turns.
class NowView final : public QWidget {
    Q_OBJECT
public:
    using BlockRef = std::shared_ptr<ScheduledBlock>;

    struct Services {
        MirnArch& arch;
        MirnPreferencesManager& preferences;
        CalendarManager& calendarManager;
        // Plays the completion tone; none plays nothing.
        std::function<void()> playTone{};
        // Opens the folder of the task lists (the access ask's button); the default hands it to the desktop.
        std::function<void(const QUrl&)> openFolder{};
        // The presenter the practice chips open their session sheet in; none is the process's own.
        PanelPresenter* panels = nullptr;
    };

    explicit NowView(Services services, QWidget* parent = nullptr);
    ~NowView() override;

    static constexpr int kTopInset = 38;

    MirnArch& arch() const { return services_.arch; }
    PanelPresenter& panels() const;
    CalendarManager& calendarManager() const { return services_.calendarManager; }
    const NowDay& day() const { return day_; }
    DayStateCase dayState() const;
    // The state whose face is on screen.
    DayStateCase shownState() const { return shownState_; }
    NowFace* face() const { return face_; }

    // Today's work blocks as last loaded.
    const std::vector<BlockRef>& blocks() const { return blocks_; }
    BlockRef activeBreak() const;
    BlockRef nextBlock() const { return day_.nextBlock(blocks_); }
    std::vector<BlockRef> upcomingBlocks() const { return day_.upcomingBlocks(blocks_); }
    std::vector<BlockRef> backlogBlocks() const { return day_.backlogBlocks(blocks_); }

    // The screen's own state.
    bool hasLoaded() const { return hasLoaded_; }
    bool suppressCoreWins() const { return suppressStage1_; }
    bool isStartingTask() const { return isStartingTask_; }
    bool isCompletingHeroTask() const { return isCompletingHeroTask_; }
    bool isCompletingPractice() const { return isCompletingPractice_; }
    bool arrivalPending() const { return arrivalPending_; }
    bool railPromotionPending() const { return railPromotionPending_; }
    bool showHeroTitle() const { return showHeroTitle_; }
    bool showControls() const { return showControls_; }
    bool showTimerRing() const { return showTimerRing_; }
    int heroBeatToken() const { return heroBeatToken_; }
    bool showMoonIcon() const { return showMoonIcon_; }
    bool showBacklogChoices() const { return showBacklogChoices_; }
    bool showPracticeChoices() const { return showPracticeChoices_; }
    bool showWhyHere() const { return showWhyHere_; }
    bool showSettling() const { return showSettling_; }
    bool showIntentionAffirmation() const { return showIntentionAffirmation_; }
    // A replan moved today's work: the banner that says so, and the height of each moved block's
    // highlight (0 when it has none), keyed by the block's id.
    bool showReplanBanner() const { return showReplanBanner_; }
    double replanHighlight(const QUuid& blockID) const;
    // How a moved block's mark is drawn now: its height, and its opacity (under reduce motion the
    // mark stands at its full height and fades in instead of growing).
    struct ReplanMark {
        double height = 0.0;
        double opacity = 0.0;
    };
    ReplanMark replanMark(const QUuid& blockID) const;
    // The intention's affirmation toast's presence, 0 gone to 1 there.
    double affirmationPresence() const;
    // The replan banner's presence, 0 gone to 1 there.
    double replanBannerPresence() const;
    // A block moving from one place on the screen to another glides there.
    NowBlockGlide* blockGlide() const { return glide_; }
    QWidget* replanBanner() const { return replanBanner_; }
    // The animation the next change of face runs with.
    Animation stateChangeAnimation() const;

    // Actions of the faces.
    // Fades the Start button, waits 0.14 s, then starts the timer on the block.
    void startBlock(const BlockRef& block);
    void resetFocus();
    void togglePause();
    void finishFocus();
    void completePartial();
    void keepGoing();
    void markSteppedAway();
    void resetPractice();
    void finishPractice();
    void stopPracticeWithoutLogging();
    void keepGoingAfterCoreWins();
    void callItADay();
    void refreshSchedule();
    void openQuickAdd();
    void openTaskFolder();
    void toggleWhyHere();
    // Carries out a deadline-risk remedy once the event loop turns; the plan's change shows through the central state.
    void applyRemedy(const RemedyProposal& proposal);
    // Opening one list of the off-the-clock offer closes the other.
    void toggleBacklogChoices();
    void togglePracticeChoices();
    // The day-complete headline came on screen: the moon arrives when a completion has just ended the day.
    void moonArrival();

    // Re-derives the state now (changes are otherwise gathered and applied once the event loop turns).
    void refresh();

Q_SIGNALS:
    void dayStateChanged(mirn::DayStateCase state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void initialLoad();
    void loadBlocks();
    void updateActiveBreak();
    void scheduleRefresh();
    void handleGhostBlocksChange();
    void handleTaskCountChange();
    void handleTimerBlockChange();
    void handleSettlingChange();
    void handleIntentionAffirmation();
    void handleReplan();
    void carryReplanMarks();
    void settleHeroCompletion(const BlockRef& next);
    void settlePracticeCompletion(const BlockRef& next);
    void promoteOrArrive(bool wasComplete, const BlockRef& next);
    void replaceFace(DayStateCase state, const Animation& animation);
    // Lays the face out now, so that where its pieces stand can be read before the next paint.
    void settleFaceLayout();
    NowFace* makeFace(DayStateCase state);
    void layoutChildren();
    void armHeartbeat();
    // Runs `step` after `seconds` on the central state's clock, unless the screen has gone.
    void after(double seconds, std::function<void()> step);
    // `ms` while the screen is on view, 0 while it is hidden.
    int visibleMs(int ms) const;

    Services services_;
    NowDay day_;
    std::vector<BlockRef> blocks_;
    QUuid activeBreakID_;
    std::optional<QUuid> lastTimerBlockID_;
    std::size_t lastTaskCount_ = 0;
    bool suppressStage1_ = false;
    bool hasLoaded_ = false;
    bool loadStarted_ = false;
    bool showBacklogChoices_ = false;
    bool showPracticeChoices_ = false;
    bool showIntentionAffirmation_ = false;
    bool showReplanBanner_ = false;
    int replanGeneration_ = 0;
    std::map<QString, MotionValue*> replanBlockH_;
    bool replanReduced_ = false;
    NowPresence* replanBannerIn_ = nullptr;
    NowPresence* affirmationIn_ = nullptr;
    NowBlockGlide* glide_ = nullptr;
    bool showSettling_ = false;
    bool showHeroTitle_ = false;
    bool showControls_ = false;
    bool showTimerRing_ = false;
    bool showWhyHere_ = false;
    bool isStartingTask_ = false;
    bool isCompletingHeroTask_ = false;
    bool isCompletingPractice_ = false;
    bool arrivalPending_ = false;
    bool showMoonIcon_ = true;
    bool railPromotionPending_ = false;
    int heroBeatToken_ = 0;
    int settlingGeneration_ = 0;
    bool refreshQueued_ = false;

    DayStateCase shownState_ = DayStateCase::none;
    NowFace* face_ = nullptr;
    QWidget* settlingCapsule_ = nullptr;
    QWidget* affirmationToast_ = nullptr;
    QWidget* replanBanner_ = nullptr;
    InkLabel* affirmationText_ = nullptr;
    std::optional<platform::Clock::TimerId> heartbeat_;
    std::vector<platform::Clock::TimerId> pending_;
};

}  // namespace mirn
