#include "SchedulingTestSupport.h"

#include "scheduling/HorizonAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// The floors kept in a given id order are the floors: ids out of order, a repeated id (the later project
// wins, as a map entry would) and unfunded floors that raise notices.
TEST(HorizonFloorsById, TheIdOrderGivesTheSameFloorsAndNotices)
{
    const platform::Calendar cal = test::calendarIn(test::kZone);
    const Date today = berlin(2026, 12, 14);
    const auto day = [&](int i) { return cal.startOfDay(cal.addingDays(i, today)); };
    struct Case {
        const char* name;
        double hoursPerDay;
        bool notices;
    };
    const Case cases[] = {{"funded", 20.0, false}, {"unfunded", 0.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AllocatorInput input;
        input.today = today;
        input.calendar = cal;
        input.projects = {AllocatorProject{"c", 30.0, day(9), 0.6, 1.0, 1.25, 0},
                          AllocatorProject{"a", 12.0, day(4), 0.8, 1.0, 1.25, 0},
                          AllocatorProject{"b", 40.0, day(20), 0.4, 1.0, 1.25, 0},
                          AllocatorProject{"a", 20.0, day(12), 0.5, 1.0, 1.25, 0}};
        input.days.assign(28, AllocatorDay{c.hoursPerDay, 6.0, 3.5});
        input.placementDayCount = 14;
        const auto derived = HorizonAllocator::deriveAll(input);
        std::vector<std::size_t> byID(derived.size());
        std::iota(byID.begin(), byID.end(), std::size_t{0});
        std::stable_sort(byID.begin(), byID.end(),
                         [&](std::size_t x, std::size_t y) { return derived[x].project.id < derived[y].project.id; });

        const auto plain = HorizonAllocator::floors(input, derived);
        const auto ordered = HorizonAllocator::floors(input, derived, &byID);
        EXPECT_EQ(ordered.first, plain.first);
        EXPECT_EQ(ordered.second, plain.second);
        EXPECT_EQ(plain.first.size(), 3u);
        EXPECT_EQ(!plain.second.empty(), c.notices);
        // A wrong length of order falls back to the search for each project.
        const std::vector<std::size_t> partial{byID.front()};
        EXPECT_EQ(HorizonAllocator::floors(input, derived, &partial).first, plain.first);
    }
}

}  // namespace
}  // namespace mirn
