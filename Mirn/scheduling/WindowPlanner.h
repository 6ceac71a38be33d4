#pragma once

#include "model/ScheduledBlock.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/EventStoreItems.h"
#include "scheduling/UnifiedTask.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace mirn {

class SchedulingEngine;

// What one plan of a window of days starts from.
struct WindowPlanRequest {
    platform::Date anchor;            // the window starts at the start of this moment's day
    int days = 0;
    std::vector<UnifiedTask> tasks;   // the open work tasks to plan, in the order the store gave them
    std::map<QString, double> plannedOutsideWindow;  // seconds of a task already planned elsewhere
    std::set<QString> mustDoTaskIDs;
    SchedulingPreferencesSnapshot preferences;
    std::vector<platform::CalendarEvent> events;  // the calendar events of the window
    platform::Calendar calendar;
};

// The placed blocks of a window in start order, and the tasks that found no room.
struct WindowPlan {
    std::vector<ScheduledBlockRef> blocks;
    std::vector<QString> unplacedIDs;
};

// The seam through which the central state plans a window of days. Planning may finish later than
// the call (the central state keeps working while it waits); `done` runs exactly once, on the
// calling thread.
class WindowPlanner {
public:
    virtual ~WindowPlanner() = default;
    virtual void planWindow(const WindowPlanRequest& request, std::function<void(WindowPlan)> done) = 0;
};

// The planner in use until the day placement and the weekly pacing exist: the tasks in order of their
// due dates (undated last, ties by identifier), each given its remaining work in the first free time
// of the window's days, split over gaps and days when one gap cannot hold it. Free time is the day's
// placeable time (work window less events and availability gaps, today from five minutes after now).
// It answers at once.
class FirstFitWindowPlanner final : public WindowPlanner {
public:
    explicit FirstFitWindowPlanner(std::shared_ptr<SchedulingEngine> engine);

    WindowPlan compose(const WindowPlanRequest& request) const;
    void planWindow(const WindowPlanRequest& request, std::function<void(WindowPlan)> done) override;

    // Remaining work below this is not planned.
    static constexpr platform::TimeInterval kSmallestPiece = 60.0;

private:
    std::shared_ptr<SchedulingEngine> engine_;
};

}  // namespace mirn
