/*
 * Checks that value lists layered over a common base share its values for reading yet keep their
 * writes apart. Each test builds a flat list, layers or copies others from it, writes to one and
 * then reads the rest to see that they did not move.
 */
#include "platform/PersistentModel.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::ModelValue;
using platform::detail::ModelValues;

ModelValues flat(std::vector<ModelValue> values)
{
    ModelValues made;
    made.assign(std::move(values));
    return made;
}

// Goes through operator[] for each slot, so a layered list and a flat one are compared by what a
// reader sees.
std::vector<ModelValue> read(const ModelValues& values)
{
    std::vector<ModelValue> out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out.push_back(values[i]);
    return out;
}

// Slot 1 starts empty and slot 3 holds a list, so the tests cover both filling a null and changing
// a value in place.
const std::vector<ModelValue> kFirst = {QStringLiteral("a"), ModelValue(), qint64{7}, std::vector<qint64>{1, 2}, 1.5};

TEST(ModelValuesSharingTests, ValuesOverFirstOnesKeepTheirWritesToThemselves)
{
    const ModelValues first = flat(kFirst);
    ModelValues one = ModelValues::over(first);
    ModelValues two = ModelValues::over(first);
    EXPECT_EQ(read(one), kFirst);
    EXPECT_TRUE(one == first);

    // A shared value written in place starts from what it was.
    std::get<std::vector<qint64>>(one.mutableAt(3)).push_back(3);
    one.mutableAt(1) = true;
    one.mutableAt(0) = QStringLiteral("b");
    EXPECT_EQ(read(one), (std::vector<ModelValue>{QStringLiteral("b"), true, qint64{7}, std::vector<qint64>{1, 2, 3}, 1.5}));
    EXPECT_EQ(read(first), kFirst);
    EXPECT_EQ(read(two), kFirst);
    EXPECT_FALSE(one == two);

    // A copy shares the layered values until either writes; values over layered ones read the same.
    ModelValues copy = one;
    // Layered over a list that is itself layered: slot 0 reads "b" from one, while slot 4 becomes
    // 2.5 here and stays 1.5 there.
    ModelValues again = ModelValues::over(one);
    copy.mutableAt(2) = qint64{8};
    again.mutableAt(4) = 2.5;
    EXPECT_EQ(std::get<qint64>(one[2]), 7);
    EXPECT_EQ(std::get<qint64>(copy[2]), 8);
    EXPECT_EQ(std::get<double>(one[4]), 1.5);
    EXPECT_EQ(read(again), (std::vector<ModelValue>{QStringLiteral("b"), true, qint64{7}, std::vector<qint64>{1, 2, 3}, 2.5}));

    // Assigned values no longer read through the first ones.
    two.assign({QStringLiteral("z"), ModelValue(), ModelValue(), ModelValue(), 0.0});
    EXPECT_EQ(read(two), (std::vector<ModelValue>{QStringLiteral("z"), ModelValue(), ModelValue(), ModelValue(), 0.0}));
    EXPECT_EQ(read(first), kFirst);
}

TEST(ModelValuesSharingTests, SqueezingKeepsTheValuesAndLeavesASharerAlone)
{
    // The flat list is a temporary that ends with this statement, so the layered values must keep
    // what they need from it alive.
    ModelValues values = ModelValues::over(flat(kFirst));
    values.mutableAt(1) = qint64{4};
    values.mutableAt(2) = qint64{5};
    const ModelValues sharer = values;
    const std::uint64_t stamp = values.stamp();
    values.squeeze();
    EXPECT_EQ(values.stamp(), stamp);
    EXPECT_TRUE(values == sharer);
    // Slot 1 becomes 6 here while the sharer, copied before the squeeze, must still read 4.
    values.mutableAt(1) = qint64{6};
    EXPECT_EQ(std::get<qint64>(sharer[1]), 4);

    const std::vector<ModelValue> expected = read(values);
    values.squeeze();
    EXPECT_EQ(read(values), expected);
    // Slot 4 had not been written before, so this checks a first write to it after squeezing.
    values.mutableAt(4) = 9.0;
    EXPECT_EQ(std::get<double>(values[4]), 9.0);
}

}  // namespace
}  // namespace mirn
