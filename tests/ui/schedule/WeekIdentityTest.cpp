/*
 * Pins down how schedule blocks are identified and compared. Render ids join a task's text to its
 * rank by start time, while snapshots of blocks are ordered, tested for equality and gathered into
 * maps whose differences give the ids of changed tasks. The small helpers turn literals into
 * dates, pairs and strings, so each case reads as input beside expected output. Equality is
 * stricter than order here, and several cases rest on that gap.
 */
#include "ScheduleHarness.h"

#include "ui/schedule/WeekBlockIdentity.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::dateIn;
using test::workBlock;

// Every time falls on one Berlin day without a clock change, so a later hour is also a later
// instant.
platform::Date at(int hour, int minute = 0)
{
    return dateIn("Europe/Berlin", 2025, 3, 6, hour, minute);
}

// Ids come back in input order, one per pair, whatever the starts are.
std::vector<QString> idsOf(const std::vector<std::pair<const char*, platform::Date>>& input)
{
    std::vector<std::pair<QString, platform::Date>> pairs;
    for (const auto& pair : input)
        pairs.emplace_back(QString::fromUtf8(pair.first), pair.second);
    return weekBlockRenderIDs(pairs);
}

std::vector<QString> texts(std::initializer_list<const char*> list)
{
    std::vector<QString> result;
    for (const char* text : list)
        result.push_back(QString::fromUtf8(text));
    return result;
}

TEST(WeekBlockRenderIDs, RankWithinTaskByStart)
{
    struct Case {
        std::vector<std::pair<const char*, platform::Date>> input;
        std::vector<QString> ids;
    };
    // Starts of 14, 9 and 11 for one task rank 2, 0 and 1, and each rank stays at its block's
    // input position. The rank follows the whole id, so a task named "x#1" yields "x#1#0" and
    // keeps apart from "x".
    const Case cases[] = {
        {{}, {}},
        {{{"a", at(9)}, {"b", at(8)}}, texts({"a#0", "b#0"})},
        {{{"a", at(14)}, {"a", at(9)}, {"a", at(11)}}, texts({"a#2", "a#0", "a#1"})},
        {{{"a", at(9)}, {"a", at(9)}}, texts({"a#0", "a#1"})},  // equal starts keep input order
        {{{"a", at(14)}, {"b", at(7)}, {"a", at(9)}, {"c", at(1)}}, texts({"a#1", "b#0", "a#0", "c#0"})},
        {{{"x#1", at(9)}, {"x", at(10)}}, texts({"x#1#0", "x#0"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(c.input), c.ids);

    // Starts run from 8:00 to 8:10 a minute apart, so the last block has rank 10 and needs two
    // digits.
    std::vector<std::pair<QString, platform::Date>> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.emplace_back(QStringLiteral("t"), at(8) + 60.0 * i);
    EXPECT_EQ(weekBlockRenderIDs(eleven).back(), QStringLiteral("t#10"));

    // Moving the earlier of two blocks after the later exchanges their ids; a lone block keeps #0.
    EXPECT_EQ(idsOf({{"a", at(16)}, {"a", at(11)}}), texts({"a#1", "a#0"}));
    EXPECT_EQ(idsOf({{"solo", at(20)}}), texts({"solo#0"}));
}

TEST(WeekTimelineBlockSnapshot, OrderAndEquality)
{
    auto snapshot = [](platform::Date start, double duration, std::optional<QString> label = std::nullopt) {
        WeekTimelineBlockSnapshot value;
        value.scheduledTime = start;
        value.duration = duration;
        value.portionLabel = std::move(label);
        return value;
    };
    // Start decides first, then duration, then label: 9:00 for an hour precedes 10:00 for half an
    // hour.
    EXPECT_LT(snapshot(at(9), 3600), snapshot(at(10), 1800));
    EXPECT_LT(snapshot(at(9), 1800), snapshot(at(9), 3600));
    EXPECT_LT(snapshot(at(9), 1800), snapshot(at(9), 1800, QStringLiteral("1 of 2")));
    EXPECT_FALSE(snapshot(at(9), 1800, QString()) < snapshot(at(9), 1800));  // absent sorts like empty
    EXPECT_FALSE(snapshot(at(9), 1800, QString()) == snapshot(at(9), 1800));  // but is not equal

    // Completion counts for equality but not for order, so neither snapshot is less and yet they
    // differ.
    WeekTimelineBlockSnapshot done = snapshot(at(9), 1800);
    done.isCompleted = true;
    EXPECT_FALSE(done < snapshot(at(9), 1800));
    EXPECT_FALSE(snapshot(at(9), 1800) < done);
    EXPECT_FALSE(done == snapshot(at(9), 1800));
}

TEST(WeekTimelineBlockSnapshot, ChangedTasks)
{
    const std::vector<ScheduledBlockRef> before{workBlock("a", at(9), 30, QStringLiteral("A")),
                                                workBlock("a", at(14), 30, QStringLiteral("A")),
                                                workBlock("b", at(10), 60), workBlock("gone", at(11), 30)};
    // The same blocks listed in another order change nothing.
    const std::vector<ScheduledBlockRef> reordered{before[3], before[1], before[2], before[0]};
    EXPECT_TRUE(changedTaskIDs(weekSnapshotMap(before), weekSnapshotMap(reordered)).empty());

    // One renamed block is enough to report "a", though its 14:00 block is unchanged; "b" reuses
    // its block and stays out.
    std::vector<ScheduledBlockRef> after{workBlock("a", at(9), 30, QStringLiteral("A renamed")),
                                         workBlock("a", at(14), 30, QStringLiteral("A")), before[2],
                                         workBlock("new", at(15), 30)};
    EXPECT_EQ(changedTaskIDs(weekSnapshotMap(before), weekSnapshotMap(after)),
              (std::set<QString>{QStringLiteral("a"), QStringLiteral("gone"), QStringLiteral("new")}));

    // Blocks that tie on start, length and label but differ in completion, listed the other way round.
    ScheduledBlockRef open = workBlock("t", at(9), 30);
    ScheduledBlockRef closed = workBlock("t", at(9), 30);
    closed->isCompleted = true;
    // The order cannot separate these two, so their listing order shows through and the task
    // counts as changed.
    EXPECT_EQ(changedTaskIDs(weekSnapshotMap({open, closed}), weekSnapshotMap({closed, open})),
              std::set<QString>{QStringLiteral("t")});

    ScheduledBlockRef labelled = workBlock("p", at(9), 30);
    ScheduledBlockRef emptyLabel = workBlock("p", at(9), 30);
    emptyLabel->portionLabel = QString();
    // A present but empty label differs from an absent one, so the task is reported even though
    // the two sort alike.
    EXPECT_FALSE(changedTaskIDs(weekSnapshotMap({labelled}), weekSnapshotMap({emptyLabel})).empty());
    EXPECT_TRUE(changedTaskIDs(WeekSnapshotMap{}, WeekSnapshotMap{}).empty());
}

// U+1F600 is stored in UTF-16 as D83D DE00, and D83D is below FFFD, so comparing code units would
// reverse that pair.
TEST(WeekTextOrder, ScalarOrderNotNumeric)
{
    // The first difference is "1" against "2", so rank 10 sorts before rank 2; text order must not
    // stand in for rank order.
    EXPECT_TRUE(weekTextLess(QStringLiteral("t#10"), QStringLiteral("t#2")));
    EXPECT_TRUE(weekTextLess(QStringLiteral("Task#0"), QStringLiteral("task#0")));
    // A character beyond the basic plane sorts after U+FFFD by scalar value, not by its surrogates.
    EXPECT_TRUE(weekTextLess(QString(QChar(0xFFFD)), QString::fromUcs4(U"\U0001F600")));
    // Canonically equal texts are equal.
    EXPECT_TRUE(weekTextEqual(QString::fromUtf8("e\xCC\x81"), QString::fromUtf8("\xC3\xA9")));
}

}  // namespace
}  // namespace mirn
