/*
 * Collects the entity descriptions of the sixteen model classes and joins them with the version
 * identifier into the single schema object. models() builds a new vector on each call, while
 * schema() calls it once and keeps the result.
 */
#include "model/MirnSchemaV7.h"

#include "model/ActivityLog.h"
#include "model/ChronotypeProfile.h"
#include "model/CognitiveBudget.h"
#include "model/DailyFocusSummary.h"
#include "model/FocusSession.h"
#include "model/FocusTask.h"
#include "model/IntentBlock.h"
#include "model/MirnBlock.h"
#include "model/MirnSchedule.h"
#include "model/PersonalSpeedProfile.h"
#include "model/SittingRecord.h"
#include "model/TaskMeta.h"
#include "model/TimeBlock.h"
#include "model/UserEnergyProfile.h"
#include "model/UserList.h"
#include "model/WeeklyGoal.h"

namespace mirn {

std::vector<const platform::EntityDescription*> MirnSchemaV7::models()
{
    // The vector holds addresses, not copies, so the descriptions must outlive the schema.
    // PersonalSpeedProfile, for one, ensures this with a function-local static.
    return {
        &FocusTask::entityDescription(),
        &UserEnergyProfile::entityDescription(),
        &TimeBlock::entityDescription(),
        &ActivityLog::entityDescription(),
        &ChronotypeProfile::entityDescription(),
        &CognitiveBudget::entityDescription(),
        &MirnSchedule::entityDescription(),
        &MirnBlock::entityDescription(),
        &FocusSession::entityDescription(),
        &TaskMeta::entityDescription(),
        &DailyFocusSummary::entityDescription(),
        &UserList::entityDescription(),
        &WeeklyGoal::entityDescription(),
        &PersonalSpeedProfile::entityDescription(),
        &IntentBlock::entityDescription(),
        &SittingRecord::entityDescription(),
    };
}

const platform::ModelSchema& MirnSchemaV7::schema()
{
    // Built on the first call; C++ lets only one thread run this initialisation, and later callers
    // get the same object.
    static const platform::ModelSchema schema(versionIdentifier(), models());
    return schema;
}

}  // namespace mirn
