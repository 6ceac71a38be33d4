#pragma once

#include "model/DateInterval.h"
#include "platform/Date.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

// Time for dated work, taken before anything else is dealt: each task gets the time it owes on the open
// days before its deadline, in deadline order, in sittings that fit the days' actual free stretches and
// under each day's limit. What cannot be held is named: work due sooner is never let go to make room
// for work due later. Pure: it reads only what it is given.
class DeadlineReservation {
public:
    using Date = platform::Date;

    // Where a sitting lies: the person's open hours, or the held-back evening (only for work due that day
    // or the next).
    enum class Room { open, evening };

    struct Day {
        Date start;                            // start of the day
        Date end;                              // start of the next day
        std::vector<DateInterval> open;        // free open hours, sorted, apart
        std::vector<DateInterval> evening;     // free held-back evening, sorted, apart
        double limitSeconds = 0.0;             // work due in two days or more the day may take
        double ceilingSeconds = 36000.0;       // all work the day may take
        // The work the plan on screen has on the day, by task: a new sitting goes where that plan left
        // time empty, where it can, rather than over another task's time and moving it.
        struct ShownWork {
            QString taskID;
            DateInterval span;
        };
        std::vector<ShownWork> shown;
    };

    struct Task {
        QString id;
        Date deadline;                        // the work is done by then
        std::optional<Date> pastDue;          // when it was due, if that has passed: owed now, it comes before all
                                              // other work and takes the first open time (its deadline: the window's end)
        double owedSeconds = 0.0;
        double minimumPiece = 900.0;          // shortest sitting for work not due that day or the next
        double longestSitting = 5400.0;
        std::function<double(double seconds)> restAfter;  // the rest a sitting of that length wants (none: no rest)
        std::set<Date> setAsideDays;          // days the person keeps this task off (by their start)
        std::vector<DateInterval> previous;   // where the plan on screen has it (or the person put it): kept where still free
        bool letGoBefore = false;             // the plan on screen let it go: it takes free time only, moving no one
        bool claimsFirst = false;             // its previous times are kept before any other task's
    };

    struct Sitting {
        QString taskID;
        DateInterval span;
        Room room = Room::open;
    };

    struct Result {
        std::vector<Sitting> sittings;                // by task in deadline order, then by start
        std::map<QString, double> shortSeconds;      // owed and not held before the deadline, by task
        std::set<QString> letGo;                     // let go so that others are met
        std::map<QString, double> reservedSeconds;   // held before the deadline, by task
    };

    // Where in a stretch list a sitting of `seconds` should start, among the starts that hold it; none:
    // the earliest that does.
    using Chooser = std::function<std::optional<Date>(const Task& task, double seconds, const std::vector<DateInterval>& stretches)>;

    // Work due that day or the next may go down to this, take the evening and passes the day's limit.
    static constexpr double kUrgentPiece = 900.0;

    // `pastLimit`: work that no longer fits under the limits of the days before its due may pass them
    // (the person lets work go ahead of its pacing), before it takes the evening or is let go.
    static Result reserve(const std::vector<Day>& days, const std::vector<Task>& tasks, const Chooser& choose = {},
                          bool pastLimit = true);
};

}  // namespace mirn
