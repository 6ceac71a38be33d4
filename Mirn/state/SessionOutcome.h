#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QLatin1StringView>
#include <vector>

namespace mirn {

class ScheduledBlock;

// The stored outcomes of a sitting (plain text in the sitting records; nothing reads them back as an
// enumeration).
namespace SittingOutcome {
inline constexpr QLatin1StringView completedTask{"completedTask"};
inline constexpr QLatin1StringView ranToPlannedEnd{"ranToPlannedEnd"};
inline constexpr QLatin1StringView ranPast{"ranPast"};
inline constexpr QLatin1StringView stoppedEarly{"stoppedEarly"};
inline constexpr QLatin1StringView unknown{"unknown"};
}  // namespace SittingOutcome

// Whether a sitting's times came from the running timer or were inferred afterwards.
namespace SittingProvenance {
inline constexpr QLatin1StringView inferred{"inferred"};
inline constexpr QLatin1StringView measured{"measured"};
}  // namespace SittingProvenance

// A sitting within a minute of its plan, either way, ran to its planned end.
inline constexpr double kSittingOutcomeToleranceSeconds = 60.0;

// End minus start, never below 0 (also for times that are no number).
double sittingWallSeconds(platform::Date start, platform::Date end);

// The outcome of a sitting judged by its wall time against its plan: a finished task wins, a plan
// without length is unknown, then past or short of the plan by more than a minute.
QLatin1StringView sittingOutcome(double plannedSeconds, double wallSeconds, bool completedTask);

struct SittingChainPosition {
    int index = 0;  // from 0
    int count = 1;  // at least 1

    bool operator==(const SittingChainPosition&) const = default;
};

// The block's place among the task's work blocks of its day. `candidates` are searched in order (the
// first block of an id counts, later copies not); blocks of the same start keep that order. The block
// itself is counted last when no candidate stands for it.
SittingChainPosition sittingChainPosition(const ScheduledBlock& block, const std::vector<const ScheduledBlock*>& candidates,
                                          const platform::Calendar& calendar);

}  // namespace mirn
