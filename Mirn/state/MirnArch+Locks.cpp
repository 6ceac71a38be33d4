/*
 * Keeps which tasks are locked to which day, stores that across launches, and works out what
 * sealed days hold back from new plans. lockedByDay maps day keys to task identifiers, and the
 * functions that change it write it to the defaults. Ties remember the day a task was locked to,
 * so recordLockTie has to run while the lock still exists and restoreLockTie can bring it back
 * later. Day keys are compared as text throughout, so their text order has to match the order of
 * the days. restoreLockedByDay loads and tidies all of this, and sealedDayShares combines the
 * locks with the sealed blocks.
 */
#include "state/MirnArch.h"

#include "scheduling/BlockPredicates.h"
#include "state/DayKeyedSets.h"

namespace mirn {

using platform::Date;

namespace {

using DayMap = DayKeyedSets;
using TieMap = std::map<QString, QString>;

// Each integer piece of a day key: an optional sign and decimal digits, nothing else.
std::optional<int> dayKeyNumber(const QString& piece)
{
    bool ok = false;
    const int value = piece.toInt(&ok, 10);
    // The comparison with the trimmed text refuses a piece with spaces around it, whatever toInt
    // makes of it.
    if (!ok || piece.trimmed() != piece)
        return std::nullopt;
    return value;
}

// Ties are property-list dictionaries of text; anything else reads as no ties.
TieMap readTies(const platform::DefaultsStore& defaults, const QString& key)
{
    const auto stored = defaults.dictionary(key);
    if (!stored)
        return {};
    TieMap ties;
    for (auto it = stored->constBegin(); it != stored->constEnd(); ++it) {
        // One value of another type discards the entries already read as well, not just itself.
        if (it.value().metaType().id() != QMetaType::QString)
            return {};
        ties[it.key()] = it.value().toString();
    }
    return ties;
}

// Replaces the whole stored dictionary, so callers read all ties, edit them and hand the full map
// back.
void writeTies(platform::DefaultsStore& defaults, const QString& key, const TieMap& ties)
{
    QVariantMap map;
    for (const auto& [taskID, dayKey] : ties)
        map.insert(taskID, dayKey);
    defaults.set(key, map);
}

}  // namespace

// Moves the tasks to the given day, so that none stays locked to two days. With A alone on Monday,
// locking A to Wednesday removes Monday's entry altogether and adds A to Wednesday, next to the
// tasks already there.
void MirnArch::lockTasks(const std::set<QString>& ids, Date day)
{
    const QString key = calendar().dayKey(day);
    for (auto it = lockedByDay.begin(); it != lockedByDay.end();) {
        if (it->first != key) {
            for (const QString& id : ids)
                it->second.erase(id);
            if (it->second.empty()) {
                // erase returns the next entry, so the loop must not advance again after it.
                it = lockedByDay.erase(it);
                continue;
            }
        }
        ++it;
    }
    lockedByDay[key].insert(ids.begin(), ids.end());
    persistLockedByDay();
}

void MirnArch::releaseMustDoAndTomorrow(const QString& taskID)
{
    std::set<QString> mustDo = mustDoTaskIDs_;
    mustDo.erase(taskID);
    setMustDoTaskIDs(mustDo);
    std::set<QString> tomorrow = lockedInForTomorrow_;
    tomorrow.erase(taskID);
    setLockedInForTomorrow(tomorrow);
}

// With a day, only that day's lock goes; without one, the task is released from every day. Days
// left empty are removed from the map, and the store is written only if a lock was really taken
// away.
void MirnArch::unlockTask(const QString& taskID, std::optional<Date> day)
{
    const std::optional<QString> onlyKey = day ? std::optional<QString>(calendar().dayKey(*day)) : std::nullopt;
    bool removed = false;
    for (auto it = lockedByDay.begin(); it != lockedByDay.end();) {
        if (onlyKey && it->first != *onlyKey) {
            ++it;
            continue;
        }
        // The erase has to stand left of the ||: the other way round, it would be skipped for
        // later days once removed is true.
        removed = it->second.erase(taskID) > 0 || removed;
        if (it->second.empty())
            it = lockedByDay.erase(it);
        else
            ++it;
    }
    if (removed)
        persistLockedByDay();
}

std::set<QString> MirnArch::lockedIDs(Date day) const
{
    const auto entry = lockedByDay.find(calendar().dayKey(day));
    return entry == lockedByDay.end() ? std::set<QString>{} : entry->second;
}

std::optional<Date> MirnArch::lockedDay(const QString& taskID) const
{
    // Keys are in ascending order: the first holding the task is the earliest.
    for (const auto& [key, ids] : lockedByDay) {
        // An identifier can be found and still give no day, when its key does not read as a date.
        if (ids.contains(taskID))
            return dateForDayKey(key, calendar());
    }
    return std::nullopt;
}

// Returns the full sets of the matching days, including the other tasks locked there.
std::map<QString, std::set<QString>> MirnArch::lockEntries(const QString& taskID) const
{
    DayMap entries;
    for (const auto& [key, ids] : lockedByDay) {
        if (ids.contains(taskID))
            entries.emplace(key, ids);
    }
    return entries;
}

void MirnArch::recordLockTie(const QString& taskID, const QString& key)
{
    // Ties the task to its earliest locked day and replaces an earlier tie under the same key.
    // Without a lock, the stored ties stay as they are.
    for (const auto& [dayKey, ids] : lockedByDay) {
        if (ids.contains(taskID)) {
            TieMap ties = readTies(defaults(), key);
            ties[taskID] = dayKey;
            writeTies(defaults(), key, ties);
            return;
        }
    }
}

// Uses up the tie and locks the task to its day again. When dayKey is given, a tie to another day
// is left untouched for a later call.
void MirnArch::restoreLockTie(const QString& taskID, const QString& key, std::optional<QString> dayKey)
{
    TieMap ties = readTies(defaults(), key);
    const auto tie = ties.find(taskID);
    if (tie == ties.end())
        return;
    if (dayKey && *dayKey != tie->second)
        return;
    // Copied because the erase below invalidates the iterator it is read from.
    const QString tiedDay = tie->second;
    // The tie goes as the lock it held comes back.
    const platform::DefaultsStore::Group together(defaults());
    ties.erase(tie);
    writeTies(defaults(), key, ties);

    const platform::Calendar current = calendar();
    // A tie to a past day has been removed by now but brings no lock back; one to today still
    // does.
    if (tiedDay < current.dayKey(clock().now()))
        return;
    if (const auto day = dateForDayKey(tiedDay, current))
        lockTasks({taskID}, *day);
}

void MirnArch::dropLockTie(const QString& taskID, const QString& key)
{
    TieMap ties = readTies(defaults(), key);
    if (ties.erase(taskID) > 0)
        writeTies(defaults(), key, ties);
}

void MirnArch::persistLockedByDay()
{
    defaults().setData(QString::fromLatin1(lockedByDayKey), encodeDayKeyedSets(lockedByDay));
}

// Loads the stored locks, drops what lies in the past, and on the first run also derives locks
// from days already sealed. That step reads sealedSchedules, so those have to be loaded before
// this is called.
void MirnArch::restoreLockedByDay()
{
    const platform::Calendar current = calendar();
    const QString todayKey = current.dayKey(clock().now());

    // Cleared first, so missing or undecodable data leaves no locks rather than those from before.
    lockedByDay.clear();
    if (const auto data = defaults().data(QString::fromLatin1(lockedByDayKey))) {
        // Past days have to go before the earliest lock is picked. A task stored under yesterday
        // and tomorrow keeps tomorrow; in the other order it would keep yesterday and then lose
        // both.
        if (const auto stored = decodeDayKeyedSets(*data))
            lockedByDay = keepEarliestLock(dropPastDays(*stored, todayKey));
    }

    for (const char* tieKey : {doneTiesKey, asideTiesKey}) {
        const QString key = QString::fromLatin1(tieKey);
        if (!defaults().dictionary(key))
            continue;
        const TieMap ties = readTies(defaults(), key);
        const TieMap kept = dropPastTies(ties, todayKey);
        if (kept.size() < ties.size())
            writeTies(defaults(), key, kept);
    }

    const QString migratedKey = QString::fromLatin1(lockedByDayMigratedKey);
    if (!defaults().boolean(migratedKey)) {
        // Days sealed before locks were stored: their open task work stays on its earliest day.
        const Date startOfToday = current.startOfDay(clock().now());
        for (const auto& [day, blocks] : sealedSchedules) {
            // Today and earlier days are passed over; only days after today gain locks from their
            // sealed blocks.
            if (day <= startOfToday)
                continue;
            std::set<QString> ids;
            for (const ScheduledBlockRef& block : blocks) {
                if (!block->isCompleted && isPlainWorkBlock(*block))
                    ids.insert(block->taskID());
            }
            if (!ids.empty())
                lockedByDay[current.dayKey(day)].insert(ids.begin(), ids.end());
        }
        // The sealed days were merged into the stored locks, so a task may now stand on two days;
        // the earliest wins again.
        lockedByDay = keepEarliestLock(lockedByDay);
        defaults().setBool(migratedKey, true);
        persistLockedByDay();
        return;
    }
    // Writes only when tidying changed something, so an ordinary start leaves the store alone.
    if (lockedByDayDiffersFromStore())
        persistLockedByDay();
}

// Missing or undecodable data compares as an empty map, so it differs only when there are locks to
// store.
bool MirnArch::lockedByDayDiffersFromStore() const
{
    DayMap stored;
    if (const auto data = defaults().data(QString::fromLatin1(lockedByDayKey))) {
        if (auto decoded = decodeDayKeyedSets(*data))
            stored = std::move(*decoded);
    }
    return stored != lockedByDay;
}

void MirnArch::pruneLockTies()
{
    const QString todayKey = calendar().dayKey(clock().now());
    DayMap kept = dropPastDays(lockedByDay, todayKey);
    // dropPastDays removes whole days and changes none, so a smaller count is enough to tell that
    // something went. The same holds for the ties below.
    if (kept.size() < lockedByDay.size()) {
        lockedByDay = std::move(kept);
        persistLockedByDay();
    }
    for (const char* tieKey : {doneTiesKey, asideTiesKey}) {
        const QString key = QString::fromLatin1(tieKey);
        if (!defaults().dictionary(key))
            continue;
        const TieMap ties = readTies(defaults(), key);
        const TieMap keptTies = dropPastTies(ties, todayKey);
        if (keptTies.size() < ties.size())
            writeTies(defaults(), key, keptTies);
    }
}

// Pieces that are not plain integers are skipped, and exactly three numbers have to remain, read
// as year, month and day. The result is the start of that day in the given calendar.
std::optional<Date> MirnArch::dateForDayKey(const QString& key, const platform::Calendar& calendar)
{
    std::vector<int> numbers;
    for (const QString& piece : key.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        if (const auto number = dayKeyNumber(piece))
            numbers.push_back(*number);
    }
    if (numbers.size() != 3)
        return std::nullopt;
    platform::DateComponents components;
    components.year = numbers[0];
    components.month = numbers[1];
    components.day = numbers[2];
    const auto date = calendar.date(components);
    if (!date)
        return std::nullopt;
    return calendar.startOfDay(*date);
}

std::map<QString, std::set<QString>> MirnArch::dropPastDays(const std::map<QString, std::set<QString>>& map, const QString& todayKey)
{
    DayMap kept;
    for (const auto& [key, ids] : map) {
        // A key equal to today's is kept; only smaller ones are past.
        if (!(key < todayKey))
            kept.emplace(key, ids);
    }
    return kept;
}

// Leaves each task on its first day only, relying on the map's ascending keys. Monday {A, B},
// Tuesday {B, C}, Wednesday {C} becomes Monday {A, B}, Tuesday {C}, and Wednesday disappears
// because nothing is left on it.
std::map<QString, std::set<QString>> MirnArch::keepEarliestLock(const std::map<QString, std::set<QString>>& map)
{
    DayMap kept;
    std::set<QString> placed;
    for (const auto& [key, ids] : map) {  // ascending day keys
        std::set<QString> fresh;
        for (const QString& id : ids) {
            if (placed.insert(id).second)
                fresh.insert(id);
        }
        if (!fresh.empty())
            kept.emplace(key, std::move(fresh));
    }
    return kept;
}

std::map<QString, QString> MirnArch::dropPastTies(const std::map<QString, QString>& ties, const QString& todayKey)
{
    TieMap kept;
    for (const auto& [taskID, dayKey] : ties) {
        if (!(dayKey < todayKey))
            kept.emplace(taskID, dayKey);
    }
    return kept;
}

// Returns one reservation for each sealed block, or part of one, that new plans have to leave in
// place. Tasks outside openWorkTasks have no entry in owed and so get no share.
std::vector<HardReservation> MirnArch::sealedDayShares(const SchedulingPreferencesSnapshot& preferences) const
{
    std::vector<HardReservation> shares;
    const std::set<Date> committed = committedDaysAhead();
    if (committed.empty())
        return shares;
    const platform::Calendar current = calendar();
    const Date startOfToday = current.startOfDay(clock().now());
    const auto aside = setAsideDaysByTask();
    // Once today is sealed no plan adds to it but the due-today rescue: work due today that a later
    // sealed day holds has no day before that one left to take it.
    const bool todaySealed = sealedSchedules.contains(startOfToday);
    // What each task still owes, as the composition counts it: the work done since the seal is not held
    // again, and work near done keeps its last stretch there.
    std::map<QString, double> owed;
    std::map<QString, Date> dueDays;
    for (const UnifiedTask& task : openWorkTasks()) {
        const TaskMeta* meta = task.meta().get();
        owed.emplace(task.id(), SchedulingEngine::remainingAfterSpent(schedulingEngine_->plannedDuration(*task.reminder(), meta),
                                                                      meta ? meta->portionCompletedSeconds() : 0.0));
        if (const std::optional<Date> due = task.dueDate(current))
            dueDays.emplace(task.id(), current.startOfDay(*due));
    }
    for (const Date day : committed) {
        const auto sealed = sealedSchedules.find(day);
        if (sealed == sealedSchedules.end())
            continue;
        const auto locks = lockedByDay.find(current.dayKey(day));
        const bool closed = preferences.availability.day(day, preferences.availabilityExceptions, current).isClosed();
        // Work sealed there without a lock stands while the day may still hold it: not past its task's
        // due unless no open day before it is left to take the work, and on a closed day only while that
        // is its due day.
        const auto heldUnlocked = [&](const QString& id) {
            const auto due = dueDays.find(id);
            if (due == dueDays.end())
                return !closed;
            const bool noDayLeft = due->second < startOfToday || (todaySealed && due->second == startOfToday);
            // For work due Wednesday, a sealed Wednesday holds it even when closed, and Tuesday
            // holds it only when open. Thursday holds it only when open and with no day left
            // before it. Work without a due date is held on any open day.
            return (noDayLeft || !(due->second < day)) && (!closed || due->second == day);
        };
        for (const ScheduledBlockRef& block : sealed->second) {
            // A light task's piece laid as recovery between sittings is its sealed work too: left out,
            // the rest of the task would be laid again before its day.
            const auto left = owed.find(block->taskID());
            if (left == owed.end() || !isWorkBlock(*block) || block->isHabitBlock || block->intentBlockID || block->isCompleted)
                continue;
            // Skipped before owed is reduced, so the time stays available for the task's blocks on
            // other days.
            if (const auto days = aside.find(block->taskID()); days != aside.end() && days->second.contains(day))
                continue;
            // A lock outweighs the due date and closed day rules, so heldUnlocked is asked only
            // for work without one.
            const bool locked = locks != lockedByDay.end() && locks->second.contains(block->taskID());
            if (!locked && !heldUnlocked(block->taskID()))
                continue;
            // Caps the share at what the task still owes, counted down across all days. With 3600
            // seconds owed and three blocks of 2400, the first holds 2400, the second 1200 and the
            // third nothing.
            const double seconds = std::min(block->duration(), left->second);
            if (!(seconds > 0.0))
                continue;
            left->second -= seconds;
            HardReservation share;
            share.taskID = block->taskID();
            share.kind = HardReservation::Kind::lock;
            // Starts where the block starts but lasts only for the capped seconds, so a shortened
            // share frees the end of its block.
            share.span = DateInterval{block->scheduledTime(), block->scheduledTime() + seconds};
            share.lengthHeld = true;
            shares.push_back(std::move(share));
        }
    }
    return shares;
}

}  // namespace mirn
