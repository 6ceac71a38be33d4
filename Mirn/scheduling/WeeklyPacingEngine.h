#pragma once

#include "calendar/CalendarEventSnapshot.h"
#include "model/LearnedDurationModel.h"
#include "platform/Date.h"
#include "scheduling/HorizonAllocator.h"
#include "scheduling/UnifiedTask.h"

#include "model/DateInterval.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace mirn {

class CalendarManager;
class SchedulingEngine;
struct SchedulingPreferencesSnapshot;

// Spreads the open tasks over the days of a planning window. A plain value: it keeps nothing between
// runs apart from the fields its caller sets. Copies share the calendar bridge and the scheduling
// engine, from which it also takes the clock and the calendar (the current ones without an engine).
//
// Operations live in files by topic: WeeklyPacingEngine.cpp (the run, the processing order, the tier),
// +Candidates.cpp (candidate days, sitting counts), +Choosers.cpp (day choice, effort caps),
// +Demand.cpp (demand measures, far-off pacing) and +Feasibility.cpp (day capacities, shortfalls).
struct WeeklyPacingEngine {
    using Date = platform::Date;
    using DayMap = std::map<Date, double>;

    // The runway over which a task's work is paced.
    struct PacingRunway {
        platform::Date anchor;   // first day of the runway (a day start)
        int days = 1;            // sittings the work is spread over, at least 1
        std::optional<double> windowSeconds;  // what demand pacing allows in this window

        bool operator==(const PacingRunway&) const = default;
    };

    // One far-off task that may give its share of the window to a pooled sitting.
    struct FarOffPoolEntry {
        QString id;
        double budget = 0.0;
        double remaining = 0.0;
        double paceSecondsPerDay = 0.0;
        Date dueDate;
        double load = 0.5;

        bool operator==(const FarOffPoolEntry&) const = default;
    };
    struct PooledSitting {
        QString hostID;
        double seconds = 0.0;
        std::vector<QString> memberIDs;

        bool operator==(const PooledSitting&) const = default;
    };

    // What one run keeps of the horizon allocation: its question, plan and forecast, and the plan's servings
    // as seconds per project per day with each day's place in the project's series.
    struct SittingNumber {
        int index = 1;
        int total = 1;

        bool operator==(const SittingNumber&) const = default;
    };
    struct HorizonAllocatorAnswer {
        AllocatorInput input;
        AllocationPlan plan;
        AllocatorForecast forecast;
        std::map<QString, DayMap> sittings;
        std::map<QString, std::map<Date, SittingNumber>> sittingIndex;

        // The numbering follows from the other fields and takes no part.
        bool operator==(const HorizonAllocatorAnswer& other) const
        {
            return input == other.input && plan == other.plan && forecast == other.forecast
                && sittings == other.sittings;
        }
        std::vector<QString> lateRiskProjectIDs() const;
        std::vector<QString> unplacedProjectIDs() const;
        bool managesTask(const platform::Reminder& reminder, const TaskMeta* meta,
                         const std::set<QString>& horizonExcludedIDs, const platform::Calendar& calendar) const;
        // The same for a task known to be one of the plan's projects (its sittings or its project plan).
        bool managesKnownTask(const platform::Reminder& reminder, const TaskMeta* meta,
                              const std::set<QString>& horizonExcludedIDs, const platform::Calendar& calendar) const;
    };

    // The assignment of tasks to the days of a window.
    struct AssignmentResult {
        std::map<platform::Date, std::vector<UnifiedTask>> assignments;
        std::vector<QString> zeroCandidateIDs;
        std::set<QString> singleDayAssignedTaskIDs;
        std::set<QString> demandPacedSitOutIDs;
        std::map<QString, double> demandPacedHeldSeconds;
        std::map<QString, QString> demandPacedPooledInto;
        std::optional<HorizonAllocatorAnswer> horizonAllocatorAnswer;
        std::map<QString, std::map<platform::Date, double>> horizonPortions;
        std::vector<QString> horizonLateRiskIDs;
        std::map<QString, std::map<platform::Date, QString>> horizonPortionLabels;
        std::map<QString, PacingRunway> pacingRunways;
        std::map<QString, std::map<platform::Date, double>> reservedSeconds;
        std::map<platform::Date, double> healthyWorkTargets;
        bool filledHealthyWeek = false;
    };

    CalendarManager* calendarManager = nullptr;
    // Events already read for a span (the window a composition was given): the capacities of days
    // inside it are measured from them instead of reading the calendar again on the calling thread.
    std::shared_ptr<const std::vector<CalendarEventSnapshot>> heldEvents;
    DateInterval heldEventsSpan;
    std::shared_ptr<const SchedulingEngine> schedulingEngine;
    std::optional<LearnedDurationModel> learnedDurations;
    std::map<QString, double> alreadyPlannedOutsideWindow;
    std::map<QString, std::set<platform::Date>> setAsideDaysByTask;
    std::map<QString, platform::Date> lockedDayByTask;
    std::set<platform::Date> confirmedDays;
    // The timed events of each day (by its start), when known: the room before a due time on its day is
    // what they leave of it.
    std::map<platform::Date, std::vector<DateInterval>> busyIntervalsByDay;

    // ---- The run

    // Spreads `tasks` (open ones) over `days` days from today's start. Never fails.
    AssignmentResult assignTasks(const std::vector<UnifiedTask>& tasks, Date today, int days, const DayMap& pacedSeconds,
                                 const SchedulingPreferencesSnapshot& preferences, std::optional<bool> weekendOverride,
                                 const DayMap& wholeDayPacedSeconds, const std::set<QString>& excludedTaskIDs,
                                 bool fitLongestStretch, bool widenForSittings, const DayMap& longestFreeSeconds,
                                 const DayMap& freeSeconds) const;

    // Tier first, then nearer due dates, then pressure, then identifier. Stable.
    std::vector<UnifiedTask> processingOrder(const std::vector<UnifiedTask>& tasks, const std::set<QString>& excludedIDs,
                                             Date windowStart) const;
    // 1.0 for due today or overdue down to 0.1 for eight days or more; 0 without a due date.
    double dueProximity(const UnifiedTask& task) const;

    // ---- Placement tier and the on-or-before-day test

    static bool isOnOrBeforeDay(Date date, Date day, const platform::Calendar& calendar);
    // 0 (excluded, fixed or due by the day) to 3 (undated).
    int placementTier(const UnifiedTask& task, const std::set<QString>& excludedIDs, std::optional<Date> referenceDay,
                      Date day, const platform::Calendar& calendar) const;

    // ---- Candidate days and sitting counts

    // What the candidate days read of the task's record, when a run has read it already.
    struct CandidateReads {
        double shortest = 900.0;  // the load band's shortest sitting
        std::optional<Date> lockedStart;
        bool dateConstraint = false;  // UnifiedTask::hasDateConstraint at now
        bool isLong = false;          // a record whose portion total (else estimate) passes two hours
        int minimumSittings = 1;
    };
    std::vector<Date> candidateDays(const UnifiedTask& task, const std::vector<Date>& windowDays,
                                    const SchedulingPreferencesSnapshot& preferences, std::optional<bool> weekendOverride,
                                    const DayMap* capacity, const DayMap& stretch, bool fitLongestStretch,
                                    bool widenForSittings, bool useLockedDay, bool useLockedStart,
                                    const CandidateReads* reads = nullptr) const;
    // The candidate days, widened past a locked start's single day for a task of several sittings.
    std::vector<Date> spreadCandidates(const UnifiedTask& task, const std::vector<Date>& windowDays,
                                       const SchedulingPreferencesSnapshot& preferences,
                                       std::optional<bool> weekendOverride, const DayMap& pacedSeconds,
                                       const DayMap& longestFreeSeconds, bool fitLongestStretch, bool widenForSittings,
                                       bool useLockedDay, const CandidateReads* reads = nullptr) const;
    bool isUsableDay(Date day, const UnifiedTask& task, const SchedulingPreferencesSnapshot& preferences,
                     std::optional<bool> weekendOverride) const;
    // A closed day still serves a task locked to start in it or due on it.
    bool servesClosedDay(Date day, const UnifiedTask& task, const SchedulingPreferencesSnapshot& preferences) const;
    static int minimumSittings(const TaskMeta* meta);
    bool isInDueBuffer(Date day, std::optional<Date> dueDay, Date firstDay) const;
    bool isTightForDue(const UnifiedTask& task, Date firstDay, const DayMap* capacity) const;
    // The task's id when it has no candidate day at all.
    std::optional<QString> zeroCandidateID(const UnifiedTask& task, const std::vector<Date>& windowDays,
                                           const SchedulingPreferencesSnapshot& preferences,
                                           std::optional<bool> weekendOverride, const DayMap* capacity,
                                           const DayMap& stretch, bool fitLongestStretch, bool widenForSittings) const;
    // The start of the day `i` days after `startDay`.
    static std::optional<Date> windowDay(int i, const platform::Calendar& calendar, Date startDay);

    struct SittingPlan {
        int sittings = 1;
        int unplacedExtraSittings = 0;

        bool operator==(const SittingPlan&) const = default;
    };
    SittingPlan sittingPlan(const UnifiedTask& task, int candidateCount, Date windowStart, const DayMap& capacity,
                            std::optional<Date> firstDay) const;
    double sittingLength(const UnifiedTask& task) const;
    std::optional<Date> dueDate(const platform::Reminder& reminder) const;

    // ---- Day choice for each sitting

    struct ChooserMaps {
        const DayMap* remaining = nullptr;      // remaining paced seconds
        const DayMap* paced = nullptr;
        const DayMap* wholeDayPaced = nullptr;
        const DayMap* longestFree = nullptr;
        const DayMap* novel = nullptr;          // novel seconds booked per day
    };
    static std::set<Date> daysHoldingSeconds(const DayMap& taskDaySeconds);
    // The seconds from `from` to `to` that none of `busy` covers.
    static double freeSecondsBetween(Date from, Date to, const std::vector<DateInterval>& busy);
    static std::optional<Date> dayBeforeDue(const std::vector<Date>& candidates, Date dueDay, const ChooserMaps& maps,
                                            double sittingLength, double shortest, double halfFree, double novelCap,
                                            int lookBack, std::optional<Date> today, bool novel);
    // The day the day-before-due choice aims at first: a day or two before the due day among the days
    // with capacity; none without such a day.
    static std::optional<Date> dueTargetDay(const DayMap& wholeDayPaced, Date dueDay, int lookBack);
    // What far-off single-sitting tasks (due in more than a week) hold on their target days before nearer
    // work is dealt, by task and day.
    std::map<QString, DayMap> farOffHolds(const std::vector<UnifiedTask>& ordered, const std::vector<Date>& windowDays,
                                          const DayMap& wholeDayPaced, const std::set<QString>& excludedIDs,
                                          const std::function<bool(const UnifiedTask&)>& managed) const;
    // The same, passing over the tasks for which `skip` holds (given the task's place in `ordered`).
    std::map<QString, DayMap> farOffHoldsSkipping(const std::vector<UnifiedTask>& ordered,
                                                  const std::vector<Date>& windowDays, const DayMap& wholeDayPaced,
                                                  const std::function<bool(std::size_t)>& skip) const;
    // Each hold of those, in the tasks' order: the task's place in `ordered`, the target day and the seconds.
    void forEachFarOffHold(const std::vector<UnifiedTask>& ordered, const std::vector<Date>& windowDays,
                           const DayMap& wholeDayPaced, const std::function<bool(std::size_t)>& skip,
                           const std::function<void(std::size_t, Date, double)>& hold) const;
    static std::optional<Date> spreadDay(const std::vector<Date>& candidates, const std::set<Date>& usedDays,
                                         const std::set<Date>& holding, const ChooserMaps& maps, double sittingLength,
                                         double shortest, double halfFree, double novelCap, int lookAhead, bool novel);
    std::optional<Date> bestScoredDay(const UnifiedTask& task, const std::vector<Date>& days, const DayMap& remaining,
                                      const DayMap& paced, Date windowStart, const std::set<Date>& holding,
                                      const DayMap& usedFree, const DayMap& freeSeconds,
                                      const DayMap& longestFree) const;

    // ---- Effort caps

    std::optional<double> effortCap(const TaskMeta* meta, Date day) const;
    std::optional<double> remainingEffortCap(Date day, const TaskMeta* meta, const DayMap& taskDaySeconds) const;
    std::optional<Date> firstDayWithRoom(const std::vector<Date>& days, const DayMap& capacity,
                                         const TaskMeta* meta) const;

    // ---- Demand

    double totalDemandSeconds(const platform::Reminder& reminder, const TaskMeta* meta) const;
    // The same, worked out afresh (totalDemandSeconds keeps it for the rest of a run).
    double computeTotalDemandSeconds(const platform::Reminder& reminder, const TaskMeta* meta) const;
    double remainingDemandSeconds(const platform::Reminder& reminder, const TaskMeta* meta) const;
    static std::optional<double> farOffShare(std::optional<Date> due, Date windowStart, int dayCount, bool skip,
                                             double remaining);
    static std::optional<PooledSitting> poolFarOffShares(std::vector<FarOffPoolEntry> entries, double step);
    // (portions, share seconds); none without a budget.
    static std::optional<std::pair<int, double>> demandSpread(std::optional<double> budget, int dayCount, double target,
                                                              double dailyCap);

    // ---- Healthy week fill: when the booked work falls short of a healthy week and some far-off or held
    // task can take more, the window is placed again toward a per-day target of healthy work.

    AssignmentResult fillHealthyWeek(const AssignmentResult& preliminary, const std::vector<UnifiedTask>& tasks,
                                     Date start, const std::vector<Date>& windowDays, const DayMap& pacedSeconds,
                                     const DayMap& wholeDayPacedSeconds, const DayMap& freeSeconds,
                                     const DayMap& longestFreeSeconds, const SchedulingPreferencesSnapshot& preferences,
                                     const std::set<QString>& horizonExcludedIDs,
                                     std::optional<bool> weekendOverride) const;
    // The same, with none where the preliminary assignment stands as it is.
    std::optional<AssignmentResult>
    healthyWeekFill(const AssignmentResult& preliminary, const std::vector<UnifiedTask>& tasks, Date start,
                    const std::vector<Date>& windowDays, const DayMap& pacedSeconds, const DayMap& wholeDayPacedSeconds,
                    const DayMap& freeSeconds, const DayMap& longestFreeSeconds,
                    const SchedulingPreferencesSnapshot& preferences, const std::set<QString>& horizonExcludedIDs,
                    std::optional<bool> weekendOverride) const;
    // Five hours less the free time events take, at least three; 0 on a closed day.
    double healthyWorkTarget(Date day, const SchedulingPreferencesSnapshot& preferences,
                             const DayMap& wholeDayPacedSeconds) const;
    bool canTakeMoreWork(const UnifiedTask& task, const std::set<QString>& horizonExcludedIDs,
                         const AssignmentResult& preliminary) const;
    bool fillOrderPrecedes(const UnifiedTask& a, const UnifiedTask& b, const platform::Calendar& calendar,
                           Date start) const;
    static Date dueDateOrDistantFuture(const platform::Reminder& reminder, const platform::Calendar& calendar);

    // ---- Horizon answer and its sittings in the window

    static std::pair<std::map<QString, DayMap>, std::map<QString, std::map<Date, SittingNumber>>>
    horizonSittings(const AllocationPlan& plan, const AllocatorInput& input);
    // The answer rebuilt from the seconds finally reserved per task and day of a window of `windowDayCount`.
    static HorizonAllocatorAnswer makeHorizonAllocatorAnswer(const HorizonAllocatorAnswer& answer,
                                                             const std::map<QString, DayMap>& placedPortions,
                                                             int windowDayCount);
    // "Session i of n" for each numbered day.
    static std::map<QString, std::map<Date, QString>>
    sittingLabels(const std::map<QString, std::map<Date, SittingNumber>>& sittingIndex);
    // Open for project work: the weekend override decides weekend days, else the day's working hours.
    bool isOpenForHorizon(Date day, const SchedulingPreferencesSnapshot& preferences,
                          std::optional<bool> weekendOverride, const platform::Calendar& calendar) const;
    bool canTakeSeconds(Date day, double seconds, const DayMap& remainingPacedSeconds,
                        const SchedulingPreferencesSnapshot& preferences, std::optional<bool> weekendOverride) const;
    using DayTest = std::function<bool(Date day, double seconds)>;
    // The task's seconds with those of set-aside days moved to the nearest day that can take them (later
    // days first), or dropped; and for each receiving day, the set-aside day its seconds came from.
    static std::pair<DayMap, std::map<Date, Date>> moveOffSetAsideDays(const DayMap& dayMap,
                                                                       const std::set<Date>& setAside,
                                                                       const std::vector<Date>& windowDays,
                                                                       const DayTest& canTake);

    // ---- Day capacities (with the events of the window fetched from the calendar bridge)

    struct DayCapacities {
        DayMap pacedSeconds;
        DayMap wholeDayPacedSeconds;
        DayMap longestFreeSeconds;
        DayMap freeSeconds;

        bool operator==(const DayCapacities&) const = default;
    };
    DayCapacities dayCapacities(Date start, int days, const SchedulingPreferencesSnapshot& preferences) const;

    // The calendar and "now" every operation reckons with.
    platform::Calendar calendar() const;
    // The same calendar, during a run without a copy; else a copy made in `own`.
    const platform::Calendar& calendarIn(std::optional<platform::Calendar>& own) const;
    Date now() const;

    // Facts a run reads again and again, kept while it lasts: the calendar read once at its start (reading
    // the system zone costs a file look-up), each day's working hours and weekend test, and due dates.
    struct RunMemo;
    mutable std::shared_ptr<RunMemo> runMemo;
    // alreadyPlannedOutsideWindow's seconds under the reminder's id, 0 when it has none.
    double plannedOutsideOf(const platform::Reminder& reminder) const;
    // The day's working hours (its exception first) leave a free interval.
    bool hasWorkingHours(Date day, const SchedulingPreferencesSnapshot& preferences,
                         const platform::Calendar& calendar) const;
    bool isWeekendDay(Date day, const platform::Calendar& calendar) const;
    std::optional<Date> dueDateIn(const platform::Reminder& reminder, const platform::Calendar& calendar) const;
    // The start of the due date's day.
    std::optional<Date> dueDayIn(const platform::Reminder& reminder, const platform::Calendar& calendar) const;
    // Whole calendar days from a's day to b's day.
    int dayCount(Date a, Date b, const platform::Calendar& calendar) const;
    // The day's number from a fixed day while a run is on (dayCount is then a difference of two); none
    // otherwise.
    std::optional<int> dayNumber(Date day, const platform::Calendar& calendar) const;
};

// Whether the work due by each deadline fits the days before it, and the day capacities it is set against.
struct DeadlineFeasibility {
    using Date = platform::Date;
    using DayMap = WeeklyPacingEngine::DayMap;

    struct Shortfall {
        Date deadline;
        double shortfallSeconds = 0.0;
        double demandSeconds = 0.0;
        double supplySeconds = 0.0;
        std::vector<QString> contributingTaskIDs;
        std::vector<QString> dueOnDeadlineTaskIDs;

        bool operator==(const Shortfall&) const = default;
    };

    // Seconds left by the task's own figures; 0 for a completed reminder, 1800 without a record.
    static double remainingSeconds(const platform::Reminder& reminder, const TaskMeta* meta);
    // The deadlines of the window at which more work is due than the days up to them hold, each beyond
    // what earlier deadlines already reported; earliest first.
    static std::vector<Shortfall> shortfalls(const std::vector<UnifiedTask>& tasks, Date start, int days,
                                             const DayMap& capacities, const std::map<QString, Date>& deadlineOverrides,
                                             const platform::Calendar& calendar);
    // The tasks' open work and due days read once, for measuring the same tasks against several sets
    // of deadline overrides.
    struct Demand {
        QString id;
        std::optional<Date> dueDay;
        double seconds = 0.0;
    };
    struct DemandSheet {
        std::vector<Demand> records;  // in the tasks' order
        std::vector<std::size_t> byID;  // indices into records, sorted by id (stable)
    };
    static DemandSheet demandSheet(const std::vector<UnifiedTask>& tasks, const platform::Calendar& calendar);
    static std::vector<Shortfall> shortfalls(const DemandSheet& sheet, Date start, int days, const DayMap& capacities,
                                             const std::map<QString, Date>& deadlineOverrides,
                                             const platform::Calendar& calendar);
    // Whether any of those shortfalls reaches `floorSeconds`; the same measure without the lists of ids.
    static bool anyShortfallOf(const DemandSheet& sheet, Date start, int days, const DayMap& capacities,
                               const std::map<QString, Date>& deadlineOverrides, const platform::Calendar& calendar,
                               double floorSeconds);

    // The four capacity maps from the working hours, the availability and the given events. The engine
    // supplies the free time of a day, the clock and the calendar.
    static WeeklyPacingEngine::DayCapacities dailyCapacities(const SchedulingEngine& engine, Date start, int days,
                                                            const std::vector<CalendarEventSnapshot>& events,
                                                            const SchedulingPreferencesSnapshot& preferences);
    static double pacedCapacity(const SchedulingEngine& engine, Date day, const std::vector<CalendarEventSnapshot>& events,
                                const SchedulingPreferencesSnapshot& preferences, bool wholeDay);
    static double longestFreeStretch(const SchedulingEngine& engine, Date day,
                                     const std::vector<CalendarEventSnapshot>& events,
                                     const SchedulingPreferencesSnapshot& preferences, bool wholeDay);
    static double totalFreeSeconds(const SchedulingEngine& engine, Date day,
                                   const std::vector<CalendarEventSnapshot>& events,
                                   const SchedulingPreferencesSnapshot& preferences, bool wholeDay);
};

}  // namespace mirn
