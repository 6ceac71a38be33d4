#include "scheduling/SchedulingEngine.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/DayPlacer.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>

namespace mirn {

namespace {

constexpr double kWorkableDayMinimum = 900.0;
// The share of a day's free time that is its healthy work target.
constexpr double kHealthyShare = 0.6;

constexpr std::size_t kIDSieveBits = 4096;

std::size_t idSieveBit(const QString& id)
{
    const qsizetype size = id.size();
    std::size_t bits = std::size_t(size) * 0x9e37U;
    for (qsizetype i = std::max<qsizetype>(0, size - 3); i < size; ++i)
        bits = bits * 31U + id.at(i).unicode();
    return (bits ^ (bits >> 12)) % kIDSieveBits;
}

bool overlapsAny(const ScheduledBlockRef& block, const std::vector<ScheduledBlockRef>& others)
{
    return std::any_of(others.begin(), others.end(), [&](const ScheduledBlockRef& other) {
        return other->scheduledTime() < block->scheduledTime() + block->duration() &&
            block->scheduledTime() < other->scheduledTime() + other->duration();
    });
}

// Whole calendar days between the starts of two days; none for a moment the calendar cannot place.
std::optional<int> dayDistance(const platform::Calendar& calendar, platform::Date from, platform::Date to)
{
    if (!from.isFinite() || !to.isFinite())
        return std::nullopt;
    return calendar.daysBetween(from, to);
}

}  // namespace

double SchedulingEngine::deadlineUrgency(const std::optional<Date>& due, Date from) const
{
    if (!due)
        return 0.0;
    const int days = dayDistance(calendar(), from, *due).value_or(999);
    if (days <= 0)
        return 1.0;
    const double x = days * 0.5;
    return std::max(0.1, 1.0 / (x * x + 1.0));
}

std::optional<int> SchedulingEngine::daysUntilDue(const std::optional<Date>& due, Date from) const
{
    if (!due)
        return std::nullopt;
    return dayDistance(calendar(), from, *due);
}

int SchedulingEngine::workableDaysUntilDue(Date from, const std::optional<Date>& due,
                                           const CapacityByDay* capacityByDay) const
{
    int count = 1;
    if (!capacityByDay || !due)
        return count;
    const platform::Calendar current = calendar();
    const std::optional<int> distance = dayDistance(current, from, *due);
    if (!distance || *distance < 1)
        return count;
    // Only days held in the map can count, so walk the map rather than every day up to a due date that
    // may lie centuries away. A key counts when it is the start of one of the days 1...distance.
    const Date fromStart = current.startOfDay(from);
    for (const auto& entry : *capacityByDay) {
        if (!(entry.second >= kWorkableDayMinimum) || !entry.first.isFinite())
            continue;
        const int offset = current.daysBetween(fromStart, entry.first);
        if (offset < 1 || offset > *distance)
            continue;
        if (current.startOfDay(current.addingDays(offset, fromStart)) == entry.first)
            ++count;
    }
    return count;
}

std::vector<double> SchedulingEngine::frontLoadedDayShares(int count)
{
    if (count < 2)
        return {1.0};
    const int n = std::min(count, kMaxSpreadCount);
    std::vector<double> shares;
    shares.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        shares.push_back((1.2 - 0.4 * i / (n - 1)) / n);
    return shares;
}

SchedulingEngine::TimeInterval SchedulingEngine::longestSitting(double load)
{
    if (!std::isfinite(load))
        load = kDefaultLoad;
    if (load >= 0.7)
        return 5400.0;
    if (load >= 0.3)
        return 6300.0;
    return 7200.0;
}

namespace {

// The number of sittings of `seconds` under `load` and the length of each but the last; one sitting
// (and no piece) where the amount is not cut.
struct SittingCut {
    int count = 1;
    double piece = 0.0;
};

SittingCut sittingCut(SchedulingEngine::TimeInterval seconds, double load)
{
    if (!std::isfinite(seconds))
        return {};
    const double maximum = SchedulingEngine::longestSitting(load);
    if (!(seconds > maximum + 60.0))
        return {};
    // Bounded so that an absurd amount cannot make millions of sittings; the last takes the rest.
    const double wanted = std::max(2.0, std::ceil(seconds / maximum));
    const int n = static_cast<int>(std::min(wanted, static_cast<double>(SchedulingEngine::kMaxSpreadCount)));
    const double piece = std::floor(seconds / n / SchedulingEngine::kRoundingStep) * SchedulingEngine::kRoundingStep;
    if (piece < SchedulingEngine::kRoundingStep)
        return {};
    return {n, piece};
}

}  // namespace

std::vector<double> SchedulingEngine::splitIntoSittings(TimeInterval seconds, double load)
{
    if (!std::isfinite(seconds))
        return {0.0};
    const SittingCut cut = sittingCut(seconds, load);
    if (cut.count == 1)
        return {seconds};
    std::vector<double> sittings(static_cast<std::size_t>(cut.count - 1), cut.piece);
    sittings.push_back(seconds - cut.piece * (cut.count - 1));
    return sittings;
}

std::size_t SchedulingEngine::sittingCount(TimeInterval seconds, double load)
{
    return std::size_t(sittingCut(seconds, load).count);
}

DayPlacementMemo::WrittenDues& writtenDuesOf(DayPlacementMemo& memo, const std::vector<UnifiedTask>& tasks)
{
    if (memo.writtenDues && memo.writtenDues->reminders.size() == tasks.size() &&
        std::equal(tasks.begin(), tasks.end(), memo.writtenDues->reminders.begin(),
                   [](const UnifiedTask& task, const platform::Reminder* reminder) { return task.reminder().get() == reminder; }))
        return *memo.writtenDues;
    DayPlacementMemo::WrittenDues& dues = memo.writtenDues.emplace();
    dues.reminders.reserve(tasks.size());
    for (std::size_t position = 0; position < tasks.size(); ++position) {
        const platform::Reminder& reminder = *tasks[position].reminder();
        dues.reminders.push_back(&reminder);
        if (!reminder.dueDateComponents)
            continue;
        const platform::DateComponents& parts = reminder.dueDateComponents->components;
        if (parts.year && parts.month && parts.day && QDate::isValid(*parts.year, *parts.month, *parts.day))
            dues.byDate[{*parts.year, *parts.month, *parts.day}].push_back(std::uint32_t(position));
        else
            dues.undated.push_back(std::uint32_t(position));
    }
    return dues;
}

std::vector<ScheduledBlockRef> SchedulingEngine::placeDueTomorrowInLeftover(
    std::vector<ScheduledBlockRef> dayBlocks, const std::vector<CalendarEventSnapshot>& dayEvents,
    const DayPlacementRequest& request, const std::vector<UnifiedTask>& tasks, Date tomorrow, double tomorrowFreeSeconds,
    const std::map<QString, std::set<Date>>& setAsideDaysByTask)
{
    // A committed day shows what was committed: work laid in its gaps now would not be seen.
    if (request.committedDay)
        return dayBlocks;
    const platform::Calendar cal = calendar();
    const Date day = cal.startOfDay(request.day);
    std::map<QString, double> placedToday;
    for (const ScheduledBlockRef& block : dayBlocks) {
        if (isWorkBlock(*block))
            placedToday[block->taskID()] += block->duration();
    }
    // The seconds a task has planned in the window so far, this day's included.
    const auto plannedOf = [&](const QString& id) {
        double seconds = 0.0;
        if (const auto entry = request.windowSecondsByTask.find(id); entry != request.windowSecondsByTask.end())
            seconds += entry->second;
        if (const auto entry = placedToday.find(id); entry != placedToday.end())
            seconds += entry->second;
        return seconds;
    };
    double owedTomorrow = 0.0;
    // Each task with what it owes and its due, worked out once rather than at every comparison.
    struct Early {
        UnifiedTask task;
        double owed = 0.0;
        Date due;
        // Its creation order key, made where two of the same due are compared (`creationOrder` compares
        // the same keys, made afresh at each comparison).
        mutable std::optional<placement::CreationKey> creation;
        const placement::CreationKey& creationKey() const
        {
            if (!creation)
                creation = placement::creationKey(*task.reminder());
            return *creation;
        }
    };
    std::vector<Early> early;
    // The written date of a due is a day off at most from its day here, whatever its time zone: others
    // are passed over without working their day out. A written date is near when it is one of the three
    // days around tomorrow, and far when it is any other valid date.
    const platform::DateComponents tomorrowParts = cal.components(tomorrow);
    const QDate tomorrowDate(tomorrowParts.year.value_or(0), tomorrowParts.month.value_or(0), tomorrowParts.day.value_or(0));
    std::array<std::array<int, 3>, 3> nearDays{};
    if (tomorrowDate.isValid()) {
        for (int offset = -1; offset <= 1; ++offset) {
            const QDate near = tomorrowDate.addDays(offset);
            nearDays[std::size_t(offset + 1)] = {near.year(), near.month(), near.day()};
        }
    }
    const auto farDay = [&](int year, int month, int day) {
        for (const std::array<int, 3>& near : nearDays)
            if (near[0] == year && near[1] == month && near[2] == day)
                return false;
        return QDate::isValid(year, month, day);
    };
    // `known`: the memo's due of the task, worked out here when it is not yet.
    const auto consider = [&](const UnifiedTask& task, DayPlacementMemo::WrittenDues::Due* known) {
        // UnifiedTask::dueDateComponents, read in place.
        const std::optional<platform::DueDateComponents>& written = task.reminder()->dueDateComponents;
        if (!written)
            return;
        const platform::DateComponents& parts = written->components;
        if (parts.year && parts.month && parts.day && tomorrowDate.isValid() && farDay(*parts.year, *parts.month, *parts.day))
            return;
        DayPlacementMemo::WrittenDues::Due worked;
        DayPlacementMemo::WrittenDues::Due& read = known ? *known : worked;
        if (!read.known) {
            read.known = true;
            read.due = task.dueDate(cal);
            if (read.due && read.due->isFinite())
                read.dayStart = cal.startOfDay(*read.due);
        }
        const std::optional<Date>& due = read.due;
        if (!due || !due->isFinite() || read.dayStart != tomorrow)
            return;
        const TaskMeta* meta = task.meta().get();
        const double owed = std::max(0.0, remainingWork(*task.reminder(), meta, {{task.id(), plannedOf(task.id())}}));
        owedTomorrow += owed;
        if (!(owed > 60.0))
            return;
        // Work set to a day or a time of its own stays there, a time written in the task included.
        if (meta && (meta->lockedStartTime() || meta->pinnedDay() || meta->pinnedTime() || doneAtStart(task)))
            return;
        if (const auto aside = setAsideDaysByTask.find(task.id()); aside != setAsideDaysByTask.end() && aside->second.contains(day))
            return;
        early.push_back(Early{task, owed, *due, std::nullopt});
    };
    if (request.memo && tomorrowDate.isValid()) {
        // Only the tasks written without a valid date or on one of the near days are looked at, in
        // list order (the owed seconds are summed in it).
        DayPlacementMemo::WrittenDues& dues = writtenDuesOf(*request.memo, tasks);
        if (dues.calendar != cal) {
            dues.calendar = cal;
            dues.dues.assign(tasks.size(), {});
        }
        std::vector<std::uint32_t> positions = dues.undated;
        for (const std::array<int, 3>& near : nearDays) {
            if (const auto listed = dues.byDate.find(near); listed != dues.byDate.end())
                positions.insert(positions.end(), listed->second.begin(), listed->second.end());
        }
        std::sort(positions.begin(), positions.end());
        for (const std::uint32_t position : positions)
            consider(tasks[position], &dues.dues[position]);
    } else {
        for (const UnifiedTask& task : tasks)
            consider(task, nullptr);
    }
    if (early.empty() || !(owedTomorrow - kHealthyShare * tomorrowFreeSeconds > 60.0))
        return dayBlocks;
    // Work on the day's own list is not taken again. Few are left to ask about, so the day's list is run
    // through once against them rather than hashed whole.
    {
        QSet<QString> asked;
        asked.reserve(qsizetype(early.size()));
        // A sieve of the asked ids by their length and last letters: most listed ids miss it, and only
        // those that pass are hashed.
        std::bitset<kIDSieveBits> sieve;
        for (const Early& entry : early) {
            asked.insert(entry.task.id());
            sieve.set(idSieveBit(entry.task.reminder()->calendarItemIdentifier));
        }
        QSet<QString> listed;
        for (const UnifiedTask& task : request.tasks) {
            const QString& id = task.reminder()->calendarItemIdentifier;
            if (sieve.test(idSieveBit(id)) && asked.contains(id))
                listed.insert(id);
        }
        if (!listed.isEmpty())
            std::erase_if(early, [&](const Early& entry) { return listed.contains(entry.task.id()); });
    }
    if (early.empty())
        return dayBlocks;
    std::stable_sort(early.begin(), early.end(), [&](const Early& a, const Early& b) {
        if (a.due != b.due)
            return a.due < b.due;
        return placement::createdBefore(a.creationKey(), b.creationKey());
    });

    // The day's own request, narrowed to these tasks (its maps cover every task of the window).
    DayPlacementRequest leftover;
    leftover.day = request.day;
    leftover.extraBusyIntervals = request.extraBusyIntervals;
    leftover.capacityByDay = request.capacityByDay;
    leftover.dailyCeilingSeconds = request.dailyCeilingSeconds;
    leftover.ignoresWorkAheadCap = request.ignoresWorkAheadCap;
    leftover.preferences = request.preferences;
    leftover.learnedDurations = request.learnedDurations;
    leftover.dueSoonDays = request.dueSoonDays;
    leftover.countsWorkableDays = request.countsWorkableDays;
    leftover.splitsIntoSittings = request.splitsIntoSittings;
    leftover.horizonMode = request.horizonMode;
    leftover.composeRuns = request.composeRuns;
    const auto copyEntry = [](const auto& from, auto& to, const QString& id) {
        if (const auto entry = from.find(id); entry != from.end())
            to.insert(*entry);
    };
    for (const Early& entry : early) {
        const UnifiedTask& task = entry.task;
        const double owed = entry.owed;
        const QString& id = task.id();
        leftover.tasks.push_back(task);
        // The placement asks only about its own tasks.
        if (request.workAheadExemptIDs.contains(id))
            leftover.workAheadExemptIDs.insert(id);
        leftover.windowSecondsByTask[id] = plannedOf(id);
        copyEntry(request.horizonPortions, leftover.horizonPortions, id);
        copyEntry(request.reservedSeconds, leftover.reservedSeconds, id);
        copyEntry(request.horizonPortionLabels, leftover.horizonPortionLabels, id);
        copyEntry(request.pacingRunways, leftover.pacingRunways, id);
        copyEntry(request.pacingDaysByTask, leftover.pacingDaysByTask, id);
        leftover.reservedSeconds[id][day] = owed;
    }
    leftover.recordsHorizonDraws = false;
    // The day's budget is spent: only work due tomorrow may take the rest of the day.
    leftover.workTargetSeconds = 0.0;
    double used = 0.0;
    for (const ScheduledBlockRef& block : dayBlocks) {
        if (block->isBreathingRoom == true || block->isCalendarEvent)
            continue;
        // Work placed before keeps its rest after it.
        const double rest = isWorkBlock(*block)
            ? breakSeconds(block->duration(), block->cognitiveLoad.value_or(kDefaultLoad)).value_or(0.0)
            : 0.0;
        leftover.extraBusyIntervals.push_back({block->scheduledTime(), block->scheduledTime() + block->duration() + rest});
        if (isWorkBlock(*block))
            used += block->duration();
    }
    leftover.secondsAlreadyUsed = request.secondsAlreadyUsed + used;

    const QStringList unplaced = lastUnplacedTaskIDs;
    const QStringList edge = lastDeferredByEdgeIDs;
    const QStringList cap = lastDeferredByCapIDs;
    const QStringList ceiling = lastSessionCeilingDeferredIDs;
    const QStringList overlap = lastCalendarOverlapDroppedIDs;
    const std::vector<ScheduledBlockRef> placed = placeDay(dayEvents, leftover);
    lastUnplacedTaskIDs = unplaced;
    lastDeferredByEdgeIDs = edge;
    lastDeferredByCapIDs = cap;
    lastSessionCeilingDeferredIDs = ceiling;
    lastCalendarOverlapDroppedIDs = overlap;

    std::vector<ScheduledBlockRef> added;
    for (const ScheduledBlockRef& block : placed) {
        if (!block->isCalendarEvent && block->isBreathingRoom != true && (isWorkBlock(*block) || block->isBreak))
            added.push_back(block);
    }
    if (std::none_of(added.begin(), added.end(), [](const ScheduledBlockRef& block) { return isWorkBlock(*block); }))
        return dayBlocks;
    std::erase_if(dayBlocks, [&](const ScheduledBlockRef& block) { return block->isBreathingRoom == true && overlapsAny(block, added); });
    dayBlocks.insert(dayBlocks.end(), added.begin(), added.end());
    std::stable_sort(dayBlocks.begin(), dayBlocks.end(),
                     [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
    return dayBlocks;
}

}  // namespace mirn
