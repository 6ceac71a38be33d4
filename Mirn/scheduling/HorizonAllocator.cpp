/*
 * Turns a set of projects and day budgets into hours per project for the first week of a horizon.
 * Derivation comes first: a project's deadline gives a plan day, the capacity up to that day gives
 * an urgency, and urgency times demand gives a weekly rate. The capacity scan compares those
 * figures with the running day budgets, while the floors work out what cannot wait for later
 * weeks. Live selection then walks projects by plan day, running trial allocations as it goes, and
 * the week's allocation and its rounding to whole quanta build on the same floors. Working vectors
 * are matched by position, so an order of ids handed in must belong to the same project list.
 */
#include "scheduling/HorizonAllocator.h"

#include "model/TaskMeta.h"
#include "scheduling/IDOrder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace mirn {

namespace {

double horizonRem(const HorizonAllocator::DerivedProject& project)
{
    return std::max(project.project.remainingHours, 0.0);
}

double horizonMapValue(const HorizonAllocator::HoursMap& map, const QString& id)
{
    // Looking up with find reads a missing id as 0 hours without adding an entry, as operator[]
    // would.
    const auto it = map.find(id);
    return it == map.end() ? 0.0 : it->second;
}

double horizonMapSum(const HorizonAllocator::HoursMap& map)
{
    double sum = 0.0;
    for (const auto& entry : map)
        sum += entry.second;
    return sum;
}

// The project's plan week, for a plan day of 0 or more.
int horizonPlanWeek(const HorizonAllocator::DerivedProject& project, int weeks)
{
    // Integer division puts days 0 to 6 in week 0 and 7 to 13 in week 1; days past the horizon
    // fall in its last week, so with 2 weeks day 20 gives week 1. A negative day would truncate
    // towards 0, so callers sort overdue projects out first.
    return std::min(project.planDayIndex / 7, weeks - 1);
}

}  // namespace

bool HorizonAllocator::isProjectTask(const platform::Reminder& reminder, const TaskMeta* meta,
                                     const platform::Calendar& calendar)
{
    // A due date must also resolve to a real date in the calendar's time zone; components that do
    // not count as no due date.
    if (!reminder.dueDateComponents || !reminder.dueDateComponents->date(calendar.timeZone()))
        return false;
    return isProjectWork(meta);
}

bool HorizonAllocator::isProjectWork(const TaskMeta* meta)
{
    // Without metadata the work is taken as 1800 seconds, which is under the threshold below, so
    // such a task is not project work. A portion total, where there is one, takes precedence over
    // the task's own estimate.
    return isProjectWorkSeconds(meta ? meta->portionTotalDuration().value_or(meta->estimatedDuration()) : 1800.0);
}

bool HorizonAllocator::isProjectWorkSeconds(double work)
{
    // The bound is strict: exactly 7200 seconds (two hours) is not project work. The finite check
    // keeps an infinite duration from passing.
    return std::isfinite(work) && work > 7200.0;
}

std::map<QString, double> AllocationPlan::carrySeconds() const
{
    std::map<QString, double> carry;
    for (const AllocatorProjectPlan& plan : projects) {
        const double h = plan.remainingHoursAfter;
        // Hours become seconds, so 1.5 gives 5400. Negative or non-finite remainders are carried
        // as 0 rather than spreading into later sums, and of two plans with one id the last
        // stands.
        carry[plan.projectID] = std::isfinite(h) && h >= 0.0 ? h * 3600.0 : 0.0;
    }
    return carry;
}

// ---- Orderings

void HorizonAllocator::sortServings(std::vector<AllocatorServing>& servings)
{
    std::stable_sort(servings.begin(), servings.end(), [](const AllocatorServing& a, const AllocatorServing& b) {
        if (a.dayIndex != b.dayIndex)
            return a.dayIndex < b.dayIndex;
        return a.projectID < b.projectID;
    });
}

void HorizonAllocator::sortNotices(std::vector<AllocatorNotice>& notices)
{
    // By the kind's raw text (ASCII, so its bytes order it as the text does), then by project id; each
    // notice's kind text is read and its id keyed once, not at every comparison.
    const auto rawKind = [](AllocatorNoticeKind kind) {
        // A kind missing from the table gets empty text and therefore sorts ahead of the named
        // kinds.
        for (const auto& [candidate, raw] : RawValues<AllocatorNoticeKind>::table)
            if (candidate == kind)
                return raw;
        return std::string_view();
    };
    // Stands in for the id of notices without a project. It is static so that pointers to it
    // outlive the call.
    static const QString none;
    const std::size_t count = notices.size();
    if (count < 2)
        return;
    std::vector<std::string_view> kinds(count);
    std::vector<const QString*> ids(count);
    for (std::size_t i = 0; i < count; ++i) {
        kinds[i] = rawKind(notices[i].kind);
        ids[i] = notices[i].projectID ? &*notices[i].projectID : &none;
    }
    const IDOrder idOrder(std::move(ids));
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    // Positions are sorted instead of the notices, because the kind texts and id keys are looked
    // up by original position. The notices may be moved only once the order is settled.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (kinds[a] != kinds[b])
            return kinds[a] < kinds[b];
        return idOrder.before(a, b);
    });
    std::vector<AllocatorNotice> sorted;
    sorted.reserve(count);
    for (const std::size_t i : order)
        sorted.push_back(std::move(notices[i]));
    notices = std::move(sorted);
}

void HorizonAllocator::sortShortfalls(std::vector<AllocatorShortfall>& shortfalls)
{
    std::stable_sort(shortfalls.begin(), shortfalls.end(), [](const AllocatorShortfall& a, const AllocatorShortfall& b) {
        if (a.date != b.date)
            return a.date < b.date;
        return a.hours < b.hours;
    });
}

void HorizonAllocator::sortForecastShortfalls(std::vector<AllocatorForecastShortfall>& shortfalls)
{
    // By project id, then hours; the ids keyed once.
    const std::size_t count = shortfalls.size();
    if (count < 2)
        return;
    std::vector<const QString*> ids(count);
    for (std::size_t i = 0; i < count; ++i)
        ids[i] = &shortfalls[i].projectID;
    const IDOrder idOrder(std::move(ids));
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // The ids are tested for equality first so that hours decide just between entries of one
        // project.
        if (shortfalls[a].projectID != shortfalls[b].projectID)
            return idOrder.before(a, b);
        return shortfalls[a].hours < shortfalls[b].hours;
    });
    std::vector<AllocatorForecastShortfall> sorted;
    sorted.reserve(count);
    for (const std::size_t i : order)
        sorted.push_back(std::move(shortfalls[i]));
    shortfalls = std::move(sorted);
}

void HorizonAllocator::sortByUrgency(std::vector<DerivedProject>& projects)
{
    // Most urgent first. The id breaks ties, so the result does not depend on input order unless
    // ids repeat.
    std::stable_sort(projects.begin(), projects.end(), [](const DerivedProject& a, const DerivedProject& b) {
        if (a.urgency != b.urgency)
            return a.urgency > b.urgency;
        return a.project.id < b.project.id;
    });
}

namespace {

// Earlier plan day first, then the larger contact debt, then the id. sortPositionsByPlanDay
// repeats these keys with ranks in place of ids, so a change here has to be made there too.
bool horizonPlanDayBefore(const HorizonAllocator::DerivedProject& a, const HorizonAllocator::DerivedProject& b)
{
    if (a.planDayIndex != b.planDayIndex)
        return a.planDayIndex < b.planDayIndex;
    if (a.project.contactDebtWeeks != b.project.contactDebtWeeks)
        return a.project.contactDebtWeeks > b.project.contactDebtWeeks;
    return a.project.id < b.project.id;
}

}  // namespace

void HorizonAllocator::sortByPlanDay(std::vector<DerivedProject>& projects)
{
    std::stable_sort(projects.begin(), projects.end(), horizonPlanDayBefore);
}

// Sorts `positions` of `projects` stably by plan day. With the positions of all of them in id order
// given (and truly in id order), the ids' ranks break the ties instead of the strings.
void HorizonAllocator::sortPositionsByPlanDay(std::vector<std::size_t>& positions,
                                              const std::vector<DerivedProject>& projects,
                                              const std::vector<std::size_t>* byID)
{
    // Left empty, this means that no usable id order was given and the strings decide.
    std::vector<std::size_t> rank;
    if (byID && byID->size() == projects.size() && !byID->empty()) {
        rank.assign(projects.size(), 0);
        // Walks neighbouring pairs and checks the order while numbering it. Equal ids share a
        // rank, so ids a, a, b get 0, 0, 1 and a tie between ranks means what a tie between
        // strings would.
        for (std::size_t k = 1; k < byID->size(); ++k) {
            const std::size_t before = (*byID)[k - 1];
            const std::size_t at = (*byID)[k];
            // A position outside the project list makes the given order unusable; clearing the
            // ranks selects the string comparison below.
            if (before >= projects.size() || at >= projects.size()) {
                rank.clear();
                break;
            }
            const int order = QString::compare(projects[before].project.id, projects[at].project.id);
            // One pair out of order is enough to drop the ranks, since they would no longer agree
            // with comparing the ids.
            if (order > 0) {
                rank.clear();
                break;
            }
            rank[at] = rank[before] + (order == 0 ? 0 : 1);
        }
    }
    if (rank.empty()) {
        std::stable_sort(positions.begin(), positions.end(),
                         [&](std::size_t a, std::size_t b) { return horizonPlanDayBefore(projects[a], projects[b]); });
        return;
    }
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        const DerivedProject& x = projects[a];
        const DerivedProject& y = projects[b];
        if (x.planDayIndex != y.planDayIndex)
            return x.planDayIndex < y.planDayIndex;
        if (x.project.contactDebtWeeks != y.project.contactDebtWeeks)
            return x.project.contactDebtWeeks > y.project.contactDebtWeeks;
        return rank[a] < rank[b];
    });
}

void HorizonAllocator::sortByDayOrder(std::vector<DerivedProject>& projects, int day)
{
    // Projects due today or overdue come first, then those whose plan day has passed by `day`,
    // then the rest. For day 5 and a deadline on day 9, plan day 4 gives group 1 and plan day 5
    // gives group 2.
    auto rank = [day](const DerivedProject& p) { return p.deadlineDayIndex <= 0 ? 0 : p.planDayIndex < day ? 1 : 2; };
    std::stable_sort(projects.begin(), projects.end(), [&](const DerivedProject& a, const DerivedProject& b) {
        const int rankA = rank(a);
        const int rankB = rank(b);
        if (rankA != rankB)
            return rankA < rankB;
        return horizonPlanDayBefore(a, b);
    });
}

void HorizonAllocator::sortRemainders(std::vector<std::pair<QString, double>>& pairs)
{
    // Largest remainder first, with the id as tie-break, so quantize hands its spare units out in
    // a repeatable order.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second)
            return a.second > b.second;
        return a.first < b.first;
    });
}

// ---- Derivation and capacity shortfalls

double HorizonAllocator::weeklyCapacityEstimate(const AllocatorInput& input)
{
    const int count = static_cast<int>(input.days.size());
    double sum = 0.0;
    int weeks = 0;
    // Averages up to four weeks, counting a week once its first day exists. Ten days make two
    // weeks, and the three days of the second count as a full week in the divisor.
    for (int k = 0; k < 4 && 7 * k < count; ++k) {
        sum += weekCapacity(input.days, k);
        ++weeks;
    }
    if (weeks == 0)
        return input.parameters.pbarMin;
    // The estimate is a divisor in derive, so it is held at pbarMin or above, however empty the
    // days are.
    return std::max(sum / weeks, input.parameters.pbarMin);
}

int HorizonAllocator::dayIndex(platform::Date date, const AllocatorInput& input)
{
    // Whole calendar days between the two days (the start of a day lies on that day).
    return input.calendar.daysBetween(input.today, date);
}

std::vector<int> HorizonAllocator::deadlineDayIndices(const AllocatorInput& input)
{
    // Projects often share a deadline day; each distinct one is counted once.
    std::map<platform::Date, int> known;
    std::vector<int> indices;
    indices.reserve(input.projects.size());
    for (const AllocatorProject& project : input.projects) {
        const auto it = known.find(project.deadline);
        // On a miss the assignment both stores the new index and yields it, so projects sharing a
        // deadline cost one calendar call. The result runs parallel to input.projects.
        indices.push_back(it != known.end() ? it->second : known[project.deadline] = dayIndex(project.deadline, input));
    }
    return indices;
}

// Falls as capacity grows. The capacity is first smoothed into a value s above or near 0, then
// discounted: s near 0 gives about 1/a0, and a very large s approaches 1/(a0 + 1/l). With a0 = 1,
// l = 0.5 and s = 3 the discounted term is about 1.55 and the urgency about 0.39.
double HorizonAllocator::urgency(double capacityWeeks, const HorizonAllocatorParameters& parameters)
{
    // Keeps the division by beta defined when the parameter is zero or negative.
    const double b = parameters.beta > 0.000001 ? parameters.beta : 0.000001;
    const double z = capacityWeeks / b;
    double s = 0.0;
    // The general form is b * ln(1 + e^z). For large z it equals capacityWeeks to within rounding,
    // and taking that directly avoids an overflowing exponential; for very negative z, ln(1 + x)
    // is practically x.
    if (z > 30.0)
        s = capacityWeeks;
    else if (z < -30.0)
        s = b * std::exp(z);
    else
        s = b * std::log1p(std::exp(z));
    // The term below divides by l, so a zero rate is replaced by a tiny one, for which the term
    // comes close to s itself.
    const double l = std::max(parameters.lam, 0.000000001);
    return 1.0 / (parameters.a0 + (1.0 - std::exp(-l * s)) / l);
}

HorizonAllocator::DerivedProject HorizonAllocator::derive(const AllocatorProject& project, const AllocatorInput& input,
                                                          double weeklyEstimate, std::optional<int> deadlineDayIndex)
{
    // A map for this one call, so that the planning deadline is really computed and not left at
    // today.
    std::map<int, platform::Date> planningDeadlines;
    return derive(project, input, weeklyEstimate, deadlineDayIndex, &planningDeadlines);
}

// The last argument chooses how the planning deadline is found. With a map, dates are kept by plan
// day and reused between calls; with null, no calendar date is computed and the field holds today.
// The other figures are the same either way.
HorizonAllocator::DerivedProject HorizonAllocator::derive(const AllocatorProject& project, const AllocatorInput& input,
                                                          double weeklyEstimate, std::optional<int> deadlineDayIndex,
                                                          std::map<int, platform::Date>* planningDeadlines)
{
    const HorizonAllocatorParameters& p = input.parameters;
    DerivedProject derived;
    derived.project = project;
    const int deadline = deadlineDayIndex ? *deadlineDayIndex : dayIndex(project.deadline, input);
    derived.deadlineDayIndex = deadline;
    // A future deadline is pulled in by kappa but stays at least one day ahead: with kappa 0.75,
    // deadline day 10 gives plan day 7, and day 1 gives 0, raised to 1. A deadline today or in the
    // past is its own plan day.
    if (deadline >= 1)
        derived.planDayIndex = std::max(1, static_cast<int>(std::floor(deadline * p.kappa)));
    else
        derived.planDayIndex = deadline;
    if (derived.planDayIndex >= 0) {
        // Bounded by the days that exist, however far the plan day lies.
        const int last = std::min(derived.planDayIndex, static_cast<int>(input.days.size()) - 1);
        // The plan day itself counts. With no days, `last` is -1 and the capacity stays 0.
        for (int i = 0; i <= last; ++i)
            derived.reachableCapacity += input.days[static_cast<std::size_t>(i)].projectHours;
        derived.capacityWeeks = derived.reachableCapacity / weeklyEstimate;
    } else {
        // An overdue project has no capacity to reach, so its lateness in weeks stands in as a
        // negative figure: seven days late gives -1. The urgency formula accepts this and moves
        // towards its upper end.
        derived.capacityWeeks = derived.planDayIndex / 7.0;
    }
    derived.urgency = urgency(derived.capacityWeeks, p);
    // An overrun factor below 1 does not shrink the demand, and negative remaining hours count as
    // 0.
    derived.inflatedDemand = std::max(project.remainingHours, 0.0) * std::max(project.overrunFactor, 1.0);
    derived.demandRate = derived.urgency * derived.inflatedDemand * project.priorityMultiplier;
    if (p.noveltyRamp > 0.0) {
        // The share rises linearly from 0 at noveltyFloor to 1 at noveltyFloor + noveltyRamp: with
        // floor 2 and ramp 4, a load of 3 gives 0.25. The NaN test is needed because clamp would
        // pass a NaN through.
        const double fraction = (project.cognitiveLoad - p.noveltyFloor) / p.noveltyRamp;
        derived.novelFraction = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    } else {
        // Without a ramp the share is a plain step at the floor, which also avoids dividing by
        // zero.
        derived.novelFraction = project.cognitiveLoad >= p.noveltyFloor ? 1.0 : 0.0;
    }
    if (!planningDeadlines) {
        derived.planningDeadline = input.today;
    } else if (const auto known = planningDeadlines->find(derived.planDayIndex); known != planningDeadlines->end()) {
        derived.planningDeadline = known->second;
    } else {
        derived.planningDeadline = input.calendar.addingDays(derived.planDayIndex, input.today);
        (*planningDeadlines)[derived.planDayIndex] = derived.planningDeadline;
    }
    return derived;
}

// For callers that need the numbers but not the dates: planningDeadline is today in the results
// and must not be read as a deadline. The index list needs an entry for each project, since a
// shorter one makes at() throw.
std::vector<HorizonAllocator::DerivedProject> HorizonAllocator::deriveFigures(const AllocatorInput& input,
                                                                              const std::vector<int>& deadlineDayIndices)
{
    const double estimate = weeklyCapacityEstimate(input);
    std::vector<DerivedProject> derived;
    derived.reserve(input.projects.size());
    for (std::size_t i = 0; i < input.projects.size(); ++i)
        derived.push_back(derive(input.projects[i], input, estimate, deadlineDayIndices.at(i), nullptr));
    return derived;
}

std::vector<HorizonAllocator::DerivedProject> HorizonAllocator::deriveAll(const AllocatorInput& input,
                                                                          const std::vector<int>* deadlineDayIndices)
{
    const double estimate = weeklyCapacityEstimate(input);
    // A list of the wrong length is ignored as a whole, and the deadlines are then counted from
    // the calendar project by project.
    const bool known = deadlineDayIndices && deadlineDayIndices->size() == input.projects.size();
    std::vector<DerivedProject> derived;
    derived.reserve(input.projects.size());
    std::map<int, platform::Date> planningDeadlines;
    for (std::size_t i = 0; i < input.projects.size(); ++i)
        derived.push_back(derive(input.projects[i], input, estimate,
                                 known ? std::optional<int>((*deadlineDayIndices)[i]) : std::nullopt,
                                 &planningDeadlines));
    return derived;
}

namespace {

// Settings for one pass of the checkpoint scan; capacityShortfalls runs three combinations of
// them.
struct HorizonScan {
    bool byDeadline = true;  // due by the deadline day, else by the plan day
    // Counts demand with the overrun factor instead of the bare remaining hours.
    bool inflated = false;
    AllocatorSeverity severity = AllocatorSeverity::hardMiss;
};

// At each distinct due day, adds up the work of the projects due by then and compares it with the
// budgets from today through that day. Demand is cumulative, so one overloaded early day can show
// up again at later checkpoints until capacity catches up.
std::vector<AllocatorShortfall> horizonCheckpointScan(const AllocatorInput& input,
                                                      const std::vector<HorizonAllocator::DerivedProject>& projects,
                                                      const HorizonScan& scan)
{
    const HorizonAllocatorParameters& p = input.parameters;
    std::set<int> checkpoints;
    for (const auto& project : projects)
        checkpoints.insert(scan.byDeadline ? project.deadlineDayIndex : project.planDayIndex);
    // Running sums of the day budgets, so that each checkpoint costs no more than the days that exist.
    const int count = static_cast<int>(input.days.size());
    // Entry n holds the total of the first n days, so entry 0 is 0 and the sum through day i is
    // entry i + 1.
    std::vector<double> clock(static_cast<std::size_t>(count) + 1, 0.0), novel(clock), units(clock);
    for (int i = 0; i < count; ++i) {
        const AllocatorDay& day = input.days[static_cast<std::size_t>(i)];
        clock[static_cast<std::size_t>(i) + 1] = clock[static_cast<std::size_t>(i)] + day.projectHours;
        novel[static_cast<std::size_t>(i) + 1] = novel[static_cast<std::size_t>(i)] + day.novelHours;
        units[static_cast<std::size_t>(i) + 1] = units[static_cast<std::size_t>(i)] + day.cuBudget;
    }
    std::vector<AllocatorShortfall> found;
    for (int d : checkpoints) {
        double demandClock = 0.0, demandNovel = 0.0, demandUnits = 0.0;
        bool any = false;
        for (const auto& project : projects) {
            const int due = scan.byDeadline ? project.deadlineDayIndex : project.planDayIndex;
            if (due > d)
                continue;
            any = true;
            const double demand = scan.inflated ? project.inflatedDemand : std::max(project.project.remainingHours, 0.0);
            demandClock += demand;
            demandNovel += demand * project.novelFraction;
            demandUnits += demand * project.project.cognitiveLoad * p.phiRef;
        }
        if (!any)
            continue;
        // An overdue checkpoint maps to entry 0 and so has no capacity, day 3 reads entry 4, and a
        // day past the horizon reads the full total. With no days at all, k is -1 as well.
        const int k = std::min(std::max(d, -1), count - 1);
        const std::size_t upTo = k < 0 ? 0 : static_cast<std::size_t>(k) + 1;
        const double capClock = clock[upTo], capNovel = novel[upTo], capUnits = units[upTo];
        const double excessClock = demandClock - capClock;
        const double excessNovel = demandNovel - capNovel;
        // The load averaged over the demanded hours, as phiRef cancels out. The epsilon keeps zero
        // demand from dividing by zero.
        const double meanLoad = demandUnits / (std::max(demandClock, p.epsilon) * p.phiRef);
        // Turns missing units into hours at the mean load, so the three limits can be compared.
        // With phiRef 1, 2 h at load 3 and 4 h at load 6 make 30 units, a mean of 5; against a
        // budget of 20 that is 2 hours. Without load the units cannot bind, hence minus infinity.
        const double excessUnits = meanLoad > p.epsilon ? (demandUnits - capUnits) / (p.phiRef * meanLoad)
                                                        : -std::numeric_limits<double>::infinity();
        const double hours = std::max(excessClock, std::max(excessNovel, excessUnits));
        // Written as a negation so that a NaN is skipped along with excesses too small to matter.
        if (!(hours > p.epsilon))
            continue;
        AllocatorShortfall shortfall;
        shortfall.hours = hours;
        // Exact comparison works here because `hours` is a copy of one of the three excesses. On a
        // tie the clock is named before novelty, and novelty before units.
        shortfall.limit = hours == excessClock   ? AllocatorLimit::clockHours
                          : hours == excessNovel ? AllocatorLimit::novelHours
                                                 : AllocatorLimit::cognitiveUnits;
        shortfall.severity = scan.severity;
        // Uses the checkpoint day itself, not the clamped index, so an overdue shortfall keeps its
        // past date.
        shortfall.date = input.calendar.addingDays(d, input.today);
        found.push_back(shortfall);
    }
    return found;
}

}  // namespace

// Reports at most one shortfall per date, and the order of the passes decides which. Hard misses
// against the deadlines come first, then warnings against the plan days with bare hours, then the
// same with inflated demand.
std::vector<AllocatorShortfall> HorizonAllocator::capacityShortfalls(const AllocatorInput& input,
                                                                     const std::vector<DerivedProject>& projects)
{
    std::vector<AllocatorShortfall> kept =
        horizonCheckpointScan(input, projects, {true, false, AllocatorSeverity::hardMiss});
    std::set<platform::Date> seen;
    for (const auto& shortfall : kept)
        seen.insert(shortfall.date);
    for (const bool inflated : {false, true}) {
        for (const auto& shortfall :
             horizonCheckpointScan(input, projects, {false, inflated, AllocatorSeverity::bufferWarning})) {
            // The date already carries a finding from an earlier pass, which is the more serious
            // one or rests on the smaller demand.
            if (seen.count(shortfall.date))
                continue;
            seen.insert(shortfall.date);
            kept.push_back(shortfall);
        }
    }
    sortShortfalls(kept);
    return kept;
}

// ---- Per-project figures

double HorizonAllocator::weekCapacity(const std::vector<AllocatorDay>& days, int week)
{
    // A negative week reads as week 0. The last week may be short and a week past the end sums to
    // 0: with ten days, week 1 covers days 7 to 9 and week 2 nothing.
    const std::size_t from = static_cast<std::size_t>(7 * std::max(week, 0));
    const std::size_t to = std::min(from + 7, days.size());
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += days[i].projectHours;
    return sum;
}

std::pair<HorizonAllocator::HoursMap, std::vector<AllocatorNotice>>
HorizonAllocator::floors(const AllocatorInput& input, const std::vector<DerivedProject>& projects)
{
    return floors(input, projects, nullptr);
}

// Each project's own floor by its position, and the notices of floors left unfunded when `withNotices`.
HorizonAllocator::PositionFloors HorizonAllocator::floorFigures(const AllocatorInput& input,
                                                                const std::vector<DerivedProject>& projects,
                                                                const std::vector<std::size_t>* byID, bool withNotices)
{
    // A floor is the work that must be done in week 0 because later weeks cannot hold it. It is
    // found for each project alone, then raised where projects crowd each other out, then cut back
    // if week 0 cannot pay for the total.
    PositionFloors figures;
    const HorizonAllocatorParameters& p = input.parameters;
    // Rounded up, so ten days give two weeks. At least one week is kept so that the entry for week
    // 0 exists without days.
    const int weeks = std::max(1, static_cast<int>(std::ceil(static_cast<double>(input.days.size()) / 7.0)));
    // Capacity of weeks 1 through F, for every F.
    std::vector<double> laterCapacity(static_cast<std::size_t>(weeks), 0.0);
    // Entry 0 stays 0 because week 0 is the week being planned and does not count as later
    // capacity.
    for (int f = 1; f < weeks; ++f)
        laterCapacity[static_cast<std::size_t>(f)] =
            laterCapacity[static_cast<std::size_t>(f) - 1] + weekCapacity(input.days, f);

    // Overdue projects belong to every week's group; the test for a negative day must come first,
    // as horizonPlanWeek expects a day of 0 or more.
    auto includedAt = [&](const DerivedProject& project, int f) {
        return project.planDayIndex < 0 || horizonPlanWeek(project, weeks) <= f;
    };
    // Working figures by position in `projects`.
    const std::size_t count = projects.size();
    std::vector<double> own(count);
    for (std::size_t i = 0; i < count; ++i) {
        const DerivedProject& project = projects[i];
        // Overdue projects and those planned for week 0 need their full demand now. Otherwise
        // later capacity is taken off: 30 h planned for week 2, with 12 h and 10 h in weeks 1 and
        // 2, leaves 8 h.
        double value = project.inflatedDemand;
        if (project.planDayIndex >= 0 && horizonPlanWeek(project, weeks) > 0)
            value = std::max(project.inflatedDemand
                                 - laterCapacity[static_cast<std::size_t>(horizonPlanWeek(project, weeks))],
                             0.0);
        own[i] = value;
    }

    // Looks for the week by which the projects together overrun later capacity the most. Two
    // projects of 15 h planned for week 1 with 20 h there need nothing on their own, yet 10 h
    // jointly.
    double best = 0.0;
    std::optional<int> binding;
    for (int f = 0; f < weeks; ++f) {
        double demand = 0.0;
        for (const auto& project : projects)
            if (includedAt(project, f))
                demand += project.inflatedDemand;
        const double excess = std::max(demand - laterCapacity[static_cast<std::size_t>(f)], 0.0);
        // The epsilon makes a later week win only by a real margin, so near ties stay with the
        // earlier one. If nothing exceeds it, no week is binding.
        if (excess > best + p.epsilon) {
            best = excess;
            binding = f;
        }
    }
    std::vector<bool> inBinding(count, false);
    double bindingOwn = 0.0;
    double urgencySum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        if (binding && includedAt(projects[i], *binding)) {
            inBinding[i] = true;
            bindingOwn += own[i];
            urgencySum += projects[i].urgency;
        }
    // The joint excess that the projects' own floors do not already cover, 10 h in the example
    // above.
    const double extra = std::max(best - bindingOwn, 0.0);

    std::vector<double>& floorOf = figures.ofID;
    floorOf.assign(count, 0.0);
    double floorSum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        double value = own[i];
        // Shared by urgency within the binding group: 10 h between urgencies 0.6 and 0.4 adds 6 h
        // and 4 h.
        if (inBinding[i] && urgencySum > p.epsilon)
            value += projects[i].urgency * extra / urgencySum;
        // Floors grow out of inflated demand, so they are capped at the bare remaining hours.
        floorOf[i] = std::min(value, horizonRem(projects[i]));
        floorSum += floorOf[i];
    }

    // Floors may use what week 0 has left after the projects outside the binding group take their
    // rate, but are granted at least the share omega. With omega 0.5, 20 h in the week and 14 h
    // wanted outside, the budget is max(10, 6) = 10.
    const double w0 = weekCapacity(input.days, 0);
    double unbound = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        if (!inBinding[i])
            unbound += std::min(horizonRem(projects[i]), projects[i].demandRate);
    double budget = std::max(p.omega * w0, w0 - unbound);
    std::vector<AllocatorNotice>& notices = figures.notices;
    if (floorSum > budget + p.epsilon) {
        std::vector<std::size_t> order(count);
        for (std::size_t i = 0; i < count; ++i)
            order[i] = i;
        sortPositionsByPlanDay(order, projects, byID);
        // Funds the floors in plan-day order until the budget is gone. A budget of 10 against
        // floors of 6, 5 and 3 funds 6, 4 and 0, leaving notices of 1 h and 3 h.
        for (std::size_t i : order) {
            const double wanted = floorOf[i];
            const double funded = std::min(std::max(budget, 0.0), wanted);
            floorOf[i] = funded;
            if (withNotices && wanted - funded > p.epsilon)
                notices.push_back({AllocatorNoticeKind::unfundedFloor, projects[i].project.id, wanted - funded,
                                   projects[i].planningDeadline});
            budget -= funded;
        }
    }
    return figures;
}

std::pair<HorizonAllocator::HoursMap, std::vector<AllocatorNotice>>
HorizonAllocator::floors(const AllocatorInput& input, const std::vector<DerivedProject>& projects,
                         const std::vector<std::size_t>* byID)
{
    PositionFloors figures = floorFigures(input, projects, byID, true);
    const std::size_t count = projects.size();
    const std::vector<double>& floorOf = figures.ofID;
    // A later project of the same id overwrites an earlier one, as a map entry would.
    HoursMap result;
    // emplace_hint leaves an existing entry untouched, so the assignment through the returned
    // iterator is what lets the later project win.
    if (byID && byID->size() == count) {
        // In id order each entry goes at the end, or onto the last one for a repeated id.
        for (const std::size_t i : *byID)
            result.emplace_hint(result.end(), projects[i].project.id, floorOf[i])->second = floorOf[i];
    } else {
        for (std::size_t i = 0; i < count; ++i)
            result[projects[i].project.id] = floorOf[i];
    }
    return {result, std::move(figures.notices)};
}

HorizonAllocator::PositionFloors HorizonAllocator::positionFloors(const AllocatorInput& input,
                                                                  const std::vector<DerivedProject>& projects,
                                                                  const std::vector<std::size_t>& byID, bool withNotices)
{
    // Gives the floors the map version would give, but by position. For the two to agree on
    // repeated ids, byID has to list equal ids in their project order.
    PositionFloors figures = floorFigures(input, projects, &byID, withNotices);
    const std::size_t count = projects.size();
    if (byID.size() != count) {
        // Without the id order, the map's own reading.
        const HoursMap byIDText = floors(input, projects, nullptr).first;
        for (std::size_t i = 0; i < count; ++i)
            figures.ofID[i] = horizonMapValue(byIDText, projects[i].project.id);
        return figures;
    }
    // In id order the positions of one id are next to each other, the last one's floor standing for all.
    std::vector<double> own = std::move(figures.ofID);
    // The vector was just moved from, so it needs its size back before entries are written by
    // position.
    figures.ofID.assign(count, 0.0);
    for (std::size_t k = 0; k < count;) {
        std::size_t end = k + 1;
        while (end < count && projects[byID[end]].project.id == projects[byID[k]].project.id)
            ++end;
        const double value = own[byID[end - 1]];
        for (std::size_t g = k; g < end; ++g)
            figures.ofID[byID[g]] = value;
        k = end;
    }
    return figures;
}

std::vector<HorizonAllocator::DerivedProject>
HorizonAllocator::selectLive(const AllocatorInput& input, const std::vector<DerivedProject>& projects,
                             const HoursMap& floors)
{
    return selectLive(input, projects, floors, nullptr);
}

std::vector<HorizonAllocator::DerivedProject>
HorizonAllocator::selectLive(const AllocatorInput& input, const std::vector<DerivedProject>& projects,
                             const HoursMap& floors, const std::vector<std::size_t>* byID)
{
    std::vector<double> floorOfID;
    floorOfID.reserve(projects.size());
    // Translates the map into positions once, so the selection below does no lookups by id.
    for (const DerivedProject& project : projects)
        floorOfID.push_back(horizonMapValue(floors, project.project.id));
    return liveProjects(input, projects, floorOfID, byID).first;
}

std::pair<std::vector<HorizonAllocator::DerivedProject>, std::vector<double>>
HorizonAllocator::selectLive(const AllocatorInput& input, const std::vector<DerivedProject>& projects,
                             const std::vector<double>& floorOfID, const std::vector<std::size_t>& byID)
{
    return liveProjects(input, projects, floorOfID, &byID);
}

std::pair<std::vector<HorizonAllocator::DerivedProject>, std::vector<double>>
HorizonAllocator::liveProjects(const AllocatorInput& input, const std::vector<DerivedProject>& projects,
                               const std::vector<double>& floorOfID, const std::vector<std::size_t>* byID)
{
    const HorizonAllocatorParameters& p = input.parameters;
    // The open projects by plan day, sorted as places rather than as copies.
    std::vector<std::size_t> candidates;
    // Projects with practically nothing left are dropped here, so they cannot take up a live
    // place.
    for (std::size_t i = 0; i < projects.size(); ++i)
        if (projects[i].project.remainingHours > p.epsilon)
            candidates.push_back(i);
    sortPositionsByPlanDay(candidates, projects, byID);
    const double w1 = weekCapacity(input.days, 0);
    std::pair<std::vector<DerivedProject>, std::vector<double>> taken;
    auto& [live, liveFloors] = taken;
    for (const std::size_t at : candidates) {
        const DerivedProject& candidate = projects[at];
        // The first candidate is taken even without a floor, so a week with open work has a live
        // project. Projects with a floor skip the two tests below, so they can push the count past
        // maxLiveProjects.
        if (live.empty() || floorOfID[at] > p.epsilon) {
            // The two vectors grow together because allocateWeek matches them by index.
            live.push_back(candidate);
            liveFloors.push_back(floorOfID[at]);
            continue;
        }
        if (static_cast<int>(live.size()) >= p.maxLiveProjects)
            break;
        // Allocates the week among those taken so far and asks whether a smallest serving would
        // still fit. With 20 h, 19.5 h used and serveMin 1, just 0.5 h is left and the walk ends.
        if (w1 - horizonMapSum(allocateWeek(input, live, liveFloors, w1)) < p.serveMin - p.epsilon)
            break;
        live.push_back(candidate);
        liveFloors.push_back(floorOfID[at]);
    }
    return taken;
}

HorizonAllocator::HoursMap HorizonAllocator::allocateWeek(const AllocatorInput& input,
                                                          const std::vector<DerivedProject>& live,
                                                          const HoursMap& floors, double capacity)
{
    std::vector<double> liveFloors;
    liveFloors.reserve(live.size());
    for (const auto& project : live)
        liveFloors.push_back(horizonMapValue(floors, project.project.id));
    return allocateWeek(input, live, liveFloors, capacity);
}

HorizonAllocator::HoursMap HorizonAllocator::allocateWeek(const AllocatorInput& input,
                                                          const std::vector<DerivedProject>& live,
                                                          const std::vector<double>& liveFloors, double capacity)
{
    // Pays the floors first, then splits what is left in proportion to the unmet rates. A single
    // multiplier scales all wants, and a project that hits its cap leaves its share to the others.
    const HorizonAllocatorParameters& p = input.parameters;
    HoursMap result;
    double floorSum = 0.0;
    for (std::size_t i = 0; i < live.size(); ++i) {
        const double floor = liveFloors[i];
        result[live[i].project.id] = floor;
        floorSum += floor;
    }
    // Floors larger than the capacity leave nothing to share, not a negative amount.
    const double residual = std::max(capacity - floorSum, 0.0);
    std::vector<double> wants, caps;
    double wantSum = 0.0, capSum = 0.0;
    for (std::size_t i = 0; i < live.size(); ++i) {
        const DerivedProject& project = live[i];
        const double floor = liveFloors[i];
        wants.push_back(std::max(project.demandRate - floor, 0.0));
        // The extra hours are limited twice: by pullForward times the weekly rate, and by the work
        // left after the floor.
        caps.push_back(std::max(0.0, std::min(project.demandRate * p.pullForward, horizonRem(project) - floor)));
        wantSum += wants.back();
        capSum += caps.back();
    }
    const double target = std::min(capSum, residual);
    // With nothing to hand out or nobody wanting more, the floors alone are the answer, and the
    // search is skipped.
    if (target <= p.epsilon || wantSum <= p.epsilon)
        return result;
    // Wants and caps are at least 0, so this sum does not fall as m grows; the bisection depends
    // on that.
    auto spent = [&](double m) {
        double sum = 0.0;
        for (std::size_t i = 0; i < wants.size(); ++i)
            sum += std::min(caps[i], wants[i] * m);
        return sum;
    };
    // Narrows in on the multiplier that spends the target. Wants of 4 and 2 with caps of 5 and 6
    // and a target of 8 settle at 1.5: the first stops at its cap of 5 and the second gets 3.
    double lo = 0.0, hi = 1000000.0;
    for (int step = 0; step < p.bisectionSteps; ++step) {
        const double mid = (lo + hi) * 0.5;
        if (spent(mid) < target)
            lo = mid;
        else
            hi = mid;
    }
    // Takes the upper end of the interval; how far the total can lie from the target shrinks with
    // bisectionSteps.
    for (std::size_t i = 0; i < live.size(); ++i)
        result[live[i].project.id] += std::min(caps[i], std::max(wants[i] * hi, 0.0));
    return result;
}

HorizonAllocator::HoursMap HorizonAllocator::quantize(const AllocatorInput& input,
                                                      const std::vector<DerivedProject>& live, HoursMap allocations,
                                                      double capacity)
{
    const HorizonAllocatorParameters& p = input.parameters;
    // A sorted copy, because projects with earlier plan days get first call on the slack.
    std::vector<DerivedProject> ordered = live;
    sortByPlanDay(ordered);
    for (const auto& project : ordered) {
        const auto it = allocations.find(project.project.id);
        if (it == allocations.end())
            continue;
        const double a = it->second;
        // Leaves alone what is practically zero or already reaches serveMin; the rest is too small
        // to serve as it is.
        if (!(a > p.epsilon && a < p.serveMin - p.epsilon))
            continue;
        const double target = std::min(horizonRem(project), p.serveMin);
        // Summed afresh for each project, since raising or dropping an earlier one changes what is
        // free.
        const double slack = capacity - horizonMapSum(allocations);
        // With serveMin 1 and an allocation of 0.4, a slack of 0.7 covers the missing 0.6 and
        // lifts it to 1; a slack of 0.5 does not, and it drops to 0, freeing its hours for later
        // projects.
        it->second = slack >= target - a - p.epsilon ? target : 0.0;
    }

    // Units stay doubles: an absurd allocation must not overflow an integer.
    std::map<QString, double> units;
    std::set<QString> completions;
    std::vector<std::pair<QString, double>> remainders;
    double completionSum = 0.0;
    double unitSum = 0.0;
    for (const auto& project : ordered) {
        const double q = horizonMapValue(allocations, project.project.id);
        const QString& id = project.project.id;
        // An allocation that finishes its project keeps its exact hours; rounding it down would
        // leave a sliver of work behind.
        if (q > p.epsilon && std::abs(q - project.project.remainingHours) < p.epsilon) {
            completions.insert(id);
            completionSum += q;
        } else if (q > p.epsilon) {
            const double exact = q / p.quantum;
            // The epsilon keeps a quotient just under a whole number, such as 2.9999999999, from
            // losing a unit to floating-point error.
            const double u = std::floor(p.epsilon + exact);
            units[id] = u;
            unitSum += u;
            remainders.emplace_back(id, exact - u);
        } else {
            units[id] = 0.0;
        }
    }
    // Counts the whole units in the total and hands those lost to rounding to the largest
    // remainders. With quantum 0.5, 1.7 h and 1.4 h are 3.4 and 2.8 units, rounded down to 3 and
    // 2; the total holds 6, so the second gets the spare one and both end at 1.5 h.
    const double budget = std::floor(p.epsilon + (horizonMapSum(allocations) - completionSum) / p.quantum);
    double spare = budget - unitSum;
    sortRemainders(remainders);
    for (const auto& pair : remainders) {
        if (!(spare >= 1.0))
            break;
        units[pair.first] += 1.0;
        spare -= 1.0;
    }
    for (const auto& project : ordered) {
        const QString& id = project.project.id;
        if (completions.count(id))
            continue;
        const auto u = units.find(id);
        // Back from units to hours, capped because the last unit may reach past the work that
        // remains.
        if (u != units.end())
            allocations[id] = std::min(horizonRem(project), u->second * p.quantum);
    }
    return allocations;
}

}  // namespace mirn
