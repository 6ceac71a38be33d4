/*
 * Gives blocks distinct render ids and finds the tasks that look different between two layouts.
 * For the comparison, blocks are reduced to snapshots, grouped by task id and sorted within each
 * task, and the two maps are then compared list by list. Render ids come from ranking the blocks
 * of one task by start while keeping the input order of the result. The text helpers take a short
 * path for ASCII and compose other text before comparing it.
 */
#include "ui/schedule/WeekBlockIdentity.h"

#include <algorithm>
#include <unordered_map>

namespace mirn {

namespace {

bool isPlainText(const QString& text)
{
    // ASCII text is already in composed form, so callers can skip normalizing it. Empty text
    // passes as well.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

bool weekTextLess(const QString& a, const QString& b)
{
    if (isPlainText(a) && isPlainText(b))
        return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
    // Comparing UTF-16 units would give another order: U+1F600 begins with the surrogate 0xD83D
    // and would sort before U+FF21, although its scalar value is larger.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

bool weekTextEqual(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    // Two different ASCII texts cannot be equivalent, but a mixed pair can: the Kelvin sign U+212A
    // composes to a plain "K". So both sides must be ASCII to stop here.
    if (isPlainText(a) && isPlainText(b))
        return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

std::vector<QString> weekBlockRenderIDs(const std::vector<std::pair<QString, platform::Date>>& pairs)
{
    // An id that occurs once is never ranked below and keeps 0, which gives "id#0".
    std::vector<int> occurrence(pairs.size(), 0);
    // Identifiers in use are ASCII; composed text keeps canonically equal ids in one group.
    std::unordered_map<QString, std::vector<size_t>> groups;
    // Positions are grouped instead of the pairs themselves, so each rank can be written back to
    // its place in the input.
    for (size_t i = 0; i < pairs.size(); ++i) {
        const QString& id = pairs[i].first;
        groups[isPlainText(id) ? id : id.normalized(QString::NormalizationForm_C)].push_back(i);
    }
    for (auto& group : groups) {
        std::vector<size_t>& positions = group.second;
        if (positions.size() < 2)
            continue;
        // std::sort is not stable, so the position breaks ties between equal starts and keeps the
        // ranks repeatable.
        std::sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
            if (pairs[a].second != pairs[b].second)
                return pairs[a].second < pairs[b].second;
            return a < b;
        });
        // For one task with starts 14:00, 9:00 and 9:00, the sorted positions are 1, 2, 0, so the
        // ids in input order end in #2, #0 and #1.
        for (size_t k = 0; k < positions.size(); ++k)
            occurrence[positions[k]] = static_cast<int>(k);
    }
    std::vector<QString> ids;
    ids.reserve(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        ids.push_back(pairs[i].first + QLatin1Char('#') + QString::number(occurrence[i]));
    return ids;
}

std::vector<QString> weekBlockRenderIDs(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<std::pair<QString, platform::Date>> pairs;
    pairs.reserve(blocks.size());
    for (const ScheduledBlockRef& block : blocks)
        pairs.emplace_back(block->taskID(), block->scheduledTime());
    return weekBlockRenderIDs(pairs);
}

WeekTimelineBlockSnapshot WeekTimelineBlockSnapshot::of(const ScheduledBlock& block)
{
    // The values are matched to the fields by position, so this list must follow the order in
    // which the struct declares them.
    return {block.scheduledTime(), block.duration(), block.taskTitle, block.portionLabel, block.declaredTotalDuration,
            block.isCompleted};
}

bool WeekTimelineBlockSnapshot::operator<(const WeekTimelineBlockSnapshot& other) const
{
    if (scheduledTime != other.scheduledTime)
        return scheduledTime < other.scheduledTime;
    if (duration != other.duration)
        return duration < other.duration;
    // Title, declared total and completion take no part in the order, so two snapshots can tie
    // here and still be unequal under operator==.
    return weekTextLess(portionLabel.value_or(QString()), other.portionLabel.value_or(QString()));
}

namespace {

bool sameOptionalText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both sides are present or both absent by now, so testing one is enough before dereferencing
    // the two.
    return !a || weekTextEqual(*a, *b);
}

}  // namespace

bool WeekTimelineBlockSnapshot::operator==(const WeekTimelineBlockSnapshot& other) const
{
    return scheduledTime == other.scheduledTime && duration == other.duration && sameOptionalText(title, other.title)
           && sameOptionalText(portionLabel, other.portionLabel)
           && declaredTotalDuration == other.declaredTotalDuration && isCompleted == other.isCompleted;
}

WeekSnapshotMap weekSnapshotMap(const std::vector<ScheduledBlockRef>& blocks)
{
    WeekSnapshotMap map;
    for (const ScheduledBlockRef& block : blocks)
        map[block->taskID()].push_back(WeekTimelineBlockSnapshot::of(*block));
    // Sorting makes the later list comparison independent of the order in which the blocks
    // arrived, except among snapshots that tie.
    for (auto& entry : map)
        std::stable_sort(entry.second.begin(), entry.second.end());
    return map;
}

std::set<QString> changedTaskIDs(const WeekSnapshotMap& previous, const WeekSnapshotMap& next)
{
    std::set<QString> changed;
    for (const auto& entry : previous) {
        const auto other = next.find(entry.first);
        // The lists differ when their lengths differ or when any snapshot at the same position
        // does. The end check must come first, since it guards the dereference.
        if (other == next.end() || other->second != entry.second)
            changed.insert(entry.first);
    }
    // Tasks present in both maps were judged above, so only those new in `next` are left to add.
    for (const auto& entry : next) {
        if (!previous.contains(entry.first))
            changed.insert(entry.first);
    }
    return changed;
}

bool isWeekWorkBlock(const ScheduledBlock& block)
{
    // The breathing-room flag is optional. Comparing it with true lets an absent flag count as not
    // breathing room.
    return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent && !block.isCompleted;
}

std::set<QString> weekChangedTaskIDs(const std::vector<ScheduledBlockRef>& previous, const std::vector<ScheduledBlockRef>& next)
{
    const auto compared = [](const std::vector<ScheduledBlockRef>& blocks) {
        std::vector<ScheduledBlockRef> kept;
        for (const ScheduledBlockRef& block : blocks) {
            if (!block->isBreak && !block->isBreathingRoom.value_or(false) && !block->isCalendarEvent)
                kept.push_back(block);
        }
        return weekSnapshotMap(kept);
    };
    return changedTaskIDs(compared(previous), compared(next));
}

}  // namespace mirn
