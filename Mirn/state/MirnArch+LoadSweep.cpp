#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "platform/StoreError.h"

namespace mirn {

void MirnArch::scheduleLoadSweep(bool includeFamilyReconcile)
{
    if (loadSweepInFlight || !modelContext_)
        return;
    const bool modelAvailable = services_.foundationModelStatus().isActive();
    if (lastSeenModelAvailability != modelAvailable) {
        lastSeenModelAvailability = modelAvailable;
        loadSweepConverged = false;
    }
    if (!modelAvailable)
        return;
    if (loadSweepConverged && !includeFamilyReconcile)
        return;
    if (loadSweepCandidates(*modelContext_, refiningTaskIDs_).empty() && !includeFamilyReconcile) {
        loadSweepConverged = true;
        return;
    }
    // The sweep itself talks to the on-device model's background classifier, which no build for this
    // platform has; the status above never reports the model active here.
    tasksLogger().debug("load sweep: no background classifier in this build; sweep skipped");
}

std::vector<std::shared_ptr<TaskMeta>> MirnArch::loadSweepCandidates(platform::ModelContext& context,
                                                                     const std::set<QString>& excluding) const
{
    std::vector<std::shared_ptr<TaskMeta>> records;
    try {
        records = context.fetch<TaskMeta>();
    } catch (const platform::StoreError&) {
        return {};
    }
    std::vector<std::shared_ptr<TaskMeta>> candidates;
    for (auto& record : records) {
        if (record->classificationSource() == QStringLiteral("foundationModel") || excluding.contains(record->reminderID()))
            continue;
        candidates.push_back(std::move(record));
    }
    return candidates;
}

}  // namespace mirn
