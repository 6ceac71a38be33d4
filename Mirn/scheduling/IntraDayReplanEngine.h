#pragma once

#include "model/LearnedDurationModel.h"
#include "model/ScheduledBlock.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "platform/Date.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/FreeTime.h"
#include "scheduling/ReplanTrigger.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/SurprisingDecision.h"
#include "scheduling/UnifiedTask.h"

#include <QObject>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

class FatigueTracker;

// Re-places the rest of today around the blocks that must stay. Holds a scheduling engine of its own,
// so a replan never disturbs the result lists of the central state's engine.
class IntraDayReplanEngine : public QObject {
    Q_OBJECT
public:
    IntraDayReplanEngine(std::shared_ptr<SchedulingEngine> schedulingEngine, FatigueTracker& fatigueTracker,
                         double viscosityThreshold, QObject* parent = nullptr);

    const std::shared_ptr<SchedulingEngine>& schedulingEngine() const { return schedulingEngine_; }
    FatigueTracker& fatigueTracker() const { return *fatigueTracker_; }
    // An unstarted block whose pressure is above this keeps its time.
    double viscosityThreshold() const { return viscosityThreshold_; }
    // The process-wide compose-runs switch handed to every placement (on unless set otherwise).
    bool composeRuns() const { return composeRuns_; }
    void setComposeRuns(bool enabled) { composeRuns_ = enabled; }

    struct Result {
        std::vector<ScheduledBlockRef> blocks;       // kept and placed, by start (stable)
        std::set<QString> newlyPlacedTaskIDs;        // placed and not kept
        std::vector<SurprisingDecision> decisions;   // in the order found
        QStringList deferredByEdgeIDs;               // what the placement held back for the evening edge
    };

    // Keeps finished, pinned, started, high-pressure and practice blocks, places the tasks again from
    // `now` around them, within today's free time as `today` holds it, and explains the surprising
    // placements. `heldElsewhere` is each task's work the plan keeps on other days: today is given
    // only the rest. `underWay` names the block the focus timer is on: started work wherever its start
    // lies, kept where it stands until the person ends it, an edit of its task too. Never fails.
    virtual Result replanRestOfDay(const std::vector<ScheduledBlockRef>& blocks, const std::vector<UnifiedTask>& tasks,
                                   const ReplanTrigger& trigger, const DayFreeTime& today,
                                   platform::Date now, const SchedulingPreferencesSnapshot& preferences,
                                   const std::optional<LearnedDurationModel>& learnedModel,
                                   const std::map<QString, SchedulingEngine::PinnedPortion>& pinnedPortions,
                                   const std::map<QString, double>& heldElsewhere,
                                   const std::optional<QUuid>& underWay = std::nullopt);

    // The placements of `placed` that would surprise the person, block by block, then the priority
    // inversions.
    std::vector<SurprisingDecision> surprisingDecisions(const std::vector<ScheduledBlockRef>& previous,
                                                        const std::vector<ScheduledBlockRef>& placed,
                                                        const std::vector<UnifiedTask>& tasks,
                                                        const SchedulingPreferencesSnapshot& preferences) const;
    // A block that starts after a neighbour with a lower score.
    static std::vector<SurprisingDecision> priorityInversions(const std::vector<ScheduledBlockRef>& placed);

private:
    // What stays of today's plan, and the tasks it keeps out of placement.
    struct Kept {
        std::vector<ScheduledBlockRef> blocks;
        std::set<QString> excluded;
        // The task's work kept and not yet done: under way, or held where it stands.
        double underWaySeconds(const QString& taskID) const;
    };
    Kept keptBlocks(const std::vector<ScheduledBlockRef>& blocks, platform::Date now, const std::optional<QString>& edited,
                    const std::optional<QUuid>& underWay) const;
    DayPlacementRequest placementAround(const Kept& kept, const std::vector<UnifiedTask>& tasks, platform::Date now,
                                        const SchedulingPreferencesSnapshot& preferences,
                                        const std::optional<LearnedDurationModel>& learnedModel,
                                        const std::map<QString, SchedulingEngine::PinnedPortion>& pinnedPortions) const;
    Result joined(const Kept& kept, const std::vector<ScheduledBlockRef>& placed, std::vector<SurprisingDecision> decisions) const;

    std::shared_ptr<SchedulingEngine> schedulingEngine_;
    FatigueTracker* fatigueTracker_;
    double viscosityThreshold_;
    bool composeRuns_ = true;
};

}  // namespace mirn
