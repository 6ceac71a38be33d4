#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/EventStoreItems.h"
#include "platform/RawEnum.h"

#include <QString>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace mirn {

class TaskMeta;
class UnifiedTask;
struct SchedulingPreferencesSnapshot;
struct WeeklyPacingEngine;

// ---- Records of the horizon allocator. Hours are decimal hours; a day index counts days from the
// input's `today` (0 is today); week k covers day indices 7k to 7k + 6.

enum class AllocatorLimit { clockHours, novelHours, cognitiveUnits };
enum class AllocatorSeverity { hardMiss, bufferWarning };
enum class AllocatorNoticeKind { lateRisk, oversubscribed, unfundedFloor, unplaced };

template <>
struct RawValues<AllocatorLimit> {
    static constexpr std::pair<AllocatorLimit, std::string_view> table[] = {
        {AllocatorLimit::clockHours, "clockHours"},
        {AllocatorLimit::novelHours, "novelHours"},
        {AllocatorLimit::cognitiveUnits, "cognitiveUnits"}};
};
template <>
struct RawValues<AllocatorSeverity> {
    static constexpr std::pair<AllocatorSeverity, std::string_view> table[] = {
        {AllocatorSeverity::hardMiss, "hardMiss"}, {AllocatorSeverity::bufferWarning, "bufferWarning"}};
};
template <>
struct RawValues<AllocatorNoticeKind> {
    static constexpr std::pair<AllocatorNoticeKind, std::string_view> table[] = {
        {AllocatorNoticeKind::lateRisk, "lateRisk"},
        {AllocatorNoticeKind::oversubscribed, "oversubscribed"},
        {AllocatorNoticeKind::unfundedFloor, "unfundedFloor"},
        {AllocatorNoticeKind::unplaced, "unplaced"}};
};

// The allocator's tuning. Pacing runs always use these defaults.
struct HorizonAllocatorParameters {
    double lam = 0.12;
    double a0 = 1.0;
    double beta = 0.3;
    double pbarMin = 5.0;
    double kappa = 0.75;
    double gammaSeed = 1.25;
    double pullForward = 1.4;
    double omega = 0.8;
    double quantum = 0.25;
    double serveMin = 1.0;
    double serveTarget = 1.5;
    double serveMax = 3.0;
    double dayMax = 4.5;
    double breakMin = 25.0 / 60.0;
    double breakRecovery = 2.0;
    double mixPenalty = 0.2;
    double latePenalty = 0.1;
    double hysteresisBonus = 0.15;
    double levelTolerance = 0.2;
    int sweepMax = 50;
    double dailyBudgetCU = 6.0;
    double novelHoursCap = 3.5;
    double noveltyFloor = 0.35;
    double noveltyRamp = 0.35;
    double fatigueFirstKnee = 1.5;
    double fatigueSecondKnee = 3.0;
    double fatigueMidRate = 1.3;
    double fatigueLateRate = 1.6;
    double phiRef = 1.0;
    int maxLiveProjects = 2;
    int maxHorizonWeeks = 52;
    double yieldSmoothing = 0.3;
    double epsilon = 1e-9;
    int bisectionSteps = 60;

    bool operator==(const HorizonAllocatorParameters&) const = default;
};

struct AllocatorProject {
    QString id;
    double remainingHours = 0.0;
    platform::Date deadline;          // start of the due day
    double cognitiveLoad = 0.6;
    double priorityMultiplier = 1.0;
    double overrunFactor = 1.25;
    int contactDebtWeeks = 0;

    bool operator==(const AllocatorProject&) const = default;
};

struct AllocatorDay {
    double projectHours = 0.0;
    double cuBudget = 6.0;
    double novelHours = 0.0;

    bool operator==(const AllocatorDay&) const = default;
};

struct AllocatorInput {
    platform::Date today;
    std::vector<AllocatorProject> projects;  // by deadline, then id
    std::vector<AllocatorDay> days;          // index 0 is today
    HorizonAllocatorParameters parameters;
    std::map<QString, std::set<int>> previousAnchorWeekdays;  // weekdays 1 = Sunday ... 7
    platform::Calendar calendar;
    int placementDayCount = 0;

    bool operator==(const AllocatorInput&) const = default;
};

struct AllocatorServing {
    QString projectID;
    int dayIndex = 0;
    double hours = 0.0;
    bool isCompletion = false;

    bool operator==(const AllocatorServing&) const = default;
};

struct AllocatorProjectPlan {
    QString projectID;
    platform::Date planningDeadline;
    double capacityWeeks = 0.0;
    double urgency = 0.0;
    double demandRate = 0.0;
    double floorHours = 0.0;
    double allocatedHours = 0.0;
    double placedHours = 0.0;
    double carriedHours = 0.0;
    double remainingHoursAfter = 0.0;
    bool isLive = false;

    bool operator==(const AllocatorProjectPlan&) const = default;
};

struct AllocatorShortfall {
    platform::Date date;
    double hours = 0.0;
    AllocatorLimit limit = AllocatorLimit::clockHours;
    AllocatorSeverity severity = AllocatorSeverity::hardMiss;

    bool operator==(const AllocatorShortfall&) const = default;
};

struct AllocatorNotice {
    AllocatorNoticeKind kind = AllocatorNoticeKind::unplaced;
    std::optional<QString> projectID;  // none only for oversubscription
    double hours = 0.0;
    std::optional<platform::Date> date;

    bool operator==(const AllocatorNotice&) const = default;
};

struct AllocationPlan {
    std::vector<AllocatorServing> servings;
    std::vector<AllocatorProjectPlan> projects;
    std::vector<AllocatorShortfall> shortfalls;
    std::vector<AllocatorNotice> notices;
    std::vector<QString> liveProjectIDs;
    double freeHours = 0.0;
    double levelSpread = 0.0;

    // Seconds each planned project still has after the plan; finite and never negative.
    std::map<QString, double> carrySeconds() const;

    bool operator==(const AllocationPlan&) const = default;
};

struct AllocatorForecastEntry {
    QString projectID;
    double hours = 0.0;

    bool operator==(const AllocatorForecastEntry&) const = default;
};

struct AllocatorForecastWeek {
    int weekIndex = 0;
    platform::Date startDate;
    double capacityHours = 0.0;
    std::vector<AllocatorForecastEntry> entries;
    bool isProjection = false;

    bool operator==(const AllocatorForecastWeek&) const = default;
};

struct AllocatorForecastShortfall {
    QString projectID;
    double hours = 0.0;
    platform::Date date;

    bool operator==(const AllocatorForecastShortfall&) const = default;
};

struct AllocatorForecast {
    std::vector<AllocatorForecastWeek> weeks;
    std::vector<AllocatorForecastShortfall> shortfalls;
    double placementYield = 1.0;

    bool operator==(const AllocatorForecast&) const = default;
};

// Long projects with a due date, whose hours are spread over the weeks up to their deadline. Stateless:
// every operation reads only its arguments. Operations live in files by topic: HorizonAllocator.cpp
// (derivation, per-project figures, orderings), +Sweep.cpp (the daily sweep and its passes),
// +Plan.cpp (allocation run, plan, forecast) and +Input.cpp (the bridge from tasks).
struct HorizonAllocator {
    using ProjectDays = std::map<QString, std::map<int, double>>;  // project id -> day index -> hours
    using HoursMap = std::map<QString, double>;

    struct DerivedProject {
        AllocatorProject project;
        double inflatedDemand = 0.0;
        platform::Date planningDeadline;
        int planDayIndex = 0;
        int deadlineDayIndex = 0;
        double reachableCapacity = 0.0;
        double capacityWeeks = 0.0;
        double urgency = 0.0;
        double demandRate = 0.0;
        double novelFraction = 0.0;
    };

    struct Block {
        QString projectID;
        double hours = 0.0;
        double load = 0.0;
    };

    struct DayState {
        double capacity = 0.0;
        double cuBudget = 0.0;
        double novelCap = 0.0;
        double used = 0.0;
        double novelUsed = 0.0;
        std::vector<Block> blocks;

        double hours(const QString& projectID) const;
        int projectCount() const;
    };

    // The sweep's working state, shared by its passes.
    struct SweepState {
        std::map<int, DayState> dayStates;
        ProjectDays placed;
        std::map<int, std::set<QString>> finishMarks;
    };

    struct SweepResult {
        ProjectDays placed;
        std::vector<AllocatorNotice> notices;
        double usedHours = 0.0;
        double levelSpread = 0.0;
    };

    // ---- The project test

    // A project: a due date the calendar can form and more than two hours of work (a declared portion
    // total, else the estimate; 1800 s without a record).
    static bool isProjectTask(const platform::Reminder& reminder, const TaskMeta* meta,
                              const platform::Calendar& calendar);
    // The work part of the test alone, for callers that have formed the due date already.
    static bool isProjectWork(const TaskMeta* meta);
    // The same on the work's seconds, read already.
    static bool isProjectWorkSeconds(double work);

    // ---- Derivation and capacity shortfalls

    static double weeklyCapacityEstimate(const AllocatorInput& input);
    static int dayIndex(platform::Date date, const AllocatorInput& input);
    static double urgency(double capacityWeeks, const HorizonAllocatorParameters& parameters);
    // The deadline's day index may be given when already known (it is the costly part).
    static DerivedProject derive(const AllocatorProject& project, const AllocatorInput& input, double weeklyEstimate,
                                 std::optional<int> deadlineDayIndex = std::nullopt);
    // The same, sharing the planning deadlines already formed for each plan day of this input; without a
    // map the planning deadline is left at `today` for callers that never read it.
    static DerivedProject derive(const AllocatorProject& project, const AllocatorInput& input, double weeklyEstimate,
                                 std::optional<int> deadlineDayIndex, std::map<int, platform::Date>* planningDeadlines);
    // Every project of the input, in its order; `deadlineDayIndices`, when given, holds one index per project.
    static std::vector<DerivedProject> deriveAll(const AllocatorInput& input,
                                                 const std::vector<int>* deadlineDayIndices = nullptr);

private:
    // The same for a caller that never reads the planning deadlines (the forecast's projected weeks), which
    // are then left at `today`: forming them is the costly part of the derivation.
    static std::vector<DerivedProject> deriveFigures(const AllocatorInput& input,
                                                     const std::vector<int>& deadlineDayIndices);

public:
    static std::vector<int> deadlineDayIndices(const AllocatorInput& input);
    static std::vector<AllocatorShortfall> capacityShortfalls(const AllocatorInput& input,
                                                              const std::vector<DerivedProject>& projects);

    // ---- Per-project figures of the first week

    static double weekCapacity(const std::vector<AllocatorDay>& days, int week);
    static std::pair<HoursMap, std::vector<AllocatorNotice>> floors(const AllocatorInput& input,
                                                                    const std::vector<DerivedProject>& projects);
    // The same, given the positions of `projects` in id order (a stable sort by id), which a plan's weeks
    // share: the floors are then kept in id order without a search for each.
    static std::pair<HoursMap, std::vector<AllocatorNotice>> floors(const AllocatorInput& input,
                                                                    const std::vector<DerivedProject>& projects,
                                                                    const std::vector<std::size_t>* byID);
    static std::vector<DerivedProject> selectLive(const AllocatorInput& input,
                                                  const std::vector<DerivedProject>& projects, const HoursMap& floors);
    // The same, given the positions of `projects` in id order, as `floors` takes them.
    static std::vector<DerivedProject> selectLive(const AllocatorInput& input,
                                                  const std::vector<DerivedProject>& projects, const HoursMap& floors,
                                                  const std::vector<std::size_t>* byID);
    static HoursMap allocateWeek(const AllocatorInput& input, const std::vector<DerivedProject>& live,
                                 const HoursMap& floors, double capacity);

    // The floors by the projects' positions, each the floor its id reads in the map `floors` gives (of
    // projects sharing an id the last one's), with that map's notices when `withNotices`: a plan's weeks
    // read the floors of their own projects only, and need neither the map nor, but for the first week,
    // the notices. `byID` holds the positions of `projects` in id order, as `floors` takes them.
    struct PositionFloors {
        std::vector<double> ofID;
        std::vector<AllocatorNotice> notices;
    };
    static PositionFloors positionFloors(const AllocatorInput& input, const std::vector<DerivedProject>& projects,
                                         const std::vector<std::size_t>& byID, bool withNotices);
    // `selectLive` and `allocateWeek` on such floors: the live projects with their floors, in order.
    static std::pair<std::vector<DerivedProject>, std::vector<double>>
    selectLive(const AllocatorInput& input, const std::vector<DerivedProject>& projects,
               const std::vector<double>& floorOfID, const std::vector<std::size_t>& byID);
    static HoursMap allocateWeek(const AllocatorInput& input, const std::vector<DerivedProject>& live,
                                 const std::vector<double>& liveFloors, double capacity);

private:
    static std::pair<std::vector<DerivedProject>, std::vector<double>>
    liveProjects(const AllocatorInput& input, const std::vector<DerivedProject>& projects,
                 const std::vector<double>& floorOfID, const std::vector<std::size_t>* byID);
    static PositionFloors floorFigures(const AllocatorInput& input, const std::vector<DerivedProject>& projects,
                                       const std::vector<std::size_t>* byID, bool withNotices);

public:
    static HoursMap quantize(const AllocatorInput& input, const std::vector<DerivedProject>& live,
                             HoursMap allocations, double capacity);

    // ---- Daily sweep

    static SweepResult sweep(const AllocatorInput& input, int dayStart, int dayEnd,
                             const std::vector<DerivedProject>& allProjects,
                             const std::vector<DerivedProject>& liveProjects, const HoursMap& allocations);
    static int servingCount(double hours, const HorizonAllocatorParameters& parameters);
    static double placedHours(const ProjectDays& placed, const QString& projectID);
    static bool fits(const SweepState& state, int day, const DerivedProject& project, bool finishing, double hours,
                     const HorizonAllocatorParameters& parameters);
    static void commitServing(SweepState& state, int day, const DerivedProject& project, bool finishing,
                              double hours, const HorizonAllocatorParameters& parameters);
    static double cognitiveUnits(std::vector<Block> blocks, const HorizonAllocatorParameters& parameters);

    struct Reach {
        int lastDay = 0;
        bool unbounded = true;
        bool admits(int day) const { return unbounded || day <= lastDay; }
    };
    static bool placeServings(const DerivedProject& project, int n, int m, bool finishing, Reach reach, double hours,
                              SweepState& state, bool severalProjects, const std::vector<int>& openDays,
                              int dayStart, int dayEnd, const AllocatorInput& input);
    static double dayScore(const SweepState& state, int day, const DerivedProject& project, int openCount,
                           int dayStart, int dayEnd, const AllocatorInput& input);

    // ---- Finishing passes

    static double dayLevel(const SweepState& state, int day, const HorizonAllocatorParameters& parameters);
    static std::vector<int> busyDays(const SweepState& state, const std::vector<int>& openDays,
                                     const HorizonAllocatorParameters& parameters);
    static void levelDays(bool severalProjects, SweepState& state, const HorizonAllocatorParameters& parameters,
                          const std::vector<int>& openDays, const std::vector<DerivedProject>& live);
    static void topUp(const std::vector<DerivedProject>& live, const HoursMap& allocations, SweepState& state,
                      const HorizonAllocatorParameters& parameters);
    static void fillIdleDays(const std::vector<DerivedProject>& live, const std::vector<DerivedProject>& all,
                             const HorizonAllocatorParameters& parameters, int dayStart, int dayEnd,
                             const std::vector<int>& openDays, SweepState& state);

    // ---- Allocation plan and forecast

    static AllocationPlan allocate(const AllocatorInput& input);
    static std::pair<AllocationPlan, AllocatorForecast> plan(const AllocatorInput& input, double placementYield);
    static AllocatorForecast forecast(const AllocatorInput& input, const std::optional<AllocationPlan>& plan,
                                      double placementYield);

private:
    // The same with the deadlines' day indices of the input already known.
    // `byID` holds the positions of the input's projects in id order.
    static AllocationPlan planAllocate(const AllocatorInput& input, const std::vector<int>& deadlineDayIndices,
                                       const std::vector<std::size_t>& byID);
    static AllocatorForecast planForecast(const AllocatorInput& input, const std::optional<AllocationPlan>& plan,
                                          double placementYield, const std::vector<int>& deadlineDayIndices,
                                          const std::vector<std::size_t>& byID);

public:

    // ---- Orderings (stable sorts)

    static void sortServings(std::vector<AllocatorServing>& servings);
    static void sortNotices(std::vector<AllocatorNotice>& notices);
    static void sortShortfalls(std::vector<AllocatorShortfall>& shortfalls);
    static void sortForecastShortfalls(std::vector<AllocatorForecastShortfall>& shortfalls);
    static void sortByUrgency(std::vector<DerivedProject>& projects);
    static void sortByPlanDay(std::vector<DerivedProject>& projects);
    // `positions` of `projects` in the order `sortByPlanDay` gives those projects, with `byID` as `floors` takes it.
    static void sortPositionsByPlanDay(std::vector<std::size_t>& positions, const std::vector<DerivedProject>& projects,
                                       const std::vector<std::size_t>* byID);
    static void sortByDayOrder(std::vector<DerivedProject>& projects, int day);
    static void sortRemainders(std::vector<std::pair<QString, double>>& pairs);

    // ---- The bridge from tasks

    // The allocator's question for one pacing run; none without a day or without a project.
    static std::optional<AllocatorInput> makeInput(const std::vector<UnifiedTask>& tasks, platform::Date now,
                                                   int dayCount, const std::map<platform::Date, double>& capacity,
                                                   const SchedulingPreferencesSnapshot& preferences,
                                                   std::optional<bool> weekendOverride,
                                                   const std::set<QString>& horizonExcludedIDs,
                                                   const HorizonAllocatorParameters& parameters,
                                                   const WeeklyPacingEngine& engine,
                                                   const std::vector<char>* mayBeProject = nullptr);
    // `mayBeProject`, when given, holds for each task whether it passes the cheap part of the test (a due
    // date, long work, not excluded, no pinned, locked or capped day), read already by the caller.
    static std::vector<AllocatorProject> makeProjects(const std::vector<UnifiedTask>& tasks,
                                                      const platform::Calendar& calendar,
                                                      const std::set<QString>& horizonExcludedIDs,
                                                      const HorizonAllocatorParameters& parameters,
                                                      const WeeklyPacingEngine& engine,
                                                      const std::vector<char>* mayBeProject = nullptr);
};

}  // namespace mirn
