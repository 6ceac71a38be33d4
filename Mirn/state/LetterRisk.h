#pragma once

#include "letters/LetterFacts.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "scheduling/OverflowPhrases.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace mirn {

class MirnArch;
class UnifiedTask;

// The deadline at risk of the daily letter and the Now screen's day header. The question is read
// from the tasks as plain values, so that a long task list can be weighed on a worker.
namespace LetterRisk {

// The days ahead a deadline is weighed over.
inline constexpr int kDays = 8;

struct Question {
    DeadlineFeasibility::DemandSheet demand;
    PlanOverflow::Facts facts;
    std::map<platform::Date, double> capacities;  // paced seconds of the `kDays` days from today
    platform::Date now;
    platform::Calendar calendar;
};

// The paced seconds of the `kDays` days from `now`'s day. Main thread.
std::map<platform::Date, double> capacities(const MirnArch& arch, const WeeklyPacingEngine& weekly, platform::Date now);

// The days' room of `capacities`, and today's paced seconds as the present plan weighs them (the Now
// card's remedy), from one read of the calendars.
struct Room {
    std::map<platform::Date, double> capacities;
    double today = 0.0;
};
// The same room, the calendars read off the main thread; `done` runs on the main thread, and never
// once `arch` is gone. Without a planner the room is empty.
void readRoom(MirnArch& arch, platform::Date now, std::function<void(Room)> done);

// What the open work tasks owe and by when, read on the tasks' thread; none to weigh without tasks.
std::optional<Question> question(const std::vector<UnifiedTask>& open, std::map<platform::Date, double> capacities,
                                 platform::Date now, const platform::Calendar& calendar);
// Any thread.
std::optional<LetterFacts::DeadlineRisk> answer(const Question& question);
// The risk as far as the plan on screen bears it out: none while the plan leaves no deadline short,
// whatever the forecast of the days' room says. Main thread.
std::optional<LetterFacts::DeadlineRisk> asThePlanHasIt(const MirnArch& arch, std::optional<LetterFacts::DeadlineRisk> risk);

// The question read a slice of tasks at a time, so that thousands of tasks never hold one turn of the
// tasks' thread; what is left of the work (ordering, merging) is done by `finish`, on any thread.
class SlicedQuestion {
public:
    SlicedQuestion(std::vector<UnifiedTask> open, std::map<platform::Date, double> capacities, platform::Date now,
                   platform::Calendar calendar);
    // Reads the next `count` tasks (at least one); true once every task is read. The tasks' thread.
    bool readSlice(std::size_t count);
    // The question `question` makes from the whole list at once; none without tasks. Once every task
    // is read; any thread.
    std::optional<Question> finish();

private:
    std::vector<UnifiedTask> open_;
    std::size_t next_ = 0;
    bool read_ = false;  // some tasks were read, and let go once the last slice was read
    std::vector<DeadlineFeasibility::Demand> records_;
    std::vector<PlanOverflow::Facts> facts_;
    std::map<platform::Date, double> capacities_;
    platform::Date now_;
    platform::Calendar calendar_;
};

}  // namespace LetterRisk

}  // namespace mirn
