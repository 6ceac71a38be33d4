/*
 * Turns a horizon allocation plan, counted in hours by day index, into dated sittings in seconds,
 * and rebuilds such a plan when different portions were placed than it first proposed. The rebuilt
 * answer takes its servings from the placed portions, settles each project's totals from them,
 * forecasts what is left past the window, and derives sittings and their numbering last, from the
 * finished plan. Day indexes count from the input's `today`, so plan, days and forecast must share
 * that anchor. The remaining functions decide which tasks the answer governs, whether a day can
 * take work, and where portions go when their day is set aside.
 */
#include "scheduling/WeeklyPacingEngine.h"

#include "model/SchedulingPreferencesSnapshot.h"
#include "scheduling/HorizonAllocator.h"

#include <algorithm>
#include <cmath>

namespace mirn {

using platform::Date;

namespace {

// Keeps the order of the plan's notices and repeats an id that has several notices of the kind;
// notices without a project are skipped.
std::vector<QString> answerNoticeIDs(const AllocationPlan& plan, AllocatorNoticeKind kind)
{
    std::vector<QString> ids;
    for (const AllocatorNotice& notice : plan.notices)
        if (notice.kind == kind && notice.projectID)
            ids.push_back(*notice.projectID);
    return ids;
}

}  // namespace

std::vector<QString> WeeklyPacingEngine::HorizonAllocatorAnswer::lateRiskProjectIDs() const
{
    return answerNoticeIDs(plan, AllocatorNoticeKind::lateRisk);
}

std::vector<QString> WeeklyPacingEngine::HorizonAllocatorAnswer::unplacedProjectIDs() const
{
    return answerNoticeIDs(plan, AllocatorNoticeKind::unplaced);
}

// The id must appear among the sittings or the planned projects. The second source matters for a
// project that was planned but received no sitting: it still counts as managed.
bool WeeklyPacingEngine::HorizonAllocatorAnswer::managesTask(const platform::Reminder& reminder, const TaskMeta* meta,
                                                             const std::set<QString>& horizonExcludedIDs,
                                                             const platform::Calendar& calendar) const
{
    if (!HorizonAllocator::isProjectTask(reminder, meta, calendar))
        return false;
    const QString& id = reminder.calendarItemIdentifier;
    const bool known = sittings.count(id) > 0
        || std::any_of(plan.projects.begin(), plan.projects.end(),
                       [&](const AllocatorProjectPlan& project) { return project.projectID == id; });
    if (!known)
        return false;
    return managesKnownTask(reminder, meta, horizonExcludedIDs, calendar);
}

bool WeeklyPacingEngine::HorizonAllocatorAnswer::managesKnownTask(const platform::Reminder& reminder, const TaskMeta* meta,
                                                                  const std::set<QString>& horizonExcludedIDs,
                                                                  const platform::Calendar& calendar) const
{
    if (!HorizonAllocator::isProjectTask(reminder, meta, calendar) || horizonExcludedIDs.count(reminder.calendarItemIdentifier))
        return false;
    // Any pin, locked start or effort cap on the record takes the task out of the horizon's hands.
    // A task without a record has none of these and stays managed.
    return !meta || !(meta->pinnedDay() || meta->pinnedTime() || meta->lockedStartTime() || meta->todayEffortCapDay());
}

std::pair<std::map<QString, WeeklyPacingEngine::DayMap>,
          std::map<QString, std::map<Date, WeeklyPacingEngine::SittingNumber>>>
WeeklyPacingEngine::horizonSittings(const AllocationPlan& plan, const AllocatorInput& input)
{
    std::map<QString, DayMap> sittings;
    for (const AllocatorServing& serving : plan.servings) {
        // Written as a negated comparison so that a serving whose hours are not a number is
        // dropped along with the negligible ones.
        if (!(serving.hours > input.parameters.epsilon))
            continue;
        const Date day = input.calendar.startOfDay(input.calendar.addingDays(serving.dayIndex, input.today));
        // Servings of one project on the same day merge into one sitting: 1.5 h and 0.5 h become
        // 7200 s.
        sittings[serving.projectID][day] += serving.hours * 3600.0;
    }
    std::map<QString, std::map<Date, SittingNumber>> index;
    // The inner map is ordered by date, so numbering follows the calendar: sittings on day indexes
    // 0, 2 and 5 become 1, 2 and 3 of 3.
    for (const auto& entry : sittings) {
        const int total = static_cast<int>(entry.second.size());
        int k = 0;
        for (const auto& day : entry.second)
            index[entry.first][day.first] = SittingNumber{++k, total};
    }
    return {std::move(sittings), std::move(index)};
}

std::map<QString, std::map<Date, QString>>
WeeklyPacingEngine::sittingLabels(const std::map<QString, std::map<Date, SittingNumber>>& sittingIndex)
{
    std::map<QString, std::map<Date, QString>> labels;
    for (const auto& entry : sittingIndex)
        for (const auto& day : entry.second)
            labels[entry.first][day.first] =
                QStringLiteral("Session %1 of %2").arg(day.second.index).arg(day.second.total);
    return labels;
}

// Builds a new answer and leaves the given one unchanged. `placedPortions` holds seconds by
// project and day, and replaces the old plan's servings entirely; a project without portions ends
// up with nothing placed.
WeeklyPacingEngine::HorizonAllocatorAnswer
WeeklyPacingEngine::makeHorizonAllocatorAnswer(const HorizonAllocatorAnswer& answer,
                                               const std::map<QString, DayMap>& placedPortions, int windowDayCount)
{
    const AllocatorInput& input = answer.input;
    const platform::Calendar& cal = input.calendar;
    const double epsilon = input.parameters.epsilon;
    const int n = std::max(windowDayCount, 0);
    const Date todayStart = cal.startOfDay(input.today);

    // Servings from the reserved seconds of the projects.
    std::vector<AllocatorServing> servings;
    // Walks the input's projects rather than the portions, so portions under an id the input
    // doesn't have produce no serving.
    for (const AllocatorProject& project : input.projects) {
        const auto portions = placedPortions.find(project.id);
        if (portions == placedPortions.end())
            continue;
        // Reverses the conversion in `horizonSittings`: dates back to day indexes, seconds back to
        // hours. The completion flag starts false and is set below, once a project's total is
        // known.
        for (const auto& day : portions->second)
            servings.push_back(
                {project.id, cal.daysBetween(todayStart, cal.startOfDay(day.first)), day.second / 3600.0, false});
    }

    AllocationPlan plan;
    plan.servings = servings;
    for (AllocatorProjectPlan project : answer.plan.projects) {
        double placed = 0.0;
        std::optional<std::size_t> last;
        for (std::size_t i = 0; i < plan.servings.size(); ++i)
            if (plan.servings[i].projectID == project.projectID) {
                placed += plan.servings[i].hours;
                // The latest day wins whatever order the servings are in, because the completion
                // flag belongs on the serving that finishes the project.
                if (!last || plan.servings[i].dayIndex >= plan.servings[*last].dayIndex)
                    last = i;
            }
        const auto source = std::find_if(input.projects.begin(), input.projects.end(),
                                         [&](const AllocatorProject& p) { return p.id == project.projectID; });
        const double rem = source == input.projects.end() ? 0.0 : source->remainingHours;
        project.allocatedHours = placed;
        project.placedHours = placed;
        project.carriedHours = 0.0;
        const double after = rem - placed;
        // `std::max` would pass a NaN first argument through, as when infinity is subtracted from
        // infinity, so that case is turned into zero first.
        project.remainingHoursAfter = std::isnan(after) ? 0.0 : std::max(after, 0.0);
        project.isLive = placed > 0.0;
        // The tolerance lets rounding in the seconds-to-hours conversion still count as finished.
        // `last` is empty for a project without servings, which therefore gets no completion mark
        // even when nothing remained.
        if (placed >= rem - epsilon && last)
            plan.servings[*last].isCompletion = true;
        if (project.isLive)
            plan.liveProjectIDs.push_back(project.projectID);
        plan.projects.push_back(project);
    }
    for (const AllocatorNotice& notice : answer.plan.notices) {
        // An unplaced notice is dropped once its project has more than epsilon hours placed; other
        // notices carry over as they were.
        if (notice.kind == AllocatorNoticeKind::unplaced && notice.projectID) {
            const auto project = std::find_if(plan.projects.begin(), plan.projects.end(),
                                              [&](const AllocatorProjectPlan& p) { return p.projectID == *notice.projectID; });
            const double placed = project == plan.projects.end() ? 0.0 : project->placedHours;
            if (!(placed <= epsilon))
                continue;
        }
        plan.notices.push_back(notice);
    }
    double windowHours = 0.0;
    for (int i = 0; i < n && i < static_cast<int>(input.days.size()); ++i)
        windowHours += input.days[static_cast<std::size_t>(i)].projectHours;
    double servedHours = 0.0;
    for (const AllocatorServing& serving : plan.servings)
        servedHours += serving.hours;
    plan.freeHours = std::max(windowHours - servedHours, 0.0);
    std::optional<double> high, low;
    for (int d = 0; d < n && d < static_cast<int>(input.days.size()); ++d) {
        const double hours = input.days[static_cast<std::size_t>(d)].projectHours;
        // Days without project hours are left out, which avoids dividing by zero and keeps closed
        // days from pulling the low end down.
        if (!(hours > 0.0))
            continue;
        double onDay = 0.0;
        for (const AllocatorServing& serving : plan.servings)
            if (serving.dayIndex == d)
                onDay += serving.hours;
        const double ratio = onDay / hours;
        high = high ? std::max(*high, ratio) : ratio;
        low = low ? std::min(*low, ratio) : ratio;
    }
    // The gap between the fullest and emptiest day by share used: 3 h of 4 and 1 h of 4 give 0.75
    // - 0.25 = 0.5. `high` and `low` are set together, so testing one covers both.
    plan.levelSpread = high ? *high - *low : 0.0;
    plan.shortfalls = answer.plan.shortfalls;

    // The outlook past the window, from what the window leaves.
    AllocatorInput rest = input;
    // `today` moves on by the same `n` days that are erased from the front of `days` below; the
    // two must stay in step, or every day index in the forecast would point at the wrong date.
    rest.today = cal.addingDays(n, input.today);
    for (AllocatorProject& project : rest.projects) {
        const auto updated = std::find_if(plan.projects.begin(), plan.projects.end(),
                                          [&](const AllocatorProjectPlan& p) { return p.projectID == project.id; });
        if (updated != plan.projects.end())
            project.remainingHours = updated->remainingHoursAfter;
    }
    rest.days.erase(rest.days.begin(), rest.days.begin() + std::min<std::ptrdiff_t>(n, static_cast<std::ptrdiff_t>(rest.days.size())));
    rest.placementDayCount = std::min(static_cast<int>(rest.days.size()), 7);
    AllocatorForecast later;
    // Remaining hours that are not a number count as work left. With nothing left the forecast
    // isn't run, and the outlook holds only the window's own week.
    const bool anyLeft = std::any_of(rest.projects.begin(), rest.projects.end(), [&](const AllocatorProject& p) {
        return p.remainingHours > epsilon || std::isnan(p.remainingHours);
    });
    if (anyLeft)
        later = HorizonAllocator::forecast(rest, std::nullopt, 1.0);
    // Weeks covered by the window, rounded up and at least one, so that later weeks never reuse
    // index 0: 7 days shift by 1, 10 days by 2, 0 days by 1.
    const int shift = std::max((n + 6) / 7, 1);

    AllocatorForecast outlook;
    std::map<QString, double> weekZero;
    for (const AllocatorServing& serving : plan.servings)
        if (serving.dayIndex <= 6)
            weekZero[serving.projectID] += serving.hours;
    AllocatorForecastWeek first{0, input.today, 0.0, {}, false};
    for (int i = 0; i < std::min(n, 7) && i < static_cast<int>(input.days.size()); ++i)
        first.capacityHours += input.days[static_cast<std::size_t>(i)].projectHours;
    for (const auto& entry : weekZero)
        first.entries.push_back({entry.first, entry.second});
    outlook.weeks.push_back(std::move(first));
    for (AllocatorForecastWeek week : later.weeks) {
        week.weekIndex += shift;
        week.isProjection = true;
        outlook.weeks.push_back(std::move(week));
    }
    outlook.shortfalls = later.shortfalls;
    outlook.placementYield = later.placementYield;

    HorizonAllocatorAnswer rebuilt{input, std::move(plan), std::move(outlook), {}, {}};
    // Reads `rebuilt.plan`, since the local `plan` has already been moved from.
    std::tie(rebuilt.sittings, rebuilt.sittingIndex) = horizonSittings(rebuilt.plan, input);
    return rebuilt;
}

bool WeeklyPacingEngine::isOpenForHorizon(Date day, const SchedulingPreferencesSnapshot& preferences,
                                          std::optional<bool> weekendOverride, const platform::Calendar& calendar) const
{
    // On a weekend day the override decides alone, even against the preferences' working hours; on
    // other days it has no effect.
    if (weekendOverride && isWeekendDay(day, calendar))
        return *weekendOverride;
    return hasWorkingHours(day, preferences, calendar);
}

bool WeeklyPacingEngine::canTakeSeconds(Date day, double seconds, const DayMap& remainingPacedSeconds,
                                        const SchedulingPreferencesSnapshot& preferences,
                                        std::optional<bool> weekendOverride) const
{
    const auto left = remainingPacedSeconds.find(day);
    // A day missing from the map has zero seconds left, and a NaN on either side fails the test.
    if (!((left == remainingPacedSeconds.end() ? 0.0 : left->second) >= seconds))
        return false;
    std::optional<platform::Calendar> ownCalendar;
    return isOpenForHorizon(day, preferences, weekendOverride, calendarIn(ownCalendar));
}

// Each portion moves whole, to the nearest later window day that can take it, or else the nearest
// earlier one. The second map leads from the new day back to the original. A portion that finds no
// day is missing from both maps, so callers must compare totals to notice it.
std::pair<WeeklyPacingEngine::DayMap, std::map<Date, Date>>
WeeklyPacingEngine::moveOffSetAsideDays(const DayMap& dayMap, const std::set<Date>& setAside,
                                        const std::vector<Date>& windowDays, const DayTest& canTake)
{
    const bool touched =
        std::any_of(dayMap.begin(), dayMap.end(), [&](const auto& entry) { return setAside.count(entry.first) > 0; });
    if (setAside.empty() || !touched)
        return {dayMap, {}};
    // Portions that stay put are entered first, so their days already count as occupied when
    // targets are sought.
    DayMap moved;
    for (const auto& entry : dayMap)
        if (!setAside.count(entry.first))
            moved[entry.first] = entry.second;
    std::vector<Date> window = windowDays;
    std::sort(window.begin(), window.end());
    std::map<Date, Date> movedFrom;
    for (const auto& entry : dayMap) {
        const Date source = entry.first;
        const double seconds = entry.second;
        if (!setAside.count(source) || !(seconds > 0.0))
            continue;
        auto isTarget = [&](Date day) {
            // `moved` grows as portions land, so no day receives two. With Monday and Tuesday set
            // aside and Wednesday free, Monday's portion takes Wednesday and Tuesday's must look
            // from Thursday on.
            return !moved.count(day) && !setAside.count(day) && canTake(day, seconds);
        };
        std::optional<Date> target;
        for (Date day : window)
            if (day > source && isTarget(day)) {
                target = day;
                break;
            }
        if (!target)
            for (auto it = window.rbegin(); it != window.rend(); ++it)
                if (*it < source && isTarget(*it)) {
                    target = *it;
                    break;
                }
        if (target) {
            moved[*target] = seconds;
            movedFrom[*target] = source;
        }
    }
    return {std::move(moved), std::move(movedFrom)};
}

}  // namespace mirn
