#include "state/MirnArch.h"

#include "model/IntentBlock.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "platform/StoreError.h"
#include "practices/CultivationPortions.h"
#include "practices/HabitStore.h"
#include "rhythm/EnergyProfileManager.h"
#include "state/PracticeProgress.h"

#include <QLocale>
#include <QUuid>
#include <algorithm>

namespace mirn {

std::vector<CultivationPacer::CultivationPortion> MirnArch::cultivationPortions(platform::Date day)
{
    const platform::Calendar current = calendar();
    const platform::Date dayStart = current.startOfDay(day);
    const auto byDay = cultivationPortionsByDay(day, cultivationDayCount(day, current), true);
    const auto entry = byDay.find(dayStart);
    return entry == byDay.end() ? std::vector<CultivationPacer::CultivationPortion>{} : entry->second;
}

std::map<platform::Date, std::vector<CultivationPacer::CultivationPortion>>
MirnArch::cultivationPortionsByDay(platform::Date start, int dayCount, bool logsFirstDay)
{
    const platform::Calendar current = calendar();
    const platform::Date dayStart = current.startOfDay(start);
    dayCount = std::max(1, dayCount);
    const SchedulingPreferencesSnapshot snapshot = preferences().schedulingSnapshot(
        services_.energyProfile->endOfWorkHour(), clock().now(), current, defaults());

    // Capacities without learned durations or confirmed days; the paced seconds stand as free time.
    WeeklyPacingEngine capacityEngine;
    capacityEngine.calendarManager = weeklyEngine_.calendarManager;
    capacityEngine.heldEvents = weeklyEngine_.heldEvents;
    capacityEngine.heldEventsSpan = weeklyEngine_.heldEventsSpan;
    capacityEngine.schedulingEngine = schedulingEngine_;
    const WeeklyPacingEngine::DayCapacities capacities = capacityEngine.dayCapacities(dayStart, dayCount, snapshot);
    const WeeklyPacingEngine::DayMap& freeSeconds = capacities.pacedSeconds;

    const std::shared_ptr<PersonalSpeedProfile> profile = ensurePersonalSpeedProfile();
    if (!profile) {
        schedulingLogger().info("cultivation: speed profile unavailable; 0 portions for day");
        return {};
    }
    const LearnedDurationModel learned = profile->learnedDurationModel(clock().now());

    const UserPreferences prefs = preferences();
    std::set<QString> nonWorkLists = prefs.justReminderListIDs;
    nonWorkLists.insert(prefs.hiddenTasksPageListIDs.begin(), prefs.hiddenTasksPageListIDs.end());
    const std::vector<UnifiedTask> work = ReminderListSets::workTasks(incompleteTasks(), nonWorkLists);

    WeeklyPacingEngine pacing;
    pacing.calendarManager = weeklyEngine_.calendarManager;
    pacing.schedulingEngine = schedulingEngine_;
    pacing.learnedDurations = learned;
    pacing.setAsideDaysByTask = setAsideDaysByTask();
    pacing.lockedDayByTask = lockedDayByTask();
    pacing.confirmedDays = committedDaysAhead();
    const WeeklyPacingEngine::AssignmentResult assignment =
        pacing.assignTasks(work, dayStart, dayCount, freeSeconds, snapshot, weekendOverrideForCurrentWeek_, {}, {}, true, true,
                           capacities.longestFreeSeconds, capacities.freeSeconds);

    std::map<platform::Date, std::vector<CultivationDealtTask>> dealt;
    for (const auto& [assignedDay, tasks] : assignment.assignments) {
        std::vector<CultivationDealtTask>& list = dealt[current.startOfDay(assignedDay)];
        for (const UnifiedTask& task : tasks) {
            const TaskMeta* meta = task.meta().get();
            const double seconds = schedulingEngine_->pacedSecondsForDay(*task.reminder(), meta, assignedDay, &freeSeconds, &learned);
            list.push_back(CultivationDealtTask{seconds, meta && meta->cognitiveLoad() ? *meta->cognitiveLoad() : 0.5});
        }
    }
    const CultivationWorkLoad load = cultivationWorkLoad(dealt);

    const std::vector<Habit>& practices = habitStore().habits();
    const auto paced =
        cultivationPacer().portionsByDay(practices, load.committedCU, freeSeconds, load.plannedMinutes, current);
    // Each day without the practices it already holds an intent block for.
    std::map<platform::Date, std::vector<CultivationPacer::CultivationPortion>> byDay;
    for (int offset = 0; offset < dayCount; ++offset) {
        const platform::Date shifted = current.addingDays(offset, dayStart);
        if (!shifted.isFinite())
            continue;
        const platform::Date each = current.startOfDay(shifted);
        std::set<QString> kept;
        for (const std::shared_ptr<IntentBlock>& intent : intentBlocks(each)) {
            if (const std::optional<QString> practice = intent->practiceID())
                kept.insert(*practice);
        }
        const auto entry = paced.find(each);
        std::vector<CultivationPacer::CultivationPortion> portions =
            entry == paced.end() ? std::vector<CultivationPacer::CultivationPortion>{} : portionsWithoutKept(entry->second, kept);
        if (offset == 0 && logsFirstDay) {
            const QString dayText = QLocale().toString(each.toQDateTime().toTimeZone(current.timeZone()), QStringLiteral("MMM d"));
            schedulingLogger().info("cultivation: day=%{public}s habits=%{public}ld portions=%{public}ld kept=%{public}ld", dayText,
                                    static_cast<qint64>(practices.size()), static_cast<qint64>(portions.size()),
                                    static_cast<qint64>(kept.size()));
        }
        if (!portions.empty())
            byDay[each] = std::move(portions);
    }
    return byDay;
}

std::map<QString, std::shared_ptr<IntentBlock>> MirnArch::keepEveningPractices(const std::vector<EveningChoice>& choices,
                                                                               platform::Date day)
{
    std::map<QString, std::shared_ptr<IntentBlock>> keptByPractice;
    if (!modelContext_)
        return keptByPractice;
    const platform::Date blockDay = calendar().startOfDay(day);
    std::set<QString> chosen;
    for (const EveningChoice& choice : choices)
        chosen.insert(choice.practiceID);

    // intentBlocks() gives the day's blocks oldest first, so the first of each practice is the one kept.
    for (const std::shared_ptr<IntentBlock>& intent : intentBlocks(blockDay)) {
        const std::optional<QString> practice = intent->practiceID();
        if (!practice)
            continue;
        if (chosen.contains(*practice) && !keptByPractice.contains(*practice))
            keptByPractice.emplace(*practice, intent);
        else
            modelContext_->remove(intent);
    }

    const platform::Date now = clock().now();
    for (const EveningChoice& choice : choices) {
        if (keptByPractice.contains(choice.practiceID))
            continue;
        auto intent = std::make_shared<IntentBlock>();
        intent->setId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        intent->setTitle(choice.title);
        intent->setSpecificSubject(std::nullopt);
        intent->setDurationMinutes(choice.minutes);
        intent->setDay(blockDay);
        intent->setPracticeID(choice.practiceID);
        intent->setIsKept(true);
        intent->setCognitiveLoad(choice.load);
        intent->setCreatedAt(now);
        modelContext_->insert(intent);
        keptByPractice.emplace(choice.practiceID, intent);
    }
    try {
        modelContext_->save();
    } catch (const platform::StoreError&) {
        // Ignored: the blocks stay in the context for its next successful save.
    }
    return keptByPractice;
}

}  // namespace mirn
