/*
 * Checks the engine's static helpers that turn lists of blocks, tasks and days into ids, spans,
 * shares, letter keys and filtered lists. No engine is built: small builders make the inputs on
 * fixed March 2025 dates, and these go straight into the helpers. The checks mostly concern what a
 * helper keeps, skips or reorders, such as repeated ids, missing shares, null entries and empty
 * days.
 */
#include "SchedulingTestSupport.h"
#include "model/IntentBlock.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

namespace {

platform::Date listDay(int day, int hour = 0) { return berlin(2025, 3, day, hour); }

ScheduledBlockRef listBlock(const char* task, platform::Date start, double seconds)
{
    return ScheduledBlock::make(QString::fromLatin1(task), start, SchedulingState::suggested, seconds, 2.0,
                                QStringLiteral("why"));
}

UnifiedTask listTask(const char* id) { return UnifiedTask(test::reminder(QString::fromLatin1(id))); }

QStringList listIDs(const std::vector<UnifiedTask>& tasks)
{
    QStringList result;
    for (const UnifiedTask& each : tasks)
        result.append(each.id());
    return result;
}

}  // namespace

TEST(ListOperations, BlockListsForReplanningAndEdits)
{
    const ScheduledBlockRef a = listBlock("a", listDay(10, 9), 1800);
    const ScheduledBlockRef b = listBlock("b", listDay(10, 10), 3600);
    const ScheduledBlockRef again = listBlock("a", listDay(10, 12), 900);
    // a is left without a week share, so the share helpers meet blocks with and without one. The
    // task id used twice lets the id list show that it keeps repeats.
    b->weekShareSeconds = 2700.0;
    again->isProjectSitting = true;
    again->weekShareSeconds = 600.0;
    const std::vector<ScheduledBlockRef> blocks{a, b, again};

    EXPECT_EQ(SchedulingEngine::blockTaskIDs(blocks), (QStringList{"a", "b", "a"}));
    EXPECT_EQ(SchedulingEngine::blockIDs(blocks), (std::vector<QUuid>{a->id(), b->id(), again->id()}));
    EXPECT_EQ(SchedulingEngine::blockSpans(blocks),
              (std::vector<DateInterval>{{listDay(10, 9), listDay(10, 9) + 1800},
                                         {listDay(10, 10), listDay(10, 11)},
                                         {listDay(10, 12), listDay(10, 12) + 900}}));
    EXPECT_TRUE(SchedulingEngine::containsProjectSitting(blocks));
    EXPECT_FALSE(SchedulingEngine::containsProjectSitting({a, b}));
    EXPECT_EQ(SchedulingEngine::weekShares(blocks), (std::vector<double>{2700.0, 600.0}));
    EXPECT_TRUE(SchedulingEngine::containsWeekShare(blocks));
    EXPECT_FALSE(SchedulingEngine::containsWeekShare({a}));
    EXPECT_FALSE(SchedulingEngine::containsWeekShare({}));

    // Copies must be new objects with new ids. The equality check passes although the ids differ,
    // so block equality does not look at the id; the share and the reason are compared on their
    // own as well.
    const std::vector<ScheduledBlockRef> copied = SchedulingEngine::copies(blocks);
    ASSERT_EQ(copied.size(), 3u);
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        EXPECT_NE(copied[index], blocks[index]);
        EXPECT_NE(copied[index]->id(), blocks[index]->id());
        EXPECT_EQ(*copied[index], *blocks[index]);
        EXPECT_EQ(copied[index]->weekShareSeconds, blocks[index]->weekShareSeconds);
        EXPECT_EQ(copied[index]->reasoning(), blocks[index]->reasoning());
    }
    // Changing the copy must leave the source block alone, which would fail if the two shared
    // state.
    copied[1]->setScheduledTime(listDay(10, 15));
    copied[1]->weekShareSeconds.reset();
    EXPECT_EQ(b->scheduledTime(), listDay(10, 10));
    EXPECT_EQ(b->weekShareSeconds, 2700.0);
}

TEST(ListOperations, KeysReasonsAndIntentPractices)
{
    EXPECT_EQ(SchedulingEngine::deadlineShortfallKeys({"a"}), QStringList{"deadline-shortfall:a"});
    EXPECT_TRUE(SchedulingEngine::deadlineShortfallKeys({}).isEmpty());

    const auto reasons = SchedulingEngine::displacementReasons(
        {{"p", listDay(12), "first"}, {"q", listDay(13), "other"}, {"p", listDay(14), "second"}});
    // p appears twice and keeps the reason met first.
    EXPECT_EQ(reasons, (std::map<QString, QString>{{"p", "first"}, {"q", "other"}}));

    auto practice = std::make_shared<IntentBlock>();
    practice->setPracticeID(QStringLiteral("practice-1"));
    auto study = std::make_shared<IntentBlock>();
    auto second = std::make_shared<IntentBlock>();
    second->setPracticeID(QStringLiteral("practice-2"));
    // study has no practice id and one entry is null; both drop out and the rest keep their order.
    EXPECT_EQ(SchedulingEngine::practiceIDs({practice, study, nullptr, second}),
              (QStringList{"practice-1", "practice-2"}));
}

TEST(ListOperations, DayMapsAndTaskFilters)
{
    const std::vector<platform::Date> days{listDay(10), listDay(11), listDay(12), listDay(13)};
    // a has a zero entry on the 10th and nothing on the 11th, so its first day with time is the
    // 12th. The only entry of b is negative and counts as none.
    const SchedulingEngine::DayAllotments allotments{
        {"a", {{listDay(10), 0.0}, {listDay(12), 1200.0}, {listDay(13), 600.0}}},
        {"b", {{listDay(10), -5.0}}},
    };
    EXPECT_EQ(SchedulingEngine::firstAllottedDay(listTask("a"), days, allotments), listDay(12));
    EXPECT_EQ(SchedulingEngine::firstAllottedDay(listTask("b"), days, allotments), std::nullopt);
    EXPECT_EQ(SchedulingEngine::firstAllottedDay(listTask("c"), days, allotments), std::nullopt);
    EXPECT_EQ(SchedulingEngine::firstAllottedDay(listTask("a"), {listDay(10), listDay(11)}, allotments), std::nullopt);

    SchedulingEngine::DayAssignments byDay;
    byDay[listDay(12)] = {listTask("w1"), listTask("w2")};
    byDay[listDay(10)] = {listTask("m")};
    // A day without tasks still appears among the ordered days, but adds nothing to the flat list
    // or the count.
    byDay[listDay(11)] = {};
    const auto ordered = SchedulingEngine::daysInOrder(byDay);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].first, listDay(10));
    EXPECT_EQ(ordered[1].first, listDay(11));
    EXPECT_EQ(ordered[2].first, listDay(12));
    EXPECT_EQ(listIDs(ordered[2].second), (QStringList{"w1", "w2"}));
    EXPECT_EQ(listIDs(SchedulingEngine::allTasks(byDay)), (QStringList{"m", "w1", "w2"}));
    EXPECT_EQ(SchedulingEngine::taskCount(byDay), 3u);
    EXPECT_EQ(SchedulingEngine::taskCount(std::map<QString, QStringList>{{"x", {"1", "2"}}, {"y", {}}}), 2u);

    const std::vector<UnifiedTask> tasks{listTask("c"), listTask("a"), listTask("b"), listTask("d")};
    // The order comes from the task list, not from the wanted ids, so c stays ahead of a. b is
    // wanted but also excluded, d is not wanted, and x matches no task.
    EXPECT_EQ(listIDs(SchedulingEngine::tasks(tasks, {"a", "b", "c", "x"}, {"b"})), (QStringList{"c", "a"}));
    EXPECT_TRUE(SchedulingEngine::tasks(tasks, {}, {}).empty());
}
