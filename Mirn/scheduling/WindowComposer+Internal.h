#pragma once

// Shared by the WindowComposer*.cpp files only.

#include "model/ScheduledBlock.h"
#include "platform/Logger.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/WindowComposer.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <map>
#include <unordered_map>
#include <vector>

namespace mirn {

// Each id once, with its place among the ids in the order the input tasks first name them, and each input
// task's id by that place.
struct WindowIDIndex {
    QHash<QString, std::size_t> byID;
    std::unordered_map<const QChar*, std::size_t> byText;  // by the id text's storage
    std::vector<std::size_t> idAt;                          // by the task's position in the input
};

namespace window_detail {

inline const platform::Logger& windowComposerLog()
{
    static const platform::Logger instance(QStringLiteral("Scheduling"));
    return instance;
}

template <class Key>
inline double windowMapValue(const std::map<Key, double>& map, const Key& key)
{
    const auto entry = map.find(key);
    return entry == map.end() ? 0.0 : entry->second;
}

// Adds `id` to `seen`; true when it was not there yet.
inline bool insertedNew(QSet<QString>& seen, const QString& id)
{
    const qsizetype before = seen.size();
    seen.insert(id);
    return seen.size() != before;
}

inline void appendUniqueIDs(QStringList& into, QSet<QString>& seen, const QStringList& ids)
{
    for (const QString& id : ids) {
        if (insertedNew(seen, id))
            into.append(id);
    }
}

// `ids` without repeats, in the order each first appears.
inline QStringList firstOccurrences(const QStringList& ids)
{
    QStringList unique;
    QSet<QString> seen;
    seen.reserve(ids.size());
    appendUniqueIDs(unique, seen, ids);
    return unique;
}

// A work block of a task: not a break, breathing room, event or practice.
inline bool isWindowTaskBlock(const ScheduledBlock& block)
{
    return isWorkBlock(block) && !block.isHabitBlock;
}

// Sorts `ids` unless they come in order already, as lists made in the order of tasks given by id do.
inline void sortWindowIDs(QStringList& ids)
{
    if (!std::is_sorted(ids.cbegin(), ids.cend()))
        IDTextOrder::sort(ids);
}

inline bool windowBlockStartsBefore(const ScheduledBlockRef& a, const ScheduledBlockRef& b)
{
    return a->scheduledTime() < b->scheduledTime();
}

}  // namespace window_detail

}  // namespace mirn
