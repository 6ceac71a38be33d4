/*
 * Gives reminders, tasks, blocks and intervals their sort orders. The comparators share two
 * helpers, one that gives a moment that is not a number a fixed place and one that compares texts
 * by canonical form. The pinned-time and load orders settle ties through the creation order, which
 * goes from date to title to identifier. Joining intervals sorts them by start first.
 */
#include "scheduling/SchedulingEngine.h"

#include <QList>
#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// Canonically equivalent texts are equal; others compare by Unicode scalar values (not UTF-16 units,
// which would put U+10000 and above before U+E000).
int compareCanonically(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    const auto [l, r] = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
    // The text that runs out first sorts first, so "ab" precedes "abc". Both end checks must come
    // before the last line, which reads through both iterators.
    if (l == left.end())
        return r == right.end() ? 0 : -1;
    if (r == right.end())
        return 1;
    return *l < *r ? -1 : 1;
}

// Earlier first; a moment that is not a number sorts last so the order stays strict.
bool earlierMoment(double a, double b)
{
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

}  // namespace

bool SchedulingEngine::creationOrder(const Reminder& a, const Reminder& b)
{
    // A missing creation date reads as the distant past, so such a reminder sorts ahead of later
    // ones. Testing both directions sends a tie, two non-numbers included, on to the title.
    const double left = a.creationDate.value_or(Date::distantPast()).timeIntervalSinceReferenceDate();
    const double right = b.creationDate.value_or(Date::distantPast()).timeIntervalSinceReferenceDate();
    if (earlierMoment(left, right))
        return true;
    if (earlierMoment(right, left))
        return false;
    if (const int titles = compareCanonically(a.title, b.title); titles != 0)
        return titles < 0;
    return compareCanonically(a.calendarItemIdentifier, b.calendarItemIdentifier) < 0;
}

bool SchedulingEngine::pinnedTimeOrder(const UnifiedTask& a, const UnifiedTask& b)
{
    // A task without metadata or a pinned time takes the distant future and so follows the pinned
    // ones.
    auto key = [](const UnifiedTask& task) {
        const std::optional<Date> pinned = task.meta() ? task.meta()->pinnedTime() : std::nullopt;
        return pinned.value_or(Date::distantFuture()).timeIntervalSinceReferenceDate();
    };
    const double left = key(a), right = key(b);
    if (earlierMoment(left, right))
        return true;
    if (earlierMoment(right, left))
        return false;
    return creationOrder(*a.reminder(), *b.reminder());
}

bool SchedulingEngine::loadOrder(const UnifiedTask& a, const UnifiedTask& b)
{
    // The heavier load comes first. A tie dereferences both reminders, so the tasks must have one.
    const double left = clampedLoad(a.meta().get()), right = clampedLoad(b.meta().get());
    if (left != right)
        return left > right;
    return creationOrder(*a.reminder(), *b.reminder());
}

void SchedulingEngine::sortBlocksByTime(std::vector<ScheduledBlockRef>& blocks)
{
    std::stable_sort(blocks.begin(), blocks.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return earlierMoment(a->scheduledTime().timeIntervalSinceReferenceDate(),
                             b->scheduledTime().timeIntervalSinceReferenceDate());
    });
}

void SchedulingEngine::sortIntervalsByStart(std::vector<DateInterval>& intervals)
{
    std::stable_sort(intervals.begin(), intervals.end(), [](const DateInterval& a, const DateInterval& b) {
        return earlierMoment(a.start.timeIntervalSinceReferenceDate(), b.start.timeIntervalSinceReferenceDate());
    });
}

std::vector<DateInterval> SchedulingEngine::joinedIntervals(std::vector<DateInterval> intervals)
{
    sortIntervalsByStart(intervals);
    std::vector<DateInterval> joined;
    joined.reserve(intervals.size());
    for (const DateInterval& interval : intervals) {
        // Looking back at the last joined interval is enough because starts ascend. Touching
        // intervals merge, so 9 to 10 and 10 to 11 become 9 to 11, and a nested interval leaves
        // the later end in place.
        if (!joined.empty() && !(interval.start > joined.back().end))
            joined.back().end = std::max(joined.back().end, interval.end);
        else
            joined.push_back(interval);
    }
    return joined;
}

}  // namespace mirn
