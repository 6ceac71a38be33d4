#pragma once

#include "model/DateInterval.h"
#include "model/LearnedDurationModel.h"
#include "model/PriorityBreakdown.h"
#include "model/ScheduledBlock.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "model/TaskMeta.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/EventStoreItems.h"
#include "practices/CultivationPacer.h"
#include "reading/TaskAnchor.h"
#include "scheduling/RunComposer.h"
#include "scheduling/UnifiedTask.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace mirn {

class CalendarManager;
class EnergyProfileManager;
class FatigueTracker;
class IntentBlock;
class VectorProjection;
struct CalendarEventSnapshot;
struct DayPlacementRequest;

// The one object through which the planner computes schedules. It owns no persistent data: references
// to the shared services, fixed tuning values, the identifier lists the latest day placement leaves for
// its callers and small per-run maps. Each engine keeps its own mutable state, so separate engines never
// see each other's results. Main thread only; one computation at a time per engine.
//
// The operations live in files by topic: SchedulingEngine+Durations.cpp (task durations and the learned
// correction), +Orderings.cpp, +Deadlines.cpp (deadline measures and the sitting split), +Spreading.cpp
// (spreading work over days), +Pacing.cpp (pacing portions of long tasks), +Intervals.cpp (free time of a
// day, interval tests, gap bookkeeping) and +Edge.cpp (the daylight edge).
//
// Every measure is finite: inputs that are not numbers, zero-length windows and empty lists take the
// defaults stated at each operation, and every list an operation builds is bounded.
class SchedulingEngine {
public:
    using Date = platform::Date;
    using TimeInterval = platform::TimeInterval;
    using Reminder = platform::Reminder;
    // Seconds of free capacity per day, keyed by the start of the day.
    using CapacityByDay = std::map<Date, double>;
    // Per task id, an amount per day (keyed by the start of the day).
    using DayAllotments = std::map<QString, std::map<Date, double>>;

    // One member of a composed run as placed.
    struct RunMemberPlacement {
        UnifiedTask task;
        TimeInterval duration = 0.0;
        double load = 0.0;
        std::optional<QString> portionLabel;
    };
    // A pinned task that did not stay on its pinned day.
    struct PinDisplacement {
        QString taskID;
        Date pinnedDay;
        QString reason;

        bool operator==(const PinDisplacement&) const = default;
    };
    // Time held for a task by the replan.
    struct PinnedPortion {
        TimeInterval seconds = 0.0;
        bool isSitting = false;

        bool operator==(const PinnedPortion&) const = default;
    };
    // A learned correction of an estimate: where the ratio came from and the corrected seconds.
    struct LearnedCorrection {
        DurationCorrectionSource source;
        TimeInterval seconds = 0.0;

        bool operator==(const LearnedCorrection&) const = default;
    };
    // A long task's portion of one day.
    struct PacingPortion {
        TimeInterval duration = 0.0;
        QString label;
        bool isDamageControl = false;
        bool isPolishZone = false;
        int totalPacingDays = 1;
        int dayIndex = 0;
        std::optional<int> daysUntilDue;  // 0 when due that day or overdue
        TimeInterval averageSessionDuration = 0.0;
        double taper = 1.0;
        TimeInterval todayCapacity = 0.0;
        TimeInterval remainingTimelineCapacity = 0.0;
        bool sessionCeilingCapped = false;

        bool operator==(const PacingPortion&) const = default;
    };
    // What `makePacingPortion` works from.
    struct PacingRequest {
        qint64 sessionsDone = 0;
        std::optional<Date> due;
        Date day;
        const CapacityByDay* capacityByDay = nullptr;
        std::optional<Date> anchor;
        std::optional<int> dayIndex;  // the day's place among the task's paced days
        TimeInterval total = 0.0;
        TimeInterval completed = 0.0;
        double load = 0.5;
        TimeInterval alreadyPlanned = 0.0;
        bool catchUp = false;
        int runwayDays = 0;
        bool hasRunway = false;
        std::optional<TimeInterval> runwayWindowSeconds;
    };
    // The day placer's answer for a task on a day.
    struct PacedSeconds {
        TimeInterval seconds = 0.0;
        std::optional<QString> label;  // only for paced tasks
        bool isDamageControl = false;

        bool operator==(const PacedSeconds&) const = default;
    };
    // A candidate placement against the day's daylight edge.
    struct EdgeVerdict {
        bool deferByEdge = false;
        bool crossesEdge = false;

        bool operator==(const EdgeVerdict&) const = default;
    };

    // ---- Tuning values, the same for every engine
    static constexpr double schedulingTargetUtilization = 0.6;  // share of free time that is a healthy day
    static constexpr double breakMaxActualMinutes = 150.0;
    static constexpr double residualBreathingRoomMinSecs = 1200.0;
    static constexpr double kRecovery = 0.2;
    static constexpr double activeRecoveryLoadCeiling = 0.4;
    static constexpr double activeRecoveryTriggerLoad = 0.3;

    static constexpr TimeInterval kDefaultEstimate = 1800.0;
    static constexpr double kDefaultLoad = 0.5;
    static constexpr TimeInterval kNearDoneMargin = 60.0;
    static constexpr TimeInterval kNearDoneKeep = 900.0;
    static constexpr TimeInterval kPlaceableMinimum = 900.0;
    static constexpr TimeInterval kPacingThreshold = 7200.0;  // longer tasks are paced over days
    static constexpr TimeInterval kPacingDailyCap = 12600.0;
    static constexpr TimeInterval kRoundingStep = 300.0;
    // The most days work is spread over and the most sittings a task is cut into (about ten years of
    // days): longer lists would come only from absurd totals or far-off due dates.
    static constexpr int kMaxSpreadCount = 3660;

    // ---- Construction

    // The shared calendar manager, energy profile, fatigue tracker and keyword projection, the system
    // clock and the current calendar.
    SchedulingEngine();
    // Given services; the calendar is asked each time. Without a keyword projection no title has
    // keywords; without a calendar manager the engine holds none.
    SchedulingEngine(FatigueTracker& fatigue, EnergyProfileManager& profileManager, platform::Clock& clock,
                     std::function<platform::Calendar()> calendar,
                     std::shared_ptr<const VectorProjection> vectorProjection = nullptr,
                     CalendarManager* calendarManager = nullptr);

    // A copy for composing away from the main thread: the same settings, result lists and title memo
    // (which locks), with `clock` and `calendar` in place of the shared ones and no calendar manager.
    SchedulingEngine detachedCopy(platform::Clock& clock, platform::Calendar calendar) const;
    // Takes the result lists, learned state and counters a detached copy left, keeping this engine's
    // own services.
    void adoptResults(const SchedulingEngine& copy);

    CalendarManager* calendarManager() const { return calendarManager_; }
    EnergyProfileManager& profileManager() const { return *profileManager_; }
    FatigueTracker& fatigue() const { return *fatigue_; }
    const VectorProjection* vectorProjection() const { return vectorProjection_.get(); }
    platform::Clock& clock() const { return *clock_; }
    platform::Calendar calendar() const { return calendar_(); }

    // ---- State left by the latest day placement (emptied at the start of each placement)

    QStringList lastDeferredByEdgeIDs;
    QStringList lastUnplacedTaskIDs;
    QStringList lastDeferredByCapIDs;
    QStringList lastSessionCeilingDeferredIDs;
    QStringList lastCalendarOverlapDroppedIDs;
    // Granted sessions used up within the window being composed, per task.
    std::map<QString, int> grantedSessionsConsumedThisWindow;
    // The learned duration model in force for the current computation.
    std::optional<LearnedDurationModel> learnedDurations;
    // Pacing settings; nothing changes them after construction.
    int damageControlDaysLeft = 1;
    double damageControlCapacityRatio = 1.0;
    bool useHumpCurve = true;
    // Per task id, the learned ratio applied in the current computation and where it came from.
    std::map<QString, double> learnedAppliedRatios;
    std::map<QString, DurationCorrectionSource> learnedAppliedSource;

    // How much slot scoring this engine has done since it was made: the searches for a start and the
    // candidate starts scored in them. Read by the benchmarks; nothing in the planner depends on them.
    struct PlacementCounters {
        std::uint64_t slotSearches = 0;
        std::uint64_t slotsScored = 0;
        std::uint64_t anchorsRead = 0;  // task anchors worked out from a title rather than recalled
    };
    const PlacementCounters& placementCounters() const { return placementCounters_; }

    // What the engine reads from a title (its learning key and its keywords) depends on the title alone:
    // it is worked out once per title and kept, and so are a task's anchor before its day and its due
    // date. Off, every call works them out again: the straightforward path that the kept answers are
    // compared with.
    void setMemoizesTitles(bool on);
    bool memoizesTitles() const { return memoizesTitles_; }

    // ---- Task durations (+Durations.cpp). `meta` may be null (a task without a record).

    // Total seconds a task asks for: a declared portion total as it stands, else the estimate with the
    // engine's learned correction. Never negative.
    TimeInterval estimatedSeconds(const Reminder& reminder, const TaskMeta* meta) const;
    // Total seconds less the credited work and the seconds already placed (ignored when negative or not
    // a number). Never negative.
    TimeInterval unplacedSeconds(const Reminder& reminder, const TaskMeta* meta, TimeInterval alreadyPlaced) const;
    // The same from an estimate already worked out.
    static TimeInterval unplacedSeconds(TimeInterval estimate, const TaskMeta* meta, TimeInterval alreadyPlaced);
    // The learned correction of `seconds` with `model` (the engine's own when null), recorded in
    // `learnedAppliedRatios` and `learnedAppliedSource` (the task's entries removed without one).
    TimeInterval applyLearnedRatio(const Reminder& reminder, const TaskMeta* meta, const LearnedDurationModel* model,
                                   TimeInterval seconds);
    // The recurring title, then the title's keywords, then the load band's floor; none without a model,
    // for a duration the person set, for seconds not above 0, or when the corrected value is not finite.
    std::optional<LearnedCorrection> learnedDurationCorrection(const Reminder& reminder, const TaskMeta* meta,
                                                               const LearnedDurationModel* model,
                                                               TimeInterval seconds) const;
    // The duration a block of the task is planned with: a usable portion total, else the usable
    // estimate (1800 s otherwise) with the engine's learned correction.
    TimeInterval plannedDuration(const Reminder& reminder, const TaskMeta* meta) const;
    // Planned duration (corrected by `learnedDurations` only) less the credited work; a task worked on
    // and almost done keeps its duration, at most 15 minutes.
    TimeInterval remainingSeconds(const Reminder& reminder, const TaskMeta* meta,
                                  const LearnedDurationModel* learnedDurations) const;
    // The reminder's due date in the engine's calendar; a day without a time gives the start of that day.
    std::optional<Date> dueDate(const Reminder& reminder) const;
    // A task's own figure without learned correction: a finite portion total, else a finite estimate,
    // else 0; 0 without a record; never negative.
    static TimeInterval rawEstimatedSeconds(const TaskMeta* meta);
    // The task's load within 0...1; 0.5 without a record, without a load or when it is not a number.
    static double clampedLoad(const TaskMeta* meta);

    // ---- Orderings (+Orderings.cpp): strict "comes before" tests, each ending in the creation order

    // Creation date (none = distant past), then title, then identifier (texts compared canonically, by
    // Unicode scalar values).
    static bool creationOrder(const Reminder& a, const Reminder& b);
    // Pinned time first (unpinned last), then creation order.
    static bool pinnedTimeOrder(const UnifiedTask& a, const UnifiedTask& b);
    // Heaviest load first (clamped; missing 0.5), then creation order.
    static bool loadOrder(const UnifiedTask& a, const UnifiedTask& b);
    // Stable sorts by start; ties keep their input order.
    static void sortBlocksByTime(std::vector<ScheduledBlockRef>& blocks);
    static void sortIntervalsByStart(std::vector<DateInterval>& intervals);
    // `intervals` by start, the touching and overlapping ones joined.
    static std::vector<DateInterval> joinedIntervals(std::vector<DateInterval> intervals);

    // ---- Deadline measures and the sitting split (+Deadlines.cpp); days counted in the engine's calendar

    // 0 without a due date; 1 when due today or overdue; else max(0.1, 1 / ((d/2)² + 1)) for d days.
    double deadlineUrgency(const std::optional<Date>& due, Date from) const;
    // Whole calendar days from `from`'s day to the due day, negative when overdue.
    std::optional<int> daysUntilDue(const std::optional<Date>& due, Date from) const;
    // 1 for today plus each later day up to the due day that holds at least 900 s in the map. Work grows
    // with the size of the map, not with the distance to the due date.
    int workableDaysUntilDue(Date from, const std::optional<Date>& due, const CapacityByDay* capacityByDay) const;
    // Shares of remaining work per day, falling from 1.2/n to 0.8/n and adding up to 1 ([1] below 2;
    // at most kMaxSpreadCount shares).
    static std::vector<double> frontLoadedDayShares(int count);
    // The longest sitting a load allows: 5400 s from 0.7, 6300 s from 0.3 (and for no number), else 7200 s.
    static TimeInterval longestSitting(double load);
    // Sittings no longer than the load allows, cut in 300 s steps with the remainder
    // on the last; at most kMaxSpreadCount sittings. A value that is not a usable amount gives [0].
    static std::vector<double> splitIntoSittings(TimeInterval seconds, double load);
    // How many sittings splitIntoSittings gives, without making them.
    static std::size_t sittingCount(TimeInterval seconds, double load);

    // ---- Spreading work over days (+Spreading.cpp)

    // Weights averaging 1: a hump rising from 0.7 to 1.42 at 40 % and falling to 0.5, or a line from
    // 1.5 to 0.5. One weight below 2 days; at most kMaxSpreadCount.
    static std::vector<double> dayWeights(int count, bool hump);
    // `seconds` over the days by their weights in 300 s steps within floor and cap, adding up to
    // `seconds` (the last day may pass the cap). At most kMaxSpreadCount days; an amount that is not a
    // finite number counts as 0.
    static std::vector<double> distributeSeconds(TimeInterval seconds, int days, bool hump, TimeInterval floor,
                                                 TimeInterval cap);
    // What remains of a total after some was spent; a task worked on and almost done keeps up to 900 s.
    static TimeInterval remainingAfterSpent(TimeInterval total, TimeInterval spent);

    // ---- Pacing portions of long tasks (+Pacing.cpp)

    // The day placer's entry: the task's seconds on the day, paced when its total passes 2 hours, then
    // lowered to its effort cap. With `catchUp`, a portion squeezed past the session ceiling records
    // the task in `lastSessionCeilingDeferredIDs`. Records the learned ratio applied.
    PacedSeconds pacingPortion(const Reminder& reminder, const TaskMeta* meta, Date day,
                               const CapacityByDay* capacityByDay, const LearnedDurationModel* model, bool catchUp,
                               TimeInterval alreadyPlanned, const std::optional<WeeklyPacingEngine::PacingRunway>& runway,
                               const std::vector<Date>* pacedDays);
    // The portion of a long task on a day; none for a total of 7200 s or less.
    std::optional<PacingPortion> makePacingPortion(const PacingRequest& request) const;
    // Days the work is paced over, at least 1 and at most kMaxSpreadCount.
    int pacingDayCount(const std::optional<Date>& due, Date firstCapacityDay, Date pacingStart, int offset,
                       TimeInterval work, TimeInterval sessionFloor, TimeInterval sessionCeiling) const;
    // The seconds to give a task on a day (window planning, the due-today rescue, practice cultivation).
    // Records the learned ratio applied.
    TimeInterval pacedSecondsForDay(const Reminder& reminder, const TaskMeta* meta, Date day,
                                    const CapacityByDay* capacityByDay, const LearnedDurationModel* model);
    // The day has capacity above 0 and, when the task is capped that day, a cap above 0.
    static bool hasAllotment(Date day, const platform::Calendar& calendar, const CapacityByDay& allotments,
                             const TaskMeta* meta);
    // One step of summing the capacity of the days before a cut-off day (every day when count < 3).
    static double allottedSecondsSum(double sum, int dayOffset, Date start, const platform::Calendar& calendar,
                                     Date cutOffDay, int count, const CapacityByDay& allotments);
    // The session floor and ceiling of a load: 2700/7200 s from 0.7, 1500/10800 s from 0.3, else 900/14400 s.
    static TimeInterval sessionFloor(double load);
    static TimeInterval sessionCeiling(double load);

    // ---- Free time of a day, interval tests and gap bookkeeping (+Intervals.cpp)

    // The free time of a day: its work window (or from the wake time) to its work end, less the busy
    // intervals and the availability's own gaps, and for today (unless `wholeDay`) from 5 minutes after
    // now. Ascending, disjoint, each non-empty; busy intervals that are reversed or not finite cut nothing.
    std::vector<DateInterval> availableIntervals(Date day, const std::vector<DateInterval>& busy,
                                                 const SchedulingPreferencesSnapshot& preferences, bool wholeDay) const;
    // The free intervals of at least 15 minutes, today from 5 minutes after now.
    std::vector<DateInterval> placeableIntervals(Date day, const std::vector<DateInterval>& busy,
                                                 const SchedulingPreferencesSnapshot& preferences) const;
    // Strict: intervals that only touch do not overlap.
    static bool intervalsOverlap(const DateInterval& a, const DateInterval& b);
    // Some free interval holds [start, start + duration], bounds included.
    static bool fitsInFreeTime(Date start, const std::vector<DateInterval>& free, TimeInterval duration);
    // Takes the placed interval [start, start + duration] out of every gap it overlaps, also when it
    // starts before a gap; leftovers under 15 minutes are dropped, untouched gaps stay as they are.
    static void removeOccupied(Date start, TimeInterval duration, std::vector<DateInterval>& gaps);
    // True when `fitsFreeTime`, else when no busy interval overlaps the interval (touching does not).
    static bool isClear(const DateInterval& interval, bool fitsFreeTime, const std::vector<DateInterval>& busy);
    // Unrestricted, or the task has an amount above 0 on the day in `primary`, else in `secondary`.
    static bool isAllottedToDay(const Reminder& task, bool restrict, const DayAllotments& primary, Date day,
                                const DayAllotments& secondary);
    // Whether a placement ending at `end` past the edge is deferred or placed across it.
    static EdgeVerdict edgeVerdict(Date end, const std::optional<Date>& edge, bool urgent,
                                   const std::optional<int>& dueDaysOut, bool mustDo, bool dueWithinHorizon);
    // Seconds as whole minutes followed by "min" ("25min"), halves away from zero; "0min" for no number.
    static QString minutesText(TimeInterval seconds);
    // In its day's afternoon dip (13:00 to 15:00 in the engine's calendar), start included.
    bool isInAfternoonDip(Date moment) const;

    // ---- Daylight edge (+Edge.cpp)

    // The day's edge as a moment; none when the day has no edge or no free time. An edge at 24:00 or
    // later lies on the following day.
    std::optional<Date> daylightEdge(Date day, const SchedulingPreferencesSnapshot& preferences,
                                     const platform::Calendar& calendar) const;
    // The edge in force at a moment: yesterday's edge while it lies after midnight and today's window
    // has not opened, else the moment's own day's edge.
    std::optional<Date> effectiveEdge(Date at, const SchedulingPreferencesSnapshot& preferences,
                                      const platform::Calendar& calendar) const;

    // ---- Day-shape and placement order (+Order.cpp)

    // One task's key for the day-shape order, filled by the day placer.
    struct DayShapeRank {
        bool mustGoFirst = false;
        bool isOverdue = false;
        bool isDueToday = false;
        std::optional<int> doneByCeilingMinutes;
        std::optional<int> dayOpenMinutes;
        bool isSitting = false;
        bool isProject = false;
        double load = 0.0;
        double seconds = 0.0;
        int sittings = 1;  // the sittings `seconds` is laid in, each followed by its break
        double busyBeforeCeilingMinutes = 0.0;  // meetings and fixed times between the opening and the ceiling
        // For a sitting: the latest ceiling of the day's work due at a time that it would push past its
        // due, that work taken in ceiling order after it (none: it pushes none).
        std::optional<int> yieldsThroughCeilingMinutes;

        bool operator==(const DayShapeRank&) const = default;
    };
    // Sittings the task needs and its urgency on a day.
    struct TaskUrgency {
        int sittings = 0;
        double urgency = 0.0;
    };
    // A task of the placer's ordinary list with its base priority.
    struct PrioritisedTask {
        UnifiedTask task;
        double priority = 0.0;
    };
    using DayShapeRanks = std::map<QString, DayShapeRank>;

    // True when a goes first, false when b does, none when this order leaves the pair undecided. Not a
    // strict weak ordering: its ceiling test can form cycles.
    static std::optional<bool> dayShapeOrder(const DayShapeRank& a, const DayShapeRank& b);
    // Deadline urgency, raised to 0.6 once a long task must start its 2.5-hour sittings.
    TaskUrgency urgency(const Reminder& reminder, const TaskMeta* meta, Date day) const;
    TaskUrgency urgency(const Reminder& reminder, const TaskMeta* meta, Date day, const std::optional<Date>& due) const;
    // 40 × urgency + 25 × the stated pressure.
    PrioritisedTask basePriority(const UnifiedTask& task, Date day) const;
    PrioritisedTask basePriority(const UnifiedTask& task, Date day, const std::optional<Date>& due) const;
    // Ranks, pacing tier, priority, due date, load, creation order.
    bool placementOrder(const PrioritisedTask& a, const PrioritisedTask& b, const DayShapeRanks& ranks,
                        const QStringList& mustDo, Date day) const;
    // Sorts by `placementOrder`: first by creation order (so the input order never matters), then a
    // stable insertion sort that only moves an element ahead of those it strictly goes before. It is
    // defined for a test that is not a strict weak ordering and never reads outside the list.
    void sortByPlacementOrder(std::vector<PrioritisedTask>& tasks, const DayShapeRanks& ranks,
                              const QStringList& mustDo, Date day) const;
    // The same with the tasks' due dates already worked out, one per task.
    void sortByPlacementOrder(std::vector<PrioritisedTask>& tasks, const DayShapeRanks& ranks,
                              const QStringList& mustDo, Date day, const std::vector<std::optional<Date>>& dues) const;

    // ---- Slot scoring (+Scoring.cpp)

    struct ScoredSlot {
        Date start;
        double score = 0.0;
        PriorityBreakdown breakdown;
    };
    // What the placer asks `scoreSlots` for, in the order of its arguments.
    struct SlotRequest {
        const Reminder* reminder = nullptr;
        const TaskMeta* meta = nullptr;
        std::optional<QString> category;
        std::optional<QString> previousCategory;
        TimeInterval seconds = 0.0;
        double load = 0.5;
        TimeInterval startOffset = 0.0;
        double latenessAllowance = 0.0;  // taken off the lateness in minutes, as given
        std::optional<Date> edge;
        std::optional<TaskAnchor> anchor;
        bool dayDip = false;
        bool earliestFirst = false;
        // Owed since before the day: its earliest start is taken in the afternoon dip too, or later work
        // would take the dip's time ahead of it.
        bool overdue = false;
        std::vector<DateInterval> intervals;
        const SchedulingPreferencesSnapshot* preferences = nullptr;
    };

    // Days from the reference's day × 1440 plus the wall-clock minute.
    static int minuteOfDay(Date moment, Date reference, const platform::Calendar& calendar);
    // 1 inside [start, start + length], falling linearly to 0 over the spans before and after it.
    static double windowFit(int start, int length, int minute, int lateSpan, int earlySpan);
    // 1 at `from`, 0 at the due moment and after; 0 without a due date or a positive span.
    static double deadlineEarliness(Date slot, Date from, const std::optional<Date>& due);
    // The highest finite score among starts at or before the due moment, else among the late ones;
    // ties go to the earliest position. `scores` must be at least as long as `starts`.
    static std::optional<std::size_t> bestSlotIndex(const std::vector<Date>& starts, const std::vector<double>& scores,
                                                    const std::optional<Date>& due);
    // The next 5-minute mark, or the moment itself when it already is one.
    static Date roundUpToFiveMinutes(Date moment, const platform::Calendar& calendar);
    // Load-fit points of a start.
    static double loadFitPoints(double load, bool inPeak, bool inDip, bool novel);
    // The chosen start for a piece among 5-minute candidates of the intervals; none when nothing fits.
    std::optional<ScoredSlot> scoreSlots(const SlotRequest& request) const;
    // A day with free time takes every task; a closed day only tasks locked into its window or due on it.
    bool isEligible(const Reminder& reminder, const TaskMeta* meta, Date day,
                    const SchedulingPreferencesSnapshot& preferences) const;

    // ---- Breaks and breathing room (+Breaks.cpp)

    // The rest after a task: none below load 0.3, else seconds × load × 0.2 within the length's
    // minimum and the load's maximum (the maximum wins).
    static std::optional<TimeInterval> breakSeconds(TimeInterval after, double load);
    // The blocks plus one breathing-room block per gap of at least 20 minutes, stably sorted by start.
    static std::vector<ScheduledBlockRef> addingBreathingRoom(std::vector<ScheduledBlockRef> blocks,
                                                              const std::vector<DateInterval>& gaps);

    // ---- Fatigue cost of a day (+Fatigue.cpp), in cognitive units (CU)

    struct FatigueWorkSegment {
        QString id;
        Date start;
        TimeInterval duration = 0.0;
        double cognitiveLoad = 0.5;
    };
    struct FatigueCosts {
        std::map<QString, double> costs;
        double total = 0.0;
    };
    struct CandidateFatigue {
        double total = 0.0;
        double candidateCost = 0.0;
    };
    // Minutes of the longest stretch between the moments that no busy interval covers.
    static double longestFreeStretch(Date from, Date to, const std::vector<DateInterval>& busy);
    // Each segment's cost with the heavy-work multiplier; busy time never counts as rest.
    static FatigueCosts fatigueCosts(std::vector<FatigueWorkSegment> segments, std::vector<DateInterval> busy);
    // The day's work blocks plus one candidate: the total and the candidate's own cost.
    static CandidateFatigue fatigueCostWithCandidate(const QString& id, Date start,
                                                     const std::vector<ScheduledBlockRef>& placed,
                                                     const std::vector<DateInterval>& busy, TimeInterval duration,
                                                     double load);

    // ---- Assembled day and the calendar overlap drop (+AssembledDay.cpp)

    // One block of an assembled day as the overlap drop sees it.
    struct AssembledBlock {
        QString taskID;
        DateInterval interval;
        bool isCalendarEvent = false;
        bool isAppointment = false;  // never dropped
        bool isWork = false;

        bool operator==(const AssembledBlock&) const = default;
    };
    struct CalendarOverlapDrop {
        std::vector<std::size_t> kept;       // positions of the surviving blocks, ascending
        QStringList dropped;                 // dropped work, each id once, in first-drop order
        QStringList droppedWithoutRemainder; // dropped ids with no surviving work block
    };
    // Work is not a break, breathing room, a calendar event, a practice block or an intent block.
    static AssembledBlock assembledBlock(const ScheduledBlock& block);
    // Removes every block but events and appointments that strictly overlaps an event interval.
    static CalendarOverlapDrop dropCalendarOverlaps(const std::vector<AssembledBlock>& blocks,
                                                    const std::vector<DateInterval>& events);

    // ---- Task lookups and small placement rules of the day placer (+Lookups.cpp)

    struct TaskSplit {
        std::vector<UnifiedTask> matching;
        std::vector<UnifiedTask> others;
    };
    // The tasks whose id is in `ids` and the others, both in input order.
    static TaskSplit splitByIDs(const std::vector<UnifiedTask>& tasks, const QStringList& ids);
    // A done-by anchor binds only on its due day; other anchors on every day.
    std::optional<TaskAnchor> anchorOnDay(const std::optional<TaskAnchor>& anchor, const std::optional<Date>& due,
                                          Date day) const;
    // The task's amount above 0 under the day's start; none otherwise.
    std::optional<double> secondsOnDay(const DayAllotments& map, Date day, const Reminder& reminder) const;
    // Forgets the learned model and the ratios applied with it; done when a placement ends.
    void clearLearnedState();
    // What the task's effort cap for the day still allows (infinity without a cap).
    double remainingEffortCap(const Reminder& reminder, const TaskMeta* meta, Date day,
                              const std::map<QString, double>& placed) const;
    // Seconds left under the daily ceiling (infinity for a ceiling that is not finite).
    static double ceilingHeadroom(double ceiling, double used, double placedMinutes);
    // Free seconds before the edge (infinity without one).
    static double capacityBeforeEdge(const std::optional<Date>& edge, const std::vector<DateInterval>& intervals);
    // Starts by moment + 300 s and holds `seconds` from the later of its start and the moment.
    static bool isUsable(const DateInterval& interval, Date moment, TimeInterval seconds);
    static std::optional<Date> latestEnd(const std::vector<DateInterval>& intervals);

    // ---- Deadline slack and the light-task pass (+LightTasks.cpp)

    // Seconds from `from` to the nearest due date among the tasks less their paced work for the day
    // (very large when none is dated). Records the learned ratios applied.
    double deadlineSlack(Date from, const std::vector<UnifiedTask>& tasks, Date day);
    double deadlineSlack(Date from, const std::vector<const UnifiedTask*>& tasks, Date day);
    // The light task (load at most 0.4) whose length best matches the target, fitting ones under the
    // ceiling first; the preferred list counts 1.2 times. Ties go to the earlier task.
    static std::optional<UnifiedTask> pickLightTask(const std::vector<UnifiedTask>& tasks,
                                                    const std::optional<QString>& listID,
                                                    const std::function<double(const UnifiedTask&)>& duration,
                                                    double target, double ceiling);

    // ---- Day placement: event blocks (+EventBlocks.cpp), anchored times (+Anchors.cpp), the placer's
    //      list operations (+Filters.cpp), small placement rules (+Lookups.cpp) and the placer itself
    //      (+PlaceDay.cpp with its phases in +FixedTasks, +WorkOrder, +Admission, +Slots, +Sittings, +DayClose)

    // One calendar event as the placer reads it, from an event object or a snapshot.
    struct DayEvent {
        std::optional<QString> identifier;
        std::optional<QString> title;
        std::optional<Date> start;
        std::optional<Date> end;
        bool isAllDay = false;
    };
    static DayEvent dayEvent(const platform::CalendarEvent& event);
    static DayEvent dayEvent(const CalendarEventSnapshot& snapshot);
    // Not all-day and with both dates, in input order.
    static std::vector<DayEvent> timedEvents(const std::vector<DayEvent>& events);
    static std::vector<DateInterval> busyIntervals(const std::vector<DayEvent>& events);
    // "__calendar_event__" and the identifier (a fresh UUID without one), from start to end.
    static ScheduledBlockRef calendarEventBlock(const DayEvent& event);
    static std::vector<ScheduledBlockRef> calendarEventBlocks(const std::vector<DayEvent>& events);
    // Ends at or after an hour before the window's start and strictly before its end.
    static bool eventEndsNearWindow(const DayEvent& event, const DateInterval& window);
    // The first timed event that strictly overlaps the interval.
    static std::optional<DayEvent> firstOverlappingEvent(const std::vector<DayEvent>& events,
                                                         const DateInterval& interval);

    // A task's done-at time, its locked start or else that time, its pinned day or else the day of that
    // time, and the last moment its sittings of `hoursPerSitting` can start, `marginDays` before due.
    std::optional<Date> doneAtStart(const UnifiedTask& task) const;
    std::optional<Date> anchoredStart(const UnifiedTask& task) const;
    std::optional<Date> anchoredDay(const UnifiedTask& task) const;
    std::optional<Date> latestSittingsStart(const UnifiedTask& task, int marginDays, double hoursPerSitting) const;
    struct DoneAtAnchor {
        UnifiedTask task;
        Date time;
    };
    std::vector<DoneAtAnchor> doneAtAnchors(const std::vector<UnifiedTask>& tasks) const;
    // Earlier time first, equal times by task id.
    static bool doneAtOrder(const DoneAtAnchor& a, const DoneAtAnchor& b);

    enum class TaskDateField { pinnedTime, lockedStartTime, pinnedDay };
    // A task of the placer's work list with its must-do flag.
    struct FlaggedTask {
        UnifiedTask task;
        bool flag = false;
    };
    struct RunCandidate {
        std::size_t position = 0;
        RunComposer::Member member;
        bool preferred = false;  // its id is among the ones a run takes first
    };
    // Preferred ones first, then heavier, then longer, then earlier in the placer's list.
    static bool runMemberOrder(const RunCandidate& a, const RunCandidate& b);
    static std::optional<DateInterval> earliestInterval(const std::vector<DateInterval>& intervals);
    static std::vector<UnifiedTask> pinnedTasks(const std::vector<UnifiedTask>& tasks);
    static std::vector<UnifiedTask> tasksWithoutDate(const std::vector<UnifiedTask>& tasks, TaskDateField field);
    static std::vector<UnifiedTask> novelTasks(const std::vector<UnifiedTask>& tasks);
    static std::vector<UnifiedTask> tasks(const std::vector<UnifiedTask>& tasks, const std::set<QString>& excluding);
    static std::vector<FlaggedTask> flaggedTasks(const std::vector<FlaggedTask>& tasks,
                                                 const std::set<QString>& excluding);
    static QStringList taskIDs(const std::vector<UnifiedTask>& tasks);
    // Not a break, not breathing room, not a calendar event.
    static QStringList workBlockTaskIDs(const std::vector<ScheduledBlockRef>& blocks);
    static std::vector<FlaggedTask> flagged(const std::vector<UnifiedTask>& tasks, bool flag);
    static std::vector<FatigueWorkSegment> fatigueSegments(const std::vector<ScheduledBlockRef>& blocks);
    static std::vector<DateInterval> blockIntervals(const std::vector<ScheduledBlockRef>& blocks);
    static std::vector<AssembledBlock> assembledBlocks(const std::vector<ScheduledBlockRef>& blocks);
    static std::vector<Date> intervalStarts(const std::vector<DateInterval>& intervals);
    // Each run's entries found by id, in run order; ids without an entry are skipped.
    static std::vector<std::vector<RunMemberPlacement>> entriesOfRuns(
        const std::vector<std::vector<RunComposer::Member>>& runs, const std::map<QString, RunMemberPlacement>& entries);
    static double sumOfEstimates(const std::vector<UnifiedTask>& tasks);
    static double blockSeconds(const std::vector<ScheduledBlockRef>& blocks);
    static double blockMinutes(const std::vector<ScheduledBlockRef>& blocks);
    static double blockCostCU(const std::vector<ScheduledBlockRef>& blocks);
    static double intervalSeconds(const std::vector<DateInterval>& intervals);
    static double intervalMinutes(const std::vector<DateInterval>& intervals);

    // The locked start, or a done-at time, lies in the day's work window.
    bool isLockedInWindow(const UnifiedTask& task, Date day, const SchedulingPreferencesSnapshot& preferences) const;
    bool isDoneAtInWindow(Date doneAt, Date day, const SchedulingPreferencesSnapshot& preferences) const;
    struct SecondsToPlace {
        bool isProject = false;
        double seconds = 0.0;
    };
    // Pinned portion, horizon portion, reserved share, else the estimate; within the effort cap.
    SecondsToPlace secondsToPlace(const Reminder& reminder, const TaskMeta* meta,
                                  const std::map<QString, PinnedPortion>& pinnedPortions,
                                  const DayAllotments& horizonPortions, Date startOfDay,
                                  const DayAllotments& reservedSeconds, Date day,
                                  const std::map<QString, double>& placed) const;
    // What credited work leaves of the planned duration (its near-done quarter hour kept), less the
    // seconds already placed.
    double remainingWork(const Reminder& reminder, const TaskMeta* meta, const std::map<QString, double>& placed) const;
    int startMinute(const DateInterval& interval) const;
    static bool isShorterGap(const DateInterval& interval, Date before, double atLeast, double below);
    static bool hasRoom(const DateInterval& interval, const std::optional<Date>& after, double limit, double seconds);
    std::optional<Date> momentAfterMidnight(int minutes, int offset, std::optional<bool> flag, Date day) const;
    // The task's time anchor on the day (a done-by anchor only on its due day).
    std::optional<TaskAnchor> taskAnchor(const UnifiedTask& task, Date day) const;
    // The same, with the task's due date already worked out.
    std::optional<TaskAnchor> taskAnchor(const UnifiedTask& task, Date day, const std::optional<Date>& due) const;
    // The task's anchor before its day is known; `anchorOnDay` gives it on a day.
    std::optional<TaskAnchor> dayFreeTaskAnchor(const UnifiedTask& task) const;
    bool anchorAllows(const UnifiedTask& task, Date day, int startMinute, double seconds) const;
    // Removes the last piece of the last sitting that has pieces; the run list becomes its first entry
    // followed by every remaining piece.
    static std::optional<RunMemberPlacement> shrinkRunForRetry(std::vector<RunMemberPlacement>& runList,
                                                               std::vector<std::vector<RunMemberPlacement>>& groups);

    // Places one day: fixed-time tasks, then the work list task by task, then the closing of the day.
    // Returns the day's blocks sorted by start and leaves the ids it deferred, could not place or dropped
    // in the five lists above. Never fails.
    std::vector<ScheduledBlockRef> placeDay(const std::vector<platform::CalendarEvent>& events,
                                            const DayPlacementRequest& request);
    std::vector<ScheduledBlockRef> placeDay(const std::vector<CalendarEventSnapshot>& snapshots,
                                            const DayPlacementRequest& request);
    std::vector<ScheduledBlockRef> placeDay(const std::vector<DayEvent>& events, const DayPlacementRequest& request);

    // ---- Intent blocks (+Intents.cpp), practice blocks (+Practices.cpp), pinned days (+Pins.cpp) and the
    //      list operations of window planning, replanning and edits (+ListOperations.cpp)

    // Where an intent block is laid.
    struct IntentPlacement {
        QString intentBlockID;
        QString title;  // the intent's title, then " · " and its subject when it has one
        Date start;
        TimeInterval duration = 0.0;
        bool crossedEdge = false;  // ends strictly after the given edge

        bool operator==(const IntentPlacement&) const = default;
    };
    using CultivationPortion = CultivationPacer::CultivationPortion;
    // Room found for a practice portion: where its block starts and the seconds it got.
    struct PracticePlacement {
        CultivationPortion portion;
        Date gapStart;
        TimeInterval duration = 0.0;

        bool operator==(const PracticePlacement&) const = default;
    };
    // Tasks dealt to days, keyed by the start of the day.
    using DayAssignments = std::map<Date, std::vector<UnifiedTask>>;
    // The assignments after the pins were honoured, and why the pins that stayed did not move.
    struct PinnedDays {
        DayAssignments assignments;
        std::vector<PinDisplacement> displacements;
    };

    // The start of the earliest-starting interval at least `seconds` long; the list is not reordered.
    static std::optional<Date> firstFittingStart(const std::vector<DateInterval>& free, TimeInterval seconds);
    // Each kept intent with a length, in order, at the earliest place it fits whole; the laid time leaves
    // `free` (leftovers under 15 minutes vanish), so later intents see the narrowed list.
    static std::vector<IntentPlacement> intentPlacements(const std::vector<std::shared_ptr<IntentBlock>>& intents,
                                                         std::vector<DateInterval>& free,
                                                         const std::optional<Date>& edge);
    // The placements as chosen-time blocks carrying their intent's load (the last intent of an id wins).
    static std::vector<ScheduledBlockRef> placeIntentBlocks(const std::vector<std::shared_ptr<IntentBlock>>& intents,
                                                            std::vector<DateInterval>& free,
                                                            const std::optional<Date>& edge);
    // First fit of each portion (at most 90 minutes) from the anchor with a 15-minute minimum length (its
    // whole length when shorter), then, for the portions that found no room, anywhere in the window with
    // a one-minute minimum. Each placement plus `spacing` counts as busy for the portions after it.
    static std::vector<PracticePlacement> placePracticePortions(const std::vector<CultivationPortion>& portions,
                                                                std::vector<DateInterval> busy, Date windowStart,
                                                                Date windowEnd, const std::optional<Date>& notBefore,
                                                                TimeInterval spacing);
    // The day's portions as practice blocks in the free working time the laid blocks leave (breathing
    // room does not count as taken), up to the earlier of the work end and the daylight edge, and for
    // today from 5 minutes after now. Practice blocks may lie over breathing room.
    std::vector<ScheduledBlockRef> pacedPracticeBlocks(const std::vector<CultivationPortion>& portions,
                                                       const std::vector<ScheduledBlockRef>& blocks, Date day,
                                                       const SchedulingPreferencesSnapshot& preferences,
                                                       const std::optional<Date>& notBefore, TimeInterval spacing) const;
    // Moves each pinned task of the window that was dealt elsewhere onto its pinned day (its nearest
    // occurrence only), unless that day is closed to it or a due or protected task there needs its room.
    PinnedDays applyPinnedDays(const DayAssignments& assignments, Date windowStart, int dayCount,
                               const CapacityByDay& capacityByDay, const std::set<QString>& protectedIDs,
                               Date reference, const SchedulingPreferencesSnapshot& preferences,
                               std::optional<bool> weekendOverride) const;
    // The start of the day of the task's pin (its pinned day, else its done-at time); none without one.
    std::optional<Date> pinnedDay(const UnifiedTask& task) const;
    bool pinnedDayCanHold(Date pinnedDay, const UnifiedTask& task, const SchedulingPreferencesSnapshot& preferences) const;
    // Due on the day or before it.
    bool isDue(const UnifiedTask& task, Date onOrBefore, const platform::Calendar& calendar) const;
    // The first task on the pinned day that is protected or due by the reference day and whose estimate
    // together with the pinned task's passes the day's capacity; none without a capacity for the day.
    std::optional<UnifiedTask> pinDisplacer(const UnifiedTask& task, Date pinnedDay, const CapacityByDay& capacityByDay,
                                            const platform::Calendar& calendar, Date reference,
                                            const DayAssignments& assignments,
                                            const std::set<QString>& protectedIDs) const;

    static QStringList blockTaskIDs(const std::vector<ScheduledBlockRef>& blocks);
    static std::vector<QUuid> blockIDs(const std::vector<ScheduledBlockRef>& blocks);
    // New blocks with fresh ids and every other field copied.
    static std::vector<ScheduledBlockRef> copies(const std::vector<ScheduledBlockRef>& blocks);
    static std::vector<DateInterval> blockSpans(const std::vector<ScheduledBlockRef>& blocks);
    static bool containsProjectSitting(const std::vector<ScheduledBlockRef>& blocks);
    static bool containsWeekShare(const std::vector<ScheduledBlockRef>& blocks);
    static std::vector<TimeInterval> weekShares(const std::vector<ScheduledBlockRef>& blocks);
    // "deadline-shortfall:" followed by each id.
    static QStringList deadlineShortfallKeys(const std::set<QString>& taskIDs);
    // Task id to reason; the first displacement of a task wins.
    static std::map<QString, QString> displacementReasons(const std::vector<PinDisplacement>& displacements);
    // The first listed day with more than 0 seconds allotted to the task.
    static std::optional<Date> firstAllottedDay(const UnifiedTask& task, const std::vector<Date>& days,
                                                const DayAllotments& allotments);
    static QStringList practiceIDs(const std::vector<std::shared_ptr<IntentBlock>>& intents);
    static std::vector<std::pair<Date, std::vector<UnifiedTask>>> daysInOrder(const DayAssignments& tasksByDay);
    static std::vector<UnifiedTask> allTasks(const DayAssignments& tasksByDay);
    template <class Map>
    static std::size_t taskCount(const Map& listsByKey)
    {
        std::size_t count = 0;
        for (const auto& entry : listsByKey)
            count += entry.second.size();
        return count;
    }
    // The tasks whose id is in `in` and not in `notIn`, in input order.
    static std::vector<UnifiedTask> tasks(const std::vector<UnifiedTask>& tasks, const std::set<QString>& in,
                                          const std::set<QString>& notIn);

private:
    // The learned correction of `seconds` with `model` (none when null).
    std::optional<LearnedCorrection> correctionWith(const Reminder& reminder, const TaskMeta* meta,
                                                    const LearnedDurationModel* model, TimeInterval seconds) const;
    TimeInterval plannedDurationWith(const Reminder& reminder, const TaskMeta* meta,
                                     const LearnedDurationModel* model) const;
    // The title's learning key and its keywords (none without a keyword projection).
    struct TitleReading {
        QString learningKey;
        QStringList keywords;
    };
    TitleReading titleReading(const QString& title) const;
    // The title's keywords alone, remembered on their own: an anchor needs no learning key.
    QStringList titleKeywords(const QString& title) const;
    // The anchor of a reminder before its day is known (TaskAnchor::forReminder over its due time,
    // recurrence, title keyword and `semantic`), remembered with the title readings: a window
    // composition asks it of every task on every day.
    std::optional<TaskAnchor> dayFreeAnchor(const Reminder& reminder, const std::optional<QString>& semantic) const;
    struct TitleMemo;
    static std::shared_ptr<TitleMemo> makeTitleMemo();
    // Keeps room in the title memo for the readings of `tasks` tasks, so that a large list read in turn
    // does not drop them all each time it fills.
    void expectTitles(std::size_t tasks) const;

    CalendarManager* calendarManager_ = nullptr;
    EnergyProfileManager* profileManager_;
    FatigueTracker* fatigue_;
    std::shared_ptr<const VectorProjection> vectorProjection_;
    platform::Clock* clock_;
    std::function<platform::Calendar()> calendar_;
    mutable PlacementCounters placementCounters_;
    bool memoizesTitles_ = true;
    std::shared_ptr<TitleMemo> titleMemo_;

    // composition: a task's pacing figures that hold on every day, worked out once per task by the
    // placements of one window composition; each use records the learned ratio again, as working them
    // out does.
    friend class DayPlacer;
    friend struct DayPlacementMemo;
    struct DayFreePacing {
        TimeInterval total = kDefaultEstimate;
        TimeInterval adjusted = kDefaultEstimate;
        double load = kDefaultLoad;
        bool hasCapDay = false;
        qint64 sessionsDone = 0;
        TimeInterval completed = 0.0;
        // The learned ratio applied to the estimate and its source; none: no correction.
        std::optional<std::pair<double, DurationCorrectionSource>> learned;
    };
    // The figures under `model` (the engine's learned durations when null), recording nothing.
    DayFreePacing dayFreePacing(const Reminder& reminder, const TaskMeta* meta, const LearnedDurationModel* model) const;
    // Records `figures.learned` under the reminder's id, as applyLearnedRatio does.
    void recordLearnedRatio(const Reminder& reminder, const DayFreePacing& figures);
    // pacingPortion with the figures worked out before.
    PacedSeconds pacingPortion(const DayFreePacing& figures, const Reminder& reminder, const TaskMeta* meta, Date day,
                               const CapacityByDay* capacityByDay, bool catchUp, TimeInterval alreadyPlanned,
                               const std::optional<WeeklyPacingEngine::PacingRunway>& runway,
                               const std::vector<Date>* pacedDays);
};

}  // namespace mirn
