/*
 * Lays a window's open tasks into free time, earliest due first, each in the first gaps left. It
 * first asks the engine for every day's placeable intervals, then walks the sorted tasks over
 * those shared gap lists. Each placed piece is taken out of the gaps, so a task's place depends on
 * all tasks sorted before it. What finds no room is reported by id, and the finished blocks are
 * put in time order.
 */
#include "scheduling/WindowPlanner.h"

#include "scheduling/SchedulingEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace mirn {

namespace {

// Seconds for ordering; an absent or NaN date sorts after every date, so the orders stay strict.
double dueKey(const std::optional<platform::Date>& due)
{
    if (!due || std::isnan(due->timeIntervalSinceReferenceDate()))
        return std::numeric_limits<double>::infinity();
    return due->timeIntervalSinceReferenceDate();
}

struct DayGaps {
    platform::Date day;
    std::vector<DateInterval> gaps;
};

}  // namespace

FirstFitWindowPlanner::FirstFitWindowPlanner(std::shared_ptr<SchedulingEngine> engine) : engine_(std::move(engine))
{
    if (!engine_)
        throw std::invalid_argument("FirstFitWindowPlanner needs a scheduling engine");
}

// Calls `done` before returning, on the caller's thread.
void FirstFitWindowPlanner::planWindow(const WindowPlanRequest& request, std::function<void(WindowPlan)> done)
{
    done(compose(request));
}

WindowPlan FirstFitWindowPlanner::compose(const WindowPlanRequest& request) const
{
    const platform::Calendar& calendar = request.calendar;
    const platform::Date windowStart = calendar.startOfDay(request.anchor);

    // With zero or fewer days this stays empty, and every task that still needs time ends up
    // unplaced.
    std::vector<DayGaps> window;
    for (int i = 0; i < request.days; ++i) {
        const platform::Date day = calendar.startOfDay(calendar.addingDays(i, windowStart));
        const DateInterval span = request.preferences.daySpan(day, calendar);
        std::vector<DateInterval> busy;
        for (const platform::CalendarEvent& event : request.events) {
            if (event.isAllDay)
                continue;
            // An event that ends before it starts counts as zero length at its start, so no
            // interval runs backwards.
            const platform::Date end = std::max(event.endDate, event.startDate);
            if (event.startDate <= span.end && span.start <= end)
                busy.push_back(DateInterval{event.startDate, end});
        }
        window.push_back(DayGaps{day, engine_->placeableIntervals(day, busy, request.preferences)});
    }

    struct Candidate {
        const UnifiedTask* task;
        double due;
        QString id;
    };
    std::vector<Candidate> order;
    for (const UnifiedTask& task : request.tasks) {
        if (!task.isCompleted())
            order.push_back(Candidate{&task, dueKey(task.dueDate(calendar)), task.id()});
    }
    // Undated tasks all have an infinite key, so they come last and the id decides among them.
    std::stable_sort(order.begin(), order.end(), [](const Candidate& a, const Candidate& b) {
        if (a.due != b.due)
            return a.due < b.due;
        return a.id < b.id;
    });

    WindowPlan plan;
    for (const Candidate& candidate : order) {
        const UnifiedTask& task = *candidate.task;
        const LearnedDurationModel* learned = engine_->learnedDurations ? &*engine_->learnedDurations : nullptr;
        double need = engine_->remainingSeconds(*task.reminder(), task.meta().get(), learned);
        // Time planned outside the window lowers the need: 3600 s with 1200 s elsewhere leaves
        // 2400 s. Negative or non-finite entries are ignored.
        if (const auto elsewhere = request.plannedOutsideWindow.find(candidate.id);
            elsewhere != request.plannedOutsideWindow.end() && std::isfinite(elsewhere->second) && elsewhere->second > 0.0)
            need -= elsewhere->second;
        if (!std::isfinite(need) || need < kSmallestPiece)
            continue;
        for (DayGaps& day : window) {
            // A need of 5400 s against gaps of 3600 s and 2700 s gives pieces of 3600 s and 1800
            // s, leaving 900 s for later tasks.
            while (need >= kSmallestPiece && !day.gaps.empty()) {
                const DateInterval gap = day.gaps.front();
                const double piece = std::min(need, gap.duration());
                auto block = ScheduledBlock::make(candidate.id, gap.start, SchedulingState::suggested, piece, 0.0);
                block->taskTitle = task.title();
                if (task.meta())
                    block->cognitiveLoad = task.meta()->cognitiveLoad();
                block->isMustDo = request.mustDoTaskIDs.contains(candidate.id);
                block->dueDate = task.dueDate(calendar);
                plan.blocks.push_back(block);
                // The loop rereads the front gap, so the time just used must leave the list before
                // the next pass.
                SchedulingEngine::removeOccupied(gap.start, piece, day.gaps);
                need -= piece;
            }
            if (need < kSmallestPiece)
                break;
        }
        // A partly placed task keeps its blocks and is named here too; a remainder below
        // `kSmallestPiece` counts as done.
        if (need >= kSmallestPiece)
            plan.unplacedIDs.push_back(candidate.id);
    }
    // Blocks were added task by task, so their starts are not yet in order.
    std::stable_sort(plan.blocks.begin(), plan.blocks.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return dueKey(a->scheduledTime()) < dueKey(b->scheduledTime());
    });
    return plan;
}

}  // namespace mirn
