#include "ScheduleHarness.h"

#include "state/MirnArch.h"

#include <functional>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::ScheduleHarness;
using test::workBlock;

// The plan the week grid last presented is kept as copies, so that a block edited in place after it
// was shown can still be told apart from what was shown. A block presented again unchanged keeps its
// copy; one edited in any field gets a fresh one; the live block itself is never kept.
TEST(WeekPresentedPlan, KeepsCopiesAndRenewsOnlyTheEditedOnes)
{
    const std::vector<std::pair<const char*, std::function<void(ScheduledBlock&)>>> edits = {
        {"start", [](ScheduledBlock& block) { block.setScheduledTime(block.scheduledTime() + 600); }},
        {"draft state", [](ScheduledBlock& block) { block.setDraftState(DraftState::sealed); }},
        {"title", [](ScheduledBlock& block) { block.taskTitle = QStringLiteral("Renamed"); }},
        {"pinned", [](ScheduledBlock& block) { block.isPinned = true; }},
        {"due date", [](ScheduledBlock& block) { block.dueDate = block.scheduledTime() + 86400; }},
        {"last field", [](ScheduledBlock& block) { block.conflictingEventName = QStringLiteral("Standup"); }},
    };
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        ScheduleHarness h;
        ScheduledBlockRef kept = workBlock("a", h.at(3, 6, 15), 60, QStringLiteral("Draft"));
        ScheduledBlockRef edited = workBlock("b", h.at(3, 7, 10), 60, QStringLiteral("Review"));
        // As a test or a bench may set it: the live blocks themselves.
        h.state->lastPresentedSchedule = {kept, edited};
        h.state->presentSchedule({kept, edited});
        const std::vector<ScheduledBlockRef> first = h.state->lastPresentedSchedule;
        ASSERT_EQ(first.size(), 2u);
        EXPECT_NE(first[0].get(), kept.get());
        EXPECT_NE(first[1].get(), edited.get());
        EXPECT_TRUE(MirnArch::sameBlockContent(*first[0], *kept));

        edit(*edited);
        EXPECT_FALSE(MirnArch::sameBlockContent(*first[1], *edited));
        h.state->presentSchedule({kept, edited});
        const std::vector<ScheduledBlockRef>& second = h.state->lastPresentedSchedule;
        ASSERT_EQ(second.size(), 2u);
        EXPECT_EQ(second[0].get(), first[0].get()) << "an unchanged block keeps its copy";
        EXPECT_NE(second[1].get(), first[1].get());
        EXPECT_NE(second[1].get(), edited.get());
        EXPECT_TRUE(MirnArch::sameBlockContent(*second[1], *edited));
        EXPECT_EQ(first[1]->taskTitle, QStringLiteral("Review")) << "the copy shown before is left as it was";
    }
}

}  // namespace
}  // namespace mirn
