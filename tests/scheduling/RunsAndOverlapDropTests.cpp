/*
 * Checks how work is grouped into runs and how work under calendar events is removed. RunComposer
 * is tested in both directions: reading a run back from placed blocks that share a run ID and
 * touch in time, and composing runs from members under limits of length, load and count. The
 * overlap drop works on assembled blocks, returning the indexes it keeps and the names of the work
 * it removed. Separate checks cover when a sitting gets a run ID and the setting that switches
 * runs off.
 */
#include "SchedulingTestSupport.h"
#include "scheduling/RunComposer.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

namespace {

using RunMember = RunComposer::Member;

platform::Date runAt(int hour, int minute = 0) { return berlin(2025, 3, 10, hour, minute); }

// Without a run ID the block belongs to no run, and RunComposer::run gives an empty list for it,
// not a run of one.
ScheduledBlockRef runBlock(const char* task, platform::Date start, double seconds, std::optional<QUuid> run = std::nullopt)
{
    ScheduledBlockRef made =
        ScheduledBlock::make(QString::fromLatin1(task), start, SchedulingState::suggested, seconds, 1);
    made->runID = run;
    return made;
}

std::vector<double> memberDurations(const std::vector<RunMember>& run)
{
    std::vector<double> result;
    for (const RunMember& member : run)
        result.push_back(member.duration);
    return result;
}

// The flags describe plain work: neither a calendar event nor a fixed appointment, so an
// overlapping event removes it.
SchedulingEngine::AssembledBlock assembledWork(const char* id, platform::Date start, platform::Date end)
{
    return {QString::fromLatin1(id), {start, end}, false, false, true};
}

}  // namespace

TEST(RunComposer, RunAroundABlockFollowsTouchingBlocks)
{
    const QUuid run = QUuid::createUuid();
    const ScheduledBlockRef a = runBlock("a", runAt(9), 3600, run);
    const ScheduledBlockRef b = runBlock("b", runAt(10) + 1, 1800, run);       // within 1 s
    const ScheduledBlockRef c = runBlock("c", runAt(10, 30) + 3, 1800, run);   // 2 s after b's end
    const ScheduledBlockRef other = runBlock("x", runAt(11, 30), 600, QUuid::createUuid());
    const ScheduledBlockRef loose = runBlock("l", runAt(12), 600);
    const std::vector<ScheduledBlockRef> day{c, other, b, a, loose};

    // The list is out of time order, yet the run comes back in order. It ends at b, because c
    // starts 2 s after b's end and only a gap of up to about a second counts as touching; sharing
    // the run ID is not enough.
    EXPECT_EQ(RunComposer::run(a, day), (std::vector<ScheduledBlockRef>{a, b}));
    EXPECT_EQ(RunComposer::run(c, day), (std::vector<ScheduledBlockRef>{c}));
    EXPECT_TRUE(RunComposer::run(loose, day).empty());
    // The block need not be in the list; the listed entry with its own id is not counted twice.
    const ScheduledBlockRef before = runBlock("d", runAt(8), 3600, run);
    EXPECT_EQ(RunComposer::run(before, {b, a}), (std::vector<ScheduledBlockRef>{before, a, b}));
    EXPECT_EQ(RunComposer::run(a, {a, a, b}), (std::vector<ScheduledBlockRef>{a, b}));
}

TEST(RunComposer, ComposeRunAroundAnAnchor)
{
    EXPECT_TRUE(RunComposer::composeRun("a", 0, 0.5, {{"m", 600, 0.1}}).empty());
    EXPECT_TRUE(RunComposer::composeRun("a", 7000, 0.5, {{"m", 600, 0.1}}).empty());   // past 6300 s
    // A lighter load raises the ceiling: the same 7000 s anchor that fits no run at 0.5 now has
    // room for 600 s more.
    EXPECT_EQ(RunComposer::composeRun("a", 7000, 0.2, {{"m", 600, 0.1}}).size(), 2u);

    // Ceiling 5800 s: 2000 s is skipped, 1800 s joins, and the run stops there.
    const auto run = RunComposer::composeRun(
        "a", 4000, 0.6, {{"long", 2000, 0.1}, {"fits", 1800, 0.1}, {"late", 60, 0.1}});
    EXPECT_EQ(memberDurations(run), (std::vector<double>{4000, 1800}));
    EXPECT_EQ(run.front(), (RunMember{"a", 4000, 0.6}));

    // A member heavier than the anchor, or with an undefined load, cannot join. When nobody joins,
    // the result is empty rather than the anchor alone.
    EXPECT_TRUE(RunComposer::composeRun("a", 1800, 0.4, {{"heavy", 600, 0.5}, {"nan", 600, qQNaN()}}).empty());
    // The anchor's own ID and the second m are refused as duplicates, while a load equal to the
    // anchor's is accepted. That leaves the anchor and one m.
    EXPECT_EQ(RunComposer::composeRun("a", 1800, 0.4, {{"a", 600, 0.1}, {"m", 600, 0.4}, {"m", 600, 0.1}}).size(), 2u);
}

TEST(RunComposer, DealMembersIntoRuns)
{
    const std::vector<RunMember> members{{"a", 1800, 0.5}, {"b", 1800, 0.5}, {"c", 1800, 0.5}, {"d", 2400, 0.5}};
    // Three runs of at most two members and 3600 s each. a and b fill the first; d would bring c's
    // run to 4200 s, so it opens the third.
    const auto runs = RunComposer::composeRuns(members, 3, 2, 3600);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(memberDurations(runs[0]), (std::vector<double>{1800, 1800}));
    EXPECT_EQ(memberDurations(runs[1]), (std::vector<double>{1800}));
    EXPECT_EQ(memberDurations(runs[2]), (std::vector<double>{2400}));

    const auto twice = RunComposer::composeRuns({{"a", 600, 0.5}, {"a", 600, 0.5}}, 3, 5, 3600);
    // The number of runs asked for is always returned, so runs with nothing left to take are
    // empty. A repeated ID is dealt only once.
    ASSERT_EQ(twice.size(), 3u);
    EXPECT_EQ(twice[0].size(), 1u);
    EXPECT_TRUE(twice[1].empty() && twice[2].empty());
    EXPECT_TRUE(RunComposer::composeRuns(members, 0, 2, 3600).empty());
}

// Drawn from a source, the runs read members only until they are full: the members a run passed over
// go to the next run first, in order, and the rest of the list is never drawn.
TEST(RunComposer, RunsDrawOnlyTheMembersTheyRead)
{
    const std::vector<RunMember> members{{"a", 3000, 0.5}, {"b", 1800, 0.5}, {"c", 1000, 0.5}, {"d", 600, 0.5},
                                         {"e", 600, 0.5},  {"f", 600, 0.5}};
    std::size_t drawn = 0;
    const auto runs = RunComposer::composeRuns(
        [&]() -> std::optional<RunMember> {
            // The source signals its end with nullopt, and each call hands out the next member, so
            // drawn counts exactly what was read.
            if (drawn == members.size())
                return std::nullopt;
            return members[drawn++];
        },
        2, 2, 3600);
    ASSERT_EQ(runs.size(), 2u);
    // After a's 3000 s, b and c would pass 3600 s and are set aside; d's 600 s fit exactly. The
    // second run then fills with b and c, so e and f stay unread.
    EXPECT_EQ(runs[0], (std::vector<RunMember>{members[0], members[3]}));
    EXPECT_EQ(runs[1], (std::vector<RunMember>{members[1], members[2]}));
    EXPECT_EQ(drawn, 4u);
    EXPECT_EQ(runs, RunComposer::composeRuns(members, 2, 2, 3600));
}

TEST(RunComposer, RunIdOfASittingAndTheSwitch)
{
    // A single sitting of up to 5400 s gets no run ID. Raising either count, or adding one second,
    // is enough to give it one, but never when the first argument is false.
    EXPECT_FALSE(RunComposer::runIDForSitting(true, 0, 1, 5400));
    EXPECT_TRUE(RunComposer::runIDForSitting(true, 1, 1, 600));
    EXPECT_TRUE(RunComposer::runIDForSitting(true, 0, 2, 600));
    EXPECT_TRUE(RunComposer::runIDForSitting(true, 0, 1, 5401));
    EXPECT_FALSE(RunComposer::runIDForSitting(false, 3, 3, 9000));
    // Each call makes a new ID, so a caller must ask once and share the result among the blocks of
    // a run.
    EXPECT_NE(*RunComposer::runIDForSitting(true, 1, 1, 0), *RunComposer::runIDForSitting(true, 1, 1, 0));

    platform::DefaultsStore defaults(QStringLiteral("run-composer-tests"));
    EXPECT_TRUE(RunComposer::composeRunsSetting(defaults));
    defaults.set(QStringLiteral("mirn.debug.composeRuns"), QVariant(QStringLiteral("no")));
    // Runs are on by default, and the text "no" does not turn them off; a stored boolean false
    // does.
    EXPECT_TRUE(RunComposer::composeRunsSetting(defaults));
    defaults.setBool(QStringLiteral("mirn.debug.composeRuns"), false);
    EXPECT_FALSE(RunComposer::composeRunsSetting(defaults));
}

TEST(CalendarOverlapDrop, DropsWorkUnderEventsAndKeepsTheRest)
{
    using Block = SchedulingEngine::AssembledBlock;
    Block room{"__breathing_room__", {runAt(14), runAt(15)}, false, false, false};
    Block appointment{"dentist", {runAt(14), runAt(15)}, false, true, true};
    Block event{"__calendar_event__e", {runAt(14), runAt(15)}, true, false, false};
    const std::vector<Block> blocks{
        assembledWork("touch", runAt(10), runAt(11)),   // ends when the first event starts
        assembledWork("twice", runAt(11), runAt(12)),   // under the first event
        assembledWork("twice", runAt(16), runAt(17)),   // survives
        assembledWork("gone", runAt(14, 30), runAt(15, 30)),
        assembledWork("gone", runAt(11, 15), runAt(11, 20)),
        room, appointment, event,
    };
    const std::vector<DateInterval> events{{runAt(11), runAt(11, 30)}, {runAt(14), runAt(15)}};
    const auto drop = SchedulingEngine::dropCalendarOverlaps(blocks, events);
    // The breathing room at index 5 goes too, but it is not work and so is missing from the
    // dropped names. The appointment and the event stay although they lie under the 14:00 event.
    EXPECT_EQ(drop.kept, (std::vector<std::size_t>{0, 2, 6, 7}));
    EXPECT_EQ(drop.dropped, (QStringList{"twice", "gone"}));
    // twice still has its block at 16:00, so only gone has lost all its work. Each name is listed
    // once, however many of its blocks were removed.
    EXPECT_EQ(drop.droppedWithoutRemainder, (QStringList{"gone"}));

    const auto none = SchedulingEngine::dropCalendarOverlaps(blocks, {});
    EXPECT_EQ(none.kept.size(), blocks.size());
    EXPECT_TRUE(none.dropped.isEmpty() && none.droppedWithoutRemainder.isEmpty());

    ScheduledBlockRef intent = runBlock("i", runAt(9), 600);
    intent->intentBlockID = QStringLiteral("intent");
    // A block tied to an intent does not count as work, even though it is otherwise built like the
    // plain one below.
    EXPECT_FALSE(SchedulingEngine::assembledBlock(*intent).isWork);
    ScheduledBlockRef plain = runBlock("p", runAt(9), 600);
    const Block assembled = SchedulingEngine::assembledBlock(*plain);
    EXPECT_TRUE(assembled.isWork);
    EXPECT_EQ(assembled.interval, (DateInterval{runAt(9), runAt(9, 10)}));
}
