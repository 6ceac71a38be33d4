/*
 * Keeps two least-recently-used caches, one for the events of a day and one for the card layouts
 * of a column. Each pairs a map of values with a list of keys, oldest at the front. A lookup that
 * hits or a new entry moves its key to the back, and trimming drops front keys from both
 * containers, so the two have to change together.
 */
#include "ui/schedule/WeekDayCaches.h"

#include <algorithm>

namespace mirn {

namespace {

template <class Key>
void moveToBack(std::vector<Key>& order, const Key& key)
{
    const auto found = std::find(order.begin(), order.end(), key);
    // A key not yet in the list is simply appended, which is how a new entry gets its place.
    if (found != order.end())
        order.erase(found);
    order.push_back(key);
}

}  // namespace

WeekDayEventCache::WeekDayEventCache(std::function<platform::Calendar()> calendar, QObject* parent)
    : QObject(parent), calendar_(std::move(calendar))
{
}

std::optional<std::vector<CalendarEventSnapshot>> WeekDayEventCache::events(platform::Date date)
{
    const platform::Date key = calendar_().startOfDay(date);
    const auto found = storage_.find(key);
    if (found == storage_.end())
        return std::nullopt;
    touch(key);
    return found->second;
}

void WeekDayEventCache::store(platform::Date date, std::vector<CalendarEventSnapshot> events)
{
    const platform::Date key = calendar_().startOfDay(date);
    storage_[key] = std::move(events);
    // The touch comes before the trim, so the day just stored is at the back and is not the one
    // dropped.
    touch(key);
    trim();
}

void WeekDayEventCache::touch(platform::Date dayStart)
{
    moveToBack(order_, dayStart);
}

void WeekDayEventCache::trim()
{
    while (order_.size() > static_cast<size_t>(capacity)) {
        storage_.erase(order_.front());
        order_.erase(order_.begin());
    }
}

void WeekDayEventCache::removeAll()
{
    storage_.clear();
    order_.clear();
    // The number is raised before the signal, so a directly connected slot that reads generation()
    // sees the new value.
    ++generation_;
    Q_EMIT generationChanged();
}

DayLayoutCache& WeekDayLayoutCacheStore::cache(int dayOffset)
{
    const auto found = caches_.find(dayOffset);
    if (found != caches_.end()) {
        touch(dayOffset);
        return *found->second;
    }
    // The reference stays valid only while the offset is kept: asking for 60 other offsets
    // afterwards drops it.
    DayLayoutCache& made = *caches_.emplace(dayOffset, std::make_unique<DayLayoutCache>()).first->second;
    touch(dayOffset);
    trim();
    return made;
}

void WeekDayLayoutCacheStore::touch(int dayOffset)
{
    moveToBack(order_, dayOffset);
}

void WeekDayLayoutCacheStore::trim()
{
    while (order_.size() > static_cast<size_t>(capacity)) {
        caches_.erase(order_.front());
        order_.erase(order_.begin());
    }
}

}  // namespace mirn
