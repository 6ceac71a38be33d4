/*
 * Builds a fixed, repeatable planning load from index arithmetic and turns it into the engines'
 * input types. `HeavyFortnight::make` fills plain task and event specs, with no random numbers or
 * current time, so equal arguments give equal data; its other methods convert those specs into new
 * objects on request. `FortnightPlacement::make` then measures the window's capacities, paces the
 * tasks over it in one run, and splits the result into one request and one event list per day.
 * `place` feeds these to the engine from the first day on, because each day's request needs the
 * seconds planned on the days before it.
 */
#pragma once

// A realistic heavy fortnight for the planner, shared by the placement and regeneration benchmarks and
// by the test that holds the optimised placement to the straightforward one. Plain data first (what
// the tasks and events are), then builders for the in-memory forms the engines take, so the benchmark
// that goes through the stores can write the same tasks and events as files.
//
// 300 open tasks in a fixed mix: 40 % due within three weeks, 15 % longer than two hours (paced over
// days), 10 % novel, 5 % locked to a time or done at a time, 30 % light. Every day has ten timed events
// and one all-day event, two intent blocks and three practice portions. Days are open 08:00 to 20:00.

#include "calendar/CalendarEventSnapshot.h"
#include "model/IntentBlock.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "model/TaskMeta.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/EventStoreItems.h"
#include "practices/CultivationPacer.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/UnifiedTask.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QTimeZone>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mirn::fixtures {

// The specs hold plain values, so a caller can write them to a store or convert them here. Start
// from `make`: a default-constructed object has no tasks or events.
struct HeavyFortnight {
    using Date = platform::Date;

    // Default count only: a plan scaled through `taskCount` holds a different number, so read
    // `tasks.size()` for the real one.
    static constexpr int kTasks = 300;
    // Length of the window, and also the modulus that keeps the anchored tasks' days inside it.
    static constexpr int kDays = 14;
    static constexpr int kTimedEventsPerDay = 10;
    // Minutes from midnight: 480 here and 1200 for closing, which leaves a 720-minute day.
    static constexpr int kOpenMinute = 8 * 60;
    static constexpr int kCloseMinute = 20 * 60;

    // Chosen by position in `kindOf`; in `make` it decides which ranges and optional fields a task
    // gets.
    enum class Kind { dueSoon, longPaced, novel, anchored, light };

    // An empty `dueDay` means no due date, and the due hour and minute then go unused. In `make`,
    // an anchored task gets either `lockedStart` or `doneAt`, not both.
    struct TaskSpec {
        QString id;
        QString title;
        Kind kind = Kind::light;
        double estimateSeconds = 0.0;
        double load = 0.5;
        std::optional<int> dueDay;  // days after the window's first day
        int dueHour = 17;
        int dueMinute = 0;
        bool novel = false;
        std::optional<Date> lockedStart;
        bool doneAt = false;  // due at its time, to be done then
    };
    struct EventSpec {
        QString id;
        QString title;
        Date start;
        Date end;
        bool allDay = false;
    };

    // Day arithmetic goes through this calendar, so day starts follow the zone given to `make` and
    // not the machine's own.
    platform::Calendar calendar;
    Date windowStart;  // the start of the first day, a Monday
    std::vector<TaskSpec> tasks;
    std::vector<EventSpec> events;

    // Twenty positions repeat: 8 due soon, 3 long, 2 novel, 1 anchored, 6 light.
    static Kind kindOf(int index)
    {
        // The bounds are cumulative: slots 0-7, 8-10, 11-12, 13 and 14-19. Index 33 gives slot 13,
        // an anchored task. The default 300 tasks make 15 full rounds: 120, 45, 30, 15 and 90
        // tasks. A count that is not a multiple of 20 shifts the shares slightly.
        const int slot = index % 20;
        if (slot < 8)
            return Kind::dueSoon;
        if (slot < 11)
            return Kind::longPaced;
        if (slot < 13)
            return Kind::novel;
        return slot < 14 ? Kind::anchored : Kind::light;
    }

    // `taskCount` scales the same mix up for the large-plan benchmarks.
    static HeavyFortnight make(const char* zone = "Europe/Berlin", QDate monday = QDate(2025, 3, 10), int taskCount = kTasks)
    {
        HeavyFortnight f;
        // The braces matter: with parentheses this line would declare a function instead of a
        // variable.
        const QTimeZone timeZone{QByteArray(zone)};
        f.calendar = platform::Calendar(timeZone);
        f.windowStart = platform::Date::fromQDateTime(QDateTime(monday, QTime(0, 0), timeZone));
        for (int i = 0; i < taskCount; ++i) {
            TaskSpec task;
            // Padded to three digits, so task 7 ends in 007 and text order matches creation order
            // up to 1000 tasks.
            task.id = QStringLiteral("fortnight-task-%1").arg(i, 3, 10, QLatin1Char('0'));
            task.title = QStringLiteral("Task number %1 with a longer title").arg(i);
            task.kind = kindOf(i);
            switch (task.kind) {
            case Kind::dueSoon:
                // From 30 to 100 minutes, so these stay under two hours. Task 27 gets 1800 + 600 *
                // 3 = 3600 seconds.
                task.estimateSeconds = 1800.0 + 600.0 * (i % 8);
                task.load = 0.3 + 0.1 * (i % 6);
                // Days 0 to 20; from 14 on, the due date lies past the window's end, so the pacing
                // also meets deadlines it cannot see the whole way to.
                task.dueDay = i % 21;
                break;
            case Kind::longPaced:
                // From 2.5 to 5.5 hours, so even the shortest is above the two-hour mark.
                task.estimateSeconds = 9000.0 + 1800.0 * (i % 7);
                task.load = 0.4 + 0.1 * (i % 5);
                // Not before day 6, which leaves several days to spread the work over.
                task.dueDay = 6 + i % 22;
                break;
            case Kind::novel:
                task.estimateSeconds = 2700.0 + 900.0 * (i % 3);
                task.load = 0.5 + 0.1 * (i % 4);
                task.novel = true;
                // True in alternate rounds of twenty: tasks 11 and 12 get a due date, 31 and 32
                // stay undated.
                if (i % 40 < 20)
                    task.dueDay = 10 + i % 15;
                break;
            case Kind::anchored:
                task.estimateSeconds = 1800.0 + 900.0 * (i % 3);
                task.load = 0.4;
                // The same alternation splits the anchored tasks: 13 is locked, 33 is done at a
                // time, 53 is locked again.
                if (i % 40 < 20) {
                    const Date day = f.calendar.addingDays(i % kDays, f.windowStart);
                    // Starts run from 09:30 to 17:30 and estimates reach one hour at most, so a
                    // locked task fits before closing. Task 13 lands on day 13 at 13:30.
                    task.lockedStart = f.calendar.dateBySettingTime(9 + i % 9, 30, 0, day);
                } else {
                    task.doneAt = true;
                    task.dueDay = i % kDays;
                    // Tasks in this branch are 40 apart, a multiple of 8, so the remainder stays 1
                    // and the hour is 11 for each; the day varies. Task 33 is due on day 5 at
                    // 11:30.
                    task.dueHour = 10 + i % 8;
                    task.dueMinute = 30;
                }
                break;
            case Kind::light:
                task.estimateSeconds = 900.0 + 300.0 * (i % 4);
                task.load = 0.1 * (i % 4);
                // One light task in three gets a due date: task 15 is due on day 18, task 16 has
                // none.
                if (i % 3 == 0)
                    task.dueDay = 3 + i % 25;
                break;
            }
            f.tasks.push_back(task);
        }
        for (int day = 0; day < kDays; ++day) {
            const Date dayStart = f.calendar.startOfDay(f.calendar.addingDays(day, f.windowStart));
            for (int i = 0; i < kTimedEventsPerDay; ++i) {
                EventSpec event;
                event.id = QStringLiteral("fortnight-event-%1-%2").arg(day).arg(i);
                event.title = QStringLiteral("Meeting %1").arg(i);
                // Half-hour meetings every 72 minutes from 08:00.
                event.start = dayStart + 8 * 3600.0 + i * 4320.0;
                // The tenth meeting runs from 18:48 to 19:18, inside open hours. Between meetings
                // 42 minutes stay free, so longer work has to be split or find room elsewhere.
                event.end = event.start + 1800.0;
                f.events.push_back(event);
            }
            EventSpec allDay;
            allDay.id = QStringLiteral("fortnight-all-day-%1").arg(day);
            allDay.title = QStringLiteral("Conference week");
            allDay.start = dayStart;
            // Taken from the calendar instead of adding 24 hours, so the event still ends at
            // midnight on a day when the clocks change.
            allDay.end = f.calendar.startOfDay(f.calendar.addingDays(1, dayStart));
            allDay.allDay = true;
            f.events.push_back(allDay);
        }
        return f;
    }

    // Normalised to the start of the day because `FortnightPlacement::make` uses the result as an
    // exact lookup key in the pacing maps.
    Date day(int index) const { return calendar.startOfDay(calendar.addingDays(index, windowStart)); }

    SchedulingPreferencesSnapshot preferences() const
    {
        SchedulingPreferencesSnapshot snapshot;
        // Same hours on each day; the edge and gaps are cleared so that no default of the snapshot
        // narrows them.
        for (DayAvailability& hours : snapshot.availability.days) {
            hours.startMinute = kOpenMinute;
            hours.endMinute = kCloseMinute;
            hours.edgeMinute.reset();
            hours.gaps.clear();
        }
        return snapshot;
    }

    platform::DueDateComponents dueComponents(const TaskSpec& task) const
    {
        // `dueDay` must be set, as `unifiedTasks` checks first. The calendar carries over month
        // ends: day 27 from 10 March is 6 April.
        const platform::DateComponents parts = calendar.components(day(*task.dueDay));
        platform::DueDateComponents due;
        due.components.year = parts.year;
        due.components.month = parts.month;
        due.components.day = parts.day;
        due.components.hour = task.dueHour;
        due.components.minute = task.dueMinute;
        return due;
    }

    // The task's record, for the reminder of the given identifier (the task's own id when empty).
    static std::shared_ptr<TaskMeta> metaFor(const TaskSpec& task, const QString& reminderID = QString())
    {
        // The override lets a caller tie the record to an identifier other than the spec's own id.
        auto meta = std::make_shared<TaskMeta>(reminderID.isEmpty() ? task.id : reminderID, task.estimateSeconds, false,
                                               QString());
        meta->setCognitiveLoad(task.load);
        if (task.novel)
            meta->setNoveltyFlag(true);
        if (task.lockedStart) {
            meta->setIsLocked(true);
            meta->setLockedStartTime(task.lockedStart);
        }
        // The due date is built as for an ordinary deadline; this value is what marks it as the
        // time to do the task.
        if (task.doneAt)
            meta->setTimeSemanticUserRaw(QStringLiteral("done_at"));
        return meta;
    }

    std::vector<UnifiedTask> unifiedTasks() const
    {
        std::vector<UnifiedTask> made;
        made.reserve(tasks.size());
        platform::StoreCalendar list;
        list.calendarIdentifier = QStringLiteral("work");
        list.title = QStringLiteral("Work");
        for (const TaskSpec& task : tasks) {
            // New reminder and record objects on each call, so changes made to one run's tasks do
            // not reach the next call's.
            auto reminder = std::make_shared<platform::Reminder>();
            reminder->calendarItemIdentifier = task.id;
            reminder->title = task.title;
            reminder->calendar = list;
            if (task.dueDay)
                reminder->dueDateComponents = dueComponents(task);
            made.emplace_back(reminder, metaFor(task));
        }
        return made;
    }

    std::vector<CalendarEventSnapshot> eventSnapshots() const
    {
        std::vector<CalendarEventSnapshot> snapshots;
        snapshots.reserve(events.size());
        // Keeps the order of `events`: a day's all-day event follows its timed ones, so the list
        // is not sorted by start.
        for (const EventSpec& event : events) {
            CalendarEventSnapshot snapshot;
            snapshot.eventIdentifier = event.id;
            snapshot.title = event.title;
            snapshot.startDateValue = event.start;
            snapshot.endDateValue = event.end;
            snapshot.isAllDay = event.allDay;
            snapshots.push_back(snapshot);
        }
        return snapshots;
    }

    // Two intent blocks on the day: a morning hour of study and 45 minutes of practice.
    std::vector<std::shared_ptr<IntentBlock>> intentBlocks(Date dayStart) const
    {
        // Makes ids distinct per day yet repeatable: the first day gives index 0 and "Chapter 1".
        const int index = calendar.daysBetween(windowStart, dayStart);
        auto study = std::make_shared<IntentBlock>();
        study->setId(QStringLiteral("fortnight-intent-study-%1").arg(index));
        study->setTitle(QStringLiteral("Study"));
        study->setSpecificSubject(QStringLiteral("Chapter %1").arg(index + 1));
        study->setDurationMinutes(60);
        study->setDay(dayStart);
        study->setCognitiveLoad(0.6);
        study->setCreatedAt(windowStart);
        auto practice = std::make_shared<IntentBlock>();
        practice->setId(QStringLiteral("fortnight-intent-practice-%1").arg(index));
        practice->setTitle(QStringLiteral("Scales"));
        practice->setDurationMinutes(45);
        practice->setDay(dayStart);
        practice->setCognitiveLoad(0.3);
        practice->setCreatedAt(windowStart);
        return {study, practice};
    }

    // Three practice portions on every day: 30, 20 and 40 minutes.
    static std::vector<CultivationPacer::CultivationPortion> practicePortions()
    {
        // The ids are the same on each day, so the portions belong to the same three practices.
        // With 300 minutes of meetings and 105 of intent blocks, these 90 leave 225 of the 720
        // open minutes for tasks.
        return {
            {QStringLiteral("6F1A4C0E-0000-4000-8000-000000000001"), QStringLiteral("Piano"), 30, 0.5, true},
            {QStringLiteral("6F1A4C0E-0000-4000-8000-000000000002"), QStringLiteral("Reading"), 20, 0.2, false},
            {QStringLiteral("6F1A4C0E-0000-4000-8000-000000000003"), QStringLiteral("Drawing"), 40, 0.4, false},
        };
    }
};

// The fortnight as the day placer sees it: one request per day built the way window composition
// builds them (the day's paced tasks, reservations, runways and paced days from one weekly pacing
// run), placed in day order with the seconds planned so far carried into the next day.
struct FortnightPlacement {
    using Date = platform::Date;

    std::vector<DayPlacementRequest> requests;
    // Runs parallel to `requests`: the same index is the same day, so the two must grow together.
    std::vector<std::vector<CalendarEventSnapshot>> dayEvents;

    static FortnightPlacement make(const HeavyFortnight& fortnight, SchedulingEngine& engine)
    {
        FortnightPlacement placement;
        const std::vector<UnifiedTask> tasks = fortnight.unifiedTasks();
        const SchedulingPreferencesSnapshot preferences = fortnight.preferences();
        const std::vector<CalendarEventSnapshot> snapshots = fortnight.eventSnapshots();

        const WeeklyPacingEngine::DayCapacities capacities =
            DeadlineFeasibility::dailyCapacities(engine, fortnight.windowStart, HeavyFortnight::kDays, snapshots, preferences);
        // A reference into `capacities`, which must therefore live until the last request is
        // built.
        const WeeklyPacingEngine::DayMap& paced = capacities.pacedSeconds;
        WeeklyPacingEngine pacing;
        // The engine's clock and calendar; the engine outlives this pacing run.
        pacing.schedulingEngine = std::shared_ptr<const SchedulingEngine>(std::shared_ptr<const SchedulingEngine>(), &engine);
        // One run deals out the whole window, and the requests below all draw on this result, so
        // the days agree on how a task is split.
        const WeeklyPacingEngine::AssignmentResult assignment =
            pacing.assignTasks(tasks, fortnight.windowStart, HeavyFortnight::kDays, paced, preferences, std::nullopt,
                               capacities.wholeDayPacedSeconds, {}, true, true, capacities.longestFreeSeconds,
                               capacities.freeSeconds);

        // Turns the day-to-tasks result into task-to-days. A task dealt twice to one day is listed
        // there once.
        std::map<QString, std::vector<Date>> daysByTask;
        for (const auto& [day, dealt] : assignment.assignments) {
            for (const UnifiedTask& task : dealt) {
                std::vector<Date>& list = daysByTask[task.id()];
                if (std::find(list.begin(), list.end(), day) == list.end())
                    list.push_back(day);
            }
        }
        for (int i = 0; i < HeavyFortnight::kDays; ++i) {
            const Date day = fortnight.day(i);
            DayPlacementRequest request;
            // A day that was dealt nothing keeps the request's default task list; it still gets
            // its intent blocks and practice.
            if (const auto dealt = assignment.assignments.find(day); dealt != assignment.assignments.end())
                request.tasks = dealt->second;
            request.day = day;
            request.capacityByDay = paced;
            request.intentBlocks = fortnight.intentBlocks(day);
            request.practicePortions = HeavyFortnight::practicePortions();
            request.preferences = preferences;
            request.horizonPortions = assignment.horizonPortions;
            request.reservedSeconds = assignment.reservedSeconds;
            request.horizonPortionLabels = assignment.horizonPortionLabels;
            request.pacingRunways = assignment.pacingRunways;
            request.pacingDaysByTask = daysByTask;
            if (const auto target = assignment.healthyWorkTargets.find(day); target != assignment.healthyWorkTargets.end())
                request.workTargetSeconds = target->second;
            request.composeRuns = true;
            // The request is moved from here, so the code below reads `day` and not `request.day`.
            placement.requests.push_back(std::move(request));

            std::vector<CalendarEventSnapshot> events;
            const DateInterval span = preferences.daySpan(day, fortnight.calendar);
            // The comparisons include the edges, so an event that merely touches the span is kept.
            // All-day events are left out here, though the capacity calculation above received
            // them.
            for (const CalendarEventSnapshot& event : snapshots) {
                if (!event.isAllDay && event.startDateValue <= span.end && event.endDateValue >= span.start)
                    events.push_back(event);
            }
            placement.dayEvents.push_back(std::move(events));
        }
        return placement;
    }

    // Every day's blocks, in day order; work planned on a day counts for the days after it.
    std::vector<std::vector<ScheduledBlockRef>> place(SchedulingEngine& engine)
    {
        std::vector<std::vector<ScheduledBlockRef>> days;
        days.reserve(requests.size());
        std::map<QString, double> planned;
        // The engine keeps this between calls; without clearing it, a second `place` on the same
        // engine would start with the first one's leftovers.
        engine.grantedSessionsConsumedThisWindow.clear();
        for (std::size_t i = 0; i < requests.size(); ++i)
            days.push_back(placeOne(engine, i, planned));
        return days;
    }

    // Call it in day order with the same `planned` map, empty before the first day; `index` must
    // be below `requests.size()`.
    std::vector<ScheduledBlockRef> placeOne(SchedulingEngine& engine, std::size_t index, std::map<QString, double>& planned)
    {
        DayPlacementRequest& request = requests[index];
        // Replaced, not added to, so repeated runs do not pile up. Set before placing, so the day
        // sees work from earlier days but not its own.
        request.windowSecondsByTask = planned;
        std::vector<ScheduledBlockRef> blocks = engine.placeDay(dayEvents[index], request);
        for (const ScheduledBlockRef& block : blocks) {
            // Habit blocks and blocks that are not work stay out of the totals. A task given 1800
            // seconds on day 0 and 3600 on day 1 reaches day 2 with 5400; a task not yet in the
            // map starts from zero.
            if (isWorkBlock(*block) && !block->isHabitBlock)
                planned[block->taskID()] += block->duration();
        }
        return blocks;
    }
};

}  // namespace mirn::fixtures
