#pragma once

#include "model/DateInterval.h"
#include "model/ScheduledBlock.h"
#include "platform/Date.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// The fixed orders in which the planner lists blocks, tasks, intervals, run members, focus events
// and week shortfalls. Each is a "comes before" test; ties keep their input order under a stable sort.
//
// Every sort key that can be NaN has one defined place: after every number, in ascending and
// descending orders alike, and level with another NaN. So each ordering here is a strict weak
// ordering, a NaN key never comes before a number, and two NaN keys fall through to the tie-breaks.
namespace mirn {

namespace ordering {

inline bool ascendingKey(double a, double b)
{
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a < b;
}

inline bool descendingKey(double a, double b)
{
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a > b;
}

inline bool sameKey(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

inline bool ascendingKey(platform::Date a, platform::Date b)
{
    return ascendingKey(a.timeIntervalSinceReferenceDate(), b.timeIntervalSinceReferenceDate());
}

inline bool sameKey(platform::Date a, platform::Date b)
{
    return sameKey(a.timeIntervalSinceReferenceDate(), b.timeIntervalSinceReferenceDate());
}

}  // namespace ordering

// Plain code-point order of the NFC forms, without locale or case folding; equal texts are not
// before each other.
bool textOrder(const QString& a, const QString& b);

// A stable merge sort that stays within the list and finishes for any answers of `before`, also
// for an ordering that is not transitive (the practice order near its tolerance).
template <class T, class Before>
void stableSort(std::vector<T>& list, Before before)
{
    const std::size_t count = list.size();
    if (count < 2)
        return;
    std::vector<T> buffer;
    buffer.reserve(count);
    for (std::size_t width = 1; width < count; width *= 2) {
        buffer.clear();
        for (std::size_t low = 0; low < count; low += 2 * width) {
            const std::size_t middle = std::min(low + width, count);
            const std::size_t high = std::min(low + 2 * width, count);
            std::size_t left = low;
            std::size_t right = middle;
            while (left < middle && right < high) {
                // Take from the right run only when it strictly comes first: equal elements keep input order.
                if (before(list[right], list[left]))
                    buffer.push_back(std::move(list[right++]));
                else
                    buffer.push_back(std::move(list[left++]));
            }
            while (left < middle)
                buffer.push_back(std::move(list[left++]));
            while (right < high)
                buffer.push_back(std::move(list[right++]));
        }
        list.swap(buffer);
    }
}

// An element with its position in the input list, for orderings that tie-break on input order.
template <class T>
struct Numbered {
    std::ptrdiff_t offset = 0;
    T element;
};

template <class T>
std::vector<Numbered<T>> numbered(std::vector<T> list)
{
    std::vector<Numbered<T>> result;
    result.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        result.push_back(Numbered<T>{static_cast<std::ptrdiff_t>(i), std::move(list[i])});
    return result;
}

// ScheduledBlock.startOrder: earlier `scheduledTime` first. A missing block goes last.
bool startOrder(const ScheduledBlock& a, const ScheduledBlock& b);
bool startOrder(const ScheduledBlockRef& a, const ScheduledBlockRef& b);

// intervalStartOrder: earlier start first.
inline bool intervalStartOrder(const DateInterval& a, const DateInterval& b)
{
    return ordering::ascendingKey(a.start, b.start);
}

// dayGroupOrder: (day, tasks) groups, earlier day first.
template <class Value>
bool dayGroupOrder(const std::pair<platform::Date, Value>& a, const std::pair<platform::Date, Value>& b)
{
    return ordering::ascendingKey(a.first, b.first);
}

// keyOrder: (name, number) pairs by name in text order.
template <class Value>
bool keyOrder(const std::pair<QString, Value>& a, const std::pair<QString, Value>& b)
{
    return textOrder(a.first, b.first);
}

// taskWeightOrder: heaviest first, an identifier missing from `weights` weighing 0; equal weights
// by identifier in text order.
bool taskWeightOrder(const QString& a, const QString& b, const std::map<QString, double>& weights);

// A run member as the run composition sees it.
template <class Member>
concept RunMemberFields = requires(const Member& member) {
    { member.id } -> std::convertible_to<QString>;
    { member.duration } -> std::convertible_to<double>;
    { member.load } -> std::convertible_to<double>;
};

// RunComposer.memberOrder: preferred members (due by the day placed) first, then heavier load,
// then longer duration, then input position.
template <RunMemberFields Member>
bool memberOrder(const Numbered<Member>& a, const Numbered<Member>& b, const std::set<QString>& preferred)
{
    const bool aPreferred = preferred.contains(a.element.id);
    const bool bPreferred = preferred.contains(b.element.id);
    if (aPreferred != bPreferred)
        return aPreferred;
    if (!ordering::sameKey(a.element.load, b.element.load))
        return ordering::descendingKey(a.element.load, b.element.load);
    if (!ordering::sameKey(a.element.duration, b.element.duration))
        return ordering::descendingKey(a.element.duration, b.element.duration);
    return a.offset < b.offset;
}

// A task that names its reminder's identifier.
template <class Task>
concept IdentifiedTask = requires(const Task& task) {
    { task.taskID() } -> std::convertible_to<QString>;
};

// UnifiedTask.fixedStartOrder: (task, fixed start) pairs, earlier start first, equal starts by task
// identifier in text order.
template <IdentifiedTask Task>
bool fixedStartOrder(const std::pair<Task, platform::Date>& a, const std::pair<Task, platform::Date>& b)
{
    if (!ordering::sameKey(a.second, b.second))
        return ordering::ascendingKey(a.second, b.second);
    return textOrder(QString(a.first.taskID()), QString(b.first.taskID()));
}

// The fields a block fingerprint is ordered by; ScheduleBlockSnapshot and the week grid's
// WeekTimelineBlockSnapshot share the one order.
template <class Snapshot>
concept BlockSnapshotFields = requires(const Snapshot& snapshot) {
    { snapshot.scheduledTime } -> std::convertible_to<platform::Date>;
    { snapshot.duration } -> std::convertible_to<double>;
    { snapshot.portionLabel } -> std::convertible_to<std::optional<QString>>;
};

// Start, then shorter duration, then portion label in text order (a missing label as empty text).
template <BlockSnapshotFields Snapshot>
bool blockSnapshotOrder(const Snapshot& a, const Snapshot& b)
{
    if (!ordering::sameKey(a.scheduledTime, b.scheduledTime))
        return ordering::ascendingKey(a.scheduledTime, b.scheduledTime);
    if (!ordering::sameKey(a.duration, b.duration))
        return ordering::ascendingKey(a.duration, b.duration);
    return textOrder(a.portionLabel.value_or(QString()), b.portionLabel.value_or(QString()));
}

template <class Shortfall>
concept WeekShortfallFields = requires(const Shortfall& shortfall) {
    { shortfall.deadline } -> std::convertible_to<platform::Date>;
    { shortfall.shortfallSeconds } -> std::convertible_to<double>;
};

// PlanOverflow.WeekShortfall.severityOrder: the largest shortfall first, equal seconds by the
// earlier deadline.
template <WeekShortfallFields Shortfall>
bool severityOrder(const Shortfall& a, const Shortfall& b)
{
    if (!ordering::sameKey(a.shortfallSeconds, b.shortfallSeconds))
        return ordering::descendingKey(a.shortfallSeconds, b.shortfallSeconds);
    return ordering::ascendingKey(a.deadline, b.deadline);
}

template <class Event>
concept FocusEventFields = requires(const Event& event) {
    { event.startDate } -> std::convertible_to<platform::Date>;
};

// MirnFocusEventSnapshot.startOrder: earlier start first, equal starts in calendar order.
template <FocusEventFields Event>
bool startOrder(const Numbered<Event>& a, const Numbered<Event>& b)
{
    if (!ordering::sameKey(a.element.startDate, b.element.startDate))
        return ordering::ascendingKey(a.element.startDate, b.element.startDate);
    return a.offset < b.offset;
}

// The focus events in start order, events with equal starts in the order the calendar gave them.
template <FocusEventFields Event>
std::vector<Event> startOrdered(std::vector<Event> events)
{
    auto list = numbered(std::move(events));
    stableSort(list, [](const Numbered<Event>& a, const Numbered<Event>& b) { return startOrder(a, b); });
    std::vector<Event> sorted;
    sorted.reserve(list.size());
    for (auto& item : list)
        sorted.push_back(std::move(item.element));
    return sorted;
}

}  // namespace mirn
