#include "state/MirnArch.h"

#include "calendar/CalendarManager.h"
#include "model/TaskMeta.h"
#include "platform/StoreError.h"

#include <QSet>

namespace mirn {

namespace {

struct OrphanCounts {
    qint64 deleted = 0;
    qint64 newlyMissing = 0;
    qint64 returned = 0;
};

// Judges every record against the reminders of the lists that were read: a missing reminder is first
// stamped, and its record deleted only when it is still missing a grace period later.
OrphanCounts orphanMetaSweep(const QSet<QString>& liveReminderIDs, const QSet<QString>& liveListIDs,
                             const std::vector<std::shared_ptr<TaskMeta>>& records, platform::ModelContext& context,
                             platform::Date now, platform::TimeInterval grace)
{
    OrphanCounts counts;
    for (const auto& record : records) {
        // A record deleted since it was fetched is no longer the sweep's to judge.
        if (record->modelContext() != &context || record->isDeleted())
            continue;
        const std::optional<platform::Date> stamp = record->reminderMissingSince();
        if (liveReminderIDs.contains(record->reminderID())) {
            if (stamp) {
                record->setReminderMissingSince(std::nullopt);
                ++counts.returned;
            }
            continue;
        }
        if (stamp && now < *stamp + grace)
            continue;
        const std::optional<QString> list = record->sourceListID();
        if (!list || !liveListIDs.contains(*list))
            continue;  // a list that was not read never costs its records
        if (!stamp) {
            record->setReminderMissingSince(now);
            ++counts.newlyMissing;
        } else {
            context.remove(record);
            ++counts.deleted;
        }
    }
    if (counts.deleted + counts.newlyMissing + counts.returned == 0)
        return counts;
    try {
        context.save();
    } catch (const platform::StoreError& error) {
        MirnArch::tasksLogger().error("orphan meta sweep: save failed: %{public}s", error.description());
        return {};
    }
    MirnArch::tasksLogger().notice(
        "orphan meta sweep: deleted=%{public}ld newly-missing=%{public}ld returned=%{public}ld of %{public}ld rows",
        counts.deleted, counts.newlyMissing, counts.returned, static_cast<qint64>(records.size()));
    return counts;
}

}  // namespace

void MirnArch::sweepOrphanTaskMeta(platform::ModelContext& context)
{
    std::vector<std::shared_ptr<TaskMeta>> records;
    try {
        records = context.fetch<TaskMeta>();
    } catch (const platform::StoreError&) {
        return;
    }
    sweepOrphanTaskMeta(context, records);
}

void MirnArch::sweepOrphanTaskMeta(platform::ModelContext& context, const std::vector<std::shared_ptr<TaskMeta>>& records)
{
    const std::vector<platform::Reminder>& reminders = calendarManager().reminders();
    // Hashed: over a large tasks folder this sweep follows the listing on the main thread.
    QSet<QString> live;
    live.reserve(static_cast<qsizetype>(reminders.size()));
    for (const platform::Reminder& reminder : reminders)
        live.insert(reminder.calendarItemIdentifier);
    if (!calendarManager().isRemindersAuthorized() || live.empty())
        return;
    // Reminders come list by list: a list id like the one before is not hashed again.
    QSet<QString> lists;
    const QString* previous = nullptr;
    for (const platform::Reminder& reminder : reminders) {
        if (!reminder.calendar)
            continue;
        const QString& list = reminder.calendar->calendarIdentifier;
        if (!previous || *previous != list)
            lists.insert(list);
        previous = &list;
    }
    orphanMetaSweep(live, lists, records, context, clock().now(), kOrphanGraceSeconds);
    // A task deleted while the program was not running (or before it took its events along) would
    // otherwise stay on every synced calendar.
    if (!hasSweptOrphanFocusEvents_) {
        hasSweptOrphanFocusEvents_ = true;
        calendarManager().removeOrphanFocusEvents(live);
    }
}

}  // namespace mirn
