#include "state/MirnArch.h"

#include "letters/LetterboxStore.h"
#include "model/PersonalSpeedProfile.h"
#include "scheduling/OverflowNoRoom.h"

namespace mirn {

LetterboxStore& MirnArch::activeLetterbox() const
{
    return letterbox ? *letterbox : LetterboxStore::shared();
}

std::set<QString> MirnArch::reconcileNoRoomLetters(const std::vector<QString>& flaggedIDs, const std::vector<UnifiedTask>& openTasks,
                                                   const std::vector<ScheduledBlockRef>& blocks,
                                                   const std::map<QString, double>& noRoomSeconds,
                                                   const std::map<QString, double>& pastDueByTask,
                                                   const std::set<QString>& consideredIDs, platform::Date now, bool pastEdge,
                                                   const std::optional<SchedulingPreferencesSnapshot>& givenPreferences)
{
    const platform::Calendar current = calendar();
    std::map<QString, double> placedByTask;
    for (const ScheduledBlockRef& block : blocks) {
        const bool placed = !block->isBreak && block->isBreathingRoom != true && !block->isCalendarEvent && !block->isCompleted;
        if (placed)
            placedByTask[block->taskID()] += block->duration();
    }
    std::map<QString, const UnifiedTask*> openByID;
    for (const UnifiedTask& task : openTasks)
        openByID.try_emplace(task.id(), &task);

    std::optional<LearnedDurationModel> learned;
    if (!flaggedIDs.empty()) {
        if (const auto profile = ensurePersonalSpeedProfile())
            learned = profile->learnedDurationModel(now);
    }
    const SchedulingPreferencesSnapshot snapshot = givenPreferences ? *givenPreferences : schedulingPreferences();
    const platform::Date todayStart = current.startOfDay(now);

    // A promise of a next day needs a day with working time among the next thirteen.
    bool promise = false;
    if (!flaggedIDs.empty()) {
        for (int offset = 1; offset <= 13 && !promise; ++offset) {
            const platform::Date day = current.addingDays(offset, todayStart);
            if (!day.isFinite())
                continue;
            promise = !snapshot.availability.day(day, snapshot.availabilityExceptions, current).freeIntervals().empty();
        }
    }
    std::set<QString> openIDs;
    for (const UnifiedTask& task : openTasks) {
        if (!task.isCompleted())
            openIDs.insert(task.id());
    }

    std::vector<NoRoomFact> facts;
    for (const QString& id : flaggedIDs) {
        const auto found = openByID.find(id);
        if (found == openByID.end())
            continue;
        const UnifiedTask& task = *found->second;
        double seconds = 0.0;
        if (const auto known = noRoomSeconds.find(id); known != noRoomSeconds.end()) {
            seconds = known->second;
        } else if (!pastDueByTask.contains(id)) {
            const double remaining =
                schedulingEngine_->remainingSeconds(*task.reminder(), task.meta().get(), learned ? &*learned : nullptr);
            const auto placed = placedByTask.find(id);
            seconds = std::max(0.0, remaining - (placed == placedByTask.end() ? 0.0 : placed->second));
        }
        const std::optional<platform::Date> due = reminderDueDate(*task.reminder());
        const bool notOverdue = !(due && current.startOfDay(*due) < todayStart);
        const auto late = pastDueByTask.find(id);
        facts.push_back(NoRoomFact{id, task.title(), seconds, notOverdue && promise, late == pastDueByTask.end() ? 0.0 : late->second});
    }

    LetterboxStore& store = activeLetterbox();
    const std::vector<Letter> existing = store.letters();
    const NoRoomFact::LetterChanges plan = NoRoomFact::letterPlan(facts, existing, pastEdge, now, consideredIDs, openIDs, current);

    QSet<QString> superseded;
    if (!pastEdge) {
        QSet<QString> wanted;
        for (const NoRoomFact& fact : facts) {
            if (fact.seconds >= NoRoomFact::kThresholdSeconds && openIDs.contains(fact.taskID))
                wanted.insert(QString::fromLatin1(ShortfallLetters::kKeyPrefix) + fact.taskID);
        }
        for (const Letter& letter : existing) {
            if (letter.producerKey && wanted.contains(*letter.producerKey))
                superseded.insert(*letter.producerKey);
        }
    }
    if (plan.added.empty() && plan.takeDownKeys.isEmpty() && superseded.isEmpty())
        return {};
    QSet<QString> removing(plan.takeDownKeys.begin(), plan.takeDownKeys.end());
    removing.unite(superseded);
    store.merge(plan.added, removing);
    schedulingLogger().notice("no-room letters: %{public}ld written, %{public}ld taken down, %{public}ld deadline line(s) superseded, "
                              "from %{public}ld flagged",
                              static_cast<qint64>(plan.added.size()), static_cast<qint64>(plan.takeDownKeys.size()),
                              static_cast<qint64>(superseded.size()), static_cast<qint64>(flaggedIDs.size()));
    std::set<QString> written;
    for (const Letter& letter : plan.added)
        written.insert(letter.producerKey.value_or(QString()));
    return written;
}

void MirnArch::refreshNoRoomLetters(const std::set<QString>& excluding, platform::Date now)
{
    const UserPreferences prefs = preferences();
    std::vector<UnifiedTask> open;
    for (const UnifiedTask& task : unifiedTasks_) {
        if (task.isCompleted() || excluding.contains(task.id()))
            continue;
        const QString list = task.listIdentifier();
        if (prefs.justReminderListIDs.contains(list) || prefs.hiddenTasksPageListIDs.contains(list))
            continue;
        open.push_back(task);
    }
    const SchedulingPreferencesSnapshot snapshot = schedulingPreferences();
    const std::optional<platform::Date> edge = schedulingEngine_->effectiveEdge(now, snapshot, calendar());
    const bool pastEdge = edge && now > *edge;
    reconcileNoRoomLetters({}, open, {}, {}, {}, {}, now, pastEdge, std::nullopt);
    if (pastEdge)
        return;
    std::set<QString> openIDs;
    for (const UnifiedTask& task : open)
        openIDs.insert(task.id());
    LetterboxStore& store = activeLetterbox();
    const QStringList keys = ShortfallLetters::takeDownAll(store.letters(), {}, openIDs);
    if (!keys.isEmpty())
        store.merge({}, QSet<QString>(keys.begin(), keys.end()));
}

}  // namespace mirn
