/*
 * Fixes the plan of single days and keeps the live plan in step with it. sealedSchedules maps the
 * start of a day to its own block copies; sealDay writes an entry and carries the same blocks into
 * ghostBlocks_, and sealHandPlannedDay adds task locks on top. The reseal, insert and remove
 * functions touch only days that already have an entry. The choices for tomorrow are collected in
 * sets that sealing reads, and chosenDayPlanning decides whether a chosen day can be sealed as it
 * is shown or has to be planned again.
 */
#include "state/MirnArch.h"

#include "scheduling/BlockPredicates.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace mirn {

using platform::Date;

namespace {

bool isMarkerTaskID(const QString& taskID)
{
    return taskID == QLatin1StringView(ScheduledBlock::kBreakTaskID) || taskID == QLatin1StringView(ScheduledBlock::kBreathingRoomTaskID);
}

// Blocks with the same start keep their given order, so sorting a list again does not shuffle
// them.
void sortByStartStable(std::vector<ScheduledBlockRef>& blocks)
{
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
}

}  // namespace

// Seals one day: filter and mark the blocks, store copies, swap the day inside the live plan,
// audit the deadlines, then settle the must-do set and save. The marks have to be set before the
// copies are taken, or the sealed day would lack them.
void MirnArch::sealDay(const std::vector<ScheduledBlockRef>& blocks, Date day, const std::optional<std::set<QString>>& lockedIn,
                       bool clearingLockIn)
{
    // The day's blocks and what it clears (tomorrow's choice) are kept together.
    const platform::DefaultsStore::Group together(defaults());
    const platform::Calendar current = calendar();
    std::vector<ScheduledBlockRef> kept = blocks;
    if (const auto asideDays = setAsideDaysByTask(); !asideDays.empty()) {
        std::erase_if(kept, [&](const ScheduledBlockRef& block) { return !blockSurvivesSetAside(*block, asideDays, current); });
    }

    const bool isTomorrow = current.isSameDay(day, startOfTomorrow());
    // A set passed in wins over the stored one, even when it is empty. An empty set leaves the
    // must-do flags as they came instead of clearing them.
    const std::set<QString> marks = lockedIn ? *lockedIn : lockedInForTomorrow_;
    if (isTomorrow && !marks.empty()) {
        // The flag is written on the caller's own block objects, since kept shares them. Blocks of
        // tasks outside the set lose a flag they had.
        for (const ScheduledBlockRef& block : kept)
            block->isMustDo = marks.contains(block->taskID());
    }

    const Date dayStart = current.startOfDay(day);
    // Taken before the entry is replaced, because noteTodayEdit needs the state from before the
    // write.
    const QString before = todayPlanFingerprint();
    // The sealed day gets its own copies, while the blocks in kept go on into the live plan below;
    // shared objects would let an edit to the one change the other.
    sealedSchedules[dayStart] = SchedulingEngine::copies(kept);
    noteTodayEdit(before);

    std::vector<qint64> minutes;
    for (const ScheduledBlockRef& block : kept) {
        // Starts are logged as minutes from the start of the day, so a block 90 minutes in is
        // written as 90. Only work blocks are listed, and n counts them, not everything sealed.
        if (isWorkBlock(*block))
            minutes.push_back(static_cast<qint64>(std::trunc((block->scheduledTime() - dayStart) / 60.0)));
    }
    std::sort(minutes.begin(), minutes.end());
    QStringList minuteTexts;
    for (const qint64 value : minutes)
        minuteTexts.append(QString::number(value));
    schedulingLogger().info("seal-write: n=%{public}ld mins=%{public}s", static_cast<qint64>(minutes.size()),
                            minuteTexts.join(QLatin1Char(',')));

    // Only the blocks that start on the day belong to it: a neighbour day's block that runs across
    // midnight stays with its own day.
    Date dayEnd = current.startOfDay(current.addingDays(1, dayStart));
    // If the calendar gives no usable next day, the day is taken as 24 hours, so the range below
    // is never empty or reversed.
    if (!dayEnd.isFinite() || !(dayEnd > dayStart))
        dayEnd = dayStart + 86400.0;
    const std::vector<ScheduledBlockRef> previous = ghostBlocks_;
    // The day is replaced as a whole: its earlier live blocks are dropped, even those missing from
    // the new list, and blocks starting on other days are carried over.
    std::vector<ScheduledBlockRef> candidate = kept;
    for (const ScheduledBlockRef& block : previous) {
        const Date start = block->scheduledTime();
        if (start < dayStart || start >= dayEnd)
            candidate.push_back(block);
    }
    sortByStartStable(candidate);
    setGhostBlocks(filterSetAside(candidate));
    // Sent after the live list is set, with the list as it was stored, so listeners are told of
    // the plan in force.
    publishScheduleChange({}, false, previous, ghostBlocks_);

    // Over a long list the letters the audit calls for are planned away from the main thread; a later
    // audit supersedes this one.
    if (unifiedTasks_.size() >= kDeferredShortfallAuditTasks && services_.compositionWorker)
        auditDeadlineShortfall(blocksForNextDays(), {}, [] {});
    else
        auditDeadlineShortfall(blocksForNextDays(), {});

    const bool isToday = current.isSameDay(day, clock().now());
    // Sealing any other day leaves the must-do set alone. For today or tomorrow the set is rebuilt
    // from the flags on the sealed blocks, without the break and breathing-room markers.
    if (isToday || isTomorrow) {
        std::set<QString> mustDo;
        for (const ScheduledBlockRef& block : kept) {
            if (block->isMustDo && !isMarkerTaskID(block->taskID()))
                mustDo.insert(block->taskID());
        }
        setMustDoTaskIDs(mustDo);
        // The choices are cleared only here, after they have been read into the flags and the
        // must-do set.
        if (isTomorrow && clearingLockIn)
            setLockedInForTomorrow({});
    }
    persistSealedSchedules();
    if (isToday)
        dailyLetterAfterSealingToday();
}

// Brings days already sealed in line with the given blocks. The days are looked up as they are, so
// each must be the start of a day, as the map's keys are; one without an entry is skipped, not
// sealed.
void MirnArch::resealDays(const std::set<Date>& days, const std::vector<ScheduledBlockRef>& blocks)
{
    const platform::Calendar current = calendar();
    const QString before = todayPlanFingerprint();
    qint64 counted = 0;
    for (const Date day : days) {
        const auto entry = sealedSchedules.find(day);
        if (entry == sealedSchedules.end())
            continue;
        std::vector<ScheduledBlockRef> onDay;
        for (const ScheduledBlockRef& block : blocks) {
            if (current.isSameDay(block->scheduledTime(), day))
                onDay.push_back(block->copy());
        }
        // With no block on the day, the entry becomes an empty list but remains: the day still
        // counts as sealed.
        entry->second = std::move(onDay);
        ++counted;
    }
    if (counted > 0) {
        persistSealedSchedules();
        schedulingLogger().info("seal-resync: days=%{public}ld", counted);
    }
    noteTodayEdit(before);
}

// Adds copies of the blocks to the sealed days they start on and skips days that are not sealed.
// The returned references are the very objects stored, which is what removePushedBlocks needs to
// take them out again.
std::vector<ScheduledBlockRef> MirnArch::insertPushedBlocks(const std::vector<ScheduledBlockRef>& blocks)
{
    const platform::Calendar current = calendar();
    std::vector<ScheduledBlockRef> inserted;
    for (const ScheduledBlockRef& block : blocks) {
        const auto entry = sealedSchedules.find(current.startOfDay(block->scheduledTime()));
        if (entry == sealedSchedules.end())
            continue;
        ScheduledBlockRef copy = block->copy();
        entry->second.push_back(copy);
        // Sorted after each insertion, so the sealed day stays in order of start.
        sortByStartStable(entry->second);
        inserted.push_back(std::move(copy));
    }
    if (!inserted.empty()) {
        persistSealedSchedules();
        schedulingLogger().info("seal-insert-pushed: blocks=%{public}ld", static_cast<qint64>(inserted.size()));
    }
    return inserted;
}

// Takes out blocks by reference, not by content: passing the originals given to
// insertPushedBlocks, rather than the copies it returned, removes nothing.
void MirnArch::removePushedBlocks(const std::vector<ScheduledBlockRef>& blocks)
{
    const platform::Calendar current = calendar();
    bool changed = false;
    for (const ScheduledBlockRef& block : blocks) {
        // The day is found from the block's present start, so a block moved to another day since
        // it was inserted is no longer found.
        const auto entry = sealedSchedules.find(current.startOfDay(block->scheduledTime()));
        if (entry == sealedSchedules.end())
            continue;
        if (std::erase(entry->second, block) > 0)
            changed = true;
    }
    if (changed)
        persistSealedSchedules();
}

// ---- Tomorrow's choices

void MirnArch::toggleTomorrowChoice(const QString& taskID)
{
    const Date tomorrow = startOfTomorrow();
    // A task set aside for tomorrow is brought back and locked in at the same time; any other task
    // is set aside if that is allowed, and otherwise nothing changes.
    if (setAsideForTomorrow_.contains(taskID)) {
        std::set<QString> aside = setAsideForTomorrow_;
        aside.erase(taskID);
        setSetAsideForTomorrow(aside);
        undoSetAside(taskID, tomorrow);
        std::set<QString> lockedIn = lockedInForTomorrow_;
        lockedIn.insert(taskID);
        setLockedInForTomorrow(lockedIn);
    } else if (canSetAside(taskID, tomorrow)) {
        std::set<QString> aside = setAsideForTomorrow_;
        aside.insert(taskID);
        setSetAsideForTomorrow(aside);
        setAside(taskID, tomorrow);
    }
}

void MirnArch::toggleTomorrowByHand(const QString& taskID)
{
    std::set<QString> lockedIn = lockedInForTomorrow_;
    // The erase both tests and removes: a task already locked in is taken off again, and its
    // hand-added mark goes with it, so a second call undoes the first.
    if (lockedIn.erase(taskID) > 0) {
        setLockedInForTomorrow(lockedIn);
        tasksAddedByHandForTomorrow.erase(taskID);
        return;
    }
    // Recorded before the change is announced: whoever plans tomorrow on it plans the task there.
    const platform::Calendar current = calendar();
    const Date day = current.startOfDay(startOfTomorrow());
    // Marks gathered for another day are dropped before the first one for this day is added. Tasks
    // added on Monday for Tuesday do not carry over when one is added on Tuesday for Wednesday.
    if (tasksAddedByHandDay && !current.isSameDay(*tasksAddedByHandDay, day))
        tasksAddedByHandForTomorrow.clear();
    tasksAddedByHandDay = day;
    tasksAddedByHandForTomorrow.insert(taskID);
    lockedIn.insert(taskID);
    setLockedInForTomorrow(lockedIn);
}

// Seals the day and then locks its open work to it. The locks come second because they are read
// from what sealDay stored, not from the blocks passed in.
void MirnArch::sealHandPlannedDay(const std::vector<ScheduledBlockRef>& blocks, Date day,
                                  const std::optional<std::set<QString>>& lockedIn, bool clearingLockIn)
{
    // The sealed day and its tasks' locks to it are kept together.
    const platform::DefaultsStore::Group together(defaults());
    const platform::Calendar current = calendar();
    const Date dayStart = current.startOfDay(day);
    // Copied rather than referenced: the loop at the end walks this set while erasing the same IDs
    // from the member. Marks made for another day are ignored.
    const std::set<QString> handAdded = tasksAddedByHandDay && current.isSameDay(*tasksAddedByHandDay, dayStart)
        ? tasksAddedByHandForTomorrow
        : std::set<QString>{};
    sealDay(blocks, day, lockedIn, clearingLockIn);

    std::set<QString> ids;
    // Blocks that sealDay dropped as set aside are absent from the entry, so their tasks are not
    // locked to the day.
    if (const auto entry = sealedSchedules.find(dayStart); entry != sealedSchedules.end()) {
        for (const ScheduledBlockRef& block : entry->second) {
            if (isPlainWorkBlock(*block) && !block->isCompleted)
                ids.insert(block->taskID());
        }
    }
    // Decides which tasks keep a lock they already have. A task locked to Friday that only has a
    // portion on this day stays with Friday, unless it was added here by hand; then its lock moves
    // to this day.
    std::erase_if(ids, [&](const QString& id) {
        if (handAdded.contains(id))
            return false;
        const std::optional<Date> locked = lockedDay(id);
        return locked && !current.isSameDay(*locked, dayStart);
    });
    lockTasks(ids, dayStart);

    if (!handAdded.empty()) {
        // Only the marks used for this day are removed; the day stored with them is forgotten once
        // none is left.
        for (const QString& id : handAdded)
            tasksAddedByHandForTomorrow.erase(id);
        if (tasksAddedByHandForTomorrow.empty())
            tasksAddedByHandDay.reset();
    }
}

// Lists the tasks with open work on a sealed day; a day that is not sealed gives an empty set.
// Filtering is done on a copy of the list, so tasks set aside after sealing are hidden here
// without changing the stored day.
std::set<QString> MirnArch::sealedTaskIDs(Date day) const
{
    const platform::Calendar current = calendar();
    std::vector<ScheduledBlockRef> blocks;
    if (const auto entry = sealedSchedules.find(current.startOfDay(day)); entry != sealedSchedules.end())
        blocks = entry->second;
    if (const auto asideDays = setAsideDaysByTask(); !asideDays.empty())
        std::erase_if(blocks, [&](const ScheduledBlockRef& block) { return !blockSurvivesSetAside(*block, asideDays, current); });
    std::set<QString> ids;
    for (const ScheduledBlockRef& block : blocks) {
        if (isPlainWorkBlock(*block) && !block->isCompleted)
            ids.insert(block->taskID());
    }
    return ids;
}

std::optional<Date> MirnArch::explicitlyLockedPlanDay() const
{
    const std::optional<Date> stored = defaults().date(QString::fromLatin1(kExplicitlyLockedPlanDayKey));
    if (!stored)
        return stored;
    // The start of a day in the zone it was written in: read as the same calendar date here.
    const std::optional<QString> zoneID = defaults().string(QString::fromLatin1(kExplicitlyLockedPlanDayZoneKey));
    // Without a stored zone there is nothing to convert from, so the stored moment is returned
    // unchanged. The same holds below for a zone ID that is not valid here.
    if (!zoneID || zoneID->isEmpty())
        return stored;
    const QTimeZone written(zoneID->toUtf8());
    // The start of Tuesday in Tokyo is still Monday in Berlin; read there without this step, the
    // lock would land a day early.
    return written.isValid() ? rekeyedDay(*stored, written, calendar().timeZone()) : stored;
}

void MirnArch::setExplicitlyLockedPlanDay(std::optional<Date> day)
{
    const QString key = QString::fromLatin1(kExplicitlyLockedPlanDayKey);
    const QString zoneKey = QString::fromLatin1(kExplicitlyLockedPlanDayZoneKey);
    // The day is read in the zone stored with it.
    const platform::DefaultsStore::Group together(defaults());
    // Both keys go together, so that no zone is left behind to be applied to a day stored later.
    if (!day) {
        defaults().remove(key);
        defaults().remove(zoneKey);
        return;
    }
    // Reduced to the start of the day in the same calendar whose zone is stored next, which is
    // what the reader relies on when it converts the day.
    defaults().setDate(key, calendar().startOfDay(*day));
    defaults().setString(zoneKey, QString::fromUtf8(calendar().timeZone().id()));
}

// Keeps the given order and any repeated IDs; only the excluded ones are left out.
std::vector<QString> MirnArch::orderedIDs(const std::vector<QString>& ids, const std::set<QString>& excluding)
{
    std::vector<QString> kept;
    for (const QString& id : ids) {
        if (!excluding.contains(id))
            kept.push_back(id);
    }
    return kept;
}

// ---- Planning a chosen day

std::vector<ScheduledBlockRef> MirnArch::planChosenDay(Date day, const std::set<QString>& chosenIDs)
{
    ChosenDayPlanning planning = chosenDayPlanning(day, chosenIDs);
    // When copies are present the other members were not filled in, dayStart among them, so this
    // has to return before planDay is reached.
    if (planning.sealedCopies)
        return std::move(*planning.sealedCopies);
    return planDay(planning.dayStart, planning.candidates, std::nullopt, planning.portions, planning.held);
}

// Prepares the planning of a chosen day without changing any plan. The result holds either
// finished copies to seal or the candidates, portions and held tasks for planDay, not both.
MirnArch::ChosenDayPlanning MirnArch::chosenDayPlanning(Date day, const std::set<QString>& chosenIDs)
{
    ChosenDayPlanning planning;
    const platform::Calendar current = calendar();
    const Date dayStart = current.startOfDay(day);
    const std::set<QString> aside = setAsideIDs(dayStart);
    const std::vector<ScheduledBlockRef> dayBlocks = blocks(dayStart);
    // These are the tasks the day already shows, finished work included; those set aside for the
    // day are left out here and from the chosen ones below.
    std::set<QString> planned;
    for (const ScheduledBlockRef& block : dayBlocks) {
        if (isPlainWorkBlock(*block) && !aside.contains(block->taskID()))
            planned.insert(block->taskID());
    }
    std::set<QString> chosen;
    for (const QString& id : chosenIDs) {
        if (!aside.contains(id))
            chosen.insert(id);
    }
    const auto sealed = sealedSchedules.find(dayStart);
    // Work the plan has put on a sealed day since it was sealed, locked at a time there or due by its
    // end, is taken as chosen: sealing the day again brings it in (or names it) rather than dropping it.
    if (sealed != sealedSchedules.end()) {
        Date dayEnd = current.startOfDay(current.addingDays(1, dayStart));
        if (!dayEnd.isFinite() || !(dayEnd > dayStart))
            dayEnd = dayStart + 86400.0;
        for (const ScheduledBlockRef& block : ghostBlocks_) {
            const QString& id = block->taskID();
            // Only open, plain work that starts on this day and is not already shown or set aside
            // is considered, so the loop adds just what the sealed day lacks.
            if (!isPlainWorkBlock(*block) || block->isCompleted || block->scheduledTime() < dayStart || !(block->scheduledTime() < dayEnd)
                || planned.contains(id) || aside.contains(id))
                continue;
            const UnifiedTask* task = firstListedTask(id);
            if (!task || task->reminder()->isCompleted)
                continue;
            const std::optional<Date> due = task->dueDate(current);
            // A due time exactly at the next midnight does not count as due on this day. Work that
            // is neither pinned, locked to a time nor due by then is not added.
            if (block->isPinned || block->isLockedToTime || (due && *due < dayEnd))
                chosen.insert(id);
        }
    }
    // Both sets are sorted, as std::includes requires. With A and B shown, choosing A or nothing
    // seals the day as it is, B included; choosing A and C does not fit and leads to new planning.
    if (std::includes(planned.begin(), planned.end(), chosen.begin(), chosen.end())) {
        // Nothing chosen beyond what the day shows: the day is sealed as it is shown, not planned again.
        std::vector<ScheduledBlockRef> result = SchedulingEngine::copies(sealed != sealedSchedules.end() ? sealed->second : dayBlocks);
        if (const auto asideDays = setAsideDaysByTask(); !asideDays.empty())
            std::erase_if(result, [&](const ScheduledBlockRef& block) { return !blockSurvivesSetAside(*block, asideDays, current); });
        planning.sealedCopies = std::move(result);
        return planning;
    }
    planning.dayStart = dayStart;
    planning.portions = practicePortions(dayBlocks);
    // Worked out while chosen holds only the chosen tasks, before it is moved from on the next
    // line and joined with the planned ones.
    planning.held = heldTaskIDs(dayStart, chosen);
    planning.candidates = std::move(chosen);
    planning.candidates.insert(planned.begin(), planned.end());
    return planning;
}

// Collects the tasks to be held on the day from three sources: those with a pinned or time-locked
// block there, those in ids that have no work there yet, and those added by hand for that day.
std::set<QString> MirnArch::heldTaskIDs(Date day, const std::set<QString>& ids)
{
    const platform::Calendar current = calendar();
    const Date dayStart = current.startOfDay(day);
    std::set<QString> planned;
    std::set<QString> held;
    for (const ScheduledBlockRef& block : blocks(dayStart)) {
        if (isPlainWorkBlock(*block))
            planned.insert(block->taskID());
        if (block->isPinned || block->isLockedToTime)
            held.insert(block->taskID());
    }
    for (const QString& id : ids) {
        // With work for A on the day and A and C asked for, C is held as new to the day, while A
        // is held only if one of the other two rules applies.
        if (!planned.contains(id))
            held.insert(id);
    }
    if (tasksAddedByHandDay && current.isSameDay(*tasksAddedByHandDay, dayStart))
        held.insert(tasksAddedByHandForTomorrow.begin(), tasksAddedByHandForTomorrow.end());
    return held;
}

// Turns the day's open habit blocks into portions for planning the day again. Blocks tied to an
// intent block are left out, as are those whose task ID lacks the prefix.
std::vector<CultivationPacer::CultivationPortion> MirnArch::practicePortions(const std::vector<ScheduledBlockRef>& blocks)
{
    static const QLatin1StringView prefix("habit-");
    std::vector<CultivationPacer::CultivationPortion> portions;
    for (const ScheduledBlockRef& block : blocks) {
        if (!block->isHabitBlock || block->intentBlockID || block->isCompleted || !block->taskID().startsWith(prefix))
            continue;
        // The practice ID is what follows the prefix, so habit-abc gives abc; the bare prefix
        // names no practice and is skipped.
        const QString practiceID = block->taskID().mid(prefix.size());
        if (practiceID.isEmpty())
            continue;
        CultivationPacer::CultivationPortion portion;
        portion.practiceID = practiceID;
        portion.title = block->taskTitle.value_or(QString());
        // Rounded to whole minutes with a floor of one: 90 seconds gives 2, and 20 seconds gives 1
        // instead of an empty portion.
        portion.minutes = std::max(1, static_cast<int>(std::round(block->duration() / 60.0)));
        portion.cognitiveLoad = block->cognitiveLoad.value_or(0.3);
        // A block without a load gets 0.3 above, which is under this limit, so it does not draw on
        // the budget.
        portion.drawsBudget = portion.cognitiveLoad >= 0.5;
        portions.push_back(std::move(portion));
    }
    return portions;
}

}  // namespace mirn
