#pragma once

#include "platform/Calendar.h"
#include "platform/EventStoreItems.h"

namespace mirn {

class TaskMeta;

// Long projects with a due date, whose hours are spread over the weeks up to their deadline.
struct HorizonAllocator {
    // A project: a due date the calendar can form and more than two hours of work (a declared portion
    // total, else the estimate; 1800 s without a record).
    static bool isProjectTask(const platform::Reminder& reminder, const TaskMeta* meta,
                              const platform::Calendar& calendar);
};

}  // namespace mirn
