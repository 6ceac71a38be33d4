// The work order's sort may start from the order an earlier day gave: whatever that order was, the
// list that comes out is the one the sort gives without it.
#include "scheduling/PlacementOrder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace mirn {
namespace {

// Keys drawn from small sets, so that they tie often and every field of the order decides some pair:
// every class of the day's shape, sittings and projects, ceilings.
struct HintedDay {
    std::vector<SchedulingEngine::DayShapeRank> ranks;
    std::vector<placement::Key> keys;
};

HintedDay hintedDay(QRandomGenerator& random, int count)
{
    auto pick = [&random](const auto& values) { return values[random.bounded(int(std::size(values)))]; };
    auto chance = [&random](double p) { return random.generateDouble() < p; };
    HintedDay day;
    day.ranks.resize(std::size_t(count));
    day.keys.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        SchedulingEngine::DayShapeRank& rank = day.ranks[std::size_t(i)];
        // Due classes hold sittings only, or none, as the sort takes them: mixed ones go another way.
        rank.isDueToday = chance(0.1);
        rank.isOverdue = !rank.isDueToday && chance(0.1);
        rank.mustGoFirst = chance(0.1);
        rank.isSitting = !rank.isDueToday && !rank.isOverdue && chance(0.3);
        rank.isProject = rank.isSitting && chance(0.5);
        if ((rank.isDueToday || rank.isOverdue) && chance(0.5))
            rank.doneByCeilingMinutes = pick(std::array{600, 720, 900});
        rank.load = pick(std::array{0.2, 0.5, 0.8});
        rank.seconds = pick(std::array{900.0, 1800.0, 5400.0, 7200.0});
        placement::Key& key = day.keys[std::size_t(i)];
        key.rank = &rank;
        key.tier = pick(std::array{0, 1, 2, 3});
        key.priority = pick(std::array{0.0, 0.0, 10.0, 40.0, 65.0, -0.0});
        key.due = pick(std::array{1.0e6, 2.0e6, 2.0e6, 3.0e6});
        key.load = rank.load;
        key.created = random.bounded(count / 2 + 1);
    }
    return day;
}

std::vector<std::uint32_t> hintsFrom(const std::vector<std::size_t>& order, std::size_t count)
{
    std::vector<std::uint32_t> hints(count, 0);
    for (std::size_t place = 0; place < order.size(); ++place)
        hints[order[place]] = std::uint32_t(place + 1);
    return hints;
}

TEST(WorkOrderHints, AnyEarlierOrderGivesTheSameList)
{
    QRandomGenerator random(4711);
    for (int round = 0; round < 40; ++round) {
        const int count = 20 + int(random.bounded(400));
        HintedDay day = hintedDay(random, count);
        const std::vector<std::size_t> plain = placement::sequence(day.keys);
        ASSERT_EQ(plain.size(), std::size_t(count));

        // The same order; a few neighbours swapped and some tasks new to it; another day's figures
        // moved (each task a step or more away); an order at random; places far beyond the list.
        std::vector<std::uint32_t> same = hintsFrom(plain, std::size_t(count));
        std::vector<std::uint32_t> nudged = same;
        for (int swap = 0; swap < count / 10; ++swap) {
            const auto at = std::size_t(random.bounded(count - 1));
            std::swap(nudged[at], nudged[at + 1]);
        }
        for (int fresh = 0; fresh < count / 20; ++fresh)
            nudged[std::size_t(random.bounded(count))] = 0;
        std::vector<std::size_t> shuffled = plain;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(unsigned(round)));
        std::vector<std::uint32_t> anyOrder = hintsFrom(shuffled, std::size_t(count));
        std::vector<std::uint32_t> beyond(static_cast<std::size_t>(count));
        for (std::uint32_t& hint : beyond)
            hint = 1 + random.bounded(1000000u);

        for (const std::vector<std::uint32_t>* hints : {&same, &nudged, &anyOrder, &beyond})
            ASSERT_EQ(placement::sequence(day.keys, hints), plain) << "round " << round;

        // The next day: the figures change and the sort starts from this day's order.
        for (placement::Key& key : day.keys) {
            if (random.generateDouble() < 0.2)
                key.priority += 10.0;
        }
        ASSERT_EQ(placement::sequence(day.keys, &same), placement::sequence(day.keys)) << "round " << round;
    }
}

}  // namespace
}  // namespace mirn
