#include "SchedulingTestSupport.h"

#include "scheduling/HorizonAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// The positions of the derived projects in the order of their ids, ties kept in place.
std::vector<std::size_t> idOrderOf(const std::vector<HorizonAllocator::DerivedProject>& derived)
{
    std::vector<std::size_t> byID(derived.size());
    std::iota(byID.begin(), byID.end(), std::size_t{0});
    std::stable_sort(byID.begin(), byID.end(),
                     [&](std::size_t x, std::size_t y) { return derived[x].project.id < derived[y].project.id; });
    return byID;
}

// Four projects with their ids out of order and one id repeated, over four weeks of the given hours a day.
AllocatorInput repeatedIDsInput(double hoursPerDay)
{
    const platform::Calendar cal = test::calendarIn(test::kZone);
    const Date today = berlin(2026, 12, 14);
    const auto day = [&](int i) { return cal.startOfDay(cal.addingDays(i, today)); };
    AllocatorInput input;
    input.today = today;
    input.calendar = cal;
    input.projects = {AllocatorProject{"c", 30.0, day(9), 0.6, 1.0, 1.25, 0},
                      AllocatorProject{"a", 12.0, day(4), 0.8, 1.0, 1.25, 0},
                      AllocatorProject{"b", 40.0, day(20), 0.4, 1.0, 1.25, 0},
                      AllocatorProject{"a", 20.0, day(12), 0.5, 1.0, 1.25, 0}};
    input.days.assign(28, AllocatorDay{hoursPerDay, 6.0, 3.5});
    input.placementDayCount = 14;
    return input;
}

// The floors kept in a given id order are the floors: ids out of order, a repeated id (the later project
// wins, as a map entry would) and unfunded floors that raise notices.
TEST(HorizonFloorsById, TheIdOrderGivesTheSameFloorsAndNotices)
{
    struct Case {
        const char* name;
        double hoursPerDay;
        bool notices;
    };
    const Case cases[] = {{"funded", 20.0, false}, {"unfunded", 0.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AllocatorInput input = repeatedIDsInput(c.hoursPerDay);
        const auto derived = HorizonAllocator::deriveAll(input);
        const std::vector<std::size_t> byID = idOrderOf(derived);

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

// Projects of one plan day and contact debt go by id, whether the id order is given or not: the unfunded
// floors are noticed, and the live projects taken, in id order, not in the order the projects came.
TEST(HorizonFloorsById, TiesOfPlanDayGoByIdWithTheIdOrderGiven)
{
    const platform::Calendar cal = test::calendarIn(test::kZone);
    const Date today = berlin(2026, 12, 14);
    const Date due = cal.startOfDay(cal.addingDays(5, today));
    AllocatorInput input;
    input.today = today;
    input.calendar = cal;
    for (const char* id : {"d", "b", "c", "a", "b"})
        input.projects.push_back(AllocatorProject{id, 10.0, due, 0.6, 1.0, 1.25, 0});
    input.days.assign(14, AllocatorDay{0.5, 6.0, 3.5});
    input.placementDayCount = 14;
    const auto derived = HorizonAllocator::deriveAll(input);
    const std::vector<std::size_t> byID = idOrderOf(derived);

    const auto plain = HorizonAllocator::floors(input, derived);
    const auto ordered = HorizonAllocator::floors(input, derived, &byID);
    EXPECT_EQ(ordered.first, plain.first);
    ASSERT_EQ(ordered.second, plain.second);
    QStringList noticed;
    for (const AllocatorNotice& notice : plain.second)
        if (notice.kind == AllocatorNoticeKind::unfundedFloor)
            noticed << notice.projectID.value_or(QString());
    EXPECT_EQ(noticed, (QStringList{"a", "b", "b", "c", "d"}));

    const auto ids = [](const std::vector<HorizonAllocator::DerivedProject>& live) {
        QStringList list;
        for (const auto& project : live)
            list << project.project.id;
        return list;
    };
    const auto live = HorizonAllocator::selectLive(input, derived, plain.first);
    EXPECT_EQ(ids(HorizonAllocator::selectLive(input, derived, plain.first, &byID)), ids(live));
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(live.front().project.id, "a");
}

// The floors by position read what the map gives each project's id (of a repeated id the later
// project's), and pick the same live projects, week allocation and plan as the map: with the ids out of
// order and repeated, funded or not.
TEST(HorizonFloorsById, FloorsByPositionReadTheMapOfTheirIds)
{
    struct Case {
        const char* name;
        double hoursPerDay;
    };
    for (const Case& c : {Case{"funded", 20.0}, Case{"unfunded", 0.5}}) {
        SCOPED_TRACE(c.name);
        const AllocatorInput input = repeatedIDsInput(c.hoursPerDay);
        const auto derived = HorizonAllocator::deriveAll(input);
        const std::vector<std::size_t> byID = idOrderOf(derived);
        const auto [map, notices] = HorizonAllocator::floors(input, derived);

        const auto withNotices = HorizonAllocator::positionFloors(input, derived, byID, true);
        ASSERT_EQ(withNotices.ofID.size(), derived.size());
        for (std::size_t i = 0; i < derived.size(); ++i)
            EXPECT_EQ(withNotices.ofID[i], map.at(derived[i].project.id)) << i;
        EXPECT_EQ(withNotices.notices, notices);
        const auto without = HorizonAllocator::positionFloors(input, derived, byID, false);
        EXPECT_EQ(without.ofID, withNotices.ofID);
        EXPECT_TRUE(without.notices.empty());

        const auto live = HorizonAllocator::selectLive(input, derived, map, &byID);
        const auto [positionLive, liveFloors] = HorizonAllocator::selectLive(input, derived, withNotices.ofID, byID);
        ASSERT_EQ(positionLive.size(), live.size());
        ASSERT_EQ(liveFloors.size(), live.size());
        for (std::size_t k = 0; k < live.size(); ++k) {
            EXPECT_EQ(positionLive[k].project.id, live[k].project.id);
            EXPECT_EQ(liveFloors[k], map.at(live[k].project.id));
        }
        const double capacity = HorizonAllocator::weekCapacity(input.days, 0);
        EXPECT_EQ(HorizonAllocator::allocateWeek(input, positionLive, liveFloors, capacity),
                  HorizonAllocator::allocateWeek(input, live, map, capacity));

        // The plan lists the projects in plan-day order, each with its id's floor.
        std::vector<HorizonAllocator::DerivedProject> ordered = derived;
        HorizonAllocator::sortByPlanDay(ordered);
        const AllocationPlan plan = HorizonAllocator::allocate(input);
        ASSERT_EQ(plan.projects.size(), ordered.size());
        for (std::size_t k = 0; k < ordered.size(); ++k) {
            EXPECT_EQ(plan.projects[k].projectID, ordered[k].project.id) << k;
            EXPECT_EQ(plan.projects[k].planningDeadline, ordered[k].planningDeadline) << k;
            EXPECT_EQ(plan.projects[k].floorHours, map.at(ordered[k].project.id)) << k;
        }
    }
}

}  // namespace
}  // namespace mirn
