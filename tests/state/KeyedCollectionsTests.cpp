/*
 * Checks the helpers that turn lists into keyed maps and a week plan into JSON. Small local types
 * feed the map helpers, while real task records and a log capture show what is dropped and what is
 * reported. The week plan checks go from the text of a single day key to the whole encoded object,
 * whose keys use that same text.
 */
#include "state/KeyedCollections.h"

#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mirn;
using platform::Date;

namespace {

// Holds just the accessors the helpers under test may call. The tests fill it by position, as in
// {"t1", {}}, so the order of the fields matters.
struct Task {
    QString id;
    std::optional<platform::DateComponents> due;

    QString listIdentifier() const { return QStringLiteral("work"); }
    QString taskID() const { return id; }
    QString title() const { return id; }
    bool isCompleted() const { return false; }
    std::optional<platform::DateComponents> dueDateComponents() const { return due; }
};

struct Placement {
    Task task;
    double duration = 0.0;
};

}  // namespace

TEST(KeyedCollections, ARepeatedKeyKeepsTheFirstPairAndNeverStops)
{
    EXPECT_TRUE(keyedMap(std::vector<std::pair<QString, int>>{}).isEmpty());
    EXPECT_EQ(keyedMap(std::vector<std::pair<QString, int>>{}).capacity(), 0) << "an empty list allocates nothing";

    // The key "a" comes with 1 and then 3; the map keeps 1 and ends with two keys.
    const auto map = keyedMap(std::vector<std::pair<QString, int>>{{"a", 1}, {"b", 2}, {"a", 3}});
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map.value(QStringLiteral("a")), 1);

    const auto placements = runPlacementsByTask(std::vector<Placement>{{{"t1", {}}, 600}, {{"t2", {}}, 900}, {{"t1", {}}, 1200}});
    EXPECT_EQ(placements.value(QStringLiteral("t1")).duration, 600);
    EXPECT_EQ(placements.size(), 2);

    // The store can hold two records of one reminder; the first fetched is the one the rest of the
    // program reads and updates.
    auto first = std::make_shared<TaskMeta>(QStringLiteral("R-1"), 1800.0, false, QString());
    auto second = std::make_shared<TaskMeta>(QStringLiteral("R-1"), 3600.0, false, QString());
    auto other = std::make_shared<TaskMeta>(QStringLiteral("R-2"), 900.0, false, QString());
    platform::LogCapture log;
    // Four pointers give two records: the second R-1 is dropped and the null is skipped. The null
    // does not count as a repeat, so the log line says 1.
    const auto records = taskRecordsByReminder({first, second, other, nullptr});
    EXPECT_EQ(records.size(), 2);
    // This compares pointers, so the map must hold the very record passed in, not an equal copy.
    EXPECT_EQ(records.value(QStringLiteral("R-1")), first);
    EXPECT_EQ(log.messages(QStringLiteral("Tasks")),
              (std::vector<QString>{"loadUnifiedTasks: repeated task records=1; the first of each reminder is used"}));
    EXPECT_TRUE(taskRecordsByReminder({}).isEmpty());
}

TEST(KeyedCollections, DueDatesKeepTasksWithoutOne)
{
    platform::DateComponents due;
    due.year = 2025;
    due.month = 3;
    due.day = 5;
    const auto dues = dueDatesByReminder(std::vector<Task>{{"dated", due}, {"undated", std::nullopt}});
    // For a key that is absent, value() also returns an empty optional. Only contains() tells a
    // task without a due date from a task that is not in the map.
    ASSERT_TRUE(dues.contains(QStringLiteral("undated")));
    EXPECT_FALSE(dues.value(QStringLiteral("undated")));
    EXPECT_EQ(dues.value(QStringLiteral("dated")), due);
    EXPECT_FALSE(dues.contains(QStringLiteral("elsewhere")));
}

TEST(KeyedCollections, WeekPlanDayKeysPrintTheInstantWithAFraction)
{
    const std::vector<std::pair<double, const char*>> keys{
        {1767222000.0, "1767222000.0"}, {1767222000.5, "1767222000.5"}, {0.0, "0.0"}, {-86400.0, "-86400.0"}, {0.25, "0.25"}};
    for (const auto& [seconds, key] : keys)
        EXPECT_EQ(epochDayKey(Date::fromTimeIntervalSince1970(seconds)), QString::fromLatin1(key)) << key;

    const Date monday = Date::fromTimeIntervalSince1970(1767222000.0);
    EXPECT_EQ(encodeKanbanWeekPlan({}), QByteArray("{}"));
    // Tasks keep their given order, "b" before "a", and a day without tasks still gets its key
    // with an empty array. The last key is 1767222000 + 86400 = 1767308400.
    EXPECT_EQ(encodeKanbanWeekPlan({{monday, {"b", "a"}}, {monday + 1, {}}, {monday + 86400, {"c"}}}),
              QByteArray(R"({"1767222000.0":["b","a"],"1767222001.0":[],"1767308400.0":["c"]})"));

    platform::LogCapture log;
    // A NaN start has no usable key, so the day is left out and the object stays valid. The log
    // counts the tasks lost with it, here the single "x".
    EXPECT_EQ(encodeKanbanWeekPlan({{Date(std::numeric_limits<double>::quiet_NaN()), {"x"}}}), QByteArray("{}"));
    EXPECT_EQ(log.messages(), (std::vector<QString>{"reconcileKanbanWeek: left out a day with a non-finite start tasks=1"}));
}
