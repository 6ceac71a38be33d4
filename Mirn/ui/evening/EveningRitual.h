#pragma once

#include "model/ScheduledBlock.h"
#include "platform/Clock.h"
#include "practices/CultivationPacer.h"
#include "scheduling/OverflowPhrases.h"
#include "ui/evening/EveningPractice.h"

#include <QObject>
#include <QString>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace mirn {

class HabitStore;
class MirnArch;
class UnifiedTask;

// The evening ritual's state and flow over the central state, without a window: tomorrow loaded
// into the ritual, the shaping passes of its preview, the settled read-outs, the work beat's
// choices, the evening practices, the lock-in and the commits of tomorrow's plan. Every delay runs
// on the given clock. The views draw from it and call its operations.
class EveningRitual final : public QObject {
    Q_OBJECT
public:
    enum class RitualBeat { work, evening };
    struct WorkRow {
        QString id;
        QString title;
        bool operator==(const WorkRow&) const = default;
    };
    struct MoveableOffer {
        QString taskID;
        QString line;
        bool operator==(const MoveableOffer&) const = default;
    };
    struct OverflowReadout {
        QString headline;
        std::vector<MoveableOffer> offers;
        std::optional<QString> dueNote;
        std::optional<QString> closingLine;
    };

    static constexpr double shapingMinInterval = 0.45;
    static constexpr int maxEveningPractices = 3;
    static constexpr int maxAddCandidatesShown = 8;

    // `habits` gives the person's practices for the pool; the central state's store when none.
    EveningRitual(MirnArch& arch, platform::Clock& clock, HabitStore* habits = nullptr, QObject* parent = nullptr);
    ~EveningRitual() override;

    // The view appeared: loads tomorrow and follows the central state from then on.
    void appear();
    // The view went away: commits what is chosen now, 0.6 s later (nothing while still loading).
    void disappear();

    // ---- State
    bool isLoading() const { return isLoading_; }
    bool isShaping() const { return isShaping_; }
    // A preview of tomorrow (or the ranking of the add list that follows it) is under way.
    bool previewInFlight() const { return previewInFlight_; }
    bool isLockedIn() const;
    bool intentCommitted() const { return intentCommitted_; }
    bool sealBlooming() const { return sealBlooming_; }
    bool eveningReleasedOnLock() const { return eveningReleasedOnLock_; }
    RitualBeat ritualBeat() const { return ritualBeat_; }
    void setRitualBeat(RitualBeat beat);
    bool showAddTask() const { return showAddTask_; }
    void setShowAddTask(bool show);
    bool showAddPractice() const { return showAddPractice_; }
    void setShowAddPractice(bool show);
    const std::vector<ScheduledBlockRef>& previewSchedule() const { return previewSchedule_; }
    const std::vector<UnifiedTask>& sortedTasks() const { return sortedTasks_; }
    const std::unordered_map<QString, double>& addListUrgencyByTask() const { return addListUrgencyByTask_; }
    const std::vector<PlanOverflow::SpillingTask>& settledSpillingTasks() const { return settledSpillingTasks_; }
    bool settledCannotFit() const { return settledCannotFit_; }
    const ScheduledBlockRef& settledCauseEvent() const { return settledCauseEvent_; }
    const std::vector<EveningPractice>& claimedEveningPractices() const { return claimedEveningPractices_; }
    const std::set<QString>& mirnChosenPracticeIDs() const { return mirnChosenPracticeIDs_; }
    bool eveningKeptOpenThisSession() const { return eveningKeptOpenThisSession_; }
    bool eveningChosenPulsing() const { return eveningChosenPulsing_; }
    const std::vector<EveningSuggestion>& suggestedCultivation() const { return suggestedCultivation_; }
    // From how many tasks the add list is ranked away from the main thread once the preview is in.
    std::size_t rankOffMainFrom = kRankOffMainFrom;
    static constexpr std::size_t kRankOffMainFrom = 2000;
    // How many shaping passes reached the planner (cancelled ones before it do not count).
    int shapingPassesPlanned() const { return shapingPassesPlanned_; }

    // ---- Loading and shaping
    void loadTomorrow();
    void reshapeTomorrow();
    // Installs a finished preview and settles the read-outs from it.
    void applyShapedPreview(const std::vector<ScheduledBlockRef>& blocks);
    void settleReadouts();
    std::vector<PlanOverflow::SpillingTask> spillingTasks() const;
    // `chosen` with the work the plan lays on tomorrow: what committing tomorrow plans it from.
    std::set<QString> withTomorrowsPlannedWork(std::set<QString> chosen) const;
    // Whether every chosen task (set aside or not) is one the grid lays tomorrow already.
    bool addsNothingToTheGrid(const std::set<QString>& chosen) const;
    // The planned preview, or tomorrow as the grid holds it when tomorrow is sealed with just `chosen`
    // or the choice adds nothing to it.
    std::vector<ScheduledBlockRef> asTheGridHoldsIt(std::vector<ScheduledBlockRef> planned, const std::set<QString>& chosen) const;
    bool cannotFitTomorrow() const;
    ScheduledBlockRef causeEvent() const;
    platform::Date tomorrowEdge() const;
    std::vector<QString> chosenTaskIDsInPlanOrder() const;

    // ---- Work beat
    std::vector<WorkRow> tomorrowRows() const;
    std::vector<WorkRow> keptRows() const;
    std::vector<WorkRow> setAsideRows() const;
    QString rowHelp(const WorkRow& row, bool setAside) const;
    void tapRow(const QString& taskID);
    // What tomorrow could take by hand, most urgent first; the first `limit` of them.
    std::vector<UnifiedTask> addCandidates(std::size_t limit = std::numeric_limits<std::size_t>::max()) const;
    void addTaskByHand(const QString& taskID);
    OverflowReadout overflowReadout() const;
    void takeOffer(const QString& taskID);
    void reopenLockIfNeeded();

    // ---- Evening beat
    std::vector<EveningPractice> eveningPracticePool() const;
    void claimEveningPractice(const EveningPractice& practice);
    void releaseEveningPractice(const EveningPractice& practice);
    void keepEveningOpen();
    void decideEveningForMe();

    // ---- Lock-in bar
    // The line under "The evening is yours." when no practice is claimed.
    QString openEveningNote() const;
    // The first work the plan still lays later tonight, not taken to tomorrow; null when there is none.
    ScheduledBlockRef workLeftTonight() const;
    // The first block of each task the plan lays past tomorrow's edge, earliest first.
    std::vector<ScheduledBlockRef> workInTheEvening() const;
    QString lockInStatusText() const;
    void lockIn();
    // Marks today's dusk handled; the host closes the card.
    void tuckAway();

Q_SIGNALS:
    // Any state the views draw changed.
    void changed();
    void tuckedAway();

private:
    void loadSuggestedCultivation();
    void loadClaimedEveningPractices();
    void refreshEveningIntents();
    void startLoad();
    struct AddListRanking;
    void rankOffMain(std::shared_ptr<AddListRanking> ranking, std::vector<ScheduledBlockRef> preview,
                     std::vector<CultivationPacer::CultivationPortion> pacedPractices, int generation, std::set<QString> seed,
                     bool tomorrowSealed);
    // What the add list is ranked from, copied when a load starts, for its ranking away from the main thread.
    void copyAddListRankingInputs(AddListRanking& ranking) const;
    // Whether what a ranking made away from the main thread was ranked from still stands.
    bool addListRankingStands(const AddListRanking& ranking) const;
    void applyAddListRanking(AddListRanking& ranking, const std::vector<ScheduledBlockRef>& preview);
    // Ranks the add list here, from what stands now.
    void rankAddList(const std::vector<ScheduledBlockRef>& preview);
    // The blocks of the fortnight from today the add list counts, tomorrow's left out (the preview stands for it).
    std::vector<ScheduledBlockRef> addListWindow() const;
    void landTomorrow(const std::vector<ScheduledBlockRef>& preview, const std::set<QString>& seed, bool tomorrowSealed,
                      AddListRanking* ranking = nullptr);
    void runShapingPass(int generation);
    void startShapingPass(int generation);
    void landShapingPass(int generation, std::vector<ScheduledBlockRef> blocks);
    // A preview landed (or was dropped): starts the load or shaping pass that waited for it.
    void previewLanded();
    ScheduledBlockRef earliestWorkBlock(const QString& taskID) const;
    std::map<QString, std::optional<platform::Date>> dueDatesOf(const std::set<QString>& taskIDs) const;
    // Tomorrow's locked-in tasks less those set aside: what a commit takes.
    std::set<QString> chosenForTomorrow() const;

    MirnArch& arch_;
    platform::Clock& clock_;
    HabitStore* habits_;
    bool appeared_ = false;
    bool disappeared_ = false;

    std::vector<UnifiedTask> sortedTasks_;
    bool isLoading_ = true;
    std::unordered_map<QString, double> addListUrgencyByTask_;
    // The same urgency for each of `sortedTasks_`, in its order: the add list reads it on every redraw.
    std::vector<double> addUrgencyInOrder_;
    std::vector<ScheduledBlockRef> previewSchedule_;
    std::optional<platform::Clock::TimerId> previewTask_;
    int previewGeneration_ = 0;
    int loadGeneration_ = 0;
    // Tomorrow's previews are planned on a worker one at a time; what is asked for meanwhile waits.
    bool previewInFlight_ = false;
    bool loadWaiting_ = false;
    std::optional<int> shapeWaiting_;
    bool choosingFromLoad_ = false;
    int shapingPassesPlanned_ = 0;
    std::vector<PlanOverflow::SpillingTask> settledSpillingTasks_;
    bool settledCannotFit_ = false;
    ScheduledBlockRef settledCauseEvent_;
    bool isShaping_ = false;
    std::optional<platform::Date> shapingBeatStart_;
    bool intentCommitted_ = false;
    bool eveningReleasedOnLock_ = false;
    bool sealBlooming_ = false;
    int sealTick_ = 0;
    std::vector<EveningPractice> claimedEveningPractices_;
    bool eveningKeptOpenThisSession_ = false;
    std::set<QString> mirnChosenPracticeIDs_;
    int eveningReaffirmTick_ = 0;
    bool eveningChosenPulsing_ = false;
    std::vector<EveningSuggestion> suggestedCultivation_;
    // Tomorrow's paced practice portions as the last preview landed them, kept practices included.
    std::vector<CultivationPacer::CultivationPortion> tomorrowPacedPractices_;
    RitualBeat ritualBeat_ = RitualBeat::work;
    bool showAddTask_ = false;
    bool showAddPractice_ = false;
};

}  // namespace mirn
