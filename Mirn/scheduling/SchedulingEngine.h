#pragma once

#include "model/DateInterval.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "model/TaskMeta.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/EventStoreItems.h"
#include "scheduling/UnifiedTask.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace mirn {

class EnergyProfileManager;
class FatigueTracker;

// Runs of related work: one member per task taking part in a day's run composition.
struct RunComposer {
    struct Member {
        QString id;                         // the task identifier
        platform::TimeInterval duration = 0.0;
        double load = 0.0;

        bool operator==(const Member&) const = default;
    };
};

// The one object through which the planner computes schedules: task durations, the free time of a
// day and the interval bookkeeping of placement. It owns no persistent data: references to the shared
// services, fixed tuning values, the identifier lists the latest day placement leaves for its callers
// and small per-run maps. Each engine keeps its own mutable state, so separate engines never see each
// other's results. Main thread only.
class SchedulingEngine {
public:
    // One member of a composed run as placed.
    struct RunMemberPlacement {
        UnifiedTask task;
        platform::TimeInterval duration = 0.0;
        double load = 0.0;
        std::optional<QString> portionLabel;
    };
    // A pinned task that did not stay on its pinned day.
    struct PinDisplacement {
        QString taskID;
        platform::Date pinnedDay;
        QString reason;

        bool operator==(const PinDisplacement&) const = default;
    };
    // Time held for a task by the replan.
    struct PinnedPortion {
        platform::TimeInterval seconds = 0.0;
        bool isSitting = false;

        bool operator==(const PinnedPortion&) const = default;
    };

    // Share of a day's free time that counts as its healthy amount of work.
    static constexpr double schedulingTargetUtilization = 0.6;
    static constexpr double breakMaxActualMinutes = 150.0;
    static constexpr double residualBreathingRoomMinSecs = 1200.0;
    static constexpr double kRecovery = 0.2;
    static constexpr double activeRecoveryLoadCeiling = 0.4;
    static constexpr double activeRecoveryTriggerLoad = 0.3;

    static constexpr platform::TimeInterval kDefaultEstimate = 1800.0;
    static constexpr platform::TimeInterval kNearDoneMargin = 60.0;
    static constexpr platform::TimeInterval kNearDoneKeep = 900.0;
    static constexpr platform::TimeInterval kPlaceableMinimum = 900.0;

    // The shared services, the clock for "now" and the calendar in force.
    SchedulingEngine(FatigueTracker& fatigue, EnergyProfileManager& profileManager, platform::Clock& clock,
                     std::function<platform::Calendar()> calendar);
    // The shared fatigue tracker and energy profile, the system clock and the current calendar.
    SchedulingEngine();

    FatigueTracker& fatigue() const { return *fatigue_; }
    EnergyProfileManager& profileManager() const { return *profileManager_; }
    platform::Clock& clock() const { return *clock_; }
    platform::Calendar calendar() const { return calendar_(); }

    // The lists the latest day placement leaves behind, emptied at the start of each placement.
    QStringList lastDeferredByEdgeIDs;
    QStringList lastUnplacedTaskIDs;
    QStringList lastDeferredByCapIDs;
    QStringList lastSessionCeilingDeferredIDs;
    QStringList lastCalendarOverlapDroppedIDs;
    // Granted sessions used up within the window being composed, per task.
    std::map<QString, int> grantedSessionsConsumedThisWindow;
    // Pacing settings; nothing changes them after construction.
    int damageControlDaysLeft = 1;
    double damageControlCapacityRatio = 1.0;
    bool useHumpCurve = true;

    // ---- Task durations (no learned correction is applied: no learned duration model exists yet)

    // Total seconds a task asks for: its declared portion total, else its estimate; never negative.
    platform::TimeInterval estimatedSeconds(const UnifiedTask& task) const;
    // Total seconds less the work credited and the seconds already placed; never negative.
    platform::TimeInterval unplacedSeconds(const UnifiedTask& task, platform::TimeInterval alreadyPlaced) const;
    // The duration a block of the task is planned with (1800 s when nothing usable is recorded).
    platform::TimeInterval plannedDuration(const UnifiedTask& task) const;
    // Planned duration less the work credited; a task worked on and almost done keeps up to 15 minutes.
    platform::TimeInterval remainingSeconds(const UnifiedTask& task) const;
    // The reminder's due date in the engine's calendar.
    std::optional<platform::Date> dueDate(const UnifiedTask& task) const { return task.dueDate(calendar()); }

    // ---- Intervals

    // The first starts before the second ends and ends after the second starts; touching is no overlap.
    static bool intervalsOverlap(const DateInterval& a, const DateInterval& b);
    // Some free interval holds [start, start + duration], bounds included.
    static bool fitsInFreeTime(platform::Date start, const std::vector<DateInterval>& free, platform::TimeInterval duration);
    // Takes placed time out of the first gap holding `start`; leftovers under 15 minutes are dropped.
    static void removeOccupied(platform::Date start, platform::TimeInterval duration, std::vector<DateInterval>& gaps);
    // The free time of a day: its work window (or from the wake time) to its work end, less the busy
    // intervals and the availability's own gaps, and for today (unless `wholeDay`) from 5 minutes
    // after now. Ascending, disjoint, each non-empty.
    std::vector<DateInterval> availableIntervals(platform::Date day, const std::vector<DateInterval>& busy,
                                                 const SchedulingPreferencesSnapshot& preferences, bool wholeDay) const;
    // The free intervals of at least 15 minutes, today from 5 minutes after now.
    std::vector<DateInterval> placeableIntervals(platform::Date day, const std::vector<DateInterval>& busy,
                                                 const SchedulingPreferencesSnapshot& preferences) const;
    // Seconds as whole minutes followed by "min" ("25min"), halves away from zero.
    static QString minutesText(platform::TimeInterval seconds);

private:
    FatigueTracker* fatigue_;
    EnergyProfileManager* profileManager_;
    platform::Clock* clock_;
    std::function<platform::Calendar()> calendar_;
};

}  // namespace mirn
