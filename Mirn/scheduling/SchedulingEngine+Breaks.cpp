#include "scheduling/SchedulingEngine.h"

#include <algorithm>
#include <cmath>

namespace mirn {

std::optional<SchedulingEngine::TimeInterval> SchedulingEngine::breakSeconds(TimeInterval after, double load)
{
    // A load that is not a number is not light work: it takes the middle tier's rest.
    if (!std::isfinite(load))
        load = kDefaultLoad;
    if (load < 0.3)
        return std::nullopt;
    const TimeInterval minimum = after < 1800.0 ? 180.0 : (after < 5400.0 ? 300.0 : 900.0);
    const TimeInterval maximum = load < 0.7 ? 600.0 : 1200.0;
    const TimeInterval raw = after * load * kRecovery;
    if (!std::isfinite(raw))
        return maximum;
    return std::min(std::max(raw, minimum), maximum);
}

std::vector<ScheduledBlockRef> SchedulingEngine::addingBreathingRoom(std::vector<ScheduledBlockRef> blocks,
                                                                     const std::vector<DateInterval>& gaps)
{
    for (const DateInterval& gap : gaps) {
        // Compared as written so a gap that is not a number never becomes a block.
        if (!(gap.duration() >= 1200.0))
            continue;
        ScheduledBlockRef room = ScheduledBlock::make(QString::fromLatin1(ScheduledBlock::kBreathingRoomTaskID), gap.start,
                                                      SchedulingState::suggested, gap.duration(), 0.0);
        room->isBreathingRoom = true;
        blocks.push_back(std::move(room));
    }
    sortBlocksByTime(blocks);
    return blocks;
}

}  // namespace mirn
