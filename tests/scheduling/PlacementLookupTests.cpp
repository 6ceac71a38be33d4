// A day placement reads a task's allotments the same whether the request's maps cover the whole window or
// only its own tasks; and the pass for work due tomorrow, given a memo, looks at the list it is given
// rather than the one it was given before.
#include "MemoPlacementSupport.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacer.h"
#include "support/HeavyFortnight.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace mirn::test {
namespace {

using fixtures::FortnightPlacement;
using fixtures::HeavyFortnight;

std::vector<std::string> blockLines(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<std::string> lines;
    for (const ScheduledBlockRef& block : blocks) {
        lines.push_back(QStringLiteral("%1 %2+%3 %4 %5")
                            .arg(block->taskID())
                            .arg(block->scheduledTime().timeIntervalSinceReferenceDate(), 0, 'f', 3)
                            .arg(block->duration(), 0, 'f', 3)
                            .arg(block->portionLabel.value_or(QString()))
                            .arg(block->reasoning().value_or(QString()))
                            .toStdString());
    }
    return lines;
}

template <class Map>
Map onlyIDs(const Map& map, const std::set<QString>& ids)
{
    Map kept;
    for (const auto& entry : map) {
        if (ids.contains(entry.first))
            kept.insert(entry);
    }
    return kept;
}

// A short list under the window's allotment maps (far more entries than the list) is read entry by entry;
// under maps cut to its own tasks the same entries must come out: horizon portions and reserved seconds.
TEST(PlacementLookup, AShortListReadsTheSameAllotmentsUnderTheWindowsMapsAsUnderItsOwn)
{
    const HeavyFortnight fortnight = HeavyFortnight::make();
    ZonedEngine harness(fortnight);
    const FortnightPlacement placement = FortnightPlacement::make(fortnight, harness.engine);
    std::size_t placedDays = 0;
    for (std::size_t day = 0; day < placement.requests.size(); ++day) {
        SCOPED_TRACE(day);
        DayPlacementRequest wide = placement.requests[day];
        // The tasks with horizon portions and a few others.
        std::vector<UnifiedTask> shortList;
        std::set<QString> ids;
        for (const UnifiedTask& task : wide.tasks) {
            if (wide.horizonPortions.count(task.id()) || shortList.size() < 12) {
                shortList.push_back(task);
                ids.insert(task.id());
            }
        }
        wide.tasks = shortList;
        // Runs are composed only with the work-ahead cap off.
        wide.ignoresWorkAheadCap = true;
        ASSERT_GT(wide.reservedSeconds.size() + wide.horizonPortions.size(), 4 * wide.tasks.size() + 64)
            << "maps far larger than the list";
        DayPlacementRequest narrow = wide;
        narrow.horizonPortions = onlyIDs(wide.horizonPortions, ids);
        narrow.reservedSeconds = onlyIDs(wide.reservedSeconds, ids);

        const std::vector<std::string> fromWide = blockLines(harness.engine.placeDay(placement.dayEvents[day], wide));
        const std::vector<std::string> fromNarrow =
            blockLines(harness.engine.placeDay(placement.dayEvents[day], narrow));
        EXPECT_EQ(fromWide, fromNarrow);
        placedDays += fromWide.empty() ? 0 : 1;
    }
    EXPECT_GT(placedDays, 5u);
}

}  // namespace
}  // namespace mirn::test
