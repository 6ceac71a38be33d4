#pragma once

#include "letters/LetterFacts.h"
#include "scheduling/OverflowRemedies.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mirn {

class ScheduledBlock;
class UnifiedTask;

// Whether a deadline at risk can be helped today, and how: the day's spare capacity is weighed
// against the task's estimate, and today's practice and intent blocks are what could give way.
namespace RiskTriage {

using BlockRef = std::shared_ptr<ScheduledBlock>;

// Seconds of open work planned: breaks, breathing room, events, practice, recovery and intent blocks
// do not count, nor does anything completed.
double plannedWork(const std::vector<BlockRef>& todayBlocks);
// The task's estimate, 30 minutes when it is unknown.
double estimate(const QString& taskID, const std::vector<UnifiedTask>& tasks);
// Today's open practice and intent blocks as (task id, title); the title falls back to the
// reminder's, then to "it".
std::vector<std::pair<QString, QString>> intentSubjects(const std::vector<BlockRef>& todayBlocks,
                                                        const std::vector<UnifiedTask>& tasks);
std::optional<RiskRemedy> remedy(const LetterFacts::DeadlineRisk& risk, double capacitySeconds,
                                 const std::vector<BlockRef>& todayBlocks, const std::vector<UnifiedTask>& tasks);

}  // namespace RiskTriage

}  // namespace mirn
