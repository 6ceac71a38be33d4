#pragma once

#include "model/ScheduledBlock.h"
#include "platform/Date.h"

#include <QString>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace mirn {

// Text order of identifiers: Unicode scalar values of the canonically composed texts (byte order for
// ASCII), never numeric, so "t#10" sorts before "t#2".
bool weekTextLess(const QString& a, const QString& b);
// Canonical equivalence.
bool weekTextEqual(const QString& a, const QString& b);

// One render id per (task id, start) pair, in input order: the task id, "#" and the pair's rank among
// the pairs of the same task by start (equal starts keep input order).
std::vector<QString> weekBlockRenderIDs(const std::vector<std::pair<QString, platform::Date>>& pairs);
std::vector<QString> weekBlockRenderIDs(const std::vector<ScheduledBlockRef>& blocks);

// The part of a block whose change the person can see on the grid.
struct WeekTimelineBlockSnapshot {
    platform::Date scheduledTime;
    double duration = 0;
    std::optional<QString> title;
    std::optional<QString> portionLabel;
    std::optional<double> declaredTotalDuration;
    bool isCompleted = false;

    static WeekTimelineBlockSnapshot of(const ScheduledBlock& block);

    // By start, then duration, then portion label (absent counts as empty).
    bool operator<(const WeekTimelineBlockSnapshot& other) const;
    bool operator>(const WeekTimelineBlockSnapshot& other) const { return other < *this; }
    bool operator<=(const WeekTimelineBlockSnapshot& other) const { return !(other < *this); }
    bool operator>=(const WeekTimelineBlockSnapshot& other) const { return !(*this < other); }
    // All six fields; an absent portion label differs from an empty one.
    bool operator==(const WeekTimelineBlockSnapshot& other) const;
};

// Task id → that task's snapshots, stably sorted.
using WeekSnapshotMap = std::map<QString, std::vector<WeekTimelineBlockSnapshot>>;

WeekSnapshotMap weekSnapshotMap(const std::vector<ScheduledBlockRef>& blocks);
// The tasks whose lists differ, or that have a list in only one of the maps.
std::set<QString> changedTaskIDs(const WeekSnapshotMap& previous, const WeekSnapshotMap& next);

// The tasks whose blocks, other than breaks, breathing room and calendar events, look different between
// two layouts of the week; completed blocks take part.
std::set<QString> weekChangedTaskIDs(const std::vector<ScheduledBlockRef>& previous, const std::vector<ScheduledBlockRef>& next);

// Only work blocks are drawn as task cards: not a break, breathing room, an event or completed work.
bool isWeekWorkBlock(const ScheduledBlock& block);

}  // namespace mirn
