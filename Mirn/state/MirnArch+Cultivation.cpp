/*
 * Works out how much of the paced practices fits on each day, and stores the practices chosen for
 * an evening as intent blocks. For the portions, the shared state is first gathered into a job,
 * and the job then computes from what it holds, so the two steps can run in different places. The
 * evening part works on the model context directly and brings the day's practice blocks in line
 * with the choices.
 */
#include "state/MirnArch.h"

#include "state/CultivationJob.h"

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

// The pacing covers several days even though one is asked for; the result is then looked up by the
// start of that day. A day without an entry gives an empty list.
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
    const std::shared_ptr<CultivationJob> job = cultivationJob(start, dayCount, logsFirstDay);
    if (!job)
        return {};
    // The open tasks are read only when there is a paced practice to place.
    return job->run(job->practices.empty() ? std::vector<UnifiedTask>{} : openWorkTasks());
}

// Gathers all that the pacing reads, so it must be called where the shared state may be read.
// Returns null when there is no speed profile, which callers must treat as no portions.
std::shared_ptr<CultivationJob> MirnArch::cultivationJob(platform::Date start, int dayCount, bool logsFirstDay)
{
    auto job = std::make_shared<CultivationJob>();
    const platform::Calendar current = calendar();
    job->calendar = current;
    job->dayStart = current.startOfDay(start);
    job->dayCount = std::max(1, dayCount);
    job->logsFirstDay = logsFirstDay;
    job->preferences = preferences().schedulingSnapshot(services_.energyProfile->endOfWorkHour(), clock().now(), current, defaults());

    // Capacities without learned durations or confirmed days; the paced seconds stand as free time.
    job->capacityEngine.calendarManager = weeklyEngine_.calendarManager;
    job->capacityEngine.heldEvents = weeklyEngine_.heldEvents;
    job->capacityEngine.heldEventsSpan = weeklyEngine_.heldEventsSpan;
    job->capacityEngine.schedulingEngine = schedulingEngine_;

    const std::shared_ptr<PersonalSpeedProfile> profile = ensurePersonalSpeedProfile();
    if (!profile) {
        schedulingLogger().info("cultivation: speed profile unavailable; 0 portions for day");
        return nullptr;
    }
    job->learned = profile->learnedDurationModel(clock().now());
    job->engine = schedulingEngine_;
    job->pacing.calendarManager = weeklyEngine_.calendarManager;
    job->pacing.schedulingEngine = schedulingEngine_;
    job->pacing.learnedDurations = job->learned;
    job->pacing.setAsideDaysByTask = setAsideDaysByTask();
    job->pacing.lockedDayByTask = lockedDayByTask();
    job->pacing.confirmedDays = committedDaysAhead();
    job->weekendOverride = weekendOverrideForCurrentWeek_;

    // Only paced practices get portions; their loads are classified here, so that the pacing reads
    // nothing shared when it runs elsewhere.
    const std::vector<Habit>& practices = habitStore().habits();
    // Counts all practices, paced or not, so it can be larger than the size of job->practices.
    job->practiceCount = practices.size();
    job->pacer = cultivationPacer();
    std::map<QString, double> loads;
    for (const Habit& practice : practices) {
        if (!practice.isPaced)
            continue;
        job->practices.push_back(practice);
        // Each name is classified once, even if several practices share it.
        if (job->pacer.loadFor && !loads.contains(practice.name))
            loads.emplace(practice.name, job->pacer.loadFor(practice.name));
    }
    if (job->pacer.loadFor) {
        // The classifier is replaced by a lookup in the loads just collected. A name that was not
        // among the paced practices gets 0.0.
        job->pacer.loadFor = [loads = std::move(loads)](const QString& name) {
            const auto load = loads.find(name);
            return load == loads.end() ? 0.0 : load->second;
        };
    }
    for (int offset = 0; offset < job->dayCount; ++offset) {
        // Days are stepped through the calendar and brought back to their start, so the keys match
        // those used for lookup even where a day is not 24 hours long.
        const platform::Date shifted = current.addingDays(offset, job->dayStart);
        if (!shifted.isFinite())
            continue;
        const platform::Date each = current.startOfDay(shifted);
        // The entry is created even when nothing is kept, so each valid day of the span has a set,
        // possibly empty.
        std::set<QString>& kept = job->keptByDay[each];
        for (const std::shared_ptr<IntentBlock>& intent : intentBlocks(each)) {
            if (const std::optional<QString> practice = intent->practiceID())
                kept.insert(*practice);
        }
    }
    return job;
}

// Makes the day's practice blocks match the choices and returns the block for each chosen
// practice. Without a model context it changes nothing and returns an empty map.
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
        // With A and B chosen and blocks A1, A2 and C1 on the day, A1 stays, A2 and C1 are
        // removed, and B is created below. Intent blocks without a practice are left alone.
        if (chosen.contains(*practice) && !keptByPractice.contains(*practice))
            keptByPractice.emplace(*practice, intent);
        else
            modelContext_->remove(intent);
    }

    const platform::Date now = clock().now();
    for (const EveningChoice& choice : choices) {
        // A block that was already there keeps its own title, minutes and load; the choice does
        // not overwrite them. The check also stops a practice chosen twice from getting two
        // blocks.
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
