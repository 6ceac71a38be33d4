/*
 * Checks which sittings of a dragged task remain after it lands. The landed one is kept, others
 * stay while the remaining work needs them, and blocks of other tasks are not touched. Results are
 * compared as labels of task and hour, in the order of the list.
 */
#include "state/DragSittingTrim.h"

#include "state/ArchHarness.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mirn;
using platform::Date;
using test::ArchHarness;
using test::berlin;

namespace {

Date trimHour(int hour)
{
    return berlin(2026, 3, 10, hour);
}

std::vector<QString> trimLabels(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<QString> list;
    // Gives the hours since midnight, so the sitting at 15:00 reads t@15.
    for (const ScheduledBlockRef& block : blocks)
        list.push_back(block->taskID() + QLatin1Char('@') + QString::number(block->scheduledTime().timeIntervalSince(trimHour(0)) / 3600));
    return list;
}

}  // namespace

TEST(DragSittingTrim, KeepsTheLandedSittingAndAsManyOthersAsTheRemainingWorkNeeds)
{
    // In schedule order: a sitting at 15:00, another task, the landed sitting at 10:00, one at 12:00.
    const std::vector<ScheduledBlockRef> blocks = {ArchHarness::block("t", trimHour(15), 3600), ArchHarness::block("o", trimHour(9), 1800),
                                                   ArchHarness::block("t", trimHour(10), 3600), ArchHarness::block("t", trimHour(12), 3600)};
    const std::vector<QString> all = trimLabels(blocks);
    struct Case {
        const char* name;
        Date landedStart;
        bool multiSitting;
        double remaining;
        std::vector<QString> expected;
    };
    // Remaining work is in seconds. Of 5400, the landed hour leaves 1800, so 12:00 stays and 15:00
    // goes. Of 3660, only 60 are left, which keeps no further sitting. With no landed match, the
    // first in list order is kept, 15:00, not the earliest. Zero or unknown work trims nothing
    // when several sittings are allowed.
    const std::vector<Case> cases = {
        {"one sitting keeps only the landed block", trimHour(10), false, 0.0, {"o@9", "t@10"}},
        {"no block at the landed start keeps the first", trimHour(11), false, 0.0, {"t@15", "o@9"}},
        {"the earliest other sitting stays while work remains", trimHour(10), true, 5400.0, {"o@9", "t@10", "t@12"}},
        {"a budget at the slack drops the rest", trimHour(10), true, 3660.0, {"o@9", "t@10"}},
        {"sittings exceeding the work by a minute stay", trimHour(10), true, 10740.0, all},
        {"all the work done", trimHour(10), true, 0.0, all},
        {"unknown remaining work", trimHour(10), true, std::numeric_limits<double>::quiet_NaN(), all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimLabels(MirnArch::trimSittingsAfterDrag(blocks, "t", c.landedStart, c.multiSitting, c.remaining)), c.expected);
    }

    // A task met once is left alone.
    EXPECT_EQ(trimLabels(trimDraggedSittings(blocks, "o", trimHour(12), false, 0.0)), all);

    // The block under way stays, and what it holds comes off the other sittings' budget.
    EXPECT_EQ(trimLabels(trimDraggedSittings(blocks, "t", trimHour(10), false, 0.0, blocks[0])), (std::vector<QString>{"t@15", "o@9", "t@10"}));
    // The sittings at 15:00 and 10:00 take 7200 of the 7260 seconds. The 60 left do not keep the
    // one at 12:00.
    EXPECT_EQ(trimLabels(trimDraggedSittings(blocks, "t", trimHour(10), true, 7260.0, blocks[0])), (std::vector<QString>{"t@15", "o@9", "t@10"}));
}
