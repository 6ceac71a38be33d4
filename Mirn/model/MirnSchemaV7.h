#pragma once

#include "platform/ModelSchema.h"

#include <QString>
#include <vector>

namespace mirn {

// The one versioned schema of the object store: version 7.0.0 and its sixteen model classes in
// their fixed order. There is no earlier version and no migration plan.
class MirnSchemaV7 {
public:
    MirnSchemaV7() = delete;

    static QString versionIdentifier() { return QStringLiteral("7.0.0"); }
    // FocusTask, UserEnergyProfile, TimeBlock, ActivityLog, ChronotypeProfile, CognitiveBudget,
    // MirnSchedule, MirnBlock, FocusSession, TaskMeta, DailyFocusSummary, UserList, WeeklyGoal,
    // PersonalSpeedProfile, IntentBlock, SittingRecord.
    static std::vector<const platform::EntityDescription*> models();
    // The schema the store is opened with, built once.
    static const platform::ModelSchema& schema();
};

}  // namespace mirn
