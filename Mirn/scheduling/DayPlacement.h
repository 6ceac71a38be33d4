#pragma once

#include "model/DateInterval.h"
#include "model/LearnedDurationModel.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "platform/Date.h"
#include "scheduling/FreeTime.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/UnifiedTask.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <QString>
#include <QStringList>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

namespace mirn {

class IntentBlock;
struct DayPlacementMemo;

// What the window's dated work asks of one day, decided before the day is placed: the day arranges it
// and decides none of it again. Only asked whether a set holds an id: hashed.
struct DatedWorkDay {
    // Dated work the work-ahead cap passes by: an earlier day deferred it, or the room left before its
    // due no longer holds it. It holds its share of the day's budget against work due later.
    std::unordered_set<QString> exemptIDs;
    // Of those, work in its last days: what the day's budget defers of it takes the time the day has
    // left once everything else is placed.
    std::unordered_set<QString> lastChanceIDs;
    // Of those, work due within two days: its last chance takes whatever gaps the day has left.
    std::unordered_set<QString> anyGapIDs;
};

// Everything one day placement works from besides the day's events, in the order the callers think of
// them. A plain value: the placer keeps none of it after it returns.
struct DayPlacementRequest {
    using Date = platform::Date;

    std::vector<UnifiedTask> tasks;
    Date day;                                   // any moment of the day
    QStringList mustDoTaskIDs;
    std::vector<DateInterval> extraBusyIntervals;
    std::optional<SchedulingEngine::CapacityByDay> capacityByDay;
    double dailyCeilingSeconds = 36000.0;       // not finite: no ceiling
    double secondsAlreadyUsed = 0.0;            // below 0 counts as 0
    bool ignoresWorkAheadCap = false;
    // What the window's dated work asks of the day (nothing outside a window composition).
    DatedWorkDay datedWork;
    std::vector<std::shared_ptr<IntentBlock>> intentBlocks;
    std::vector<SchedulingEngine::CultivationPortion> practicePortions;
    SchedulingPreferencesSnapshot preferences;
    std::map<QString, double> windowSecondsByTask;
    std::optional<LearnedDurationModel> learnedDurations;
    SchedulingEngine::DayAllotments horizonPortions;
    SchedulingEngine::DayAllotments reservedSeconds;
    std::map<QString, std::map<Date, QString>> horizonPortionLabels;
    std::map<QString, WeeklyPacingEngine::PacingRunway> pacingRunways;
    std::map<QString, std::vector<Date>> pacingDaysByTask;
    int dueSoonDays = 1;
    bool countsWorkableDays = true;
    bool splitsIntoSittings = true;
    std::optional<double> workTargetSeconds;    // absent: 0.6 of the day's free time
    std::optional<bool> horizonMode;            // absent: on when either allotment map holds entries
    bool recordsHorizonDraws = true;
    std::map<QString, SchedulingEngine::PinnedPortion> pinnedPortions;
    // The day shows what the person committed there: work laid in its leftover gaps would not be seen, so
    // the passes that only fill those gaps leave it alone.
    bool committedDay = false;
    // Where the plan the person sees has each task's work on this day: a piece of the same length keeps
    // its time when that time is still free, so a small edit leaves the rest of the day where it was.
    std::map<QString, std::vector<DateInterval>> previousSlots;
    // The process-wide compose-runs switch ("mirn.debug.composeRuns", read once at start-up).
    bool composeRuns = true;
    // What the placements of one window composition work out per task and keep from day to day (its due
    // date, its anchor before the day is known), shared by the composition's requests. The tasks'
    // reminders and records must stay as they are while it is in use. Without one, each placement works
    // them out anew.
    std::shared_ptr<DayPlacementMemo> memo;
    // The day's fixed times as the window's free time holds them: each is laid at its instant and for its
    // whole length before any other work, whatever the limit or the share; `windowSecondsByTask` counts
    // their seconds already. Absent: the placer finds the day's typed times and locks itself.
    std::optional<std::vector<HardReservation>> fixedTimes;

    // The day's fixed times for a placement of the day alone, their seconds counted as planned.
    void holdFixedTimes(std::vector<HardReservation> fixed)
    {
        for (const HardReservation& reservation : fixed)
            windowSecondsByTask[reservation.taskID] += reservation.span.duration();
        fixedTimes = std::move(fixed);
    }
};

// An empty memo for the day placements of one composition.
std::shared_ptr<DayPlacementMemo> makeDayPlacementMemo();

}  // namespace mirn
