#include "scheduling/SchedulingEngine.h"

#include "scheduling/PlacementOrder.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

namespace {

// Minutes of rest a sitting takes after itself, by its load.
double dayShapeBufferMinutes(double load)
{
    if (load >= 0.7)
        return 20.0;
    return load >= 0.4 ? 12.0 : 4.0;
}

// Minutes `sitting` and its rests take from the day's opening.
double sittingMinutesWithRest(const SchedulingEngine::DayShapeRank& sitting)
{
    return sitting.seconds / 60.0 + std::max(1, sitting.sittings) * dayShapeBufferMinutes(sitting.load);
}

// Whether `other` could no longer finish by its ceiling if `sitting` went first from the day's opening:
// all of its sittings, each with the rest after it, and the busy time before the ceiling come first.
// A sitting that pushes later work due at a time past its due yields to all such work due sooner too.
bool missesCeilingAfter(const SchedulingEngine::DayShapeRank& sitting, const SchedulingEngine::DayShapeRank& other)
{
    if (!other.doneByCeilingMinutes || !other.dayOpenMinutes)
        return false;
    if (sitting.yieldsThroughCeilingMinutes && *other.doneByCeilingMinutes <= *sitting.yieldsThroughCeilingMinutes)
        return true;
    return sittingMinutesWithRest(sitting) + *other.dayOpenMinutes + other.busyBeforeCeilingMinutes >
           *other.doneByCeilingMinutes - other.seconds / 60.0;
}

std::optional<bool> sittingsOrder(const SchedulingEngine::DayShapeRank& a, const SchedulingEngine::DayShapeRank& b)
{
    if (a.isProject != b.isProject)
        return a.isProject;
    if (a.isProject) {
        if (a.seconds != b.seconds)
            return a.seconds > b.seconds;
        if (a.load != b.load)
            return a.load > b.load;
        return std::nullopt;
    }
    if (a.load != b.load)
        return a.load > b.load;
    if (a.seconds != b.seconds)
        return a.seconds > b.seconds;
    return std::nullopt;
}

bool holdsSurrogate(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

// The scalar value at `at`, moving `at` past it; a lone surrogate reads as U+FFFD, as `QString::toUcs4`
// gives it.
char32_t nextScalar(const QString& text, qsizetype& at)
{
    const char16_t unit = text[at++].unicode();
    if (!QChar::isSurrogate(unit))
        return unit;
    if (QChar::isHighSurrogate(unit) && at < text.size() && QChar::isLowSurrogate(text[at].unicode()))
        return QChar::surrogateToUcs4(unit, text[at++].unicode());
    return QChar::ReplacementCharacter;
}

// Below 0 when `a` comes first by Unicode scalar values, 0 when they are the same.
int compareScalars(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = nextScalar(a, i), y = nextScalar(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

// Earlier first; a moment that is not a number sorts last.
bool placementMomentBefore(double a, double b)
{
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

}  // namespace

// The creation key keeps the texts UTF-16 and compares them by their scalar values as they are read, so
// making a key copies nothing; `creationOrder` compares the same, one pair at a time.
placement::CreationKey placement::creationKey(const platform::Reminder& reminder)
{
    CreationKey key{reminder.creationDate.value_or(platform::Date::distantPast()).timeIntervalSinceReferenceDate(),
                    reminder.title.normalized(QString::NormalizationForm_C),
                    reminder.calendarItemIdentifier.normalized(QString::NormalizationForm_C)};
    key.plain = !holdsSurrogate(key.title) && !holdsSurrogate(key.id);
    return key;
}

bool placement::createdBefore(const CreationKey& a, const CreationKey& b)
{
    if (placementMomentBefore(a.created, b.created))
        return true;
    if (placementMomentBefore(b.created, a.created))
        return false;
    if (a.plain && b.plain) {
        if (const int titles = a.title.compare(b.title); titles != 0)
            return titles < 0;
        return a.id.compare(b.id) < 0;
    }
    if (const int titles = compareScalars(a.title, b.title); titles != 0)
        return titles < 0;
    return compareScalars(a.id, b.id) < 0;
}

template <typename Index>
void placement::sortByCreation(std::vector<Index>& order, const std::vector<CreationKey>& keys)
{
    const auto before = [&](Index a, Index b) { return createdBefore(keys[a], keys[b]); };
    const bool plain = std::all_of(order.begin(), order.end(), [&](Index at) { return keys[at].plain; });
    if (!plain || order.size() < 2) {
        std::sort(order.begin(), order.end(), before);
        return;
    }
    // Texts compare by their UTF-16 units here. Every title shares its first `shared` units with the
    // others, so two that differ within the next four differ first there: those four, packed, answer
    // most comparisons without reading the texts (an absent unit packs as 0, as a NUL does, and such a
    // tie goes on to the texts).
    const QString& first = keys[order.front()].title;
    qsizetype shared = first.size();
    for (const Index at : order) {
        const QString& title = keys[at].title;
        shared = std::min(shared, title.size());
        qsizetype k = 0;
        while (k < shared && title[k] == first[k])
            ++k;
        shared = k;
    }
    std::vector<std::uint64_t> heads(keys.size(), 0);
    for (const Index at : order) {
        const QString& title = keys[at].title;
        std::uint64_t head = 0;
        for (qsizetype k = shared; k < shared + 4; ++k)
            head = (head << 16) | (k < title.size() ? std::uint64_t(title[k].unicode()) : 0);
        heads[at] = head;
    }
    // The same answers as `createdBefore` for every pair, so the sort moves the same way.
    std::sort(order.begin(), order.end(), [&](Index a, Index b) {
        const CreationKey& x = keys[a];
        const CreationKey& y = keys[b];
        if (placementMomentBefore(x.created, y.created))
            return true;
        if (placementMomentBefore(y.created, x.created))
            return false;
        if (heads[a] != heads[b])
            return heads[a] < heads[b];
        if (const int titles = x.title.compare(y.title); titles != 0)
            return titles < 0;
        return x.id.compare(y.id) < 0;
    });
}

template void placement::sortByCreation(std::vector<std::uint32_t>&, const std::vector<CreationKey>&);
template void placement::sortByCreation(std::vector<std::size_t>&, const std::vector<CreationKey>&);

std::optional<bool> SchedulingEngine::dayShapeOrder(const DayShapeRank& a, const DayShapeRank& b)
{
    if (a.isDueToday != b.isDueToday)
        return a.isDueToday;
    if (a.isOverdue != b.isOverdue)
        return a.isOverdue;
    if (a.mustGoFirst != b.mustGoFirst)
        return a.mustGoFirst;
    if (a.isDueToday || a.isOverdue) {
        if (a.isSitting != b.isSitting) {
            const DayShapeRank& sitting = a.isSitting ? a : b;
            const DayShapeRank& other = a.isSitting ? b : a;
            const bool sittingFirst = !missesCeilingAfter(sitting, other);
            return a.isSitting ? sittingFirst : !sittingFirst;
        }
        if (a.doneByCeilingMinutes.has_value() != b.doneByCeilingMinutes.has_value())
            return a.doneByCeilingMinutes.has_value();
        if (a.doneByCeilingMinutes && *a.doneByCeilingMinutes != *b.doneByCeilingMinutes)
            return *a.doneByCeilingMinutes < *b.doneByCeilingMinutes;
        if (!a.isSitting)
            return std::nullopt;
        return sittingsOrder(a, b);
    }
    if (a.isSitting != b.isSitting)
        return a.isSitting;
    if (!a.isSitting)
        return std::nullopt;
    return sittingsOrder(a, b);
}

void placement::markCeilingYields(const std::vector<SchedulingEngine::DayShapeRank*>& ranks)
{
    using Rank = SchedulingEngine::DayShapeRank;
    std::vector<const Rank*> ceiled;
    for (const Rank* rank : ranks) {
        if (!rank->isSitting && rank->doneByCeilingMinutes && rank->dayOpenMinutes && (rank->isDueToday || rank->isOverdue))
            ceiled.push_back(rank);
    }
    if (ceiled.empty())
        return;
    std::stable_sort(ceiled.begin(), ceiled.end(),
                     [](const Rank* a, const Rank* b) { return *a->doneByCeilingMinutes < *b->doneByCeilingMinutes; });
    for (Rank* sitting : ranks) {
        if (!sitting->isSitting || !(sitting->isDueToday || sitting->isOverdue))
            continue;
        // The work due by each ceiling, its own included, after the sitting from the opening.
        double dueWork = 0.0;
        for (const Rank* other : ceiled) {
            dueWork += other->seconds / 60.0;
            if (sittingMinutesWithRest(*sitting) + *other->dayOpenMinutes + other->busyBeforeCeilingMinutes + dueWork >
                *other->doneByCeilingMinutes)
                sitting->yieldsThroughCeilingMinutes = *other->doneByCeilingMinutes;
        }
    }
}

placement::UrgencyFloor placement::urgencyFloor(const SchedulingEngine& engine, const TaskMeta* meta,
                                                const std::optional<platform::Date>& due)
{
    UrgencyFloor floor;
    const platform::TimeInterval total = SchedulingEngine::rawEstimatedSeconds(meta);
    const double sittings = std::ceil(total / 3600.0 / 2.5);
    floor.sittings = static_cast<int>(std::min(sittings, double(SchedulingEngine::kMaxSpreadCount)));
    if (floor.sittings < 2 || !due || !meta || !(total > 0.0))
        return floor;
    // The sittings, one per day, plus a day of margin before the due date.
    const platform::Calendar cal = engine.calendar();
    floor.from = cal.startOfDay(cal.addingDays(-(floor.sittings + 1), *due));
    return floor;
}

double placement::flooredUrgency(double urgency, const UrgencyFloor& floor, platform::Date day)
{
    if (!floor.from || !(day >= *floor.from))
        return urgency;
    return std::isnan(urgency) ? 0.6 : std::max(urgency, 0.6);
}

double placement::statedPressure(const TaskMeta* meta)
{
    const double pressure = meta ? meta->pressureScore().value_or(0.0) : 0.0;
    return std::isfinite(pressure) ? pressure : 0.0;
}

double placement::basePriority(double urgency, double pressure)
{
    return 40.0 * urgency + 25.0 * pressure;
}

SchedulingEngine::TaskUrgency SchedulingEngine::urgency(const Reminder& reminder, const TaskMeta* meta, Date day) const
{
    return urgency(reminder, meta, day, dueDate(reminder));
}

SchedulingEngine::TaskUrgency SchedulingEngine::urgency(const Reminder&, const TaskMeta* meta, Date day,
                                                        const std::optional<Date>& due) const
{
    const placement::UrgencyFloor floor = placement::urgencyFloor(*this, meta, due);
    return {floor.sittings, placement::flooredUrgency(deadlineUrgency(due, day), floor, day)};
}

SchedulingEngine::PrioritisedTask SchedulingEngine::basePriority(const UnifiedTask& task, Date day) const
{
    return basePriority(task, day, dueDate(*task.reminder()));
}

SchedulingEngine::PrioritisedTask SchedulingEngine::basePriority(const UnifiedTask& task, Date day,
                                                                 const std::optional<Date>& due) const
{
    const TaskMeta* meta = task.meta().get();
    return {task, placement::basePriority(urgency(*task.reminder(), meta, day, due).urgency,
                                          placement::statedPressure(meta))};
}

// The weekly pacing engine's tier reckons with this engine's clock and calendar; a non-owning handle to
// the engine is enough for the length of the ordering.
WeeklyPacingEngine placement::tierEngine(const SchedulingEngine& engine)
{
    WeeklyPacingEngine pacing;
    pacing.schedulingEngine = std::shared_ptr<const SchedulingEngine>(std::shared_ptr<const SchedulingEngine>(), &engine);
    return pacing;
}

namespace {

using PlacementKey = placement::Key;

PlacementKey placementKey(const SchedulingEngine& engine, const WeeklyPacingEngine& pacing, const platform::Calendar& cal,
                          const std::set<QString>& mustDo, const SchedulingEngine::PrioritisedTask& task,
                          const SchedulingEngine::DayShapeRanks& ranks, SchedulingEngine::Date day,
                          const std::optional<platform::Date>* knownDue = nullptr)
{
    const platform::Reminder& reminder = *task.task.reminder();
    const TaskMeta* meta = task.task.meta().get();
    PlacementKey key;
    const auto rank = ranks.find(reminder.calendarItemIdentifier);
    key.rank = rank == ranks.end() ? nullptr : &rank->second;
    key.priority = task.priority;
    key.load = SchedulingEngine::clampedLoad(meta);
    const std::optional<platform::Date> due = knownDue ? *knownDue : engine.dueDate(reminder);
    key.due = due.value_or(platform::Date::distantFuture()).timeIntervalSinceReferenceDate();
    // The pacing tier: tied to the day, then dated, then dated projects, then undated.
    key.tier = pacing.placementTier(task.task, mustDo, day, day, cal);
    return key;
}

bool placementBefore(const PlacementKey& a, const PlacementKey& b)
{
    if (a.rank && b.rank) {
        if (const std::optional<bool> shaped = SchedulingEngine::dayShapeOrder(*a.rank, *b.rank))
            return *shaped;
    }
    if (a.tier != b.tier)
        return a.tier < b.tier;
    if (std::isnan(a.priority) || std::isnan(b.priority))
        return false;
    if (a.priority != b.priority)
        return a.priority > b.priority;
    if (a.due != b.due)
        return a.due < b.due;
    if (a.load != b.load)
        return a.load > b.load;
    return a.created < b.created;
}

// Numbers the tasks' creation keys: equal keys, equal numbers.
void numberCreation(std::vector<PlacementKey>& keys, const std::vector<placement::CreationKey>& creation)
{
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    placement::sortByCreation(order, creation);
    std::int64_t number = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && placement::createdBefore(creation[order[i - 1]], creation[order[i]]))
            ++number;
        keys[order[i]].created = number;
    }
}

}  // namespace

bool SchedulingEngine::placementOrder(const PrioritisedTask& a, const PrioritisedTask& b, const DayShapeRanks& ranks,
                                      const QStringList& mustDo, Date day) const
{
    const WeeklyPacingEngine pacing = placement::tierEngine(*this);
    const platform::Calendar cal = calendar();
    const std::set<QString> mustDoIDs(mustDo.begin(), mustDo.end());
    std::vector<PlacementKey> keys{placementKey(*this, pacing, cal, mustDoIDs, a, ranks, day),
                                   placementKey(*this, pacing, cal, mustDoIDs, b, ranks, day)};
    numberCreation(keys, {placement::creationKey(*a.task.reminder()), placement::creationKey(*b.task.reminder())});
    return placementBefore(keys[0], keys[1]);
}

namespace {

// Tasks whose keys keep `placementBefore` a strict weak order among themselves: ranked, with no key
// that is not a number. Their group is the day-shape class (due today, overdue, must go first) and
// whether they are sittings; every other task is irregular.
constexpr int kIrregularPlacement = -1;
constexpr int kDueClasses = 4 | 2;

int placementGroup(const PlacementKey& key)
{
    const SchedulingEngine::DayShapeRank* rank = key.rank;
    if (!rank || std::isnan(key.priority) || std::isnan(key.due) || std::isnan(key.load) || std::isnan(rank->load) ||
        std::isnan(rank->seconds))
        return kIrregularPlacement;
    const int shapeClass = (rank->isDueToday ? 4 : 0) | (rank->isOverdue ? 2 : 0) | (rank->mustGoFirst ? 1 : 0);
    return shapeClass * 2 + (rank->isSitting ? 1 : 0);
}

// Whether, for a task of group `from`, the test "goes before" holds on a tail of any stretch of group `to`
// kept in its own order, so the stretch can be searched by halves. Within a group the test is a strict
// weak order; across classes the class alone answers, and so does being a sitting within a class that
// is neither due today nor overdue. Sittings against other tasks of a due class go by the ceiling
// test, which depends on both tasks: those are compared one by one.
bool orderedAcross(int from, int to)
{
    if (from == kIrregularPlacement || to == kIrregularPlacement)
        return false;
    if (from == to || from / 2 != to / 2)
        return true;
    return (from / 2 & kDueClasses) == 0;
}

// A run of neighbouring tasks of one group, in list order.
struct PlacementStretch {
    int group = kIrregularPlacement;
    std::vector<std::size_t> items;
};

// A stable insertion sort of `created` (positions in creation order): each task, in turn, moves ahead
// past the tasks it strictly goes before and stops at the first one it does not, so it is defined
// whatever the test answers. The list is kept as stretches of one group each; a stretch of the task's
// own group is in that group's order, so where the test holds on a tail of a stretch the stopping place
// is found by halves instead of one step at a time, and the result is the one a step-by-step pass gives.
template <typename Before>
std::vector<std::size_t> insertionSequence(const std::vector<std::size_t>& created, const std::vector<int>& groups,
                                           const Before& before)
{
    std::vector<PlacementStretch> stretches;
    for (const std::size_t x : created) {
        const int group = groups[x];
        std::size_t stretch = stretches.size();
        std::size_t kept = 0;  // how many tasks of the stretch stay ahead of x
        for (; stretch > 0; --stretch) {
            const std::vector<std::size_t>& items = stretches[stretch - 1].items;
            if (orderedAcross(group, stretches[stretch - 1].group)) {
                kept = std::size_t(std::partition_point(items.begin(), items.end(),
                                                        [&](std::size_t y) { return !before(x, y); }) -
                                   items.begin());
            } else {
                kept = items.size();
                while (kept > 0 && before(x, items[kept - 1]))
                    --kept;
            }
            if (kept > 0)
                break;
        }
        if (stretch == 0) {
            if (!stretches.empty() && stretches.front().group == group)
                stretches.front().items.insert(stretches.front().items.begin(), x);
            else
                stretches.insert(stretches.begin(), PlacementStretch{group, {x}});
            continue;
        }
        const std::size_t at = stretch - 1;
        std::vector<std::size_t>& items = stretches[at].items;
        if (stretches[at].group == group) {
            items.insert(items.begin() + std::ptrdiff_t(kept), x);
        } else if (kept == items.size()) {
            if (at + 1 < stretches.size() && stretches[at + 1].group == group)
                stretches[at + 1].items.insert(stretches[at + 1].items.begin(), x);
            else
                stretches.insert(stretches.begin() + std::ptrdiff_t(at + 1), PlacementStretch{group, {x}});
        } else {
            PlacementStretch tail{stretches[at].group, {items.begin() + std::ptrdiff_t(kept), items.end()}};
            items.resize(kept);
            const auto next = stretches.begin() + std::ptrdiff_t(at + 1);
            stretches.insert(next, {PlacementStretch{group, {x}}, std::move(tail)});
        }
    }

    std::vector<std::size_t> sequence;
    sequence.reserve(created.size());
    for (const PlacementStretch& stretch : stretches)
        sequence.insert(sequence.end(), stretch.items.begin(), stretch.items.end());
    return sequence;
}

// A regular task's keys side by side, with its place in the creation order as the last tie-break so
// that the order is total and any sort gives the stable one.
struct ClassItem {
    std::size_t position = 0;
    std::size_t created = 0;
    bool sitting = false;
    bool project = false;
    bool ceilinged = false;
    int ceiling = 0;
    double seconds = 0.0;
    double rankLoad = 0.0;
    int tier = 3;
    double priority = 0.0;
    double due = 0.0;
    double load = 0.0;
    std::int64_t createdKey = 0;
};

// `placementBefore` for two regular tasks of one day-shape class that does not mix sittings with other
// tasks where the class is due today or overdue: what `dayShapeOrder` asks after the class.
inline bool classBefore(const ClassItem& a, const ClassItem& b, bool dueClass)
{
    if (dueClass) {
        if (a.ceilinged != b.ceilinged)
            return a.ceilinged;
        if (a.ceilinged && a.ceiling != b.ceiling)
            return a.ceiling < b.ceiling;
    } else if (a.sitting != b.sitting) {
        return a.sitting;
    }
    if (a.sitting) {
        if (a.project != b.project)
            return a.project;
        const bool secondsFirst = a.project;
        if (secondsFirst && a.seconds != b.seconds)
            return a.seconds > b.seconds;
        if (a.rankLoad != b.rankLoad)
            return a.rankLoad > b.rankLoad;
        if (!secondsFirst && a.seconds != b.seconds)
            return a.seconds > b.seconds;
    }
    if (a.tier != b.tier)
        return a.tier < b.tier;
    if (a.priority != b.priority)
        return a.priority > b.priority;
    if (a.due != b.due)
        return a.due < b.due;
    if (a.load != b.load)
        return a.load > b.load;
    if (a.createdKey != b.createdKey)
        return a.createdKey < b.createdKey;
    return a.created < b.created;
}

// The places of `flat` sorted by `before`, a total order, starting from the order `hints` gives (an
// earlier place plus one, 0: none, those after the rest): where the order changed little since, each
// item moves a few steps. None once the moves grow past a few per item.
template <typename Before>
std::optional<std::vector<std::uint32_t>> sortFromHints(const std::vector<ClassItem>& flat,
                                                        const std::vector<std::uint32_t>& hints, const Before& before)
{
    const std::size_t count = flat.size();
    std::uint32_t most = 0;
    for (const ClassItem& item : flat)
        most = std::max(most, hints[item.position]);
    if (most == 0 || std::size_t(most) > 4 * count + 4096)
        return std::nullopt;
    // Counted into the hinted order; the unhinted go last, in creation order.
    const auto slot = [&](const ClassItem& item) {
        const std::uint32_t hint = hints[item.position];
        return hint == 0 ? std::size_t(most) + 1 : std::size_t(hint);
    };
    std::vector<std::uint32_t> start(std::size_t(most) + 3, 0);
    for (const ClassItem& item : flat)
        ++start[slot(item) + 1];
    for (std::size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[start[slot(flat[i])]++] = std::uint32_t(i);
    // An insertion sort, bounded: the order is total, so any sort that ends gives the same list.
    const std::size_t budget = 8 * count + 64;
    std::size_t moves = 0;
    for (std::size_t i = 1; i < count; ++i) {
        const std::uint32_t x = order[i];
        std::size_t j = i;
        while (j > 0 && before(flat[x], flat[order[j - 1]])) {
            order[j] = order[j - 1];
            --j;
            if (++moves > budget)
                return std::nullopt;
        }
        order[j] = x;
    }
    return order;
}

// Sorts `items` (positions in creation order, all of one such class) by `placementBefore`, stably.
void sortClass(std::vector<std::size_t>& items, const std::vector<PlacementKey>& keys, bool dueClass,
               const std::vector<std::uint32_t>* hints)
{
    std::vector<ClassItem> flat;
    flat.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PlacementKey& key = keys[items[i]];
        const SchedulingEngine::DayShapeRank& rank = *key.rank;
        flat.push_back({items[i], i, rank.isSitting, rank.isProject, rank.doneByCeilingMinutes.has_value(),
                        rank.doneByCeilingMinutes.value_or(0), rank.seconds, rank.load, key.tier, key.priority, key.due,
                        key.load, key.created});
    }
    // The items themselves are sorted, not their places: the same comparisons and moves, without a jump
    // into the whole list for each comparison.
    // The class known in each call, so that the test is worked into the sort.
    const auto sortFlat = [&](const auto& before) {
        if (hints) {
            if (const std::optional<std::vector<std::uint32_t>> order = sortFromHints(flat, *hints, before)) {
                for (std::size_t i = 0; i < order->size(); ++i)
                    items[i] = flat[(*order)[i]].position;
                return;
            }
        }
        std::sort(flat.begin(), flat.end(), before);
        for (std::size_t i = 0; i < flat.size(); ++i)
            items[i] = flat[i].position;
    };
    if (dueClass)
        sortFlat([](const ClassItem& a, const ClassItem& b) { return classBefore(a, b, true); });
    else
        sortFlat([](const ClassItem& a, const ClassItem& b) { return classBefore(a, b, false); });
}

}  // namespace

std::vector<std::size_t> placement::sequence(const std::vector<Key>& keys, const std::vector<std::uint32_t>* hints)
{
    // Hints are read by the keys' positions: a list of another length gives none.
    if (hints && hints->size() != keys.size())
        hints = nullptr;
    // A canonical start, so that the same tasks given in another order end in the same order even where
    // the day-shape test is not transitive: the creation order, stable.
    std::vector<std::size_t> created(keys.size());
    std::iota(created.begin(), created.end(), std::size_t(0));
    std::int64_t least = 0, most = -1;
    for (const Key& key : keys) {
        least = std::min(least, key.created);
        most = std::max(most, key.created);
    }
    if (least >= 0 && std::uint64_t(most) < 16 * std::uint64_t(keys.size()) + 4096) {
        // Creation numbers from a small range: counted into place, which keeps ties in input order.
        std::vector<std::size_t> firstOf(std::size_t(most) + 2, 0);
        for (const Key& key : keys)
            ++firstOf[std::size_t(key.created) + 1];
        for (std::size_t number = 1; number < firstOf.size(); ++number)
            firstOf[number] += firstOf[number - 1];
        for (std::size_t i = 0; i < keys.size(); ++i)
            created[firstOf[std::size_t(keys[i].created)]++] = i;
    } else {
        std::stable_sort(created.begin(), created.end(),
                         [&](std::size_t a, std::size_t b) { return keys[a].created < keys[b].created; });
    }
    std::vector<int> groups;
    groups.reserve(keys.size());
    for (const Key& key : keys)
        groups.push_back(placementGroup(key));
    const auto before = [&](std::size_t x, std::size_t y) { return placementBefore(keys[x], keys[y]); };
    if (std::find(groups.begin(), groups.end(), kIrregularPlacement) != groups.end())
        return insertionSequence(created, groups, before);

    // Every task regular: the day-shape class alone orders tasks of different classes, so the insertion
    // keeps each class together, the classes in their order, and places a task among its own class only.
    // Within a class the test is a strict weak order, where the insertion is a stable sort, unless the
    // class is due today or overdue and holds sittings and other tasks both: those go by the insertion.
    std::array<std::vector<std::size_t>, 8> classes;
    std::array<int, 8> sittings{};
    for (const std::size_t x : created) {
        classes[std::size_t(groups[x] / 2)].push_back(x);
        sittings[std::size_t(groups[x] / 2)] += groups[x] % 2;
    }
    std::vector<std::size_t> sequence;
    sequence.reserve(keys.size());
    for (std::size_t shapeClass = classes.size(); shapeClass-- > 0;) {
        std::vector<std::size_t>& items = classes[shapeClass];
        const bool mixed = (shapeClass & kDueClasses) != 0 && sittings[shapeClass] > 0 &&
                           std::size_t(sittings[shapeClass]) < items.size();
        if (mixed)
            items = insertionSequence(items, groups, before);
        else
            sortClass(items, keys, (shapeClass & kDueClasses) != 0, hints);
        sequence.insert(sequence.end(), items.begin(), items.end());
    }
    return sequence;
}

void SchedulingEngine::sortByPlacementOrder(std::vector<PrioritisedTask>& tasks, const DayShapeRanks& ranks,
                                            const QStringList& mustDo, Date day) const
{
    std::vector<std::optional<Date>> dues;
    dues.reserve(tasks.size());
    for (const PrioritisedTask& task : tasks)
        dues.push_back(dueDate(*task.task.reminder()));
    sortByPlacementOrder(tasks, ranks, mustDo, day, dues);
}

void SchedulingEngine::sortByPlacementOrder(std::vector<PrioritisedTask>& tasks, const DayShapeRanks& ranks,
                                            const QStringList& mustDo, Date day,
                                            const std::vector<std::optional<Date>>& dues) const
{
    const WeeklyPacingEngine pacing = placement::tierEngine(*this);
    const platform::Calendar cal = calendar();
    const std::set<QString> mustDoIDs(mustDo.begin(), mustDo.end());
    std::vector<PlacementKey> keys;
    std::vector<placement::CreationKey> creation;
    keys.reserve(tasks.size());
    creation.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        keys.push_back(placementKey(*this, pacing, cal, mustDoIDs, tasks[i], ranks, day,
                                    i < dues.size() ? &dues[i] : nullptr));
        creation.push_back(placement::creationKey(*tasks[i].task.reminder()));
    }
    numberCreation(keys, creation);

    std::vector<PrioritisedTask> sorted;
    sorted.reserve(tasks.size());
    for (const std::size_t position : placement::sequence(keys))
        sorted.push_back(tasks[position]);
    tasks = std::move(sorted);
}

}  // namespace mirn
