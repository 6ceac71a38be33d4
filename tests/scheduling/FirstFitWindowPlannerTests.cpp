/*
 * Checks the order, splitting and reporting of FirstFitWindowPlanner on small windows with three
 * open hours a day. Each test builds a request from the harness clock, composes a plan and
 * compares its blocks as plain values. Work is laid from the earliest free time onwards, and what
 * finds no room is reported by identifier.
 */
#include "SchedulingTestSupport.h"

#include "scheduling/WindowPlanner.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

namespace {

// Copies out the compared fields, so a whole plan can be checked with one equality that covers
// order as well.
struct Placed {
    QString taskID;
    platform::Date start;
    double duration;
    bool operator==(const Placed&) const = default;
};

std::vector<Placed> placed(const WindowPlan& plan)
{
    std::vector<Placed> result;
    for (const auto& block : plan.blocks)
        result.push_back(Placed{block->taskID(), block->scheduledTime(), block->duration()});
    return result;
}

class FirstFitWindowPlannerTest : public ::testing::Test {
protected:
    // Must be declared before the planner, which is built from its engine; members are initialised
    // in declaration order.
    test::EngineHarness h{berlin(2025, 3, 10, 8)};  // Monday, before the day's window
    FirstFitWindowPlanner planner{h.engine};

    WindowPlanRequest request(std::vector<UnifiedTask> tasks, int days = 3)
    {
        WindowPlanRequest r;
        // Read at the time of the call, so a test that moves the clock has to do so before
        // building its request.
        r.anchor = h.clock.now();
        r.days = days;
        r.tasks = std::move(tasks);
        r.preferences = test::openEveryDay(9 * 60, 12 * 60);  // three hours a day
        r.calendar = test::calendarIn(test::kZone);
        return r;
    }
};

}  // namespace

TEST_F(FirstFitWindowPlannerTest, EarliestDueFirstThenUndatedInIdentifierOrder)
{
    // The tasks are given out of order on purpose, so the expected sequence can't come from the
    // input order.
    const auto plan = planner.compose(request({
        UnifiedTask(test::reminder("undated-b"), test::meta("undated-b", 1800)),
        UnifiedTask(test::reminder("later", berlin(2025, 3, 14, 17)), test::meta("later", 3600)),
        UnifiedTask(test::reminder("undated-a"), test::meta("undated-a", 1800)),
        UnifiedTask(test::reminder("sooner", berlin(2025, 3, 11, 17)), test::meta("sooner", 3600)),
    }));
    // Two hours of dated work and two half hours of undated work fill 09:00 to 12:00 exactly, so
    // all four land on Monday.
    const std::vector<Placed> expected = {
        {"sooner", berlin(2025, 3, 10, 9), 3600},
        {"later", berlin(2025, 3, 10, 10), 3600},
        {"undated-a", berlin(2025, 3, 10, 11), 1800},
        {"undated-b", berlin(2025, 3, 10, 11, 30), 1800},
    };
    EXPECT_EQ(placed(plan), expected);
    EXPECT_TRUE(plan.unplacedIDs.empty());
}

TEST_F(FirstFitWindowPlannerTest, WorkLargerThanAGapIsSplitAroundEventsAndOverDays)
{
    WindowPlanRequest r = request({UnifiedTask(test::reminder("big"), test::meta("big", 4.5 * 3600))});
    platform::CalendarEvent meeting;
    meeting.startDate = berlin(2025, 3, 10, 10);
    meeting.endDate = berlin(2025, 3, 10, 11);
    platform::CalendarEvent holiday = meeting;
    holiday.isAllDay = true;  // all-day events take no time
    holiday.startDate = berlin(2025, 3, 11);
    holiday.endDate = berlin(2025, 3, 12);
    r.events = {meeting, holiday};

    // The meeting leaves Monday an hour on either side, so 2.5 of the 4.5 hours go to Tuesday,
    // which the all-day event leaves open.
    const std::vector<Placed> expected = {
        {"big", berlin(2025, 3, 10, 9), 3600},
        {"big", berlin(2025, 3, 10, 11), 3600},
        {"big", berlin(2025, 3, 11, 9), 2.5 * 3600},
    };
    EXPECT_EQ(placed(planner.compose(r)), expected);
}

TEST_F(FirstFitWindowPlannerTest, WhatDoesNotFitIsReportedAndDoneOrPlannedWorkIsLeftOut)
{
    auto done = test::reminder("done");
    done->isCompleted = true;
    WindowPlanRequest r = request({UnifiedTask(test::reminder("huge"), test::meta("huge", 12 * 3600)),
                                   UnifiedTask(done, test::meta("done", 1800)),
                                   UnifiedTask(test::reminder("elsewhere"), test::meta("elsewhere", 1800))},
                                  2);
    // Covers the whole 1800 second estimate, so nothing of this task is left to place in the
    // window.
    r.plannedOutsideWindow = {{"elsewhere", 1800}};
    const WindowPlan plan = planner.compose(r);
    // A task that is only partly placed still counts as unplaced: 6 of its 12 hours fit. The
    // completed task and the one planned elsewhere are not reported.
    EXPECT_EQ(plan.unplacedIDs, std::vector<QString>{"huge"});
    double hugeSeconds = 0;
    for (const auto& block : plan.blocks) {
        EXPECT_EQ(block->taskID(), QStringLiteral("huge"));
        hugeSeconds += block->duration();
    }
    EXPECT_EQ(hugeSeconds, 6 * 3600.0);  // both days full

    // Today is planned from five minutes after now, on the quarter-hour rule of the placer.
    h.clock.setNow(berlin(2025, 3, 10, 11, 41));
    // Five minutes after 11:41 is 11:46, which the quarter-hour rule moves to 12:00, the end of
    // the open hours. Without that rounding the ten minutes would fit before noon, and with more
    // than one day they could go to Tuesday.
    EXPECT_TRUE(placed(planner.compose(request({UnifiedTask(test::reminder("x"), test::meta("x", 600))}, 1))).empty());
}
