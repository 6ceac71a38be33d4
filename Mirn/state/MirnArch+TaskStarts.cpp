/*
 * Brings pending task-start notifications in line with the sealed schedules: the requested days
 * are narrowed to sealed ones, captured with their done tasks, then handed to the scheduler once
 * the pending requests arrive.
 */
#include "state/MirnArch.h"

#include "letters/NotificationScheduler.h"

#include <QPointer>

namespace mirn {

void MirnArch::armTaskStarts(const std::set<platform::Date>& days, bool armedOnly)
{
    NotificationScheduler* scheduler = activeNotificationScheduler();
    if (!scheduler)
        return;
    struct DayToArm {
        platform::Date day;
        std::vector<ScheduledBlockRef> blocks;
        std::set<QString> doneBy;
    };
    std::vector<DayToArm> sealed;
    for (const platform::Date day : days) {
        // A day with no sealed schedule is skipped, so its pending requests are neither renewed
        // nor removed.
        if (const auto entry = sealedSchedules.find(day); entry != sealedSchedules.end())
            sealed.push_back(DayToArm{day, entry->second, doneByTaskIDs(entry->second)});
    }
    if (sealed.empty())
        return;
    const bool taskStartsOn = preferences().taskStartNotificationsEnabled;
    // The callback works from the days and setting captured here, and QPointer lets it notice a
    // scheduler destroyed in the meantime.
    scheduler->center().getPendingRequests([scheduler = QPointer<NotificationScheduler>(scheduler), sealed = std::move(sealed),
                                            taskStartsOn, armedOnly](const std::vector<platform::NotificationRequest>& pending) {
        if (!scheduler)
            return;
        for (const DayToArm& each : sealed) {
            // With armedOnly, a day holding no task starts among the pending requests stays
            // unarmed.
            if (armedOnly && !scheduler->holdsTaskStarts(each.day, pending))
                continue;
            if (taskStartsOn)
                scheduler->scheduleTaskStarts(each.day, each.blocks, each.doneBy, pending);
            else
                scheduler->removeTaskStarts(each.day, pending);
        }
    });
}

// The result can be passed to armTaskStarts to cover every sealed day.
std::set<platform::Date> MirnArch::sealedDays() const
{
    std::set<platform::Date> days;
    for (const auto& entry : sealedSchedules)
        days.insert(entry.first);
    return days;
}

}  // namespace mirn
