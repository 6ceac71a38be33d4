/*
 * Finds room on one day for practice portions around work that is already there.
 * pacedPracticeBlocks works out the usable window and the busy intervals, hands both to
 * placePracticePortions, and turns each placement that comes back into a suggested block. The
 * placing is greedy, in the order of the portions: each takes the earliest gap that is long enough
 * and then counts as busy itself, so reordering the portions can change who gets room. Portions
 * that find nothing in the first pass are tried again under looser terms.
 */
#include "scheduling/SchedulingEngine.h"

#include "model/AvailabilityGap.h"
#include "model/Habit.h"

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

constexpr double kPracticeLongestPiece = 5400.0;
constexpr double kPracticeAnchoredMinimum = 900.0;
constexpr double kPracticeFallbackMinimum = 60.0;
constexpr double kPracticeTodayLead = 300.0;

double wantedPracticeSeconds(const CultivationPacer::CultivationPortion& portion)
{
    // Negative minutes count as zero, and long portions are cut: 120 minutes would be 7200 seconds
    // but asks for 5400.
    return std::min(kPracticeLongestPiece, std::max(0, portion.minutes) * 60.0);
}

// The earliest stretch from `from` to the window end that no busy interval covers and that is at least
// `minimum` long.
std::optional<DateInterval> firstPracticeGap(const std::vector<DateInterval>& busy, platform::Date from,
                                             platform::Date windowEnd, double minimum)
{
    std::vector<DateInterval> reaching;
    for (const DateInterval& interval : busy) {
        if (interval.end > from && interval.start < windowEnd)
            reaching.push_back(interval);
    }
    SchedulingEngine::sortIntervalsByStart(reaching);
    platform::Date cursor = from;
    for (const DateInterval& interval : reaching) {
        // The gap returned runs up to the next busy start, so it can be far longer than the
        // minimum; the caller trims it to the portion.
        if (interval.start > cursor && interval.start - cursor >= minimum)
            return DateInterval{cursor, interval.start};
        // The cursor only moves forward. With 9:00 to 11:00 and 9:30 to 10:00 both busy, the
        // nested interval must not pull it back from 11:00.
        if (interval.end > cursor)
            cursor = interval.end;
    }
    if (windowEnd - cursor >= minimum)
        return DateInterval{cursor, windowEnd};
    return std::nullopt;
}

}  // namespace

std::vector<SchedulingEngine::PracticePlacement> SchedulingEngine::placePracticePortions(
    const std::vector<CultivationPortion>& portions, std::vector<DateInterval> busy, Date windowStart, Date windowEnd,
    const std::optional<Date>& notBefore, TimeInterval spacing)
{
    if (!(windowStart < windowEnd) || !windowStart.isFinite() || !windowEnd.isFinite())
        return {};
    // Intervals that are not numbers or run backwards take no time.
    std::erase_if(busy, [](const DateInterval& interval) {
        return !interval.start.isFinite() || !interval.end.isFinite() || interval.end < interval.start;
    });
    const TimeInterval keepFree = std::isfinite(spacing) && spacing > 0.0 ? spacing : 0.0;
    // A bound before the window has no effect. One at or past the window's end leaves the first
    // pass without room, and the portions fall to the second.
    const Date anchor = notBefore && notBefore->isFinite() ? std::max(*notBefore, windowStart) : windowStart;

    std::vector<PracticePlacement> first;
    std::vector<PracticePlacement> second;
    auto place = [&](const CultivationPortion& portion, Date from, double minimum,
                     std::vector<PracticePlacement>& into) {
        const std::optional<DateInterval> gap = firstPracticeGap(busy, from, windowEnd, minimum);
        if (!gap)
            return false;
        const TimeInterval given = std::min(gap->duration(), wantedPracticeSeconds(portion));
        into.push_back(PracticePlacement{portion, gap->start, given});
        // Later portions search this same list, so the entry keeps them off this piece. The
        // spacing is added after the piece only: 30 minutes at 9:00 with 10 minutes of spacing
        // blocks 9:00 to 9:40.
        busy.push_back(DateInterval{gap->start, gap->start + given + keepFree});
        return true;
    };

    // Placement is noted per portion: a practice's second portion that missed the first pass is still
    // retried even when its first portion found room.
    std::vector<bool> placed(portions.size(), false);
    for (std::size_t index = 0; index < portions.size(); ++index) {
        const double wanted = wantedPracticeSeconds(portions[index]);
        if (wanted < kPracticeFallbackMinimum)
            continue;
        // A 45-minute portion accepts a 20-minute gap and is shortened to 1200 seconds, while a
        // 10-minute portion needs only its own 600 seconds rather than the full 900.
        placed[index] = place(portions[index], anchor, std::min(kPracticeAnchoredMinimum, wanted), first);
    }
    for (std::size_t index = 0; index < portions.size(); ++index) {
        if (placed[index] || wantedPracticeSeconds(portions[index]) < kPracticeFallbackMinimum)
            continue;
        // The retry drops the notBefore bound and accepts a gap of one minute. A portion that
        // still finds none is left out of the result.
        place(portions[index], windowStart, kPracticeFallbackMinimum, second);
    }
    // First-pass placements come before the retried ones, so the list is not in order of time.
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::vector<ScheduledBlockRef> SchedulingEngine::pacedPracticeBlocks(const std::vector<CultivationPortion>& portions,
                                                                     const std::vector<ScheduledBlockRef>& blocks,
                                                                     Date day,
                                                                     const SchedulingPreferencesSnapshot& preferences,
                                                                     const std::optional<Date>& notBefore,
                                                                     TimeInterval spacing) const
{
    if (portions.empty())
        return {};
    const platform::Calendar current = calendar();
    const std::optional<DateInterval> window = preferences.workWindow(day, current);
    if (!window)
        return {};
    Date end = preferences.workEnd(day, current);
    if (const std::optional<Date> edge = daylightEdge(day, preferences, current))
        end = std::min(end, *edge);
    Date start = window->start;
    const Date now = clock().now();
    // On the current day nothing starts sooner than five minutes from now: at 14:02 the search
    // begins at 14:07 at the earliest. If that reaches the end of the window, no blocks are made.
    if (current.isSameDay(day, now))
        start = std::max(window->start, std::max(day, now) + kPracticeTodayLead);
    if (!(start < end))
        return {};

    std::vector<DateInterval> busy;
    for (const ScheduledBlockRef& block : blocks) {
        // Breathing room is left out of the busy list, so a practice may be laid over it.
        if (block && block->isBreathingRoom != true)
            busy.push_back(DateInterval{block->scheduledTime(), block->endTime()});
    }
    const Date dayStart = current.startOfDay(day);
    const DayAvailability availability = preferences.availability.day(day, preferences.availabilityExceptions, current);
    if (!availability.isClosed()) {
        for (const AvailabilityGap& gap : availability.gaps) {
            if (const auto interval = gap.dateInterval(dayStart, current))
                busy.push_back(*interval);
        }
    }

    std::vector<ScheduledBlockRef> practiceBlocks;
    for (const PracticePlacement& placement : placePracticePortions(portions, busy, start, end, notBefore, spacing)) {
        // The id is built from the practice alone, so two portions of one practice give blocks
        // with the same id.
        ScheduledBlockRef block = ScheduledBlock::make(QStringLiteral("habit-") + placement.portion.practiceID,
                                                       placement.gapStart, SchedulingState::suggested,
                                                       placement.duration, 0.0, QStringLiteral("paced-habit-placement"));
        block->isHabitBlock = true;
        block->habitId = parseHabitUuid(placement.portion.practiceID);
        block->taskTitle = placement.portion.title;
        block->cognitiveLoad = placement.portion.cognitiveLoad;
        block->isDurationEstimated = false;
        practiceBlocks.push_back(std::move(block));
    }
    return practiceBlocks;
}

}  // namespace mirn
