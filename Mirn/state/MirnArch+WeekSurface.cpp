#include "state/MirnArch.h"

#include "model/IntentBlock.h"
#include "platform/StoreError.h"
#include "scheduling/BlockPredicates.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace mirn {

namespace {

bool anyWeekShortfallAbove(const std::vector<DeadlineFeasibility::Shortfall>& shortfalls, double floorSeconds)
{
    return std::any_of(shortfalls.begin(), shortfalls.end(),
                       [floorSeconds](const DeadlineFeasibility::Shortfall& s) { return s.shortfallSeconds >= floorSeconds; });
}

// std::includes for sorted id lists. The lists mostly share their texts' storage: each id of `part` is
// first looked for by its storage alone, in order along `all`, which reads no text; only when one is not
// met so is the lists' order compared.
bool includesSorted(const std::vector<QString>& all, const std::vector<QString>& part)
{
    const auto sameStorage = [](const QString& a, const QString& b) { return a.constData() == b.constData() && a.size() == b.size(); };
    auto shared = all.begin();
    bool allShared = true;
    for (const QString& id : part) {
        shared = std::find_if(shared, all.end(), [&](const QString& candidate) { return sameStorage(candidate, id); });
        if (shared == all.end()) {
            allShared = false;
            break;
        }
        ++shared;
    }
    if (allShared)
        return true;
    auto at = all.begin();
    for (const QString& id : part) {
        for (;; ++at) {
            if (at == all.end())
                return false;
            if (sameStorage(*at, id))
                break;
            const int order = at->compare(id);
            if (order == 0)
                break;
            if (order > 0)
                return false;
        }
        ++at;
    }
    return true;
}

// The shortfall the week's surface reports: the largest at or above the floor, the earlier deadline on a
// tie, the first listed of equals (the surface's stable sort puts it first). None when none reaches the floor.
const DeadlineFeasibility::Shortfall* reportedShortfall(const std::vector<DeadlineFeasibility::Shortfall>& shortfalls, double floorSeconds)
{
    const DeadlineFeasibility::Shortfall* reported = nullptr;
    for (const DeadlineFeasibility::Shortfall& shortfall : shortfalls) {
        if (!(shortfall.shortfallSeconds >= floorSeconds))
            continue;
        if (!reported
            || (shortfall.shortfallSeconds != reported->shortfallSeconds ? shortfall.shortfallSeconds > reported->shortfallSeconds
                                                                          : shortfall.deadline < reported->deadline))
            reported = &shortfall;
    }
    return reported;
}

// The facts of the tasks the shortfalls name (what the surface reads of them), one per id with the first
// task's standing, as the facts of all the tasks would give them.
PlanOverflow::Facts namedTaskFacts(const std::vector<UnifiedTask>& tasks, const std::vector<DeadlineFeasibility::Shortfall>& shortfalls)
{
    // The named ids, each once, sorted: each list comes sorted, and a later deadline's list holds the
    // earlier ones' (merged all the same when one does not).
    std::vector<QString> named;
    for (auto shortfall = shortfalls.rbegin(); shortfall != shortfalls.rend(); ++shortfall) {
        for (const std::vector<QString>* list : {&shortfall->contributingTaskIDs, &shortfall->dueOnDeadlineTaskIDs}) {
            if (includesSorted(named, *list))
                continue;
            std::vector<QString> merged;
            merged.reserve(named.size() + list->size());
            std::set_union(named.begin(), named.end(), list->begin(), list->end(), std::back_inserter(merged));
            named = std::move(merged);
        }
    }
    QHash<QString, const UnifiedTask*> firstTask;
    firstTask.reserve(qsizetype(named.size()));
    for (const QString& id : named)
        firstTask.insert(id, nullptr);
    for (const UnifiedTask& task : tasks) {
        const auto found = firstTask.find(task.reminder()->calendarItemIdentifier);
        if (found != firstTask.end() && !found.value())
            found.value() = &task;
    }
    PlanOverflow::Facts facts;
    for (const QString& id : named) {
        if (const UnifiedTask* task = firstTask.value(id)) {
            facts.emplace_hint(facts.end(), id,
                               PlanOverflow::TaskFact{id, task->title(), DeadlineFeasibility::remainingSeconds(*task->reminder(), task->meta().get())});
        }
    }
    return facts;
}

}  // namespace

void MirnArch::setWeekShortfallSurface(const std::optional<PlanOverflow::WeekSurface>& value)
{
    if (assign(weekShortfallSurface_, value))
        Q_EMIT weekShortfallSurfaceChanged();
}

void MirnArch::setWeekShortfallMarkSurface(const std::optional<PlanOverflow::WeekSurface>& value)
{
    if (assign(weekShortfallMarkSurface_, value))
        Q_EMIT weekShortfallMarkSurfaceChanged();
}

std::optional<PlanOverflow::WeekSurface> MirnArch::plannedWeekShortfall(const WindowCompositionInput& input,
                                                                        const WindowComposition& composition,
                                                                        const SchedulingEngine& engine,
                                                                        const platform::Calendar& current, platform::Date now)
{
    const platform::Date firstDay = current.startOfDay(input.windowStart);
    platform::Date windowEnd = current.addingDays(std::max(1, input.days), firstDay);
    windowEnd = windowEnd.isFinite() ? current.startOfDay(windowEnd) : firstDay;
    // A week the plan meets is not short, however its days would measure.
    const QStringList missed = WindowComposer::missedDeadlineIDs(composition.blocks, input, engine, current, windowEnd);
    if (missed.isEmpty()) {
        schedulingLogger().debug("week shortfall: none, the plan meets every due");
        return std::nullopt;
    }
    // A fixed time holds its own work: that work needs no other room, and its time is not the days'
    // to give. A day offers dated work what the plan lets it take there: its paced share, and no more
    // than the free time its fixed times leave.
    std::map<QString, double> held;
    std::vector<CalendarEventSnapshot> busy = input.events;
    for (const HardReservation& fixed : composition.fixedTimes) {
        held[fixed.taskID] += fixed.span.duration();
        CalendarEventSnapshot taken;
        taken.eventIdentifier = QStringLiteral("fixed-time:") + fixed.taskID;
        taken.startDateValue = fixed.span.start;
        taken.endDateValue = fixed.span.end;
        busy.push_back(std::move(taken));
    }
    const WeeklyPacingEngine::DayMap freeLeft =
        DeadlineFeasibility::dailyCapacities(engine, input.windowStart, input.days, busy, input.preferences).freeSeconds;
    WeeklyPacingEngine::DayMap capacities = input.capacities.pacedSeconds;
    for (auto& [day, seconds] : capacities) {
        if (const auto free = freeLeft.find(day); free != freeLeft.end())
            seconds = std::min(seconds, free->second);
    }
    const std::set<QString> shortIDs(missed.begin(), missed.end());
    return weekShortfall(input.tasks, input.windowStart, input.days, capacities, current, now, held, &shortIDs);
}

std::optional<PlanOverflow::WeekSurface> MirnArch::weekShortfall(const std::vector<UnifiedTask>& tasks, platform::Date windowStart, int days,
                                                                 const WeeklyPacingEngine::DayMap& capacities,
                                                                 const platform::Calendar& current, platform::Date now,
                                                                 const std::map<QString, double>& held, const std::set<QString>* shortInPlan)
{
    // The tasks are read once; the search below measures them again under each moved deadline.
    const DeadlineFeasibility::DemandSheet sheet = DeadlineFeasibility::demandSheet(tasks, current, held);
    std::vector<DeadlineFeasibility::Shortfall> raw = DeadlineFeasibility::shortfalls(sheet, windowStart, days, capacities, {}, current);
    // Only a deadline the plan leaves work short by is short.
    if (shortInPlan) {
        std::erase_if(raw, [shortInPlan](const DeadlineFeasibility::Shortfall& shortfall) {
            return std::none_of(shortfall.contributingTaskIDs.begin(), shortfall.contributingTaskIDs.end(),
                                [shortInPlan](const QString& id) { return shortInPlan->contains(id); });
        });
    }
    if (!anyWeekShortfallAbove(raw, kWeekShortfallFloorSeconds)) {
        schedulingLogger().debug("week shortfall: none above floor (%ld raw)", static_cast<qint64>(raw.size()));
        return std::nullopt;
    }
    const PlanOverflow::Facts facts = namedTaskFacts(tasks, raw);
    // Would a later deadline for the reported deadline's largest task clear every shortfall, and from
    // which day on? The surface is built once, with the answer.
    const platform::Date deadline = reportedShortfall(raw, kWeekShortfallFloorSeconds)->deadline;
    const auto measured = std::find_if(raw.begin(), raw.end(),
                                       [deadline](const DeadlineFeasibility::Shortfall& s) { return s.deadline == deadline; });
    if (measured == raw.end()) {
        schedulingLogger().debug("week shortfall: none above floor (%ld raw)", static_cast<qint64>(raw.size()));
        return std::nullopt;
    }
    std::optional<PlanOverflow::TaskFact> largest = PlanOverflow::largestTask(measured->dueOnDeadlineTaskIDs, facts);
    if (!largest)
        largest = PlanOverflow::largestTask(measured->contributingTaskIDs, facts);
    std::optional<PlanOverflow::WeekSurface> surface;
    if (!largest) {
        surface = PlanOverflow::weekSurface(raw, facts, {}, now, current, kWeekShortfallFloorSeconds);
    } else {
        const platform::Date deadlineDay = current.startOfDay(deadline);
        // Candidate deadlines are the window's later days, counted from its first day.
        const platform::Date firstDay = current.startOfDay(windowStart);
        PlanOverflow::PushSearch answer = PlanOverflow::PushSearch::nothingClears();
        // With the task past the window none of its demand falls on a deadline of the window: a deadline
        // short even then is short by at least as much under any move within the window (a move adds
        // the task's seconds to every deadline from its day on, and the running excess with it), so no
        // day needs to be searched.
        const platform::Date pastWindow = current.addingDays(days, firstDay);
        const bool clearable = !pastWindow.isFinite()
            || !DeadlineFeasibility::anyShortfallOf(sheet, windowStart, days, capacities, {{largest->taskID, pastWindow}}, current,
                                                    kWeekShortfallFloorSeconds);
        for (int k = 1; clearable && k < days; ++k) {
            const platform::Date moved = current.addingDays(k, firstDay);
            if (!moved.isFinite())
                break;
            if (!DeadlineFeasibility::anyShortfallOf(sheet, windowStart, days, capacities, {{largest->taskID, moved}}, current,
                                                     kWeekShortfallFloorSeconds)) {
                answer = PlanOverflow::PushSearch::clears(moved);
                break;
            }
        }
        const PlanOverflow::PushSearches searches{{deadlineDay, answer}};
        surface = PlanOverflow::weekSurface(raw, facts, searches, now, current, kWeekShortfallFloorSeconds);
    }
    if (!surface)
        return std::nullopt;
    schedulingLogger().debug("week shortfall: reported 1 of %ld, %lds short, %ld tasks on the runway, form=%{public}s",
                             static_cast<qint64>(raw.size()), static_cast<qint64>(measured->shortfallSeconds),
                             static_cast<qint64>(measured->contributingTaskIDs.size()),
                             surface->reported.form == PlanOverflow::Form::whatFits ? "whatFits" : "gap");
    return surface;
}

std::optional<PlanOverflow::WeekSurface> MirnArch::plannedDeadlineShortfall(
    const std::vector<UnifiedTask>& tasks, const std::vector<ScheduledBlockRef>& blocks,
    const std::map<QString, double>& plannedOutsideWindow, const QStringList& candidateIDs, const SchedulingEngine& engine,
    const platform::Calendar& current, platform::Date now)
{
    if (candidateIDs.isEmpty())
        return std::nullopt;
    std::set<QString> candidates(candidateIDs.begin(), candidateIDs.end());
    std::vector<DeadlineFeasibility::Shortfall> shortfalls;
    PlanOverflow::Facts facts;
    for (const UnifiedTask& task : tasks) {
        // Each candidate once, by its first task.
        if (candidates.erase(task.id()) == 0)
            continue;
        const TaskMeta* meta = task.meta().get();
        // Work set to a time of its own starts then; its due is no finishing line.
        if ((meta && meta->lockedStartTime()) || task.doneAtStart(now, current))
            continue;
        const std::optional<platform::Date> due = task.dueDate(current);
        const std::optional<platform::DateComponents> components = task.dueDateComponents();
        if (!due || !due->isFinite() || !components)
            continue;
        const platform::Date dueDay = current.startOfDay(*due);
        // A date without a time holds until the end of its day.
        const platform::Date deadline =
            components->hour.has_value() ? *due : current.startOfDay(current.addingDays(1, dueDay));
        if (!(deadline > now))
            continue;
        double inTime = 0.0;
        if (const auto outside = plannedOutsideWindow.find(task.id()); outside != plannedOutsideWindow.end())
            inTime += std::max(0.0, outside->second);
        for (const ScheduledBlockRef& block : blocks) {
            if (block->taskID() != task.id() || !isWorkBlock(*block) || block->isHabitBlock)
                continue;
            const platform::Date start = block->scheduledTime();
            inTime += std::max(0.0, std::min(start + block->duration(), deadline) - start);
        }
        const double owed = engine.remainingWork(*task.reminder(), meta, {});
        const double missing = owed - inTime;
        // Shorter than the capacities' floor: here the days had room and the plan still left it out,
        // which the person is told of from the shortest piece a gap before a due would take.
        if (missing < kPlannedShortfallFloorSeconds)
            continue;
        shortfalls.push_back({dueDay, missing, owed, std::max(0.0, inTime), {task.id()}, {task.id()}});
        facts.emplace(task.id(), PlanOverflow::TaskFact{task.id(), task.title(), owed});
    }
    if (shortfalls.empty())
        return std::nullopt;
    schedulingLogger().notice("week shortfall: %ld dated tasks planned short of their due", static_cast<qint64>(shortfalls.size()));
    return PlanOverflow::weekSurface(shortfalls, facts, {}, now, current, kPlannedShortfallFloorSeconds);
}

std::optional<PlanOverflow::WeekSurface> MirnArch::weekShortfallMark(const std::optional<PlanOverflow::WeekSurface>& surface)
{
    const QString key = QString::fromLatin1(kWeekShortfallMarkSignatureKey);
    if (!surface) {
        defaults().remove(key);
        shownWeekShortfallMark_.reset();
        return std::nullopt;
    }
    PlanOverflow::MarkSignature signature;
    signature.deadline = calendar().startOfDay(surface->reported.deadline);
    const double halfHours = std::round(surface->reported.shortfallSeconds / 1800.0);
    signature.halfHours = std::isfinite(halfHours) ? static_cast<int>(std::max(0.0, halfHours)) : 0;
    signature.line = surface->markLine;
    if (shownWeekShortfallMark_ && *shownWeekShortfallMark_ == signature)
        return surface;
    std::optional<PlanOverflow::MarkSignature> stored;
    if (const std::optional<QByteArray> data = defaults().data(key))
        stored = PlanOverflow::MarkSignature::decode(*data);
    if (PlanOverflow::shouldShowMark(signature, stored)) {
        shownWeekShortfallMark_ = signature;
        defaults().setData(key, signature.encode());
        return surface;
    }
    schedulingLogger().debug("week shortfall mark: unchanged since it was last shown, staying quiet");
    return std::nullopt;
}

}  // namespace mirn
