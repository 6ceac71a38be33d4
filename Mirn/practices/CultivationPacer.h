#pragma once

#include "model/Habit.h"
#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace mirn {

// Paces practice time into days: fits portions of the paced practices into the free time that planned
// work leaves, spreads each practice over its calendar week by its cadence, and keeps demanding
// practices within a daily budget of cognitive units shared with the day's work. A plain value; it
// reads no store.
struct CultivationPacer {
    struct CultivationPortion {
        QString practiceID;  // upper-case hyphenated UUID of the practice
        QString title;
        int minutes = 0;
        double cognitiveLoad = 0.0;  // clamped to 0...1
        bool drawsBudget = false;    // demanding: counts against the daily budget and limit

        bool operator==(const CultivationPortion&) const = default;
    };

    struct SessionPlan {
        int sessions = 0;
        int minutesPerSession = 0;

        bool operator==(const SessionPlan&) const = default;
    };

    std::function<double(const QString& title)> loadFor;
    double demandingThreshold = 0.5;
    double dailyBudgetCU = 6.0;
    int maxDemandingPerDay = 2;
    double yourTimeFillFraction = 0.6;
    std::function<double(double load, int minutes)> cuCost;

    // The portions of each day, keyed by the start of the day in `calendar`. The map keys may be any
    // instant of a day; the days to plan are those with free seconds above 0. Days without portions
    // have no entry; a day's portions keep the order in which they were assigned.
    std::map<platform::Date, std::vector<CultivationPortion>> portionsByDay(
        const std::vector<Habit>& practices, const std::map<platform::Date, double>& committedCUByDay,
        const std::map<platform::Date, double>& freeSecondsByDay, const std::map<platform::Date, int>& plannedMinutesByDay,
        const platform::Calendar& calendar) const;

    // Sessions and minutes per session for the week containing `date`; none when the goal's period
    // has nothing left.
    static std::optional<SessionPlan> weeklySessionPlan(const Habit& practice, platform::Date date,
                                                        const platform::Calendar& calendar);
};

}  // namespace mirn
