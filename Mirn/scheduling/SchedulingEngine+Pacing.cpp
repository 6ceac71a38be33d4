/*
 * Works out how many seconds of a long task belong on a given day, and the label that goes with
 * them. The figures that hold on every day are gathered first, then the day's effort cap is added,
 * and a request built from both goes to makePacingPortion, which chooses between undated, tight,
 * polish and ordinary pacing. The callers then limit the answer to the work still owed and to the
 * cap. Along the way they update the engine's tally of learned ratios, and catch-up pacing may add
 * to its list of deferred tasks.
 */
#include "scheduling/SchedulingEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

namespace {

constexpr double kPolishShare = 0.18;
constexpr double kPolishPortionShare = 0.2;
constexpr double kOrdinaryDayWork = 7200.0;

// A day or session count from a real number: at least `low`, at most the spread bound; no number
// counts as `low`.
int boundedPacingCount(double value, int low = 1)
{
    if (std::isnan(value) || value < low)
        return low;
    // The bound is applied before the cast because converting a double outside the range of int is
    // undefined. An infinite value thus becomes the spread bound.
    return static_cast<int>(std::min(value, static_cast<double>(SchedulingEngine::kMaxSpreadCount)));
}

// A null map, an absent day and a capacity that is not finite all read as zero. The lookup needs
// the exact key, so callers pass the start of the day.
double valueOn(const SchedulingEngine::CapacityByDay* map, platform::Date day)
{
    if (!map)
        return 0.0;
    const auto found = map->find(day);
    return found == map->end() || !std::isfinite(found->second) ? 0.0 : found->second;
}

// The span from the first capacity day to the due day (at least 1) and the first day of the polish
// zone: the last 18 % of those days, at least one.
struct PolishZone {
    int span = 1;
    platform::Date start;
};

PolishZone polishZone(const platform::Calendar& calendar, platform::Date firstCapacityDay, platform::Date dueDay)
{
    PolishZone zone;
    zone.span = std::max(1, calendar.daysBetween(firstCapacityDay, dueDay));
    // Rounding up keeps part of a day as a whole one: a span of 10 days gives 1.8, so the zone
    // opens 2 days before the due day. A span of 1 still gives a lead of 1.
    const int lead = std::max(1, static_cast<int>(std::ceil(zone.span * kPolishShare)));
    zone.start = calendar.startOfDay(calendar.addingDays(-lead, dueDay));
    return zone;
}

std::optional<platform::Date> firstWorkableDay(const SchedulingEngine::CapacityByDay* map,
                                               const platform::Calendar& calendar, const TaskMeta* meta)
{
    if (!map)
        return std::nullopt;
    // The first entry that passes is returned, which is the earliest workable day as long as the
    // map iterates in date order.
    for (const auto& entry : *map) {
        if (SchedulingEngine::hasAllotment(entry.first, calendar, *map, meta))
            return calendar.startOfDay(entry.first);
    }
    return std::nullopt;
}

QString sessionText(qint64 sessionsDone)
{
    // The label names the session about to start, so none done reads "Session 1".
    return QStringLiteral("Session ") + QString::number(sessionsDone + 1);
}

// A task's figures as pacing reads them: the total (a usable portion total, else the estimate with the
// learned ratio, 1800 s standing in for what is unusable), the load, the day's effort cap when it binds,
// and the work done so far.
struct PacingFigures {
    double total = SchedulingEngine::kDefaultEstimate;
    double adjusted = SchedulingEngine::kDefaultEstimate;
    double load = SchedulingEngine::kDefaultLoad;
    std::optional<double> cap;
    qint64 sessionsDone = 0;
    double completed = 0.0;
};

// The figures from those that hold on every day and the day's effort cap.
// (`DayFree` is SchedulingEngine::DayFreePacing, which only the engine names.)
template <typename DayFree>
PacingFigures figuresOn(const SchedulingEngine& engine, const DayFree& dayFree, const TaskMeta* meta, platform::Date day)
{
    PacingFigures figures;
    figures.total = dayFree.total;
    figures.adjusted = dayFree.adjusted;
    figures.load = dayFree.load;
    figures.sessionsDone = dayFree.sessionsDone;
    figures.completed = dayFree.completed;
    // Only a record with a cap day is capped on any day: the calendar is fetched for that one alone.
    if (meta && dayFree.hasCapDay) {
        // A cap of zero is kept and blocks the day, while a negative or non-finite cap is treated
        // as no cap.
        if (const auto cap = meta->effortCapSeconds(day, engine.calendar()); cap && std::isfinite(*cap) && *cap >= 0.0)
            figures.cap = cap;
    }
    return figures;
}

double cappedBy(const std::optional<double>& cap, double seconds)
{
    return cap ? std::min(*cap, seconds) : seconds;
}

}  // namespace

SchedulingEngine::DayFreePacing SchedulingEngine::dayFreePacing(const Reminder& reminder, const TaskMeta* meta,
                                                                const LearnedDurationModel* model) const
{
    DayFreePacing figures;
    double estimate = kDefaultEstimate;
    if (meta && std::isfinite(meta->estimatedDuration()) && meta->estimatedDuration() > 0.0)
        estimate = meta->estimatedDuration();
    // A model passed in takes precedence over the engine's own; with neither, the correction is
    // asked for with a null model.
    const LearnedDurationModel* inForce = model ? model : (learnedDurations ? &*learnedDurations : nullptr);
    figures.adjusted = estimate;
    if (const std::optional<LearnedCorrection> correction = correctionWith(reminder, meta, inForce, estimate)) {
        figures.adjusted = correction->seconds;
        // The ratio is taken against the uncorrected estimate: 3600 s corrected to 4500 s is
        // stored as 1.25. The source stays beside it for the tally.
        figures.learned.emplace(correction->seconds / estimate, correction->source);
    }
    figures.total = figures.adjusted;
    // Without metadata the load, sessions and completed work keep the defaults of the struct.
    if (!meta)
        return figures;
    // A declared portion total replaces the corrected one for pacing, while the adjusted figure is
    // left as it was. An unusable declaration falls back to the default estimate, not to the
    // adjusted figure.
    if (const auto declared = meta->portionTotalDuration())
        figures.total = std::isfinite(*declared) && *declared > 0.0 ? *declared : kDefaultEstimate;
    figures.load = clampedLoad(meta);
    figures.hasCapDay = meta->todayEffortCapDay().has_value();
    figures.sessionsDone = meta->portionCompletedSessions();
    figures.completed = meta->portionCompletedSeconds();
    return figures;
}

// Keeps the two tallies in step with the latest pacing of a task. When the correction no longer
// applies, the old entries are erased so that a stale ratio does not linger.
void SchedulingEngine::recordLearnedRatio(const Reminder& reminder, const DayFreePacing& figures)
{
    const QString& id = reminder.calendarItemIdentifier;
    if (!figures.learned) {
        // Most tasks have no learned ratio: an empty tally is not searched.
        if (learnedAppliedRatios.empty() && learnedAppliedSource.empty())
            return;
        learnedAppliedRatios.erase(id);
        learnedAppliedSource.erase(id);
        return;
    }
    learnedAppliedRatios[id] = figures.learned->first;
    learnedAppliedSource.insert_or_assign(id, figures.learned->second);
}

// The shortest useful session grows with load: 15 minutes below 0.3, 25 from 0.3 and 45 from 0.7.
// A load that is not a number fails both tests and takes the last value, here and in
// sessionCeiling.
SchedulingEngine::TimeInterval SchedulingEngine::sessionFloor(double load)
{
    if (load >= 0.7)
        return 2700.0;
    if (load >= 0.3)
        return 1500.0;
    return 900.0;
}

// The longest session shrinks as load grows, from 4 hours to 3 to 2. In each band it stays above
// the floor, which the clamps in makePacingPortion rely on.
SchedulingEngine::TimeInterval SchedulingEngine::sessionCeiling(double load)
{
    if (load >= 0.7)
        return 7200.0;
    if (load >= 0.3)
        return 10800.0;
    return 14400.0;
}

// A day is workable when it has positive capacity and its effort cap, if there is one, is above
// zero. The size of the cap does not matter here; it is applied later to the seconds.
bool SchedulingEngine::hasAllotment(Date day, const platform::Calendar& calendar, const CapacityByDay& allotments,
                                    const TaskMeta* meta)
{
    const Date dayStart = calendar.startOfDay(day);
    if (!(valueOn(&allotments, dayStart) > 0.0))
        return false;
    if (meta) {
        if (const auto cap = meta->effortCapSeconds(dayStart, calendar))
            return *cap > 0.0;
    }
    return true;
}

double SchedulingEngine::allottedSecondsSum(double sum, int dayOffset, Date start, const platform::Calendar& calendar,
                                            Date cutOffDay, int count, const CapacityByDay& allotments)
{
    const Date day = calendar.startOfDay(calendar.addingDays(dayOffset, start));
    // With three or more days to go, days from the cut-off onward add nothing, which keeps the
    // polish zone out of the timeline capacity. Closer to the due day they count as well, or
    // little capacity would be left to measure.
    if (count < 3 || day < cutOffDay)
        return sum + std::max(0.0, valueOn(&allotments, day));
    return sum;
}

int SchedulingEngine::pacingDayCount(const std::optional<Date>& due, Date firstCapacityDay, Date pacingStart, int offset,
                                     TimeInterval work, TimeInterval floor, TimeInterval ceiling) const
{
    // The ceiling sets the fewest days that can hold the work, and the floor sets the most days
    // that still give each a full session. Dividing by at least 1 guards against a zero bound.
    const int byCeiling = boundedPacingCount(std::ceil(work / std::max(ceiling, 1.0)));
    const int byFloor = boundedPacingCount(std::floor(work / std::max(floor, 1.0)));
    // The wider type keeps the sum of offset and count from overflowing int.
    const qint64 shift = std::max(0, offset);
    if (due) {
        const platform::Calendar current = calendar();
        const PolishZone zone = polishZone(current, firstCapacityDay, current.startOfDay(*due));
        const int daysToPolish = std::max(1, current.daysBetween(pacingStart, zone.start));
        const int twoHourDays = boundedPacingCount(std::round(work / kOrdinaryDayWork));
        // For 36000 s with a floor of 1500 and a ceiling of 10800, the ceiling asks for 4 days,
        // two-hour days for 5 and the floor allows 24. With 8 days to the polish zone the result
        // is 5, provided the spread bound is not lower.
        const int count = std::min({std::max(twoHourDays, byCeiling), std::max(daysToPolish, byCeiling), byFloor});
        // An offset widens the count up to the span before the due day, but does not reduce it
        // below the count just found.
        const qint64 widened = std::min<qint64>(zone.span, shift + count);
        return static_cast<int>(std::min<qint64>(std::max<qint64>(count, widened), kMaxSpreadCount));
    }
    // Without a due date the divisor is the smaller of the session ceiling and the daily pacing
    // cap, so the work is spread over enough days to respect both.
    const double divisor = ceiling <= kPacingDailyCap ? std::max(ceiling, 1.0) : kPacingDailyCap;
    const int byDivisor = boundedPacingCount(std::ceil(work / divisor));
    const int count = std::min(std::max(byDivisor, byCeiling), byFloor);
    return static_cast<int>(std::min<qint64>(shift + count, byFloor));
}

std::optional<SchedulingEngine::PacingPortion> SchedulingEngine::makePacingPortion(const PacingRequest& request) const
{
    // Written as a negation so that a total that is not a number is turned away together with one
    // at or below the threshold.
    if (!(request.total > kPacingThreshold))
        return std::nullopt;
    const platform::Calendar current = calendar();
    const CapacityByDay* map = request.capacityByDay;
    const Date dayStart = current.startOfDay(request.day);
    const Date firstCapacityDay = map && !map->empty() ? current.startOfDay(map->begin()->first) : dayStart;
    // Day positions are counted from the anchor if given, else from the first capacity day, else
    // from the day being paced.
    const Date pacingStart = request.anchor ? current.startOfDay(*request.anchor) : firstCapacityDay;

    const double floor = sessionFloor(request.load);
    const double ceiling = sessionCeiling(request.load);
    const double dailyCap = std::min(kPacingDailyCap, ceiling);

    const double completed = std::isfinite(request.completed) && request.completed > 0.0 ? request.completed : 0.0;
    // A total too large for the number type leaves no usable amount; pace the largest one.
    const double total = std::isfinite(request.total) ? request.total : std::numeric_limits<double>::max();
    // The floor also holds for nearly finished work, so the amount here can exceed what is owed.
    // The callers cut it back afterwards.
    double work = std::max(total - completed, floor);
    // A runway window can shrink the work to be paced but not push it below one floor session.
    if (request.runwayWindowSeconds && !std::isnan(*request.runwayWindowSeconds))
        work = std::max(floor, std::min(*request.runwayWindowSeconds, work));
    // Counted from the whole total rather than the remaining work, so the "of" figure in the label
    // holds still as sessions are completed: 36000 s at a ceiling of 10800 stays at 4.
    const int sessionsTotal = boundedPacingCount(std::ceil(total / ceiling));
    const bool planned = std::isfinite(request.alreadyPlanned) && request.alreadyPlanned >= 0.0;
    // What catch-up still has to place after the seconds planned elsewhere. A negative or
    // non-finite planned amount is ignored, and a surplus stops at zero.
    const double catchUpAmount = std::max(0.0, planned ? work - request.alreadyPlanned : work);

    PacingPortion portion;
    auto ordinaryLabel = [&](int dayIndex, int days) {
        return sessionText(request.sessionsDone) + QStringLiteral(" of ") + QString::number(sessionsTotal)
            + QStringLiteral(" · pacing ") + QString::number(dayIndex + 1) + QStringLiteral("/") + QString::number(days);
    };

    if (!request.due) {
        const int days = request.hasRunway
                             ? boundedPacingCount(request.runwayDays)
                             : pacingDayCount(std::nullopt, firstCapacityDay, pacingStart, 0, work, floor, ceiling);
        // A position in the list of paced days wins over counting calendar days, because that list
        // may skip days. Either way the index is held within 0 and the last day.
        const int counted = request.dayIndex ? *request.dayIndex : current.daysBetween(pacingStart, dayStart);
        const int dayIndex = std::min(std::max(0, counted), days - 1);
        const std::vector<double> weights = dayWeights(days, useHumpCurve);
        const std::vector<double> spread = distributeSeconds(work, days, useHumpCurve, floor, dailyCap);
        double seconds = spread[static_cast<std::size_t>(std::min<int>(static_cast<int>(spread.size()) - 1, dayIndex))];
        if (request.catchUp) {
            // The part that the later days cannot take even at the full daily cap. With 18000 s to
            // place, 3 days left and a cap of 7200, the other two hold 14400, so today must take
            // at least 3600.
            const double rest = catchUpAmount - (std::max(1, days - dayIndex) - 1) * dailyCap;
            if (rest > 0.0)
                seconds = std::min(std::max(seconds, rest), dailyCap);
            // Avoids leaving a scrap shorter than one session: with 6000 s to place, 5000 chosen
            // and a floor of 1500, the last 1000 is taken today too if the cap allows.
            if (catchUpAmount - seconds > 0.0 && catchUpAmount - seconds < floor)
                seconds = std::min(catchUpAmount, dailyCap);
            seconds = std::min(catchUpAmount, seconds);
        }
        portion.duration = seconds;
        portion.label = ordinaryLabel(dayIndex, days);
        portion.totalPacingDays = days;
        portion.dayIndex = dayIndex;
        portion.averageSessionDuration = work / days;
        portion.taper = weights[static_cast<std::size_t>(std::min<int>(static_cast<int>(weights.size()) - 1, dayIndex))];
        portion.todayCapacity = valueOn(map, dayStart);
        // With no due date there is no timeline to add up, so today's capacity stands for it.
        portion.remainingTimelineCapacity = portion.todayCapacity;
        // Set when a single day must hold more than it may, so part of the work is left over.
        // Catch-up pacing reads this flag to note the task as deferred.
        portion.sessionCeilingCapped = days < 2 && work > dailyCap;
        return portion;
    }

    const Date dueDay = current.startOfDay(*request.due);
    // An overdue task counts as zero days away, the same as one due today.
    const int daysUntilDue = std::max(0, current.daysBetween(dayStart, dueDay));
    const PolishZone zone = polishZone(current, firstCapacityDay, dueDay);
    const bool polishDay = dayStart >= zone.start;
    const int days = request.hasRunway
                         ? boundedPacingCount(request.runwayDays)
                         : pacingDayCount(request.due, firstCapacityDay, pacingStart, 0, work, floor, ceiling);
    const int dayIndex = std::min(std::max(0, current.daysBetween(pacingStart, dayStart)), days - 1);
    const int daysRemaining = std::max(1, days - dayIndex);

    double todayCapacity = 0.0;
    double timelineCapacity = 0.0;
    if (map) {
        todayCapacity = valueOn(map, dayStart);
        // Adds up capacity from the paced day over the remaining pacing days; without a map the
        // sum stays zero and the capacity tests below do not apply.
        for (int i = 0; i < daysRemaining; ++i)
            timelineCapacity = allottedSecondsSum(timelineCapacity, i, dayStart, current, zone.start, daysUntilDue, *map);
    }

    portion.totalPacingDays = days;
    portion.dayIndex = dayIndex;
    portion.daysUntilDue = daysUntilDue;
    portion.todayCapacity = todayCapacity;
    portion.remainingTimelineCapacity = timelineCapacity;

    // Pacing is tight when the due day is near enough or when the scaled work exceeds the timeline
    // capacity. A zero capacity does not trigger the second test, since it may just mean that no
    // map was given.
    const bool damageControl = damageControlDaysLeft >= daysUntilDue
        || (timelineCapacity > 0.0 && damageControlCapacityRatio * work > timelineCapacity);
    if (damageControl) {
        // Due today means one share, which also avoids dividing by zero. With 12000 s to place, 4
        // pacing days left and 2 days until due, the share is 6000. The outer minimum lets an
        // already covered amount give zero despite the floor.
        const int divisor = daysUntilDue == 0 ? 1 : std::min(daysRemaining, daysUntilDue);
        portion.duration = std::min(catchUpAmount, std::min(std::max(catchUpAmount / divisor, floor), ceiling));
        portion.label = QStringLiteral("This timeline is tight. Mirn will pace what it can, but the next few days are near "
                                       "capacity. · ")
            + sessionText(request.sessionsDone) + QStringLiteral(" of ") + QString::number(sessionsTotal);
        portion.isDamageControl = true;
        portion.isPolishZone = polishDay;
        portion.taper = 1.0;
        portion.averageSessionDuration = work / divisor;
        return portion;
    }

    // Tested after the tight case, so a heavy task gets its light review day only when time
    // allows. Work of 20000 s gives 4000, within the heavy limits of 2700 and 7200.
    if (request.load >= 0.7 && polishDay) {
        portion.duration = std::min(std::max(kPolishPortionShare * work, floor), ceiling);
        portion.label = QStringLiteral("Polish zone · light review only · ") + sessionText(request.sessionsDone);
        portion.isPolishZone = true;
        portion.taper = kPolishPortionShare;
        portion.averageSessionDuration = work / days;
        return portion;
    }

    // Falls evenly from 1.5 on the first day to 0.5 on the last; over 5 days the third gets 1.0. A
    // single day is left at 1.0.
    const double taper = days >= 2 ? 1.5 - static_cast<double>(dayIndex) / std::max(1, days - 1) : 1.0;
    const double average = work / days;
    const bool hasEntry = map && map->find(dayStart) != map->end();
    // The day's part of the work in proportion to its capacity: 3600 of 18000 s available gives
    // 4000 of 20000 s of work. A day with no map entry takes the plain average instead.
    const double share = hasEntry && timelineCapacity > 0.0 ? std::max(0.0, todayCapacity) / timelineCapacity * work : average;
    const std::vector<double> spread = distributeSeconds(work, days, useHumpCurve, floor, ceiling);
    const double pick = spread[static_cast<std::size_t>(std::min<int>(static_cast<int>(spread.size()) - 1, dayIndex))];
    double seconds = pick;
    // Only a day with less than an average share is reshaped, and the last minimum means that this
    // can lower the spread's pick but not raise it.
    if (average > share) {
        const double shaped = std::round(share * taper / kRoundingStep) * kRoundingStep;
        seconds = std::min(std::min(std::max(shaped, floor), ceiling), pick);
    }
    if (request.catchUp) {
        // The same catch-up steps as for undated work, with the session ceiling in place of the
        // daily cap.
        const double rest = catchUpAmount - (daysRemaining - 1) * ceiling;
        if (rest > 0.0)
            seconds = std::min(std::max(seconds, rest), ceiling);
        if (catchUpAmount - seconds > 0.0 && catchUpAmount - seconds < floor)
            seconds = std::min(catchUpAmount, ceiling);
    }
    portion.duration = seconds;
    portion.label = ordinaryLabel(dayIndex, days);
    portion.isPolishZone = polishDay;
    portion.taper = taper;
    portion.averageSessionDuration = average;
    portion.sessionCeilingCapped = days < 2 && work > ceiling;
    return portion;
}

SchedulingEngine::PacedSeconds SchedulingEngine::pacingPortion(const Reminder& reminder, const TaskMeta* meta, Date day,
                                                               const CapacityByDay* capacityByDay,
                                                               const LearnedDurationModel* model, bool catchUp,
                                                               TimeInterval alreadyPlanned,
                                                               const std::optional<WeeklyPacingEngine::PacingRunway>& runway,
                                                               const std::vector<Date>* pacedDays)
{
    // The day-free figures are computed here for a single call; a caller pacing one task over
    // several days can compute them once and use the other overload.
    return pacingPortion(dayFreePacing(reminder, meta, model), reminder, meta, day, capacityByDay, catchUp,
                         alreadyPlanned, runway, pacedDays);
}

SchedulingEngine::PacedSeconds SchedulingEngine::pacingPortion(const DayFreePacing& dayFree, const Reminder& reminder,
                                                               const TaskMeta* meta, Date day,
                                                               const CapacityByDay* capacityByDay, bool catchUp,
                                                               TimeInterval alreadyPlanned,
                                                               const std::optional<WeeklyPacingEngine::PacingRunway>& runway,
                                                               const std::vector<Date>* pacedDays)
{
    // Recorded before the early return so that tasks too short to pace also refresh their tally.
    recordLearnedRatio(reminder, dayFree);
    const PacingFigures figures = figuresOn(*this, dayFree, meta, day);
    PacedSeconds result;
    // Work at or under the threshold is not split: the day gets all that is left, within the cap,
    // and no label.
    if (!(figures.total > kPacingThreshold)) {
        result.seconds = cappedBy(figures.cap, remainingAfterSpent(figures.total, figures.completed));
        return result;
    }

    const platform::Calendar current = calendar();
    PacingRequest request;
    request.sessionsDone = figures.sessionsDone;
    request.due = dueDate(reminder);
    request.day = day;
    request.capacityByDay = capacityByDay;
    request.total = figures.total;
    request.completed = figures.completed;
    request.load = figures.load;
    request.alreadyPlanned = alreadyPlanned;
    request.catchUp = catchUp;
    if (runway) {
        request.anchor = runway->anchor;
        request.runwayDays = runway->days;
        request.hasRunway = true;
        request.runwayWindowSeconds = runway->windowSeconds;
    } else {
        if (pacedDays && !pacedDays->empty())
            request.anchor = pacedDays->front();
        else
            request.anchor = firstWorkableDay(capacityByDay, current, meta);
        if (pacedDays) {
            const Date dayStart = current.startOfDay(day);
            // The match is exact, so the paced days must be starts of days. When the day is not
            // listed the index stays unset and makePacingPortion counts calendar days.
            const auto found = std::find(pacedDays->begin(), pacedDays->end(), dayStart);
            if (found != pacedDays->end())
                request.dayIndex = static_cast<int>(std::min<std::ptrdiff_t>(found - pacedDays->begin(), kMaxSpreadCount));
        }
    }

    const std::optional<PacingPortion> portion = makePacingPortion(request);
    if (portion) {
        result.seconds = portion->duration;
        result.label = portion->label;
        result.isDamageControl = portion->isDamageControl;
        if (catchUp && portion->sessionCeilingCapped)
            lastSessionCeilingDeferredIDs.append(reminder.calendarItemIdentifier);
    } else {
        result.seconds = figures.total;
    }
    // A session floor never asks more than the task still owes: nearly done work keeps its last stretch.
    result.seconds = cappedBy(figures.cap, std::min(result.seconds, remainingAfterSpent(figures.total, figures.completed)));
    return result;
}

SchedulingEngine::TimeInterval SchedulingEngine::pacedSecondsForDay(const Reminder& reminder, const TaskMeta* meta,
                                                                    Date day, const CapacityByDay* capacityByDay,
                                                                    const LearnedDurationModel* model)
{
    // Follows the same path as pacingPortion without runway, paced days or catch-up, and returns
    // just the seconds. It still writes to the learned tally, so it is not a pure query.
    const DayFreePacing dayFree = dayFreePacing(reminder, meta, model);
    recordLearnedRatio(reminder, dayFree);
    const PacingFigures figures = figuresOn(*this, dayFree, meta, day);
    if (!(figures.total > kPacingThreshold))
        return cappedBy(figures.cap, remainingAfterSpent(figures.total, figures.completed));

    PacingRequest request;
    request.sessionsDone = figures.sessionsDone;
    request.due = dueDate(reminder);
    request.day = day;
    request.capacityByDay = capacityByDay;
    request.anchor = firstWorkableDay(capacityByDay, calendar(), meta);
    request.total = figures.total;
    request.completed = figures.completed;
    request.load = figures.load;
    const std::optional<PacingPortion> portion = makePacingPortion(request);
    return cappedBy(figures.cap, std::min(portion ? portion->duration : figures.adjusted,
                                          remainingAfterSpent(figures.total, figures.completed)));
}

}  // namespace mirn
