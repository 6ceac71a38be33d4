#pragma once

// Placing the heavy fortnight with a shared placement memo, and with fresh ones, to compare the two.
#include "SchedulingTestSupport.h"

#include "scheduling/DayPlacer.h"
#include "support/HeavyFortnight.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mirn::test {

// An engine whose calendar the test may change between placements.
struct ZonedEngine {
    explicit ZonedEngine(const fixtures::HeavyFortnight& fortnight)
        : calendar(fortnight.calendar), clock(fortnight.windowStart + 7 * 3600.0),
          engine(fatigue, profile, clock, [this] { return calendar; }, VectorProjection::sharedPointer())
    {
    }

    platform::Calendar calendar;
    platform::ManualClock clock;
    platform::DefaultsStore defaults{QStringLiteral("placement-memo")};
    FatigueTracker fatigue{nullptr, clock, [this] { return calendar; }};
    EnergyProfileManager profile{defaults};
    SchedulingEngine engine;
};

// Every day's blocks placed with `memo` (fresh memos when null), one line each: the day, task, start and
// length, then what `detail` says of the block.
inline std::vector<std::string> placedLines(fixtures::FortnightPlacement& placement, SchedulingEngine& engine,
                                            const std::shared_ptr<DayPlacementMemo>& memo,
                                            const std::function<QString(const ScheduledBlock&)>& detail)
{
    for (DayPlacementRequest& request : placement.requests)
        request.memo = memo;
    std::vector<std::string> lines;
    const std::vector<std::vector<ScheduledBlockRef>> days = placement.place(engine);
    for (std::size_t day = 0; day < days.size(); ++day) {
        for (const ScheduledBlockRef& block : days[day]) {
            lines.push_back(QStringLiteral("%1 %2 %3+%4 %5")
                                .arg(day)
                                .arg(block->taskID())
                                .arg(block->scheduledTime().timeIntervalSinceReferenceDate(), 0, 'f', 3)
                                .arg(block->duration(), 0, 'f', 3)
                                .arg(detail(*block))
                                .toStdString());
        }
    }
    return lines;
}

}  // namespace mirn::test
