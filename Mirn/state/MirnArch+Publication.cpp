#include "state/MirnArch.h"

#include "state/ScheduleRecords.h"

#include <QTimer>

#include <utility>

namespace mirn {

namespace {

// From this many tasks on, a publication audits in a later turn.
constexpr std::size_t kDeferredAuditTasks = 400;

// Breaks, breathing room and calendar events are never compared, mirrored or summed.
bool isPublicationMarkerOrEvent(const ScheduledBlock& block)
{
    return block.isBreak || block.isBreathingRoom.value_or(false) || block.isCalendarEvent;
}

}  // namespace

void MirnArch::publishScheduleChange(const std::set<QString>& affectedTaskIDs, bool showsUndoBanner,
                                     const std::vector<ScheduledBlockRef>& previousList,
                                     const std::vector<ScheduledBlockRef>& newList)
{
    // Callers often hand `ghostBlocks` itself, which the overlap repair replaces: work on copies.
    const std::vector<ScheduledBlockRef> previousBlocks = previousList;
    const std::vector<ScheduledBlockRef> newBlocks = newList;
    const std::set<QString> tasks = affectedTaskIDs.empty() ? changedTaskIDs(previousBlocks, newBlocks) : affectedTaskIDs;
    if (!tasks.empty())
        setScheduleAnimationEvent(ScheduleAnimationEvent::make(tasks, showsUndoBanner, previousBlocks));
    setScheduleRevision(scheduleRevision_ + 1);
    scheduleFocusCalendarSync(previousBlocks, newBlocks);
    if (const qint64 pairs = overlapPairCount(newBlocks); pairs > 0)
        applyOverlapRepair(newBlocks, pairs);
    followDailyLetter();
    if (unifiedTasks_.size() < kDeferredAuditTasks) {
        auditOverAllocation();
        return;
    }
    // Over a long task list the audit (a log line) takes a turn of its own after the publication, once
    // for a burst of them.
    auto* audit = findChild<QTimer*>(QStringLiteral("overAllocationAudit"), Qt::FindDirectChildrenOnly);
    if (!audit) {
        audit = new QTimer(this);
        audit->setObjectName(QStringLiteral("overAllocationAudit"));
        audit->setSingleShot(true);
        audit->setInterval(0);
        connect(audit, &QTimer::timeout, this, [this] { auditOverAllocation(); });
    }
    if (!audit->isActive())
        audit->start();
}

std::map<QString, std::vector<ScheduledBlockRef>> MirnArch::blocksByTask(const std::vector<ScheduledBlockRef>& blocks)
{
    std::map<QString, std::vector<ScheduledBlockRef>> byTask;
    for (const ScheduledBlockRef& block : blocks)
        byTask[block->taskID()].push_back(block);
    return byTask;
}

std::map<QString, double> MirnArch::openSecondsByTask(const std::vector<ScheduledBlockRef>& blocks)
{
    std::map<QString, double> seconds;
    for (const ScheduledBlockRef& block : blocks) {
        if (!isPublicationMarkerOrEvent(*block) && !block->isCompleted)
            seconds[block->taskID()] += block->duration();
    }
    return seconds;
}

void MirnArch::scheduleFocusCalendarSync(const std::vector<ScheduledBlockRef>& previous, const std::vector<ScheduledBlockRef>& next)
{
    if (!calendarManager().isCalendarAuthorized())
        return;
    const platform::Calendar current = calendar();
    for (const auto* list : {&previous, &next}) {
        for (const ScheduledBlockRef& block : *list) {
            if (!isPublicationMarkerOrEvent(*block) && block->scheduledTime().isFinite())
                pendingFocusCalendarSyncDays.insert(current.startOfDay(block->scheduledTime()));
        }
    }
    if (pendingFocusCalendarSyncDays.empty())
        return;
    // Each change restarts the wait, so a burst of changes is mirrored in one pass.
    if (focusCalendarSyncTask)
        clock().cancel(*focusCalendarSyncTask);
    focusCalendarSyncTask.reset();
    const quint64 generation = ++focusCalendarSyncGeneration;
    QPointer<MirnArch> self(this);
    focusCalendarSyncTask = clock().scheduleAfter(kFocusCalendarSyncDelay, this, [self, generation] {
        if (!self || self->focusCalendarSyncGeneration != generation)
            return;
        self->focusCalendarSyncTask.reset();
        self->mirrorNextPendingDay(generation);
    });
}

void MirnArch::mirrorNextPendingDay(quint64 generation)
{
    // A newer publication took over: its pass mirrors what is still pending.
    if (focusCalendarSyncGeneration != generation || pendingFocusCalendarSyncDays.empty() || !focusCalendarMirror)
        return;
    const platform::Date day = *pendingFocusCalendarSyncDays.begin();
    QPointer<MirnArch> self(this);
    focusCalendarMirror(day, [self, day, generation] {
        if (!self)
            return;
        // The day leaves the queue only once its seal returned, whichever pass is current.
        self->pendingFocusCalendarSyncDays.erase(day);
        if (self->focusCalendarSyncGeneration != generation || self->pendingFocusCalendarSyncDays.empty())
            return;
        // The next day in a turn of its own, so that a fortnight of writes never holds the window.
        self->clock().scheduleAfter(0.0, self.data(), [self, generation] {
            if (self)
                self->mirrorNextPendingDay(generation);
        });
    });
}

void MirnArch::mirrorPendingDaysNow()
{
    if (focusCalendarSyncTask)
        clock().cancel(*focusCalendarSyncTask);
    focusCalendarSyncTask.reset();
    if (focusCalendarRetryTask)
        clock().cancel(*focusCalendarRetryTask);
    focusCalendarRetryTask.reset();
    // A pass on its way stops after its current seal.
    ++focusCalendarSyncGeneration;
    pendingFocusCalendarSyncDays.insert(focusCalendarFailedDays.begin(), focusCalendarFailedDays.end());
    if (!focusCalendarMirror || !calendarManager().isCalendarAuthorized())
        return;
    const std::set<platform::Date> days = std::exchange(pendingFocusCalendarSyncDays, {});
    for (const platform::Date day : days)
        focusCalendarMirror(day, {});  // no completion: the day is written whole
}

}  // namespace mirn
