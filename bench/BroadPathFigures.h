#pragma once

// What a plan of a broad fortnight does with the order of its work and with every task it composes,
// the same for a plan composed afresh and one reached by the path (BroadPathRun.h): later work laid
// ahead of overdue work in open time the overdue work could have taken (work due on the day it is laid
// and the person's fixed times excepted); tasks composed with no block and no word; of them, those with a
// day before their due (any day of the window when undated) that has room. A carry to a later week
// accounts for a task as a block does; the plan on screen keeps no carries, so on the path only its
// blocks and the tasks it names do.

#include "BroadFortnights.h"

#include "practices/ConservationCheck.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/WindowComposer.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mirn::bench {

struct PathFigures {
    double laterAheadSeconds = 0.0;
    std::size_t fortnightsLaterAhead = 0;
    std::size_t composed = 0;
    std::size_t unaccounted = 0;
    std::size_t unaccountedWithRoom = 0;
    // Of the unaccounted, by the composition's own conservation check (afresh only: the plan on screen
    // keeps no check): flagged there (deferred, say, but not told), or not among its rows at all.
    std::size_t unaccountedFlagged = 0;
    std::size_t unaccountedUnchecked = 0;
    std::string firstUnaccounted;

    PathFigures& operator+=(const PathFigures& o)
    {
        laterAheadSeconds += o.laterAheadSeconds;
        fortnightsLaterAhead += o.fortnightsLaterAhead;
        composed += o.composed;
        unaccounted += o.unaccounted;
        unaccountedWithRoom += o.unaccountedWithRoom;
        unaccountedFlagged += o.unaccountedFlagged;
        unaccountedUnchecked += o.unaccountedUnchecked;
        if (firstUnaccounted.empty())
            firstUnaccounted = o.firstUnaccounted;
        return *this;
    }

    // `composedIDs`: the tasks of the fortnight the plan was composed over; `now`: the moment it was.
    static PathFigures measure(const BroadFortnight& f, const WindowComposition& plan, const std::set<QString>& composedIDs, Date now)
    {
        PathFigures figures;
        figures.countLaterAhead(f, plan, now);
        figures.countUnaccounted(f, plan, composedIDs, now);
        return figures;
    }

private:
    // The open time of the window after `now`, the held-back evening with it (overdue work is due soon).
    static std::vector<DateInterval> openAfter(const BroadFortnight& f, Date now)
    {
        std::vector<DateInterval> open;
        for (const OpenDay& day : f.days) {
            for (const std::vector<DateInterval>* part : {&day.regular, &day.evening})
                for (const DateInterval& interval : *part)
                    if (now < interval.end)
                        open.push_back({std::max(interval.start, now), interval.end});
        }
        return open;
    }

    static int dayIndexOf(const BroadFortnight& f, Date at)
    {
        return f.plan.calendar.daysBetween(f.plan.windowStart, f.plan.calendar.startOfDay(at));
    }

    void countLaterAhead(const BroadFortnight& f, const WindowComposition& plan, Date now)
    {
        std::map<QString, const BroadFortnight::TaskSpec*> specs;
        for (const BroadFortnight::TaskSpec& task : f.tasks())
            specs[task.id] = &task;
        const std::vector<DateInterval> open = openAfter(f, now);
        std::vector<DateInterval> overdue, later;
        for (const ScheduledBlockRef& block : plan.blocks) {
            if (!isWorkBlock(*block) || block->isHabitBlock || block->endTime() <= now)
                continue;
            const auto spec = specs.find(block->taskID());
            if (spec == specs.end() || overlap(block->scheduledTime(), block->endTime(), f.fixedSpans) > 1.0)
                continue;
            const DateInterval span{block->scheduledTime(), block->endTime()};
            const BroadFortnight::TaskSpec& task = *spec->second;
            if (BroadFortnight::overdueAtStart(task))
                overdue.push_back(span);
            else if (!task.dueDay || *task.dueDay != dayIndexOf(f, span.start))
                for (const DateInterval& piece : without({span}, without({span}, open)))
                    later.push_back(piece);
        }
        std::sort(overdue.begin(), overdue.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
        // Each overdue block takes as much of the later work before it as it is long, and that work is
        // not counted again for a later overdue block.
        double counted = 0.0;
        for (const DateInterval& block : overdue) {
            const double before = overlap(now, block.start, later);
            const double take = std::min(block.end - block.start, std::max(0.0, before - counted));
            counted += take;
        }
        laterAheadSeconds = counted;
        fortnightsLaterAhead = counted >= 60.0 ? 1 : 0;
    }

    void countUnaccounted(const BroadFortnight& f, const WindowComposition& plan, const std::set<QString>& composedIDs, Date now)
    {
        std::set<QString> planned;
        std::vector<DateInterval> taken;
        for (const ScheduledBlockRef& block : plan.blocks) {
            const bool working = isWorkBlock(*block) && !block->isHabitBlock;
            if (working && block->endTime() > now)
                planned.insert(block->taskID());
            if (working || block->isBreak)
                taken.push_back({block->scheduledTime(), block->endTime()});
        }
        std::set<QString> named = BroadFigures::named(plan);
        // Work the composition carries to a later week or holds back for one.
        for (const std::map<QString, double>* carried : {&plan.engineAllocatorCarrySeconds, &plan.engineLaterWeekPlannedSeconds})
            for (const auto& [id, seconds] : *carried)
                if (seconds > 0.0)
                    named.insert(id);
        for (const BroadFortnight::TaskSpec& task : f.tasks()) {
            if (!composedIDs.contains(task.id) || f.owedBeyondLock(task) < 60.0)
                continue;
            ++composed;
            if (planned.contains(task.id) || named.contains(task.id))
                continue;
            ++unaccounted;
            if (firstUnaccounted.empty())
                firstUnaccounted = describe(f, task, plan);
            if (roomBefore(f, task, taken, now))
                ++unaccountedWithRoom;
            const auto& rows = plan.conservation.rows;
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const ConservationCheck::Row& r) { return r.id == task.id; });
            if (row != rows.end() && row->flag)
                ++unaccountedFlagged;
            else if (!rows.empty() && row == rows.end())
                ++unaccountedUnchecked;
        }
    }

    // The task and what the composition's own accounts say of it.
    static std::string describe(const BroadFortnight& f, const BroadFortnight::TaskSpec& task, const WindowComposition& plan)
    {
        QString text = QStringLiteral("fortnight %1 of kind of week %2: ").arg(f.seed).arg(f.kind) + task.id + QStringLiteral(" (%1 min, %2)").arg(task.seconds / 60.0).arg(task.dueDay ? QStringLiteral("due day %1").arg(*task.dueDay) : QStringLiteral("undated"));
        const std::pair<const char*, const QStringList*> lists[] = {{"engine unplaced", &plan.engineUnplacedIDs},
                                                                   {"cap deferred", &plan.engineCapDeferredIDs},
                                                                   {"edge deferred", &plan.engineEdgeDeferredIDs},
                                                                   {"ceiling deferred", &plan.engineSessionCeilingDeferredIDs}};
        for (const auto& [name, ids] : lists)
            if (ids->contains(task.id))
                text += QStringLiteral("; ") + QLatin1String(name);
        for (const ConservationCheck::Row& row : plan.conservation.rows)
            if (row.id == task.id)
                text += QStringLiteral("; conservation: declared %1 min, planned %2, rendered %3, unaccounted %4%5")
                            .arg(row.declared / 60.0).arg(row.planned / 60.0).arg(row.rendered / 60.0).arg(row.unaccountedSeconds / 60.0)
                            .arg(row.flag ? QStringLiteral(", ") + *row.flag : QString());
        return text.toStdString();
    }

    // A day from today to the due (overdue work: today on; undated: the window) whose open time after
    // `now`, less the plan's work and rests, holds the task or half an hour of it.
    static bool roomBefore(const BroadFortnight& f, const BroadFortnight::TaskSpec& task, const std::vector<DateInterval>& taken, Date now)
    {
        const int last = task.dueDay && !BroadFortnight::overdueAtStart(task) ? *task.dueDay : kBroadDays - 1;
        const double wanted = std::min(1800.0, f.owedBeyondLock(task));
        for (int i = std::max(0, dayIndexOf(f, now)); i <= last && i < kBroadDays; ++i) {
            const OpenDay& day = f.days[static_cast<std::size_t>(i)];
            std::vector<DateInterval> open;
            for (const DateInterval& interval : day.regular)
                if (now < interval.end)
                    open.push_back({std::max(interval.start, now), interval.end});
            if (BroadFortnight::urgentOn(task, i) || BroadFortnight::overdueAtStart(task))
                for (const DateInterval& interval : day.evening)
                    if (now < interval.end)
                        open.push_back({std::max(interval.start, now), interval.end});
            if (OpenDay::seconds(without(open, taken)) >= wanted)
                return true;
        }
        return false;
    }
};

}  // namespace mirn::bench
