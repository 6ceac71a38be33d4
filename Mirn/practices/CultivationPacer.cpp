/*
 * Plans practice sessions greedily, one calendar week at a time. The inputs are first folded onto
 * day starts and the days with free time grouped by week; each week then ranks the paced practices
 * and turns each goal's remainder into a number of sessions of fixed length. Sessions are placed
 * one by one on the best day that passes the room, spacing and budget tests. Running totals per
 * day carry over from one placement to the next, so a practice ranked earlier takes room and
 * budget from later ones, and the ranking decides who goes short.
 */
#include "practices/CultivationPacer.h"

#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace mirn {

namespace {

// Limits for one practice in one week. Spacing is measured in positions among the week's planned
// days, not in calendar days: with only Monday and Thursday planned, the two are 1 apart.
struct CadenceRule {
    int sessionsPerWeek;
    int minSpacing;
    int maxSpacing;  // inclusive; INT_MAX when unlimited
};

// Only mostDays has an upper spacing, which keeps its sessions in a cluster: each new one must lie
// within two positions of one already placed.
CadenceRule ruleFor(PursuitCadence cadence)
{
    constexpr int unlimited = std::numeric_limits<int>::max();
    switch (cadence) {
    case PursuitCadence::mostDays: return {6, 1, 2};
    case PursuitCadence::fewTimesAWeek: return {3, 2, unlimited};
    case PursuitCadence::weekly: return {1, 1, unlimited};
    case PursuitCadence::whenThereIsRoom: return {1, 1, unlimited};
    }
    return {1, 1, unlimited};
}

// A finite value cut to the int range (NaN counts as 0), for amounts turned into whole numbers.
int wholeNumber(double value)
{
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    // Casting a double outside the int range is undefined behaviour, so large and infinite values
    // stop at the limits before the cast.
    if (truncated >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (truncated <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(truncated);
}

// The unit depends on the goal: seconds for a duration, a count for a frequency. Compare it only
// with amounts of the same practice.
double goalValue(const Habit& practice)
{
    if (const auto* duration = std::get_if<HabitGoal::Duration>(&practice.goal.value))
        return duration->seconds;
    return static_cast<double>(std::get<HabitGoal::Frequency>(practice.goal.value).count);
}

// The open share of the goal; NaN (an unusable goal) counts as nothing open so the order stays strict.
double openFraction(const Habit& practice, platform::Date date, const platform::Calendar& calendar)
{
    const double total = goalValue(practice);
    if (!(total > 0.0))
        return 0.0;
    const double fraction = practice.remainingInPeriod(date, calendar) / total;
    return std::isnan(fraction) ? 0.0 : fraction;
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

template <class V>
std::map<platform::Date, V> byDayStart(const std::map<platform::Date, V>& input, const platform::Calendar& calendar)
{
    // Entries at different hours of one day add up: 3600 at 09:00 and 1800 at 15:00 become 5400 at
    // that day's start.
    std::map<platform::Date, V> output;
    for (const auto& [instant, value] : input) {
        // A day that is no moment has no place in the calendar (nor in an ordered map).
        if (std::isfinite(instant.timeIntervalSinceReferenceDate()))
            output[calendar.startOfDay(instant)] += value;
    }
    return output;
}

// Reads a missing day as zero without inserting it, which also lets it work on const maps.
template <class V>
V valueOn(const std::map<platform::Date, V>& map, platform::Date day)
{
    const auto found = map.find(day);
    return found == map.end() ? V{} : found->second;
}

}  // namespace

std::optional<CultivationPacer::SessionPlan> CultivationPacer::weeklySessionPlan(const Habit& practice, platform::Date date,
                                                                                 const platform::Calendar& calendar)
{
    const int target = ruleFor(practice.cadence).sessionsPerWeek;
    const double remaining = practice.remainingInPeriod(date, calendar);
    if (std::holds_alternative<HabitGoal::Frequency>(practice.goal.value)) {
        const int n = wholeNumber(remaining);
        if (n <= 0)
            return std::nullopt;
        return SessionPlan{std::min(target, n), 35};
    }
    // Part minutes are dropped, so a remainder under 60 seconds yields no plan.
    const int m = wholeNumber(remaining / 60.0);
    if (m <= 0)
        return std::nullopt;
    // An even split over the cadence's sessions, held to 20 to 90 minutes. With mostDays and 100
    // minutes left, 100 / 6 = 16 rises to 20, giving 5 sessions. With 15 minutes left the quotient
    // 15 / 20 is 0, so the outer max still gives one session of 20, more than the remainder.
    const int per = std::max(std::min(m / target, 90), 20);
    return SessionPlan{std::max(std::min(target, m / per), 1), per};
}

std::map<platform::Date, std::vector<CultivationPacer::CultivationPortion>> CultivationPacer::portionsByDay(
    const std::vector<Habit>& practices, const std::map<platform::Date, double>& committedCUByDay,
    const std::map<platform::Date, double>& freeSecondsByDay, const std::map<platform::Date, int>& plannedMinutesByDay,
    const platform::Calendar& calendar) const
{
    std::map<platform::Date, std::vector<CultivationPortion>> result;
    const auto committed = byDayStart(committedCUByDay, calendar);
    const auto free = byDayStart(freeSecondsByDay, calendar);
    const auto planned = byDayStart(plannedMinutesByDay, calendar);

    // Days to plan, grouped into calendar weeks; a day's position counts only planned days.
    std::map<platform::Date, std::vector<platform::Date>> weeks;
    for (const auto& [day, seconds] : free) {
        // Written as a negated comparison so that NaN is skipped along with zero and negative
        // amounts.
        if (!(seconds > 0.0))
            continue;
        const platform::DateComponents parts = calendar.components(day);
        platform::DateComponents weekParts;
        weekParts.yearForWeekOfYear = parts.yearForWeekOfYear;
        weekParts.weekOfYear = parts.weekOfYear;
        // If the calendar can't resolve the week, the day serves as its own key.
        const platform::Date key = calendar.date(weekParts).value_or(day);
        weeks[key].push_back(day);
    }
    if (weeks.empty())
        return result;

    // Starts from the committed work, so practices only get what that work leaves of the daily
    // budget.
    std::map<platform::Date, double> cuUsed = committed;
    std::map<platform::Date, int> practiceMinutes;
    std::map<platform::Date, int> demandingCount;

    std::vector<const Habit*> paced;
    for (const Habit& practice : practices) {
        if (practice.isPaced)
            paced.push_back(&practice);
    }

    // The free days come in ascending order, so each week's list is already in day order.
    for (const auto& [weekKey, days] : weeks) {
        // Goals are measured as of the week's first planned day, for both the ranking and the
        // session plan.
        const platform::Date reference = days.front();

        struct Ranked {
            const Habit* practice;
            bool last;
            double fraction;
            QString id;
        };
        std::vector<Ranked> ranked;
        for (const Habit* practice : paced) {
            ranked.push_back(Ranked{practice, practice->cadence == PursuitCadence::whenThereIsRoom,
                                    openFraction(*practice, reference, calendar), uuidText(practice->id)});
        }
        // Practices for when there is room go last whatever their open share; the others go by
        // largest open share. The id settles ties, so the input order doesn't affect the result.
        std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
            if (a.last != b.last)
                return !a.last;
            if (a.fraction != b.fraction)
                return a.fraction > b.fraction;
            return a.id < b.id;
        });

        for (const Ranked& entry : ranked) {
            const Habit& practice = *entry.practice;
            double load = loadFor ? loadFor(practice.name) : 0.0;
            load = std::isnan(load) ? 0.0 : std::clamp(load, 0.0, 1.0);
            const auto plan = weeklySessionPlan(practice, reference, calendar);
            if (!plan)
                continue;
            const CadenceRule rule = ruleFor(practice.cadence);
            const bool demanding = load >= demandingThreshold;
            const int minutes = plan->minutesPerSession;
            const double cost = cuCost ? cuCost(load, minutes) : minutes / 60.0 * load;
            std::vector<std::size_t> chosen;  // positions in `days`

            for (int session = 0; session < plan->sessions; ++session) {
                std::optional<std::size_t> best;
                for (std::size_t position = 0; position < days.size(); ++position) {
                    const platform::Date day = days[position];
                    if (std::find(chosen.begin(), chosen.end(), position) != chosen.end())
                        continue;
                    const double freeMinutes = valueOn(free, day) / 60.0 - valueOn(planned, day);
                    // Only part of the time left is offered. With 120 free minutes, 30 planned and
                    // a fraction of 0.6, room is 54: one 35-minute session fits, a second would
                    // need 70.
                    const int room = wholeNumber(std::max(0.0, freeMinutes) * yourTimeFillFraction);
                    if (static_cast<qint64>(valueOn(practiceMinutes, day)) + minutes > room)
                        continue;
                    if (!chosen.empty()) {
                        std::size_t nearest = days.size();
                        // Chosen positions are in order of choice, not of day, so all are
                        // compared. For fewTimesAWeek on seven equal days this picks positions 0,
                        // 2 and 4.
                        for (std::size_t other : chosen)
                            nearest = std::min(nearest, position > other ? position - other : other - position);
                        if (static_cast<qint64>(nearest) < rule.minSpacing || static_cast<qint64>(nearest) > rule.maxSpacing)
                            continue;
                    }
                    // Both limits apply to demanding practices alone; a cost that lands exactly on
                    // the budget still fits.
                    if (demanding
                        && (valueOn(demandingCount, day) >= maxDemandingPerDay || valueOn(cuUsed, day) + cost > dailyBudgetCU))
                        continue;
                    if (!best) {
                        best = position;
                        continue;
                    }
                    const platform::Date current = days[*best];
                    // Demanding sessions look first for the day with the least load used; then
                    // planned minutes and practice minutes decide. Only a strictly smaller value
                    // replaces the current best.
                    auto isBetter = [&]() {
                        if (demanding && valueOn(cuUsed, day) != valueOn(cuUsed, current))
                            return valueOn(cuUsed, day) < valueOn(cuUsed, current);
                        if (valueOn(planned, day) != valueOn(planned, current))
                            return valueOn(planned, day) < valueOn(planned, current);
                        if (valueOn(practiceMinutes, day) != valueOn(practiceMinutes, current))
                            return valueOn(practiceMinutes, day) < valueOn(practiceMinutes, current);
                        return false;  // the earlier day stays
                    };
                    if (isBetter())
                        best = position;
                }
                // A failed search changes no totals, so further tries for this practice would fail
                // too; its remaining sessions are dropped for the week.
                if (!best)
                    break;
                const platform::Date day = days[*best];
                result[day].push_back(CultivationPortion{entry.id, practice.name, minutes, load, demanding});
                chosen.push_back(*best);
                // These totals must be updated before the next search, which reads them for room,
                // budget and ties.
                practiceMinutes[day] += minutes;
                if (demanding) {
                    demandingCount[day] += 1;
                    cuUsed[day] += cost;
                }
            }
        }
    }
    return result;
}

}  // namespace mirn
