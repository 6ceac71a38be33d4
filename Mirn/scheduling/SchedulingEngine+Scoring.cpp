/*
 * Weighs the possible start times for one piece of a task and picks one. scoreSlots walks the free
 * intervals of a request in five-minute steps and gives each start that fits its points for
 * deadline, pressure, load, resonance, batching and earliness. It then takes points off for the
 * afternoon dip and for lateness, and chooses from the finished list. The small helpers hold the
 * arithmetic and work from their arguments alone. isEligible answers a separate question, whether
 * a day may take a task. The state changed here is the pair of placement counters that scoreSlots
 * raises.
 */
#include "scheduling/SchedulingEngine.h"

#include "model/DayAvailability.h"
#include "model/WeeklyAvailability.h"
#include "platform/Logger.h"
#include "rhythm/EnergyProfileManager.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

namespace {

// In seconds: candidates in a gap lie five minutes apart, the same grid that roundUpToFiveMinutes
// aligns the first one to.
constexpr double kSlotStep = 300.0;

const platform::Logger& slotScoringLog()
{
    static const platform::Logger instance(QStringLiteral("Scheduling"));
    return instance;
}

// Read once: the environment does not change under a running placement.
bool printSlotsEnabled()
{
    static const bool enabled =
        qEnvironmentVariableIsSet("MIRN_PRINT_SLOTS") || qEnvironmentVariableIsSet("TEST_RUNNER_MIRN_PRINT_SLOTS");
    return enabled;
}

// The winner among `count` candidates: finite scores only, on-time before late, highest score, earliest
// position on ties.
template <class StartAt, class ScoreAt>
std::optional<std::size_t> bestIndexAmong(std::size_t count, StartAt startAt, ScoreAt scoreAt,
                                          const std::optional<platform::Date>& due)
{
    // Two winners are kept side by side because a late candidate counts only when there is no
    // on-time one: an on-time score of 40 beats a late score of 90. The strict comparison below
    // keeps the first of equal scores, and without a due date every finite candidate is on time.
    std::optional<std::size_t> onTime, late;
    for (std::size_t i = 0; i < count; ++i) {
        const double score = scoreAt(i);
        if (!std::isfinite(score))
            continue;
        std::optional<std::size_t>& best = (!due || startAt(i) <= *due) ? onTime : late;
        if (!best || score > scoreAt(*best))
            best = i;
    }
    return onTime ? onTime : late;
}

// The dip flag is stored with the slot because the deductions and the earliest-first choice run
// after the scan, when the dip window of the candidate's day is no longer at hand.
struct SlotCandidate {
    SchedulingEngine::ScoredSlot slot;
    bool inDip = false;
};

// Formats in the calendar's own time zone, so the text can be compared with the fixed sample times
// in printSlots.
QString slotClock(platform::Date moment, const platform::Calendar& calendar)
{
    return moment.toQDateTime().toTimeZone(calendar.timeZone()).toString(QStringLiteral("HH:mm"));
}

void printSlots(const platform::Reminder& reminder, double load, const std::vector<SlotCandidate>& candidates,
                const platform::Calendar& calendar)
{
    // Sorts pointers, so the caller's list keeps its order and no breakdown is copied.
    std::vector<const SlotCandidate*> ranked;
    ranked.reserve(candidates.size());
    for (const SlotCandidate& candidate : candidates)
        ranked.push_back(&candidate);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const SlotCandidate* a, const SlotCandidate* b) { return a->slot.score > b->slot.score; });
    QStringList best;
    for (std::size_t i = 0; i < ranked.size() && i < 6; ++i)
        best << slotClock(ranked[i]->slot.start, calendar) + QLatin1Char(':') +
                    QString::asprintf("%.1f", ranked[i]->slot.score);
    slotScoringLog().notice("slots: %{public}s load=%s best -> %{public}s", reminder.title,
                            QString::asprintf("%.2f", load), best.join(QStringLiteral("  ")));
    // For each sample time only the first candidate with that clock reading is printed. The total
    // here is the sum of the five breakdown parts; earliness points and later deductions are not
    // in it, so it can differ from the score in the line above.
    for (const char* sample : {"09:00", "10:00", "11:00", "12:00"}) {
        const QString wanted = QString::fromLatin1(sample);
        for (const SlotCandidate& candidate : candidates) {
            if (slotClock(candidate.slot.start, calendar) != wanted)
                continue;
            const PriorityBreakdown& b = candidate.slot.breakdown;
            auto one = [](double value) { return QString::asprintf("%.1f", value); };
            slotScoringLog().notice("  %{public}s total=%s deadline=%s pressure=%s load=%s reson=%s batch=%s", wanted,
                                    one(b.deadlineWeighted + b.pressureWeighted + b.loadWeighted + b.resonanceWeighted +
                                        b.batchingWeighted),
                                    one(b.deadlineWeighted), one(b.pressureWeighted), one(b.loadWeighted),
                                    one(b.resonanceWeighted), one(b.batchingWeighted));
            break;
        }
    }
}

}  // namespace

// Minutes on the clock counted from the start of the reference day, so the value runs on past
// midnight: 00:30 on the following day gives 1 * 1440 + 30 = 1470, and an earlier day gives a
// negative number. Each day counts as 1440 minutes, whatever its real length.
int SchedulingEngine::minuteOfDay(Date moment, Date reference, const platform::Calendar& calendar)
{
    const int days = calendar.daysBetween(calendar.startOfDay(reference), calendar.startOfDay(moment));
    const platform::DateComponents parts = calendar.components(moment);
    return days * 1440 + parts.hour.value_or(0) * 60 + parts.minute.value_or(0);
}

// Returns 1 while the minute lies within the stretch, both ends included, and falls in a straight
// line to 0 outside it. With start 600, length 30 and lateSpan 60, minute 660 is 30 past the end
// at 630 and gives 1 - 30/60 = 0.5. A span of zero or less means no tolerance on that side, and a
// negative length counts as zero.
double SchedulingEngine::windowFit(int start, int length, int minute, int lateSpan, int earlySpan)
{
    const int end = start + std::max(0, length);
    if (minute >= start && minute <= end)
        return 1.0;
    if (minute < start)
        return earlySpan <= 0 ? 0.0 : std::clamp(1.0 - double(start - minute) / earlySpan, 0.0, 1.0);
    return lateSpan <= 0 ? 0.0 : std::clamp(1.0 - double(minute - end) / lateSpan, 0.0, 1.0);
}

// The share of the time between from and due that is still left at the slot: from 09:00 with due
// 13:00, a slot at 10:00 gives 0.75. Slots past due give 0 and slots before from give 1.
double SchedulingEngine::deadlineEarliness(Date slot, Date from, const std::optional<Date>& due)
{
    if (!due)
        return 0.0;
    // The negated comparison also turns away a span that is not a number, which a plain "span <=
    // 0" would let through to the division.
    const double span = *due - from;
    if (!(span > 0.0))
        return 0.0;
    const double elapsed = slot - from;
    if (!std::isfinite(elapsed))
        return 0.0;
    return std::clamp(1.0 - elapsed / span, 0.0, 1.0);
}

std::optional<std::size_t> SchedulingEngine::bestSlotIndex(const std::vector<Date>& starts,
                                                           const std::vector<double>& scores,
                                                           const std::optional<Date>& due)
{
    // Limiting the count to the shorter list keeps both lookups in range when the lists differ in
    // length.
    return bestIndexAmong(
        std::min(starts.size(), scores.size()), [&](std::size_t i) { return starts[i]; },
        [&](std::size_t i) { return scores[i]; }, due);
}

// Moves a moment up to the next five-minute mark and leaves one that is exactly on a mark alone:
// 10:07 becomes 10:10, 10:05:00 stays, and 10:05:01 becomes 10:10.
SchedulingEngine::Date SchedulingEngine::roundUpToFiveMinutes(Date moment, const platform::Calendar& calendar)
{
    const platform::DateComponents parts = calendar.components(moment);
    const int hour = parts.hour.value_or(0);
    const int minute = parts.minute.value_or(0);
    const double seconds = moment.timeIntervalSinceReferenceDate();
    // The comparison with floor catches fractions of a second, which the whole-second component
    // does not show. Without it 10:05:00.4 would be rounded down, to a start before the given
    // moment.
    const bool pastTheMinute = parts.second.value_or(0) > 0 || seconds != std::floor(seconds);
    int rounded = minute;
    if (minute % 5 != 0)
        rounded = (minute / 5 + 1) * 5;
    else if (pastTheMinute)
        rounded = minute + 5;
    if (rounded <= 59)
        return calendar.dateBySettingTime(hour, rounded, 0, moment).value_or(moment);
    // Here the rounded minute is 60, which cannot be set as a clock minute. The next hour is
    // reached by going back to the full hour and adding 3600 seconds, so 10:57 becomes 10:00 plus
    // one hour.
    if (const std::optional<Date> hourStart = calendar.dateBySettingTime(hour, 0, 0, moment))
        return *hourStart + 3600.0;
    return moment + 3600.0;
}

// Points from 0 to 20 for how well the hour suits the load. Heavy work from 0.7 up gains most in
// the peak and least in the dip, medium work from 0.3 up leans less strongly to the peak, and
// light work scores higher outside it (14 against 8), which leaves the peak to harder tasks.
// Novelty lowers heavy work outside the peak and widens the gap for medium work from 15/12 to
// 18/6.
double SchedulingEngine::loadFitPoints(double load, bool inPeak, bool inDip, bool novel)
{
    if (load >= 0.7) {
        if (inPeak)
            return inDip ? 17.0 : 20.0;
        if (inDip)
            return novel ? 0.0 : 2.0;
        return novel ? 1.0 : 5.0;
    }
    if (load >= 0.3) {
        if (novel)
            return inPeak ? 18.0 : 6.0;
        return inPeak ? 15.0 : 12.0;
    }
    // Light work, and a load that is not a number.
    return inPeak ? 8.0 : 14.0;
}

// Runs in four stages: values that are the same for the whole request, a scan that builds the
// candidates, deductions that need the earliest candidate, and the choice. Returns nothing when
// the reminder is missing, the length is not finite, or no start fits the gaps and the anchor.
std::optional<SchedulingEngine::ScoredSlot> SchedulingEngine::scoreSlots(const SlotRequest& request) const
{
    if (!request.reminder || !std::isfinite(request.seconds))
        return std::nullopt;
    // No gap holds the piece: no candidate, known before any value is worked out.
    if (std::none_of(request.intervals.begin(), request.intervals.end(), [&](const DateInterval& interval) {
            // The same fit test as at the top of the scan below. The two must agree, or requests
            // would be turned away here that the scan could still place. An empty interval list
            // also ends here.
            return !(interval.start + request.startOffset + request.seconds > interval.end);
        })) {
        ++placementCounters_.slotSearches;
        return std::nullopt;
    }
    static const SchedulingPreferencesSnapshot defaultPreferences;
    const SchedulingPreferencesSnapshot& preferences = request.preferences ? *request.preferences : defaultPreferences;
    const platform::Calendar cal = calendar();
    const Date now = clock().now();
    const TaskMeta* meta = request.meta;
    const TimeInterval seconds = request.seconds;
    const double load = request.load;

    // Task values, once per request.
    const double pressure = meta ? meta->pressureScore().value_or(0.0) : 0.0;
    double pressureWeighted = 25.0 * pressure;
    if (!std::isfinite(pressureWeighted))
        pressureWeighted = 0.0;
    // Urgency is measured once, at the start of the first interval, so the candidates share the
    // same deadline and pressure points. What separates them is load, resonance, batching,
    // earliness and the deductions.
    const Date reference = request.intervals.empty() ? now : request.intervals.front().start;
    double deadlineWeighted = 40.0 * urgency(*request.reminder, meta, reference).urgency;
    if (!std::isfinite(deadlineWeighted))
        deadlineWeighted = 0.0;
    const bool novel = meta && meta->noveltyFlag().value_or(false);
    const Date dayStart = cal.startOfDay(reference);
    // The minimum is taken over the whole list, so the intervals need not be sorted for the
    // earliness measure.
    Date earliestFree = now;
    for (std::size_t i = 0; i < request.intervals.size(); ++i)
        earliestFree = i == 0 ? request.intervals[i].start : std::min(earliestFree, request.intervals[i].start);
    const int pieceMinutes = static_cast<int>(std::round(seconds / 60.0));
    const std::optional<TaskAnchor>& anchor = request.anchor;
    const bool aroundAnchor = anchor && anchor->contract == TaskAnchor::TimeContract::doneAround;
    const bool sameCategory =
        request.category && request.previousCategory && *request.category == *request.previousCategory;

    // One allocation for the whole request.
    std::size_t expected = 0;
    for (const DateInterval& interval : request.intervals) {
        // A gap of three hours and a piece of one hour give 7200 / 300 = 24 steps, so 26 places
        // are reserved for at most 25 starts. The cap of 100000 keeps the cast in range for a huge
        // gap.
        const double room = (interval.duration() - seconds) / kSlotStep;
        if (std::isfinite(room) && room >= 0.0)
            expected += static_cast<std::size_t>(std::min(room, 100000.0)) + 2;
    }
    std::vector<SlotCandidate> candidates;
    candidates.reserve(expected);

    // The day's windows, refreshed only when a candidate crosses into another day.
    Date cachedDay = Date::distantPast(), cachedNextDay = Date::distantPast();
    int cachedDayOffset = 0;
    DateInterval peak{}, dip{};

    for (const DateInterval& interval : request.intervals) {
        const Date first = interval.start + request.startOffset;
        if (first + seconds > interval.end)
            continue;
        const Date rounded = roundUpToFiveMinutes(first, cal);
        // The rounded start is used only if the piece still fits from there. In a gap from 10:02
        // to 10:33, a 30-minute piece would end at 10:35 when started at 10:05, so the exact start
        // 10:02 is tried instead, and it is the only candidate of that gap.
        Date t = rounded + seconds <= interval.end ? rounded : first;
        for (; t + seconds <= interval.end; t = t + kSlotStep) {
            if (!(t >= cachedDay && t < cachedNextDay)) {
                cachedDay = cal.startOfDay(t);
                // The next midnight comes from the calendar because a day may have 23 or 25 hours.
                // The extra hour means that a sum landing slightly short of midnight still
                // resolves to the next day.
                cachedNextDay = cal.startOfDay(cal.addingDays(1, cachedDay) + 3600.0);
                cachedDayOffset = cal.daysBetween(dayStart, cachedDay);
                peak = profileManager().peakWindow(t, preferences, cal);
                dip = EnergyProfileManager::afternoonDipWindow(t, cal);
            }
            const platform::DateComponents parts = cal.components(t);
            const int hour = parts.hour.value_or(0);
            // Counted from the start of the reference day, like minuteOfDay, so that candidates
            // after midnight compare correctly with the anchor's clock minutes.
            const int minute = cachedDayOffset * 1440 + hour * 60 + parts.minute.value_or(0);
            if (anchor) {
                // The whole piece must be over by the anchor: with an anchor at 720 and a piece of
                // 45 minutes, the last start allowed is 675, which is 11:15.
                if (anchor->contract == TaskAnchor::TimeContract::doneBy && minute + pieceMinutes > anchor->clockMinutes)
                    continue;
                if (aroundAnchor && anchor->hasHardFloor && minute < anchor->clockMinutes - anchor->earlyToleranceMin)
                    continue;
            }
            const bool inPeak = peak.contains(t);
            const bool inDip = dip.contains(t);

            PriorityBreakdown breakdown;
            breakdown.deadlineWeighted = deadlineWeighted;
            breakdown.pressureWeighted = pressureWeighted;
            breakdown.loadWeighted = loadFitPoints(load, inPeak, inDip, novel);
            breakdown.batchingWeighted =
                sameCategory && !EnergyProfileManager::isInFocusWindow(hour, preferences) ? 5.0 : 0.0;
            double resonance = EnergyProfileManager::resonance(t, preferences, load, cal);
            // The piece is the stretch and the anchor is the minute tested. An anchor before the
            // start means the piece runs late, which is why the late tolerance goes in as
            // earlySpan. For an anchor at 600, a start at 630 and a late tolerance of 60, the fit
            // is 0.5; a resonance of 0.8 then becomes 0.4 * 0.8 + 0.6 * 0.5 = 0.62.
            if (aroundAnchor)
                resonance = 0.4 * resonance + 0.6 * windowFit(minute, pieceMinutes, anchor->clockMinutes,
                                                              anchor->earlyToleranceMin, anchor->lateToleranceMin);
            breakdown.resonanceWeighted = std::isfinite(15.0 * resonance) ? 15.0 * resonance : 0.0;
            // Earliness adds up to 15 points to the score but has no place in the breakdown, so
            // the parts alone do not add up to the score. Around an anchor, nearness replaces
            // earliness.
            const double earliness = aroundAnchor ? 0.0 : 15.0 * deadlineEarliness(t, earliestFree, request.edge);
            const double score = breakdown.deadlineWeighted + breakdown.pressureWeighted + breakdown.loadWeighted +
                                 breakdown.resonanceWeighted + breakdown.batchingWeighted + earliness;
            candidates.push_back({ScoredSlot{t, score, breakdown}, inDip});
        }
    }
    ++placementCounters_.slotSearches;
    placementCounters_.slotsScored += candidates.size();
    if (candidates.empty())
        return std::nullopt;

    // Lateness is measured from the earliest start that passed the anchor tests, so this has to
    // wait until the scan is complete.
    Date earliest = candidates.front().slot.start;
    for (const SlotCandidate& candidate : candidates)
        earliest = std::min(earliest, candidate.slot.start);
    const bool earliestInDip = isInAfternoonDip(earliest);

    if (request.dayDip && load >= 0.7 && earliestInDip) {
        for (SlotCandidate& candidate : candidates)
            if (candidate.inDip)
                candidate.slot.score -= 22.0;
    }
    if (!aroundAnchor) {
        for (SlotCandidate& candidate : candidates) {
            // When the earliest start lies in the dip, only the starts inside it pay for lateness.
            // Otherwise a move out of the dip would be charged for the very wait that gets it
            // there.
            if (earliestInDip && !candidate.inDip)
                continue;
            // The allowance is in minutes, and each further hour costs 10 points up to 20: a start
            // 90 minutes after the earliest with an allowance of 30 loses 10 points.
            const double late = std::max(0.0, (candidate.slot.start - earliest) / 60.0 - request.latenessAllowance);
            if (late > 0.0 && std::isfinite(late))
                candidate.slot.score -= std::min(late / 60.0 * 10.0, 20.0);
        }
    }

    if (printSlotsEnabled())
        printSlots(*request.reminder, load, candidates, cal);

    // Takes the earliest start in place of the highest score. If any candidate ends by the edge,
    // the ones that do not are left out.
    if (request.earliestFirst && !aroundAnchor) {
        auto endsByEdge = [&](const SlotCandidate& c) { return !request.edge || c.slot.start + seconds <= *request.edge; };
        bool anyByEdge = false, anyOutsideDip = false;
        double topScore = -std::numeric_limits<double>::infinity();
        for (const SlotCandidate& c : candidates) {
            if (!std::isfinite(c.slot.score))
                continue;
            topScore = std::max(topScore, c.slot.score);
            anyByEdge = anyByEdge || endsByEdge(c);
        }
        auto inPool = [&](const SlotCandidate& c) {
            return std::isfinite(c.slot.score) && (!anyByEdge || endsByEdge(c));
        };
        for (const SlotCandidate& c : candidates)
            anyOutsideDip = anyOutsideDip || (inPool(c) && !c.inDip);
        // The dip is skipped only if the pool holds a start outside it, so this rule cannot leave
        // the pool empty. Overdue work does not wait for the dip to pass.
        const bool skipDip = request.dayDip && earliestInDip && anyOutsideDip && !request.overdue;
        const SlotCandidate* chosen = nullptr;
        for (const SlotCandidate& c : candidates) {
            if (!inPool(c) || (skipDip && c.inDip))
                continue;
            if (!chosen || c.slot.start < chosen->slot.start)
                chosen = &c;
        }
        // The score is raised to the best one found, so an early slot is not rated lower for being
        // early. The breakdown remains that of the chosen slot.
        if (chosen)
            return ScoredSlot{chosen->slot.start, std::max(chosen->slot.score, topScore), chosen->slot.breakdown};
    }

    // The end of the piece is passed as its position, so on time means finished by the edge, not
    // merely started by it.
    const std::optional<std::size_t> best = bestIndexAmong(
        candidates.size(), [&](std::size_t i) { return candidates[i].slot.start + seconds; },
        [&](std::size_t i) { return candidates[i].slot.score; }, request.edge);
    if (!best)
        return std::nullopt;
    return candidates[*best].slot;
}

// Three independent grounds, checked in turn: the day has free hours, the task is locked to a time
// within that day's work window, or it is due that day. The last one lets a due task through on a
// day without free hours.
bool SchedulingEngine::isEligible(const Reminder& reminder, const TaskMeta* meta, Date day,
                                  const SchedulingPreferencesSnapshot& preferences) const
{
    const platform::Calendar cal = calendar();
    const DayAvailability hours = preferences.availability.day(day, preferences.availabilityExceptions, cal);
    if (!hours.freeIntervals().empty())
        return true;
    if (meta) {
        if (const std::optional<Date> locked = meta->lockedStartTime();
            locked && preferences.isWithinWorkWindow(*locked, day, cal))
            return true;
    }
    const std::optional<Date> due = dueDate(reminder);
    return due && cal.isSameDay(*due, day);
}

}  // namespace mirn
