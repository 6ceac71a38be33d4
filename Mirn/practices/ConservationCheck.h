#pragma once

#include "model/LearnedDurationModel.h"
#include "model/ScheduledBlock.h"

#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

// Accounts for every minute of work in a planned window: per task, the time it declares, the time the
// planner expects (declared corrected by the learned pace) and the time rendered as work blocks. A gap
// of more than a minute must be explained by work placed beyond the window or by a deferral reason;
// what is left is unaccounted. Pure functions, no state.
struct ConservationCheck {
    struct Row {
        QString id;
        QString title;                    // the identifier when no title is given
        double declared = 0.0;            // seconds the task declares
        double planned = 0.0;             // seconds the planner expects
        double rendered = 0.0;            // seconds of its work blocks in the window
        std::optional<QString> correctionNote;
        std::optional<QString> flag;
        double unaccountedSeconds = 0.0;
        double overrunSeconds = 0.0;      // rendered beyond what the work has

        bool operator==(const Row&) const = default;
    };
    struct Result {
        std::vector<Row> rows;
        double totalUnaccountedSeconds = 0.0;

        bool operator==(const Result&) const = default;
    };
    // The planner's expected seconds of a task and the basis of its learned correction.
    struct Planned {
        double seconds = 0.0;
        std::optional<DurationCorrectionSource> basis;
    };
    struct Input {
        std::set<QString> taskIDs;
        std::vector<ScheduledBlockRef> blocks;
        std::map<QString, QString> titles;
        std::map<QString, double> declaredSeconds;
        std::map<QString, Planned> plannedByTask;
        std::set<QString> noSlotIDs;
        std::set<QString> capacityDeferredIDs;
        std::set<QString> eveningEdgeDeferredIDs;
        std::map<QString, double> laterWeekSeconds;
        std::map<QString, double> heldBackSeconds;
        std::set<QString> pacingNoDayIDs;
        std::set<QString> sessionCeilingIDs;
        std::map<QString, QString> pooledSittingDays;  // day label of the sitting a share was pooled into
    };

    // One row per identifier of `taskIDs`.
    static Result check(const Input& input);
    // The blocks' task identifiers and the four sets together.
    static std::set<QString> taskIDsToCheck(const std::vector<ScheduledBlockRef>& workBlocks, const std::set<QString>& a,
                                            const std::set<QString>& b, const std::set<QString>& c, const std::set<QString>& d);
    // Not breaks, breathing room, calendar events or practice blocks; in order.
    static std::vector<ScheduledBlockRef> workBlocks(const std::vector<ScheduledBlockRef>& blocks);
    // Rows with unaccounted seconds, largest first (ties keep their order).
    static std::vector<Row> flaggedRows(const std::vector<Row>& rows);
    // Tasks rendered more than 60 s beyond their declared time, largest overrun first.
    static std::vector<Row> overAllocationRows(const std::vector<ScheduledBlockRef>& blocks, const std::map<QString, double>& declared,
                                               const std::map<QString, QString>& titles);
    // Seconds ÷ 60 rounded half away from zero; 0 when not finite or out of range.
    static int roundedMinutes(double seconds);
    // 45m, 2h, 1h 30m.
    static QString durationText(double seconds);
    static QString correctionNote(const DurationCorrectionSource& basis, double declared, double planned);
};

}  // namespace mirn
