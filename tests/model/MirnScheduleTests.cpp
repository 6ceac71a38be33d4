/*
 * Checks the two-way link between a schedule and its blocks, first on live objects and then
 * against a store on disk. The fixture gives each test a temporary folder and a path inside it,
 * and open() builds a container over that path. A test that must prove something was written lets
 * its first container go out of scope, opens a second one on the same path and fetches again.
 */
#include "model/MirnBlock.h"
#include "model/MirnSchedule.h"
#include "model/MirnSchemaV7.h"
#include "platform/ModelContainer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace mirn {
namespace {

using platform::Date;

std::shared_ptr<MirnBlock> block(const QString& title)
{
    // A fresh id for each block matters: MirnBlock is unique by id, so two blocks sharing one
    // would end up as a single row.
    return std::make_shared<MirnBlock>(QUuid::createUuid(), title, Date(0), Date(1800), 1800, QStringLiteral("creative"), 2);
}

std::shared_ptr<MirnSchedule> schedule()
{
    return std::make_shared<MirnSchedule>(QUuid::createUuid(), Date(86400), false, Date(90000));
}

QStringList titles(const std::vector<std::shared_ptr<MirnBlock>>& blocks)
{
    QStringList result;
    for (const auto& b : blocks)
        result.append(b->taskTitle());
    return result;
}

class MirnScheduleTests : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Built from folder, so it must stay declared after it: members are initialised in declaration
    // order.
    QString path = folder.filePath(QStringLiteral("default.store"));
    std::shared_ptr<platform::ModelContainer> open() const
    {
        return platform::ModelContainer::open(MirnSchemaV7::schema(), platform::ModelConfiguration{path});
    }
};

TEST_F(MirnScheduleTests, BlocksAndTheirScheduleStayInStepAcrossTheStore)
{
    {
        // The inner scope destroys the container and the model pointers before the store is opened
        // again, so the checks after it read what was saved.
        auto container = open();
        auto& context = container->mainContext();
        auto day = schedule();
        auto a = block(QStringLiteral("a"));
        auto b = block(QStringLiteral("b"));
        day->setScheduledBlocks({a, b});
        context.insert(day);
        auto c = block(QStringLiteral("c"));
        c->setSchedule(day);  // the inverse side puts it in the list
        EXPECT_EQ(c->modelContext(), &context);
        EXPECT_EQ(a->schedule(), day);
        EXPECT_EQ(titles(day->scheduledBlocks()), QStringList({"a", "b", "c"}));

        auto other = schedule();
        context.insert(other);
        b->setSchedule(other);  // moves from one schedule to the other
        EXPECT_EQ(titles(day->scheduledBlocks()), QStringList({"a", "c"}));
        EXPECT_EQ(titles(other->scheduledBlocks()), QStringList({"b"}));
        context.save();
    }
    auto container = open();
    auto& context = container->mainContext();
    auto stored = context.fetch<MirnSchedule>();
    ASSERT_EQ(stored.size(), 2u);
    // Relies on fetch returning the schedules in the order they were inserted: day first, then
    // other.
    EXPECT_EQ(titles(stored[0]->scheduledBlocks()), QStringList({"a", "c"}));
    const auto c = context.fetch<MirnBlock>({MirnBlock::Keys::taskTitle == QStringLiteral("c")});
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0]->schedule(), stored[0]);
}

TEST_F(MirnScheduleTests, DeleteRulesCascadeToBlocksAndNullifyFromThem)
{
    auto container = open();
    auto& context = container->mainContext();
    auto day = schedule();
    auto a = block(QStringLiteral("a"));
    auto b = block(QStringLiteral("b"));
    auto c = block(QStringLiteral("c"));
    day->setScheduledBlocks({a, b, c});
    context.insert(day);
    context.save();

    context.remove(b);
    context.save();
    EXPECT_EQ(titles(day->scheduledBlocks()), QStringList({"a", "c"}));

    c->setSchedule(nullptr);  // cleared: out of the list, still stored
    context.save();
    EXPECT_EQ(titles(day->scheduledBlocks()), QStringList({"a"}));
    EXPECT_EQ(context.fetch<MirnBlock>().size(), 2u);

    // Only a is still in the list, so the cascade takes a, while c, detached above, survives.
    context.remove(day);
    context.save();
    EXPECT_TRUE(context.fetch<MirnSchedule>().empty());
    EXPECT_EQ(titles(context.fetch<MirnBlock>()), QStringList({"c"}));
}

TEST_F(MirnScheduleTests, RollingBackADeleteBringsTheScheduleAndItsBlocksBack)
{
    auto container = open();
    auto& context = container->mainContext();
    auto day = schedule();
    day->setScheduledBlocks({block(QStringLiteral("a")), block(QStringLiteral("b"))});
    context.insert(day);
    context.save();

    context.remove(day);
    // No save has run yet: the fetch already leaves out the blocks that the pending delete reaches
    // through the cascade.
    EXPECT_TRUE(context.fetch<MirnBlock>().empty());
    context.rollback();
    // day is the same object that was removed, and it must show its list again, in the old order,
    // without being fetched anew.
    EXPECT_EQ(titles(day->scheduledBlocks()), QStringList({"a", "b"}));
    EXPECT_EQ(context.fetch<MirnBlock>().size(), 2u);
}

TEST_F(MirnScheduleTests, TrustPillarsAreKeptWholeOnTheBlock)
{
    {
        auto container = open();
        auto b = block(QStringLiteral("a"));
        b->setTrustPillars(std::vector<TrustPillar>{{"p1", "energy", "Peak hours", "You focus best now"}});
        container->mainContext().insert(b);
        container->mainContext().save();
    }
    auto container = open();
    const auto blocks = container->mainContext().fetch<MirnBlock>();
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_TRUE(blocks[0]->trustPillars().has_value());
    EXPECT_EQ(*blocks[0]->trustPillars(),
              (std::vector<TrustPillar>{{"p1", "energy", "Peak hours", "You focus best now"}}));
    // Not set by this test, so the declared default must come back from the store.
    EXPECT_EQ(blocks[0]->isBreak(), false);
}

}  // namespace
}  // namespace mirn
