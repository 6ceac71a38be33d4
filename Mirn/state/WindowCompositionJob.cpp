#include "state/WindowCompositionJob.h"

#include "model/IntentBlock.h"
#include "platform/BackgroundWork.h"
#include "platform/HeapSettings.h"
#include "state/MirnArch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>


namespace mirn {

namespace {

// How long the compositions stop before the heap's free pages are given back: within the busy
// stretch that follows a plan, so that the machine goes quiet once, but past the publication itself.
constexpr int kTrimAfterQuietMs = 1000;

QThreadPool& compositionWorkers()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool();
        made->setMaxThreadCount(1);
        made->setObjectName(QStringLiteral("Mirn composition"));
        return made;
    }();
    return *pool;
}

}  // namespace

void WindowCompositionJob::startOnWorker(std::function<void()> work)
{
    compositionWorkers().start(std::move(work));
}

bool WindowCompositionJob::waitForWorkers(int milliseconds)
{
    return compositionWorkers().waitForDone(milliseconds);
}

void WindowCompositionJob::releaseOffMain(std::shared_ptr<void> leftovers)
{
    if (!leftovers)
        return;
    platform::backgroundPool().start([held = std::move(leftovers)]() mutable { held.reset(); });
#if defined(__GLIBC__)
    // A composition's working memory leaves holes all through the heap; their pages go back once the
    // compositions have stopped for a while, not at once: the trim holds the heap's locks for tens of
    // milliseconds over a large list, and the main thread, busy with the launch or with the plan it
    // has just published, waited on them.
    static std::atomic<quint64> releases{0};
    const quint64 release = ++releases;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QTimer::singleShot(kTrimAfterQuietMs, application, [release] {
            if (releases.load() == release)
                platform::backgroundPool().start([] { platform::releaseFreeHeap(); });
        });
    }
#endif
}

WindowCompositionResult WindowCompositionJob::run()
{
    QElapsedTimer timer;
    timer.start();
    WindowCompositionResult result;
    result.clock = std::make_shared<platform::ManualClock>(now);
    result.engine = std::make_shared<SchedulingEngine>(engine->detachedCopy(*result.clock, calendar));
    WeeklyPacingEngine weekly = pacing;
    weekly.calendarManager = nullptr;
    weekly.schedulingEngine = result.engine;

    // The input is completed where it is: a copy of it would hold a second list of the window's tasks
    // and events for the whole composition.
    WindowCompositionInput& composed = input;
    if (measuresCapacities) {
        composed.capacities =
            DeadlineFeasibility::dailyCapacities(*result.engine, composed.windowStart, composed.days, composed.events, composed.preferences);
    }
    composed.cultivationPortions = [this](Date day) {
        const auto entry = practicePortionsByDay.find(calendar.startOfDay(day));
        return entry == practicePortionsByDay.end() ? std::vector<CultivationPacer::CultivationPortion>() : entry->second;
    };
    composed.intentBlocks = [this](Date day) {
        const auto entry = intentBlocksByDay.find(calendar.startOfDay(day));
        return entry == intentBlocksByDay.end() ? std::vector<std::shared_ptr<IntentBlock>>() : entry->second;
    };
    if (abandon)
        composed.abandoned = [flag = abandon] { return flag->load(std::memory_order_relaxed); };

    WindowComposer composer(*result.engine, std::move(weekly));
    result.composition = composer.compose(composed);
    // Against the same tasks and the paced capacities, which the composition only reads, and the plan it
    // made: measured once its working memory is gone, so that the two never stand in memory together.
    // Not for an abandoned composition, which is dropped whole.
    if (!(abandon && abandon->load())) {
        result.composition.weekShortfallSurface =
            MirnArch::plannedWeekShortfall(composed, result.composition, *result.engine, calendar, now);
        // Room enough by the capacities, yet the plan may still leave dated work short of its due.
        if (!result.composition.weekShortfallSurface) {
            result.composition.weekShortfallSurface = MirnArch::plannedDeadlineShortfall(
                composed.tasks, result.composition.blocks, composed.plannedOutsideWindow, result.composition.unplacedIDs,
                *result.engine, calendar, now);
        }
    }
    if (gathersLetterFacts && !(abandon && abandon->load()))
        result.composition.letterFacts = letterFactsOf(result.composition);
    result.abandoned = abandon && abandon->load();
    result.composedMs = timer.elapsed();
    return result;
}

std::shared_ptr<const WindowLetterFacts> WindowCompositionJob::letterFactsOf(const WindowComposition& composition) const
{
    auto facts = std::make_shared<WindowLetterFacts>();
    facts->windowTaskCount = input.tasks.size();
    const auto& answer = composition.assignmentResult.horizonAllocatorAnswer;
    if (!answer || answer->forecast.shortfalls.empty())
        return facts;
    // Only the tasks the shortfalls name are looked up, each by its first window task.
    QHash<QString, std::size_t> firstIndex;
    for (const auto& shortfall : answer->forecast.shortfalls)
        firstIndex.insert(shortfall.projectID, input.tasks.size());
    for (std::size_t i = 0; i < input.tasks.size(); ++i) {
        const auto slot = firstIndex.find(input.tasks[i].id());
        if (slot != firstIndex.end() && *slot == input.tasks.size())
            *slot = i;
    }
    for (auto entry = firstIndex.cbegin(); entry != firstIndex.cend(); ++entry) {
        if (entry.value() < input.tasks.size())
            facts->titles.emplace(entry.key(), input.tasks[entry.value()].title());
    }
    facts->indexes.reserve(facts->titles.size());
    for (const auto& [id, title] : facts->titles)
        facts->indexes.push_back(firstIndex.value(id));
    return facts;
}

std::vector<UnifiedTask> WindowCompositionJob::detachedTasks(const std::vector<UnifiedTask>& tasks)
{
    std::vector<UnifiedTask> copies;
    copies.reserve(tasks.size());
    appendDetached(copies, tasks, 0, tasks.size());
    return copies;
}

void WindowCompositionJob::appendDetached(std::vector<UnifiedTask>& copies, const std::vector<UnifiedTask>& tasks, std::size_t from,
                                          std::size_t to)
{
    to = std::min(to, tasks.size());
    // The reminders' copies share a block: tens of thousands of small allocations, one per task, cost
    // more than the copying itself, and this runs on the main thread. A block stays under a megabyte:
    // a larger one is mapped afresh by the C library each time and every page of it faults on first use.
    constexpr std::size_t kBlock = 2048;
    for (std::size_t start = from; start < to; start += kBlock) {
        const std::size_t end = std::min(to, start + kBlock);
        auto reminders = std::make_shared<std::vector<platform::Reminder>>();
        reminders->reserve(end - start);
        for (std::size_t i = start; i < end; ++i)
            reminders->push_back(*tasks[i].reminder());
        for (std::size_t i = start; i < end; ++i) {
            const UnifiedTask& task = tasks[i];
            std::shared_ptr<platform::Reminder> reminder(reminders, &(*reminders)[i - start]);
            copies.emplace_back(std::move(reminder), task.meta() ? platform::PersistentModel::detachedCopy(*task.meta()) : nullptr);
        }
    }
}

}  // namespace mirn
