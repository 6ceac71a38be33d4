#pragma once

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "scheduling/WindowComposer.h"

#include <QtGlobal>
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mirn {

class IntentBlock;

// The titles the deadline letters may name, read on the worker from the job's copies: of each task a
// shortfall of the composition's forecast names, the title of its first window task and where that task
// stands in the window's list, so that the main thread can tell by index that the title still holds.
struct WindowLetterFacts {
    std::size_t windowTaskCount = 0;
    std::map<QString, QString> titles;  // by id
    std::vector<std::size_t> indexes;   // of each title's window task, in the order of `titles`
};

// What a window composition job gives back to the main thread.
struct WindowCompositionResult {
    WindowComposition composition;
    // The engine as the composition left it (its result lists), for the central state's engine to
    // adopt; it reads the job's stopped clock.
    std::shared_ptr<platform::ManualClock> clock;
    std::shared_ptr<SchedulingEngine> engine;
    bool abandoned = false;
    qint64 composedMs = 0;  // how long the worker took
};

// One window composition with everything it reads copied in on the main thread (the tasks and their
// records, the events, preferences, locks, set-asides, sealed days, must-do marks, intent blocks and
// practices) and engines of its own, so that a worker thread can run it while the main thread goes on.
// Nothing in it refers to the central state, its object store or a QObject of the main thread.
struct WindowCompositionJob {
    using Date = platform::Date;

    WindowCompositionInput input;  // its intent blocks and practice portions are set by run() from the tables below
    std::map<Date, std::vector<std::shared_ptr<IntentBlock>>> intentBlocksByDay;
    std::map<Date, std::vector<CultivationPacer::CultivationPortion>> practicePortionsByDay;
    // Measure the window's day capacities from its events on the worker (else `input.capacities` holds).
    bool measuresCapacities = false;
    // Copies of the central state's engines; run() rebinds them to a clock stopped at `now`.
    std::shared_ptr<const SchedulingEngine> engine;
    WeeklyPacingEngine pacing;
    Date now;
    platform::Calendar calendar;
    // Set from the main thread when the composition is no longer wanted (a newer request, or quitting):
    // the composition stops at the next day.
    std::shared_ptr<const std::atomic<bool>> abandon;
    // When set, the result carries the deadline letters' titles.
    bool gathersLetterFacts = false;

    WindowCompositionJob() = default;
    // The day lookups run() puts into the input read this job's own tables.
    WindowCompositionJob(const WindowCompositionJob&) = delete;
    WindowCompositionJob& operator=(const WindowCompositionJob&) = delete;

    // Composes from the job's copies, completing its input in place (the measured capacities and the
    // lookups of the days' intent blocks and practice portions).
    WindowCompositionResult run();

    // The worker threads of the program's compositions (one at a time). Never destroyed, so a
    // composition still running at exit keeps no one waiting; waitForWorkers lets the exit wait a
    // little for one that was told to stop.
    static void startOnWorker(std::function<void()> work);
    static bool waitForWorkers(int milliseconds);
    // Lets go of what a finished composition left (its lists of tasks, days and blocks) on a thread of
    // its own: freeing a large window's leftovers took tens of milliseconds from the main thread.
    static void releaseOffMain(std::shared_ptr<void> leftovers);

    // The deadline letters' titles of a composition of this job.
    std::shared_ptr<const WindowLetterFacts> letterFactsOf(const WindowComposition& composition) const;

    // Copies of the tasks whose reminders and records share nothing with the originals.
    static std::vector<UnifiedTask> detachedTasks(const std::vector<UnifiedTask>& tasks);
    // The same for the tasks [from, to) of `tasks`, appended to `copies`: a long list is copied a slice
    // at a time.
    static void appendDetached(std::vector<UnifiedTask>& copies, const std::vector<UnifiedTask>& tasks, std::size_t from,
                               std::size_t to);
};

}  // namespace mirn
