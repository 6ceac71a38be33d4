#include "state/MirnArch.h"

#include "model/IntentBlock.h"
#include "model/TaskMeta.h"
#include "platform/StoreError.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/BlockPredicates.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <algorithm>

namespace mirn {

using platform::Date;

namespace {

// Re-keys a day map; of two days that land on one date the first met stays.
template <class Value>
std::map<Date, Value> rekeyed(const std::map<Date, Value>& map, const std::function<Date(Date)>& rekey)
{
    std::map<Date, Value> moved;
    for (const auto& [day, value] : map)
        moved.emplace(rekey(day), value);
    return moved;
}

}  // namespace

void MirnArch::checkDayRollover(Date now)
{
    const platform::Calendar current = calendar();
    const Date dayStart = current.startOfDay(now);
    const bool changed = lastKnownDayKey && !current.isSameDay(*lastKnownDayKey, dayStart);
    lastKnownDayKey = dayStart;
    if (!changed)
        return;

    setCalendarDayKey(dayStart);
    pruneLockTies();
    carryForwardUnfinished();
    // Cleared after the bookkeeping, which still reads yesterday's edge deferrals.
    todayEdgeDeferredSnapshot.reset();
    fatigueTracker().resetIfNewDay(now);
    clock().scheduleAfter(0.0, this, [self = QPointer<MirnArch>(this)] {
        if (self)
            self->forceRegenerateSchedule();
    });
}

MirnArch::CarryInputs MirnArch::carryInputs(Date now, bool pastEdge)
{
    CarryInputs inputs{calendar().startOfDay(now), pastEdge, unifiedTasksRevision, 0, {}, {}};
    for (const UnifiedTask& task : unifiedTasks_) {
        const auto record = static_cast<quint64>(reinterpret_cast<quintptr>(task.meta().get()));
        inputs.tasksState = (inputs.tasksState ^ record ^ (task.isCompleted() ? 1u : 0u)) * 1'099'511'628'211ULL;
    }
    if (!pastEdge)
        return inputs;
    for (const ScheduledBlockRef& block : blocks(now)) {
        if (isWorkBlock(*block) && !block->isCompleted)
            inputs.planned.push_back(block->taskID());
    }
    if (todayEdgeDeferredSnapshot)
        inputs.deferred = *todayEdgeDeferredSnapshot;
    else
        inputs.deferred.assign(schedulingEngine_->lastDeferredByEdgeIDs.begin(), schedulingEngine_->lastDeferredByEdgeIDs.end());
    return inputs;
}

std::set<QString> MirnArch::unfinishedOf(const CarryInputs& inputs) const
{
    // An overfull day defers tens of thousands of tasks by its edge: each id's task is found in one
    // walk of the list, not in a walk per id.
    QSet<QString> wanted(inputs.planned.begin(), inputs.planned.end());
    wanted.unite(QSet<QString>(inputs.deferred.begin(), inputs.deferred.end()));
    const QHash<QString, const UnifiedTask*> tasks = firstTasksByID(unifiedTasks_, wanted);
    const auto isDone = [&tasks](const QString& id) {
        const UnifiedTask* task = tasks.value(id);
        return task && task->isCompleted();
    };
    std::set<QString> ids;
    for (const std::vector<QString>* list : {&inputs.planned, &inputs.deferred}) {
        for (const QString& id : *list) {
            if (!isDone(id))
                ids.insert(id);
        }
    }
    return ids;
}

void MirnArch::carryForwardUnfinished()
{
    const platform::Calendar current = calendar();
    const Date now = clock().now();
    const std::optional<Date> edge = edgeInForce ? edgeInForce(now) : std::nullopt;
    const bool pastEdge = edge && now > *edge;
    const Date today = current.startOfDay(now);

    // The carry runs every minute and leaves the records as its inputs say: with the same inputs
    // again (the day, the edge, the task list, today's planned and edge-deferred work) it has nothing
    // to do, and an evening's tens of thousands of deferred ids are not worked through again.
    CarryInputs inputs = carryInputs(now, pastEdge);
    if (carriedFrom_ == inputs)
        return;
    // Before the edge nothing is raised and only today's raises are taken back, which the walk below
    // finds: the unfinished work (on an overfull day tens of thousands of ids) is not worked out then.
    const std::set<QString> unfinished = pastEdge ? unfinishedOf(inputs) : std::set<QString>();
    carriedFrom_ = std::move(inputs);
    std::set<QString> candidates = unfinished;
    for (const UnifiedTask& task : unifiedTasks_) {
        const auto& meta = task.meta();
        if (meta && meta->lastCarriedForwardDayKey() && current.isSameDay(*meta->lastCarriedForwardDayKey(), today))
            candidates.insert(task.id());
    }
    const QHash<QString, const UnifiedTask*> tasks =
        firstTasksByID(unifiedTasks_, QSet<QString>(candidates.begin(), candidates.end()));

    bool changed = false;
    for (const QString& id : candidates) {
        const UnifiedTask* task = tasks.value(id);
        if (!task || !task->meta())
            continue;
        TaskMeta& meta = *task->meta();
        const bool due = unfinished.contains(id) && pastEdge;
        qint64 count = meta.deferralCount();
        std::optional<Date> last = meta.lastCarriedForwardDayKey();
        if (last && current.isSameDay(*last, today)) {
            if (!due) {
                // Today's raise is taken back: the task is no longer left unfinished.
                count = std::max<qint64>(0, count - 1);
                last.reset();
            }
        } else if (due) {
            count += 1;
            last = today;
        }
        if (count != meta.deferralCount() || last != meta.lastCarriedForwardDayKey()) {
            meta.setDeferralCount(count);
            meta.setLastCarriedForwardDayKey(last);
            changed = true;
        }
    }
    if (changed && modelContext_) {
        try {
            modelContext_->save();
        } catch (const platform::StoreError&) {
            // The records stay changed and go with the next save.
        }
    }
}

Date MirnArch::rekeyedDay(Date day, const QTimeZone& from, const QTimeZone& to) const
{
    if (from == to)
        return day;
    platform::Calendar before = calendar();
    before.setTimeZone(from);
    platform::Calendar after = calendar();
    after.setTimeZone(to);
    const platform::DateComponents parts = before.components(day);
    platform::DateComponents date;
    date.year = parts.year;
    date.month = parts.month;
    date.day = parts.day;
    const auto formed = after.date(date);
    return formed ? after.startOfDay(*formed) : day;
}

void MirnArch::rekeyForTimeZoneChange(Date now)
{
    const platform::Calendar current = calendar();
    const QTimeZone zone = current.timeZone();
    if (zone == lastKnownTimeZone)
        return;
    const QTimeZone old = lastKnownTimeZone;
    const auto rekey = [&](Date day) { return rekeyedDay(day, old, zone); };

    // What happened keeps its moment; the open work laid by the old zone's hours keeps its tasks and
    // their minutes on the same date, at the same wall-clock times here.
    sealedSchedules = rekeyed(sealedSchedules, rekey);
    for (auto& entry : sealedSchedules)
        relayWorkSealedElsewhere(entry.second, old);
    setKanbanWeekPlan(rekeyed(kanbanWeekPlan_, rekey));
    rekeyIntentBlocks(old, zone);
    persistSealedSchedules();
    if (persistKanbanWeekPlanHandler)
        persistKanbanWeekPlanHandler();
    lastKnownTimeZone = zone;
    setCalendarDayKey(current.startOfDay(now));
    schedulingLogger().notice("tz-change: re-keyed day collections for a zone shift");
}

void MirnArch::rekeyIntentBlocks(const QTimeZone& from, const QTimeZone& to)
{
    if (!modelContext_)
        return;
    bool changed = false;
    try {
        for (const auto& meta : modelContext_->fetch<TaskMeta>()) {
            const std::optional<Date> pinned = meta->pinnedDay();
            if (!pinned)
                continue;
            const Date moved = rekeyedDay(*pinned, from, to);
            if (moved != *pinned) {
                meta->setPinnedDay(moved);
                changed = true;
            }
        }
    } catch (const platform::StoreError&) {
        // Task records that cannot be fetched keep their pinned days.
    }
    try {
        for (const auto& intent : modelContext_->fetch<IntentBlock>()) {
            const Date moved = rekeyedDay(intent->day(), from, to);
            if (moved != intent->day()) {
                intent->setDay(moved);
                changed = true;
            }
        }
    } catch (const platform::StoreError&) {
        // Intent blocks that cannot be fetched keep their days.
    }
    if (!changed)
        return;
    try {
        modelContext_->save();
    } catch (const platform::StoreError&) {
        // The records stay changed and go with the next save.
    }
}

}  // namespace mirn
