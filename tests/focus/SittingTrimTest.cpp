/*
 * Checks how trimSittingRecords cuts stored sittings down to a given number, against a store held
 * in memory. The tests fill the main context, run the trim and read back the task IDs that are
 * left, which serve as labels for the records. The returned count is the number deleted.
 */
#include "focus/SittingTrim.h"

#include "model/MirnSchemaV7.h"
#include "model/SittingRecord.h"
#include "platform/ModelContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace mirn {
namespace {

std::shared_ptr<platform::ModelContainer> inMemoryStore()
{
    platform::ModelConfiguration configuration;
    configuration.isStoredInMemoryOnly = true;
    return platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
}

void addSitting(platform::ModelContext& context, const QString& taskID, double startedAt)
{
    auto sitting = std::make_shared<SittingRecord>();
    sitting->setTaskID(taskID);
    sitting->setStartedAt(platform::Date(startedAt));
    context.insert(sitting);
}

std::vector<QString> storedTaskIDs(platform::ModelContext& context)
{
    std::vector<QString> ids;
    for (const auto& sitting : context.fetch<SittingRecord>())
        ids.push_back(sitting->taskID());
    // The fetch asks for no order, so the IDs are sorted here to make the comparison independent
    // of it.
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(SittingTrimTest, KeepsTheNewestByStartAndSaves)
{
    auto container = inMemoryStore();
    platform::ModelContext& context = container->mainContext();
    // Stored out of age order, two with the same start.
    addSitting(context, QStringLiteral("b"), 200);
    addSitting(context, QStringLiteral("a"), 100);
    addSitting(context, QStringLiteral("d"), 400);
    addSitting(context, QStringLiteral("c"), 300);
    context.save();

    // Four records against limits of 4 and 10: nothing is over the limit, so nothing is deleted
    // and the context stays without pending changes.
    EXPECT_EQ(trimSittingRecords(context, 4), 0);
    EXPECT_EQ(trimSittingRecords(context, 10), 0);
    EXPECT_FALSE(context.hasChanges());

    EXPECT_EQ(trimSittingRecords(context, 2), 2);
    // The test does not save after the trim, so a clean context here means the trim saved its own
    // deletions of "a" (100) and "b" (200).
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(storedTaskIDs(context), (std::vector<QString>{QStringLiteral("c"), QStringLiteral("d")}));
}

TEST(SittingTrimTest, AStartThatIsNotANumberCountsAsTheOldest)
{
    auto container = inMemoryStore();
    platform::ModelContext& context = container->mainContext();
    addSitting(context, QStringLiteral("new"), 300);
    // NaN compares false with every number, so a bare less-than on the start would give no valid
    // sort order. Ranked as oldest, "broken" goes first and "old" (100) second.
    addSitting(context, QStringLiteral("broken"), std::numeric_limits<double>::quiet_NaN());
    addSitting(context, QStringLiteral("old"), 100);
    addSitting(context, QStringLiteral("newer"), 400);

    EXPECT_EQ(trimSittingRecords(context, 2), 2);
    EXPECT_EQ(storedTaskIDs(context), (std::vector<QString>{QStringLiteral("new"), QStringLiteral("newer")}));
}

}  // namespace
}  // namespace mirn
