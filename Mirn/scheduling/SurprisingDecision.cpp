/*
 * Gathers the facts behind one placement and words them as a short phrase. ReasonContext::make
 * reads the reminder, the record, the block and the calendar once; reasonChip then ranks the
 * weighted factors and hands over to deadlineChip when the deadline leads. Both chips read only
 * the gathered fields, so their wording holds as of the `now` given to make.
 */
#include "scheduling/SurprisingDecision.h"

#include "model/ScheduledBlock.h"
#include "model/TaskMeta.h"
#include "platform/EventStoreItems.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace mirn {

namespace {

constexpr double kDeadlineHoursWindowSeconds = 129600.0;  // 36 hours
// Share of the total by which the leading factor must beat the runner-up to be named: weights 0.5,
// 0.4 and 0.1 give a margin of 0.1, which is too close.
constexpr double kChipMargin = 0.15;
constexpr double kHeavyLoad = 0.6;

}  // namespace

ReasonContext ReasonContext::make(const platform::Reminder& reminder, const TaskMeta* meta, const ScheduledBlock* block,
                                  platform::Date now, const platform::Calendar& calendar,
                                  const std::function<DateInterval(platform::Date)>& peakWindow)
{
    ReasonContext context;
    std::optional<platform::Date> due;
    if (reminder.dueDateComponents)
        due = calendar.date(reminder.dueDateComponents->components);
    if (due) {
        context.dueDaysFromToday = calendar.daysBetween(now, *due);
        const double ahead = due->timeIntervalSince(now);
        // A deadline already past or beyond the window leaves the hours empty, and deadlineChip
        // then goes by days. Part hours are dropped: 5400 seconds ahead gives 1.
        if (ahead >= 0.0 && ahead <= kDeadlineHoursWindowSeconds)
            context.hoursToDeadline = static_cast<int>(std::trunc(ahead / 3600.0));
    }
    if (block) {
        const DateInterval peak = peakWindow(block->scheduledTime());
        // The window's start counts as peak, its end does not.
        context.slotInPeakWindow = !(block->scheduledTime() < peak.start) && block->scheduledTime() < peak.end;
        context.breakdown = block->priorityBreakdown;
    }
    // The record's load wins over the block's; with neither, the default of 0.5 stays.
    if (meta && meta->cognitiveLoad())
        context.cognitiveLoad = *meta->cognitiveLoad();
    else if (block && block->cognitiveLoad)
        context.cognitiveLoad = *block->cognitiveLoad;
    if (meta)
        context.taskCategory = meta->taskCategoryRaw();
    return context;
}

std::optional<QString> ReasonContext::reasonChip() const
{
    if (!breakdown)
        return std::nullopt;
    std::array<std::pair<PriorityFactor, double>, 5> ranked{{
        {PriorityFactor::deadline, breakdown->deadlineWeighted},
        {PriorityFactor::pressure, breakdown->pressureWeighted},
        {PriorityFactor::load, breakdown->loadWeighted},
        {PriorityFactor::resonance, breakdown->resonanceWeighted},
        {PriorityFactor::batching, breakdown->batchingWeighted},
    }};
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    double total = 0.0;
    for (const auto& entry : ranked)
        total += entry.second;
    const double top = ranked[0].second;
    const double second = ranked[1].second;
    // Testing the total first keeps the division from a zero divisor. A tie for first place has a
    // margin of 0, so it ends here too and no factor is named.
    if (!(total > 0.0) || !(top > 0.0) || (top - second) / total < kChipMargin)
        return QStringLiteral("Fits here, with room to spare");

    switch (ranked[0].first) {
    case PriorityFactor::deadline:
        return deadlineChip();
    case PriorityFactor::pressure:
        return QStringLiteral("Keeping pace with your stakes");
    case PriorityFactor::load:
        if (cognitiveLoad >= kHeavyLoad)
            return slotInPeakWindow ? QStringLiteral("Your peak, and today's heaviest")
                                    : QStringLiteral("Heavy focus, placed while you're fresh");
        return QStringLiteral("Light lift, easy momentum");
    case PriorityFactor::resonance:
        return QStringLiteral("Fits your energy right now");
    case PriorityFactor::batching:
        if (taskCategory && !taskCategory->isEmpty())
            return QStringLiteral("Batches with your %1 work").arg(*taskCategory);
        return QStringLiteral("Batches with neighbouring work");
    }
    return std::nullopt;
}

QString ReasonContext::deadlineChip() const
{
    if (dueDaysFromToday && *dueDaysFromToday < 0)
        return QStringLiteral("Overdue. Cleared first.");
    // Without hours the day count decides: at 15:00 a task that was due at 09:00 today still reads
    // as due today, and one due 39 hours ahead can read as due tomorrow.
    if (!hoursToDeadline || *hoursToDeadline < 0) {
        if (dueDaysFromToday == 0)
            return QStringLiteral("Due today");
        if (dueDaysFromToday == 1)
            return QStringLiteral("Due tomorrow");
        return QStringLiteral("Deadline pressure");
    }
    if (*hoursToDeadline == 1)
        return QStringLiteral("Due in 1 hour");
    return QStringLiteral("Due in %1 hours").arg(*hoursToDeadline);
}

}  // namespace mirn
