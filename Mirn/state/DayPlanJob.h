#pragma once

#include "model/ScheduledBlock.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "practices/CultivationPacer.h"
#include "scheduling/FreeTime.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/UnifiedTask.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <QHash>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

class IntentBlock;
struct CultivationJob;

// What planning one day gives back: its blocks, the lists the day placement left on its engine, and
// what the couldn't-fit accounting reads of the open work. Taken on the main thread.
struct DayPlanResult {
    std::vector<ScheduledBlockRef> blocks;
    QStringList deferredByEdgeIDs;
    QStringList unplacedIDs;
    QStringList deferredByCapIDs;
    QStringList sessionCeilingDeferredIDs;
    QStringList calendarOverlapDroppedIDs;
    // The placement's unplaced work and the open tasks with no room in the window, first seen first,
    // without those due on or after `windowEnd`.
    std::vector<QString> couldntFit;
    platform::Date windowEnd;
    // How many open tasks are due on or after `windowEnd`.
    std::size_t dueBeyond = 0;
    // Each open task's id, and whether a shortfall carried over from the window may still name it: not
    // when `couldntFit` names it already, nor when it is due on or after `windowEnd`.
    QHash<QString, bool> nameable;
    // What the open work near the window (or chosen) still owes, by task.
    QHash<QString, double> owed;
    std::set<QString> openIDs;
    std::map<platform::Date, double> pacedSeconds;
    // Work of a sealed pile the filter put off to tomorrow.
    std::vector<QString> pileDeferredIDs;
    // The day's paced practice portions, when the job paced them itself (before the practices the day
    // holds intent blocks for are taken out).
    std::vector<CultivationPacer::CultivationPortion> pacedPractices;
    bool abandoned = false;
};

// One day planned alone, with everything the planning reads gathered on the main thread. A job made
// to run away from the main thread holds copies that share nothing the main thread changes (the open
// tasks, the intent blocks, an engine of its own on a stopped clock); one run where it was made
// works on the central state's own engine.
struct DayPlanJob {
    using Date = platform::Date;

    Date day;
    Date dayStart;
    Date windowStart;
    Date now;
    platform::Calendar calendar;
    SchedulingPreferencesSnapshot preferences;
    std::map<QString, std::set<Date>> asideDays;
    std::set<QString> asideHere;
    std::set<QString> chosenHere;
    std::set<QString> must;
    std::vector<UnifiedTask> openTasks;
    // The central state's own open tasks when `openTasks` are copies: read on the main thread only.
    std::vector<UnifiedTask> liveOpenTasks;
    std::vector<SchedulingEngine::DayEvent> events;
    // The day's fixed times still ahead, as the free time holds them: each task holding one is laid there.
    std::vector<HardReservation> fixedTimes;
    LearnedDurationModel learned;
    // The pacing as the central state holds it; `run` plans with a copy that knows the learned
    // durations, and accounts for the room left with this one.
    WeeklyPacingEngine pacing;
    std::optional<bool> weekendOverride;
    // The work of today's sealed pile, when the day planned is a sealed today.
    std::optional<std::set<QString>> sealedPile;
    std::map<QString, double> elsewhere;
    std::vector<std::shared_ptr<IntentBlock>> intents;
    std::vector<CultivationPacer::CultivationPortion> portions;
    // When set, the practice portions are paced by the run instead (over `openTasks`), and `portions`
    // is not read.
    std::shared_ptr<const CultivationJob> cultivation;
    bool composeRuns = false;
    bool workAhead = false;
    double dailyCeilingSeconds = 0.0;
    // Work longer than this is owed its remainder by the accounting.
    double lockHoldSeconds = 0.0;
    std::shared_ptr<SchedulingEngine> engine;
    std::shared_ptr<platform::ManualClock> clock;  // the stopped clock of an engine of the job's own
    // Set from the main thread when the plan is no longer wanted (quitting): the run stops between steps.
    std::shared_ptr<const std::atomic<bool>> abandon;

    DayPlanResult run() const;
    bool abandoned() const { return abandon && abandon->load(std::memory_order_relaxed); }

    // The steps of `run`, in its order.
    std::vector<CultivationPacer::CultivationPortion> dayPractices(DayPlanResult& result) const;
    std::vector<UnifiedTask> dayCandidates(const WeeklyPacingEngine::AssignmentResult& assignment, DayPlanResult& result,
                                           std::map<QString, QString>& pileNames) const;
    std::vector<ScheduledBlockRef> placeCandidates(std::vector<UnifiedTask> candidates,
                                                   std::vector<CultivationPacer::CultivationPortion> practicePortions,
                                                   const WeeklyPacingEngine::DayCapacities& capacities,
                                                   const WeeklyPacingEngine::AssignmentResult& assignment) const;
    void keepPlaced(const std::vector<ScheduledBlockRef>& placed, const std::map<QString, QString>& pileNames,
                    DayPlanResult& result) const;
    std::vector<QString> couldntFitCandidates(const WeeklyPacingEngine::DayCapacities& capacities,
                                              const DayPlanResult& result) const;
    void accountOpenWork(const WeeklyPacingEngine::DayCapacities& capacities, DayPlanResult& result) const;
};

}  // namespace mirn
