#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "scheduling/UnifiedTask.h"

#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

// Whether a task that shows up after today's plan was settled may join today, and whether the person
// is told why.
namespace PileIntegrity {

struct Candidate {
    QString taskID;
    std::optional<platform::Date> dueDate;
    bool userExplicitlyChoseToday = false;

    bool operator==(const Candidate&) const = default;

    static Candidate make(const UnifiedTask& task, platform::Date day, const platform::Calendar& calendar);
};

struct Decision {
    enum class Case { allowedNamed, deferredToTomorrow, allowedSilently };
    Case kind = Case::allowedSilently;
    QString reason;  // allowedNamed

    bool operator==(const Decision&) const = default;
};

// The person pinned the task to the day, or locked it to a start on that day.
bool userExplicitlyChoseDay(const TaskMeta* meta, platform::Date day, const platform::Calendar& calendar);
// One decision per candidate identifier (a repeated one takes its last candidate's decision). Without
// a pile every candidate joins silently.
std::map<QString, Decision> decide(const std::vector<Candidate>& candidates, const std::optional<std::set<QString>>& pileTaskIDs,
                                   platform::Date today, const platform::Calendar& calendar);

}  // namespace PileIntegrity

}  // namespace mirn
