/*
 * Adds up the blocks planned for today and the 13 days after it, and logs an error when tasks are
 * drawn for longer than the work they have. The blocks are gathered first, then the open work
 * tasks they name, and ConservationCheck compares the two by task id. Only when that finds an
 * overrun is the learned pace consulted, the allowances raised by it and the check run again. The
 * audit itself moves no block; its result is the log line.
 */
#include "state/MirnArch.h"

#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "scheduling/WindowComposer.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// A task's declared work: its portion total when finite, else its finite estimate; never negative.
double auditWorkSeconds(const TaskMeta& meta)
{
    double work = 0.0;
    if (const auto total = meta.portionTotalDuration(); total && std::isfinite(*total))
        work = *total;
    else if (std::isfinite(meta.estimatedDuration()))
        work = meta.estimatedDuration();
    return std::max(0.0, work);
}

}  // namespace

void MirnArch::auditOverAllocation()
{
    const platform::Calendar current = calendar();
    const platform::Date today = current.startOfDay(clock().now());
    std::vector<ScheduledBlockRef> planned;
    QSet<QString> plannedIDs;
    // Offsets 0 to 13 are looked at, so a task whose blocks run past the window is judged by the
    // part inside it.
    for (int offset = 0; offset < 14; ++offset) {
        const platform::Date day = current.addingDays(offset, today);
        if (!day.isFinite())
            continue;
        for (const ScheduledBlockRef& block : blocks(day)) {
            plannedIDs.insert(block->taskID());
            planned.push_back(block);
        }
    }
    // Only a planned open work task can be drawn beyond its work: the others are not looked at, and the
    // list is read where it stands rather than copied, which over thousands of tasks saves most of the
    // audit.
    const UserPreferences prefs = preferences();
    // These point into unifiedTasks_, so that list must not change until the last lookup through
    // byID below is done.
    std::vector<const UnifiedTask*> tasks;
    std::map<QString, double> work;
    std::map<QString, QString> titles;
    for (const UnifiedTask& task : unifiedTasks_) {
        const QString& id = task.id();
        if (!plannedIDs.contains(id) || !isOpenWork(task, prefs))
            continue;
        tasks.push_back(&task);
        titles[id] = task.title();
        if (task.meta()) {
            // A task whose work comes out as zero gets no entry, and when no task gets one the
            // audit ends here without a check.
            if (const double seconds = auditWorkSeconds(*task.meta()); seconds > 0.0)
                work[id] = seconds;
        }
    }
    if (work.empty())
        return;

    std::vector<ConservationCheck::Row> rows = ConservationCheck::overAllocationRows(planned, work, titles);
    if (!rows.empty()) {
        if (const std::shared_ptr<PersonalSpeedProfile> profile = ensurePersonalSpeedProfile()) {
            const LearnedDurationModel model = profile->learnedDurationModel(clock().now());
            std::map<QString, const UnifiedTask*> byID;
            for (const UnifiedTask* task : tasks)
                byID.try_emplace(task->id(), task);
            for (const ConservationCheck::Row& row : rows) {
                const auto task = byID.find(row.id);
                const auto declared = work.find(row.id);
                if (task == byID.end() || declared == work.end())
                    continue;
                const TaskMeta* meta = task->second->meta().get();
                // A declared total is the person's own figure: the learned pace never stretches it.
                if (meta && meta->portionTotalDuration())
                    continue;
                const auto correction =
                    schedulingEngine_->learnedDurationCorrection(*task->second->reminder(), meta, &model, declared->second);
                // The correction can only raise an allowance: with 1800 s declared, a learned 2700
                // s gives 2700, while 1200 s or no correction leaves 1800. The rows are then
                // computed again, because a raised allowance may cover the overrun.
                declared->second = std::max(correction ? correction->seconds : 0.0, declared->second);
            }
            rows = ConservationCheck::overAllocationRows(planned, work, titles);
        }
    }
    if (rows.empty())
        return;

    double total = 0.0;
    QStringList worst;
    QStringList worstTitles;
    for (const ConservationCheck::Row& row : rows)
        total += row.overrunSeconds;
    // Names the first three rows in the order the check returned them; the total above still
    // covers all rows.
    for (std::size_t i = 0; i < rows.size() && i < 3; ++i) {
        worst.push_back(rows[i].id + QLatin1Char('=') + QString::number(ConservationCheck::roundedMinutes(rows[i].overrunSeconds))
                        + QStringLiteral("min"));
        worstTitles.push_back(rows[i].title);
    }
    // Task ids are logged as public and titles as private, since a title is the person's own text.
    // The total is rounded once from the summed seconds, so it can differ from the sum of the
    // rounded minutes.
    schedulingLogger().error(
        "over-allocation: %{public}ld min drawn beyond what the work has, across %{public}ld tasks; worst %{public}s titles=%{private}s",
        static_cast<qint64>(ConservationCheck::roundedMinutes(total)), static_cast<qint64>(rows.size()), worst.join(QLatin1Char(',')),
        worstTitles.join(QStringLiteral(", ")));
}

}  // namespace mirn
