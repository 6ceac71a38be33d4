/*
 * Tests how tasks and time blocks behave in a model context: what an insert brings along, what a
 * delete takes away, and whether ids must differ. Each test gets its own in-memory container,
 * changes objects, saves, and then fetches to see what is stored.
 */
#include "model/FocusTask.h"
#include "model/MirnSchemaV7.h"
#include "model/TimeBlock.h"
#include "platform/ModelContainer.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;

class FocusTaskTests : public ::testing::Test {
protected:
    // Must stay declared before `context`, which is obtained from it; members are initialised in
    // order of declaration.
    std::shared_ptr<platform::ModelContainer> container = [] {
        platform::ModelConfiguration configuration;
        configuration.isStoredInMemoryOnly = true;
        return platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
    }();
    platform::ModelContext& context = container->mainContext();

    static std::shared_ptr<FocusTask> task()
    {
        return std::make_shared<FocusTask>(QUuid::createUuid(), QStringLiteral("Essay"), 3600, Priority::medium,
                                           TaskStatus::todo, 0.5, QStringLiteral("analytical"));
    }
    static std::shared_ptr<TimeBlock> block(double start)
    {
        return std::make_shared<TimeBlock>(QUuid::createUuid(), Date(start), Date(start + 1800), BlockType::focus, false);
    }
};

TEST_F(FocusTaskTests, DeletingATaskDeletesItsTimeBlocksButNotTheOtherWayRound)
{
    auto essay = task();
    essay->setTimeBlocks({block(0), block(3600)});  // new blocks go in with the task
    context.insert(essay);
    auto loose = block(7200);
    loose->setTask(essay);
    // `loose` is never inserted by itself; its link to the inserted task is enough to get it
    // stored as the third block.
    context.save();
    ASSERT_EQ(context.fetch<TimeBlock>().size(), 3u);
    // The block's `task` is not the inverse of `timeBlocks`: the loose block is not in the list.
    EXPECT_EQ(essay->timeBlocks().size(), 2u);
    EXPECT_EQ(loose->task(), essay);

    context.remove(loose);
    context.save();
    EXPECT_EQ(context.fetch<FocusTask>().size(), 1u);

    // Removing the task takes both listed blocks along, while removing `loose` above left the task
    // alone.
    context.remove(essay);
    context.save();
    EXPECT_TRUE(context.fetch<FocusTask>().empty());
    EXPECT_TRUE(context.fetch<TimeBlock>().empty());
}

TEST_F(FocusTaskTests, ABlockDeletedOnItsOwnLeavesTheTaskAndItsList)
{
    auto essay = task();
    auto first = block(0);
    auto second = block(3600);
    essay->setTimeBlocks({first, second});
    context.insert(essay);
    context.save();

    context.remove(first);
    context.save();
    ASSERT_EQ(context.fetch<FocusTask>().size(), 1u);
    // `essay` is not fetched again: the deleted block must vanish from the list of the object
    // already held.
    const auto remaining = essay->timeBlocks();
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0], second);
}

TEST_F(FocusTaskTests, TwoTasksMayShareAnId)
{
    const QUuid id = QUuid::createUuid();
    for (int i = 0; i < 2; ++i)
        context.insert(std::make_shared<FocusTask>(id, QStringLiteral("t"), 60, Priority::none, TaskStatus::done, 0, QString()));
    context.save();
    // The id is no unique key: the second insert neither replaces the first task nor fails.
    EXPECT_EQ(context.fetch<FocusTask>({FocusTask::Keys::id == id}).size(), 2u);
}

}  // namespace
}  // namespace mirn
