#pragma once

// Seeded fortnights that a plain earliest-deadline-first plan can meet in full, composed with the real
// window composition and measured: deadlines met, due work planned in time, work late or not planned,
// misses the person is not told of, blocks over a meeting or outside the working hours, and how many
// blocks of the other tasks move after a small edit. Shared by the plan-quality test and benchmark.
//
// A fortnight: Monday to Sunday twice, weekdays open 09:00-17:00, weekends closed, 4-12 meetings of
// 15-45 minutes on each weekday, tasks of 15-240 minutes, most due on a weekday of the window (some at a
// time of day). The due work is a given share (the load) of the weekdays' free time.

#include "calendar/CalendarEventSnapshot.h"
#include "model/DateInterval.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "model/TaskMeta.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStoreItems.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/UnifiedTask.h"
#include "scheduling/WeeklyPacingEngine.h"
#include "scheduling/WindowComposer.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mirn::fixtures {

struct DeadlineFortnight {
    using Date = platform::Date;

    static constexpr int kDays = 14;
    static constexpr int kOpenMinute = 9 * 60;
    static constexpr int kCloseMinute = 17 * 60;

    struct TaskSpec {
        QString id;
        double seconds = 0.0;
        std::optional<int> dueDay;  // days after the window's first day
        std::optional<int> dueMinute;  // minutes after midnight; none: due by the end of the day
        Date created;
        // A time the person fixed for it: typed with the task ("at", the whole task then), or a block
        // dropped there and locked for its length, the rest of the task ordinary work.
        struct Fixed {
            Date start;
            double seconds = 0.0;
            bool lock = false;
        };
        std::optional<Fixed> fixed;
    };

    platform::Calendar calendar;
    Date windowStart;  // the start of the first day, a Monday
    std::vector<TaskSpec> tasks;
    std::vector<DateInterval> meetings;  // sorted by start

    // A small, portable generator (the standard distributions differ between libraries).
    struct Random {
        std::uint64_t state;
        explicit Random(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
        std::uint32_t next()
        {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            return static_cast<std::uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
        }
        int below(int bound) { return static_cast<int>(next() % static_cast<std::uint32_t>(bound)); }
    };

    Date day(int index) const { return calendar.startOfDay(calendar.addingDays(index, windowStart)); }
    bool isWeekday(int index) const { return index % 7 < 5; }

    // The deadline of a task: its time, or the end of its due day.
    std::optional<Date> deadline(const TaskSpec& task) const
    {
        if (!task.dueDay)
            return std::nullopt;
        if (task.dueMinute)
            return day(*task.dueDay) + *task.dueMinute * 60.0;
        return day(*task.dueDay + 1);
    }

    // The free intervals of a day: its working hours less the meetings.
    std::vector<DateInterval> freeIntervals(int index) const
    {
        std::vector<DateInterval> free;
        if (!isWeekday(index))
            return free;
        Date cursor = day(index) + kOpenMinute * 60.0;
        const Date close = day(index) + kCloseMinute * 60.0;
        for (const DateInterval& meeting : meetings) {
            if (meeting.end <= cursor || meeting.start >= close)
                continue;
            if (meeting.start > cursor)
                free.push_back({cursor, meeting.start});
            cursor = std::max(cursor, meeting.end);
        }
        if (cursor < close)
            free.push_back({cursor, close});
        return free;
    }

    double freeSeconds() const
    {
        double total = 0.0;
        for (int i = 0; i < kDays; ++i) {
            for (const DateInterval& interval : freeIntervals(i))
                total += interval.end - interval.start;
        }
        return total;
    }

    // Which rules of a healthy pace the deadline-first reference keeps besides the free time.
    enum class Pace {
        none,        // the free time only
        dailyLimit,  // work not due today or tomorrow takes at most 0.6 of a day's free time
        // The daily limit, the work-ahead cap and the load-tier breaks the placer leaves. Work due in two
        // days or more (urgency below 0.7) takes at most a quarter of the day's target (0.6 of its free
        // time), and only while the day's work stays under that target. The breaks are an approximation
        // for the fortnight's load of 0.5: a sitting lasts at most 105 minutes, and once 45 minutes of
        // work have gone by since the last break a 12-minute break follows the piece, when it fits before
        // the next meeting or the day's end (else the count goes on, as the placer's does).
        healthy,
        workAheadCap,  // the healthy pace without the breaks
        breaks,        // the healthy pace without the work-ahead cap
    };

    // Earliest deadline first over the free time, each task worked on until done, keeping the rules of
    // `pace`. Answers the ids met.
    std::set<QString> earliestDeadlineFirst(bool dailyLimit) const { return earliestDeadlineFirst(dailyLimit ? Pace::dailyLimit : Pace::none); }
    std::set<QString> earliestDeadlineFirst(Pace pace) const
    {
        constexpr double kTargetShare = 0.6;
        constexpr double kWorkAheadShare = 0.25;
        constexpr double kBreakAfter = 45 * 60.0;
        constexpr double kBreak = 12 * 60.0;
        constexpr double kLongestSitting = 105 * 60.0;
        std::vector<const TaskSpec*> order;
        for (const TaskSpec& task : tasks) {
            if (task.dueDay)
                order.push_back(&task);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](const TaskSpec* a, const TaskSpec* b) { return *deadline(*a) < *deadline(*b); });
        std::map<QString, double> left;
        for (const TaskSpec* task : order)
            left[task->id] = task->seconds;
        std::set<QString> met;
        double sinceBreak = 0.0;
        for (int i = 0; i < kDays; ++i) {
            const std::vector<DateInterval> free = freeIntervals(i);
            double dayFree = 0.0;
            for (const DateInterval& interval : free)
                dayFree += interval.end - interval.start;
            const double target = kTargetShare * dayFree;
            const bool capped = pace == Pace::healthy || pace == Pace::workAheadCap;
            const bool rests = pace == Pace::healthy || pace == Pace::breaks;
            const bool limited = capped || rests;
            double aheadBudget = pace == Pace::none ? dayFree : capped ? kWorkAheadShare * target : target;
            double worked = 0.0;
            sinceBreak = 0.0;
            for (const DateInterval& interval : free) {
                Date cursor = interval.start;
                while (cursor < interval.end - 1e-6) {
                    const double aheadRoom = limited ? std::min(aheadBudget, target - worked) : aheadBudget;
                    const TaskSpec* pick = nullptr;
                    for (const TaskSpec* task : order) {
                        if (left[task->id] <= 0.0 || *deadline(*task) <= cursor)
                            continue;
                        const bool urgent = *task->dueDay <= i + 1;
                        // A sliver of room would move the cursor by less than a date can tell.
                        if (!urgent && aheadRoom <= (limited ? 1.0 : 0.0))
                            continue;
                        pick = task;
                        break;
                    }
                    if (!pick)
                        break;
                    const bool urgent = *pick->dueDay <= i + 1;
                    double take = std::min(left[pick->id], interval.end - cursor);
                    take = std::min(take, *deadline(*pick) - cursor);
                    if (!urgent)
                        take = std::min(take, aheadRoom);
                    if (rests && sinceBreak < kLongestSitting)
                        take = std::min(take, kLongestSitting - sinceBreak);
                    if (!urgent)
                        aheadBudget -= take;
                    left[pick->id] -= take;
                    worked += take;
                    sinceBreak += take;
                    cursor = cursor + take;
                    if (left[pick->id] <= 1e-6)
                        met.insert(pick->id);
                    if (rests && sinceBreak >= kBreakAfter && cursor + kBreak <= interval.end + 1e-6) {
                        cursor = cursor + kBreak;
                        sinceBreak = 0.0;
                    }
                }
            }
        }
        return met;
    }

    std::size_t dueCount() const
    {
        return static_cast<std::size_t>(std::count_if(tasks.begin(), tasks.end(), [](const TaskSpec& task) { return task.dueDay.has_value(); }));
    }

    // A fortnight whose due work is `load` of the free time, or none when a plain earliest-deadline-first
    // plan could not meet every deadline of the draw.
    static std::optional<DeadlineFortnight> make(std::uint64_t seed, double load)
    {
        DeadlineFortnight f;
        Random random(seed);
        const QTimeZone zone{QByteArray("Europe/Berlin")};
        f.calendar = platform::Calendar(zone);
        f.windowStart = platform::Date::fromQDateTime(QDateTime(QDate(2025, 3, 10), QTime(0, 0), zone));
        for (int i = 0; i < kDays; ++i) {
            if (!f.isWeekday(i))
                continue;
            const int count = 4 + random.below(9);
            for (int m = 0; m < count; ++m) {
                const double start = kOpenMinute + 15.0 * random.below((kCloseMinute - kOpenMinute) / 15);
                const double minutes = 15.0 * (1 + random.below(3));
                const Date begin = f.day(i) + start * 60.0;
                f.meetings.push_back({begin, std::min(begin + minutes * 60.0, f.day(i) + kCloseMinute * 60.0)});
            }
        }
        std::sort(f.meetings.begin(), f.meetings.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });

        const double target = load * f.freeSeconds();
        double due = 0.0;
        int index = 0;
        while (due < target || index < 20) {
            TaskSpec task;
            task.id = QStringLiteral("task-%1").arg(index, 3, 10, QLatin1Char('0'));
            task.created = f.windowStart - 86400.0 * 30 + index * 60.0;
            const int size = random.below(10);
            const int quarters = size < 6 ? 1 + random.below(4) : size < 9 ? 4 + random.below(5) : 8 + random.below(9);
            task.seconds = quarters * 900.0;
            const bool dated = random.below(100) < 85 && due < target;
            if (dated) {
                int dueDay = random.below(kDays);
                while (!f.isWeekday(dueDay))
                    dueDay = random.below(kDays);
                task.dueDay = dueDay;
                if (random.below(100) < 30)
                    task.dueMinute = 10 * 60 + 30 * random.below(15);
                due += task.seconds;
            }
            f.tasks.push_back(task);
            ++index;
            if (index >= 120)
                break;
        }
        if (f.earliestDeadlineFirst(false).size() != f.dueCount())
            return std::nullopt;
        return f;
    }

    // The first `count` feasible fortnights at a load, from seeds counted up from `firstSeed`.
    static std::vector<DeadlineFortnight> many(int count, double load, std::uint64_t firstSeed = 1)
    {
        std::vector<DeadlineFortnight> made;
        for (std::uint64_t seed = firstSeed; static_cast<int>(made.size()) < count && seed < firstSeed + 100000; ++seed) {
            if (auto fortnight = make(seed, load))
                made.push_back(std::move(*fortnight));
        }
        return made;
    }

    // A fortnight after a small edit, and the task the edit touched.
    struct Edited;
    // The two small edits the stability measures make to the `n`-th fortnight of a series: one task's
    // estimate grows by 30 minutes, or one new 30-minute task arrives.
    std::vector<Edited> smallEdits(std::size_t n) const;

    SchedulingPreferencesSnapshot preferences() const
    {
        SchedulingPreferencesSnapshot snapshot;
        for (std::size_t i = 0; i < snapshot.availability.days.size(); ++i) {
            DayAvailability& hours = snapshot.availability.days[i];
            // Sunday is index 0, Saturday index 6.
            const bool weekend = i == 0 || i == 6;
            hours.startMinute = weekend ? 0 : kOpenMinute;
            hours.endMinute = weekend ? 0 : kCloseMinute;
            hours.edgeMinute.reset();
            hours.gaps.clear();
        }
        snapshot.weekendSchedulingEnabled = false;
        return snapshot;
    }

    std::vector<UnifiedTask> unifiedTasks() const
    {
        std::vector<UnifiedTask> made;
        platform::StoreCalendar list;
        list.calendarIdentifier = QStringLiteral("work");
        list.title = QStringLiteral("Work");
        for (const TaskSpec& task : tasks) {
            auto reminder = std::make_shared<platform::Reminder>();
            reminder->calendarItemIdentifier = task.id;
            reminder->title = QStringLiteral("Piece of work ") + task.id;
            reminder->calendar = list;
            reminder->creationDate = task.created;
            if (task.dueDay) {
                const platform::DateComponents parts = calendar.components(day(*task.dueDay));
                platform::DueDateComponents components;
                components.components.year = parts.year;
                components.components.month = parts.month;
                components.components.day = parts.day;
                if (task.dueMinute) {
                    components.components.hour = *task.dueMinute / 60;
                    components.components.minute = *task.dueMinute % 60;
                }
                reminder->dueDateComponents = components;
            }
            auto meta = std::make_shared<TaskMeta>(task.id, task.seconds, false, QString());
            meta->setCognitiveLoad(0.5);
            if (task.fixed && task.fixed->lock) {
                meta->setLockedStartTime(task.fixed->start);
                meta->setLockedDuration(task.fixed->seconds);
            } else if (task.fixed) {
                const platform::DateComponents parts = calendar.components(task.fixed->start);
                platform::DueDateComponents components;
                components.components.year = parts.year;
                components.components.month = parts.month;
                components.components.day = parts.day;
                components.components.hour = parts.hour;
                components.components.minute = parts.minute;
                reminder->dueDateComponents = components;
                meta->setTimeSemanticUserRaw(QStringLiteral("done_at"));
            }
            made.emplace_back(reminder, meta);
        }
        return made;
    }

    std::vector<CalendarEventSnapshot> events() const
    {
        std::vector<CalendarEventSnapshot> snapshots;
        int n = 0;
        for (const DateInterval& meeting : meetings) {
            CalendarEventSnapshot snapshot;
            snapshot.eventIdentifier = QStringLiteral("meeting-%1").arg(n++);
            snapshot.title = QStringLiteral("Meeting");
            snapshot.startDateValue = meeting.start;
            snapshot.endDateValue = meeting.end;
            snapshots.push_back(snapshot);
        }
        return snapshots;
    }
};

struct DeadlineFortnight::Edited {
    DeadlineFortnight fortnight;
    QString editedID;
};

inline std::vector<DeadlineFortnight::Edited> DeadlineFortnight::smallEdits(std::size_t n) const
{
    DeadlineFortnight longer = *this;
    TaskSpec& grown = longer.tasks[n % longer.tasks.size()];
    grown.seconds += 1800.0;
    const QString grownID = grown.id;

    DeadlineFortnight added = *this;
    TaskSpec extra;
    extra.id = QStringLiteral("task-new");
    extra.seconds = 1800.0;
    extra.dueDay = 3 + static_cast<int>(n % 5);
    extra.created = windowStart;
    added.tasks.push_back(extra);

    std::vector<Edited> edits;
    edits.push_back({std::move(longer), grownID});
    edits.push_back({std::move(added), extra.id});
    return edits;
}

// An engine and its services as the app has them, the clock at 07:00 on the fortnight's first day, and
// one window composition of the fortnight's 14 days. `workAheadEnabled` is the person's setting, on
// unless they turn it off, as the app reads it; off, the day placer keeps the work-ahead cap.
struct FortnightComposer {
    explicit FortnightComposer(const DeadlineFortnight& f, bool workAheadEnabled = true)
        : workAheadEnabled(workAheadEnabled), calendar(f.calendar), clock(f.windowStart + 7 * 3600.0),
          engine(std::make_shared<SchedulingEngine>(fatigue, profile, clock, [c = f.calendar] { return c; }, nullptr))
    {
    }

    // `previous` is the plan the person sees before this composition, as the app passes it.
    WindowComposition compose(const DeadlineFortnight& f, const std::vector<ScheduledBlockRef>& previous = {})
    {
        WindowCompositionInput input;
        input.previousWork = WindowComposer::previousWorkOf(previous);
        input.tasks = f.unifiedTasks();
        input.windowStart = f.windowStart;
        input.days = DeadlineFortnight::kDays;
        input.preferences = f.preferences();
        input.events = f.events();
        input.workAheadEnabled = workAheadEnabled;
        input.capacities = DeadlineFeasibility::dailyCapacities(*engine, f.windowStart, DeadlineFortnight::kDays, input.events,
                                                                input.preferences);
        WeeklyPacingEngine pacing;
        pacing.schedulingEngine = std::shared_ptr<const SchedulingEngine>(engine);
        WindowComposer composer(*engine, std::move(pacing));
        return composer.compose(input);
    }

    bool workAheadEnabled = true;
    platform::Calendar calendar;
    platform::ManualClock clock;
    platform::DefaultsStore defaults{QStringLiteral("deadline-fortnights")};
    FatigueTracker fatigue{nullptr, clock, [c = calendar] { return c; }};
    EnergyProfileManager profile{defaults};
    std::shared_ptr<SchedulingEngine> engine;
};

// Composes every fortnight of a series before and after each of its small edits (the second composition
// given the first plan, as the app gives it the plan on screen), and hands each pair to `measure` with the
// fortnight as it was and the edited task's id.
template <typename Measure>
void forEachSmallEdit(const std::vector<DeadlineFortnight>& fortnights, Measure&& measure)
{
    for (std::size_t n = 0; n < fortnights.size(); ++n) {
        const DeadlineFortnight& f = fortnights[n];
        FortnightComposer first(f);
        const WindowComposition before = first.compose(f);
        for (const DeadlineFortnight::Edited& edit : f.smallEdits(n)) {
            FortnightComposer second(edit.fortnight);
            measure(f, before, second.compose(edit.fortnight, before.blocks), edit.editedID);
        }
    }
}

// What one composition did with a fortnight's deadlines.
struct DeadlineFigures {
    std::size_t deadlines = 0;
    std::size_t met = 0;
    std::size_t referenceMet = 0;  // by earliest deadline first under the daily limit
    std::size_t paceReferenceMet = 0;  // the same, keeping the work-ahead cap and the breaks too
    std::size_t workAheadReferenceMet = 0;  // the daily limit and the work-ahead cap
    std::size_t breaksReferenceMet = 0;     // the daily limit and the breaks
    double dueSeconds = 0.0;
    double dueSecondsInTime = 0.0;  // planned before the due
    double placedSeconds = 0.0;     // every work block
    double freeSeconds = 0.0;
    std::vector<QString> unreportedMisses;
    std::vector<QString> badBlocks;  // over a meeting or outside the working hours
    std::vector<QString> overdrawn;  // tasks given more work than their length

    DeadlineFigures& operator+=(const DeadlineFigures& other)
    {
        deadlines += other.deadlines;
        met += other.met;
        referenceMet += other.referenceMet;
        paceReferenceMet += other.paceReferenceMet;
        workAheadReferenceMet += other.workAheadReferenceMet;
        breaksReferenceMet += other.breaksReferenceMet;
        dueSeconds += other.dueSeconds;
        dueSecondsInTime += other.dueSecondsInTime;
        placedSeconds += other.placedSeconds;
        freeSeconds += other.freeSeconds;
        unreportedMisses.insert(unreportedMisses.end(), other.unreportedMisses.begin(), other.unreportedMisses.end());
        badBlocks.insert(badBlocks.end(), other.badBlocks.begin(), other.badBlocks.end());
        overdrawn.insert(overdrawn.end(), other.overdrawn.begin(), other.overdrawn.end());
        return *this;
    }

    // A task is met when its work planned before the due falls short of its length by less than a
    // second; a whole second short is a miss the person must be told of.
    static DeadlineFigures measure(const DeadlineFortnight& f, const WindowComposition& composition)
    {
        DeadlineFigures figures;
        figures.freeSeconds = f.freeSeconds();
        figures.referenceMet = f.earliestDeadlineFirst(DeadlineFortnight::Pace::dailyLimit).size();
        figures.paceReferenceMet = f.earliestDeadlineFirst(DeadlineFortnight::Pace::healthy).size();
        figures.workAheadReferenceMet = f.earliestDeadlineFirst(DeadlineFortnight::Pace::workAheadCap).size();
        figures.breaksReferenceMet = f.earliestDeadlineFirst(DeadlineFortnight::Pace::breaks).size();
        std::set<QString> reported(composition.unplacedIDs.begin(), composition.unplacedIDs.end());
        reported.insert(composition.windowShortfallIDs.begin(), composition.windowShortfallIDs.end());
        if (const auto& answer = composition.assignmentResult.horizonAllocatorAnswer) {
            for (const auto& shortfall : answer->forecast.shortfalls)
                reported.insert(shortfall.projectID);
        }
        std::map<QString, std::vector<DateInterval>> workByTask;
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (!isWorkBlock(*block) || block->isHabitBlock)
                continue;
            const DateInterval interval{block->scheduledTime(), block->scheduledTime() + block->duration()};
            workByTask[block->taskID()].push_back(interval);
            figures.placedSeconds += block->duration();
            const int index = f.calendar.daysBetween(f.windowStart, f.calendar.startOfDay(interval.start));
            const platform::Date open = f.day(index) + DeadlineFortnight::kOpenMinute * 60.0;
            const platform::Date close = f.day(index) + DeadlineFortnight::kCloseMinute * 60.0;
            bool bad = !f.isWeekday(index) || interval.start < open - 1.0 || interval.end > close + 1.0;
            for (const DateInterval& meeting : f.meetings)
                bad = bad || (meeting.start < interval.end - 1.0 && interval.start < meeting.end - 1.0);
            if (bad)
                figures.badBlocks.push_back(block->taskID());
        }
        for (const DeadlineFortnight::TaskSpec& task : f.tasks) {
            double planned = 0.0;
            for (const DateInterval& interval : workByTask[task.id])
                planned += interval.end - interval.start;
            if (planned > task.seconds + 1.0)
                figures.overdrawn.push_back(task.id);
            const std::optional<platform::Date> due = f.deadline(task);
            if (!due)
                continue;
            ++figures.deadlines;
            double inTime = 0.0;
            for (const DateInterval& interval : workByTask[task.id])
                inTime += std::max(0.0, std::min(interval.end, *due) - interval.start);
            figures.dueSeconds += task.seconds;
            figures.dueSecondsInTime += std::min(inTime, task.seconds);
            if (task.seconds - inTime < 1.0)
                ++figures.met;
            else if (!reported.contains(task.id))
                figures.unreportedMisses.push_back(task.id);
        }
        return figures;
    }
};

// Why the missed deadlines of one composition were missed, by the step that lost each one, and what
// filled the due days of the misses (work of the due day itself, due the next day, due later, undated).
struct MissCauses {
    std::map<std::string, int> byCause;
    std::map<std::string, double> dueDayFill;  // seconds placed on the due days of the misses, by what owed them
    std::map<int, double> placedByDayIndex;     // work placed on each day of the window
    std::map<int, double> freeByDayIndex;       // free time of each day of the window
    std::map<int, double> dealtByDayIndex;      // work pacing dealt to each day
    std::map<int, double> dealtOnDueDayByDayIndex;  // of it, work due that very day
    int healthyFilled = 0;
    double idleOnDueDays = 0.0;        // free time neither work nor break on the due days of the misses
    double idleBeforeDueDays = 0.0;    // the same on the weekday before each
    std::map<std::string, double> beforeDueDayFill;
    std::map<std::string, double> blockKinds;  // every block of the window by kind
    std::map<int, double> roomBeforeAMiss;     // breathing room of a day before the due of some miss, by day

    MissCauses& operator+=(const MissCauses& other)
    {
        for (const auto& [cause, count] : other.byCause)
            byCause[cause] += count;
        for (const auto& [kind, seconds] : other.dueDayFill)
            dueDayFill[kind] += seconds;
        for (const auto& [day, seconds] : other.placedByDayIndex)
            placedByDayIndex[day] += seconds;
        for (const auto& [day, seconds] : other.freeByDayIndex)
            freeByDayIndex[day] += seconds;
        for (const auto& [day, seconds] : other.dealtByDayIndex)
            dealtByDayIndex[day] += seconds;
        for (const auto& [day, seconds] : other.dealtOnDueDayByDayIndex)
            dealtOnDueDayByDayIndex[day] += seconds;
        healthyFilled += other.healthyFilled;
        idleOnDueDays += other.idleOnDueDays;
        idleBeforeDueDays += other.idleBeforeDueDays;
        for (const auto& [kind, seconds] : other.beforeDueDayFill)
            beforeDueDayFill[kind] += seconds;
        for (const auto& [kind, seconds] : other.blockKinds)
            blockKinds[kind] += seconds;
        for (const auto& [day, seconds] : other.roomBeforeAMiss)
            roomBeforeAMiss[day] += seconds;
        return *this;
    }

    static MissCauses classify(const DeadlineFortnight& f, const WindowComposition& composition)
    {
        MissCauses causes;
        const auto& assignment = composition.assignmentResult;
        std::map<QString, std::set<int>> dealtDays;
        for (const auto& [when, dayTasks] : assignment.assignments) {
            for (const UnifiedTask& task : dayTasks)
                dealtDays[task.id()].insert(f.calendar.daysBetween(f.windowStart, when));
        }
        std::map<QString, const DeadlineFortnight::TaskSpec*> specByID;
        for (const DeadlineFortnight::TaskSpec& task : f.tasks)
            specByID[task.id] = &task;
        std::map<QString, double> inTime;
        std::map<QString, double> placed;
        std::map<int, std::map<QString, double>> placedByDay;
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (!isWorkBlock(*block) || block->isHabitBlock)
                continue;
            const DeadlineFortnight::TaskSpec* spec = specByID[block->taskID()];
            placed[block->taskID()] += block->duration();
            const int index = f.calendar.daysBetween(f.windowStart, f.calendar.startOfDay(block->scheduledTime()));
            placedByDay[index][block->taskID()] += block->duration();
            if (spec && spec->dueDay)
                inTime[block->taskID()] +=
                    std::max(0.0, std::min(block->scheduledTime() + block->duration(), *f.deadline(*spec)) - block->scheduledTime());
        }
        for (int i = 0; i < DeadlineFortnight::kDays; ++i) {
            for (const DateInterval& interval : f.freeIntervals(i))
                causes.freeByDayIndex[i] += interval.end - interval.start;
            for (const auto& [id, seconds] : placedByDay[i])
                causes.placedByDayIndex[i] += seconds;
        }
        causes.healthyFilled = assignment.filledHealthyWeek ? 1 : 0;
        for (const auto& [id, byDay] : assignment.reservedSeconds) {
            if (assignment.horizonPortions.contains(id))
                continue;
            for (const auto& [when, seconds] : byDay) {
                const int index = f.calendar.daysBetween(f.windowStart, when);
                causes.dealtByDayIndex[index] += seconds;
                const DeadlineFortnight::TaskSpec* spec = specByID[id];
                if (spec && spec->dueDay && *spec->dueDay == index)
                    causes.dealtOnDueDayByDayIndex[index] += seconds;
            }
        }
        for (const auto& [id, byDay] : assignment.horizonPortions) {
            for (const auto& [when, seconds] : byDay)
                causes.dealtByDayIndex[f.calendar.daysBetween(f.windowStart, when)] += seconds;
        }
        const auto count = [](const QStringList& list, const QString& id) { return list.count(id); };
        std::set<int> missDueDays;
        for (const DeadlineFortnight::TaskSpec& task : f.tasks) {
            if (!task.dueDay || task.seconds - inTime[task.id] < 1.0)
                continue;
            missDueDays.insert(*task.dueDay);
            const std::set<int>& dealt = dealtDays[task.id];
            const bool project = assignment.horizonPortions.contains(task.id);
            const int deferred = count(composition.engineCapDeferredIDs, task.id);
            const int noSlot = count(composition.engineUnplacedIDs, task.id);
            std::string cause;
            if (project) {
                double portioned = 0.0;
                double portionedInTime = 0.0;
                for (const auto& [when, seconds] : assignment.horizonPortions.at(task.id)) {
                    portioned += seconds;
                    if (f.calendar.daysBetween(f.windowStart, when) <= *task.dueDay)
                        portionedInTime += seconds;
                }
                cause = std::string("sweep (project sittings), ") +
                    (task.seconds - portionedInTime < 1.0 ? "sittings in time, placement short"
                         : task.seconds - portioned < 1.0 ? "a sitting after the due"
                                                             : "sittings short of the task");
            }
            else if (dealt.empty())
                cause = "dealing: dealt no day";
            else if (*dealt.begin() > *task.dueDay)
                cause = "dealing: dealt after its due day";
            else if (inTime[task.id] > 0.0) {
                const double shortMinutes = (task.seconds - inTime[task.id]) / 60.0;
                cause = std::string("partly in time, short ") + (shortMinutes <= 15.5 ? "<=15m" : shortMinutes <= 30.5 ? "<=30m" : shortMinutes <= 60.5 ? "<=60m" : ">60m") +
                    (placed[task.id] > inTime[task.id] + 60.0 ? ", rest late" : ", rest unplaced");
            }
            else if (placed[task.id] > 0.0)
                cause = "placed after its due";
            else if (deferred > 0 && noSlot == 0)
                cause = "budget deferral, never placed";
            else if (deferred > 0)
                cause = "budget deferral, then no gap";
            else if (noSlot > 0)
                cause = "no gap";
            else
                cause = "dealt, left out silently";
            if (!project && !dealt.empty() && *dealt.rbegin() == *task.dueDay && dealt.size() == 1)
                cause += " [dealt to due day only]";
            else if (!project && !dealt.empty())
                cause += " [dealt before due day]";
            cause += task.seconds <= 3600.0 ? " small" : " large";
            cause += task.dueMinute ? " timed" : " end-of-day";
            ++causes.byCause[cause];
        }
        std::map<int, double> usedByDay;
        for (const ScheduledBlockRef& block : composition.blocks) {
            const std::string kind = block->isCalendarEvent ? "event"
                : block->isBreak                            ? "break"
                : block->isBreathingRoom.value_or(false)    ? "breathing room"
                : block->isRecoveryBuffer.value_or(false)   ? "recovery"
                : isWorkBlock(*block)                       ? "work"
                                                            : "other";
            causes.blockKinds[kind] += block->duration();
            if (block->isCalendarEvent)
                continue;
            const int index = f.calendar.daysBetween(f.windowStart, f.calendar.startOfDay(block->scheduledTime()));
            usedByDay[index] += block->duration();
        }
        const auto idle = [&](int index) {
            double free = 0.0;
            for (const DateInterval& interval : f.freeIntervals(index))
                free += interval.end - interval.start;
            return std::max(0.0, free - usedByDay[index]);
        };
        std::vector<platform::Date> missDeadlines;
        for (const DeadlineFortnight::TaskSpec& task : f.tasks) {
            if (task.dueDay && task.seconds - inTime[task.id] >= 1.0)
                missDeadlines.push_back(*f.deadline(task));
        }
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (block->isBreathingRoom.value_or(false)
                && std::any_of(missDeadlines.begin(), missDeadlines.end(),
                               [&](platform::Date due) { return block->scheduledTime() + block->duration() <= due; }))
                causes.roomBeforeAMiss[block->duration() < 1800.0 ? 100 : block->duration() < 3600.0 ? 101 : 102] +=
                    block->duration();
        }
        for (int index : missDueDays) {
            causes.idleOnDueDays += idle(index);
            int before = index - 1;
            while (before >= 0 && !f.isWeekday(before))
                --before;
            if (before >= 0) {
                causes.idleBeforeDueDays += idle(before);
                for (const auto& [id, seconds] : placedByDay[before]) {
                    const DeadlineFortnight::TaskSpec* spec = specByID[id];
                    std::string kind = !spec || !spec->dueDay ? "undated"
                        : *spec->dueDay <= before             ? "due that day"
                        : *spec->dueDay == index              ? "due the next weekday"
                                                              : "due later";
                    causes.beforeDueDayFill[kind] += seconds;
                }
            }
            for (const auto& [id, seconds] : placedByDay[index]) {
                const DeadlineFortnight::TaskSpec* spec = specByID[id];
                std::string kind = !spec || !spec->dueDay ? "undated"
                    : *spec->dueDay <= index              ? "due that day"
                    : *spec->dueDay == index + 1          ? "due the next day"
                                                          : "due later";
                causes.dueDayFill[kind] += seconds;
            }
        }
        return causes;
    }
};

// Where the moved blocks of the other tasks lie: on a day that holds the edited task's work in either
// plan, on a day before the first of those, or after it.
struct MovedBlocks {
    std::size_t onEditedDays = 0;
    std::size_t before = 0;
    std::size_t after = 0;

    MovedBlocks& operator+=(const MovedBlocks& other)
    {
        onEditedDays += other.onEditedDays;
        before += other.before;
        after += other.after;
        return *this;
    }
};

inline MovedBlocks movedBlocks(const WindowComposition& before, const WindowComposition& after, const QString& edited,
                               const platform::Calendar& calendar)
{
    std::set<qint64> editedDays;
    for (const WindowComposition* plan : {&before, &after}) {
        for (const ScheduledBlockRef& block : plan->blocks) {
            if (block->taskID() == edited)
                editedDays.insert(static_cast<qint64>(calendar.startOfDay(block->scheduledTime()).timeIntervalSince1970()));
        }
    }
    std::set<std::pair<QString, std::pair<qint64, qint64>>> kept;
    for (const ScheduledBlockRef& block : after.blocks) {
        if (isWorkBlock(*block) && !block->isHabitBlock)
            kept.insert({block->taskID(), {static_cast<qint64>(block->scheduledTime().timeIntervalSince1970()),
                                           static_cast<qint64>(block->duration())}});
    }
    MovedBlocks moved;
    for (const ScheduledBlockRef& block : before.blocks) {
        if (!isWorkBlock(*block) || block->isHabitBlock || block->taskID() == edited)
            continue;
        if (kept.contains({block->taskID(), {static_cast<qint64>(block->scheduledTime().timeIntervalSince1970()),
                                             static_cast<qint64>(block->duration())}}))
            continue;
        const qint64 blockDay = static_cast<qint64>(calendar.startOfDay(block->scheduledTime()).timeIntervalSince1970());
        if (editedDays.contains(blockDay))
            ++moved.onEditedDays;
        else if (!editedDays.empty() && blockDay < *editedDays.begin())
            ++moved.before;
        else
            ++moved.after;
    }
    return moved;
}

// The share of the other tasks' work blocks that the second plan does not hold as they were.
inline double movedShare(const WindowComposition& before, const WindowComposition& after, const QString& edited)
{
    std::set<std::pair<QString, std::pair<qint64, qint64>>> kept;
    for (const ScheduledBlockRef& block : after.blocks) {
        if (isWorkBlock(*block) && !block->isHabitBlock)
            kept.insert({block->taskID(), {static_cast<qint64>(block->scheduledTime().timeIntervalSince1970()),
                                           static_cast<qint64>(block->duration())}});
    }
    std::size_t total = 0;
    std::size_t moved = 0;
    for (const ScheduledBlockRef& block : before.blocks) {
        if (!isWorkBlock(*block) || block->isHabitBlock || block->taskID() == edited)
            continue;
        ++total;
        if (!kept.contains({block->taskID(), {static_cast<qint64>(block->scheduledTime().timeIntervalSince1970()),
                                              static_cast<qint64>(block->duration())}}))
            ++moved;
    }
    return total == 0 ? 0.0 : static_cast<double>(moved) / static_cast<double>(total);
}

}  // namespace mirn::fixtures
