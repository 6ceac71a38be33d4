/*
 * Plans the first week, extends the plan into a second one where the days allow, and projects the
 * weeks after that. Each week runs the same chain: derive the projects' figures, set floors, pick
 * the live projects, allocate and quantize; a sweep then puts the first two weeks' hours on days,
 * while projected weeks stop at hours per week. What a week leaves undone becomes the next week's
 * remaining hours. Deadline indices and the id order are worked out once from the input and passed
 * along by project position, so they must stay parallel to the input's projects.
 */
#include "scheduling/HorizonAllocator.h"
#include "scheduling/IDOrder.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

double planFirstWeekCapacity(const AllocatorInput& input)
{
    return HorizonAllocator::weekCapacity(input.days, 0);
}

// One serving per day of the placed map above epsilon, with the completion flag on a project's last day
// when its days add up to its remaining hours.
std::vector<AllocatorServing> planServings(const HorizonAllocator::ProjectDays& placed,
                                           const std::vector<AllocatorProject>& projects, double epsilon)
{
    std::vector<AllocatorServing> servings;
    for (const auto& projectDays : placed) {
        const QString& id = projectDays.first;
        const auto& days = projectDays.second;
        if (days.empty())
            continue;
        // The sum takes in the epsilon-sized days that get no serving, so the comparison with the
        // remaining hours is made on everything placed.
        double total = 0.0;
        for (const auto& entry : days)
            total += entry.second;
        const auto project = std::find_if(projects.begin(), projects.end(),
                                          [&](const AllocatorProject& candidate) { return candidate.id == id; });
        // The hours are sums of doubles, so they are matched within a small tolerance rather than
        // exactly. An id found in no project never completes.
        const bool completes = project != projects.end() && std::abs(total - project->remainingHours) < 0.000001;
        const int lastDay = days.rbegin()->first;
        for (const auto& entry : days)
            if (entry.second > epsilon)
                servings.push_back({id, entry.first, entry.second, completes && entry.first == lastDay});
    }
    HorizonAllocator::sortServings(servings);
    return servings;
}

double planValue(const HorizonAllocator::HoursMap& map, const QString& id)
{
    const auto it = map.find(id);
    return it == map.end() ? 0.0 : it->second;
}

// With 10 hours remaining, 5 allocated and 3 placed, 2 are carried and 7 remain after. Both
// differences stop at zero, so rounding or placing beyond the allocation never gives negative
// hours.
AllocatorProjectPlan planProject(const HorizonAllocator::DerivedProject& derived, double floor, double allocated,
                                 double placed, bool live)
{
    AllocatorProjectPlan plan;
    plan.projectID = derived.project.id;
    plan.planningDeadline = derived.planningDeadline;
    plan.capacityWeeks = derived.capacityWeeks;
    plan.urgency = derived.urgency;
    plan.demandRate = derived.demandRate;
    plan.floorHours = floor;
    plan.allocatedHours = allocated;
    plan.placedHours = placed;
    plan.carriedHours = std::max(allocated - placed, 0.0);
    plan.remainingHoursAfter = std::max(derived.project.remainingHours - placed, 0.0);
    plan.isLive = live;
    return plan;
}

// Floors (by the projects' positions), live projects and the quantized week allocation of an input; the
// floors' notices only when `withNotices` (the plan's first week reads them, the later weeks do not).
struct PlanWeek {
    std::vector<double> floorOfID;
    std::vector<AllocatorNotice> floorNotices;
    std::vector<HorizonAllocator::DerivedProject> live;
    HorizonAllocator::HoursMap quantized;
};

// The steps feed each other and cannot be reordered: the floors cover every project, selectLive
// narrows both projects and floors, and the allocation and its quantized form see the live ones
// only. `derived` and `byID` must speak of the same positions, since `floorOfID` is read back by
// them.
PlanWeek planWeek(const AllocatorInput& input, const std::vector<HorizonAllocator::DerivedProject>& derived,
                  double capacity, const std::vector<std::size_t>& byID, bool withNotices)
{
    PlanWeek week;
    HorizonAllocator::PositionFloors floors = HorizonAllocator::positionFloors(input, derived, byID, withNotices);
    week.floorOfID = std::move(floors.ofID);
    week.floorNotices = std::move(floors.notices);
    auto [live, liveFloors] = HorizonAllocator::selectLive(input, derived, week.floorOfID, byID);
    week.live = std::move(live);
    const auto allocation = HorizonAllocator::allocateWeek(input, week.live, liveFloors, capacity);
    week.quantized = HorizonAllocator::quantize(input, week.live, allocation, capacity);
    return week;
}

// The positions of the projects in id order (stable).
std::vector<std::size_t> projectsByID(const std::vector<AllocatorProject>& projects)
{
    std::vector<std::size_t> byID(projects.size());
    for (std::size_t i = 0; i < byID.size(); ++i)
        byID[i] = i;
    std::vector<const QString*> ids;
    ids.reserve(projects.size());
    for (const AllocatorProject& project : projects)
        ids.push_back(&project.id);
    // The order holds pointers into `projects`, which must stay unchanged while it is in use; it
    // does not outlive this call.
    const IDOrder idOrder(std::move(ids));
    std::stable_sort(byID.begin(), byID.end(), [&](std::size_t a, std::size_t b) { return idOrder.before(a, b); });
    return byID;
}

// The id order of the projects at `kept` (ascending positions among `count`), from the order of all of
// them: the positions within `kept`.
std::vector<std::size_t> keptByID(const std::vector<std::size_t>& byID, const std::vector<std::size_t>& kept,
                                  std::size_t count)
{
    // `count` marks a dropped position, as no kept one can reach it. With count 4, byID {2, 0, 3,
    // 1} and kept {0, 2, 3}, the result is {1, 0, 2}: project 2 now sits at 1, project 0 at 0,
    // project 3 at 2.
    std::vector<std::size_t> within(count, count);
    for (std::size_t j = 0; j < kept.size(); ++j)
        within[kept[j]] = j;
    std::vector<std::size_t> order;
    order.reserve(kept.size());
    for (const std::size_t i : byID)
        if (within[i] < count)
            order.push_back(within[i]);
    return order;
}

}  // namespace

AllocationPlan HorizonAllocator::allocate(const AllocatorInput& input)
{
    const std::vector<int> indices = deadlineDayIndices(input);
    return planAllocate(input, indices, projectsByID(input.projects));
}

// The one-week plan, given indices and an id order the caller already has, so that plan and
// planForecast need not form them again. Both must match input.projects position for position.
AllocationPlan HorizonAllocator::planAllocate(const AllocatorInput& input, const std::vector<int>& indices,
                                              const std::vector<std::size_t>& byID)
{
    const HorizonAllocatorParameters& p = input.parameters;
    const std::vector<DerivedProject> derived = deriveAll(input, &indices);
    AllocationPlan plan;
    plan.shortfalls = capacityShortfalls(input, derived);
    const double w1 = planFirstWeekCapacity(input);
    PlanWeek week = planWeek(input, derived, w1, byID, true);
    std::vector<AllocatorNotice> notices = week.floorNotices;
    const auto open = std::count_if(derived.begin(), derived.end(), [&](const DerivedProject& project) {
        return project.project.remainingHours > p.epsilon;
    });
    // Counts every project with work left, not just the live ones. With 6 open projects, a
    // serveMin of 1 hour and a 4-hour week, the notice carries the 2 hours that are lacking.
    if (static_cast<double>(open) * p.serveMin > w1 + p.epsilon)
        notices.push_back({AllocatorNoticeKind::oversubscribed, std::nullopt,
                           std::max(static_cast<double>(open) * p.serveMin - w1, 0.0), input.today});

    // An input shorter than a week is swept over the days it has.
    const int window = std::min(7, static_cast<int>(input.days.size()));
    SweepResult swept = sweep(input, 0, window, derived, week.live, week.quantized);
    notices.insert(notices.end(), swept.notices.begin(), swept.notices.end());

    for (const DerivedProject& project : week.live)
        plan.liveProjectIDs.push_back(project.project.id);
    // The projects in plan-day order, by their positions: each reads its id's floor at its own.
    std::vector<std::size_t> ordered(derived.size());
    for (std::size_t i = 0; i < ordered.size(); ++i)
        ordered[i] = i;
    sortPositionsByPlanDay(ordered, derived, &byID);
    for (const std::size_t at : ordered) {
        const DerivedProject& project = derived[at];
        const QString& id = project.project.id;
        // The match is by id, so projects sharing an id are live together. One that is not live
        // shows no allocated hours but keeps its floor.
        const bool live = std::find(plan.liveProjectIDs.begin(), plan.liveProjectIDs.end(), id)
            != plan.liveProjectIDs.end();
        plan.projects.push_back(planProject(project, week.floorOfID[at],
                                            live ? planValue(week.quantized, id) : 0.0,
                                            placedHours(swept.placed, id), live));
    }
    plan.servings = planServings(swept.placed, input.projects, p.epsilon);
    sortNotices(notices);
    plan.notices = std::move(notices);
    plan.freeHours = std::max(w1 - swept.usedHours, 0.0);
    plan.levelSpread = swept.levelSpread;
    return plan;
}

// Extends the one-week plan by up to seven more days. The second week is planned as an input of
// its own that starts seven days later with what the first left over, and its servings are then
// merged back under the first week's day numbers. The forecast is made from the first week alone,
// so the hours the second week places are taken out of it at the end.
std::pair<AllocationPlan, AllocatorForecast> HorizonAllocator::plan(const AllocatorInput& input, double placementYield)
{
    const HorizonAllocatorParameters& p = input.parameters;
    const std::vector<int> indices = deadlineDayIndices(input);
    const std::vector<std::size_t> byID = projectsByID(input.projects);
    AllocationPlan base = planAllocate(input, indices, byID);
    AllocatorForecast outlook = planForecast(input, base, placementYield, indices, byID);
    // The second week needs at least one placeable day, the eighth, so a shorter window returns
    // the first plan as it is. From here on the input has more than seven days, which the day copy
    // below relies on.
    const int window = std::min({static_cast<int>(input.days.size()), input.placementDayCount, 14});
    if (window < 8)
        return {std::move(base), std::move(outlook)};

    // The first plan of each id, found by hash rather than by a scan per project.
    QHash<QString, std::size_t> firstPlan;
    firstPlan.reserve(static_cast<qsizetype>(base.projects.size()));
    for (std::size_t k = 0; k < base.projects.size(); ++k)
        if (!firstPlan.contains(base.projects[k].projectID))
            firstPlan.insert(base.projects[k].projectID, k);
    std::vector<AllocatorProject> kept;
    std::vector<int> keptIndices;
    std::vector<std::size_t> keptPositions;
    for (std::size_t i = 0; i < input.projects.size(); ++i) {
        const AllocatorProject& project = input.projects[i];
        const auto found = firstPlan.constFind(project.id);
        // A project the first plan does not list keeps all its hours; the others go on with what
        // that plan left them.
        const double left = found != firstPlan.constEnd() ? base.projects[*found].remainingHoursAfter : project.remainingHours;
        if (left > p.epsilon) {
            AllocatorProject copy = project;
            copy.remainingHours = left;
            kept.push_back(copy);
            // A week later the deadline lies seven days closer.
            keptIndices.push_back(indices[i] - 7);
            keptPositions.push_back(i);
        }
    }
    if (kept.empty())
        return {std::move(base), std::move(outlook)};

    AllocatorInput second = input;
    second.today = input.calendar.addingDays(7, input.today);
    second.projects = kept;
    // All the later days are kept, not only those that can be placed, so the second week still
    // sees capacity up to the far deadlines. Placement stops earlier: with a window of 10, its
    // sweep covers 3 days.
    second.days.assign(input.days.begin() + 7, input.days.end());
    second.placementDayCount = std::min(static_cast<int>(second.days.size()), window - 7);
    const std::vector<DerivedProject> secondDerived = deriveAll(second, &keptIndices);
    const PlanWeek secondWeek = planWeek(second, secondDerived, planFirstWeekCapacity(second),
                                         keptByID(byID, keptPositions, input.projects.size()), false);
    const SweepResult secondSwept = sweep(second, 0, window - 7, secondDerived, secondWeek.live, secondWeek.quantized);

    // Day numbers here are those of the whole window: day 2 of the second week becomes day 9.
    // Hours are added up, so projects sharing an id and a day end in one serving.
    ProjectDays merged;
    for (const AllocatorServing& serving : base.servings)
        merged[serving.projectID][serving.dayIndex] += serving.hours;
    for (const auto& projectDays : secondSwept.placed)
        for (const auto& entry : projectDays.second)
            merged[projectDays.first][entry.first + 7] += entry.second;
    // The allocated and floor hours of each id, by the id's slot (an id without one reads 0).
    QHash<QString, std::size_t> slotOfID;
    slotOfID.reserve(static_cast<qsizetype>(base.projects.size()));
    std::vector<double> allocated;
    std::vector<double> floorHours;
    // The slot's number is the size of the vectors before they grow, so both must be extended
    // together, right after the insert.
    const auto slotFor = [&](const QString& id) {
        if (const auto found = slotOfID.constFind(id); found != slotOfID.constEnd())
            return *found;
        slotOfID.insert(id, allocated.size());
        allocated.push_back(0.0);
        floorHours.push_back(0.0);
        return allocated.size() - 1;
    };
    const auto valueIn = [&](const std::vector<double>& values, const QString& id) {
        const auto found = slotOfID.constFind(id);
        return found == slotOfID.constEnd() ? 0.0 : values[*found];
    };
    for (const AllocatorProjectPlan& plan : base.projects) {
        const std::size_t slot = slotFor(plan.projectID);
        allocated[slot] = plan.allocatedHours;
        floorHours[slot] = plan.floorHours;
    }
    // Allocated hours are the sum of both weeks, while floors stay the first week's. A project
    // that only the second week allocates to gets its slot here with a floor of 0.
    for (const auto& entry : secondWeek.quantized)
        allocated[slotFor(entry.first)] += entry.second;

    // The figures are derived again from the whole input, not from the second week's, so urgency
    // and remaining hours are measured from today. planProject then takes both weeks' placed hours
    // off the full remainder.
    std::vector<DerivedProject> derived = deriveAll(input, &indices);
    sortByPlanDay(derived);
    AllocationPlan mergedPlan;
    for (const DerivedProject& project : derived) {
        const QString& id = project.project.id;
        const bool live =
            std::find(base.liveProjectIDs.begin(), base.liveProjectIDs.end(), id) != base.liveProjectIDs.end();
        mergedPlan.projects.push_back(
            planProject(project, valueIn(floorHours, id), valueIn(allocated, id), placedHours(merged, id), live));
    }
    // Passing the input's own projects, with their full hours, lets a project finished over the
    // two weeks together be marked complete on its last day.
    mergedPlan.servings = planServings(merged, input.projects, p.epsilon);
    mergedPlan.notices = base.notices;
    mergedPlan.notices.insert(mergedPlan.notices.end(), secondSwept.notices.begin(), secondSwept.notices.end());
    sortNotices(mergedPlan.notices);
    // Shortfalls, live projects, free hours and level spread describe the first week and are
    // carried over unchanged.
    mergedPlan.shortfalls = base.shortfalls;
    mergedPlan.liveProjectIDs = base.liveProjectIDs;
    mergedPlan.freeHours = base.freeHours;
    mergedPlan.levelSpread = base.levelSpread;

    // The second week's hours come off the earliest projected weeks.
    HoursMap secondTotals;
    for (const auto& entry : secondSwept.placed)
        secondTotals[entry.first] = placedHours(secondSwept.placed, entry.first);
    // Week 0 holds the first week's real servings and is left alone. The totals run down from week
    // to week: 3 hours placed against projected entries of 2 and 2 remove the first entry and
    // leave 1 hour in the second.
    for (AllocatorForecastWeek& week : outlook.weeks) {
        if (week.weekIndex <= 0)
            continue;
        std::vector<AllocatorForecastEntry> entries;
        for (const AllocatorForecastEntry& entry : week.entries) {
            const auto total = secondTotals.find(entry.projectID);
            if (total == secondTotals.end() || !(total->second > p.epsilon)) {
                entries.push_back(entry);
                continue;
            }
            const double take = std::min(entry.hours, total->second);
            total->second -= take;
            if (entry.hours - take > p.epsilon)
                entries.push_back({entry.projectID, entry.hours - take});
        }
        week.entries = std::move(entries);
    }
    return {std::move(mergedPlan), std::move(outlook)};
}

// Without a given plan the first week is planned on the way; the forecast starts from what that
// plan leaves in either case.
AllocatorForecast HorizonAllocator::forecast(const AllocatorInput& input, const std::optional<AllocationPlan>& given,
                                             double placementYield)
{
    return planForecast(input, given, placementYield, deadlineDayIndices(input), projectsByID(input.projects));
}

AllocatorForecast HorizonAllocator::planForecast(const AllocatorInput& input, const std::optional<AllocationPlan>& given,
                                                 double placementYield, const std::vector<int>& indices,
                                                 const std::vector<std::size_t>& byID)
{
    const HorizonAllocatorParameters& p = input.parameters;
    const platform::Calendar& cal = input.calendar;
    // Starting at 0 keeps overdue projects, whose indices are negative, from shortening the
    // forecast below its first week.
    int farthest = 0;
    for (int count : indices)
        farthest = std::max(farthest, count);
    // A farthest deadline on day 20 gives week 2 as the last and 21 days needed, unless the
    // horizon limit ends it sooner.
    const int last = p.maxHorizonWeeks - 1 < 0 ? 0 : std::min(farthest / 7, p.maxHorizonWeeks - 1);
    const std::size_t needed = static_cast<std::size_t>(last + 1) * 7;

    std::vector<AllocatorDay> days = input.days;
    // Weeks beyond the known days get a seventh of the estimated week per day, so each forecast
    // week has seven days to read. A negative or NaN estimate counts as 0.
    if (days.size() < needed) {
        const double share = weeklyCapacityEstimate(input) / 7.0;
        const AllocatorDay extra{share >= 0.0 ? share : 0.0, 6.0, share > 0.0 ? p.novelHoursCap : 0.0};
        days.resize(needed, extra);
    }
    auto weekStart = [&](int k) { return cal.addingDays(7 * k, input.today); };

    // What each id has left, by the id's slot: projects sharing an id share one, as a map's entry would.
    // Ids the projects do not have are never read again and get no slot.
    std::vector<QString> slotIDs;
    // Walking byID puts equal ids side by side, so comparing with the last one is enough to drop
    // repeats. It also leaves the list sorted, which the binary search below depends on; `byID`
    // must therefore follow the same order as comparing the ids with `<`.
    slotIDs.reserve(input.projects.size());
    for (const std::size_t i : byID)
        if (slotIDs.empty() || slotIDs.back() != input.projects[i].id)
            slotIDs.push_back(input.projects[i].id);
    const auto slotOf = [&](const QString& id) -> std::optional<std::size_t> {
        const auto it = std::lower_bound(slotIDs.begin(), slotIDs.end(), id);
        if (it == slotIDs.end() || *it != id)
            return std::nullopt;
        return static_cast<std::size_t>(it - slotIDs.begin());
    };
    std::vector<std::size_t> projectSlot(input.projects.size());
    std::vector<double> remaining(slotIDs.size(), 0.0);
    for (std::size_t i = 0; i < input.projects.size(); ++i) {
        projectSlot[i] = *slotOf(input.projects[i].id);
        // Among projects sharing an id the last one's hours stand, as they overwrite rather than
        // add up. The plan's own remainders then replace these starting values below.
        remaining[projectSlot[i]] = std::max(input.projects[i].remainingHours, 0.0);
    }
    const AllocationPlan allocation = given ? *given : planAllocate(input, indices, byID);
    for (const AllocatorProjectPlan& plan : allocation.projects)
        if (const auto slot = slotOf(plan.projectID))
            remaining[*slot] = std::max(plan.remainingHoursAfter, 0.0);

    AllocatorForecast result;
    HoursMap weekZero;
    for (const AllocatorServing& serving : allocation.servings)
        weekZero[serving.projectID] += serving.hours;
    // Week 0 repeats what the plan serves, with no yield applied. The last field is false here and
    // true for the weeks projected below.
    AllocatorForecastWeek first{0, weekStart(0), weekCapacity(days, 0), {}, false};
    for (const auto& entry : weekZero)
        if (entry.second > p.epsilon)
            first.entries.push_back({entry.first, entry.second});
    result.weeks.push_back(std::move(first));
    // Kept between 0 and 1, with NaN read as 0, so a projected week never takes more than was
    // allocated to it, apart from the final remnant rounded in below.
    const double y = std::min(placementYield >= 0.0 ? placementYield : 0.0, 1.0);
    result.placementYield = y;

    // Deadlines inside the first seven days, overdue ones included, are settled by the first week:
    // whatever it leaves is short. Later deadlines are checked in their own week.
    for (std::size_t i : byID) {
        const AllocatorProject& project = input.projects[i];
        const double left = remaining[projectSlot[i]];
        if (indices[i] < 7 && left > p.epsilon)
            result.shortfalls.push_back({project.id, left, project.deadline});
    }

    // Each pass plans one week as a fresh input from what `remaining` holds, lowers `remaining` by
    // what that week is expected to do, and reports the deadlines that fall in it. The weeks must
    // run in order, since each starts from the last one's remainder.
    for (int k = 1; k <= last; ++k) {
        std::vector<AllocatorProject> open;
        std::vector<int> openIndices;
        std::vector<std::size_t> openPositions;
        for (std::size_t i = 0; i < input.projects.size(); ++i) {
            const double left = remaining[projectSlot[i]];
            if (left > p.epsilon) {
                AllocatorProject copy = input.projects[i];
                copy.remainingHours = left;
                open.push_back(copy);
                // The index counts from the start of week k: a deadline on day 16 is 2 in week 2.
                // Work past its deadline stays open with a negative index and goes on being
                // projected.
                openIndices.push_back(indices[i] - 7 * k);
                openPositions.push_back(i);
            }
        }
        // With nothing left, the later weeks would be empty and no deadline could be short, so
        // they are not added.
        if (open.empty())
            break;
        AllocatorInput week;
        week.today = weekStart(k);
        week.projects = std::move(open);
        week.days.assign(days.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(7 * k, days.size())),
                         days.end());
        week.parameters = input.parameters;
        week.calendar = input.calendar;
        week.placementDayCount = static_cast<int>(week.days.size());
        // Only the week's quantized hours are read, never the planning deadlines.
        const std::vector<DerivedProject> derived = deriveFigures(week, openIndices);
        // Read from the padded list by week number, the same days that `week.days` begins with.
        const double capacity = weekCapacity(days, k);
        const PlanWeek figures =
            planWeek(week, derived, capacity, keptByID(byID, openPositions, input.projects.size()), false);
        AllocatorForecastWeek projected{k, weekStart(k), capacity, {}, true};
        for (const auto& [id, hours] : figures.quantized) {
            // The week's projects are the input's: each id has its slot.
            const std::size_t slot = *slotOf(id);
            const double r = remaining[slot];
            double take = std::min(r, hours >= 0.0 ? hours * y : 0.0);
            // A remainder smaller than one quantum is taken along instead of dragging into another
            // week. With 3.1 hours left, 4 allocated, a yield of 0.75 and a quantum of 0.25, the
            // take of 3 would leave 0.1, so all 3.1 are taken.
            if (r - take < p.quantum)
                take = r;
            if (take > p.epsilon) {
                projected.entries.push_back({id, take});
                remaining[slot] = std::max(r - take, 0.0);
            }
        }
        result.weeks.push_back(std::move(projected));
        // Checked after the week's hours are taken, so a project due in week k has that whole week
        // to finish: a deadline on day 16 is reported after week 2 if work is still left.
        for (std::size_t i : byID) {
            const AllocatorProject& project = input.projects[i];
            const int count = indices[i];
            // Overdue projects were already reported with the first week.
            if (count < 0)
                continue;
            const double left = remaining[projectSlot[i]];
            if (count / 7 == k && left > p.epsilon)
                result.shortfalls.push_back({project.id, left, project.deadline});
        }
    }
    sortForecastShortfalls(result.shortfalls);
    return result;
}

}  // namespace mirn
