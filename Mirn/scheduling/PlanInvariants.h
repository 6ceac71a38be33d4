#pragma once

#include "model/ScheduledBlock.h"
#include "platform/Date.h"
#include "scheduling/FreeTime.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace mirn {

// What a plan must hold after each stage of a composition, read against the window's free time.
namespace PlanInvariants {

enum class Rule {
    overlap,          // two pieces of work at once
    overMeeting,      // work over a meeting that is not a fixed time kept as a conflict
    conflictUnmarked, // a fixed time over a meeting without its conflict
    outsideFreeTime,  // work outside the day's open hours, evening and its own fixed time
    overOwed,         // a task given more than it owes
    fixedTimeMoved,   // a typed time or a lock off its instant or its whole length
};

struct Violation {
    Rule rule;
    QString taskID;
    QString detail;
};

// What the checks are given besides the blocks.
struct Facts {
    const FreeTimeModel* freeTime = nullptr;
    // Fixed times before it are history: their blocks may have gone.
    platform::Date now;
    // What each task still owes the window (tasks missing are not checked for it).
    std::map<QString, double> owedSeconds;
    // Tasks named as not fitting (a fixed time among them still stands at its place).
    QStringList unplacedIDs;
};

// Every rule the blocks break, in the rules' order; blocks outside the model's days are passed over.
std::vector<Violation> check(const std::vector<ScheduledBlockRef>& blocks, const Facts& facts);
// The rule's name, for log lines and test messages.
QString nameOf(Rule rule);

// Checks the plan after `stage` in Debug builds and logs what it breaks (aborting when
// MIRN_PLAN_INVARIANTS_FATAL=1); compiled to nothing otherwise.
void checkAfterStage(const char* stage, const std::vector<ScheduledBlockRef>& blocks, const Facts& facts);

}  // namespace PlanInvariants

}  // namespace mirn
